// The runtime settings panel: the engine's own controls of "tweakui" (renderer switches and output
// channel, the current camera's light, shadow and level-of-detail parameters, animation and effect
// switches, the camera preset, the material test object and a few actions). Built per engine build:
// the TOV_RODUVA panel has the frame-rate cap at its head, the time scale twice, a pixel-format check
// and no output channel, texture-size, shadow-map or level-of-detail controls.
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/tov/src/tov_actormarkers.h"
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_tweaksettings.h"
#include "runtime/tov/src/tov_tweakui.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/pack/packwriter.h"
#include "zu/phy/world.h"
#include "zu/sg/traverser.h"
#include "zu/zvk/zvk.h"

namespace tov {

namespace {

// Enough for these values: each is a number on its own and no other data is published through it.
constexpr auto kTweakRelaxed = std::memory_order_relaxed;

// Indexed by OutputType, in parallel with kOutputTypeViews. A new channel needs an entry at the
// same position in both tables; the assert in declare compares only this one with the enum.
const char* const kOutputTypeNames[] = {"FINAL",  "ALBEDO",       "NORMAL",    "ROUGHNESS",   "METALLIC",
                                        "SSAO",   "STATICAO",     "SHADOW",    "STATICSHADOW", "EMISSIVE",
                                        "GBUFFERMASK", "COLORONLYMASK", "ALPHAOBJECT", "DEPTH"};
// The renderer's view number for each channel: index 3, ROUGHNESS, gives 27.
const uint32_t kOutputTypeViews[] = {0, 1, 12, 27, 26, 5, 28, 23, 24, 34, 29, 32, 31, 6};
// The position of an item is the number that getValues reports and setValues stores as
// shadowMapNum.
const char* const kShadowItems[] = {"影なし", "シングル影", "カスケード影"};
#if !defined(TOV_RODUVA)
// The position is the value of lodSelect, so the order of the items must not change: 0 is
// automatic, 1 to 3 force levels 0 to 2.
const char* const kLodItems[] = {"auto (距離によるLOD)", "high (強制 Level 0)", "middle (強制 Level 1)",
                                 "low (強制 Level 2)"};
#endif
// The bounds in these option strings go out with the declaration only. The set path does not read
// them, so a limit that must hold has to be coded in setValues as well, as it is for the time
// scale.
const char* const kRangeUnit = "{\"step\": 0.01, \"min_bound\": 0, \"max_bound\": 1.0}";
const char* const kScaleOptions = "{\"step\": 0.01, \"min_bound\": 0.01}";
const char* const kRotationOptions = "{\"step\": 0.01, \"min_bound\": -180.0, \"max_bound\": 180.0}";
const char* const kTenOptions = "{\"min_bound\": 0, \"max_bound\": 10}";
const char* const kLodOffsetOptions = "{\"min_bound\": -3.0, \"max_bound\": 3.0}";
constexpr int kTimeRecordPort = 42834;

// The conversions of "set": a key that is absent or of another type reads as nothing.
bool readBool(const zuPackVar& v, bool* out) {
  // find gives a value without a cursor for an absent key. Returning false here leaves *out alone,
  // so the caller keeps its present setting.
  if (!v.cursor()) return false;
  if (v.isBool() || v.isFixed()) {
    *out = v.toInt(0) != 0;
    return true;
  }
  // Compared as a float, not truncated first: 0.5 turns a switch on, although readInt would read
  // it as 0.
  if (v.isFloat()) {
    *out = v.toDouble(0.0) != 0.0;
    return true;
  }
  return false;
}

bool readInt(const zuPackVar& v, int64_t* out) {
  if (!v.cursor()) return false;
  if (v.isBool() || v.isFixed()) {
    *out = v.toInt(0);
    return true;
  }
  if (v.isFloat()) {
    const double d = v.toDouble(0.0);
    // The negated comparison also catches a NaN, and the bound just below 2^63 keeps the cast
    // defined.
    if (!(std::fabs(d) < 9.2e18)) return false;
    *out = int64_t(d);
    return true;
  }
  return false;
}

// No range or NaN test is made here; a caller that needs one adds it, as setValues does for the
// time scale and the two actor scales.
bool readFloat(const zuPackVar& v, float* out) {
  if (!v.cursor()) return false;
  if (v.isBool() || v.isFixed() || v.isFloat()) {
    *out = float(v.toDouble(0.0));
    return true;
  }
  return false;
}

// A switch byte of the renderer settings.
void setSwitch(const zuPackVar& params, const char* key, uint8_t* field) {
  bool on = false;
  if (field && readBool(params.find(zuKey(key)), &on)) *field = on ? 1 : 0;
}
void setFloat(const zuPackVar& params, const char* key, float* field) {
  float value = 0;
  if (field && readFloat(params.find(zuKey(key)), &value)) *field = value;
}
// Elements 0 to 2 of a list, each on its own.
void setTriple(const zuPackVar& params, const char* key, float* field) {
  const zuPackVar list = params.find(zuKey(key));
  if (!field || !list.cursor() || !list.isList()) return;
  for (int i = 0; i < 3; ++i) {
    float value = 0;
    if (readFloat(list.at(i), &value)) field[i] = value;
  }
}

void writeBoolItem(zuPackWriter& w, const char* key, bool on) {
  w.writeKey(zuKey(key));
  w.writeBool(on);
}
void writeFloatItem(zuPackWriter& w, const char* key, float value) {
  w.writeKey(zuKey(key));
  w.writeFloat(value);
}
void writeTripleItem(zuPackWriter& w, const char* key, const float* values) {
  w.writeKey(zuKey(key));
  w.writeFloatArray(values, 3);
}

// Null while there is no renderer. getValues then leaves the renderer's keys out, and setValues
// skips them.
zu::gfw::zuRendererSettings* tweakRendererSettings(tovInstanceData* in) {
  return in->m.renderer ? in->m.renderer->getSettings() : nullptr;
}

// The post-effect piece on the node of the instance's current camera, or null.
zu::amf::zuPostEffectPiece* currentPostEffect(tovInstanceData* in) {
  zu::gfw::zuCameraPiece* camera = in->m.frameCamera.get();
  zu::sg::zuNode* node = camera ? camera->owner() : nullptr;
  return node ? node->getPiece<zu::amf::zuPostEffectPiece>() : nullptr;
}

// Calls `each` on the spot for the actors below the scene root and keeps no copy of it, so a
// lambda may refer to the caller's locals. Without a scene manager or root it does nothing.
template <class F>
void forEachActor(tovInstanceData* in, F&& each) {
  zu::sg::zuNode* root = in->m.sceneManager ? in->m.sceneManager->getRoot() : nullptr;
  if (!root) return;
  zu::sg::zuTraverser walk(root);
  while (zu::amf::zuActorPiece* actor = walk.nextPiece<zu::amf::zuActorPiece>()) each(actor);
}

#if defined(TOV_RODUVA)
// Every format the device knows, as a sampled texture and as a render target.
void logFormatSupport(tovInstanceData* in) {
  zvkInstanceData* device = in->m.renderer ? in->m.renderer->getZvkInstance() : nullptr;
  zuLogInfo(">>>>>>>>> CHECK FORMAT SUPPORT >>>>>>>>>");
  // The device test sits in the loop condition, so without a device only the two marker lines are
  // logged.
  for (int32_t f = 0; device && f < zvkFORMAT_COUNT; ++f) {
    zvkTextureDesc desc{};
    desc.code = 5400;
    desc.format = zvkFormat(f);
    desc.extent = {4, 4, 1};
    desc.mipLevels = 1;
    desc.arrayLayers = 1;
    // Asked before usage is set, with the zeroed flags of the initialiser; the same description is
    // then asked again as an attachment. The two calls must stay in this order.
    const bool sampled = zvkCheckFormatSupport(device, &desc) == zvkSUCCESS;
    desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
    const bool target = zvkCheckFormatSupport(device, &desc) == zvkSUCCESS;
    zuLogInfo("%s: texture %s, target %s", zvkGetFormatName(desc.format), sampled ? "yes" : "no", target ? "yes" : "no");
  }
  zuLogInfo("<<<<<<<<< CHECK FORMAT SUPPORT <<<<<<<<<");
}
#endif

}  // namespace

// The signed cast lets one range test catch negative values too. Anything outside the table gives
// 0, the FINAL view.
uint32_t tovOutputTypeView(OutputType type) {
  const int32_t i = int32_t(type);
  return i >= 0 && i < int32_t(OutputType::NUMBEROF) ? kOutputTypeViews[i] : 0;
}

// Reduces a path to the name that getValues compares with the camera's preset name, so both have
// to be cut in the same way. The cut to 63 bytes comes first, then everything from the first dot
// goes: "night.v2.yaml" becomes "night". A null path gives an empty name.
std::string tovTweakPresetName(const char* path) {
  const char* file = zuPath::fileName(path ? path : "");
  std::string name(file ? file : "");
  if (name.size() > 63) name.resize(63);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// Also rebuilds the preset lists, not just the declaration. The index that a later "set" sends for
// tov_camera_preset is a position in the lists made here, so a client should work from the latest
// declaration.
void TweakUI::declare(zuPackWriter& w, const zuPackVar& hostDeclarations) {
  TweakUIState& s = state();
  s.presetPaths.clear();
  s.presetNames.clear();
  {
    zuDirectoryIterator presets("ws://presets", "*.yaml", false);
    while (const char* path = presets.next(false)) {
      // Path and name are added together, since setValues uses one index for both lists.
      s.presetPaths.emplace_back(path);
      s.presetNames.push_back(tovTweakPresetName(path));
    }
  }
  std::vector<const char*> outputTypeNames(std::begin(kOutputTypeNames), std::end(kOutputTypeNames));
  // A channel added to the enum without a name would shift or cut the combobox, so the counts are
  // checked before it is written.
  zuASSERT(int(OutputType::NUMBEROF) == int(outputTypeNames.size()) && "int(OutputType::NUMBEROF) == outputTypeNames.size()");
  std::vector<const char*> presetItems;
  // These pointers lead into the strings of s.presetNames, which must not change until the
  // combobox has been written.
  for (const std::string& name : s.presetNames) presetItems.push_back(name.c_str());

#if defined(TOV_RODUVA)
  TweakDeclWriter d(&w, "tov", 10000);
  d.addSpinbox("tov_targetframerate", "FPS上限");
  d.addDoubleSpinbox("tov_timescale", "再生速度係数", "{\"step\": 0.125, \"min_bound\": 0, \"max_bound\": 10}");
  d.addDoubleSpinbox("tov_timescale", "再生速度係数", "{\"step\": 0.125, \"min_bound\": 0, \"max_bound\": 10}");
  d.addCombobox("tov_camera_preset", "カメラプリセット", presetItems.data(), int32_t(presetItems.size()));
  d.addCheckbox("tov_showMeshBoundingBox", "メッシュバウンディング表示");
  d.addCheckbox("tov_showShadowBoundingBox", "影オブジェクトのバウンディング表示");
#else
  // Starts at 10010, past the 10000 and 10001 that the bound renderer panel gives its first two
  // controls in the same group "tov".
  TweakDeclWriter d(&w, "tov", 10010);
  d.addCheckbox("tov_showShadowBoundingBox", "影オブジェクトのバウンディング表示");
  d.addCombobox("tov_shadowMapNum", "影の枚数", kShadowItems, 3);
  d.addDoubleSpinbox("tov_timescale", "再生速度係数", "{\"step\": 0.125, \"min_bound\": 0, \"max_bound\": 10}");
  d.addCombobox("tov_camera_preset", "カメラプリセット", presetItems.data(), int32_t(presetItems.size()));
  d.addCombobox("tov_outputType", "表示チャンネル", outputTypeNames.data(), int32_t(outputTypeNames.size()));
  d.addCheckbox("tov_showMeshBoundingBox", "メッシュバウンディング表示");
#endif
  d.addCheckbox("tov_lightShape", "ライトの表示");
  d.addCheckbox("tov_viewculling", "視野カリング");
  d.addCheckbox("tov_showCollision", "コリジョンの表示");
  d.addCheckbox("tov_showActorPosition", "アクター位置の表示");
  d.addCheckbox("tov_noeffect", "エフェクト発生オフ");
#if !defined(TOV_RODUVA)
  d.addSpinbox("tov_textureSizeLimit", "テクスチャサイズ上限書き換え\n（0 ならデフォルトのまま）");
#endif
  d.addDirection("tov_sunlight_direction", "サンライトの向き");
  d.addColor("tov_sunlight_color", "サンライトの色");
  d.addDoubleSpinbox("tov_sunlight_intensity", "サンライトの強さ", "{'min_bound':0.0,'step':0.01}");
  d.addDoubleSpinbox("tov_rootscale", "ルートスケール", kTenOptions);
  d.addDoubleSpinbox("tov_deltatimescale", "アクター単位の再生速度調整", kTenOptions);
  d.addCheckbox("tov_motionblend_enable", "モーションブレンドする");
  d.addCheckbox("tov_animation_linear_interpolation_enable", "アニメーションの線形補間を行う");
  d.addCheckbox("tov_rootmovement_enable", "ルート移動する");
#if !defined(TOV_RODUVA)
  d.addCombobox("tov_lod_mode", "LoDモード", kLodItems, 4);
  d.addDoubleSpinbox("tov_lod_offset", "LoDバイアス", kLodOffsetOptions);
  d.addDoubleSpinbox("tov_lod_offset_shadow", "LoDバイアス（影用）", kLodOffsetOptions);
#endif
  d.addButton("tov_reload_metadata", "モデルのメタデータを再読み込み");
  // Declared read-only, with a label that says it is disabled. setValues has no branch for this
  // key.
  d.addButton("tov_timerecord_x", "処理時間計測開始（無効）",
              "{'tooltip': '処理時間計測はビルド時に無効化されています', 'readonly': true}");
#if defined(TOV_RODUVA)
  d.addButton("tov_checkpixelformat", "ピクセルフォーマットチェック");
#endif
  d.addButton("tov_cleanlogs", "ログファイル削除");
  d.addButton("tov_sgdump", "シーングラフをダンプ");
  // The ideographic space at the front is part of the group's name. The controls from here on
  // belong to this group.
  d.setGroup("\u3000マテリアル検証");
  d.addCheckbox("mattest_enable", "マテリアル検証モード");
  d.addDoubleSpinbox("mattest_sphere", "球形状", kRangeUnit);
  d.addDoubleSpinbox("mattest_roughness", "ラフネス", kRangeUnit);
  d.addDoubleSpinbox("mattest_metallic", "メタリック", kRangeUnit);
  d.addDoubleSpinbox("mattest_sizex", "X軸スケール", kScaleOptions);
  d.addDoubleSpinbox("mattest_sizey", "Y軸スケール", kScaleOptions);
  d.addDoubleSpinbox("mattest_sizez", "Z軸スケール", kScaleOptions);
  d.addDoubleSpinbox("mattest_rotx", "X軸回転(度)", kRotationOptions);
  d.addDoubleSpinbox("mattest_roty", "Y軸回転(度)", kRotationOptions);
  d.addDoubleSpinbox("mattest_rotz", "Z軸回転(度)", kRotationOptions);
  d.addColor("mattest_color", "色");
  // Goes through the same writer after the engine's controls, so host items share the dict with
  // them.
  tovTweakWriteHostItems(w, hostDeclarations);
}

// Writes one item per readable value. Keys whose source is absent are left out instead of getting
// a default: the switches and mattest items need renderer settings, the light items a camera with
// a post-effect piece and parameters. instance_ must be set.
void TweakUI::getValues(zuPackWriter& w, const zuPackVar& hostValues) {
  TweakUIState& s = state();
  tovInstanceData* in = instance_;
  tovInstanceData::Members& m = in->m;
  zu::amf::zuPostEffectPiece* post = currentPostEffect(in);
  // The preset the camera shows now, when it is one of the list.
  if (post && post->presetName().str()) {
    const std::string seen = post->presetName().str();
    // Searched only when the name differs from the remembered one. If "day" at index 1 is
    // remembered and the camera shows "night" at index 4, 4 is reported from now on. A name that
    // is not in the list leaves the old index standing.
    if (seen != s.presetName)
      for (size_t i = 0; i < s.presetNames.size(); ++i)
        if (s.presetNames[i] == seen) {
          // The first match wins, which matters when two files shorten to the same name, such as
          // "a.x.yaml" and "a.y.yaml".
          s.presetIndex = int32_t(i);
          s.presetName = seen;
          break;
        }
  }
#if defined(TOV_RODUVA)
  w.writeKey(zuKey("tov_targetframerate"));
  w.writeUInt(m.targetFramerate.load(kTweakRelaxed));
#else
  w.writeKey(zuKey("tov_textureSizeLimit"));
  w.writeUInt(m.textureSizeOverride);
#endif
  writeFloatItem(w, "tov_timescale", m.timeScale.load(kTweakRelaxed));
  w.writeKey(zuKey("tov_camera_preset"));
  w.writeInt(s.presetIndex);
#if !defined(TOV_RODUVA)
  w.writeKey(zuKey("tov_outputType"));
  // Reported from the panel's state because the renderer holds a view number, not an index:
  // ROUGHNESS is 3 here and 27 there.
  w.writeInt(s.outputType);
#endif
  zu::gfw::zuRendererSettings* r = tweakRendererSettings(in);
  if (r) {
    writeBoolItem(w, "tov_showMeshBoundingBox", r->enableRenderAABB != 0);
    writeBoolItem(w, "tov_showShadowBoundingBox", r->showSceneBounds != 0);
    writeBoolItem(w, "tov_lightShape", r->showLights != 0);
    writeBoolItem(w, "tov_viewculling", r->viewCulling != 0);
  }
  // The value this panel last passed to zuPhySetDebugDraw; a change made elsewhere would not show
  // here.
  writeBoolItem(w, "tov_showCollision", s.collisionDisplay);
  writeBoolItem(w, "tov_showActorPosition", tovShowActorPosition(in));
  writeBoolItem(w, "tov_noeffect", zu::amf::zuFXPiece::isNoEffect());
  writeFloatItem(w, "tov_rootscale", s.rootScale);
  writeFloatItem(w, "tov_deltatimescale", s.deltaTimeScale);
  writeBoolItem(w, "tov_motionblend_enable", zu::amf::zuAnimator::motionBlendEnable());
  writeBoolItem(w, "tov_animation_linear_interpolation_enable", zu::amf::zuAnimator::linearInterpolationEnable());
  writeBoolItem(w, "tov_rootmovement_enable", zu::amf::zuActorPiece::rootMovementEnable());
  if (r) {
    writeBoolItem(w, "mattest_enable", r->showTestObject != 0);
    // The parameter numbers do not follow the order of the controls: sphere is 2, roughness 0,
    // metallic 1. setValues has to use the same mapping.
    writeFloatItem(w, "mattest_sphere", r->testObjectParam2);
    writeFloatItem(w, "mattest_roughness", r->testObjectParam0);
    writeFloatItem(w, "mattest_metallic", r->testObjectParam1);
    writeFloatItem(w, "mattest_sizex", r->testObjectScale[0]);
    writeFloatItem(w, "mattest_sizey", r->testObjectScale[1]);
    writeFloatItem(w, "mattest_sizez", r->testObjectScale[2]);
    writeFloatItem(w, "mattest_rotx", r->testObjectRotation[0]);
    writeFloatItem(w, "mattest_roty", r->testObjectRotation[1]);
    writeFloatItem(w, "mattest_rotz", r->testObjectRotation[2]);
    writeTripleItem(w, "mattest_color", r->testObjectColor);
  }
  // The reference is good only while the piece keeps its parameters, so it is fetched again for
  // each request.
  if (post && post->parameters()) {
    const zu::gfw::zuCameraParameters& p = *post->parameters();
#if !defined(TOV_RODUVA)
    w.writeKey(zuKey("tov_shadowMapNum"));
    w.writeInt(p.shadowMapNum);
#endif
    writeTripleItem(w, "tov_sunlight_direction", p.lightDirection);
    writeTripleItem(w, "tov_sunlight_color", p.lightColor);
    writeFloatItem(w, "tov_sunlight_intensity", p.lightIntensity);
#if !defined(TOV_RODUVA)
    w.writeKey(zuKey("tov_lod_mode"));
    w.writeInt(p.lodSelect);
    writeFloatItem(w, "tov_lod_offset", p.lodOffset);
    writeFloatItem(w, "tov_lod_offset_shadow", p.shadowLodOffset);
#endif
  }
  tovTweakWriteHostItems(w, hostValues);
}

// Takes the keys one by one, so a request may carry any subset of them; what is absent or
// unreadable stays as it was. Anything but a dict is ignored. No result goes back: a client sees
// what was taken through getValues.
void TweakUI::setValues(const zuPackVar& params) {
  if (!params.cursor() || !params.isDict()) return;
  TweakUIState& s = state();
  tovInstanceData* in = instance_;
  tovInstanceData::Members& m = in->m;
  // For buttons the presence of the key is the command. Its value is not looked at, so even false
  // triggers the action.
  auto has = [&](const char* key) { return params.find(zuKey(key)).cursor() != nullptr; };
  int64_t integer = 0;
  float real = 0;
  bool on = false;

#if defined(TOV_RODUVA)
  // A rate of 0 or less would stop the frame pacing, one above 10000 is past what it keeps to.
  if (readInt(params.find(zuKey("tov_targetframerate")), &integer)) {
    // 60 is stored; 0 and 10001 are logged and the present rate stays. The test runs on the 64-bit
    // value, before the cast to 32 bits could wrap it into range.
    if (integer >= 1 && integer <= 10000)
      m.targetFramerate.store(uint32_t(integer), kTweakRelaxed);
    else
      zuLogWarn("<tov::TweakUI> tov_targetframerate %lld は 1 から 10000 の範囲外です", static_cast<long long>(integer));
  }
#else
  if (readInt(params.find(zuKey("tov_textureSizeLimit")), &integer)) m.textureSizeOverride = uint32_t(integer);
#endif
  // The time scale stays within [0, 10]; a NaN is refused.
  if (readFloat(params.find(zuKey("tov_timescale")), &real) && !std::isnan(real))
    m.timeScale.store(real < 0.0f ? 0.0f : (real > 10.0f ? 10.0f : real), kTweakRelaxed);

  // The preset comes before the switches and camera parameters further down, so a value sent in
  // the same request is written over whatever the preset load put there.
  zu::amf::zuPostEffectPiece* post = currentPostEffect(in);
  integer = s.presetIndex;
  // Loads only for a camera with a post-effect piece and for an index that is new and inside the
  // list. Sending the current index again does not reload the file. An empty list refuses every
  // index.
  if (readInt(params.find(zuKey("tov_camera_preset")), &integer) && m.frameCamera && post && integer != s.presetIndex &&
      integer >= 0 && integer < int64_t(s.presetPaths.size())) {
    const std::string& path = s.presetPaths[size_t(integer)];
    zu::gfw::zuRenderer* renderer = m.renderer ? m.renderer->implementation() : nullptr;
    // The renderer's implementation loads the preset when there is one; otherwise the piece reads
    // the file itself, with settings that may be null.
    const bool loaded = renderer ? renderer->loadSettings(path.c_str(), post)
                                 : post->loadPresetFile(path.c_str(), tweakRendererSettings(in));
    // Index and name move together and only after a successful load. After a failure getValues
    // goes on reporting the preset that was in use.
    if (loaded) {
      s.presetIndex = int32_t(integer);
      s.presetName = s.presetNames[size_t(integer)];
    }
  }

  zu::gfw::zuRendererSettings* r = tweakRendererSettings(in);
#if !defined(TOV_RODUVA)
  // An index outside the table shows no view: refused.
  if (readInt(params.find(zuKey("tov_outputType")), &integer) && integer != s.outputType) {
    if (integer >= 0 && integer < int64_t(OutputType::NUMBEROF)) {
      // The state keeps the index and the renderer gets the view number: 3 is remembered, 27 goes
      // into renderKind.
      s.outputType = int32_t(integer);
      if (r) r->renderKind = tovOutputTypeView(OutputType(integer));
    } else {
      zuLogWarn("<tov::TweakUI> tov_outputType %lld は表示チャンネルではありません", static_cast<long long>(integer));
    }
  }
#endif

  // Without a renderer there are no fields to take addresses of, so the whole group is skipped.
  if (r) {
    setSwitch(params, "tov_showMeshBoundingBox", &r->enableRenderAABB);
    setSwitch(params, "tov_showShadowBoundingBox", &r->showSceneBounds);
    setSwitch(params, "tov_lightShape", &r->showLights);
    setSwitch(params, "tov_viewculling", &r->viewCulling);
  }
  if (readBool(params.find(zuKey("tov_motionblend_enable")), &on)) zu::amf::zuAnimator::setMotionBlendEnable(on);
  if (readBool(params.find(zuKey("tov_animation_linear_interpolation_enable")), &on))
    zu::amf::zuAnimator::setLinearInterpolationEnable(on);
  if (readBool(params.find(zuKey("tov_rootmovement_enable")), &on)) zu::amf::zuActorPiece::setRootMovementEnable(on);
  if (r) {
    setSwitch(params, "mattest_enable", &r->showTestObject);
    setFloat(params, "mattest_sphere", &r->testObjectParam2);
    setFloat(params, "mattest_roughness", &r->testObjectParam0);
    setFloat(params, "mattest_metallic", &r->testObjectParam1);
    setFloat(params, "mattest_sizex", &r->testObjectScale[0]);
    setFloat(params, "mattest_sizey", &r->testObjectScale[1]);
    setFloat(params, "mattest_sizez", &r->testObjectScale[2]);
    setFloat(params, "mattest_rotx", &r->testObjectRotation[0]);
    setFloat(params, "mattest_roty", &r->testObjectRotation[1]);
    setFloat(params, "mattest_rotz", &r->testObjectRotation[2]);
    setTriple(params, "mattest_color", r->testObjectColor);
  }

  // on is written only by a successful read, and the && keeps it from being compared otherwise.
  // Physics is told only about a real change.
  if (readBool(params.find(zuKey("tov_showCollision")), &on) && on != s.collisionDisplay) {
    s.collisionDisplay = on;
    zuPhySetDebugDraw(on);
  }
  if (readBool(params.find(zuKey("tov_showActorPosition")), &on)) tovSetShowActorPosition(in, on);
  if (readBool(params.find(zuKey("tov_noeffect")), &on) && on != zu::amf::zuFXPiece::isNoEffect())
    zu::amf::zuFXPiece::setNoEffect(on);

  // "Less or greater" instead of "not equal": a NaN fails both comparisons and is refused, and an
  // equal value spares the walk over the scene. With 1.0 remembered, 1.0 does nothing and 2.0
  // reaches the actors.
  if (readFloat(params.find(zuKey("tov_rootscale")), &real) && (real < s.rootScale || real > s.rootScale)) {
    s.rootScale = real;
    // Reaches the actors that are in the scene at this moment. One added later does not get the
    // remembered scale from here, and sending the same number again does not start another walk.
    forEachActor(in, [real](zu::amf::zuActorPiece* actor) { actor->setRootScale(real); });
  }
  if (readFloat(params.find(zuKey("tov_deltatimescale")), &real) && (real < s.deltaTimeScale || real > s.deltaTimeScale)) {
    s.deltaTimeScale = real;
    forEachActor(in, [real](zu::amf::zuActorPiece* actor) { actor->setDeltaTimeScale(real); });
  }

  if (has("tov_reload_metadata")) {
    zuLogNotice("モデルのメタデータを再読込");
    forEachActor(in, [](zu::amf::zuActorPiece* actor) { actor->reloadCollisions(); });
  }
  if (has("tov_timerecord")) {
    const char* host = params.find(zuKey("host_ip")).toString("localhost");
    if (host && *host) zuLogWarn("処理負荷計測を開始(%s,%d)", host, kTimeRecordPort);
  }
#if defined(TOV_RODUVA)
  if (has("tov_checkpixelformat")) logFormatSupport(in);
#endif

  // Uses the piece found before the preset was loaded but asks it for its parameters again, so a
  // load that replaced them is respected.
  if (post && post->parameters()) {
    zu::gfw::zuCameraParameters& p = *post->parameters();
#if !defined(TOV_RODUVA)
    if (readInt(params.find(zuKey("tov_shadowMapNum")), &integer)) p.shadowMapNum = int32_t(integer);
#endif
    // The camera's own arrays are changed in place, element by element, so a list with one bad
    // entry still applies the others.
    setTriple(params, "tov_sunlight_direction", p.lightDirection);
    setTriple(params, "tov_sunlight_color", p.lightColor);
    setFloat(params, "tov_sunlight_intensity", &p.lightIntensity);
#if !defined(TOV_RODUVA)
    if (readInt(params.find(zuKey("tov_lod_mode")), &integer)) p.lodSelect = int32_t(integer);
    setFloat(params, "tov_lod_offset", &p.lodOffset);
    setFloat(params, "tov_lod_offset_shadow", &p.shadowLodOffset);
#endif
  }

  if (has("tov_cleanlogs")) zuLogClearFiles();
  // Comes last, so the dump runs on the scene as this request's changes left it.
  if (has("tov_sgdump")) in->dumpSceneGraph();
}

}  // namespace tov
