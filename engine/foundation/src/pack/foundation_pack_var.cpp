/*
 * Reads packed values in place: a zuPackVar is a cursor into the bytes, the end of those bytes
 * and, where it shares in owning them, a counted buffer. A var starts at the root; begin, next,
 * find and value give further cursors, and the conversions decode the token found after stepping
 * over an anchor and a tag. The to conversions return the caller's default on a wrong type, while
 * the as readers report it. END marks both the close of a container and a missing value, so loops
 * and lookups share one test. The two index classes remember positions for repeated lookups.
 */
#include <cmath>
#include <cstring>

#include "engine/foundation/src/pack/foundation_pack_buffer.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace {

// Strict readers report under this source path, as the rest of the engine's pack code does.
constexpr const char* kVarSource = "engine/foundation/src/pack/foundation_pack_var";

// Only reports: the result goes back to the caller, which picks its own fallback.
bool strictCheck(bool ok, const char* expression) {
  if (!ok) zuAssertionFailure(expression, kVarSource, __LINE__);
  return ok;
}

// The root of bytes: at the header's root offset for a pack file, else the first byte; null when the
// root is missing, is END, or lies outside the bytes.
const uint8_t* rootOf(const uint8_t* data, size_t size) {
  if (!data || !size) return nullptr;
  const uint8_t* end = data + size;
  const uint8_t* p = data;
  if (zuPackHasFileHeader(data, size)) {
    const uint32_t offset = zuPackFileRootOffset(data);
    // An offset at or past the size would put the cursor outside the bytes: with a size of 64, 63
    // is the last offset accepted.
    if (offset >= size) return nullptr;
    p = data + offset;
  }
  p = pack_skip_padding(p, end);
  if (p >= end || pack_type(p, end) == zuPackTypes::END) return nullptr;
  return p;
}

// Steps over at most one anchor and then at most one tag, in that order, and gives null when the
// bytes end before a value follows. A tag in front of an anchor leaves the result on the anchor.
const uint8_t* skipWrappers(const uint8_t* p, const uint8_t* end) {
  if (!p || p >= end) return nullptr;
  if (pack_type(p, end) == zuPackTypes::ANCHOR) {
    p = pack_next(p, end);
    if (!p || p >= end) return nullptr;
  }
  if (pack_type(p, end) == zuPackTypes::TAG) {
    p = pack_next(p, end);
    if (!p || p >= end) return nullptr;
  }
  return p;
}

// Converting a float that the target type cannot hold is undefined in C++, so the ranges are
// handled apart. NaN gives 0, negatives wrap through int64_t (-1.0f becomes 18446744073709551615),
// and 2^64 or more gives UINT64_MAX.
uint64_t floatToUInt(float f) {
  if (!(f == f)) return 0;
  if (f >= 9223372036854775808.0f) {
    if (f >= 18446744073709551616.0f) return UINT64_MAX;
    // The upper half is shifted down before the conversion and back up after it: 2^63 becomes 0,
    // then 9223372036854775808 again.
    return uint64_t(f - 9223372036854775808.0f) + 9223372036854775808ull;
  }
  if (f <= -9223372036854775808.0f) return uint64_t(INT64_MIN);
  return uint64_t(int64_t(f));
}

int64_t floatToInt(float f) {
  if (!(f == f)) return 0;
  // As a float this literal rounds to 2^63, so the test catches the first value that int64_t
  // cannot hold, and the largest float below it still converts exactly.
  if (f >= 9223372036854775807.0f) return INT64_MAX;
  if (f <= -9223372036854775808.0f) return INT64_MIN;
  return int64_t(f);
}

}  // namespace

// Takes a reference of its own to the buffer. A null cursor also clears the end, so an empty var
// keeps no range.
zuPackVar::zuPackVar(const uint8_t* cursor, const uint8_t* end, zuMemoryBuffer* buffer)
    : cursor_(cursor), end_(cursor ? end : nullptr), buffer_(buffer) {
  zuPackBufferGrab(buffer_);
}

zuPackVar::zuPackVar(const zuPackVar& other) : cursor_(other.cursor_), end_(other.end_), buffer_(other.buffer_) {
  zuPackBufferGrab(buffer_);
}

