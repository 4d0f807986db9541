#pragma once

// What the renderer writes into the deferred pass once per camera and frame: the camera, the main and
// rim lights, the light intensity scales, shadows, the pass switches, the values of the post-effect
// tasks the pass owns, and its static modifiers, reached through the pass's modifier stack by type
// code. The renderer's camera set-up (zuApplyCameraParameters, renderer.h) is the only writer; the
// pass never reads a camera's parameter block itself.
//
// The rendering pass implements zuIPBRPassSetup, and its modifiers zuStaticModifier. Colours and
// directions are three consecutive floats; a "colour and strength" is four.

#include <cstdint>

#include "zu/amf/posteffectpiece.h"
#include "zu/foundation/vector.h"
#include "zu/gfx/staticmodifier.h"

class zuDevice;

namespace zu::gfw {

// The modifiers are the deferred pass's static modifiers (zu/gfx/staticmodifier.h), one class with
// their kind codes.
using ::zuModifierType;
using enum ::zuModifierType;
using ::zuStaticModifier;

// The pass switches the camera set-up writes.
enum class zuPassSwitch : int32_t {
  BLOOM,
  LENS_FLARE,
  SRAA,
  SS_REFRACTION,
  SSS,
  SSAO,
  DOF,
  MOTION_BLUR,
};
constexpr int32_t zuPassSwitchCount = 8;

// One layer of the fog task: the standard distance-and-height fog (layer 0) or the HSL fog (layer 1).
struct zuFogLayerValues {
  bool enabled = false;
  float start = 0, end = 0, power = 0;
  float heightStart = 0, heightEnd = 0, heightPower = 0;
  float skyRatio = 0, blendRatio = 0;
  float color[4] = {};          // standard fog: the fog colour, alpha 1
  float intensity = 0;          // standard fog
  float hue = 0, saturation = 0, brightness = 0;  // HSL fog
};

// The volumetric fog task: three animated layers over one distance-and-height fog.
struct zuVolumetricFogValues {
  bool enabled = false;
  float color[3][4] = {};       // per layer, alpha 1
  float start = 0, end = 0, power = 0;
  float heightStart = 0, heightEnd = 0, heightPower = 0;
  float limit = 0, ratio = 0;
  struct Layer {
    float direction[3] = {};    // of unit length
    float speed = 0, frequency = 0, density = 0, shadowEffect = 0;
  } layers[3];
};

constexpr uint32_t zuSSAOSettingsCount = 8;

class zuIPBRPassSetup {
public:
  virtual ~zuIPBRPassSetup() = default;

  // Frame mark: set by the first camera set-up of a frame, which also advances the frame number;
  // cleared when the pass uploads its global shader values.
  virtual bool frameSetUp() const = 0;
  virtual void beginFrameSetUp() = 0;
  // The camera differs from the previous frame's: the pass resets its histories.
  virtual void setCameraChanged() = 0;

  // Camera.
  virtual void setFieldOfView(float vfov) = 0;
  virtual void setClipDistances(float znear, float zfar) = 0;
  virtual void setEye(const zuVector& eye) = 0;
  virtual void setAim(const zuVector& aim) = 0;
  virtual void setUpVector(const zuVector& up) = 0;
  virtual void setCullingMask(uint32_t mask) = 0;

  // Main light, rim light, image-based lighting, the light manager's intensity scales.
  virtual void setLightDirection(const float direction[3]) = 0;
  virtual void setLightColor(const float color[3], float intensity) = 0;
  virtual void setLightWord(uint32_t word) = 0;
  virtual void setRimLight(const float colorStrength[4], float ringRadius, float ringDistance, float lookAtOffset,
                           float ringAngle) = 0;
  virtual void setRimLightSwitches(const bool switches[8]) = 0;
  virtual void setImageBasedLighting(bool enabled, bool specular, float ambientIntensity,
                                     float reflectionIntensity) = 0;
  virtual void setLightIntensityScales(float global, float directional, float point, float spot, float area,
                                       float ies, float projectiveSpot) = 0;

