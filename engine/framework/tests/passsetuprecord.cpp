/*
 * Setters here list their own name and then keep their arguments in a plain record, so a caller
 * can compare what arrived with what it expected. The pass owns its modifiers, and each modifier
 * holds a pointer back to the pass, so calls on both land in one list in the order they were made.
 * Values stay in the records until they are overwritten, while the call list lasts only until
 * endFrameSetUp clears it. A modifier has to be made through addModifier before modifier() can
 * return it.
 */
#include "engine/framework/tests/passsetuprecord.h"

#include <algorithm>

namespace zu::gfw {

namespace {

// N comes from the destination array, so the record's field decides how many floats are read. The
// source is a bare pointer whose length nothing checks: it must hold at least N floats. For a
// float[4] field, from[0] to from[3] are read.
template <size_t N>
void copyFloats(float (&to)[N], const float* from) {
  std::copy(from, from + N, to);
}

}  // namespace

// ---- modifiers -------------------------------------------------------------------------------------

const char* zuRecordingModifier::typeName(int32_t type) { return zuStaticModifier::stackName(type); }

// The list keeps both pointers without copying the text, so the setter name must be a literal or
// live as long as the list. A modifier made without a pass lists nothing but still fills its
// record.
void zuRecordingModifier::note(const char* setter) {
  if (pass_) pass_->noteCall(typeName(type_), setter);
}

// The base class is told as well, so its own enabled state follows the record. Counting the writes
// shows a repeated call that leaves the value unchanged.
void zuRecordingModifier::setEnabled(bool enabled) {
  note("setEnabled");
  zuStaticModifier::setEnabled(enabled);
  record_.enabled = enabled;
  ++record_.enabledWrites;
}

// These are the same two floats that setGradeLimits writes; which meaning they have follows from
// the modifier's type.
void zuRecordingModifier::setColorCorrectLimits(float low, float middle) {
  note("setColorCorrectLimits");
  record_.limits[0] = low;
  record_.limits[1] = middle;
}

void zuRecordingModifier::setColorCorrectRange(int range, float hue, float saturation, float brightness) {
  note("setColorCorrectRange");
  // The call is already listed at this point, so a range outside 0 to 3 shows up in the list but
  // changes no value.
  if (range < 0 || range > 3) return;
  // A range has room for six floats. Only the first three are written here, and the other three
  // keep what they had.
  float* r = record_.ranges[range];
  r[0] = hue;
  r[1] = saturation;
  r[2] = brightness;
}

void zuRecordingModifier::setGradeLimits(float low, float middle) {
  note("setGradeLimits");
  record_.limits[0] = low;
  record_.limits[1] = middle;
}

void zuRecordingModifier::setGradeRange(int range, float whitepoint, float blackpoint, float lift, float gain,
                                        float offset, float gamma) {
  note("setGradeRange");
  if (range < 0 || range > 3) return;
  // The order here is the order a reader of ranges finds: whitepoint at 0, gamma at 5. All six
  // places must be filled, since copyFloats reads six.
  const float values[6] = {whitepoint, blackpoint, lift, gain, offset, gamma};
  copyFloats(record_.ranges[range], values);
}

void zuRecordingModifier::setNoise(float blendRatio, float scale, float lift) {
  note("setNoise");
  const float values[3] = {blendRatio, scale, lift};
  copyFloats(record_.noise, values);
}

void zuRecordingModifier::setVignette(float start, float end, float power, float alpha) {
  note("setVignette");
  const float values[4] = {start, end, power, alpha};
  copyFloats(record_.vignette, values);
}

// Shares blur, size and blurWrites with setDirectionalBlur, so the last of the two calls on a
// modifier is the one its record shows.
void zuRecordingModifier::setRadialBlur(const float params[4], uint32_t width, uint32_t height) {
  note("setRadialBlur");
  copyFloats(record_.blur, params);
  record_.size[0] = width;
  record_.size[1] = height;
  ++record_.blurWrites;
}

void zuRecordingModifier::setDirectionalBlur(const float params[3], const float uvOffsetScale[4], uint32_t width,
                                             uint32_t height) {
  note("setDirectionalBlur");
  // params has three floats but blur has four, so copyFloats would read one past the end of
  // params. The fourth place is cleared instead, which leaves nothing from an earlier
  // setRadialBlur.
  std::copy(params, params + 3, record_.blur);
  record_.blur[3] = 0;
  copyFloats(record_.uvOffsetScale, uvOffsetScale);
  record_.size[0] = width;
  record_.size[1] = height;
  ++record_.blurWrites;
}

void zuRecordingModifier::setDirectionalBlurTexture(const char* name) {
  note("setDirectionalBlurTexture");
  // A std::string must not be built from a null pointer, so null is kept as an empty name.
  record_.texture = name ? name : "";
}

// The pack's contents are not looked at; only the number of curves handed over is kept.
void zuRecordingModifier::readToneCurve(const zuPackVar&) {
  note("readToneCurve");
  ++record_.curveReads;
}

void zuRecordingModifier::setPointCount(int channel, int32_t count) {
  note("setPointCount");
  if (channel >= 0 && channel < 3) record_.curveCounts[channel] = count;
}

void zuRecordingModifier::setPoint(int channel, int index, float x, float y) {
  note("setPoint");
  // Three channels of four points each. Anything outside is listed but not stored.
  if (channel < 0 || channel >= 3 || index < 0 || index >= 4) return;
  // Points lie as x, y pairs in a row of eight floats: index 3 writes places 6 and 7, the last
  // two.
  record_.curvePoints[channel][2 * index] = x;
  record_.curvePoints[channel][2 * index + 1] = y;
}

// ---- the pass --------------------------------------------------------------------------------------

zuRecordingPassSetup::zuRecordingPassSetup() { calls_.reserve(kMaxCalls); }
// The modifiers are destroyed with the pass, so pointers obtained from addModifier or modifier
// must not be used after this.
zuRecordingPassSetup::~zuRecordingPassSetup() = default;

// Once kMaxCalls names are listed, later ones are dropped and the earliest stay. The setters still
// store their values then. As the constructor reserves that many places, adding a name never
// reallocates.
void zuRecordingPassSetup::noteCall(const char* receiver, const char* setter) {
  if (calls_.size() < kMaxCalls) calls_.push_back({receiver, setter});
}

// Builds new strings, so the result stays valid after endFrameSetUp clears the list. Receiver
// "Vignette" with setter "setNoise" gives "Vignette.setNoise"; a null receiver gives the setter's
// name alone.
std::vector<std::string> zuRecordingPassSetup::receivedCalls() const {
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const Call& call : calls_)
    out.push_back(call.receiver ? std::string(call.receiver) + "." + call.setter : std::string(call.setter));
  return out;
}

