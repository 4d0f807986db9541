// Feeds ".ies.zpk" images to the light-profile reader, then samples and bakes what it accepted.
//
//   ies_fuzz [seconds=60] [seed]

#include <algorithm>

#include "gfx_fuzz_loop.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/ies.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace {

std::vector<uint8_t> profile(int type, int vertical, int horizontal) {
  zuPackWriterInline<256, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    zuPackWriter::DictScope root(w);
    w.writeKey(zuKey("verticalAngleCount"));
    w.writeInt(vertical);
    w.writeKey(zuKey("horizontalAngleCount"));
    w.writeInt(horizontal);
    w.writeKey(zuKey("type"));
    w.writeInt(type);
    w.writeKey(zuKey("maxRadiance"));
    w.writeFloat(1.5f);
    std::vector<float> v, h;
    for (int i = 0; i < vertical; ++i) v.push_back(180.0f * i / std::max(vertical - 1, 1));
    for (int i = 0; i < horizontal; ++i) h.push_back(360.0f * i / std::max(horizontal - 1, 1));
    w.writeKey(zuKey("verticalAngleMap"));
    w.writeFloatArray(v.data(), uint32_t(v.size()));
    w.writeKey(zuKey("horizontalAngleMap"));
    w.writeFloatArray(h.data(), uint32_t(h.size()));
    w.writeKey(zuKey("radianceMap"));
    zuPackWriter::ListScope rows(w);
    for (int i = 0; i < horizontal; ++i) w.writeFloatArray(v.data(), uint32_t(v.size()));
  }
  file.finish();
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

}  // namespace

int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char*, const char*, int) {});
  const std::vector<std::vector<uint8_t>> seeds = {profile(1, 5, 9), profile(2, 10, 13), profile(3, 7, 1),
                                                   profile(1, 1, 1)};
  std::vector<float> texels(16 * 16);
  return gfx::fuzz::loop(argc, argv, seeds, [&texels](const std::vector<uint8_t>& input) {
    zuIES ies;
    if (!ies.loadImage(input.data(), input.size(), "fuzz.ies")) return;
    for (float a : {0.0f, 91.0f, 200.0f, 359.0f})
      for (float b : {0.0f, 45.0f, 179.0f, 300.0f}) (void)ies.sample(a, b);
    ies.bake(texels.data(), 16);
  });
}
