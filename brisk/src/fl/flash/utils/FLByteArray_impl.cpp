/*
 * Keeps a growable byte array whose one position is held as two stream pointers, get and put, over
 * a shared vector. A stream read or write moves just one of them, so readFixed and writeRaw level
 * the other afterwards, and position() throws when they differ. Storage grows before the bytes are
 * written, and span() aims the pointers anew whenever the vector may have moved. The typed reads
 * and writes build on those two methods, while text and block reads copy from the bytes and then
 * move the position themselves.
 */
#include "brisk/src/fl/flash/utils/FLByteArray_impl.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace brisk::fl::flash::utils {

namespace {

constexpr uint32_t kMaxLength = std::numeric_limits<uint32_t>::max();

[[noreturn]] void raise(const char* text) { throw FLString(text); }

// Moves a stream pointer by an unsigned distance (pbump and gbump take int).
template <class Bump>
void bumpBy(uint64_t distance, Bump bump) {
  // A distance above the int range goes in several steps: 3000000000 becomes 2147483647 and then
  // 852516353.
  while (distance > 0) {
    const int step = static_cast<int>(std::min<uint64_t>(distance, std::numeric_limits<int>::max()));
    bump(step);
    distance -= static_cast<uint64_t>(step);
  }
}

}  // namespace

// ---- StreamBuff

FLByteArray_impl::StreamBuff::StreamBuff() : buffer(fl_make_shared<FLVector_impl<char>>()) {}

// Empties the vector itself, so another holder of `buffer` is left with no bytes.
FLByteArray_impl::StreamBuff::~StreamBuff() {
  if (buffer) buffer->clear();
}

// Does not grow the storage. writeRaw resizes first, so its own writes stay inside the put area.
FLByteArray_impl::StreamBuff::int_type FLByteArray_impl::StreamBuff::overflow(int_type) {
  raise("FLByteArray_impl::StreamBuff::overflow  error");
}

uint32_t FLByteArray_impl::StreamBuff::position() const {
  const uint32_t read = readPosition();
  if (read != writePosition()) raise("FLByteArray_impl::StreamBuff::getPos error");
  return read;
}

// Both areas end at the vector's size, not its capacity, so reserved room can be neither read nor
// written until resize() takes it in.
void FLByteArray_impl::StreamBuff::span(uint32_t at) {
  char* begin = buffer->data();
  char* end = begin + buffer->size();
  setg(begin, begin, end);
  setp(begin, end);
  moveGet(at);
  movePut(at);
}

void FLByteArray_impl::StreamBuff::moveGet(uint32_t at) { setg(eback(), eback() + at, egptr()); }

// setp puts the pointer back at the start and pbump can only move it relatively, so the target is
// reached by bumping from zero.
void FLByteArray_impl::StreamBuff::movePut(uint32_t at) {
  char* begin = pbase();
  char* end = epptr();
  setp(begin, end);
  bumpBy(at, [this](int step) { pbump(step); });
}

void FLByteArray_impl::StreamBuff::resize(uint32_t n) {
  // Taken before the vector changes, since span() rebuilds both pointers from this number.
  const uint32_t p = position();
  // Grows by at least half to keep repeated small writes cheap: at capacity 100, a request for 101
  // reserves 150 and one for 400 reserves 400.
  if (n > buffer->capacity()) buffer->reserve(std::max<size_t>(n, buffer->capacity() + buffer->capacity() / 2));
  buffer->resize(n, 0);
  // Shrinking pulls the position in: at 8, a resize to 5 bytes leaves it at 5.
  span(std::min(p, n));
}

void FLByteArray_impl::StreamBuff::reserve(uint32_t n) {
  if (n <= buffer->capacity()) return;
  const uint32_t p = position();
  buffer->reserve(n);
  // The reserve may have moved the bytes, which would leave the old pointers dangling.
  span(p);
}

void FLByteArray_impl::StreamBuff::setPosition(uint32_t offset) {
  const uint32_t at = std::min(offset, length());
  if (!eback()) return;  // never written: both sides stay at 0
  moveGet(at);
  movePut(at);
}

void FLByteArray_impl::StreamBuff::advance(int32_t d) {
  // The sum is done in 64 bits so it cannot wrap before the clamp: position 3 with d = -5 gives 0.
  const int64_t target = std::clamp<int64_t>(int64_t(position()) + d, 0, length());
  setPosition(static_cast<uint32_t>(target));
}

// ---- FLByteArray_impl

FLByteArray_impl::FLByteArray_impl() : std::basic_iostream<char>(nullptr) { rdbuf(&streamBuff_); }

