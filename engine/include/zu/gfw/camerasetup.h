#pragma once

// The renderer's camera set-up of the deferred pass: once per frame and camera, the camera, its
// parameter block and the renderer's settings are written into the pass, its tasks and seven of its
// modifiers, in a fixed order (see the source). Values are copied unchanged except for three rules: the
// histogram's maximum is at least its minimum + 0.1 when given below it; the volumetric fog's
// directions are handed over of unit length, a direction of no length keeping its layer's default;
// subsurface scattering and motion blur, which the pass cannot run, stay off whatever the camera
// asks, with one warning each per process.

#include <cstdint>

#include "zu/gfw/passsetup.h"

namespace zu::gfw {

struct zuRendererSettings;
struct zuRenderFrameParams;
struct zuCameraParameters;
class zuCameraPiece;

// The modifiers the set-up writes (the tone curve is handed its curves by the post-effect piece).
struct zuCameraSetupModifiers {
  zuStaticModifier* fxaa = nullptr;
  zuStaticModifier* noise = nullptr;
  zuStaticModifier* colorCorrect = nullptr;
  zuStaticModifier* grade = nullptr;
  zuStaticModifier* vignette = nullptr;
  zuStaticModifier* radialBlur = nullptr;
  zuStaticModifier* directionalBlur = nullptr;
};

struct zuCameraSetupTarget {
  zuDevice* device = nullptr;
  zuIPBRPassSetup* pass = nullptr;
  uint32_t renderWidth = 0, renderHeight = 0;   // the pass's render size
  zuCameraSetupModifiers modifiers;
};

// Missing modifiers are skipped; without a pass nothing happens.
void zuApplyCameraParameters(const zuCameraSetupTarget& target, const zuRendererSettings& settings,
                             const zuCameraParameters& params, const zuCameraPiece& camera,
                             const zuRenderFrameParams& frame);

// The once-per-process warnings may warn again (tests).
void zuResetCameraSetupWarnings();

}  // namespace zu::gfw
