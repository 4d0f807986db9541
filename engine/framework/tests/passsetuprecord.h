#pragma once

// The camera set-up as a pass that draws no scene receives it: every value is kept as it arrived, the
// names of the setters called since the pass last drew are listed in call order, and the modifier
// stack answers the eight modifier type codes with modifiers that keep what they are given. The
// camera set-up's table rows set cameras up into one and read back what each handed over (the
// renderer's own pass is the deferred pass, zu/gfx/pbrrenderingpass.h).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zu/gfw/passsetup.h"

namespace zu::gfw {

// What a modifier was given last.
struct zuModifierRecord {
  bool enabled = false;
  uint32_t enabledWrites = 0;      // setEnabled calls
  float limits[2] = {};            // colour correction or grade
  float ranges[4][6] = {};         // per range: hue, saturation, brightness; or the six grade values
  float noise[3] = {};             // blend ratio, scale, lift
  float vignette[4] = {};          // start, end, power, alpha
  float blur[4] = {};              // radial: the four parameters; directional: direction x, y, scale
  float uvOffsetScale[4] = {};     // directional blur
  uint32_t size[2] = {};           // radial and directional blur: the render size
  std::string texture;             // directional blur's mask
  uint32_t blurWrites = 0;         // setRadialBlur or setDirectionalBlur calls
  int32_t curveCounts[3] = {};     // tone curve
  float curvePoints[3][8] = {};
  uint32_t curveReads = 0;         // preset curves handed over as packs
};

class zuRecordingPassSetup;

class zuRecordingModifier final : public zuStaticModifier {
public:
  zuRecordingModifier(int32_t type, zuRecordingPassSetup* pass) : type_(type), pass_(pass) {}
  // Nothing to build, and nothing is drawn: the pass that records draws no scene.
  bool initialize(zuDevice* /*device*/, zuRenderStateSet* /*states*/, zuToolkitResourceHolder* /*holder*/) override {
    return true;
  }
  void render(zuDevice* /*device*/, zuContext* /*context*/, zuFramebuffer* /*destination*/) override {}
  int32_t getType() const override { return type_; }
  void setEnabled(bool enabled) override;
  void setColorCorrectLimits(float low, float middle) override;
  void setColorCorrectRange(int range, float hue, float saturation, float brightness) override;
  void setGradeLimits(float low, float middle) override;
  void setGradeRange(int range, float whitepoint, float blackpoint, float lift, float gain, float offset,
                     float gamma) override;
  void setNoise(float blendRatio, float scale, float lift) override;
  void setVignette(float start, float end, float power, float alpha) override;
  void setRadialBlur(const float params[4], uint32_t width, uint32_t height) override;
  void setDirectionalBlur(const float params[3], const float uvOffsetScale[4], uint32_t width,
                          uint32_t height) override;
  void setDirectionalBlurTexture(const char* name) override;
  void readToneCurve(const zuPackVar& curve) override;
  void setPointCount(int channel, int32_t count) override;
  void setPoint(int channel, int index, float x, float y) override;

  const zuModifierRecord& received() const { return record_; }
  // The modifier's name in the call list ("FXAA", "Vignette" ...).
  static const char* typeName(int32_t type);

private:
  void note(const char* setter);
  int32_t type_;
  zuRecordingPassSetup* pass_;
  zuModifierRecord record_;
};

// Everything the camera set-up hands to the pass, as it arrived.
struct zuPassSetupRecord {
  uint32_t frameNumber = 0;
  bool frameMark = false;
  uint32_t cameraChanges = 0;

  float vfov = 0, znear = 0, zfar = 0;
  zuVector eye{}, aim{}, up{};
  uint32_t cullingMask = 0;

  float lightDirection[3] = {};
  float lightColor[3] = {};
  float lightIntensity = 0;
  uint32_t lightWord = 0;
  float rimLight[4] = {};
  float rimRing[4] = {};           // radius, distance, look-at offset, angle
  bool rimSwitches[8] = {};
  bool ibl = false, specular = false;
  float iblAmbient = 0, iblReflection = 0;
  float intensityScales[7] = {};   // global, directional, point, spot, area, IES, projective spot

  float gamma = 0, exposure = 0;
  int32_t shadowFilterMode = 0;
  bool shadowBlurEnabled = false;
  bool shadows = false, singleCascade = false;
  float shadowBlur[3] = {};        // limit, width, bias scale
  float softShadow[3] = {};

  bool switches[zuPassSwitchCount] = {};
  bool passFlags[7] = {};          // by number; 3 and 4 unused
  bool viewCulling = false, objectIdPick = false, sky = false, ezRendering = false;
  bool histogram = false;
  float histogramRange[2] = {};
  uint32_t renderKind[3] = {};
  float picker[2] = {};
  float sceneBounds[2][4] = {};

