// The camera set-up of the deferred pass. Includes the renderer's header for its settings blocks
// (TOV_RODUVA changes nothing here).
#include "zu/gfw/camerasetup.h"

#include <cmath>

#include "zu/foundation/log.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/renderer.h"

namespace zu::gfw {

namespace {

// Process-wide: each unsupported effect is reported the first time a camera asks for it. Only the
// render thread runs the set-up.
bool sssWarned = false;
bool motionBlurWarned = false;


// A layer's direction of unit length; a direction without length (or not finite) is (0, 0, 0): the
// layer stands still.
void unitDirection(const float in[3], float out[3]) {
  const float length = zuLength3(in);
  const bool usable = length > 0.0f && std::isfinite(length);
  for (int i = 0; i < 3; ++i) out[i] = usable ? in[i] / length : 0.0f;
}

}  // namespace

void zuResetCameraSetupWarnings() {
  sssWarned = false;
  motionBlurWarned = false;
}

void zuApplyCameraParameters(const zuCameraSetupTarget& target, const zuRendererSettings& s,
                             const zuCameraParameters& p, const zuCameraPiece& camera,
                             const zuRenderFrameParams& frame) {
  zuIPBRPassSetup* pass = target.pass;
  if (!pass) return;
  const zuCameraSetupModifiers& m = target.modifiers;

  // 1. The first set-up since the pass last uploaded its global values starts a frame.
  if (!pass->frameSetUp()) pass->beginFrameSetUp();

  // 2. Camera.
  pass->setFieldOfView(camera.vfov());
  pass->setClipDistances(p.cameraNearClip, p.cameraFarClip);
  pass->setEye(camera.eye());
  pass->setAim(camera.aim());
  pass->setUpVector(camera.upVector());
  pass->setCullingMask(camera.cullingMask());

  // 3. Main light.
  pass->setLightDirection(p.lightDirection);
  pass->setLightColor(p.lightColor,
                      p.lightIntensity * p.globalLightIntensity * p.directionalLightIntesnsityScale);
  pass->setLightWord(0xFFFFFFFFu);

  // 4. Rim light.
  const float rim[4] = {p.rimLightColor[0], p.rimLightColor[1], p.rimLightColor[2], p.rimLightIntensity};
  pass->setRimLight(rim, p.rimLightRingRadius, p.rimLightRingDistance, p.rimLightRingLookAtOffset,
                    p.rimLightRingAngle);
  pass->setRimLightSwitches(p.rimLightSwitchs);

  // 5, 6. Image-based lighting, the light manager's scales.
  pass->setImageBasedLighting(p.enableIBL, p.enableSpecular, p.iblAmbientLightIntensity, p.iblReflectionIntensity);
  pass->setLightIntensityScales(p.globalLightIntensity, p.directionalLightIntesnsityScale,
                                p.pointLightIntesnsityScale, p.spotLightIntesnsityScale, p.areaLightIntesnsityScale,
                                p.iesLightIntesnsityScale, p.projectiveSpotLightIntesnsityScale);

  // 7. Image and shadows.
  pass->setGamma(s.gamma);
  pass->setExposure(p.exposure);
  pass->setShadowFilterMode(p.shadowFilterMode);
  pass->setShadowBlurEnabled(p.enableShadowBlur);
  pass->setShadows(p.shadowMapNum != 0, p.shadowMapNum == 1);
  pass->setPassFlag(6, s.passFlag6);

  // 8, 9. Shadow colour correction, blur and bias.
  pass->setShadowColorCorrect(p.shadowhue, p.shadowsaturation, p.shadowbrightness);
  pass->setShadowBlur(p.shadowBlurLimit, p.shadowBlurWidth, p.shadowBiasScale, p.softShadowParams);

  // 10-12. Switches; the pass runs no subsurface scattering.
  if (m.fxaa) m.fxaa->setEnabled(p.enableFXAA);
  pass->setSwitch(zuPassSwitch::BLOOM, p.enableBloom);
  pass->setSwitch(zuPassSwitch::LENS_FLARE, p.enableLensFlare);
  pass->setSwitch(zuPassSwitch::SRAA, p.enableSRAA);
  pass->setSwitch(zuPassSwitch::SS_REFRACTION, p.enableSSRefrection);
  pass->setSwitch(zuPassSwitch::SSS, false);
  if (p.enableSSS && !sssWarned) {
    zuLogWarn("現在機能しないポストエフェクトを有効にしようとしました: SSS");
    sssWarned = true;
  }
  pass->setSwitch(zuPassSwitch::SSAO, p.enableSSAO);
  pass->setSwitch(zuPassSwitch::DOF, p.enableDOF);
  pass->setViewCulling(s.viewCulling);
  pass->setPassFlag(2, s.passFlag2);

  // 13, 14. Denoise, light shafts.
  pass->setDenoise(p.enableDenoise, p.denoiseLimit);
  const float shaft[4] = {p.lightShaftEnd, p.lightShaftDensity, p.lightShaftIntensity, p.lightShaftDistance};
  pass->setLightShaft(p.enableLightShaft, p.lightShaftStart, shaft, p.lightShaftAlpha, 0.0f);

  // 15, 16. The fog task's two layers.
  zuFogLayerValues fog;
  fog.enabled = p.enableFog;
  fog.start = p.fogStart;
  fog.end = p.fogEnd;
  fog.power = p.fogPower;
  fog.heightStart = p.heightFogStart;
  fog.heightEnd = p.heightFogEnd;
  fog.heightPower = p.heightFogPower;
  fog.skyRatio = p.fogSkyRatio;
  fog.blendRatio = p.fogBlendRatio;
  fog.color[0] = p.fogColor[0];
  fog.color[1] = p.fogColor[1];
  fog.color[2] = p.fogColor[2];
  fog.color[3] = 1.0f;
  fog.intensity = p.fogIntensity;
  pass->setFogLayer(0, fog);
  zuFogLayerValues hsl;
  hsl.enabled = p.enableHSLFog;
  hsl.start = p.hslFogStart;
  hsl.end = p.hslFogEnd;
  hsl.power = p.hslFogPower;
  hsl.heightStart = p.hslHeightFogStart;
  hsl.heightEnd = p.hslHeightFogEnd;
  hsl.heightPower = p.hslHeightFogPower;
  hsl.skyRatio = p.hslFogSkyRatio;
  hsl.blendRatio = p.hslFogBlendRatio;
  hsl.hue = p.hslFogHue;
  hsl.saturation = p.hslFogSaturation;
  hsl.brightness = p.hslFogBrightness;
  pass->setFogLayer(1, hsl);

  // 17. Volumetric fog.
  zuVolumetricFogValues vl;
  vl.enabled = p.enableVolumetricFog;
  for (int n = 0; n < 3; ++n) {
    for (int i = 0; i < 3; ++i) vl.color[n][i] = p.vlFogColor[n][i];
    vl.color[n][3] = 1.0f;
  }
  vl.start = p.vlFogStart;
  vl.end = p.vlFogEnd;
  vl.power = p.vlFogPower;
  vl.heightStart = p.vlHeightFogStart;
  vl.heightEnd = p.vlHeightFogEnd;
  vl.heightPower = p.vlHeightFogPower;
  vl.limit = p.vlFogLimit;
  vl.ratio = p.vlFogRatio;
  for (int n = 0; n < 3; ++n) {
    unitDirection(p.vlFogDir[n], vl.layers[n].direction);
    vl.layers[n].speed = p.vlFogSpeed[n];
    vl.layers[n].frequency = p.vlFogFrequency[n];
    vl.layers[n].density = p.vlFogDensity[n];
    vl.layers[n].shadowEffect = p.vlFogShadowEffect[n];
  }
  pass->setVolumetricFog(vl);

  // 18. SSAO over the pass's own settings.
  float ssao[zuSSAOSettingsCount];
  pass->getSSAOSettings(ssao);
  ssao[0] = p.ssaoRadius;
  ssao[1] = p.ssaoPower;
  ssao[6] = p.ssaoBlurWidth;
  ssao[7] = p.ssaoBlurLimit;
  pass->setSSAOSettings(ssao);

  // 19. Noise.
  if (m.noise) {
    m.noise->setEnabled(p.enableNoise);
    m.noise->setNoise(p.noiseBlendRatio, p.noiseScale, p.noiseLift);
  }

  // 20. Bloom and lens flare.
  const float bloom[7] = {p.bloomThreshold,     p.bloomScale,     p.lensFlareHalo,     p.lensFlareOffset,
                          p.lensFlareThreshold, p.lensFlareScale, p.lensFlareIntensity};
  pass->setBloomValues(bloom);
  const float* flare[8] = {p.lensFlareColor0, p.lensFlareColor1, p.lensFlareColor2, p.lensFlareColor3,
                           p.lensFlareColor4, p.lensFlareColor5, p.lensFlareColor6, p.lensFlareColor7};
  float colors[8][3];
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c) colors[i][c] = flare[i][c];
  pass->setLensFlareColors(colors);
  pass->setBloomQuality(p.bloomQuality);

