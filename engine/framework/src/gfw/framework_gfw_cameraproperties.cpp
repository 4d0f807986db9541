/*
 * Publishes the fields of zuCameraParameters as named properties of a zuPostEffectPiece. kRows is
 * the single source: a row gives key, type, kind, byte offset and flags, and the two registrars
 * turn the rows into descriptors for a property table. A property access enters through a getter
 * or setter bound to one row index and ends in readRow or writeRow, which switch on the kind to
 * choose the field type and any side effect. Several keys can share storage, such as a colour and
 * its components, so a write through one shows up in the others.
 */
#include "zu/gfw/cameraproperties.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "zu/amf/posteffectpiece.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"
#include "zu/sg/propertydatabase.h"

namespace zu::gfw {

namespace {

using zu::amf::zuPostEffectPiece;
using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;
namespace Type = zu::sg::zuPropertyType;
using Kind = zuCameraKeyKind;

// offsetof is guaranteed only for standard-layout types. Adding a virtual function or mixed member
// access to the block would stop the build here.
static_assert(std::is_standard_layout_v<zuCameraParameters>, "keys address the block's fields by offset");

// Set on the single-value rows apart from enableGamma and enableSky; compound rows carry no flags
// at all.
constexpr uint32_t kModifiable = zu::sg::zuPropertyFlags::ANIMATABLE;
constexpr uint32_t kNoUiSpec = zu::sg::zuPropertyFlags::HIDDEN;

// Accepts nested designators too, such as toneCurve[1].points[4], and so gives the offset of one
// array element inside the block.
#define AT(field) uint32_t(offsetof(zuCameraParameters, field))

// The initialiser follows the member order of zuCameraKeyRow. The helpers below fix type and kind
// together so that a row can't pair a kind with the wrong property type by accident.
constexpr zuCameraKeyRow row(const char* key, uint8_t type, Kind kind, uint32_t offset, bool checkbox, uint32_t flags) {
  return {key, type, kind, offset, checkbox, flags};
}
// Switches register as INT although readRow delivers them as bools.
constexpr zuCameraKeyRow sw(const char* key, uint32_t at) { return row(key, Type::INT, Kind::SWITCH, at, true, kModifiable); }
// Differs from sw in writeRow: an unreadable value turns the switch off instead of keeping its
// state. The flags are passed in because the rows using it don't share them.
constexpr zuCameraKeyRow top(const char* key, uint32_t at, uint32_t flags) {
  return row(key, Type::INT, Kind::TOP_SWITCH, at, true, flags);
}
// addRow gives this kind no setter, and writeRow ignores it as well.
constexpr zuCameraKeyRow readOnly(const char* key, uint32_t at) {
  return row(key, Type::INT, Kind::READ_ONLY_SWITCH, at, true, kModifiable);
}
constexpr zuCameraKeyRow i32(const char* key, uint32_t at) { return row(key, Type::INT, Kind::INT32, at, false, kModifiable); }
constexpr zuCameraKeyRow u32(const char* key, uint32_t at) { return row(key, Type::INT, Kind::UINT32, at, false, kModifiable); }
constexpr zuCameraKeyRow flt(const char* key, uint32_t at) { return row(key, Type::FLOAT, Kind::FLOAT, at, false, kModifiable); }
// Stored like a plain float, but a kind of its own because a changed coordinate has to raise
// toneCurveChanged.
constexpr zuCameraKeyRow point(const char* key, uint32_t at) {
  return row(key, Type::FLOAT, Kind::CURVE_POINT, at, false, kModifiable);
}
// A kind of its own because the write goes through setToneCurveCount instead of straight into the
// field.
constexpr zuCameraKeyRow count(const char* key, uint32_t at) {
  return row(key, Type::INT, Kind::CURVE_COUNT, at, false, kModifiable);
}
// With flags 0 the whole vector isn't marked animatable, while the rows for its components are.
constexpr zuCameraKeyRow compound(const char* key, Kind kind, uint32_t at) { return row(key, Type::COMPOUND, kind, at, false, 0); }

// A colour or direction and its parts; a range vector (low, middle, high, master) and its parts.
#define XYZ(key, field) \
  compound(key, Kind::FLOAT3, AT(field)), flt(key ".x", AT(field[0])), flt(key ".y", AT(field[1])), flt(key ".z", AT(field[2]))
// Expands to five rows over the same four floats: writing zuCAMERA_GRADE_LIFT_HIGH changes the
// third number that zuCAMERA_GRADE_LIFT returns.
#define RANGES(key, field)                                                                            \
  compound(key, Kind::FLOAT4, AT(field)), flt(key "_LOW", AT(field[0])), flt(key "_MIDDLE", AT(field[1])), \
      flt(key "_HIGH", AT(field[2])), flt(key "_MASTER", AT(field[3]))
// Expands to twelve rows per layer: four for the colour, four for the direction and four single
// numbers. n must be a literal digit, since it is also pasted into the key text.
#define FOG_LAYER(n)                                                                                     \
  XYZ("zuCAMERA_VFOG_LAYER" #n "_COLOR", vlFogColor[n]), XYZ("zuCAMERA_VFOG_LAYER" #n "_DIR", vlFogDir[n]), \
      flt("zuCAMERA_VFOG_LAYER" #n "_FOGDENSITY", AT(vlFogDensity[n])),                                  \
      flt("zuCAMERA_VFOG_LAYER" #n "_FOGFREQUENCY", AT(vlFogFrequency[n])),                              \
      flt("zuCAMERA_VFOG_LAYER" #n "_FOGSHADOWEFFECT", AT(vlFogShadowEffect[n])),                        \
      flt("zuCAMERA_VFOG_LAYER" #n "_FOGSPEED", AT(vlFogSpeed[n]))
// Expands to eleven rows per channel. Points are stored as x, y pairs, so CP23 starts at element 4
// and covers the same four floats as CP2_X, CP2_Y, CP3_X and CP3_Y.
#define CURVE(name, c)                                                                                              \
  count("zuCAMERA_TONECURVE_" name "_COUNT", AT(toneCurve[c].count)),                                              \
      compound("zuCAMERA_TONECURVE_" name "_CP01", Kind::FLOAT4, AT(toneCurve[c].points[0])),                       \
      compound("zuCAMERA_TONECURVE_" name "_CP23", Kind::FLOAT4, AT(toneCurve[c].points[4])),                       \
      point("zuCAMERA_TONECURVE_" name "_CP0_X", AT(toneCurve[c].points[0])),                                      \
      point("zuCAMERA_TONECURVE_" name "_CP0_Y", AT(toneCurve[c].points[1])),                                      \
      point("zuCAMERA_TONECURVE_" name "_CP1_X", AT(toneCurve[c].points[2])),                                      \
      point("zuCAMERA_TONECURVE_" name "_CP1_Y", AT(toneCurve[c].points[3])),                                      \
      point("zuCAMERA_TONECURVE_" name "_CP2_X", AT(toneCurve[c].points[4])),                                      \
      point("zuCAMERA_TONECURVE_" name "_CP2_Y", AT(toneCurve[c].points[5])),                                      \
      point("zuCAMERA_TONECURVE_" name "_CP3_X", AT(toneCurve[c].points[6])),                                      \
      point("zuCAMERA_TONECURVE_" name "_CP3_Y", AT(toneCurve[c].points[7]))
// The eight colours are separate members and not an array, so the digit is pasted into the member
// name as well as the key.
#define LENS_FLARE_COLOR(n) XYZ("zuCAMERA_LENSFLARE_COLOR" #n, lensFlareColor##n)

// Order matters. The first kFirstRegistrarRows rows belong to registerCameraProperties and the
// rest to registerCameraProperties2, so a new row has to go into the right part and the constants
// and counts checked below have to follow. "preset" must come after zuCAMERA_PRESET, whose stored
// descriptor it copies. Rows may share an offset, as the exposure time and the shutter angle do.
constexpr zuCameraKeyRow kRows[] = {
    // The first registrar: the block's core settings.
    top("enableGamma", AT(enableGamma), 0),
    top("enableSky", AT(enableSky), 0),
    top("enableSSR", AT(enableSSRefrection), kModifiable),
    compound("zuCAMERA_PRESET", Kind::PRESET, AT(presetName)),
    compound("preset", Kind::PRESET, AT(presetName)),   // registered as a copy of zuCAMERA_PRESET

    i32("zuCAMERA_SHADOWMAP", AT(shadowMapNum)),
    sw("zuCAMERA_POINTLIGHTSHADOWMAP", AT(enablePointLightShadowMap)),
    sw("zuCAMERA_SHADOWBLUR_ENABLE", AT(enableShadowBlur)),
    flt("zuCAMERA_SHADOWBLUR_LIMIT", AT(shadowBlurLimit)),
    flt("zuCAMERA_SHADOWBLUR_WIDTH", AT(shadowBlurWidth)),
    flt("zuCAMERA_SHADOW_BIAS_SCALE", AT(shadowBiasScale)),
    flt("zuCAMERA_SHADOWCC_HUE", AT(shadowhue)),
    flt("zuCAMERA_SHADOWCC_SATURATION", AT(shadowsaturation)),
    flt("zuCAMERA_SHADOWCC_BRIGHTNESS", AT(shadowbrightness)),

    row("zuCAMERA_IBL_TEXTUREINDEX", Type::INT, Kind::IBL_INDEX, AT(iblTextureIndex), false, kModifiable),
    flt("zuCAMERA_IBL_EXPOSURE", AT(exposure)),
    flt("zuCAMERA_IBL_REFLECTIONINTENSITY", AT(iblReflectionIntensity)),
    flt("zuCAMERA_IBL_AMBIENTINTENSITY", AT(iblAmbientLightIntensity)),
    flt("zuCAMERA_IBL_GLOBALLIGHTINTENSITY", AT(globalLightIntensity)),

    sw("zuCAMERA_BLOOM_ENABLE", AT(enableBloom)),
    u32("zuCAMERA_BLOOM_QUALITY", AT(bloomQuality)),
    flt("zuCAMERA_BLOOM_THRESHOLD", AT(bloomThreshold)),
    flt("zuCAMERA_BLOOM_SCALE", AT(bloomScale)),
    i32("zuCAMERA_BLOOM_GLARETYPE", AT(glareType)),
    flt("zuCAMERA_BLOOM_GLARESCALE", AT(glareScale)),
    flt("zuCAMERA_BLOOM_GLAREBLIGHTSCALE", AT(glareBlightScale)),
    flt("zuCAMERA_BLOOM_BRIGHTMAX", AT(brightMax)),

    sw("zuCAMERA_LENSFLARE_ENABLE", AT(enableLensFlare)),
    flt("zuCAMERA_LENSFLARE_HALO", AT(lensFlareHalo)),
    flt("zuCAMERA_LENSFLARE_OFFSET", AT(lensFlareOffset)),
    flt("zuCAMERA_LENSFLARE_THRESHOLD", AT(lensFlareThreshold)),
    flt("zuCAMERA_LENSFLARE_SCALE", AT(lensFlareScale)),
    flt("zuCAMERA_LENSFLARE_INTENSITY", AT(lensFlareIntensity)),
    LENS_FLARE_COLOR(0),
    LENS_FLARE_COLOR(1),
    LENS_FLARE_COLOR(2),
    LENS_FLARE_COLOR(3),
    LENS_FLARE_COLOR(4),
    LENS_FLARE_COLOR(5),
    LENS_FLARE_COLOR(6),
    LENS_FLARE_COLOR(7),

    sw("zuCAMERA_LENSDIRT_ENABLE", AT(enableLensDirt)),
    flt("zuCAMERA_LENSDIRT_SCALE", AT(lensDirtScale)),

    readOnly("zuCAMERA_SSAO_ENABLE", AT(enableSSAO)),
    flt("zuCAMERA_SSAO_COLORBLENDRATIO", AT(aoColorBlendRatio)),
    flt("zuCAMERA_SSAO_RADIUS", AT(ssaoRadius)),
    flt("zuCAMERA_SSAO_POWER", AT(ssaoPower)),
    flt("zuCAMERA_SSAO_BLURWIDTH", AT(ssaoBlurWidth)),
    flt("zuCAMERA_SSAO_BLURLIMIT", AT(ssaoBlurLimit)),

    readOnly("zuCAMERA_SSS_ENABLE", AT(enableSSS)),
    flt("zuCAMERA_SSS_WIDTH", AT(sssWidth)),
    flt("zuCAMERA_SSS_BLURLIMIT", AT(sssBlurLimit)),

    sw("zuCAMERA_VIGNETTE_ENABLE", AT(vignetteEnable)),
    flt("zuCAMERA_VIGNETTE_START", AT(vignetteStart)),
    flt("zuCAMERA_VIGNETTE_END", AT(vignetteEnd)),
    flt("zuCAMERA_VIGNETTE_POWER", AT(vignettePower)),
    flt("zuCAMERA_VIGNETTE_ALPHA", AT(vignetteAlpha)),

    sw("zuCAMERA_MOTIONBLUR_ENABLE", AT(enableMotionBlur)),
    row("zuCAMERA_MOTIONBLUR_EXPOSURETIME", Type::INT, Kind::EXPOSURE_TIME, AT(motionBlurShutterAngle), false,
        kModifiable | kNoUiSpec),
    u32("zuCAMERA_MOTIONBLUR_SHUTTERANGLE", AT(motionBlurShutterAngle)),
    u32("zuCAMERA_MOTIONBLUR_SAMPLECOUNT", AT(motionBlurSampleCount)),
    u32("zuCAMERA_MOTIONBLUR_QUALITY", AT(motionBlurQuality)),
    sw("zuCAMERA_MOTIONBLUR_FRONTBLUR", AT(motionBlurEnableFrontBlur)),

    sw("zuCAMERA_DOF_ENABLE", AT(enableDOF)),
    flt("zuCAMERA_DOF_FOCUS", AT(dofFocusPos)),
    flt("zuCAMERA_DOF_FOCUSRANGE", AT(dofFocusRange)),
    flt("zuCAMERA_DOF_FADEWIDTH", AT(dofFadeWidth)),
    flt("zuCAMERA_DOF_COCSIZE", AT(dofCocSize)),
    u32("zuCAMERA_DOF_QUALITY", AT(dofQuality)),

    sw("zuCAMERA_GRAIN_ENABLE", AT(enableNoise)),
    flt("zuCAMERA_GRAIN_BLENDRATIO", AT(noiseBlendRatio)),
    flt("zuCAMERA_GRAIN_SCALE", AT(noiseScale)),
    flt("zuCAMERA_GRAIN_LIFT", AT(noiseLift)),

    sw("zuCAMERA_FOG_ENABLE", AT(enableFog)),
    flt("zuCAMERA_FOG_START", AT(fogStart)),
    flt("zuCAMERA_FOG_END", AT(fogEnd)),
    flt("zuCAMERA_FOG_POWER", AT(fogPower)),
    flt("zuCAMERA_FOG_SKYRATIO", AT(fogSkyRatio)),
    flt("zuCAMERA_FOG_INTENSITY", AT(fogIntensity)),
    flt("zuCAMERA_FOG_BLEND", AT(fogBlendRatio)),
    XYZ("zuCAMERA_FOG_COLOR", fogColor),
    flt("zuCAMERA_FOG_HEIGHTSTART", AT(heightFogStart)),
    flt("zuCAMERA_FOG_HEIGHTEND", AT(heightFogEnd)),
    flt("zuCAMERA_FOG_HEIGHTPOWER", AT(heightFogPower)),

    sw("zuCAMERA_HSLFOG_ENABLE", AT(enableHSLFog)),
    flt("zuCAMERA_HSLFOG_START", AT(hslFogStart)),
    flt("zuCAMERA_HSLFOG_END", AT(hslFogEnd)),
    flt("zuCAMERA_HSLFOG_POWER", AT(hslFogPower)),
    flt("zuCAMERA_HSLFOG_SKYRATIO", AT(hslFogSkyRatio)),
    flt("zuCAMERA_HSLFOG_HUE", AT(hslFogHue)),
    flt("zuCAMERA_HSLFOG_SATURATION", AT(hslFogSaturation)),
    flt("zuCAMERA_HSLFOG_BRIGHTNESS", AT(hslFogBrightness)),
    flt("zuCAMERA_HSLFOG_BLEND", AT(hslFogBlendRatio)),
    flt("zuCAMERA_HSLFOG_HEIGHTSTART", AT(hslHeightFogStart)),
    flt("zuCAMERA_HSLFOG_HEIGHTEND", AT(hslHeightFogEnd)),
    flt("zuCAMERA_HSLFOG_HEIGHTPOWER", AT(hslHeightFogPower)),

    // The second registrar: grading, colour correction, rim light, light shafts, volumetric fog,
    // tone curves, radial and directional blur.
    flt("zuCAMERA_GRADE_LOWLIMIT", AT(colorGradeLowLimit)),
    flt("zuCAMERA_GRADE_MIDDLELIMIT", AT(colorGradeMiddleLimit)),
    RANGES("zuCAMERA_GRADE_WHITEPOINT", gradeWhitepoint),
    RANGES("zuCAMERA_GRADE_BLACKPOINT", gradeBlackpoint),
    RANGES("zuCAMERA_GRADE_LIFT", gradeLift),
    RANGES("zuCAMERA_GRADE_GAIN", gradeGain),
    RANGES("zuCAMERA_GRADE_OFFSET", gradeOffset),
    RANGES("zuCAMERA_GRADE_GAMMA", gradeGamma),

    flt("zuCAMERA_COLORCORRECT_LOWLIMIT", AT(colorCorrectLowLimit)),
    flt("zuCAMERA_COLORCORRECT_MIDDLELIMIT", AT(colorCorrectMiddleLimit)),
    RANGES("zuCAMERA_COLORCORRECT_HUE", hue),
    RANGES("zuCAMERA_COLORCORRECT_SATURATION", saturation),
    RANGES("zuCAMERA_COLORCORRECT_BRIGHTNESS", brightness),

    XYZ("zuCAMERA_RIMLIGHT_COLOR", rimLightColor),
    flt("zuCAMERA_RIMLIGHT_INTENSITY", AT(rimLightIntensity)),
    flt("zuCAMERA_RIMLIGHT_RINGRADIUS", AT(rimLightRingRadius)),
    flt("zuCAMERA_RIMLIGHT_RINGDISTANCE", AT(rimLightRingDistance)),
    flt("zuCAMERA_RIMLIGHT_RINGLOOKATOFFSET", AT(rimLightRingLookAtOffset)),
    flt("zuCAMERA_RIMLIGHT_RINGANGLE", AT(rimLightRingAngle)),
    compound("zuCAMERA_RIMLIGHT_SWITCHES", Kind::SWITCH8, AT(rimLightSwitchs)),
    sw("zuCAMERA_RIMLIGHT_SWITCHES_0", AT(rimLightSwitchs[0])),
    sw("zuCAMERA_RIMLIGHT_SWITCHES_1", AT(rimLightSwitchs[1])),
    sw("zuCAMERA_RIMLIGHT_SWITCHES_2", AT(rimLightSwitchs[2])),
    sw("zuCAMERA_RIMLIGHT_SWITCHES_3", AT(rimLightSwitchs[3])),
    sw("zuCAMERA_RIMLIGHT_SWITCHES_4", AT(rimLightSwitchs[4])),
    sw("zuCAMERA_RIMLIGHT_SWITCHES_5", AT(rimLightSwitchs[5])),
    sw("zuCAMERA_RIMLIGHT_SWITCHES_6", AT(rimLightSwitchs[6])),
    sw("zuCAMERA_RIMLIGHT_SWITCHES_7", AT(rimLightSwitchs[7])),

    sw("zuCAMERA_LIGHTSHAFT_ENABLE", AT(enableLightShaft)),
    flt("zuCAMERA_LIGHTSHAFT_START", AT(lightShaftStart)),
    flt("zuCAMERA_LIGHTSHAFT_END", AT(lightShaftEnd)),
    flt("zuCAMERA_LIGHTSHAFT_DENSITY", AT(lightShaftDensity)),
    flt("zuCAMERA_LIGHTSHAFT_INTENSITY", AT(lightShaftIntensity)),
    flt("zuCAMERA_LIGHTSHAFT_DISTANCE", AT(lightShaftDistance)),
    flt("zuCAMERA_LIGHTSHAFT_ALPHA", AT(lightShaftAlpha)),

    sw("zuCAMERA_VFOG_ENABLE", AT(enableVolumetricFog)),
    flt("zuCAMERA_VFOG_FOGSTART", AT(vlFogStart)),
    flt("zuCAMERA_VFOG_FOGEND", AT(vlFogEnd)),
    flt("zuCAMERA_VFOG_FOGPOWER", AT(vlFogPower)),
    flt("zuCAMERA_VFOG_HEIGHTFOGSTART", AT(vlHeightFogStart)),
    flt("zuCAMERA_VFOG_HEIGHTFOGEND", AT(vlHeightFogEnd)),
    flt("zuCAMERA_VFOG_HEIGHTFOGPOWER", AT(vlHeightFogPower)),
    FOG_LAYER(0),
    FOG_LAYER(1),
    FOG_LAYER(2),
    flt("zuCAMERA_VFOG_LIMIT", AT(vlFogLimit)),
    flt("zuCAMERA_VFOG_RATIO", AT(vlFogRatio)),

    CURVE("RED", 0),
    CURVE("GREEN", 1),
    CURVE("BLUE", 2),

    sw("zuCAMERA_RADIAL_BLUR_ENABLE", AT(radialBlurEnable)),
    flt("zuCAMERA_RADIAL_BLUR_INNER_RADIUS", AT(radialBlurInnerRadius)),
    flt("zuCAMERA_RADIAL_BLUR_OUTER_RADIUS", AT(radialBlurOuterRadius)),
    flt("zuCAMERA_RADIAL_BLUR_INNER_SCALE", AT(radialBlurInnerScale)),
    flt("zuCAMERA_RADIAL_BLUR_OUTER_SCALE", AT(radialBlurOuterScale)),

    sw("zuCAMERA_DIRECTIONAL_BLUR_ENABLE", AT(directionalBlurEnable)),
    flt("zuCAMERA_DIRECTIONAL_BLUR_DIR_X", AT(directionalBlurDirX)),
    flt("zuCAMERA_DIRECTIONAL_BLUR_DIR_Y", AT(directionalBlurDirY)),
    flt("zuCAMERA_DIRECTIONAL_BLUR_SCALE", AT(directionalBlurScale)),
    compound("zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE", Kind::MASK_TEXTURE, AT(directionalBlurMaskTexture)),
    flt("zuCAMERA_DIRECTIONAL_BLUR_UV_OFFSET_X", AT(directionalBlurUvOffsetX)),
    flt("zuCAMERA_DIRECTIONAL_BLUR_UV_OFFSET_Y", AT(directionalBlurUvOffsetY)),
    flt("zuCAMERA_DIRECTIONAL_BLUR_UV_SCALE_X", AT(directionalBlurUvScaleX)),
    flt("zuCAMERA_DIRECTIONAL_BLUR_UV_SCALE_Y", AT(directionalBlurUvScaleY)),
};

#undef AT
#undef XYZ
#undef RANGES
#undef FOG_LAYER
#undef CURVE
#undef LENS_FLARE_COLOR

// The accessor table is built for kCameraKeyCount entries, so a differing row count would leave
// rows without accessors or index past the end of kRows.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kCameraKeyCount, "289 camera keys");

// Counts over the half-open range [from, to), evaluated at compile time for the checks below.
constexpr size_t countKind(Kind kind, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) n += kRows[i].kind == kind ? 1 : 0;
  return n;
}
constexpr size_t countType(uint8_t type, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) n += kRows[i].type == type ? 1 : 0;
  return n;
}
// These checks notice a row that lands on the wrong side of the registrar split, which the total
// alone would miss. Curve coordinates count as FLOAT here because their property type is FLOAT.
static_assert(countType(Type::FLOAT, 0, kFirstRegistrarRows) == 86, "86 floats in the first table");
static_assert(countType(Type::COMPOUND, 0, kFirstRegistrarRows) == 11, "nine colours and the two preset keys");
static_assert(countType(Type::INT, kFirstRegistrarRows, kCameraKeyCount) == 15, "12 switches and 3 counts");
static_assert(countType(Type::FLOAT, kFirstRegistrarRows, kCameraKeyCount) == 127, "127 single numbers");
static_assert(countType(Type::COMPOUND, kFirstRegistrarRows, kCameraKeyCount) == 24, "24 multi-value keys");
// Three channels of four points with two coordinates each. A coordinate entered with flt instead
// of point would pass the type counts but fail here.
static_assert(countKind(Kind::CURVE_POINT, 0, kCameraKeyCount) == 24, "24 tone-curve coordinates");

// The cast can come back null, and both readRow and writeRow test for that before they touch the
// parameters.
zuPostEffectPiece* pieceOf(zuMatter* object) { return zuMatter::cast<zuPostEffectPiece>(object); }

// T isn't checked against the row: the caller must pick it from the row's kind. The reference
// points into the live block, so assigning to it changes the effect's parameters directly.
template <class T>
T& fieldOf(zuCameraParameters* block, const zuCameraKeyRow& r) {
  return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(block) + r.offset);
}

zuPackVar stringValue(const zuInternedString& name) {
  const char* text = name.str();
  return zuPackVar::fromWriter([text](zuPackWriter& w) { w.writeString(text, zuPackEncoding::DETECT); });
}

// Builds a new value from the current field on every call. An object that is no zuPostEffectPiece
// gives an empty variable rather than an error.
zuPackVar readRow(const zuCameraKeyRow& r, zuMatter* object) {
  zuPostEffectPiece* fx = pieceOf(object);
  if (!fx) return zuPackVar();
  zuCameraParameters* p = fx->parameters();
  switch (r.kind) {
    case Kind::SWITCH:
    case Kind::TOP_SWITCH:
    case Kind::READ_ONLY_SWITCH: {
      // Read as a byte instead of a bool, so any non-zero content counts as on and the value
      // written is a proper true or false.
      const bool on = fieldOf<uint8_t>(p, r) != 0;
      return zuPackVar::fromWriter([on](zuPackWriter& w) { w.writeBool(on); });
    }
    case Kind::INT32:
    case Kind::IBL_INDEX:
    case Kind::CURVE_COUNT: {
      const int64_t v = fieldOf<int32_t>(p, r);
      return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
    }
    case Kind::UINT32:
    case Kind::EXPOSURE_TIME: {
      // Undoes the factor of 6 between exposure time and shutter angle: 180 reads as 30. The
      // division truncates, so an angle of 200 reads as 33, and writing that 33 back stores 198.
      const uint32_t v = fieldOf<uint32_t>(p, r) / (r.kind == Kind::EXPOSURE_TIME ? 6u : 1u);
      return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeUInt(v); });
    }
    case Kind::FLOAT:
    case Kind::CURVE_POINT: {
      const float v = fieldOf<float>(p, r);
      return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v, zuPackPrecision::SMALLEST); });
    }
    case Kind::FLOAT3:
    case Kind::FLOAT4: {
      // Only the first element is named by the row; the other two or three are reached because the
      // components lie next to each other in the block.
      const float* v = &fieldOf<float>(p, r);
      const uint32_t n = r.kind == Kind::FLOAT3 ? 3 : 4;
      return zuPackVar::fromWriter([v, n](zuPackWriter& w) { w.writeFloatArray(v, n, zuPackPrecision::SMALLEST); });
    }
    case Kind::SWITCH8: {
      // writeBoolArray gets bytes, so the eight bools are copied into a byte buffer first. The
      // lambda holds that buffer by reference and therefore has to run before this case returns.
      uint8_t bytes[8];
      std::memcpy(bytes, &fieldOf<bool>(p, r), sizeof bytes);
      return zuPackVar::fromWriter([&bytes](zuPackWriter& w) { w.writeBoolArray(bytes, 8); });
    }
    case Kind::PRESET:
    case Kind::MASK_TEXTURE:
      return stringValue(fieldOf<zuInternedString>(p, r));
  }
  // Reached only by a kind that has no case above.
  return zuPackVar();
}

