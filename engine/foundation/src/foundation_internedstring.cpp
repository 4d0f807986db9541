#include "zu/foundation/internedstring.h"

#include <cstring>
#include <new>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/stringcache.h"

static_assert(offsetof(zuInternedRecord, text) == 13, "the text follows the code byte");

bool zuInternedRecord::release() {
  if (count.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  this->~zuInternedRecord();
  zuMemoryRelease(this);
  return true;
}

zuInternedString zuInternedString::adopt(zuInternedRecord* record) {
  zuInternedString s;
  s.rec_ = record;
  return s;
}

zuInternedString zuInternedString::create(const char* text, size_t length) {
  if (!zuASSERT(text != nullptr || length == 0)) return {};
  if (!zuASSERT(length <= size_t(INT32_MAX) - 16)) return {};
  const uint32_t hash = zuCrc32(text, length, 0);
  zuStringCache* cache = zuStringCache::instance();
  if (cache) {
    if (zuInternedRecord* found = cache->find(hash, int32_t(length))) return adopt(found);
  }
  void* block = zuMemoryAllocate(length + 16, 4);
  if (!block) return {};
  zuInternedRecord* record = ::new (block) zuInternedRecord{};
  record->count.store(1, std::memory_order_relaxed);
  record->hash = hash;
  record->length = int32_t(length);
  record->code = zuInternedRecord::kStringCode;
  char* out = record->text;   // the block runs on past the declared array: it holds the whole text
  if (length) std::memcpy(out, text, length);
  out[length] = '\0';
  if (cache) cache->add(record);
  return adopt(record);
}

zuInternedString::zuInternedString(const char* text) {
  if (text && *text) *this = create(text, std::strlen(text));
}

zuInternedString::zuInternedString(const zuInternedString& other) : rec_(other.rec_) {
  if (rec_) rec_->grab();
}

zuInternedString::zuInternedString(zuInternedString&& other) noexcept : rec_(other.rec_) { other.rec_ = nullptr; }

zuInternedString::~zuInternedString() {
  if (rec_) rec_->release();
  rec_ = nullptr;
}

zuInternedString& zuInternedString::operator=(const zuInternedString& other) {
  if (other.rec_) other.rec_->grab();
  zuInternedRecord* old = rec_;
  rec_ = other.rec_;
  if (old) old->release();
  return *this;
}

zuInternedString& zuInternedString::operator=(zuInternedString&& other) noexcept {
  if (this != &other) {
    zuInternedRecord* old = rec_;
    rec_ = other.rec_;
    other.rec_ = nullptr;
    if (old) old->release();
  }
  return *this;
}

void zuInternedString::assign(const char* text) { assign(text, text ? std::strlen(text) : 0); }

void zuInternedString::assign(const char* text, size_t length) {
  *this = (text && length) ? create(text, length) : zuInternedString();
}

const uint32_t& zuInternedString::hash() const {
  static const uint32_t zero = 0;
  return rec_ ? rec_->hash : zero;
}

int zuInternedString::compare(const zuInternedString& a, const zuInternedString& b) {
  const int32_t la = a.length(), lb = b.length();
  const int c = std::memcmp(a.str(), b.str(), size_t(la < lb ? la : lb));
  if (c != 0) return c;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

zuInternedString zuInternedString::join(const char* separator, const zuInternedString* parts, int n) {
  if (!zuASSERT(parts != nullptr && n >= 1)) return {};
  if (!separator) separator = "";
  const size_t sepLength = std::strlen(separator);
  size_t total = sepLength * size_t(n - 1) + 1;
  for (int i = 0; i < n; ++i) total += size_t(parts[i].length());
  char* joined = static_cast<char*>(zuMemoryAllocate(total, 0));
  if (!joined) return {};
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      std::memcpy(joined + at, separator, sepLength);
      at += sepLength;
    }
    std::memcpy(joined + at, parts[i].str(), size_t(parts[i].length()));
    at += size_t(parts[i].length());
  }
  joined[at] = '\0';
  zuInternedString result = at > 0 ? create(joined, at) : zuInternedString();
  zuMemoryRelease(joined);
  return result;
}

zuInternedString zuInternedString::concat(const zuInternedString& a, const zuInternedString& b) {
  const zuInternedString parts[2] = {a, b};
  return join("", parts, 2);
}

zuInternedString zuInternedString::concat(const zuInternedString& a, const char* b) {
  const zuInternedString parts[2] = {a, zuInternedString(b)};
  return join("", parts, 2);
}

void zuInternedString::split(const zuInternedString& s, const char* separator, zuInternedString& head,
                             zuInternedString& tail) {
  // New values first: head or tail may be s itself.
  zuInternedString newHead = s, newTail;
  const char* found = (separator && *separator) ? std::strstr(s.str(), separator) : nullptr;
  if (found) {
    const char* text = s.str();
    newHead = create(text, size_t(found - text));
    const char* rest = found + std::strlen(separator);
    const size_t restLength = size_t(text + s.length() - rest);
    if (restLength > 0) newTail = create(rest, restLength);
  }
  head = std::move(newHead);
  tail = std::move(newTail);
}

const zuInternedString& zuNullHandle() {
  static const zuInternedString null;
  return null;
}
