// Feeds packs to the reader of a model's "Collision" extra data, seeded with the tests' extra data.
//
//   modelcollisions_fuzz [seconds=60] [seed]

#include <cstdio>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/framework/tests/gfw_modelunit_util.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfw/modelunit.h"

int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char*, const char*, int) {});
  const zuPackVar seed = gfw::testing::collisionExtraData();
  const uint8_t* begin = seed.cursor();
  std::vector<std::vector<uint8_t>> seeds = {std::vector<uint8_t>(begin, seed.end())};
  const auto groups = [](const char* name) { return uint32_t(std::string(name).size() & 7); };
  // The seed must read as the tests read it, or the mutations would start from nothing.
  if (zu::gfw::zuReadModelCollisions(zuPackVar::copyOf(seeds[0].data(), seeds[0].size()), "seed", groups).size() != 2) {
    std::fprintf(stderr, "modelcollisions_fuzz: the seed does not read as two collisions\n");
    return 1;
  }
  return gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    const zuPackVar pack = zuPackVar::copyOf(input.data(), input.size());
    for (const zu::gfw::zuModelCollision& c : zu::gfw::zuReadModelCollisions(pack, "fuzz.scn", groups))
      for (const zu::gfw::zuModelCollisionShape& s : c.shapes) (void)s;
  });
}
