#pragma once

// What the benchmarks of the deferred pass's frame share: the 1280 x 720 offscreen device (made on
// first use, with the log silenced) and the switches of the plain frame, the unit the post-effect and
// lighting figures are read against: image-based light on, exposure 1, the gamma step at 2.2;
// shadows, SSAO, reflections, bloom, depth of field and the sky off.

#include <cstdint>

#include "zu/foundation/log.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pbrrenderingpass.h"

constexpr uint32_t kPlainFrameWidth = 1280, kPlainFrameHeight = 720;

inline zuDevice& plainFrameDevice() {
  static zuDevice* d = [] {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    zuLogSetLevelThreshold(100000);
    auto* made = new zuDevice;
    zuDeviceSettings settings;
    settings.width = kPlainFrameWidth;
    settings.height = kPlainFrameHeight;
    made->initialise(settings);
    return made;
  }();
  return *d;
}

inline void setPlainFrameSwitches(zuPBRRenderingPass& pass) {
  zu::gfw::zuIPBRPassSetup& setup = pass;
  setup.setCullingMask(~0u);
  setup.setImageBasedLighting(true, true, 1.0f, 1.0f);
  setup.setLightIntensityScales(1, 1, 1, 1, 1, 1, 1);
  setup.setExposure(1.0f);
  setup.setGamma(2.2f);
  setup.setShadows(false, true);
  setup.setSkyEnabled(false);
  pass.setGammaEnabled(true);
}
