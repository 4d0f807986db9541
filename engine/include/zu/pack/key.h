#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

#include "zu/foundation/crc.h"
#include "zu/foundation/internedstring.h"

// A name as the engine compares it: a text (may be null when only the hash is known) and the CRC-32
// of its bytes. Two keys are the same key when their hashes are equal; texts are never compared.
// A key does not own its text: it points into a literal, an interned string or the pack it was read
// from. The empty key has no text and hash 0, which stands for "no key".
struct zuKey {
  const char* text = nullptr;
  uint32_t hash = 0;

  zuKey() = default;
  // Hashes the text at once; null or empty gives hash 0.
  zuKey(const char* t) : text(t), hash(t && *t ? zuCrc32(t, std::strlen(t)) : 0) {}
  // A text of known length, still zero-terminated at t[length].
  zuKey(const char* t, size_t length) : text(t), hash(t && length ? zuCrc32(t, length) : 0) {}

  // The text and stored hash of an interned string (no reference is taken: the key is valid while the
  // string lives); a null string gives the empty text and hash 0.
  zuKey(const zuInternedString& s) : text(s.str()), hash(s.hash()) {}

  // A key given by its hash alone (written in hash form).
  static zuKey fromHash(uint32_t h) {
    zuKey k;
    k.hash = h;
    return k;
  }
  // A text whose hash the caller already has.
  static zuKey withHash(const char* t, uint32_t h) {
    zuKey k;
    k.text = t;
    k.hash = h;
    return k;
  }

  const char* str() const { return text ? text : ""; }
  bool empty() const { return hash == 0; }
  bool operator==(const zuKey& other) const { return hash == other.hash; }
  bool operator!=(const zuKey& other) const { return hash != other.hash; }
};

// Maps hashes back to texts for packs that store keys, tags, anchors and aliases in hash form. A
// loader owns one, fills it while it opens a pack file (pack_root) and hands it to whatever prints or
// copies that file's values. Not locked: one thread at a time.
class zuPackNameTable {
public:
  // Registers every text of the name table of a pack file. A block without a valid header logs the
  // missing-header soft check and registers nothing. The table is read only up to the root offset and
  // never past the block.
  void addPack(const void* data, size_t size);
  // The registered text of a hash, or the empty text when none is registered.
  const char* find(uint32_t hash) const { return findString(hash).str(); }
  // The registered interned string of a hash, or the shared null handle.
  const zuInternedString& findString(uint32_t hash) const;
  bool contains(uint32_t hash) const { return names_.count(hash) != 0; }
  size_t size() const { return names_.size(); }
  // Registers one text under its CRC-32 (an empty text as a null handle under hash 0), replacing and
  // releasing what was registered under that hash.
  void add(const char* text, size_t length);

private:
  std::map<uint32_t, zuInternedString> names_;
};
