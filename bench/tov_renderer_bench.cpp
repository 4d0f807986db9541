// Frames at 1280 x 720 on a windowless software GPU: the clear-only frame (the graphics manager's
// begin, a clear of the back buffer, end and flip, written out here) against the renderer's frame
// without a render module (goal within 1.05x), and a camera scene through the render module with
// 1000 host shapes in the draw queue and 40 debug rows (goal within 3x of the clear-only frame), and
// the same frame with the debug overlays on (grid, world-axes gizmo, camera target; goal within 1.5x
// of it), and with the light gizmos too (the pass's lists holding 16 point lights, 3 spot lights, a
// rectangular and a projective spot light, a decal, a shadow cascade, and scene bounds with two
// entries).
// Each timed frame ends with a read of one back-buffer texel, so the figures are drawn frames.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "zu/amf/scenegraphpiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/device.h"
#include "zu/zvk/drawqueue.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;

zu::gfw::zuRendererInitArgs initArgs() {
  zu::gfw::zuRendererInitArgs args;
  args.renderWidth = kWidth;
  args.renderHeight = kHeight;
  args.withResourceManagers = 1;
  args.param0 = 1024;   // the pass's shadow map, cube face and reflection scale, as the runtime gives them
  args.param1 = 32;
  args.param2 = 0.5f;
  return args;
}

void readOneTexel(zvkInstanceData* instance) {
  zvkTextureData* back = zvkGetSwapchainTexture(instance);
  uint32_t texel = 0;
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{1, 1, 1};
  zvkReadTexture(back, &sub, &offset, &extent, sizeof texel, &texel);
  benchmark::DoNotOptimize(texel);
}

void ClearOnlyFrame(benchmark::State& state) {
  zu::gfw::zuGraphicsManager manager;
  zu::gfw::zuGraphicsManagerSettings settings;
  settings.width = settings.renderWidth = kWidth;
  settings.height = settings.renderHeight = kHeight;
  if (!manager.initialize(settings)) {
    state.SkipWithError("no device");
    return;
  }
  manager.setup();
  zuDevice* device = manager.device();
  for (auto _ : state) {
    manager.beginFrame();
    zuContext* context = device->getBackBufferContext();
    zvkClearValue value{};
    value.color[0] = 10 / 255.0f;
    value.color[1] = 20 / 255.0f;
    value.color[2] = 30 / 255.0f;
    value.color[3] = 1.0f;
    context->clearTexture(device->getBackBufferTexture(), value, {0, 1, 0, 1});
    manager.endFrame();
    readOneTexel(device->getZvkInstance());
    manager.flip(true);
  }
  manager.terminate();
}
BENCHMARK(ClearOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void RendererWithoutModuleFrame(benchmark::State& state) {
  std::unique_ptr<zu::gfw::zuRenderer> renderer(new zu::gfw::zuRenderer());
  zu::gfw::zuRendererInitArgs args = initArgs();
  args.withResourceManagers = 0;
  if (renderer->initialize(args) != 0) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    renderer->resetDrawStatus();
    renderer->beginFrame();
    renderer->clear(10, 20, 30, 255);
    renderer->endFrame();
    readOneTexel(renderer->getZvkInstance());
    renderer->flip(true);
  }
  renderer->terminate();
}
BENCHMARK(RendererWithoutModuleFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lights for the light gizmos, as a scene would hand them to the pass's light manager, and the
// entries of the bounds.
void fillLights(zu::gfw::zuRenderer* renderer, zu::amf::zuSceneBounds& bounds) {
  renderer->getSettings()->showLights = renderer->getSettings()->showSceneBounds = 1;
  ::zuPBRRenderingPass* pass = renderer->getGraphicsManager()->renderingPass();
  zuLightManager* lights = pass ? pass->getLightManager() : nullptr;
  if (!lights) return;
  const float white[4] = {1, 1, 1, 1};
  for (int i = 0; i < 16; ++i) {
    const float position[4] = {float(i % 4) - 1.5f, 0.5f, float(i / 4) - 1.5f, 1};
    const float direction[4] = {0.5f, 0, std::sqrt(0.75f), 0};
    lights->addHemiSphereLight(position, direction, white, 1, false, 2, 0.3f, ~0u);
  }
  for (int i = 0; i < 3; ++i) {
    const float position[4] = {float(i) - 1, 2, 0, 1};
    const float down[4] = {0, -1, 0, 0};
    lights->addSpotLight(position, down, 0.6f, white, 1, false, 5, false, ~0u);
  }
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float size[2] = {1, 1};
  lights->addAreaLight(identity, size, white, 1, false, 0, ~0u);
  lights->addProjectiveSpotLight(identity, 0, white, nullptr, 1, false, 5, ~0u);
  bounds.children.push_back({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1}, {-0.5f, 0, -0.5f, 1}, {0.5f, 1, 0.5f, 1}});
  bounds.children.push_back({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}, {-0.5f, 0, -0.5f, 1}, {0.5f, 1, 0.5f, 1}});
}