// Members are destroyed before bases, so the stream lets go of streamBuff_ while it still exists.
FLByteArray_impl::~FLByteArray_impl() { rdbuf(nullptr); }

fl_shared_ptr<FLByteArray_impl> fl_make_byte_array() { return fl_make_shared<FLByteArray_impl>(); }

void FLByteArray_impl::writeRaw(const void* data, uint32_t count) {
  const uint32_t p = streamBuff_.position();
  // Compared in 64 bits; once this passes, the 32-bit sums below cannot wrap.
  if (uint64_t(p) + count > kMaxLength) raise("FLByteArray_impl::StreamBuff::overflow  error");
  // Bytes under the position are overwritten and only the excess grows the array: 4 bytes written
  // at position 2 of 5 make the length 6.
  if (streamBuff_.length() < p + count) streamBuff_.resize(p + count);
  if (count == 0) return;
  write(static_cast<const char*>(data), count);
  // The write moved only the put side; without this the next position() would throw.
  streamBuff_.getToPut();
}

// Negative offsets go to the start; the other end is capped at the length by the buffer.
void FLByteArray_impl::setPosition(const int32_t& offset) {
  streamBuff_.setPosition(offset < 0 ? 0u : static_cast<uint32_t>(offset));
}

void FLByteArray_impl::readFixed(void* out, uint32_t n) {
  const uint32_t p = streamBuff_.position();
  // Too few bytes: nothing is consumed and the stream stays good.
  if (streamBuff_.length() - p < n || p > streamBuff_.length()) raise("FLByteArray_impl::StreamBuff::read error");
  read(static_cast<char*>(out), n);
  // The read moved only the get side, so the put side is brought level.
  streamBuff_.putToGet();
}

template <class T>
void FLByteArray_impl::writeLittleEndian(T value) {
  unsigned char bytes[sizeof(T)];
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(T));
  // The lowest byte goes first: 0x1234 as a uint16_t is stored as 34 12.
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  writeRaw(bytes, sizeof(T));
}

namespace {

template <class T>
T fromLittleEndian(const unsigned char* bytes) {
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t(bytes[i]) << (8 * i);
  T value;
  // Copies the bit pattern instead of converting the number, which is what float and double need.
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}

}  // namespace

uint32_t FLByteArray_impl::bytesAvailable() {
  const uint32_t p = streamBuff_.position();
  return p < length() ? length() - p : 0;
}

bool FLByteArray_impl::readBool() { return readUint8() != 0; }

// The cast through int8_t restores the sign: the byte 0xFF reads as -1.
int32_t FLByteArray_impl::readInt8() { return static_cast<int8_t>(readUint8()); }

uint32_t FLByteArray_impl::readUint8() {
  unsigned char byte;
  readFixed(&byte, 1);
  return byte;
}

int32_t FLByteArray_impl::readInt16() { return static_cast<int16_t>(readUint16()); }

uint32_t FLByteArray_impl::readUint16() {
  unsigned char bytes[2];
  readFixed(bytes, 2);
  return fromLittleEndian<uint16_t>(bytes);
}

int32_t FLByteArray_impl::readInt32() {
  unsigned char bytes[4];
  readFixed(bytes, 4);
  return fromLittleEndian<int32_t>(bytes);
}

uint32_t FLByteArray_impl::readUint32() { return static_cast<uint32_t>(readInt32()); }

FLNumber FLByteArray_impl::readFloat32() {
  unsigned char bytes[4];
  readFixed(bytes, 4);
  return FLNumber(static_cast<double>(fromLittleEndian<float>(bytes)));
}

FLNumber FLByteArray_impl::readFloat64() {
  unsigned char bytes[8];
  readFixed(bytes, 8);
  return FLNumber(fromLittleEndian<double>(bytes));
}

void FLByteArray_impl::readBytes(fl_shared_ptr<FLByteArray_impl> target, const uint32_t& offset, const uint32_t& length) {
  // Asking for more than is left shortens the copy instead of throwing, unlike the fixed-size
  // reads.
  const uint32_t count = std::min(bytesAvailable(), length);
  if (count == 0 || !target) return;
  const uint32_t p = position();
  // The target may be this array: its growth could move the bytes, so they are copied out first.
  std::string copy;
  const char* from = data() + p;
  if (target.get() == this) {
    copy.assign(from, count);
    from = copy.data();
  }
  // The offset counts from the target's own position and stops at its length, so no gap appears:
  // position 2, length 5 and offset 10 write at 5.
  target->streamBuff_.advance(static_cast<int32_t>(offset));
  target->writeRaw(from, count);
  streamBuff_.advance(static_cast<int32_t>(count));
}