zuPackVar::zuPackVar(zuPackVar&& other) noexcept
    : cursor_(other.cursor_), end_(other.end_), buffer_(other.buffer_) {
  // The reference has moved to this var; clearing the pointer keeps the destructor of other from
  // giving it up a second time.
  other.buffer_ = nullptr;
}

zuPackVar& zuPackVar::operator=(const zuPackVar& other) {
  if (this != &other) {
    zuPackBufferGrab(other.buffer_);
    zuPackBufferRelease(buffer_);
    cursor_ = other.cursor_;
    end_ = other.end_;
    buffer_ = other.buffer_;
  }
  return *this;
}

zuPackVar& zuPackVar::operator=(zuPackVar&& other) noexcept {
  // Without this test a self-move would release the buffer and then clear the pointer, with the
  // cursor still pointing into it.
  if (this != &other) {
    zuPackBufferRelease(buffer_);
    cursor_ = other.cursor_;
    end_ = other.end_;
    buffer_ = other.buffer_;
    other.buffer_ = nullptr;
  }
  return *this;
}

zuPackVar::~zuPackVar() { zuPackBufferRelease(buffer_); }

void zuPackVar::reset() {
  zuPackBufferRelease(buffer_);
  buffer_ = nullptr;
  cursor_ = end_ = nullptr;
}

// The caller keeps its own reference. When no root is found the var still holds the buffer, but
// its cursor is null.
zuPackVar zuPackVar::fromBuffer(zuMemoryBuffer* buffer) {
  zuPackVar v;
  v.buffer_ = buffer;
  zuPackBufferGrab(buffer);
  v.resetToRoot();
  return v;
}

// No buffer is attached, so the bytes must outlive the var and the vars derived from it.
zuPackVar zuPackVar::fromBytes(const void* data, size_t size) {
  const uint8_t* b = static_cast<const uint8_t*>(data);
  const uint8_t* root = rootOf(b, size);
  return root ? zuPackVar(root, b + size) : zuPackVar();
}

zuPackVar zuPackVar::copyOf(const void* data, size_t size) {
  zuMemoryBuffer* buffer = zuPackBufferCreate(data, size, 16);
  zuPackVar v = fromBuffer(buffer);
  // fromBuffer took its own reference, so giving up the one from the creation leaves v as the
  // holder.
  zuPackBufferRelease(buffer);
  return v;
}

void zuPackVar::resetToRoot() {
  const uint8_t* data = zuPackBufferData(buffer_);
  const size_t size = zuPackBufferSize(buffer_);
  cursor_ = rootOf(data, size);
  end_ = cursor_ ? data + size : nullptr;
}

zuPackVar zuPackVar::fromWriterImpl_(void (*call)(void*, zuPackWriter&), void* fn) {
  zuPackWriterInline<1024, 65536> out;
  {
    // The writer's scope ends before out is read, so whatever its destructor does to out comes
    // before the copy.
    zuPackWriter writer(&out);
    call(fn, writer);
  }
  if (out.overflowed()) return zuPackVar();
  return copyOf(out.data(), size_t(out.position()));
}

const uint8_t* zuPackVar::valuePosition() const { return skipWrappers(cursor_, end_); }

// Gives the type under an anchor and a tag. END covers a null position as well as a cut-off token,
// so a caller that has ruled out END also knows that valuePosition() is not null. INVALID and
// ARRAY are returned without the length check.
int zuPackVar::type() const {
  const uint8_t* p = valuePosition();
  if (!p) return zuPackTypes::END;
  const int t = pack_type(p, end_);
  // A token cut off by the end of the buffer is no value.
  if (t != zuPackTypes::END && t != zuPackTypes::INVALID && t != zuPackTypes::ARRAY &&
      pack_token_length(p, end_) < 0)
    return zuPackTypes::END;
  return t;
}

// Tests the token at the cursor itself, not the value behind its wrappers, so a var can be ok here
// while type() gives END for a cut-off value.
bool zuPackVar::isok() const { return cursor_ && pack_type(cursor_, end_) != zuPackTypes::END; }

