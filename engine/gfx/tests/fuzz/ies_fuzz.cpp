// Feeds ".ies.zpk" images to the light-profile reader, then samples and bakes what it accepted.
//
//   ies_fuzz [seconds=60] [seed]

#include <algorithm>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/ies.h"
#include "engine/gfx/tests/gfx_ies_util.h"

namespace {

// Builds four small profile images on regular angle grids as seeds for the loop; each input that
// loads is sampled at sixteen angle pairs and then baked. A grid step is the span over one less
// than the count, so counts of 5 and 9 both give 45 degrees, and a count of 1 divides by 1, not 0.
std::vector<uint8_t> profile(int type, int vertical, int horizontal) {
  return gfx::testing::iesImage(gfx::testing::iesGrid(type, gfx::testing::iesRange(0, 180, 180.0f / std::max(vertical - 1, 1)),
                                                      gfx::testing::iesRange(0, 360, 360.0f / std::max(horizontal - 1, 1))));
}

}  // namespace

int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char*, const char*, int) {});
  const std::vector<std::vector<uint8_t>> seeds = {profile(1, 5, 9), profile(2, 10, 13), profile(3, 7, 1),
                                                   profile(1, 1, 1)};
  // Captured by reference and reused for each input, so it must outlive the loop; its 16 x 16 size
  // has to match the 16 given to bake().
  std::vector<float> texels(16 * 16);
  return gfx::fuzz::loop(argc, argv, seeds, [&texels](const std::vector<uint8_t>& input) {
    zuIES ies;
    if (!ies.loadImage(input.data(), input.size(), "fuzz.ies")) return;
    for (float a : {0.0f, 91.0f, 200.0f, 359.0f})
      for (float b : {0.0f, 45.0f, 179.0f, 300.0f}) (void)ies.sample(a, b);
    ies.bake(texels.data(), 16);
  });
}
