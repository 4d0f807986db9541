// The renderer's camera set-up into the deferred pass: each value of the interface lands where the
// frame reads it (the current path's view 0 and main light, the pass's camera, shadow, switch and
// effect values, the SSAO record, the modifier stack); a task's values initialise its slot first.

#include <algorithm>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/denoise.h"
#include "zu/gfx/fog.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/lightshaft.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/volumetricfog.h"

void zuPBRRenderingPass::beginFrameSetUp() {
  newFrame_ = true;
  ++frameNumber_;
}

// A camera cut: the histories of the previous frame are not to be used.
void zuPBRRenderingPass::setCameraChanged() {
  historyReset_ = 1;
  ssrHistoryReset_ = 1;
}

void zuPBRRenderingPass::setClipDistances(float znear, float zfar) {
  zNear_ = znear;
  zFar_ = zfar;
}

void zuPBRRenderingPass::setEye(const zuVector& eye) {
  const float point[4] = {eye.x, eye.y, eye.z, 1.0f};
  setEye(point, 0);
}

void zuPBRRenderingPass::setAim(const zuVector& aim) {
  const float point[4] = {aim.x, aim.y, aim.z, 1.0f};
  setAim(point, 0);
}

void zuPBRRenderingPass::setUpVector(const zuVector& up) {
  const float direction[4] = {up.x, up.y, up.z, 0.0f};
  setUpVector(direction, 0);
}

void zuPBRRenderingPass::setLightColor(const float color[3], float intensity) {
  const float value[4] = {color[0], color[1], color[2], intensity};
  setLightColor(value);
}

void zuPBRRenderingPass::setRimLight(const float colorStrength[4], float ringRadius, float ringDistance,
                                     float lookAtOffset, float ringAngle) {
  std::copy(colorStrength, colorStrength + 4, rimLightColor_);
  rimLightRingRadius_ = ringRadius;
  rimLightRingDistance_ = ringDistance;
  rimLightLookAtOffset_ = lookAtOffset;
  rimLightRingAngle_ = ringAngle;
}

void zuPBRRenderingPass::setRimLightSwitches(const bool switches[8]) {
  for (int i = 0; i < 8; ++i) rimLightSwitches_[i] = switches[i] ? 1 : 0;
}

void zuPBRRenderingPass::setImageBasedLighting(bool enabled, bool specular, float ambientIntensity,
                                               float reflectionIntensity) {
  iblEnabled_ = enabled;
  specularEnabled_ = specular;
  iblAmbientIntensity_ = ambientIntensity;
  iblReflectionIntensity_ = reflectionIntensity;
}

// The light manager premultiplies the lights it is given with them.
void zuPBRRenderingPass::setLightIntensityScales(float global, float directional, float point, float spot, float area,
                                                 float ies, float projectiveSpot) {
  if (lightManager_) lightManager_->setIntensityScales(global, directional, point, spot, area, ies, projectiveSpot);
}

void zuPBRRenderingPass::setShadows(bool enabled, bool singleCascade) {
  shadowsEnabled_ = enabled ? 1 : 0;
  singleShadowMap_ = singleCascade ? 1 : 0;
}

// The soft-shadow values: the mip base, the exponent scale and the moment parameter.
void zuPBRRenderingPass::setShadowBlur(float limit, float width, float biasScale, const float softShadow[3]) {
  shadowBlurLimit_ = limit;
  shadowBlurWidth_ = width;
  shadowBiasScale_ = biasScale;
  softShadowMipBase_ = softShadow[0];
  softShadowExponentScale_ = softShadow[1];
  momentParameter_ = softShadow[2];
}

void zuPBRRenderingPass::setSwitch(zu::gfw::zuPassSwitch which, bool on) {
  if (which == zu::gfw::zuPassSwitch::DOF) return setDepthOfFieldEnabled(on);
  if (which == zu::gfw::zuPassSwitch::SRAA) return setSRAAEnabled(on);
  const int32_t index = int32_t(which);
  if (index >= 0 && index < zu::gfw::zuPassSwitchCount) switches_[index] = on;
}

bool zuPBRRenderingPass::switchOn(zu::gfw::zuPassSwitch which) const {
  if (which == zu::gfw::zuPassSwitch::DOF) return dofEnabled_;
  if (which == zu::gfw::zuPassSwitch::SRAA) return sraaEnabled_;
  const int32_t index = int32_t(which);
  return index >= 0 && index < zu::gfw::zuPassSwitchCount && switches_[index];
}

// Flag 6 is the renderer's cascade-debug switch: the resolve shows the cascades in place of the shadow.
void zuPBRRenderingPass::setPassFlag(int32_t index, bool on) {
  if (index >= 0 && index < 7) passFlags_[index] = on;
  if (index == kCascadeDebugFlag) setCascadeDebug(on);
}

void zuPBRRenderingPass::setHistogram(bool show, float min, float max) {
  histogramShown_ = show;
  histogramRange_[0] = min;
  histogramRange_[1] = max;
}

void zuPBRRenderingPass::setRenderKind(uint32_t kind, uint32_t param0, uint32_t param1) {
  viewKind_ = int32_t(kind);
  renderKindParams_[0] = param0;
  renderKindParams_[1] = param1;
}

void zuPBRRenderingPass::setPickerUV(float u, float v) {
  pickScales_[0] = u;
  pickScales_[1] = v;
}

void zuPBRRenderingPass::setSceneBounds(const float min[4], const float max[4]) {
  zuPBRRenderPath* path = currentPath_();
  if (!path) return;
  std::copy(min, min + 4, path->sceneMin_);
  std::copy(max, max + 4, path->sceneMax_);
}

