#include <cstring>

#include "zu/foundation/log.h"
#include "zu/pack/key.h"
#include "zu/pack/packformat.h"

void zuPackNameTable::add(const char* text, size_t length) {
  zuInternedString s = length ? zuInternedString::create(text, length) : zuInternedString();
  const uint32_t h = s.hash();
  names_[h] = std::move(s);
}

void zuPackNameTable::addPack(const void* data, size_t size) {
  if (!zuPackHasFileHeader(data, size)) {
    zuLogError("<DEBUG_ASSERT> %s", "!\"ファイルヘッダがない\"");
    return;
  }
  const uint8_t* b = static_cast<const uint8_t*>(data);
  const uint64_t root = zuPackFileRootOffset(b);
  if (root <= zuPACK_FILE_HEADER_SIZE) return;
  // The table lies between the header and the root; a table without its 0x1A or a text without its
  // zero ends at that bound, never past the block.
  const uint8_t* p = b + zuPACK_FILE_HEADER_SIZE;
  const uint8_t* end = b + (root < size ? root : size);
  while (p < end && *p != 0x1A) {
    const void* zero = std::memchr(p, 0, size_t(end - p));
    if (!zero) break;
    const size_t length = size_t(static_cast<const uint8_t*>(zero) - p);
    add(reinterpret_cast<const char*>(p), length);
    p += length + 1;
  }
}

const zuInternedString& zuPackNameTable::findString(uint32_t hash) const {
  auto it = names_.find(hash);
  return it == names_.end() ? zuNullHandle() : it->second;
}
