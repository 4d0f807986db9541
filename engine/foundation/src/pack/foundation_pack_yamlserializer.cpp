// YAML text to binary packs over libyaml's event parser, and packs to the indented JSON5-like YAML
// text form.

#include "zu/pack/yamlserializer.h"

#include <yaml.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "engine/foundation/src/pack/foundation_pack_textinput.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/stringutil.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packstream.h"
#include "zu/pack/serializeutils.h"

namespace {

// Compiled on first use (a thread-safe static); afterwards it is only read, from any thread.
const std::regex& hashKeyPattern() {
  static const std::regex pattern("^UINT\\(\\s*0x([0-9a-f]+)\\s*\\)$", std::regex::ECMAScript | std::regex::icase);
  return pattern;
}

class YamlLoader {
public:
  YamlLoader(const char* begin, const char* end, bool withHeader, int encoding)
      : begin_(begin), end_(end), encoding_(encoding), pack_(withHeader, true) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(begin_), size_t(end_ - begin_));
  }
  ~YamlLoader() { yaml_parser_delete(&parser_); }
  YamlLoader(const YamlLoader&) = delete;
  YamlLoader& operator=(const YamlLoader&) = delete;

  zuMemoryBuffer::Handle run() {
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser_, &event)) {
        if (parser_.problem) zuLogError("yaml: %s", parser_.problem);
        return nullptr;
      }
      const bool done = event.type == YAML_STREAM_END_EVENT;
      const bool ok = handle(event);
      yaml_event_delete(&event);
      if (!ok) return nullptr;
      if (done) return finish();
    }
  }

private:
  bool inKeyPosition() { return pack_.depth() > 1 && pack_.top().dict && !hasKey_; }

  void writePendingKey() {
    zuPackYamlSerializer::writePendingKey(out_, key_);
    key_.clear();
    hasKey_ = false;
  }

  void writeMarks(const yaml_char_t* anchor, const yaml_char_t* tag) {
    if (anchor) out_.writeAnchor(zuKey(reinterpret_cast<const char*>(anchor)));
    // A local tag "!name" arrives as "!name" and is kept as name; the bare non-specific tag "!" names
    // nothing and is dropped (the writer uses it to keep typed forms with commas readable in flow).
    if (tag && tag[0] && tag[1]) out_.writeTag(zuKey(reinterpret_cast<const char*>(tag) + 1));
  }

  // A mapping or sequence where a key is expected: its events are skipped and its value is
  // paired with the empty key, so the rest of the mapping keeps its pairs.
  void skippedKeyDone() {
    zuLogWarn("yaml: a key that is not a scalar is read as the empty key");
    key_.clear();
    hasKey_ = true;
  }

  bool open(const yaml_event_t& event, bool dict) {
    const yaml_char_t* anchor = dict ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
    if (anchor) anchors_[reinterpret_cast<const char*>(anchor)] = std::nullopt;
    if (inKeyPosition()) {
      skipDepth_ = 1;
      return true;
    }
    if (hasKey_) writePendingKey();
    if (pack_.depth() > size_t(zuPACK_MAX_DEPTH)) {
      zuLogError("yaml: nesting deeper than %d", zuPACK_MAX_DEPTH);
      return false;
    }
    if (dict) {
      writeMarks(event.data.mapping_start.anchor, event.data.mapping_start.tag);
    } else {
      writeMarks(event.data.sequence_start.anchor, event.data.sequence_start.tag);
    }
    pack_.open(dict);
    return true;
  }

  bool close() {
    if (pack_.depth() <= 1) return false;
    zuPackTextOutput::Container& top = pack_.top();
    if (top.dict && hasKey_) {
      writePendingKey();
      out_.writeNull();
      ++top.count;
    }
    return pack_.close();
  }

  bool scalar(const yaml_event_t& event) {
    zuPackTextOutput::Container& top = pack_.top();
    const auto& s = event.data.scalar;
    const char* text = reinterpret_cast<const char*>(s.value);
    if (s.anchor) anchors_[reinterpret_cast<const char*>(s.anchor)] = std::string(text, s.length);
    if (top.dict && !hasKey_) {
      key_.assign(text, s.length);  // the whole key, however long
      hasKey_ = true;
      return true;
    }
    if (top.dict) {
      writePendingKey();
    } else {
      zuASSERT(!hasKey_ && "何かがおかしい");
    }
    writeMarks(s.anchor, s.tag);
    if (s.quoted_implicit) {
      out_.writeString(text, s.length, encoding_);
    } else if (s.length == 0) {
      out_.writeNull();
    } else {
      out_.writeScalarText(text);
    }
    ++top.count;
    return true;
  }

  bool alias(const yaml_event_t& event) {
    zuPackTextOutput::Container& top = pack_.top();
    const char* name = reinterpret_cast<const char*>(event.data.alias.anchor);
    if (top.dict && !hasKey_) {
      if (pack_.depth() <= 1) return true;  // an alias as a document's root is dropped like a scalar
      // An alias key stands for its anchored scalar's text; a collection or an unknown anchor gives none.
      const auto found = anchors_.find(name);
      if (found == anchors_.end() || !found->second) {
        zuLogError("yaml: the alias *%s used as a key names no scalar (line %d)", name,
                   int(event.start_mark.line) + 1);
        return false;
      }
      key_ = *found->second;
      hasKey_ = true;
      return true;
    }
    if (top.dict) {
      writePendingKey();
    } else {
      zuASSERT(!hasKey_ && "何かがおかしい");
    }
    out_.writeAlias(zuKey(name));
    ++top.count;
    return true;
  }

  bool handle(const yaml_event_t& event) {
    if (skipDepth_ > 0) {
      if (event.type == YAML_MAPPING_START_EVENT || event.type == YAML_SEQUENCE_START_EVENT) ++skipDepth_;
      if (event.type == YAML_MAPPING_END_EVENT || event.type == YAML_SEQUENCE_END_EVENT) {
        if (--skipDepth_ == 0) skippedKeyDone();
      }
      return true;
    }
    switch (event.type) {
      case YAML_NO_EVENT:
      case YAML_STREAM_START_EVENT:
      case YAML_DOCUMENT_START_EVENT:
      case YAML_DOCUMENT_END_EVENT:
        key_.clear();
        hasKey_ = false;
        return true;
      case YAML_MAPPING_START_EVENT:
        return open(event, true);
      case YAML_SEQUENCE_START_EVENT:
        return open(event, false);
      case YAML_MAPPING_END_EVENT:
      case YAML_SEQUENCE_END_EVENT:
        return close();
      case YAML_SCALAR_EVENT:
        return scalar(event);
      case YAML_ALIAS_EVENT:
        return alias(event);
      case YAML_STREAM_END_EVENT:
        out_.writeEnd();
        return true;
      default:
        zuDEBUG_ASSERT(!"YAML解析エラー");
        return false;
    }
  }

  zuMemoryBuffer::Handle finish() { return pack_.finish("yaml: pack is too large"); }

  const char* begin_;
  const char* end_;
  int encoding_;
  yaml_parser_t parser_;
  // A document's root reads as a value in a mapping.
  zuPackTextOutput pack_;
  zuPackStream& out_ = pack_.stream();
  std::string key_;
  bool hasKey_ = false;
  // Every anchor seen so far: its scalar's text, or none for a collection (the latest one of a name).
  std::map<std::string, std::optional<std::string>, std::less<>> anchors_;
  int skipDepth_ = 0;
};

}  // namespace

