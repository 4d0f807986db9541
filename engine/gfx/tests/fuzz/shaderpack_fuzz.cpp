// Feeds shader packs to the reflection reader.
//
//   shaderpack_fuzz [seconds=60] [seed]

#include "engine/gfx/tests/gfx_shaderpack_util.h"
#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "zu/foundation/log.h"

// Seeds the loop with a filled pack and an empty one, and checks one invariant on each pack that
// reads: a texture's samplerIndex lies below the number of samplers. A breach aborts the run. The
// count is cast to signed, so a negative index such as -1 passes.
int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  using gfx::testing::shaderPack;
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(shaderPack({3, 2, 0x23, 7, 1, 0, 0, 0}, {{"albedo", "Texture2D", 8, 0, true}, {"mask", nullptr, -1, -1, false}},
                             {{"linear", "SamplerState", 0}}));
  seeds.push_back(shaderPack({}, {}, {}));
  return gfx::fuzz::loop(argc, argv, seeds, [](const std::vector<uint8_t>& input) {
    zuShaderReflection info;
    if (zuReadShaderPack(input.data(), input.size(), info))
      for (const zuShaderTextureInfo& t : info.textures)
        if (t.samplerIndex >= int32_t(info.samplers.size())) std::abort();
  });
}