// Up to n leading elements of the value; the others keep theirs.
template <class T>
void copyLeading(const zuPackVar& value, T* field, int n) {
  // Room for the largest use, the eight rim light switches; n must not exceed it. The buffer
  // starts with the current values, and only the elements reported by copyTo go back: two numbers
  // 9, 8 written over (1, 2, 3) give (9, 8, 3).
  T given[8];
  std::memcpy(given, field, sizeof(T) * size_t(n));
  const int got = value.copyTo(given, 0, n);
  for (int i = 0; i < got && i < n; ++i) field[i] = given[i];
}

// An empty text clears the texture. A value that is no string falls back to the current name and
// so ends without a change. A refused name is logged and the former texture stays.
void storeMaskTexture(zuInternedString& field, const zuPackVar& value) {
  const char* text = value.toString(field.str());
  if (!text || !*text) {
    field = zuInternedString();
    return;
  }
  // Tested before the name check, so writing back the name already held is accepted silently, with
  // no new interning and no error message.
  if (std::strcmp(text, field.str()) == 0) return;
  if (!zuIsWorkspaceTextureName(text)) {
    zuLogError("<zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE> refused mask texture name '%s': only ws:// names", text);
    return;
  }
  field = zuInternedString(text);
}

// Counterpart of readRow. Most kinds pass the current content as the fallback of the conversion,
// so a value of an unsuitable type leaves the field as it is. Objects of another class are
// ignored.
void writeRow(const zuCameraKeyRow& r, zuMatter* object, const zuPackVar& value) {
  zuPostEffectPiece* fx = pieceOf(object);
  if (!fx) return;
  zuCameraParameters* p = fx->parameters();
  switch (r.kind) {
    case Kind::SWITCH: {
      bool& on = fieldOf<bool>(p, r);
      on = value.toBool(on);
      break;
    }
    case Kind::TOP_SWITCH:
      // The fallback is a fixed false here, so an unreadable value switches the feature off.
      fieldOf<bool>(p, r) = value.toBool(false);
      break;
    case Kind::READ_ONLY_SWITCH:
      break;
    case Kind::INT32: {
      int32_t& v = fieldOf<int32_t>(p, r);
      v = int32_t(value.toInt(v));
      break;
    }
    case Kind::IBL_INDEX: {
      int32_t& v = fieldOf<int32_t>(p, r);
      const int32_t before = v;
      // The old index is kept for comparison: writing the same index again leaves a pending name
      // in place.
      v = int32_t(value.toInt(v));
      // A pending name from a preset would overwrite the index at the next draw.
      if (v != before) fx->setPendingIblName(zuInternedString());
      break;
    }
    case Kind::UINT32: {
      uint32_t& v = fieldOf<uint32_t>(p, r);
      v = uint32_t(value.toUInt(v));
      break;
    }
    case Kind::EXPOSURE_TIME: {
      uint32_t& angle = fieldOf<uint32_t>(p, r);
      // Inverse of the division in readRow: writing 30 stores an angle of 180. Afterwards
      // zuCAMERA_MOTIONBLUR_SHUTTERANGLE shows the new angle, since both rows address the same
      // field.
      angle = uint32_t(value.toUInt(angle / 6u)) * 6u;
      break;
    }
    case Kind::FLOAT: {
      float& v = fieldOf<float>(p, r);
      v = value.toFloat(v);
      break;
    }
    case Kind::CURVE_POINT: {
      float& v = fieldOf<float>(p, r);
      const float before = v;
      v = value.toFloat(before);
      // islessgreater holds only for two ordered, different numbers, so storing the same
      // coordinate again doesn't raise the flag, and a comparison with NaN doesn't either. The
      // flag is only raised here, not cleared.
      if (std::islessgreater(before, v)) p->toneCurveChanged = true;
      break;
    }
    case Kind::CURVE_COUNT: {
      // Recovers the channel from the row's offset. For the GREEN row the distance from toneCurve
      // is one channel size plus the offset of count inside the channel; the integer division
      // drops that remainder and gives 1.
      const int channel = int((r.offset - offsetof(zuCameraParameters, toneCurve)) / sizeof(zuToneCurveChannel));
      p->setToneCurveCount(channel, int32_t(value.toInt(p->toneCurve[channel].count)));
      break;
    }
    case Kind::FLOAT3:
      copyLeading(value, &fieldOf<float>(p, r), 3);
      break;
    case Kind::FLOAT4:
      copyLeading(value, &fieldOf<float>(p, r), 4);
      break;
    case Kind::SWITCH8:
      copyLeading(value, &fieldOf<bool>(p, r), 8);
      break;
    case Kind::PRESET:
      // The name goes through setPreset rather than into the field the row addresses. With an
      // unreadable value setPreset is still called, using the current preset name.
      fx->setPreset(value.toString(p->presetName.str()));
      break;
    case Kind::MASK_TEXTURE:
      storeMaskTexture(fieldOf<zuInternedString>(p, r), value);
      break;
  }
}

