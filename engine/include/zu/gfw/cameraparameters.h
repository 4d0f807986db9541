#pragma once

// A camera's rendering settings: the switches and strengths of the post-effects, the directional
// light, shadows, fogs, image-based light, clip planes and level-of-detail offsets. One block belongs
// to each post-effect piece (the piece beside a camera on its node); the renderer reads it once per
// frame, and the property setters, the preset loader and the camera write it.
//
// Field names are the names under which camera preset files store the values (spelling included:
// "enableSSRefrection", "directionalLightIntesnsityScale", "rimLightSwitchs"), so the preset loader
// can map a file's keys onto the block one to one. A value-initialised block (`new zuCameraParameters()`)
// holds every default; a field that names no default is zero. The block carries no lock: all of its
// readers and writers run in the frame on the render thread.

#include <cstdint>

#include "zu/foundation/internedstring.h"

namespace zu::gfw {

// One tone-curve channel: up to four control points, stored x0, y0, x1, y1, x2, y2, x3, y3.
struct zuToneCurveChannel {
  static constexpr int32_t kMaxPoints = 4;
  int32_t count = 2;
  float points[2 * kMaxPoints] = {0, 0, 1, 1, 0, 0, 0, 0};
};

// A tone-curve point count as every use takes it: within 0 to kMaxPoints.
int32_t clampPointCount(int64_t count);

struct zuCameraParameters {
  // Near clip of a block that no camera wrote; a camera's own near clip (0.001) replaces it when the
  // block is made for that camera.
  static constexpr float kDefaultNearClip = 0.01f;
  static constexpr float kDefaultFarClip = 1000.0f;

  // The preset name last set by key ("zuCAMERA_PRESET", alias "preset").
  zuInternedString presetName;
  // Set once the preset named by key has been loaded into the block.
  uint8_t presetApplied = 0;

  float lightDirection[3] = {7.5f, -5.0f, -5.0f};
  float lightColor[3] = {1.0f, 1.0f, 0.75f};
  float lightIntensity = 3.0f;
  // Whether the main light casts shadows: the scene's lights hand it to the pass with the main light.
  bool enableShadowMap = false;
  int32_t shadowMapNum = 2;
  int32_t shadowFilterMode = 2;
  bool enablePointLightShadowMap = false;
  bool enableTexturedLightShadowMap = true;
  bool enableSpecular = true;
  bool enableIBL = true;
  bool enableSky = true;
  bool enableFXAA = true;
  bool enableBloom = false;
  bool enableLensFlare = false;
  bool enableSSRefrection = false;
  bool enableSSS = false;
  bool enableSSAO = false;
  float exposure = 2.5f;
  float bloomThreshold = 2.0f;
  float bloomScale = 0.25f;
  float lensFlareHalo = 0.5f;
  float lensFlareOffset = 1.0f;
  float lensFlareThreshold = 100.0f;
  float lensFlareScale = 1.0f;
  float lensFlareIntensity = 1.0f;
  float lensFlareColor0[3] = {0.25f, 1.0f, 0.7f};
  float lensFlareColor1[3] = {0.5f, 0.9f, 1.0f};
  float lensFlareColor2[3] = {0.3f, 1.0f, 0.5f};
  float lensFlareColor3[3] = {0.7f, 0.5f, 1.0f};
  float lensFlareColor4[3] = {1.0f, 0.5f, 0.6f};
  float lensFlareColor5[3] = {0.3f, 1.0f, 0.6f};
  float lensFlareColor6[3] = {0.6f, 0.35f, 1.0f};
  float lensFlareColor7[3] = {1.0f, 0.6f, 0.3f};
  uint32_t bloomQuality = 0;
  int32_t glareType = 0;
  float glareScale = 1.0f;
  float glareBlightScale = 1.0f;
  float ssaoRadius = 2.0f;
  float ssaoPower = 0.5f;
  float ssaoBlurWidth = 0.1f;
  float ssaoBlurLimit = 0.125f;
  float shadowhue = 0.0f;
  float shadowsaturation = 0.0f;
  float shadowbrightness = 0.0f;