// Drops the mark that frameSetUp() reports and empties the list. Values, counters and modifiers
// carry over to the next frame, and the list keeps its reserved memory.
void zuRecordingPassSetup::endFrameSetUp() {
  record_.frameMark = false;
  calls_.clear();
}

// Does not clear the list, so names noted before this call since the last endFrameSetUp stay ahead
// of it. The first frame gets number 1.
void zuRecordingPassSetup::beginFrameSetUp() {
  note("beginFrameSetUp");
  record_.frameMark = true;
  ++record_.frameNumber;
}

// A count rather than a flag, so two changes in one frame can be told from one. endFrameSetUp does
// not reset it.
void zuRecordingPassSetup::setCameraChanged() {
  note("setCameraChanged");
  ++record_.cameraChanges;
}

void zuRecordingPassSetup::setFieldOfView(float vfov) {
  note("setFieldOfView");
  record_.vfov = vfov;
}

void zuRecordingPassSetup::setClipDistances(float znear, float zfar) {
  note("setClipDistances");
  record_.znear = znear;
  record_.zfar = zfar;
}

void zuRecordingPassSetup::setEye(const zuVector& eye) {
  note("setEye");
  record_.eye = eye;
}

void zuRecordingPassSetup::setAim(const zuVector& aim) {
  note("setAim");
  record_.aim = aim;
}

void zuRecordingPassSetup::setUpVector(const zuVector& up) {
  note("setUpVector");
  record_.up = up;
}