bool zuPackVar::isItem() const { return pack_type(cursor_, end_) == zuPackTypes::ITEM; }

int64_t zuPackVar::size() const {
  const int t = type();
  const uint8_t* p = valuePosition();
  if (!strictCheck(t == zuPackTypes::BLOB || t == zuPackTypes::LIST || t == zuPackTypes::DICT ||
                       t == zuPackTypes::ARRAY,
                   "var.isBlob() || var.isList() || var.isDict() || var.isArray()")) {
    // Only a missing value ends here; another wrong type has been reported and goes on to
    // pack_size.
    if (t == zuPackTypes::END) return -1;
  }
  return pack_size(p, end_);
}

int zuPackVar::stride() const {
  const uint8_t* p = valuePosition();
  if (!p) return -1;
  return pack_stride(p, end_);
}

int zuPackVar::subtype() const {
  if (type() != zuPackTypes::ARRAY) return zuPackSubTypes::NONE;
  return pack_subtype(valuePosition(), end_);
}

int zuPackVar::floatPrecision() const {
  const uint8_t* p = valuePosition();
  return p ? pack_float_precision(p, end_) : -1;
}

bool zuPackVar::toBool(bool d) const {
  const uint8_t* p = valuePosition();
  switch (type()) {
    case zuPackTypes::BOOL: return *p == zuPackCode::TRUE;
    case zuPackTypes::INT:
    case zuPackTypes::UINT: return pack_get_int64(p, end_) != 0;
    case zuPackTypes::FLOAT: {
      const float f = pack_get_float_scalar(p, end_);
      // NaN counts as false: it is the one value for which f == f fails.
      return f == f && f != 0.0f;
    }
    default: return d;
  }
}

int64_t zuPackVar::toInt(int64_t d) const {
  const uint8_t* p = valuePosition();
  switch (type()) {
    case zuPackTypes::BOOL: return *p == zuPackCode::TRUE ? 1 : 0;
    case zuPackTypes::INT:
    case zuPackTypes::UINT: return pack_get_int64(p, end_);
    // The fraction is dropped and the range clamped: 2.9 gives 2 and 1e20 gives INT64_MAX.
    case zuPackTypes::FLOAT: return floatToInt(pack_get_float_scalar(p, end_));
    default: return d;
  }
}

uint64_t zuPackVar::toUInt(uint64_t d) const {
  const uint8_t* p = valuePosition();
  switch (type()) {
    case zuPackTypes::BOOL: return *p == zuPackCode::TRUE ? 1 : 0;
    case zuPackTypes::INT:
    // A negative integer keeps its bits: -1 becomes 18446744073709551615.
    case zuPackTypes::UINT: return uint64_t(pack_get_int64(p, end_));
    case zuPackTypes::FLOAT: return floatToUInt(pack_get_float_scalar(p, end_));
    default: return d;
  }
}

float zuPackVar::toFloat(float d) const {
  const uint8_t* p = valuePosition();
  switch (type()) {
    case zuPackTypes::BOOL: return *p == zuPackCode::TRUE ? 1.0f : 0.0f;
    case zuPackTypes::INT: return float(pack_get_int64(p, end_));
    // The reader returns a signed number, so a UINT from 2^63 up would come out negative without
    // the cast back to unsigned.
    case zuPackTypes::UINT: return float(uint64_t(pack_get_int64(p, end_)));
    case zuPackTypes::FLOAT: return pack_get_float_scalar(p, end_);
    default: return d;
  }
}

double zuPackVar::toDouble(double d) const {
  const uint8_t* p = valuePosition();
  switch (type()) {
    case zuPackTypes::BOOL: return *p == zuPackCode::TRUE ? 1.0 : 0.0;
    case zuPackTypes::INT: return double(pack_get_int64(p, end_));
    case zuPackTypes::UINT: return double(uint64_t(pack_get_int64(p, end_)));
    case zuPackTypes::FLOAT: return pack_get_double_scalar(p, end_);
    default: return d;
  }
}

// Only a STRING is accepted; a number is not turned into text but gives d.
const char* zuPackVar::toString(const char* d) const {
  return type() == zuPackTypes::STRING ? pack_get_string(valuePosition(), end_) : d;
}

