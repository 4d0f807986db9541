// Feeds the camera preset reader what a preset file can hold: a pack file image (the first input
// byte even) or the YAML text the pack is made from (odd). The preset is applied as a renderer load
// and its tone curve read.
//
//   camerapreset_fuzz [seconds=60] [seed]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapreset.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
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

  std::string every;
  for (const char* key : zu::gfw::zuCameraPresetKeys()) every += std::string("\"") + key + "\": [1, 2.5, true]\n";
  const std::string specials =
      "motionBlurExposureTime: 2.5\nenableShadowMap: true\niblTextureName: studio\nenableTestFloor: 1\n"
      "floorHeight: 3\ntonecurve:\n  red: [{cx: 0, cy: 0}, {cx: 1, cy: 1}, {cx: 1}, {}, {cx: 2}]\n  green: 5\n";
  const std::vector<std::vector<uint8_t>> seeds = {text(every), pack(every), text(specials), pack(specials),
                                                   text("exposure: 3\nlightDirection: [1, 2]\n"), pack("[1, 2]\n")};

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
    std::unique_ptr<zu::gfw::zuCameraParameters> params(new zu::gfw::zuCameraParameters());
    zu::gfw::zuRendererSettings settings;
    zu::gfw::zuCameraPresetExtras extras;
    if (zu::gfw::zuApplyCameraPreset(zuPackVar::fromBuffer(block.get()), "fuzz.yaml", *params, &settings, extras)) {
      zu::gfw::zuToneCurveChannel channels[3];
      zu::gfw::zuReadToneCurve(extras.toneCurve, channels);
      for (const auto& c : channels)
        if (c.count < 0 || c.count > zu::gfw::zuToneCurveChannel::kMaxPoints) std::abort();
    }
  });
}