  // Colour correction and grading limits, then the correction per range (low, middle, high, master).
  float colorCorrectLowLimit = 0.333f;
  float colorCorrectMiddleLimit = 0.666f;
  float colorGradeLowLimit = 0.333f;
  float colorGradeMiddleLimit = 0.666f;
  float hue[4] = {0, 0, 0, 0};
  float saturation[4] = {0, 0, 0, 0};
  float brightness[4] = {0, 0, 0, 0};

  bool vignetteEnable = false;
  float vignetteStart = 0.5f;
  float vignetteEnd = 1.5f;
  float vignettePower = 4.0f;
  float vignetteAlpha = 0.8f;

  // Radial blur, then directional blur; the UV offset and scale are one run of four (offset x, y,
  // scale x, y) that the renderer hands over as one vector.
  bool radialBlurEnable = false;
  float radialBlurInnerRadius = 0.0f;
  float radialBlurOuterRadius = 0.5f;
  float radialBlurInnerScale = 0.0f;
  float radialBlurOuterScale = 32.0f;
  bool directionalBlurEnable = false;
  float directionalBlurDirX = 0.0f;
  float directionalBlurDirY = 0.0f;
  float directionalBlurScale = 1.0f;
  zuInternedString directionalBlurMaskTexture;
  float directionalBlurUvOffsetX = 0.0f;
  float directionalBlurUvOffsetY = 0.0f;
  float directionalBlurUvScaleX = 1.0f;
  float directionalBlurUvScaleY = 1.0f;

  float brightMax = 4000.0f;
  float sssWidth = 0.00125f;
  float sssBlurLimit = 0.01f;
  float aoColorBlendRatio = 0.0f;

  // Grading per range (low, middle, high, master).
  float gradeWhitepoint[4] = {1, 1, 1, 1};
  float gradeBlackpoint[4] = {0, 0, 0, 0};
  float gradeLift[4] = {0, 0, 0, 0};
  float gradeGain[4] = {1, 1, 1, 1};
  float gradeOffset[4] = {0, 0, 0, 0};
  float gradeGamma[4] = {1, 1, 1, 1};

  bool enableMotionBlur = false;
  float dofFocusPos = 0.5f;
  float dofFocusRange = 0.125f;
  float dofFadeWidth = 0.5f;
  float dofCocSize = 0.04f;
  bool enableDOF = false;

  float fogColor[3] = {1, 1, 1};
  float fogStart = 10.0f;
  float fogEnd = 100.0f;
  float fogPower = 2.0f;
  float heightFogStart = 0.0f;
  float heightFogEnd = 999.0f;
  float heightFogPower = 2.0f;
  float fogSkyRatio = 0.0f;
  float fogIntensity = 1.0f;
  float fogBlendRatio = 0.25f;
  bool enableFog = false;

  float hslFogStart = 0.0f;
  float hslFogEnd = 200.0f;
  float hslFogPower = 1.0f;
  float hslHeightFogStart = 0.0f;
  float hslHeightFogEnd = 999.0f;
  float hslHeightFogPower = 2.0f;
  float hslFogSkyRatio = 0.0f;
  float hslFogHue = 0.0f;
  float hslFogSaturation = 0.0f;
  float hslFogBrightness = 0.0f;
  float hslFogBlendRatio = 1.0f;
  bool enableHSLFog = false;

