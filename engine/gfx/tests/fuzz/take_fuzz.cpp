// Feeds ".take" files to the check, the loader and the evaluation of every curve read, seeded with
// small hand-made takes (float, integer and joint-rotation curves).
//
//   take_fuzz [seconds=60] [seed]

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/take.h"
#include "engine/gfx/tests/gfx_take_util.h"

// Builds two takes as seeds, and evaluates the curves of each input that passes the check at six
// ticks, from below zero up to 1 << 30. The check comes first, so load() sees only input it
// accepted.
int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char*, const char*, int) {});
  using namespace gfx::testing;
  TakeFields rotations;
  rotations.fps = 60;
  rotations.end = 30;
  // The three rotation curves of one joint have two, three and one keys, so their key times don't
  // line up.
  rotations.curves = {{"hip:joint.rotate.x", 1, 0, {0, 30}, {0, 1}},
                      {"hip:joint.rotate.y", 1, 1, {0, 15, 30}, {0, 1, 2}},
                      {"hip:joint.rotate.z", 1, 0, {0}, {1}},
                      {"root:visibility.value", 6, 0, {0, 10}, {0, 1}}};
  TakeFields single;
  single.curves = {{"a:b.c", 1, 0, {0}, {1}}};
  const std::vector<std::vector<uint8_t>> seeds = {takeFile(rotations), takeFile(single)};
  return gfx::fuzz::loop(argc, argv, seeds, [](const std::vector<uint8_t>& input) {
    if (!zu::gfx::scene::zuTake::checkBinarySource(input.data(), input.size(), "fuzz.take")) return;
    zuGrab<zu::gfx::scene::zuTake> take(new zu::gfx::scene::zuTake);
    take->load(input.data(), input.size());
    for (const auto& c : take->curves()) {
      for (int32_t tick : {-1, 0, 1999, 2000, 60000, 1 << 30}) {
        float v[4];
        int32_t i;
        // Type 9 writes four floats, hence the size of v; other curves are read both as float and
        // as integer, whatever their type.
        if (c->valueType() == 9) {
          c->evaluateFloat4(tick, true, v);
        } else {
          // The flag is false for -1 and 1999 (-1 % 2 is -1 in C++) and true for the other four
          // ticks.
          c->evaluateFloat(tick, tick % 2 == 0, v);
          c->evaluateInt(tick, true, &i);
        }
      }
    }
  });
}