void zuPackYamlSerializer::writePendingKey(zuPackStream& stream, const std::string& key) {
  std::smatch m;
  if (zuStringStartsWithNoCase(key, "uint(") && std::regex_match(key, m, hashKeyPattern())) {
    stream.writeKey(zuKey::fromHash(uint32_t(std::strtoull(m[1].str().c_str(), nullptr, 16))));
  } else {
    stream.writeKey(zuKey(key.c_str()));
  }
}

zuMemoryBuffer::Handle zuPackYamlSerializer::load(const char* text, int64_t length, bool withHeader, int encoding) {
  zuPackTextInput input;
  if (!input.prepare(text, length, encoding, "<zuPackJsonSerializer::load()>")) return nullptr;
  YamlLoader loader(input.begin(), input.end(), withHeader, input.encoding());
  return loader.run();
}

// ---------------------------------------------------------------------------------------------------
// Writing

namespace {

// Whether a key must be written as a double-quoted scalar to read back as the same text: anything but
// letters, digits, "_./$()+-", inner spaces and printable non-ASCII characters, or a start that YAML
// could take for an indicator.
bool keyNeedsQuotes(const std::string& key) {
  if (key.empty() || key.front() == ' ' || key.back() == ' ') return true;
  const unsigned char first = static_cast<unsigned char>(key[0]);
  const bool firstOk = std::isalnum(first) || first == '_' || first == '/' || first == '$' || first == '(' || first >= 0x80;
  if (!firstOk) return true;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key.data());
  const unsigned char* end = p + key.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (!(std::isalnum(c) || std::strchr("_./$()+- ", c))) return true;
      ++p;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = zuPackUtf8SequenceLength(p, end, cp);
    if (n == 0) return true;
    if (cp <= 0x9F || cp == 0xFEFF || cp == 0x2028 || cp == 0x2029 || cp == 0xFFFE || cp == 0xFFFF) return true;
    p += n;
  }
  return false;
}

void writeKeyText(std::ostream& out, const std::string& key) {
  if (keyNeedsQuotes(key)) {
    out << '"';
    zuPackWriteEscapedText(out, key.data(), key.size());
    out << '"';
  } else {
    out << key;
  }
}

bool isVectorForm(const zuPackVar& v) {
  return v.isVector() || (v.isArray() && v.subtype() == zuPackSubTypes::VECTOR);
}

void indent(std::ostream& out, int n) {
  for (int i = 0; i < n; ++i) out << ' ';
}

