// The frame with every effect on, on a windowless device (llvmpipe) at 1280 x 720 over the tests' lit
// set with the baker's lens images: the camera parameters every camera starts from (no preset file
// read), with each effect's switch turned on, handed to the pass by the renderer's own camera set-up
// over the modifier stack the renderer builds (radial and directional blur, grade, colour correction,
// tone curve, vignette, FXAA, noise), against the plain deferred frame (as gfx_pbrframe_bench draws
// it). The row's label lists the effects it turned on; the renderer keeps the subsurface scattering
// and the motion blur off whatever the switches say, and the row leaves them off too.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/gfx/tests/lit_set_frame.h"
#include "bench/gfx_plain_frame.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/camerasetup.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/device.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/staticmodifier.h"

namespace {

constexpr uint32_t kWidth = kPlainFrameWidth, kHeight = kPlainFrameHeight;

// Turns on every effect switch of the camera parameters and names each one; glare, which has a type
// in place of a switch, takes its first type.
std::string turnEveryEffectOn(zu::gfw::zuCameraParameters& p) {
  std::string list;
  const auto on = [&list](bool& value, const char* name) {
    value = true;
    list += list.empty() ? name : std::string(", ") + name;
  };
  on(p.enableIBL, "image-based light");
  on(p.enableSpecular, "specular light");
  on(p.enableSky, "sky");
  on(p.enableShadowBlur, "shadow blur");
  on(p.enableSSAO, "SSAO");
  on(p.enableSSRefrection, "screen-space reflections");
  on(p.enableBloom, "bloom");
  on(p.enableLensFlare, "lens flare");
  on(p.enableLensDirt, "lens dirt");
  p.glareType = 1;
  list += ", glare type 1";
  on(p.enableLightShaft, "light shaft");
  on(p.enableFog, "fog");
  on(p.enableHSLFog, "HSL fog");
  on(p.enableVolumetricFog, "volumetric fog");
  on(p.enableDOF, "depth of field");
  on(p.enableDenoise, "denoise");
  on(p.enableNoise, "film grain");
  on(p.vignetteEnable, "vignette");
  on(p.radialBlurEnable, "radial blur");
  on(p.directionalBlurEnable, "directional blur");
  on(p.enableFXAA, "FXAA");
  on(p.enableSRAA, "SRAA");
  list += ", colour correction, grade, tone curve";
  list += p.shadowMapNum == 1 ? ", sun shadows (one map)" : ", sun shadows (cascades)";
  return list;
}

// The lit set's frame through the camera set-up: a camera node at the lit set's camera whose
// parameters are the defaults with every effect on.
class EveryEffectScene {
public:
  EveryEffectScene() : d_(plainFrameDevice()), frame_(&d_, kWidth, kHeight, true) {
    zuPBRRenderingPass& pass = frame_.pass();
    setPlainFrameSwitches(pass);
    zu::gfw::zuCameraSetupTarget target;
    target.device = &d_;
    target.pass = &pass;
    target.renderWidth = kWidth;
    target.renderHeight = kHeight;
    zu::gfw::zuCameraSetupModifiers& m = target.modifiers;
    m.radialBlur = pass.addModifier(zuMODIFIER_RADIALBLUR);
    m.directionalBlur = pass.addModifier(zuMODIFIER_DIRECTIONALBLUR);
    m.grade = pass.addModifier(zuMODIFIER_GRADE);
    m.colorCorrect = pass.addModifier(zuMODIFIER_COLORCORRECT);
    pass.addModifier(zuMODIFIER_TONECURVE);
    m.vignette = pass.addModifier(zuMODIFIER_VIGNETTE);
    m.fxaa = pass.addModifier(zuMODIFIER_FXAA);
    m.noise = pass.addModifier(zuMODIFIER_NOISE);
    camera_ = zu::gfw::createCameraNode("camera");
    zu::gfw::zuCameraPiece* camera = camera_->getPiece<zu::gfw::zuCameraPiece>();
    using Lit = gfx::testing::LitSetFrame;
    camera->lookAt({Lit::kEye[0], Lit::kEye[1], Lit::kEye[2], 1.0f}, {0, 0, 0, 1}, {0, 1, 0, 0});
    camera->setVFov(Lit::kFieldOfView);
    camera->setCullingMask(~0u);
    zu::gfw::zuCameraParameters& p = *zu::gfw::findCameraParameters(camera);
    p.cameraNearClip = Lit::kNear;
    p.cameraFarClip = Lit::kFar;
    effects_ = turnEveryEffectOn(p);
    zu::gfw::zuRendererSettings settings;
    zu::gfw::zuRenderFrameParams frameParams;
    frameParams.camera = camera;
    zu::gfw::zuApplyCameraParameters(target, settings, p, *camera, frameParams);
  }
  ~EveryEffectScene() { camera_->destroy(); }
  void frame() { drawPassFrame(d_, frame_.pass()); }
  const std::string& effects() const { return effects_; }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
  zuGrab<zu::sg::zuNode> camera_;
  std::string effects_;
};

void PlainDeferredFrame(benchmark::State& state) {
  zuDevice& d = plainFrameDevice();
  gfx::testing::LitSetFrame frame(&d, kWidth, kHeight, true);
  setPlainFrameSwitches(frame.pass());
  for (uint32_t warm = 0; warm < zuContext::kRingSize + 1; ++warm) drawPassFrame(d, frame.pass());
  for (auto _ : state) drawPassFrame(d, frame.pass());
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PlainDeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void EveryEffectFrame(benchmark::State& state) {
  EveryEffectScene scene;
  for (uint32_t warm = 0; warm < zuContext::kRingSize + 1; ++warm) scene.frame();
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.SetLabel(scene.effects());
}
BENCHMARK(EveryEffectFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
