#pragma once

// Reading and writing packs through raw cursors. A cursor points at a token of a binary pack held in
// a memory block or in any host buffer; a null cursor is accepted everywhere and means no value.
// Padding is skipped, and readers look through an anchor and then a tag in front of a value. The
// readers trust the pack: a cursor carries no end, so hand them only packs the engine made or checked.
// A pack that breaks the format where a function looks (a container announcing more values than it
// holds) gives that function's failure value (a null cursor, 0, null, or its error status) and an error
// line; nothing is thrown to the host.

#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/tov/matter.h"

// What tovPackReadOne found. Types: 0 none; 2 integer (booleans and unsigned values too); 4 float; 6
// string; 7 blob; 9 list and 10 dictionary (element count); 12 dictionary item and 15 alias (key);
// 255 nothing readable.
struct tovPackReadResult {
  struct KeyValue {
    const char* text;
    uint32_t crc;
  };
  union {
    int64_t i;
    float f;
    const void* p;
    KeyValue key;
    uint8_t bytes[16];
  } value;
  uint8_t type;
};
static_assert(sizeof(tovPackReadResult::value) == 16);

// tovPackCopyTo's request. Element types: 2 integers (size 4 or 8), 4 floats (4 or 8), 6 strings
// (pointers to their characters, any size).
struct tovPackCopyArgs {
  uint8_t reserved[8];
  void* destination;
  uint8_t elementType;
  int32_t elementSize;
  int32_t first;
  int32_t maxCount;
};

struct tovPackDictItem {
  const char* key;
  const void* value;   // a cursor; null writes a null value
};

// Fills *out (null: only steps over the value) and returns the cursor that follows: for a list or a
// dictionary its first element, for an item the item itself; null at the end or for nothing readable.
// To tell the end, it looks at the token after a value: a pack ends in the end marker, as every block
// of a property value or a method's result does.
ZU_API const void* tovPackReadOne(const void* cursor, tovPackReadResult* out);
// The cursor n values on; stops at the end marker and returns the cursor on it.
ZU_API const void* tovPackNext(const void* cursor, int32_t n);
// The root: of a pack file (header "ZPK\0", version 2 or 3) at its root offset, else the cursor itself.
// It knows no size: it reads up to 4 bytes at the pointer to test the file magic (and the header when
// they are the magic). The blocks of this API end with 3 zero bytes after the pack, so any cursor
// within them may be given; for bytes from elsewhere take the root through tovPackCheck.
ZU_API const void* tovPackSkip(const void* buffer);
// The root of a pack held in size bytes (a pack file's root, else the buffer's first value), checked
// whole: every token fits in the bytes, counts match, nesting stays bounded and the end marker
// follows the root. Null for anything else, a buffer with the file magic but no header of a version
// this reads among it. Cursors within a checked root never lead the readers past the bytes.
ZU_API const void* tovPackCheck(const void* buffer, uint64_t size);
// The value of the dictionary's item whose key hash is the key's CRC-32, or null.
ZU_API const void* tovPackFind(const void* dict, const tov::Key* key);
ZU_API void tovPackGetItemKey(const void* item, tov::Key* key);
ZU_API const void* tovPackGetItemValue(const void* item);
ZU_API void tovPackGetAnchor(const void* cursor, tov::Key* key);
ZU_API void tovPackGetTag(const void* cursor, tov::Key* key);
// Elements copied; -100 for an element type or size it does not know.
ZU_API int32_t tovPackCopyTo(const void* cursor, const tovPackCopyArgs* args);
// Bytes the pack of the format needs, written when they fit; -100 for a format error, -93 when the
// buffer given is too small, -98 for any other failure.
ZU_API int32_t tovPackFormatWrite(void* buffer, uint64_t size, const char* format, ...);
#ifndef TOV_RODUVA
// One dictionary of the items (or one list of the values), copied, without a file header. Returns the
// bytes needed; the buffer holds them when it is large enough (null only measures).
ZU_API int32_t tovPackWriteDict(void* buffer, uint64_t size, const tovPackDictItem* items, int32_t count);
ZU_API int32_t tovPackWriteList(void* buffer, uint64_t size, const void* const* values, int32_t count);
#endif
// Text to a new block holding the binary pack (one reference), followed by 3 zero bytes: 0, -98 for a
// text that does not parse, -100 for a null text or out pointer.
ZU_API tovStatus tovPackParseJson(const char* text, tov::Memory** out);
ZU_API tovStatus tovPackParseYaml(const char* text, tov::Memory** out);
// The value's JSON5 text with its zero in a new block (one reference), or null.
ZU_API tov::Memory* tovPackVar_toJson5(const tov::PackVar* value);