  // Volumetric fog: three animated layers; preset files name the layer fields "vlFogColor[n]",
  // "vlFogDirN", "vlFogDensity[n]", "vlFogFrequency[n]", "vlFogShadowEffect[n]" and "vlFogSpeed[n]".
  // Directions are kept as given (layer 2's default is not of unit length).
  bool enableVolumetricFog = false;
  float vlFogStart = 0.0f;
  float vlFogEnd = 0.0f;
  float vlFogPower = 1.0f;
  float vlHeightFogStart = 2.0f;
  float vlHeightFogEnd = 0.0f;
  float vlHeightFogPower = 1.0f;
  float vlFogColor[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  float vlFogDir[3][3] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, -1}};
  float vlFogDensity[3] = {0.03f, 0.03f, 0.3f};
  float vlFogFrequency[3] = {0.01f, 0.0071f, 0.08f};
  float vlFogShadowEffect[3] = {0.3f, 0.5f, 1.0f};
  float vlFogSpeed[3] = {1, 1, 1};
  float vlFogLimit = 250.0f;
  float vlFogRatio = 0.5f;

  float iblReflectionIntensity = 1.0f;
  float iblAmbientLightIntensity = 1.0f;
  bool enableDenoise = true;
  float denoiseLimit = 0.01f;
  bool enableNoise = false;
  float noiseBlendRatio = 0.05f;
  float noiseScale = 1.0f;
  float noiseLift = 0.5f;
  uint32_t dofQuality = 0;
  uint32_t motionBlurShutterAngle = 180;
  uint32_t motionBlurSampleCount = 15;
  uint32_t motionBlurQuality = 2;
  bool motionBlurEnableFrontBlur = false;
  // Copies of the camera's clip distances (the near clip also sizes the debug gizmos).
  float cameraNearClip = kDefaultNearClip;
  float cameraFarClip = kDefaultFarClip;
  float globalLightIntensity = 1.0f;
  float directionalLightIntesnsityScale = 1.0f;
  float pointLightIntesnsityScale = 1.0f;
  float areaLightIntesnsityScale = 1.0f;
  float spotLightIntesnsityScale = 1.0f;
  float iesLightIntesnsityScale = 1.0f;
  float projectiveSpotLightIntesnsityScale = 1.0f;
  bool enableShadowBlur = false;
  float shadowBlurLimit = 0.1f;
  float shadowBlurWidth = 0.003f;
  float shadowBiasScale = 0.001f;
  float softShadowParams[3] = {0.0f, 10.0f, 0.25f};

  // Rim light: the colour and the intensity are one run of four that the renderer hands over as one
  // vector.
  float rimLightColor[3] = {1, 1, 1};
  float rimLightIntensity = 0.0f;
  float rimLightRingRadius = 2.0f;
  float rimLightRingDistance = 4.0f;
  float rimLightRingLookAtOffset = 0.0f;
  float rimLightRingAngle = 90.0f;
  bool rimLightSwitchs[8] = {true, true, true, true, true, true, true, true};

  // Light shafts: end, density, intensity and distance are one run of four.
  bool enableLightShaft = false;
  float lightShaftStart = 0.0f;
  float lightShaftEnd = 16.0f;
  float lightShaftDensity = 1.0f;
  float lightShaftIntensity = 1.0f;
  float lightShaftDistance = 10.0f;
  float lightShaftAlpha = 1.0f;

  bool enableSRAA = false;
  float sraaScale = 1.0f;
  float sraaDepthScale = 1.0f;
  bool enableLensDirt = false;
  float lensDirtScale = 1.0f;
  int32_t iblTextureIndex = -1;
  bool enableGamma = true;

  // Tone curves, red, green, blue. The flag tells the post-effect piece's per-frame update to hand the
  // curves to the tone-curve modifier; it is raised by writes of counts and single points.
  bool toneCurveChanged = false;
  zuToneCurveChannel toneCurve[3];

  int32_t lodSelect = 0;
  float lodOffset = 0.0f;
  float shadowLodOffset = -3.0f;

  // Stores a channel's point count limited to 0..4, so that no reader goes past the four stored
  // points; raises toneCurveChanged when the stored count changes. Channels outside 0..2 are ignored.
  void setToneCurveCount(int channel, int64_t count);
  // A channel's count limited to 0..4 (0 for a channel outside 0..2), for readers of a block that
  // was written field by field.
  int32_t toneCurveCount(int channel) const;
};

}  // namespace zu::gfw