const void* zuPackVar::toBlob(const void* d) const {
  const int t = type();
  return t == zuPackTypes::BLOB || t == zuPackTypes::ARRAY ? pack_array_data(valuePosition(), end_) : d;
}

// The as readers share this pattern: a wrong type is reported, END returns a fixed empty result,
// and another wrong type still goes to the pack reader, whose answer is returned.
bool zuPackVar::asBool() const {
  const int t = type();
  strictCheck(t == zuPackTypes::BOOL, "var.isBool()");
  if (t == zuPackTypes::END) return false;
  return pack_get_bool(valuePosition(), end_);
}

int64_t zuPackVar::asInt64() const {
  const int t = type();
  strictCheck(t == zuPackTypes::INT || t == zuPackTypes::UINT, "var.isFixed()");
  if (t == zuPackTypes::END) return 0;
  return pack_get_int64(valuePosition(), end_);
}

uint64_t zuPackVar::asUInt64() const { return uint64_t(asInt64()); }

// Stricter than toFloat: an integer is reported here, not converted.
float zuPackVar::asFloat() const {
  const int t = type();
  strictCheck(t == zuPackTypes::FLOAT, "var.isFloat()");
  if (t == zuPackTypes::END) return 0.0f;
  return pack_get_float_scalar(valuePosition(), end_);
}

double zuPackVar::asDouble() const {
  const int t = type();
  strictCheck(t == zuPackTypes::FLOAT, "var.isFloat()");
  if (t == zuPackTypes::END) return 0.0;
  return pack_get_double_scalar(valuePosition(), end_);
}

bool zuPackVar::asVector(float out[4]) const {
  const int t = type();
  strictCheck(t == zuPackTypes::VECTOR, "var.isVector()");
  if (t == zuPackTypes::END) {
    // Zeroed so that a caller that ignores the result does not read unset floats.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return false;
  }
  return pack_get_vector(valuePosition(), end_, out);
}

const char* zuPackVar::string() const {
  const int t = type();
  strictCheck(t == zuPackTypes::STRING, "var.isString()");
  if (t == zuPackTypes::END) return nullptr;
  return pack_get_string(valuePosition(), end_);
}

const void* zuPackVar::blobData() const {
  const int t = type();
  strictCheck(t == zuPackTypes::BLOB || t == zuPackTypes::ARRAY, "var.isBlob() || var.isArray()");
  if (t == zuPackTypes::END) return nullptr;
  return pack_array_data(valuePosition(), end_);
}

// Reads the token at the cursor without stepping over wrappers, unlike value(). Anything but a
// complete ITEM is logged and gives an empty key.
zuKey zuPackVar::key() const {
  if (pack_type(cursor_, end_) != zuPackTypes::ITEM || pack_token_length(cursor_, end_) < 0) {
    zuLogError("<DEBUG_ASSERT> %s", "!\"<zuPackVar::key()> itemではないためkeyを持っていません\"");
    return zuKey();
  }
  uint32_t h = 0;
  const char* text = pack_keylike(cursor_, end_, h);
  return zuKey::withHash(text, h);
}

zuPackVar zuPackVar::value() const {
  const uint8_t* p = skipWrappers(cursor_, end_);
  if (!p || pack_type(p, end_) != zuPackTypes::ITEM) {
    zuLogError("<DEBUG_ASSERT> %s", "!\"<zuPackVar::value()> valueを持っていません\"");
    return zuPackVar();
  }
  // The value follows the item's key token. An anchor or tag of its own stays in front of it, so
  // anchor() and tag() can still read them from the result.
  const uint8_t* v = pack_next(p, end_);
  if (!v || v >= end_) return zuPackVar();
  return derived_(v);
}

zuKey zuPackVar::anchor() const {
  if (pack_type(cursor_, end_) != zuPackTypes::ANCHOR || pack_token_length(cursor_, end_) < 0) return zuKey();
  uint32_t h = 0;
  const char* text = pack_keylike(cursor_, end_, h);
  return zuKey::withHash(text, h);
}