void zuRecordingPassSetup::setCullingMask(uint32_t mask) {
  note("setCullingMask");
  record_.cullingMask = mask;
}

void zuRecordingPassSetup::setLightDirection(const float direction[3]) {
  note("setLightDirection");
  copyFloats(record_.lightDirection, direction);
}

void zuRecordingPassSetup::setLightColor(const float color[3], float intensity) {
  note("setLightColor");
  copyFloats(record_.lightColor, color);
  record_.lightIntensity = intensity;
}

void zuRecordingPassSetup::setLightWord(uint32_t word) {
  note("setLightWord");
  record_.lightWord = word;
}

void zuRecordingPassSetup::setRimLight(const float colorStrength[4], float ringRadius, float ringDistance,
                                       float lookAtOffset, float ringAngle) {
  note("setRimLight");
  copyFloats(record_.rimLight, colorStrength);
  const float ring[4] = {ringRadius, ringDistance, lookAtOffset, ringAngle};
  copyFloats(record_.rimRing, ring);
}

void zuRecordingPassSetup::setRimLightSwitches(const bool switches[8]) {
  note("setRimLightSwitches");
  // Copied directly because copyFloats takes only floats; the caller must pass eight bools.
  std::copy(switches, switches + 8, record_.rimSwitches);
}

void zuRecordingPassSetup::setImageBasedLighting(bool enabled, bool specular, float ambientIntensity,
                                                 float reflectionIntensity) {
  note("setImageBasedLighting");
  record_.ibl = enabled;
  record_.specular = specular;
  record_.iblAmbient = ambientIntensity;
  record_.iblReflection = reflectionIntensity;
}

void zuRecordingPassSetup::setLightIntensityScales(float global, float directional, float point, float spot,
                                                   float area, float ies, float projectiveSpot) {
  note("setLightIntensityScales");
  const float values[7] = {global, directional, point, spot, area, ies, projectiveSpot};
  copyFloats(record_.intensityScales, values);
}

void zuRecordingPassSetup::setGamma(float gamma) {
  note("setGamma");
  record_.gamma = gamma;
}

void zuRecordingPassSetup::setExposure(float exposure) {
  note("setExposure");
  record_.exposure = exposure;
}

void zuRecordingPassSetup::setShadowFilterMode(int32_t mode) {
  note("setShadowFilterMode");
  record_.shadowFilterMode = mode;
}

void zuRecordingPassSetup::setShadowBlurEnabled(bool enabled) {
  note("setShadowBlurEnabled");
  record_.shadowBlurEnabled = enabled;
}

void zuRecordingPassSetup::setShadows(bool enabled, bool singleCascade) {
  note("setShadows");
  record_.shadows = enabled;
  record_.singleCascade = singleCascade;
}

void zuRecordingPassSetup::setShadowBlur(float limit, float width, float biasScale, const float softShadow[3]) {
  note("setShadowBlur");
  const float values[3] = {limit, width, biasScale};
  copyFloats(record_.shadowBlur, values);
  copyFloats(record_.softShadow, softShadow);
}

void zuRecordingPassSetup::setSwitch(zuPassSwitch which, bool on) {
  // Names are picked by the switch's number, so their order must match the values of zuPassSwitch.
  // Being static literals, they remain valid while the list points to them.
  static const char* const kNames[zuPassSwitchCount] = {
      "setSwitch(BLOOM)", "setSwitch(LENS_FLARE)", "setSwitch(SRAA)", "setSwitch(SS_REFRACTION)",
      "setSwitch(SSS)",   "setSwitch(SSAO)",       "setSwitch(DOF)",  "setSwitch(MOTION_BLUR)"};
  const int32_t index = int32_t(which);
  // Checked before the note, because the number also indexes the names: a switch out of range is
  // neither listed nor stored.
  if (index < 0 || index >= zuPassSwitchCount) return;
  note(kNames[index]);
  record_.switches[index] = on;
}

void zuRecordingPassSetup::setPassFlag(int32_t index, bool on) {
  static const char* const kNames[7] = {"setPassFlag(0)", "setPassFlag(1)", "setPassFlag(2)", "setPassFlag(3)",
                                        "setPassFlag(4)", "setPassFlag(5)", "setPassFlag(6)"};
  // As in setSwitch, a number outside 0 to 6 leaves no trace in the list or the record.
  if (index < 0 || index >= 7) return;
  note(kNames[index]);
  record_.passFlags[index] = on;
}

