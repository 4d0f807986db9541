// Feeds arbitrary bytes to the binary pack readers: the root finder with a name table, the validator,
// every navigation and scalar reader over the whole tree, the typed copies, and the copy of the value
// into a writer with and without the name table. Nothing may read outside the input, and whatever
// validates dumps to JSON and YAML without an assertion.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "zu/foundation/assert.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/yamlserializer.h"

namespace {

void visit(const zuPackVar& v, int depth, int& budget) {
  if (--budget < 0 || depth > 300) return;
  (void)v.type();
  (void)v.toInt(1);
  (void)v.toUInt(1);
  (void)v.toFloat(1.0f);
  (void)v.toDouble(1.0);
  (void)v.toBool(true);
  if (const char* s = v.toString(nullptr)) (void)std::strlen(s);
  (void)v.toBlob(nullptr);
  (void)v.anchor();
  (void)v.tag();
  (void)v.alias();
  int32_t ints[8];
  float floats[8];
  const char* texts[8];
  (void)v.copyTo(ints, 1, 8);
  (void)v.copyTo(floats, 0, 8);
  (void)v.copyTo(texts, 0, 8);
  if (v.isDict()) {
    (void)v.find(zuKey("id"));
    zuPackDictIndex index(v);
    (void)index.find(zuKey("name"));
    for (zuPackVar e = v.begin(); e.isok() && budget > 0; ++e) {
      if (e.isItem()) {
        (void)e.key();
        visit(e.value(), depth + 1, budget);
      }
    }
  } else if (v.isList()) {
    (void)v.at(2);
    zuPackListIndex index(v);
    (void)index.at(1);
    for (zuPackVar e = v.begin(); e.isok() && budget > 0; ++e) visit(e, depth + 1, budget);
  } else if (v.isArray()) {
    (void)v.stride();
    (void)v.subtype();
    (void)v.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Hard assertions of the readers (malformed codes, count mismatches) report and return here; while
  // a validated value is dumped, any assertion is a finding.
  static bool dumping = false;
  static const bool hooked = [] {
    zuSetAssertionHook([](const char*, const char*, int) {
      if (dumping) __builtin_trap();
    });
    return true;
  }();
  (void)hooked;
  // An exact-size heap copy, so the address sanitizer sees any read past the end.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  zuPackNameTable names;
  (void)pack_root(bytes.get(), size, &names);
  const zuPackVar root = zuPackVar::fromBytes(bytes.get(), size);
  if (root.validate()) {
    dumping = true;
    std::string json;
    zuPackJsonSerializer::dumpToString(json, root);
    (void)zuPackYamlSerializer::dumpToString(root);
    dumping = false;
  }
  int budget = 20000;
  visit(root, 0, budget);
  zuPackWriterInline<256, 16> out;
  {
    zuPackWriter w(&out);
    w.writePackVar(root);
    w.writePackVar(root, &names);
  }
  // What the writer produced is always a well-formed pack.
  const zuPackVar copy = zuPackVar::fromBytes(out.data(), size_t(out.position()));
  if (copy.cursor() && !copy.validate()) __builtin_trap();
  return 0;
}