// One getter and one setter per row, each bound to its row at compile time.
template <size_t I>
zuPackVar getterOf(zuMatter* object, const zuPropertyDescriptor*) {
  return readRow(kRows[I], object);
}
// Instantiated for read-only rows too, because the table below covers every index; addRow leaves
// those setters out.
template <size_t I>
void setterOf(zuMatter* object, const zuPropertyDescriptor*, const zuPackVar& value) {
  writeRow(kRows[I], object, value);
}

// The descriptor takes bare function pointers, which can't carry a row index. The index is
// therefore baked into a separate function for each row.
struct Accessors {
  zu::sg::zuPropertyGetterFn get;
  zu::sg::zuPropertySetterFn set;
};
template <size_t... I>
constexpr auto accessorTable(std::index_sequence<I...>) {
  // The pack expands in index order, so entry i of the result always belongs to row i of kRows.
  return std::array<Accessors, sizeof...(I)>{Accessors{&getterOf<I>, &setterOf<I>}...};
}
constexpr auto kAccessors = accessorTable(std::make_index_sequence<kCameraKeyCount>());

// The same specification serves every row with the checkbox mark; object and descriptor play no
// part.
zuPackVar checkboxSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::checkbox(); }

// The two switches that carry a label (Shift-JIS, as the tools show it): "ガンマ補正" and "天球表示".
const char* labelOf(const char* key) {
  // Written as byte escapes, the text keeps these bytes whatever encoding the source is compiled
  // with. A hex escape runs on through any hex digit that follows, so a plain digit or a letter
  // from a to f must not be put directly after one.
  if (std::strcmp(key, "enableGamma") == 0) return "\x83\x4b\x83\x93\x83\x7d\x95\xe2\x90\xb3";
  if (std::strcmp(key, "enableSky") == 0) return "\x93\x56\x8b\x85\x95\x5c\x8e\xa6";
  return nullptr;
}