  // 21. Colour correction and grade.
  if (m.colorCorrect) m.colorCorrect->setColorCorrectLimits(p.colorCorrectLowLimit, p.colorCorrectMiddleLimit);
  if (m.grade) m.grade->setGradeLimits(p.colorGradeLowLimit, p.colorGradeMiddleLimit);
  for (int i = 0; i < 4; ++i) {
    if (m.colorCorrect) m.colorCorrect->setColorCorrectRange(i, p.hue[i], p.saturation[i], p.brightness[i]);
    if (m.grade)
      m.grade->setGradeRange(i, p.gradeWhitepoint[i], p.gradeBlackpoint[i], p.gradeLift[i], p.gradeGain[i],
                             p.gradeOffset[i], p.gradeGamma[i]);
  }

  // 22, 23. Glare, vignette.
  pass->setGlareType(p.glareType);
  pass->setGlareScale(p.glareScale);
  pass->setGlareBrightScale(p.glareBlightScale);
  if (m.vignette) {
    m.vignette->setEnabled(p.vignetteEnable);
    m.vignette->setVignette(p.vignetteStart, p.vignetteEnd, p.vignettePower, p.vignetteAlpha);
  }

  // 24. Radial and directional blur; their values only while they are on.
  if (m.radialBlur) {
    m.radialBlur->setEnabled(p.radialBlurEnable);
    if (p.radialBlurEnable) {
      const float radial[4] = {p.radialBlurInnerRadius, p.radialBlurOuterRadius, p.radialBlurInnerScale,
                               p.radialBlurOuterScale};
      m.radialBlur->setRadialBlur(radial, target.renderWidth, target.renderHeight);
    }
  }
  if (m.directionalBlur) {
    m.directionalBlur->setEnabled(p.directionalBlurEnable);
    if (p.directionalBlurEnable) {
      const float directional[3] = {p.directionalBlurDirX, p.directionalBlurDirY, p.directionalBlurScale};
      const float uv[4] = {p.directionalBlurUvOffsetX, p.directionalBlurUvOffsetY, p.directionalBlurUvScaleX,
                           p.directionalBlurUvScaleY};
      m.directionalBlur->setDirectionalBlur(directional, uv, target.renderWidth, target.renderHeight);
      const char* mask = p.directionalBlurMaskTexture.str();
      m.directionalBlur->setDirectionalBlurTexture(mask ? mask : "");
    }
  }

