// Feeds arbitrary text to the pack text readers: the first byte (modulo 3) picks the JSON loader, the
// YAML loader or the scalar text parser; the rest is the text. Whatever loads must be a well-formed
// pack, and its JSON and YAML dumps must finish (aliases, nesting and all).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packstream.h"
#include "zu/pack/yamlserializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    zuSetAssertionHook([](const char*, const char*, int) {});
    zuLogSetLevelThreshold(100000);  // parse errors are expected; keep the run fast
    return true;
  }();
  (void)setUp;
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  // An exact-size heap copy (and a zero-terminated one for the scalar parser), so the address
  // sanitizer sees any read past the text.
  const size_t length = size - 1;
  std::unique_ptr<char[]> text(new char[length ? length : 1]);
  if (length) std::memcpy(text.get(), data + 1, length);

  if (mode == 2) {
    std::string terminated(text.get(), length);
    zuPackWriterInline<256, 16> out;
    out.writeScalarText(terminated.c_str());
    out.writeEnd();
    const zuPackVar v = zuPackVar::fromBytes(out.data(), size_t(out.position()));
    if (v.cursor() && !v.validate()) __builtin_trap();
    return 0;
  }

  zuMemoryBuffer::Handle pack = mode == 0 ? zuPackJsonSerializer::load(text.get(), int64_t(length), false, -1)
                                          : zuPackYamlSerializer::load(text.get(), int64_t(length), true, -1);
  if (!pack) return 0;
  for (zuPackVar v = zuPackVar::fromBuffer(pack.get()); v.isok(); ++v) {
    if (!v.validate()) __builtin_trap();
    std::string json;
    zuPackJsonSerializer::dumpToString(json, v, nullptr, (data[0] & 4) != 0);
    const std::string yaml = zuPackYamlSerializer::dumpToString(v);
    // The dumps are texts the loaders take again without crashing (big alias expansions are skipped
    // to keep the run fast; their size is bounded by the expansion budget).
    if (json.size() < (64u << 10)) (void)zuPackJsonSerializer::load(json.c_str(), int64_t(json.size()), false, -1);
    if (yaml.size() < (64u << 10)) (void)zuPackYamlSerializer::load(yaml.c_str(), int64_t(yaml.size()), false, -1);
  }
  return 0;
}