zuKey zuPackVar::tag() const {
  const uint8_t* p = cursor_;
  // The tag stands behind the anchor when a value has both, the same order that skipWrappers
  // expects.
  if (pack_type(p, end_) == zuPackTypes::ANCHOR) p = pack_next(p, end_);
  if (pack_type(p, end_) != zuPackTypes::TAG || pack_token_length(p, end_) < 0) return zuKey();
  uint32_t h = 0;
  const char* text = pack_keylike(p, end_, h);
  return zuKey::withHash(text, h);
}

zuKey zuPackVar::alias() const {
  if (type() != zuPackTypes::ALIAS) return zuKey();
  uint32_t h = 0;
  const char* text = pack_keylike(valuePosition(), end_, h);
  return zuKey::withHash(text, h);
}

// Steps over the container's header only. In an empty container that lands on END, so the result
// is not ok and a loop over it ends at once.
zuPackVar zuPackVar::begin() const {
  const int t = type();
  if (t != zuPackTypes::LIST && t != zuPackTypes::DICT) return zuPackVar();
  const uint8_t* p = pack_next(valuePosition(), end_);
  if (!p || p >= end_) return zuPackVar();
  return derived_(p);
}

zuPackVar zuPackVar::next() const {
  const uint8_t* p = pack_skip_value(cursor_, end_);
  if (!p || p >= end_) return zuPackVar();
  return derived_(p);
}

zuPackVar& zuPackVar::operator++() {
  // At END the cursor stays where it is, so further steps do not leave the container.
  if (cursor_ && pack_type(cursor_, end_) != zuPackTypes::END) *this = next();
  return *this;
}

// Walks bare pointers and makes a var only at the end, so the steps cost no reference counting.
// The walk stops on END: an n past the last element gives a var that is not ok, and an n of zero
// or less gives the current position.
zuPackVar zuPackVar::advance(int64_t n) const {
  const uint8_t* p = cursor_;
  for (int64_t i = 0; i < n && p && p < end_; ++i) {
    if (pack_type(p, end_) == zuPackTypes::END) break;
    p = pack_skip_value(p, end_);
  }
  if (!p || p >= end_) return zuPackVar();
  return derived_(p);
}

zuPackVar zuPackVar::at(int64_t n) const {
  if (type() != zuPackTypes::LIST) return zuPackVar();
  // A negative n is read as 0: on a list of 7 and 8, at(-3) and at(0) both give 7, and at(2) gives
  // a var on END. The walk starts from the first element on each call, which zuPackListIndex
  // avoids.
  return begin().advance(n < 0 ? 0 : n);
}

zuPackVar zuPackVar::find(const zuKey& key) const {
  if (type() != zuPackTypes::DICT) return zuPackVar();
  // Only the hash is handed over, so the key's text plays no part in the match.
  const uint8_t* p = pack_dict_find(valuePosition(), end_, key.hash);
  if (!p || p >= end_) return zuPackVar();
  return derived_(p);
}

zuPackVar zuPackVar::findValue(const zuKey& key) const {
  zuPackVar v = find(key);
  if (!v.isok()) return zuPackVar();
  return v;
}

// The copyTo overloads differ only in the destination type. They pass the position behind an
// anchor and a tag, and leave the type and the range to the pack function, without a strict check
// here.
int zuPackVar::copyTo(int32_t* dst, int start, int count) const {
  return pack_copyto_int32(dst, valuePosition(), end_, start, count);
}
int zuPackVar::copyTo(uint32_t* dst, int start, int count) const {
  return pack_copyto_uint32(dst, valuePosition(), end_, start, count);
}
int zuPackVar::copyTo(float* dst, int start, int count) const {
  return pack_copyto_float(dst, valuePosition(), end_, start, count);
}
int zuPackVar::copyTo(double* dst, int start, int count) const {
  return pack_copyto_double(dst, valuePosition(), end_, start, count);
}
int zuPackVar::copyTo(const char** dst, int start, int count) const {
  return pack_copyto_string(dst, valuePosition(), end_, start, count);
}
int zuPackVar::copyTo(int64_t* dst, int start, int count) const {
  return pack_copyto_int64(dst, valuePosition(), end_, start, count);
}
int zuPackVar::copyTo(bool* dst, int start, int count) const {
  return pack_copyto_bool(dst, valuePosition(), end_, start, count);
}