// The instance's frame with the module: camera set-up, the pass's draw, the host's shapes into its
// output, the copy to the back buffer, the debug rows over it.
void CameraSceneFrame(benchmark::State& state) {
  std::unique_ptr<zu::gfw::zuRenderer> renderer(new zu::gfw::zuRenderer());
  if (renderer->initialize(initArgs()) != 0) {
    state.SkipWithError("no device");
    return;
  }
  renderer->enableRenderModule();
  if (state.range(0)) {
    zu::gfw::zuRendererSettings* s = renderer->getSettings();
    s->enableRenderGrid = s->showAxisGizmo = s->showCameraTarget = 1;
  }
  zu::amf::zuSceneBounds bounds{{-2, 0, -2, 1}, {2, 1, 2, 1}, {}};
  const bool lights = state.range(0) > 1;
  if (lights) fillLights(renderer.get(), bounds);
  zuGrab<zu::gfw::zuCameraPiece> camera = zu::gfw::zuCameraPiece::create();
  camera->lookAt({0, 3, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
  zvk::DrawQueue* queue = renderer->getDrawQueue();
  const uint32_t white = 0xFFFFFFFFu;
  for (auto _ : state) {
    zu::gfw::zuRenderFrameParams params;
    params.camera = camera.get();
    params.collectLights = 1;
    renderer->prepareFrame(params);
    for (int row = 0; row < 40; ++row) {
      char text[64];
      std::snprintf(text, sizeof text, "[ROW %02d] camera scene, 1000 shapes", row);
      renderer->printDebugText(row, &white, text, false);
    }
    renderer->resetDrawStatus();
    renderer->beginFrame();
    renderer->draw3D(camera.get(), nullptr, lights ? &bounds : nullptr);
    renderer->endFrame();
    for (int i = 0; i < 1000; ++i) {
      zu::sg::zuMatrix box = zu::sg::zuMatrix::identity();
      box.at(0, 0) = box.at(1, 1) = box.at(2, 2) = 0.05f;
      box.at(3, 0) = float(i % 40) * 0.1f - 2.0f;
      box.at(3, 2) = float(i / 40) * -0.1f;
      queue->drawBox(box, {float(i % 7) / 7.0f, 0.5f, 1.0f, 1.0f}, true);
    }
#ifndef TOV_RODUVA
    renderer->flushDrawQueue3D();
#else
    queue->flush();
#endif
    renderer->beginFrame();
    renderer->setDrawQueueToScreen();
    renderer->copyToBackBuffer();
    renderer->endFrame();
#ifndef TOV_RODUVA
    renderer->flushDrawQueue2D(1000);   // the debug-shape queue's 2-D shapes and its expiry
#endif
    renderer->beginFrame();
    renderer->drawDebug2D(true);
    renderer->endFrame();
    readOneTexel(renderer->getZvkInstance());
    renderer->flip(true);
  }
  renderer->terminate();
}
BENCHMARK(CameraSceneFrame)->ArgName("overlays")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
