// Feeds the camera preset reader what a preset file can hold: a pack file image (the first input
// byte even) or the YAML text the pack is made from (odd). The preset is applied as a renderer load
// and its tone curve read.
//
//   camerapreset_fuzz [seconds=60] [seed]

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapreset.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build

int main(int argc, char** argv) {
  using framework::fuzz::yamlPack;
  using framework::fuzz::yamlText;
  framework::fuzz::quietRun();

  std::string every;
  for (const char* key : zu::gfw::zuCameraPresetKeys()) every += std::string("\"") + key + "\": [1, 2.5, true]\n";
  const std::string specials =
      "motionBlurExposureTime: 2.5\nenableShadowMap: true\niblTextureName: studio\nenableTestFloor: 1\n"
      "floorHeight: 3\ntonecurve:\n  red: [{cx: 0, cy: 0}, {cx: 1, cy: 1}, {cx: 1}, {}, {cx: 2}]\n  green: 5\n";
  const std::vector<std::vector<uint8_t>> seeds = {yamlText(every),    yamlPack(0, every),
                                                   yamlText(specials), yamlPack(0, specials),
                                                   yamlText("exposure: 3\nlightDirection: [1, 2]\n"),
                                                   yamlPack(0, "[1, 2]\n")};

  return gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    const zuMemoryBuffer::Handle block = framework::fuzz::packOf(input);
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
