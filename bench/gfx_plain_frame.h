#pragma once

// What the benchmarks of the deferred pass's frame share: the 1280 x 720 offscreen device (made on
// first use, with the log silenced), the switches of the plain frame, the unit the post-effect and
// lighting figures are read against (image-based light on, exposure 1, the gamma step at 2.2;
// shadows, SSAO, reflections, bloom, depth of field and the sky off), one frame recorded, submitted
// and waited for, and the timing of one recorded draw.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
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

// Submits the back buffer's context, waits for the GPU and presents.
inline void submitAndPresent(zuDevice& d) {
  d.getBackBufferContext()->submit();
  zvkQueueWaitIdle(d.getZvkInstance());
  d.present(true);
}

// Records the pass's frame and its copy onto the back buffer.
inline void recordPassFrame(zuDevice& d, zuPBRRenderingPass& pass) {
  zuContext* context = d.getBackBufferContext();
  context->beginCommand(nullptr, 0);
  pass.beginFrameSetUp();
  pass.execute(&d, nullptr);
  pass.copyToBackBuffer(&d);
  context->endCommand();
}

// One frame of the pass on the device, recorded, submitted and waited for.
inline void drawPassFrame(zuDevice& d, zuPBRRenderingPass& pass) {
  recordPassFrame(d, pass);
  submitAndPresent(d);
}

// Times `draw(context)` recorded on the back buffer's context, submitted and waited for, after two
// untimed runs; each run counts the plain frame's pixels.
template <class Draw>
void timeRecordedDraw(benchmark::State& state, zuDevice& d, Draw&& draw) {
  zuContext* context = d.getBackBufferContext();
  const auto once = [&] {
    context->beginCommand(nullptr, 0);
    draw(context);
    context->endCommand();
    submitAndPresent(d);
  };
  for (int warm = 0; warm < 2; ++warm) once();
  for (auto _ : state) once();
  state.SetItemsProcessed(int64_t(state.iterations()) * kPlainFrameWidth * kPlainFrameHeight);
}