void FLByteArray_impl::readBytes(fl_shared_ptr<FLByteArray_impl> target, const uint32_t& offset) {
  readBytes(std::move(target), offset, bytesAvailable());
}

void FLByteArray_impl::readBytes(fl_shared_ptr<FLByteArray_impl> target) {
  readBytes(std::move(target), 0, bytesAvailable());
}

FLString FLByteArray_impl::readString() {
  const uint32_t p = position();
  if (p >= length()) return FLString(std::string());
  uint32_t from = p;
  // A byte-order mark at the position is left out of the text but still consumed.
  if (length() - p >= 3 && std::memcmp(data() + p, "\xEF\xBB\xBF", 3) == 0) from += 3;
  FLString text(std::string(data() + from, length() - from));
  streamBuff_.setPosition(length());
  return text;
}

// Takes at most the bytes that are left, and keeps a byte-order mark as part of the text.
FLString FLByteArray_impl::readStringBytes(const uint32_t& length) {
  const uint32_t p = position();
  if (p >= this->length()) return FLString(std::string());
  const uint32_t count = std::min(length, this->length() - p);
  FLString text(std::string(data() + p, count));
  streamBuff_.setPosition(p + count);
  return text;
}

FLString FLByteArray_impl::toString() const {
  // Reading moves the position, so constness is cast away and Restore puts the position back, even
  // when readString throws.
  auto& self = const_cast<FLByteArray_impl&>(*this);
  const uint32_t remembered = position();
  struct Restore {
    StreamBuff& buff;
    uint32_t at;
    ~Restore() { buff.setPosition(at); }
  } restore{self.streamBuff_, remembered};
  self.streamBuff_.setPosition(0);
  return self.readString();
}

void FLByteArray_impl::writeBool(const bool& value) { writeInt8(value ? 1 : 0); }

// Only the low 8 bits are kept: 300 is stored as 44.
void FLByteArray_impl::writeInt8(const int32_t& value) { writeLittleEndian(static_cast<uint8_t>(value)); }

void FLByteArray_impl::writeInt16(const int32_t& value) { writeLittleEndian(static_cast<uint16_t>(value)); }

void FLByteArray_impl::writeInt32(const int32_t& value) { writeLittleEndian(value); }

void FLByteArray_impl::writeUint32(const uint32_t& value) { writeInt32(static_cast<int32_t>(value)); }

void FLByteArray_impl::writeFloat32(const FLNumber& value) { writeLittleEndian(static_cast<float>(value.value)); }

void FLByteArray_impl::writeFloat64(const FLNumber& value) { writeLittleEndian(value.value); }

void FLByteArray_impl::writeBytes(fl_shared_ptr<FLByteArray_impl> source, const uint32_t& offset, const uint32_t& length) {
  if (!source) return;
  // The range starts at the source's position plus the offset, summed in 64 bits. With position 2,
  // offset 3 and 10 bytes in the source, a length of 20 copies 5.
  const uint64_t start = uint64_t(source->position()) + offset;
  const uint32_t available = start < source->length() ? static_cast<uint32_t>(source->length() - start) : 0;
  const uint32_t count = std::min(available, length);
  if (count == 0) return;
  std::string copy;
  const char* from = source->data() + start;
  if (source.get() == this) {  // this array's growth could move the bytes
    copy.assign(from, count);
    from = copy.data();
  }
  writeRaw(from, count);
}

void FLByteArray_impl::writeBytes(fl_shared_ptr<FLByteArray_impl> source, const uint32_t& offset) {
  if (!source) return;
  const uint64_t start = uint64_t(source->position()) + offset;
  // Worked out before the call, because the call moves `source` away.
  const uint32_t length = start < source->length() ? static_cast<uint32_t>(source->length() - start) : 0;
  writeBytes(std::move(source), offset, length);
}

void FLByteArray_impl::writeBytes(fl_shared_ptr<FLByteArray_impl> source) {
  if (!source) return;
  const uint32_t length = source->bytesAvailable();
  writeBytes(std::move(source), 0, length);
}

void FLByteArray_impl::writeStringBytes(const FLString& text) {
  if (text.text.empty()) return;
  // Checked before the size is narrowed to 32 bits, where a larger one would lose its high part.
  if (text.text.size() > kMaxLength) raise("FLByteArray_impl::StreamBuff::overflow  error");
  writeRaw(text.text.data(), static_cast<uint32_t>(text.text.size()));
}

// Adds no length prefix or terminator, so a reader must know where the text ends.
void FLByteArray_impl::writeString(const FLString& text) { writeStringBytes(text); }

}  // namespace brisk::fl::flash::utils