// One value. `flow` tells whether the value stands inside a flow collection, where a plain scalar may
// not hold a comma; `nesting` counts open containers to bound the recursion.
void json5Value(std::ostream& out, const zuPackVar& value, const zuPackNameTable* names, int depth,
                bool trailingComma, bool flow, int nesting) {
  const zuKey anchor = value.anchor();
  const zuKey tag = value.tag();
  bool marked = false;
  if (anchor.hash) {
    zuPackJsonSerializer::writeMarkName(out, '&', anchor, names);
    out << ' ';
    marked = true;
  }
  if (tag.hash) {
    zuPackJsonSerializer::writeMarkName(out, '!', tag, names);
    out << ' ';
    marked = true;
  }

  const int type = value.type();
  if ((type == zuPackTypes::LIST || type == zuPackTypes::DICT) && nesting >= zuPACK_MAX_DEPTH) {
    zuLogError("<zuPackJsonSerializer::dumpJson5()> nesting deeper than %d is written as null", zuPACK_MAX_DEPTH);
    out << "null";
  } else if (type == zuPackTypes::LIST) {
    out << '[';
    if (value.begin().isok()) {
      const int d = depth > 0 ? depth : 0;
      if (zuPackJsonSerializer::isInlineList(value)) {
        bool first = true;
        for (zuPackVar e = value.begin(); e.isok(); ++e) {
          if (!first) out << ", ";
          first = false;
          json5Value(out, e, names, d, false, true, nesting + 1);
        }
      } else {
        out << '\n';
        for (zuPackVar e = value.begin(); e.isok(); ++e) {
          indent(out, 2 * (d + 1));
          json5Value(out, e, names, d + 1, true, true, nesting + 1);
        }
        indent(out, 2 * d);
      }
    }
    out << ']';
  } else if (type == zuPackTypes::DICT) {
    std::map<std::string, uint32_t> keys;
    for (zuPackVar item = value.begin(); item.isok(); ++item) {
      const zuKey key = item.key();
      if (key.hash == 0) continue;
      std::string text;
      if (key.text) {
        text = key.text;
      } else if (names && names->find(key.hash) && *names->find(key.hash)) {
        text = names->find(key.hash);
      } else {
        char hex[24];
        std::snprintf(hex, sizeof(hex), "UINT(0x%08x)", unsigned(key.hash));
        text = hex;
      }
      keys.emplace(std::move(text), key.hash);
    }
    if (keys.empty()) {
      out << "{}";
    } else if (depth < 0) {
      if (marked) out << '\n';
      for (const auto& [text, hash] : keys) {
        writeKeyText(out, text);
        out << ": ";
        json5Value(out, value.find(zuKey::fromHash(hash)), names, 0, false, false, nesting + 1);
        out << '\n';
      }
    } else {
      out << "{\n";
      for (const auto& [text, hash] : keys) {
        indent(out, 2 * (depth + 1));
        writeKeyText(out, text);
        out << ": ";
        json5Value(out, value.find(zuKey::fromHash(hash)), names, depth + 1, true, true, nesting + 1);
      }
      if (depth >= 1) indent(out, 2 * depth);
      out << '}';
    }
  } else if (type == zuPackTypes::ALIAS) {
    zuPackJsonSerializer::writeMarkName(out, '*', value.alias(), names);
  } else if (flow && isVectorForm(value)) {
    // Vector forms hold commas, which split a plain scalar inside a flow collection: they are written
    // quoted under the non-specific tag, which the loader reads as a typed form, not a string.
    if (!tag.hash) out << "! ";
    zuPackDumpScalar(out, value, zuPackTextStyle::JSON, false);
  } else if (zuPackDumpScalar(out, value, zuPackTextStyle::YAML_FLOW, false) != 0) {
    zuASSERT(false && "<zuPackJsonSerializer::dumpJson5()> 型が想定外");
  }
  if (trailingComma) out << ",\n";
}

}  // namespace

void zuPackJsonSerializer::writeMarkName(std::ostream& out, char sigil, const zuKey& key,
                                         const zuPackNameTable* nameTable) {
  out << sigil;
  if (key.text && *key.text) {
    out << key.text;
  } else if (nameTable && nameTable->find(key.hash) && *nameTable->find(key.hash)) {
    out << nameTable->find(key.hash);
  } else {
    out << "id" << key.hash;
  }
}

bool zuPackJsonSerializer::isInlineList(const zuPackVar& list) {
  zuPackVar first = list.begin();
  if (!first.isok()) return false;
  zuPackVar second = first;
  ++second;
  if (!second.isok() && first.anchor().empty() && first.tag().empty()) return true;
  for (zuPackVar e = first; e.isok(); ++e) {
    const int t = e.type();
    if (t != zuPackTypes::INT && t != zuPackTypes::UINT && t != zuPackTypes::FLOAT) return false;
  }
  return true;
}

void zuPackJsonSerializer::dumpJson5(std::ostream& out, const zuPackVar& value, const zuPackNameTable* nameTable,
                                     int depth, bool trailingComma) {
  json5Value(out, value, nameTable, depth, trailingComma, depth >= 0, 0);
}

std::string zuPackYamlSerializer::dumpToString(const zuPackVar& value, const zuPackNameTable* nameTable) {
  if (!value.isok()) return std::string();
  std::ostringstream out;
  zuPackJsonSerializer::dumpJson5(out, value, nameTable, -1, false);
  return out.str();
}