void zuRecordingPassSetup::setViewCulling(bool on) {
  note("setViewCulling");
  record_.viewCulling = on;
}

void zuRecordingPassSetup::setObjectIdPick(bool on) {
  note("setObjectIdPick");
  record_.objectIdPick = on;
}

void zuRecordingPassSetup::setSkyEnabled(bool on) {
  note("setSkyEnabled");
  record_.sky = on;
}

void zuRecordingPassSetup::setEzRenderingMode(bool on) {
  note("setEzRenderingMode");
  record_.ezRendering = on;
}

// The range is stored even when show is false.
void zuRecordingPassSetup::setHistogram(bool show, float min, float max) {
  note("setHistogram");
  record_.histogram = show;
  record_.histogramRange[0] = min;
  record_.histogramRange[1] = max;
}

void zuRecordingPassSetup::setRenderKind(uint32_t kind, uint32_t param0, uint32_t param1) {
  note("setRenderKind");
  record_.renderKind[0] = kind;
  record_.renderKind[1] = param0;
  record_.renderKind[2] = param1;
}

void zuRecordingPassSetup::setPickerUV(float u, float v) {
  note("setPickerUV");
  record_.picker[0] = u;
  record_.picker[1] = v;
}

void zuRecordingPassSetup::setSceneBounds(const float min[4], const float max[4]) {
  note("setSceneBounds");
  copyFloats(record_.sceneBounds[0], min);
  copyFloats(record_.sceneBounds[1], max);
}

void zuRecordingPassSetup::setShadowColorCorrect(float hue, float saturation, float brightness) {
  note("setShadowColorCorrect");
  const float values[3] = {hue, saturation, brightness};
  copyFloats(record_.shadowColorCorrect, values);
}

void zuRecordingPassSetup::setDenoise(bool enabled, float limit) {
  note("setDenoise");
  record_.denoise = enabled;
  record_.denoiseLimit = limit;
}

void zuRecordingPassSetup::setLightShaft(bool enabled, float start, const float endDensityIntensityDistance[4],
                                         float alpha, float spare) {
  note("setLightShaft");
  record_.lightShaft = enabled;
  record_.lightShaftStart = start;
  copyFloats(record_.lightShaftValues, endDensityIntensityDistance);
  record_.lightShaftAlpha = alpha;
  record_.lightShaftSpare = spare;
}

void zuRecordingPassSetup::setFogLayer(int32_t layer, const zuFogLayerValues& values) {
  note(layer == 0 ? "setFogLayer(0)" : "setFogLayer(1)");
  // The record has two fog slots, so values for any other layer are not kept.
  if (layer == 0 || layer == 1) record_.fog[layer] = values;
}

void zuRecordingPassSetup::setVolumetricFog(const zuVolumetricFogValues& values) {
  note("setVolumetricFog");
  record_.volumetricFog = values;
}

// Not listed, since it only reads. Until setSSAOSettings is called it returns the record's
// starting values. The caller's array needs room for zuSSAOSettingsCount floats.
void zuRecordingPassSetup::getSSAOSettings(float out[zuSSAOSettingsCount]) const {
  std::copy(record_.ssao, record_.ssao + zuSSAOSettingsCount, out);
}

void zuRecordingPassSetup::setSSAOSettings(const float values[zuSSAOSettingsCount]) {
  note("setSSAOSettings");
  copyFloats(record_.ssao, values);
}

void zuRecordingPassSetup::setBloomValues(const float values[7]) {
  note("setBloomValues");
  copyFloats(record_.bloom, values);
}

void zuRecordingPassSetup::setLensFlareColors(const float colors[8][3]) {
  note("setLensFlareColors");
  // Copied one colour at a time, as copyFloats takes a flat array: eight rows of three floats.
  for (int i = 0; i < 8; ++i) copyFloats(record_.lensFlareColors[i], colors[i]);
}