  float shadowColorCorrect[3] = {};
  bool denoise = false;
  float denoiseLimit = 0;
  bool lightShaft = false;
  float lightShaftStart = 0, lightShaftValues[4] = {}, lightShaftAlpha = 0, lightShaftSpare = -1;
  zuFogLayerValues fog[2];
  zuVolumetricFogValues volumetricFog;
  float ssao[zuSSAOSettingsCount] = {1.0f, 1.0f, 1.0f, 15.0f, 0.3f, 0.1f, 1.0f, 1.0f};
  float bloom[7] = {};
  float lensFlareColors[8][3] = {};
  uint32_t bloomQuality = 0;
  int32_t glareType = 0;
  float glareScale = 0, glareBrightScale = 0;
  float brightMax = 0, sssBlurLimit = 0, sssWidth = 0, aoColorBlendRatio = 0;
  int32_t frameTime = 0;
  uint32_t motionBlur[3] = {};     // shutter angle, sample count, quality
  bool motionBlurFront = false;
  uint32_t dofMode = 0;
  float dof[4] = {};               // focus position, focus range, fade width, circle of confusion
  float sraa[2] = {};
  bool sraaEnabled = false;
  int32_t lodSelect = 0;
  float lodOffsets[2] = {};
  bool lensDirt = false;
  float lensDirtScale = 0;
  int32_t lensDirtIndex = 0;
  uint32_t colorProfileUploads = 0;
  uint32_t colorProfileFirst = 0, colorProfileLast = 0, colorProfileCount = 0;
};

class zuRecordingPassSetup : public zuIPBRPassSetup {
public:
  // The call list keeps at most this many names between two draws of the pass.
  static constexpr size_t kMaxCalls = 512;

  zuRecordingPassSetup();
  ~zuRecordingPassSetup() override;

  bool frameSetUp() const override { return record_.frameMark; }
  void beginFrameSetUp() override;
  void setCameraChanged() override;
  void setFieldOfView(float vfov) override;
  void setClipDistances(float znear, float zfar) override;
  void setEye(const zuVector& eye) override;
  void setAim(const zuVector& aim) override;
  void setUpVector(const zuVector& up) override;
  void setCullingMask(uint32_t mask) override;
  void setLightDirection(const float direction[3]) override;
  void setLightColor(const float color[3], float intensity) override;
  void setLightWord(uint32_t word) override;
  void setRimLight(const float colorStrength[4], float ringRadius, float ringDistance, float lookAtOffset,
                   float ringAngle) override;
  void setRimLightSwitches(const bool switches[8]) override;
  void setImageBasedLighting(bool enabled, bool specular, float ambientIntensity, float reflectionIntensity) override;
  void setLightIntensityScales(float global, float directional, float point, float spot, float area, float ies,
                               float projectiveSpot) override;
  void setGamma(float gamma) override;
  void setExposure(float exposure) override;
  void setShadowFilterMode(int32_t mode) override;
  void setShadowBlurEnabled(bool enabled) override;
  void setShadows(bool enabled, bool singleCascade) override;
  void setShadowBlur(float limit, float width, float biasScale, const float softShadow[3]) override;
  void setSwitch(zuPassSwitch which, bool on) override;
  void setPassFlag(int32_t index, bool on) override;
  void setViewCulling(bool on) override;
  void setObjectIdPick(bool on) override;
  void setSkyEnabled(bool on) override;
  void setEzRenderingMode(bool on) override;
  void setHistogram(bool show, float min, float max) override;
  void setRenderKind(uint32_t kind, uint32_t param0, uint32_t param1) override;
  void setPickerUV(float u, float v) override;
  void setSceneBounds(const float min[4], const float max[4]) override;
  void setShadowColorCorrect(float hue, float saturation, float brightness) override;
  void setDenoise(bool enabled, float limit) override;
  void setLightShaft(bool enabled, float start, const float endDensityIntensityDistance[4], float alpha,
                     float spare) override;
  void setFogLayer(int32_t layer, const zuFogLayerValues& values) override;
  void setVolumetricFog(const zuVolumetricFogValues& values) override;
  void getSSAOSettings(float out[zuSSAOSettingsCount]) const override;
  void setSSAOSettings(const float values[zuSSAOSettingsCount]) override;
  void setBloomValues(const float values[7]) override;
  void setLensFlareColors(const float colors[8][3]) override;
  void setBloomQuality(uint32_t quality) override;
  void setGlareType(int32_t type) override;
  void setGlareScale(float scale) override;
  void setGlareBrightScale(float scale) override;
  void setBrightMax(float value) override;
  void setSSS(float blurLimit, float width) override;
  void setAOColorBlendRatio(float ratio) override;
  void setFrameTime(int32_t time) override;
  void setMotionBlur(uint32_t shutterAngle, uint32_t sampleCount, uint32_t quality, bool frontBlur) override;
  void setDepthOfField(uint32_t mode, float focusPos, float focusRange, float fadeWidth, float cocSize) override;
  void setSRAA(float scale, float depthScale, bool enabled) override;
  void setLevelOfDetail(int32_t select, float offset, float shadowOffset) override;
  void setLensDirt(bool enabled, float scale, int32_t index) override;
  void setColorProfile(zuDevice* device, const uint32_t* lut, uint32_t count) override;
  zuStaticModifier* addModifier(int32_t type) override;

  const zuPassSetupRecord& received() const { return record_; }
  // Setter names since the pass last drew, in call order ("setGamma", "FXAA.setEnabled" ...).
  std::vector<std::string> receivedCalls() const;
  // The modifier of a type code when one was made; null otherwise.
  const zuRecordingModifier* modifier(int32_t type) const;
  // One call, by the receiver's name (null for the pass itself) and the setter's; both are literals.
  void noteCall(const char* receiver, const char* setter);
  // The pass rendered: its global shader values are uploaded, which ends the frame's set-up.
  void endFrameSetUp();

private:
  struct Call {
    const char* receiver;
    const char* setter;
  };
  void note(const char* setter) { noteCall(nullptr, setter); }
  zuPassSetupRecord record_;
  std::vector<Call> calls_;
  std::array<std::unique_ptr<zuRecordingModifier>, 10> modifiers_;
};

}  // namespace zu::gfw
