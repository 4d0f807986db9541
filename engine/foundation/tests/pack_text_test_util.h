#pragma once

// Helpers shared by the pack text tests: fixture paths, JSON views of loaded packs, hex views of
// written bytes, a log search and a structural comparison of pack values.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "qel_build_paths.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packvar.h"

namespace packtext {

// A fixture file of the tests' data folder (__FILE__ names this header from the source root).
inline std::string dataPath(const char* name) {
  return (std::filesystem::path(QEL_SOURCE_ROOT) / std::filesystem::path(__FILE__).parent_path() / "data" / name)
      .string();
}

// Every top-level value of a loaded pack, dumped as JSON and joined with " | "; "<failed>" without one.
inline std::string topLevelJson(const zuMemoryBuffer::Handle& b) {
  if (!b) return "<failed>";
  std::string all;
  for (zuPackVar v = zuPackVar::fromBuffer(b.get()); v.isok(); ++v) {
    std::string one;
    zuPackJsonSerializer::dumpToString(one, v);
    all += (all.empty() ? "" : " | ") + one;
  }
  return all;
}

inline std::string hexOf(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof(b), i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

// The bytes one writer call leaves in a fresh stream.
template <class F>
std::string bytesOf(F&& write) {
  zuPackWriterInline<1024, 16> out;
  write(static_cast<zuPackStream&>(out));
  return hexOf(out.data(), size_t(out.position()));
}

inline std::string scalarTextBytes(const char* text) {
  return bytesOf([&](zuPackStream& s) { s.writeScalarText(text); });
}

// A pack value made from bytes written to a stream (the value owns a copy).
template <class F>
zuPackVar packOf(F&& write) {
  zuPackWriterInline<1024, 16> out;
  write(static_cast<zuPackStream&>(out));
  out.writeEnd();
  return zuPackVar::copyOf(out.data(), size_t(out.position()));
}

// The log lines caught while it lives (by CapturedLog), searched by fragment.
class LogCapture {
public:
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (auto& entry : log_.startingWith("")) out.push_back(std::move(entry.second));
    return out;
  }
  bool contains(const std::string& part) { return count(part) > 0; }
  size_t count(const std::string& part) {
    size_t n = 0;
    for (const auto& l : lines()) n += l.find(part) != std::string::npos;
    return n;
  }
  std::string all() {
    std::string s;
    for (const auto& l : lines()) s += l + "\n";
    return s;
  }

private:
  CapturedLog log_;
};

// Two values hold the same data: scalars and arrays by their bytes, lists element by element,
// dictionaries item by item looked up by key hash (order does not matter), anchors and tags by hash.
inline bool samePack(const zuPackVar& a, const zuPackVar& b, int depth = 0) {
  if (depth > 300) return false;
  if (a.type() != b.type() || a.anchor().hash != b.anchor().hash || a.tag().hash != b.tag().hash) return false;
  switch (a.type()) {
    case zuPackTypes::LIST: {
      zuPackVar x = a.begin(), y = b.begin();
      for (; x.isok() && y.isok(); ++x, ++y) {
        if (!samePack(x, y, depth + 1)) return false;
      }
      return !x.isok() && !y.isok();
    }
    case zuPackTypes::DICT: {
      if (a.size() != b.size()) return false;
      for (zuPackVar item = a.begin(); item.isok(); ++item) {
        if (!samePack(item.value(), b.find(item.key()), depth + 1)) return false;
      }
      return true;
    }
    default: {
      const uint8_t* pa = a.valuePosition();
      const uint8_t* pb = b.valuePosition();
      const uint8_t* ea = a.next().cursor();
      const uint8_t* eb = b.next().cursor();
      if (!pa || !pb || !ea || !eb) return pa == pb;
      // Trailing PAD bytes after a token are not part of it.
      while (ea > pa && ea[-1] == 0x84 && a.type() != zuPackTypes::ARRAY && a.type() != zuPackTypes::BLOB) --ea;
      while (eb > pb && eb[-1] == 0x84 && b.type() != zuPackTypes::ARRAY && b.type() != zuPackTypes::BLOB) --eb;
      if (a.type() == zuPackTypes::ARRAY || a.type() == zuPackTypes::BLOB) {
        // Compare contents, not the alignment padding in front.
        return a.size() == b.size() && a.stride() == b.stride() && a.subtype() == b.subtype() &&
               std::memcmp(a.blobData(), b.blobData(), size_t(a.size()) * size_t(a.isBlob() ? 1 : a.stride())) == 0;
      }
      return (ea - pa) == (eb - pb) && std::memcmp(pa, pb, size_t(ea - pa)) == 0;
    }
  }
}

}  // namespace packtext