  // Image and shadows.
  virtual void setGamma(float gamma) = 0;
  virtual void setExposure(float exposure) = 0;
  virtual void setShadowFilterMode(int32_t mode) = 0;
  virtual void setShadowBlurEnabled(bool enabled) = 0;
  // Shadows on or off; one cascade or four.
  virtual void setShadows(bool enabled, bool singleCascade) = 0;
  virtual void setShadowBlur(float limit, float width, float biasScale, const float softShadow[3]) = 0;

  // Switches: the pass's own, and the settings copied unchanged (passFlag0, 1, 2, 5, 6 by number).
  virtual void setSwitch(zuPassSwitch which, bool on) = 0;
  virtual void setPassFlag(int32_t index, bool on) = 0;
  virtual void setViewCulling(bool on) = 0;
  virtual void setObjectIdPick(bool on) = 0;
  virtual void setSkyEnabled(bool on) = 0;
  virtual void setEzRenderingMode(bool on) = 0;
  virtual void setHistogram(bool show, float min, float max) = 0;
  virtual void setRenderKind(uint32_t kind, uint32_t param0, uint32_t param1) = 0;
  virtual void setPickerUV(float u, float v) = 0;
  // Into the record of the current view.
  virtual void setSceneBounds(const float min[4], const float max[4]) = 0;

  // Values of the post-effect tasks the pass owns.
  virtual void setShadowColorCorrect(float hue, float saturation, float brightness) = 0;
  virtual void setDenoise(bool enabled, float limit) = 0;
  // end, density, intensity, distance are one run of four; the last value is the task's spare one.
  virtual void setLightShaft(bool enabled, float start, const float endDensityIntensityDistance[4], float alpha,
                             float spare) = 0;
  // layer 0: the standard fog; layer 1: the HSL fog.
  virtual void setFogLayer(int32_t layer, const zuFogLayerValues& values) = 0;
  virtual void setVolumetricFog(const zuVolumetricFogValues& values) = 0;
  virtual void getSSAOSettings(float out[zuSSAOSettingsCount]) const = 0;
  virtual void setSSAOSettings(const float values[zuSSAOSettingsCount]) = 0;
  // Bloom threshold and scale, lens-flare halo, offset, threshold, scale and intensity.
  virtual void setBloomValues(const float values[7]) = 0;
  virtual void setLensFlareColors(const float colors[8][3]) = 0;
  virtual void setBloomQuality(uint32_t quality) = 0;
  virtual void setGlareType(int32_t type) = 0;
  virtual void setGlareScale(float scale) = 0;
  virtual void setGlareBrightScale(float scale) = 0;
  virtual void setBrightMax(float value) = 0;
  virtual void setSSS(float blurLimit, float width) = 0;
  virtual void setAOColorBlendRatio(float ratio) = 0;
  virtual void setFrameTime(int32_t time) = 0;
  virtual void setMotionBlur(uint32_t shutterAngle, uint32_t sampleCount, uint32_t quality, bool frontBlur) = 0;
  virtual void setDepthOfField(uint32_t mode, float focusPos, float focusRange, float fadeWidth, float cocSize) = 0;
  virtual void setSRAA(float scale, float depthScale, bool enabled) = 0;
  // The level-of-detail selection (already less one) and the model and shadow offsets.
  virtual void setLevelOfDetail(int32_t select, float offset, float shadowOffset) = 0;
  // With the block's index stored after the lens-dirt scale.
  virtual void setLensDirt(bool enabled, float scale, int32_t index) = 0;
  // The colour-profile table (4096 entries) uploaded on the device.
  virtual void setColorProfile(zuDevice* device, const uint32_t* lut, uint32_t count) = 0;

  // The modifier stack: the pass's modifier of a type code, made on first ask; null for a code the
  // stack has no modifier for.
  virtual zuStaticModifier* addModifier(int32_t type) = 0;
};

}  // namespace zu::gfw