// Builds the descriptor for row i, which must lie below kCameraKeyCount. Specification and label
// are set only where the row calls for them; otherwise the descriptor keeps its own defaults.
void addRow(zu::sg::zuPropertyTable* table, size_t i) {
  const zuCameraKeyRow& r = kRows[i];
  // A null setter is what marks the property as not writable for the SSAO and SSS switches.
  zuPropertyDescriptor d(r.key, r.type, kAccessors[i].get, r.kind == Kind::READ_ONLY_SWITCH ? nullptr : kAccessors[i].set);
  d.flags = r.flags;
  if (r.checkbox) d.uiSpec = checkboxSpec;
  if (const char* label = labelOf(r.key)) d.label = zuInternedString(label);
  table->add(d);
}

}  // namespace

// Returns a bare pointer without a length; the array holds kCameraKeyCount rows and lives for the
// whole run.
const zuCameraKeyRow* zuCameraKeyRows() { return kRows; }

// Registers the first part of kRows in table order. A null table is ignored.
void registerCameraProperties(zu::sg::zuPropertyTable* table) {
  if (!table) return;
  for (size_t i = 0; i < kFirstRegistrarRows; ++i) {
    // This row skips addRow, so its own accessors stay out of the table: the alias uses those
    // bound to zuCAMERA_PRESET. If that key isn't found, no alias is registered.
    if (std::strcmp(kRows[i].key, "preset") == 0) {
      // The alias is the stored descriptor of zuCAMERA_PRESET under another name.
      if (const zuPropertyDescriptor* preset = table->find(zuKey("zuCAMERA_PRESET"))) {
        // Copied before the add below, so the pointer returned by find isn't needed once the table
        // has changed.
        zuPropertyDescriptor alias = *preset;
        alias.name = zuInternedString(kRows[i].key);
        table->add(alias);
      }
      continue;
    }
    addRow(table, i);
  }
}

// Registers the remaining rows, starting exactly where the first registrar stops. It looks up
// nothing in the table and so doesn't depend on the first one having run.
void registerCameraProperties2(zu::sg::zuPropertyTable* table) {
  if (!table) return;
  for (size_t i = kFirstRegistrarRows; i < kCameraKeyCount; ++i) addRow(table, i);
}

bool zuIsWorkspaceTextureName(const char* name) {
  static constexpr char kScheme[] = "ws://";
  if (!name || std::strncmp(name, kScheme, sizeof kScheme - 1) != 0) return false;
  // sizeof counts the terminator, so one is subtracted to skip the five scheme characters. The
  // colon test below has to start from here, because the scheme contains a colon itself.
  const char* path = name + sizeof kScheme - 1;
  if (!*path || *path == '/') return false;
  return !std::strstr(path, "..") && !std::strpbrk(path, "\\:");
}

}  // namespace zu::gfw
