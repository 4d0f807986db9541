#pragma once

#include <cstdint>
#include <string>

#include "zu/foundation/memorybuffer.h"
#include "zu/pack/packvar.h"

class zuPackNameTable;
class zuPackStream;

// YAML text to binary packs (over libyaml's event parser, keeping anchors, tags and aliases as pack
// tokens), and packs to an indented text that is a block mapping of flow collections: YAML that this
// loader reads back, close to JSON5 (unquoted keys where YAML allows them, trailing commas).
class zuPackYamlSerializer {
public:
  // As zuPackJsonSerializer::load: a new 16-byte aligned buffer, or a null handle when libyaml refuses
  // the text (its problem is logged as "yaml: ...").
  static zuMemoryBuffer::Handle load(const char* text, int64_t length, bool withHeader, int encoding = -1);
  // The text of a value written at the top level; empty for an invalid value.
  static std::string dumpToString(const zuPackVar& value, const zuPackNameTable* nameTable = nullptr);
  // A dictionary key from a key text: "UINT(0x<hex>)" (any case, blanks inside the parentheses) is a key
  // known by hash only; any other text is a key by text.
  static void writePendingKey(zuPackStream& stream, const std::string& key);
};