void zuPBRRenderingPass::setShadowColorCorrect(float hue, float saturation, float brightness) {
  auto* corrector = static_cast<zuShadowColorCorrector*>(getTask(kShadowColorCorrectorTask));
  if (!corrector) return;
  corrector->setHue(hue);
  corrector->setSaturation(saturation);
  corrector->setBrightness(brightness);
}
void zuPBRRenderingPass::setDenoise(bool enabled, float limit) {
  auto* denoise = static_cast<zuDenoise*>(getTask(kDenoiseTask));
  if (!denoise) return;
  denoise->setEnabled(enabled);
  denoise->setLimit(limit);
}
void zuPBRRenderingPass::setLightShaft(bool enabled, float start, const float endDensityIntensityDistance[4],
                                       float alpha, float) {
  auto* shaft = dynamic_cast<zuLightShaft*>(getTask(kLightShaftTask));
  if (!shaft) return;
  shaft->setEnabled(enabled);
  const float* v = endDensityIntensityDistance;
  shaft->setParameters(start, v[0], v[1], v[2], v[3], alpha);
}
// The layers' switches are the finishing steps'; the values go into the fog task's half of the layer
// (layer 0 the normal fog and its colour, 1 the HSL fog and its hue change), which is left selected.
void zuPBRRenderingPass::setFogLayer(int32_t layer, const zu::gfw::zuFogLayerValues& values) {
  if (layer != 0 && layer != 1) return;
  if (layer == 0) setFogEnabled(values.enabled);
  else setHSLFogEnabled(values.enabled);
  auto* fog = static_cast<zuFog*>(getTask(kFogTask));
  if (!fog) return;
  fog->setHSLMode(layer == 1);
  fog->setParameters(values.start, values.end, values.power, values.heightStart, values.heightEnd,
                     values.heightPower, values.skyRatio, values.blendRatio);
  if (layer == 0) fog->setColor(values.color, values.intensity);
  else fog->setHSL(values.hue, values.saturation, values.brightness);
}
void zuPBRRenderingPass::setVolumetricFog(const zu::gfw::zuVolumetricFogValues& values) {
  if (auto* fog = static_cast<zuVolumetricFog*>(getTask(kVolumetricFogTask))) fog->setValues(values);
}

void zuPBRRenderingPass::getSSAOSettings(float out[zu::gfw::zuSSAOSettingsCount]) const {
  std::copy(ssaoSettings_, ssaoSettings_ + zu::gfw::zuSSAOSettingsCount, out);
}

void zuPBRRenderingPass::setSSAOSettings(const float values[zu::gfw::zuSSAOSettingsCount]) {
  std::copy(values, values + zu::gfw::zuSSAOSettingsCount, ssaoSettings_);
}

void zuPBRRenderingPass::setBloomValues(const float values[7]) { std::copy(values, values + 7, bloomValues_); }

void zuPBRRenderingPass::setLensFlareColors(const float colors[8][3]) {
  for (int i = 0; i < 8; ++i) std::copy(colors[i], colors[i] + 3, lensFlareColors_[i]);
}

void zuPBRRenderingPass::setSSS(float blurLimit, float width) {
  sssBlurLimit_ = blurLimit;
  sssWidth_ = width;
}

void zuPBRRenderingPass::setMotionBlur(uint32_t shutterAngle, uint32_t sampleCount, uint32_t quality, bool frontBlur) {
  motionBlurShutterAngle_ = float(shutterAngle);
  motionBlurSampleCount_ = int32_t(sampleCount);
  setMotionBlurQuality(quality);
  motionBlurFront_ = frontBlur;
}

// The switch is the camera's SRAA switch, which setSwitch has already written.
void zuPBRRenderingPass::setSRAA(float scale, float depthScale, bool enabled) {
  sraaValues_[0] = scale;
  sraaValues_[1] = depthScale;
  setSRAAEnabled(enabled);
}

void zuPBRRenderingPass::setLevelOfDetail(int32_t select, float offset, float shadowOffset) {
  lodSelect_ = select;
  lodOffset_ = offset;
  shadowLodOffset_ = shadowOffset;
}

void zuPBRRenderingPass::setLensDirt(bool enabled, float scale, int32_t index) {
  lensDirtEnabled_ = enabled;
  lensDirtScale_ = scale;
  lensDirtIndex_ = index;
}

// The colour profile is the tone-curve task's table: 1024 RGBA entries of 32-bit floats, as words. A
// table of another length is refused with an error line and changes nothing.
void zuPBRRenderingPass::setColorProfile(zuDevice*, const uint32_t* lut, uint32_t count) {
  auto* profile = static_cast<zuToneCurve*>(getTask(kToneCurveTask));
  if (!profile) return;
  if (lut && count != 4 * uint32_t(zuToneCurve::kLutSize)) {
    zuLogError("<zuPBRRenderingPass::setColorProfile()> a table of %u values, not %d", count,
               4 * zuToneCurve::kLutSize);
    return;
  }
  float table[4 * zuToneCurve::kLutSize];
  if (lut) std::memcpy(table, lut, sizeof table);
  profile->setLut(lut ? table : nullptr);
}

// The stack's modifier of the kind, added on the first ask; null for a kind the stack has none for,
// and before set-up or after terminate.
zuStaticModifier* zuPBRRenderingPass::addModifier(int32_t type) {
  if (!modifierStack_ || !toolkitResources_) return nullptr;
  for (size_t i = 0; i < modifierStack_->modifierCount(); ++i)
    if (zuStaticModifier* modifier = modifierStack_->modifier(i); modifier->getType() == type) return modifier;
  return modifierStack_->addModifier(device_, type);
}
