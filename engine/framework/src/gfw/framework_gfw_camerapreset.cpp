/*
 * Reads camera presets from packed dictionaries into zuCameraParameters and holds the text of the
 * default preset. kKeys pairs a key text with a value kind and a field accessor;
 * zuApplyCameraPreset walks that table, hands ordinary values to readKey and treats the two
 * special kinds itself. Values that have no field in the parameters go to zuCameraPresetExtras or
 * to the optional renderer settings. zuPresetPathOf turns a bare name into a path of the form
 * zuLoadCameraPresetFile takes. The default preset text is the one piece of mutable shared state
 * here, and a mutex guards it.
 */
#include "zu/gfw/camerapreset.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/pack/packfile.h"

namespace zu::gfw {

namespace {

// The kind decides both the cast in readKey and the form a value must have. OLD_SHADOW_SWITCH and
// IBL_NAME are no plain field types: zuApplyCameraPreset handles them before readKey is reached.
enum class Kind { FLOAT, INT, UINT, BOOL, FLOAT3, FLOAT4, BOOL8, OLD_SHADOW_SWITCH, IBL_NAME };

// The accessor erases the member's type to void*, so only the table entry ties kind to the real
// type. A FLOAT entry on a bool member would still compile and write a whole float over it. The
// accessor is null for the two special kinds and must not be called for them.
struct PresetKey {
  const char* key;
  Kind kind;
  void* (*field)(zuCameraParameters&);
};

#define ZU_PRESET_KEY(key, kind, member) {key, Kind::kind, [](zuCameraParameters& p) -> void* { return &p.member; }}
// The member name itself becomes the key text, so renaming a member of zuCameraParameters also
// changes the key looked up in preset files, and files written with the former key lose that
// setting. Spellings such as enableSSRefrection belong to the format for this reason. Where key
// and member differ, as with "vlFogDir0" for vlFogDir[0], ZU_PRESET_KEY is used directly.
#define ZU_PRESET_FIELD(member, kind) ZU_PRESET_KEY(#member, kind, member)

// Every key in the order the loader reads them.
const PresetKey kKeys[] = {
    ZU_PRESET_FIELD(lightDirection, FLOAT3),
    ZU_PRESET_FIELD(lightColor, FLOAT3),
    ZU_PRESET_FIELD(lightIntensity, FLOAT),
    {"enableShadowMap", Kind::OLD_SHADOW_SWITCH, nullptr},
    ZU_PRESET_FIELD(shadowMapNum, INT),
    ZU_PRESET_FIELD(enablePointLightShadowMap, BOOL),
    ZU_PRESET_FIELD(enableSpecular, BOOL),
    ZU_PRESET_FIELD(enableIBL, BOOL),
    ZU_PRESET_FIELD(enableSky, BOOL),
    ZU_PRESET_FIELD(enableFXAA, BOOL),
    ZU_PRESET_FIELD(enableBloom, BOOL),
    ZU_PRESET_FIELD(enableLensFlare, BOOL),
    ZU_PRESET_FIELD(enableSSRefrection, BOOL),
    ZU_PRESET_FIELD(enableSSS, BOOL),
    ZU_PRESET_FIELD(enableSSAO, BOOL),
    ZU_PRESET_FIELD(exposure, FLOAT),
    ZU_PRESET_FIELD(bloomThreshold, FLOAT),
    ZU_PRESET_FIELD(bloomScale, FLOAT),
    ZU_PRESET_FIELD(lensFlareHalo, FLOAT),
    ZU_PRESET_FIELD(lensFlareOffset, FLOAT),
    ZU_PRESET_FIELD(lensFlareThreshold, FLOAT),
    ZU_PRESET_FIELD(lensFlareScale, FLOAT),
    ZU_PRESET_FIELD(lensFlareIntensity, FLOAT),
    ZU_PRESET_FIELD(lensFlareColor0, FLOAT3),
    ZU_PRESET_FIELD(lensFlareColor1, FLOAT3),
    ZU_PRESET_FIELD(lensFlareColor2, FLOAT3),
    ZU_PRESET_FIELD(lensFlareColor3, FLOAT3),
    ZU_PRESET_FIELD(lensFlareColor4, FLOAT3),
    ZU_PRESET_FIELD(lensFlareColor5, FLOAT3),
    ZU_PRESET_FIELD(lensFlareColor6, FLOAT3),
    ZU_PRESET_FIELD(lensFlareColor7, FLOAT3),
    ZU_PRESET_FIELD(enableLensDirt, BOOL),
    ZU_PRESET_FIELD(lensDirtScale, FLOAT),
    ZU_PRESET_FIELD(bloomQuality, UINT),
    ZU_PRESET_FIELD(glareType, INT),
    ZU_PRESET_FIELD(glareScale, FLOAT),
    ZU_PRESET_FIELD(glareBlightScale, FLOAT),
    ZU_PRESET_FIELD(colorCorrectLowLimit, FLOAT),
    ZU_PRESET_FIELD(colorCorrectMiddleLimit, FLOAT),
    ZU_PRESET_FIELD(colorGradeLowLimit, FLOAT),
    ZU_PRESET_FIELD(colorGradeMiddleLimit, FLOAT),
    ZU_PRESET_FIELD(hue, FLOAT4),
    ZU_PRESET_FIELD(saturation, FLOAT4),
    ZU_PRESET_FIELD(brightness, FLOAT4),
    ZU_PRESET_FIELD(vignetteEnable, BOOL),
    ZU_PRESET_FIELD(vignetteStart, FLOAT),
    ZU_PRESET_FIELD(vignetteEnd, FLOAT),
    ZU_PRESET_FIELD(vignettePower, FLOAT),
    ZU_PRESET_FIELD(vignetteAlpha, FLOAT),
    ZU_PRESET_FIELD(brightMax, FLOAT),
    ZU_PRESET_FIELD(sssWidth, FLOAT),
    ZU_PRESET_FIELD(sssBlurLimit, FLOAT),
    ZU_PRESET_FIELD(aoColorBlendRatio, FLOAT),
    ZU_PRESET_FIELD(gradeWhitepoint, FLOAT4),
    ZU_PRESET_FIELD(gradeBlackpoint, FLOAT4),
    ZU_PRESET_FIELD(gradeLift, FLOAT4),
    ZU_PRESET_FIELD(gradeGain, FLOAT4),
    ZU_PRESET_FIELD(gradeOffset, FLOAT4),
    ZU_PRESET_FIELD(gradeGamma, FLOAT4),
    ZU_PRESET_FIELD(enableMotionBlur, BOOL),
    ZU_PRESET_FIELD(dofFocusPos, FLOAT),
    ZU_PRESET_FIELD(dofFocusRange, FLOAT),
    ZU_PRESET_FIELD(dofFadeWidth, FLOAT),
    ZU_PRESET_FIELD(dofCocSize, FLOAT),
    ZU_PRESET_FIELD(enableDOF, BOOL),
    ZU_PRESET_FIELD(fogColor, FLOAT3),
    ZU_PRESET_FIELD(fogStart, FLOAT),
    ZU_PRESET_FIELD(fogEnd, FLOAT),
    ZU_PRESET_FIELD(fogPower, FLOAT),
    ZU_PRESET_FIELD(fogSkyRatio, FLOAT),
    ZU_PRESET_FIELD(fogIntensity, FLOAT),
    ZU_PRESET_FIELD(fogBlendRatio, FLOAT),
    ZU_PRESET_FIELD(heightFogStart, FLOAT),
    ZU_PRESET_FIELD(heightFogEnd, FLOAT),
    ZU_PRESET_FIELD(heightFogPower, FLOAT),
    ZU_PRESET_FIELD(enableFog, BOOL),
    ZU_PRESET_FIELD(shadowhue, FLOAT),
    ZU_PRESET_FIELD(shadowsaturation, FLOAT),
    ZU_PRESET_FIELD(shadowbrightness, FLOAT),
    ZU_PRESET_FIELD(ssaoRadius, FLOAT),
    ZU_PRESET_FIELD(ssaoPower, FLOAT),
    ZU_PRESET_FIELD(ssaoBlurWidth, FLOAT),
    ZU_PRESET_FIELD(ssaoBlurLimit, FLOAT),
    ZU_PRESET_FIELD(hslFogStart, FLOAT),
    ZU_PRESET_FIELD(hslFogEnd, FLOAT),
    ZU_PRESET_FIELD(hslFogPower, FLOAT),
    ZU_PRESET_FIELD(hslFogSkyRatio, FLOAT),
    ZU_PRESET_FIELD(hslFogHue, FLOAT),
    ZU_PRESET_FIELD(hslFogSaturation, FLOAT),
    ZU_PRESET_FIELD(hslFogBrightness, FLOAT),
    ZU_PRESET_FIELD(hslFogBlendRatio, FLOAT),
    ZU_PRESET_FIELD(hslHeightFogStart, FLOAT),
    ZU_PRESET_FIELD(hslHeightFogEnd, FLOAT),
    ZU_PRESET_FIELD(hslHeightFogPower, FLOAT),
    ZU_PRESET_FIELD(enableHSLFog, BOOL),
    ZU_PRESET_FIELD(iblTextureIndex, INT),
    {"iblTextureName", Kind::IBL_NAME, nullptr},
    ZU_PRESET_FIELD(iblReflectionIntensity, FLOAT),
    ZU_PRESET_FIELD(iblAmbientLightIntensity, FLOAT),
    ZU_PRESET_FIELD(globalLightIntensity, FLOAT),
    ZU_PRESET_FIELD(directionalLightIntesnsityScale, FLOAT),
    ZU_PRESET_FIELD(pointLightIntesnsityScale, FLOAT),
    ZU_PRESET_FIELD(areaLightIntesnsityScale, FLOAT),
    ZU_PRESET_FIELD(spotLightIntesnsityScale, FLOAT),
    ZU_PRESET_FIELD(iesLightIntesnsityScale, FLOAT),
    ZU_PRESET_FIELD(projectiveSpotLightIntesnsityScale, FLOAT),
    ZU_PRESET_FIELD(dofQuality, UINT),
    ZU_PRESET_FIELD(motionBlurShutterAngle, UINT),
    ZU_PRESET_FIELD(motionBlurSampleCount, UINT),
    ZU_PRESET_FIELD(motionBlurQuality, UINT),
    ZU_PRESET_FIELD(motionBlurEnableFrontBlur, BOOL),
    ZU_PRESET_FIELD(enableDenoise, BOOL),
    ZU_PRESET_FIELD(denoiseLimit, FLOAT),
    ZU_PRESET_FIELD(enableNoise, BOOL),
    ZU_PRESET_FIELD(noiseBlendRatio, FLOAT),
    ZU_PRESET_FIELD(noiseScale, FLOAT),
    ZU_PRESET_FIELD(noiseLift, FLOAT),
    ZU_PRESET_FIELD(cameraNearClip, FLOAT),
    ZU_PRESET_FIELD(cameraFarClip, FLOAT),
    ZU_PRESET_FIELD(enableShadowBlur, BOOL),
    ZU_PRESET_FIELD(shadowBlurLimit, FLOAT),
    ZU_PRESET_FIELD(shadowBlurWidth, FLOAT),
    ZU_PRESET_FIELD(shadowBiasScale, FLOAT),
    ZU_PRESET_FIELD(rimLightColor, FLOAT3),
    ZU_PRESET_FIELD(rimLightIntensity, FLOAT),
    ZU_PRESET_FIELD(rimLightRingRadius, FLOAT),
    ZU_PRESET_FIELD(rimLightRingDistance, FLOAT),
    ZU_PRESET_FIELD(rimLightRingLookAtOffset, FLOAT),
    ZU_PRESET_FIELD(rimLightRingAngle, FLOAT),
    ZU_PRESET_FIELD(rimLightSwitchs, BOOL8),
    ZU_PRESET_FIELD(enableLightShaft, BOOL),
    ZU_PRESET_FIELD(lightShaftStart, FLOAT),
    ZU_PRESET_FIELD(lightShaftEnd, FLOAT),
    ZU_PRESET_FIELD(lightShaftDensity, FLOAT),
    ZU_PRESET_FIELD(lightShaftIntensity, FLOAT),
    ZU_PRESET_FIELD(lightShaftDistance, FLOAT),
    ZU_PRESET_FIELD(lightShaftAlpha, FLOAT),
    ZU_PRESET_FIELD(enableSRAA, BOOL),
    ZU_PRESET_FIELD(sraaScale, FLOAT),
    ZU_PRESET_FIELD(sraaDepthScale, FLOAT),
    ZU_PRESET_FIELD(enableVolumetricFog, BOOL),
    ZU_PRESET_FIELD(vlFogStart, FLOAT),
    ZU_PRESET_FIELD(vlFogEnd, FLOAT),
    ZU_PRESET_FIELD(vlFogPower, FLOAT),
    ZU_PRESET_FIELD(vlHeightFogStart, FLOAT),
    ZU_PRESET_FIELD(vlHeightFogEnd, FLOAT),
    ZU_PRESET_FIELD(vlHeightFogPower, FLOAT),
    ZU_PRESET_KEY("vlFogColor[0]", FLOAT3, vlFogColor[0]),
    ZU_PRESET_KEY("vlFogDir0", FLOAT3, vlFogDir[0]),
    ZU_PRESET_KEY("vlFogSpeed[0]", FLOAT, vlFogSpeed[0]),
    ZU_PRESET_KEY("vlFogFrequency[0]", FLOAT, vlFogFrequency[0]),
    ZU_PRESET_KEY("vlFogDensity[0]", FLOAT, vlFogDensity[0]),
    ZU_PRESET_KEY("vlFogShadowEffect[0]", FLOAT, vlFogShadowEffect[0]),
    ZU_PRESET_KEY("vlFogColor[1]", FLOAT3, vlFogColor[1]),
    ZU_PRESET_KEY("vlFogDir1", FLOAT3, vlFogDir[1]),
    ZU_PRESET_KEY("vlFogSpeed[1]", FLOAT, vlFogSpeed[1]),
    ZU_PRESET_KEY("vlFogFrequency[1]", FLOAT, vlFogFrequency[1]),
    ZU_PRESET_KEY("vlFogDensity[1]", FLOAT, vlFogDensity[1]),
    ZU_PRESET_KEY("vlFogShadowEffect[1]", FLOAT, vlFogShadowEffect[1]),
    ZU_PRESET_KEY("vlFogColor[2]", FLOAT3, vlFogColor[2]),
    ZU_PRESET_KEY("vlFogDir2", FLOAT3, vlFogDir[2]),
    ZU_PRESET_KEY("vlFogSpeed[2]", FLOAT, vlFogSpeed[2]),
    ZU_PRESET_KEY("vlFogFrequency[2]", FLOAT, vlFogFrequency[2]),
    ZU_PRESET_KEY("vlFogDensity[2]", FLOAT, vlFogDensity[2]),
    ZU_PRESET_KEY("vlFogShadowEffect[2]", FLOAT, vlFogShadowEffect[2]),
    ZU_PRESET_FIELD(vlFogLimit, FLOAT),
    ZU_PRESET_FIELD(vlFogRatio, FLOAT),
    ZU_PRESET_FIELD(lodOffset, FLOAT),
    ZU_PRESET_FIELD(shadowLodOffset, FLOAT),
};

#undef ZU_PRESET_FIELD
#undef ZU_PRESET_KEY

// Bools count as numbers, so true can fill an INT or FLOAT field; a value of another type, such as
// a string, leaves the field alone.
bool isNumber(const zuPackVar& v) { return v.isBool() || v.isFixed() || v.isFloat(); }

// Fills as many leading elements as the list holds (up to `count`); elements that are no number
// keep their value.
template <class T, class Convert>
void readArray(const zuPackVar& v, T* out, int count, Convert convert) {
  // A value that is neither a list nor an array, such as a single number, changes nothing, not
  // even the first element.
  if (!v.isList() && !v.isArray()) return;
  if (v.isArray()) {
    // The buffer sets the upper bound for count: callers pass 3, 4 or 8. Starting from the current
    // values means an element that copyTo leaves unwritten goes back unchanged.
    T copy[8];
    for (int i = 0; i < count; ++i) copy[i] = out[i];
    const int n = v.copyTo(copy, 0, count);
    for (int i = 0; i < n && i < count; ++i) out[i] = copy[i];
    return;
  }
  // The index advances past elements that are no number too, so positions hold: [1, "x", 3] read
  // over (7, 8, 9) gives (1, 8, 3).
  int i = 0;
  for (zuPackVar e = v.begin(); e.isok() && i < count; e = e.next(), ++i)
    if (isNumber(e)) out[i] = convert(e, out[i]);
}

// The field pointer must come from the same PresetKey as the kind. A value of the wrong type is
// skipped without a log entry, so the parameter keeps what the caller put there before loading.
void readKey(const zuPackVar& v, Kind kind, void* field) {
  switch (kind) {
    case Kind::FLOAT:
      if (isNumber(v)) *static_cast<float*>(field) = v.toFloat();
      break;
    case Kind::INT:
      if (isNumber(v)) *static_cast<int32_t*>(field) = int32_t(v.toInt());
      break;
    case Kind::UINT:
      if (isNumber(v)) *static_cast<uint32_t*>(field) = uint32_t(v.toUInt());
      break;
    case Kind::BOOL:
      if (isNumber(v)) *static_cast<bool*>(field) = v.toBool();
      break;
    case Kind::FLOAT3:
    case Kind::FLOAT4:
      readArray(v, static_cast<float*>(field), kind == Kind::FLOAT3 ? 3 : 4,
                [](const zuPackVar& e, float d) { return e.toFloat(d); });
      break;
    case Kind::BOOL8:
      readArray(v, static_cast<bool*>(field), 8, [](const zuPackVar& e, bool d) { return e.toBool(d); });
      break;
    // Reached by the two special kinds, which have no field to write.
    default:
      break;
  }
}

// Held by both the setter and the getter, so a reader can't see a half-written text.
std::mutex defaultPresetLock;
char defaultPreset[512] = {};

}  // namespace

// Overlays a preset on what params already holds: keys absent from the file keep the caller's
// values, so defaults have to be in place before the call. A false return comes before the first
// write, which leaves params, rendererSettings and extras as they were. fileName serves only the
// warning and may be null.
bool zuApplyCameraPreset(const zuPackVar& root, const char* fileName, zuCameraParameters& params,
                         zuRendererSettings* rendererSettings, zuCameraPresetExtras& extras) {
  // The file is outside data: only a well-formed dictionary is read.
  if (!root.isDict() || !root.validate()) return false;
  // Built after validate has accepted the root; the lookups below all go through this one index.
  zuPackDictIndex keys(root);
  const auto find = [&keys](const char* key) { return keys.find(zuKey(key)); };

  const zuPackVar exposureTime = find("motionBlurExposureTime");
  if (exposureTime.isok()) {
    zuLogWarn("プリセットファイル(%s)は形式が古いため将来一部のパラメータが読み込めなくなる可能性があります。"
              "プリセットを再保存してください。",
              fileName ? fileName : "");
    // A non-integer value is read as an integer all the same.
    if (!exposureTime.isFixed()) zuLogError("<DEBUG_ASSERT> var.isFixed()");
    // The old exposure time converts to a shutter angle by a factor of 6, so 30 becomes 180. This
    // runs before the table loop, so a motionBlurShutterAngle key in the same file overrides the
    // converted value.
    params.motionBlurShutterAngle = uint32_t(exposureTime.toUInt()) * 6u;
  }

  // -1 stands for "no old switch read" and keeps the step after the loop from touching
  // shadowMapNum.
  int32_t oldShadowSwitch = -1;
  // Cleared first so that a file without the key yields an empty name instead of one left from an
  // earlier preset.
  extras.iblTextureName.clear();
  for (const PresetKey& k : kKeys) {
    const zuPackVar v = find(k.key);
    if (!v.isok()) continue;
    if (k.kind == Kind::OLD_SHADOW_SWITCH) {
      if (isNumber(v)) {
        oldShadowSwitch = int32_t(v.toInt());
        params.enableShadowMap = oldShadowSwitch != 0;
      }
    } else if (k.kind == Kind::IBL_NAME) {
      // A null from toString becomes the empty name, so the assignment doesn't see a null pointer.
      const char* name = v.toString(nullptr);
      extras.iblTextureName = name ? name : "";
    } else {
      readKey(v, k.kind, k.field(params));
    }
  }
  // Applied after the loop because shadowMapNum is itself a key in the table: the old switch wins
  // over it. With enableShadowMap 1 and shadowMapNum 4 in one file the result is 2; with
  // enableShadowMap 0 it is 0.
  if (oldShadowSwitch != -1) params.shadowMapNum = oldShadowSwitch != 0 ? 2 : 0;

  if (rendererSettings) {
    // The settings hold their flags as uint8_t, so the result is stored as exactly 1 or 0. A key
    // that is missing or no number leaves the flag alone.
    const auto flag = [&find](const char* key, uint8_t& out) {
      const zuPackVar v = find(key);
      if (isNumber(v)) out = v.toBool() ? 1 : 0;
    };
    flag("enableEzRenderingMode", rendererSettings->enableEzRenderingMode);
    flag("enableRenderAABB", rendererSettings->enableRenderAABB);
    flag("enableTestPrimitives", rendererSettings->enableTestPrimitives);
    flag("enableTestFloor", rendererSettings->enableTestFloor);
    const zuPackVar floor = find("floorHeight");
    if (isNumber(floor)) rendererSettings->floorHeight = floor.toFloat();
  }

  const zuPackVar curve = find("tonecurve");
  // The curve outlives this call in extras, while the pack file it comes from is a local of
  // zuLoadCameraPresetFile; hence a memory copy is stored rather than the variable itself. Without
  // the key, an empty variable replaces an earlier curve.
  extras.toneCurve = curve.isok() ? curve.copyToMemory() : zuPackVar();
  return true;
}

// Gives the table's keys in reading order, special kinds included. Keys looked up outside the
// table, such as motionBlurExposureTime, floorHeight and tonecurve, are not in the list. The
// pointers refer to string literals and stay valid for the whole run.
std::vector<const char*> zuCameraPresetKeys() {
  std::vector<const char*> keys;
  for (const PresetKey& k : kKeys) keys.push_back(k.key);
  return keys;
}

bool zuLoadCameraPresetFile(const char* path, zuCameraParameters& params, zuRendererSettings* rendererSettings,
                            zuCameraPresetExtras& extras) {
  if (!path || !*path) return false;
  char absolute[zuPath::kCapacity];
  if (!zuPath::absolute(absolute, path, sizeof absolute)) return false;
  // Four more bytes for ".zpk"; the terminator is already counted in kCapacity.
  char pack[zuPath::kCapacity + 4];
  std::snprintf(pack, sizeof pack, "%s.zpk", absolute);
  zuPackFile file;
  // The result of load isn't examined here; the dictionary test in zuApplyCameraPreset decides
  // whether the file is usable.
  file.load(pack);
  const char* name = zuPath::fileName(path);
  if (!zuApplyCameraPreset(file.root(), name, params, rendererSettings, extras)) return false;
  // Cuts at the first dot, not the last, so "night.v2.yaml" yields the preset name "night".
  const char* dot = std::strchr(name, '.');
  extras.presetName.assign(name, dot ? size_t(dot - name) : std::strlen(name));
  return true;
}

// Accepts a name that can be put between the preset directory and the extension without leaving
// that directory. Single dots pass, but two in a row are refused anywhere, even in "a..b".
bool zuIsBarePresetName(const char* name) {
  if (!name || !*name) return false;
  if (std::strpbrk(name, "/\\:") || std::strstr(name, "..")) return false;
  // Prefix and extension take 18 characters; the strict comparison leaves room for the terminator.
  return std::strlen(name) + std::strlen("ws://presets/.yaml") < zuPath::kCapacity;
}

// A refused name gives an empty string, which zuLoadCameraPresetFile in turn rejects, so a caller
// may pass the result straight on.
std::string zuPresetPathOf(const char* name) {
  if (!zuIsBarePresetName(name)) {
    zuLogError("<zuPostEffectPiece::loadPreset()> refused preset name '%s'", name ? name : "");
    return {};
  }
  return std::string("ws://presets/") + name + ".yaml";
}

// Fills the channels in the order red, green, blue. A channel whose key is missing or holds no
// list keeps its former points and count.
void zuReadToneCurve(const zuPackVar& curve, zuToneCurveChannel channels[3]) {
  static const char* const kChannels[3] = {"red", "green", "blue"};
  for (int c = 0; c < 3; ++c) {
    const zuPackVar points = curve.findValue(kChannels[c]);
    if (!points.isList()) continue;
    zuToneCurveChannel& channel = channels[c];
    int32_t count = 0;
    // Points beyond kMaxPoints are ignored, so the count stored below can't exceed the capacity.
    for (zuPackVar p = points.begin(); p.isok() && count < zuToneCurveChannel::kMaxPoints; p = p.next(), ++count) {
      // Coordinates lie interleaved: point 2 occupies elements 4 and 5. A coordinate that can't be
      // read becomes 0, yet the point still counts.
      channel.points[2 * count] = p.findValue("cx").toFloat(0.0f);
      channel.points[2 * count + 1] = p.findValue("cy").toFloat(0.0f);
    }
    channel.count = count;
  }
}

// A null text clears the default. Longer texts are cut to 511 bytes plus the terminator.
void setDefaultCameraPreset(const char* text) {
  std::lock_guard<std::mutex> hold(defaultPresetLock);
  std::snprintf(defaultPreset, sizeof defaultPreset, "%s", text ? text : "");
}

std::string getDefaultCameraPreset() {
  std::lock_guard<std::mutex> hold(defaultPresetLock);
  // The returned string is built before the lock is released, so the caller owns a copy that later
  // calls to the setter don't affect.
  return defaultPreset;
}

// Takes the first .yaml entry the iterator delivers, in whatever order that is, and strips it at
// the first dot just as the loader does for presetName. Without a match the result is empty.
std::string zuFindDefaultPresetName() {
  zuDirectoryIterator it("ws://presets/", "*.yaml", false);
  const char* first = it.next(false);
  if (!first) return {};
  const char* name = zuPath::fileName(first);
  const char* dot = std::strchr(name, '.');
  return std::string(name, dot ? size_t(dot - name) : std::strlen(name));
}

}  // namespace zu::gfw