  // 25. Bright maximum, subsurface values, occlusion colour blend, the frame's time.
  pass->setBrightMax(p.brightMax);
  pass->setSSS(p.sssBlurLimit, p.sssWidth);
  pass->setAOColorBlendRatio(p.aoColorBlendRatio);
  pass->setFrameTime(frame.time);

  // 26. The pass runs no motion blur.
  pass->setSwitch(zuPassSwitch::MOTION_BLUR, false);
  if (p.enableMotionBlur && !motionBlurWarned) {
    zuLogWarn("現在機能しないポストエフェクトを有効にしようとしました: MotionBlur");
    motionBlurWarned = true;
  }
  pass->setMotionBlur(p.motionBlurShutterAngle, p.motionBlurSampleCount, p.motionBlurQuality,
                      p.motionBlurEnableFrontBlur);

  // 27-29. Depth of field, SRAA, level of detail.
  pass->setDepthOfField(p.dofQuality, p.dofFocusPos, p.dofFocusRange, p.dofFadeWidth, p.dofCocSize);
  pass->setSRAA(p.sraaScale, p.sraaDepthScale, p.enableSRAA);
  pass->setLevelOfDetail(p.lodSelect - 1, p.lodOffset, p.shadowLodOffset);

  // 30, 31. The settings' switches in the pass's order; lens dirt.
  pass->setPassFlag(0, s.passFlag0);
  pass->setPassFlag(1, s.passFlag1);
  pass->setPassFlag(5, s.passFlag5);
  pass->setObjectIdPick(s.objIdPick);
  pass->setLensDirt(p.enableLensDirt, p.lensDirtScale, p.iblTextureIndex);

  // 32, 33. Scene bounds into the current view; sky, simplified rendering, histogram, output kind,
  // picker.
  pass->setSceneBounds(s.sceneBoundsMin, s.sceneBoundsMax);
  pass->setSkyEnabled(p.enableSky);
  pass->setEzRenderingMode(s.enableEzRenderingMode);
  pass->setHistogram(s.showHistogram, s.histogramMin,
                     s.histogramMax < s.histogramMin ? s.histogramMin + 0.1f : s.histogramMax);
  pass->setRenderKind(s.renderKind, s.renderKindParam0, s.renderKindParam1);
  pass->setPickerUV(s.pickerU, s.pickerV);

  // 34. A colour profile written into the table this frame goes to the GPU.
  if (s.colorLutDirty) pass->setColorProfile(target.device, s.colorLut.data(), uint32_t(s.colorLut.size()));
}

}  // namespace zu::gfw
