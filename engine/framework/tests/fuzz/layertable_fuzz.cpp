// Feeds the render-layer table the engine configuration it reads: a pack file image (the first input
// byte even) or the YAML text the pack is made from (odd), then asks it for indices and masks.
//
//   layertable_fuzz [seconds=60] [seed]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../../gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfw/layertable.h"
#include "zu/pack/yamlserializer.h"

namespace {

std::vector<uint8_t> tagged(uint8_t tag, const void* data, size_t size) {
  std::vector<uint8_t> out(size + 1);
  out[0] = tag;
  if (size) std::memcpy(out.data() + 1, data, size);
  return out;
}

std::vector<uint8_t> text(const std::string& yaml) { return tagged(1, yaml.data(), yaml.size()); }

std::vector<uint8_t> pack(const std::string& yaml) {
  zuMemoryBuffer::Handle made = zuPackYamlSerializer::load(yaml.c_str(), int64_t(yaml.size()), true);
  return tagged(0, made->data(), made->size());
}

}  // namespace

int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char* expression, const char* file, int line) {
    std::fprintf(stderr, "assertion %s at %s:%d\n", expression, file, line);
    std::abort();
  });

  const std::string layers = "layers:\n  defaultLayer: {layerIndex: 3}\n  a: {layerIndex: 1}\n  b: {layerIndex: 40}\n";
  const std::string odd = "layers:\n  a: 7\n  b: {layerIndex: [1, 2]}\n  c: {layerIndex: -5}\n  &x d: *x\n";
  const std::vector<std::vector<uint8_t>> seeds = {text(layers), pack(layers), text(odd), pack(odd),
                                                   pack("layers: [a, b]\n"), text("other: {}\n")};

  return gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    if (input.empty()) return;
    zuMemoryBuffer::Handle block;
    if (input[0] % 2 == 0) {
      zuMemoryBuffer::create(block, input.data() + 1, uint32_t(input.size() - 1), 16);
    } else {
      // An exact-size copy, so that a read past the text shows under the address sanitizer.
      std::vector<char> source(input.begin() + 1, input.end());
      block = zuPackYamlSerializer::load(source.data(), int64_t(source.size()), true);
    }
    zu::gfw::zuLayerTableImpl table(block);
    for (const char* name : {"a", "b", "c", "d", "", "#5", "missing"}) table.indexOf(zuKey(name));
    table.maskOf("a;b;;#40;c;missing;");
  });
}
