// Feeds the render-layer table the engine configuration it reads: a pack file image (the first input
// byte even) or the YAML text the pack is made from (odd), then asks it for indices and masks.
//
//   layertable_fuzz [seconds=60] [seed]

#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "zu/gfw/layertable.h"

int main(int argc, char** argv) {
  using framework::fuzz::yamlPack;
  using framework::fuzz::yamlText;
  framework::fuzz::quietRun();

  const std::string layers = "layers:\n  defaultLayer: {layerIndex: 3}\n  a: {layerIndex: 1}\n  b: {layerIndex: 40}\n";
  const std::string odd = "layers:\n  a: 7\n  b: {layerIndex: [1, 2]}\n  c: {layerIndex: -5}\n  &x d: *x\n";
  const std::vector<std::vector<uint8_t>> seeds = {yamlText(layers), yamlPack(0, layers), yamlText(odd), yamlPack(0, odd),
                                                   yamlPack(0, "layers: [a, b]\n"), yamlText("other: {}\n")};

  return gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    zu::gfw::zuLayerTableImpl table(framework::fuzz::packOf(input));
    for (const char* name : {"a", "b", "c", "d", "", "#5", "missing"}) table.indexOf(zuKey(name));
    table.getLayerMask("a;b;;#40;c;missing;");
  });
}