void zuRecordingPassSetup::setBloomQuality(uint32_t quality) {
  note("setBloomQuality");
  record_.bloomQuality = quality;
}

void zuRecordingPassSetup::setGlareType(int32_t type) {
  note("setGlareType");
  record_.glareType = type;
}

void zuRecordingPassSetup::setGlareScale(float scale) {
  note("setGlareScale");
  record_.glareScale = scale;
}

void zuRecordingPassSetup::setGlareBrightScale(float scale) {
  note("setGlareBrightScale");
  record_.glareBrightScale = scale;
}

void zuRecordingPassSetup::setBrightMax(float value) {
  note("setBrightMax");
  record_.brightMax = value;
}

void zuRecordingPassSetup::setSSS(float blurLimit, float width) {
  note("setSSS");
  record_.sssBlurLimit = blurLimit;
  record_.sssWidth = width;
}

void zuRecordingPassSetup::setAOColorBlendRatio(float ratio) {
  note("setAOColorBlendRatio");
  record_.aoColorBlendRatio = ratio;
}

void zuRecordingPassSetup::setFrameTime(int32_t time) {
  note("setFrameTime");
  record_.frameTime = time;
}

void zuRecordingPassSetup::setMotionBlur(uint32_t shutterAngle, uint32_t sampleCount, uint32_t quality,
                                         bool frontBlur) {
  note("setMotionBlur");
  record_.motionBlur[0] = shutterAngle;
  record_.motionBlur[1] = sampleCount;
  record_.motionBlur[2] = quality;
  record_.motionBlurFront = frontBlur;
}

void zuRecordingPassSetup::setDepthOfField(uint32_t mode, float focusPos, float focusRange, float fadeWidth,
                                           float cocSize) {
  note("setDepthOfField");
  record_.dofMode = mode;
  const float values[4] = {focusPos, focusRange, fadeWidth, cocSize};
  copyFloats(record_.dof, values);
}

void zuRecordingPassSetup::setSRAA(float scale, float depthScale, bool enabled) {
  note("setSRAA");
  record_.sraa[0] = scale;
  record_.sraa[1] = depthScale;
  record_.sraaEnabled = enabled;
}

void zuRecordingPassSetup::setLevelOfDetail(int32_t select, float offset, float shadowOffset) {
  note("setLevelOfDetail");
  record_.lodSelect = select;
  record_.lodOffsets[0] = offset;
  record_.lodOffsets[1] = shadowOffset;
}

void zuRecordingPassSetup::setLensDirt(bool enabled, float scale, int32_t index) {
  note("setLensDirt");
  record_.lensDirt = enabled;
  record_.lensDirtScale = scale;
  record_.lensDirtIndex = index;
}

void zuRecordingPassSetup::setColorProfile(zuDevice*, const uint32_t* lut, uint32_t count) {
  note("setColorProfile");
  ++record_.colorProfileUploads;
  record_.colorProfileCount = count;
  // Only the two end words of the table are kept, not the table itself; 256 entries give lut[0]
  // and lut[255]. The test on count matters because count - 1 is unsigned and would wrap to a huge
  // index at zero.
  record_.colorProfileFirst = lut && count ? lut[0] : 0;
  record_.colorProfileLast = lut && count ? lut[count - 1] : 0;
}

// Making a modifier is not listed as a call. The pass keeps ownership of what is returned.
zuStaticModifier* zuRecordingPassSetup::addModifier(int32_t type) {
  // A type without a name is refused before it is used as an index. The names must therefore stay
  // within the ten slots of modifiers_.
  if (!zuRecordingModifier::typeName(type)) return nullptr;
  std::unique_ptr<zuRecordingModifier>& slot = modifiers_[size_t(type)];
  // Adding a type again returns the modifier already there, with its record and counters intact.
  if (!slot) slot = std::make_unique<zuRecordingModifier>(type, this);
  return slot.get();
}

// Never creates a modifier, so a null result for a known type means addModifier was not called for
// it.
const zuRecordingModifier* zuRecordingPassSetup::modifier(int32_t type) const {
  if (!zuRecordingModifier::typeName(type)) return nullptr;
  return modifiers_[size_t(type)].get();
}

}  // namespace zu::gfw