zuPackVar zuPackVar::copyToMemory() const {
  if (!cursor_ || pack_type(cursor_, end_) == zuPackTypes::END) return zuPackVar();
  // The copy leaves out the anchor but keeps a tag. With an anchor at 100, the value at 106 and
  // its end at 116, from is 106, to is 116 and 10 bytes are copied.
  const uint8_t* from = cursor_;
  if (pack_type(from, end_) == zuPackTypes::ANCHOR) from = pack_next(from, end_);
  const uint8_t* to = pack_skip_value(cursor_, end_);
  if (!from || !to || from >= to) return zuPackVar();
  zuMemoryBuffer* buffer = zuPackBufferCreate(from, size_t(to - from), 16);
  if (!buffer) return zuPackVar();
  const uint8_t* data = zuPackBufferData(buffer);
  // The cursor goes straight to the first copied byte, with no search for a file header or padding
  // as in copyOf.
  zuPackVar v(data, data + (to - from), buffer);
  zuPackBufferRelease(buffer);
  return v;
}

bool zuPackVar::validate(int maxDepth) const { return cursor_ && pack_validate(cursor_, end_, maxDepth) != nullptr; }

// list_ holds the buffer that the bare pointers in positions_ point into. Anything but a list
// leaves count_ and scan_ at their defaults.
zuPackListIndex::zuPackListIndex(const zuPackVar& list) : list_(list) {
  if (list.type() == zuPackTypes::LIST) {
    count_ = list.size();
    scan_ = list.begin();
  }
}

zuPackVar zuPackListIndex::at(int64_t i) {
  // Unlike zuPackVar::at, a negative index gives an empty var.
  if (i < 0 || i >= count_) return zuPackVar();
  // positions_[k] is element k, and scan_ stands on the element after the last one stored. On a
  // fresh index at(3) stores four positions, and a later at(1) walks nothing.
  while (int64_t(positions_.size()) <= i) {
    if (!scan_.cursor() || pack_type(scan_.cursor(), scan_.end()) == zuPackTypes::END) return zuPackVar();
    positions_.push_back(scan_.cursor());
    scan_ = scan_.next();
  }
  return zuPackVar(positions_[size_t(i)], list_.end(), list_.buffer());
}

zuPackDictIndex::zuPackDictIndex(const zuPackVar& dict) : dict_(dict) {
  if (dict.type() == zuPackTypes::DICT) scan_ = dict.begin();
}

// Asks the map first, then resumes the scan where the last call stopped, storing the items it
// passes until the wanted hash turns up.
zuPackVar zuPackDictIndex::find(const zuKey& key) {
  auto it = values_.find(key.hash);
  if (it != values_.end()) return zuPackVar(it->second, dict_.end(), dict_.buffer());
  while (scan_.cursor() && pack_type(scan_.cursor(), scan_.end()) != zuPackTypes::END) {
    if (!zuASSERT(scan_.isItem())) return zuPackVar();
    const zuKey k = scan_.key();
    if (k.hash != 0) {
      const zuPackVar v = scan_.value();
      values_[k.hash] = v.cursor();
      if (k.hash == key.hash) {
        zuPackVar found(v.cursor(), dict_.end(), dict_.buffer());
        // Moved on before returning, so the next scan starts behind this item.
        scan_ = scan_.next();
        return found;
      }
    }
    scan_ = scan_.next();
  }
  return zuPackVar();
}

// Finishes the scan that find() may have begun. Once it has reached END, a missing key costs
// find() only the map lookup.
void zuPackDictIndex::indexAll() {
  while (scan_.cursor() && pack_type(scan_.cursor(), scan_.end()) != zuPackTypes::END) {
    if (!zuASSERT(scan_.isItem())) return;
    const zuKey k = scan_.key();
    if (k.hash != 0 || k.text) values_[k.hash] = scan_.value().cursor();
    scan_ = scan_.next();
  }
}
