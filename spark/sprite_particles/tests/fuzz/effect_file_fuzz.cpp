// Feeds the kit's effect and texture file readers what a file can hold: an input whose first byte
// is even goes to the effect reader, odd to the texture reader. What the effect reader accepts must
// keep every bound and write back to a file that reads the same; what the texture reader accepts must lie
// inside the input.
//
//   effect_file_fuzz [seconds=60] [seed]

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "spark/sprite_particles/src/effect_file.h"

namespace {

std::vector<uint8_t> effectFuzzTagged(uint8_t tag, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(bytes.size() + 1);
  out[0] = tag;
  std::copy(bytes.begin(), bytes.end(), out.begin() + 1);
  return out;
}

sprite_particles::EffectDescription effectFuzzSeedEffect(int emitters) {
  sprite_particles::EffectDescription effect;
  effect.name = "fuzz_seed";
  effect.triggerMask = 0x5;
  for (int i = 0; i < emitters; ++i) {
    sprite_particles::EmitterDescription e;
    e.ratePerSecond = 10.0f;
    e.burstCount = uint32_t(i);
    e.startTriggers = i == 1 ? 0x4 : 0;
    e.soundCue = i == 0 ? "pop" : "";
    e.bounce = i == 2;
    e.sizeKeys = {{0.0f, 1.0f}, {1.0f, 2.0f}};
    e.colorKeys = {{0.0f, {1, 1, 1, 1}}, {0.5f, {1, 0, 0, 1}}, {1.0f, {0, 0, 0, 0}}};
    effect.emitters.push_back(e);
  }
  return effect;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::vector<uint8_t>> seeds = {
      effectFuzzTagged(0, sprite_particles::writeEffectFile(effectFuzzSeedEffect(1))),
      effectFuzzTagged(2, sprite_particles::writeEffectFile(effectFuzzSeedEffect(3))),
      effectFuzzTagged(1, sprite_particles::writeTextureFile(sprite_particles::makeSoftSpriteDds(4))),
      effectFuzzTagged(3, sprite_particles::writeTextureFile({})),
  };
  return gfx::fuzz::loop(argc, argv, seeds, [](const std::vector<uint8_t>& input) {
    if (input.empty()) return;
    // An exact-size copy, so that a read past the end shows under the address sanitizer.
    const std::vector<uint8_t> bytes(input.begin() + 1, input.end());
    if (input[0] % 2 == 0) {
      const sprite_particles::EffectFileResult read = sprite_particles::readEffectFile(bytes.data(), bytes.size());
      if (read.ok != read.error.empty()) std::abort();
      if (read.ok) {
        if (!sprite_particles::checkEffectDescription(read.effect).empty()) std::abort();
        // Written again, it reads back to what writes the same bytes.
        const std::vector<uint8_t> written = sprite_particles::writeEffectFile(read.effect);
        const sprite_particles::EffectFileResult again = sprite_particles::readEffectFile(written.data(), written.size());
        if (written.empty() || !again.ok || sprite_particles::writeEffectFile(again.effect) != written) std::abort();
      }
    } else {
      const sprite_particles::TextureFileResult read = sprite_particles::readTextureFile(bytes.data(), bytes.size());
      if (read.ok != read.error.empty()) std::abort();
      if (read.ok && !read.dds.empty() &&
          (read.dds.data() < bytes.data() || read.dds.data() + read.dds.size() > bytes.data() + bytes.size()))
        std::abort();
    }
  });
}
