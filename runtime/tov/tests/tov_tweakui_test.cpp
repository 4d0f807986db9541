// The tweak panel over loopback, as the panel program speaks to it: "tweakui" with its three actions
// and a recording host callback, the runtime settings it declares, reports and applies, the renderer
// panel "tweakui.tov.renderer" and its display mask, and "sg.dump". Both builds: the TOV_RODUVA
// panel has its own declaration and no renderer panel.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/tov/src/tov_packcursor.h"
#include "runtime/tov/src/tov_tweakpanel.h"
#include "runtime/tov/src/tov_tweaksettings.h"
#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/foundation/process.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/mesh.h"
#include "zu/zvk/zvk.h"
#include "zu/pack/jsonserializer.h"
#include "zu/tov/pack.h"
#include "zu/tov/providers.h"
#include "platform/window/messages.h"

namespace {

using tovrpctest::LogCapture;

// The host's side of the panel: its own control and value, and every call it gets.
class TweakRecordingHost final : public tov::ITweakUICallback {
public:
  // Besides its own control, the host declares a key the engine has too, tov_timescale, so that a
  // test can see how the two lists are joined.
  void onDeclare(tov::PackVar* out) override {
    calls.push_back("declare");
    *out = parse(R"({"host_speed": {"group": "host", "order": 1, "label": "速さ", "control": "doublespinbox"},
                     "tov_timescale": {"group": "host"}})");
  }
  void onGet(tov::PackVar* out) override {
    calls.push_back("get");
    *out = parse(R"({"host_speed": 2.5})");
  }
  // Keeps the whole value as JSON text, so a test can check exactly which items were handed over,
  // "action" included.
  void onSet(const tov::PackVar& values) override {
    calls.push_back("set " + jsonrpc_test::jsonOf(tovRawPackValue(values.cursor())));
  }
  // Turns JSON text into a pack value. Text that doesn't parse gives an empty value. The result is
  // built from the block as well as the cursor, since the cursor points into the block's bytes.
  static tov::PackVar parse(const char* json) {
    tov::Memory* block = nullptr;
    if (tovPackParseJson(json, &block) != 0) return tov::PackVar();
    void* bytes = nullptr;
    tovGetMemoryPointer(block, &bytes);
    return tov::PackVar(block, tovPackSkip(bytes));
  }
  std::vector<std::string> calls;
};

// A reported value as short text: numbers by "%g", lists and arrays of numbers in brackets.
std::string tweakShown(const zuPackVar& v) {
  // A missing key gets a text of its own, so it can't be mistaken for false, 0 or an empty string.
  if (!v.cursor()) return "<none>";
  // The order of the type tests decides the text: booleans come before numbers, so a switch reads
  // "true" while a number set from true reads "1".
  if (v.isBool()) return v.toBool(false) ? "true" : "false";
  if (v.isFixed()) return std::to_string(v.toInt(0));
  char text[64];
  if (v.isFloat()) {
    // "%g" drops trailing zeros: 2.0 becomes "2" and 2.5 stays "2.5". The expected texts in the
    // tables are written that way.
    std::snprintf(text, sizeof text, "%g", v.toDouble(0.0));
    return text;
  }
  if (v.isArray() || v.isList()) {
    float values[8];
    // The buffer bounds the copy to eight numbers, enough for the colours and directions shown
    // here. Three values give a text like "[0.5,0.25,0.5]".
    const int n = v.copyTo(values, 0, 8);
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
      std::snprintf(text, sizeof text, "%s%g", i ? "," : "", double(values[i]));
      out += text;
    }
    return out + "]";
  }
  // The quotes keep the string "2" apart from the number 2.
  if (v.isString()) return std::string("\"") + v.toString("") + "\"";
  return "?";
}

class TweakUIRequests : public tovrpctest::ListenerInstance {
protected:
  void SetUp() override {
    tovrpctest::ListenerInstance::SetUp();
    startInstance(true);
  }
  // Hosts are locals of the test bodies and are already gone when this runs, even if a test
  // stopped early. The callback is cleared first so that the instance isn't left pointing at one
  // during its shutdown. instance_ is null if the start failed.
  void TearDown() override {
    if (instance_) instance_->setTweakUICallback(nullptr);
    tovrpctest::ListenerInstance::TearDown();
  }
  // The result of the method called through the raw-frame client (binary packs both ways, so both
  // builds' values read back as they were written); the params as JSON text, "" for none.
  zuPackVar reply(const std::string& method, const std::string& params) {
    zuMemoryBuffer::Handle request;
    // Without params no request value is built, and the call below gets a null pointer instead of
    // an empty dictionary.
    if (!params.empty()) request = zuPackJsonSerializer::load(params.c_str(), int64_t(params.size()), false);
    const zuPackVar requestValue = request ? zuPackVar::fromBuffer(request.get()) : zuPackVar();
    zuMemoryBuffer::Handle result;
    const int code = zuJsonRpc::call(&result, jsonrpc_test::loopbackAddress(), port_, method.c_str(),
                                     request ? &requestValue : nullptr);
    // A failed call is recorded as a test failure, but the test goes on with an empty value, whose
    // lookups then find nothing.
    if (code != 0 || !result) {
      ADD_FAILURE() << method << " " << params << ": error " << code;
      return zuPackVar();
    }
    // The returned value reads from this buffer. Keeping the handle until the fixture goes lets a
    // test hold several replies at once and compare them after later calls.
    keep_.push_back(result);
    return zuPackVar::fromBuffer(result.get());
  }
  zuPackVar tweak(const std::string& params) { return reply("tweakui", params); }
  // The keys of a dictionary in their order.
  static std::vector<std::string> keysOf(const zuPackVar& dict) {
    // Repeated keys stay in the list, which the tests rely on where a key is declared twice. An
    // item without key text is listed as an empty string.
    std::vector<std::string> keys;
    for (zuPackVar item = dict.begin(); item.cursor() && item.isItem(); item = item.next())
      keys.emplace_back(item.key().text ? item.key().text : "");
    return keys;
  }
  zu::gfw::zuRendererSettings* settings() { return in_->m.renderer->getSettings(); }
  // A camera node made current, with a post-effect piece: the camera parameters' owner.
  zu::gfw::zuCameraParameters* addPostEffectCamera() {
    // The result points into the post-effect piece. The local handles end with the lambda, so the
    // block stays valid through the scene: the root holds the node and the node holds the piece.
    zu::gfw::zuCameraParameters* block = nullptr;
    withScene([&](zu::sg::zuNode* root) {
      zuGrab<zu::sg::zuNode> node = zu::gfw::createCameraNode("view");
      zuGrab<zu::amf::zuPostEffectPiece> post = zu::amf::zuPostEffectPiece::create();
      post->setOwner(node.get());
      block = post->parameters();
      node->setParent(root);
      root->getPiece<zu::amf::zuSceneRendererPiece>()->setCurrentCamera(node->getPiece<zu::gfw::zuCameraPiece>());
    });
    // The frame camera is chosen when a frame starts.
    const uint32_t frames = in_->m.frameCounter.load();
    // Two counts, because the first may belong to a frame that was already under way when the
    // camera changed. It is an EXPECT since ASSERT can't be used in a function that returns a
    // value.
    EXPECT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= frames + 2; }));
    return block;
  }
  // Makes the missing parent folders first. The temporary stream closes at the end of its
  // statement, so the text is on disk when this returns.
  void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  std::vector<zuMemoryBuffer::Handle> keep_;
};

TEST_F(TweakUIRequests, ActionsAnswerPerActionAndRefuseTheRest) {
  // The table shows two sorts of refusal. A string that names no action gives -3; an action that
  // isn't a string, a missing action or params that aren't a dictionary give -1. A "set" without
  // any values still succeeds.
  struct Case {
    const char* params;
    const char* reply;
  } cases[] = {
      {R"({"action":"set"})", R"("result":0)"},
      {R"({"action":""})", R"("error":{"code":-3,"message":"method is failed."})"},
      {R"({"action":"other"})", R"("error":{"code":-3,"message":"method is failed."})"},
      {R"({"action":5})", R"("error":{"code":-1,"message":"method is failed."})"},
      {R"({"tov_timescale":2})", R"("error":{"code":-1,"message":"method is failed."})"},
      {R"([1, 2])", R"("error":{"code":-1,"message":"method is failed."})"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("tweakui", c.params), c.reply) << c.params;
  // "decl" and "get" answer dictionaries.
  EXPECT_TRUE(tweak(R"({"action":"decl"})").isDict());
  EXPECT_TRUE(tweak(R"({"action":"get"})").isDict());
}

TEST_F(TweakUIRequests, AHostIsAskedFirstAndWrittenAfterTheEngine) {
  // Taken before the host is installed, this is the list the joined declaration is measured
  // against, so the test holds for both builds.
  const std::vector<std::string> engineOnly = keysOf(tweak(R"({"action":"decl"})"));
  TweakRecordingHost host;
  instance_->setTweakUICallback(&host);

  const zuPackVar decl = tweak(R"({"action":"decl"})");
  std::vector<std::string> expected = engineOnly;
  expected.push_back("host_speed");
  // Joining doesn't merge equal keys: tov_timescale now stands in the list twice, once from the
  // engine and once from the host.
  expected.push_back("tov_timescale");   // the host's, after the engine's own
  EXPECT_EQ(keysOf(decl), expected);
  EXPECT_STREQ(decl.find(zuKey("host_speed")).find(zuKey("label")).toString(""), "速さ");

  const zuPackVar values = tweak(R"({"action":"get"})");
  EXPECT_EQ(keysOf(values).back(), "host_speed");
  EXPECT_FLOAT_EQ(values.find(zuKey("host_speed")).toFloat(0), 2.5f);

  // "set" hands the host every item, the engine's keys too, and applies the engine's.
  EXPECT_EQ(call("tweakui", R"({"action":"set","host_speed":3,"tov_timescale":2})"), R"("result":0)");
  // One call per request since the host was installed. The first "decl" came before that and isn't
  // counted.
  ASSERT_EQ(host.calls.size(), 3u);
  EXPECT_EQ(host.calls[0], "declare");
  EXPECT_EQ(host.calls[1], "get");
  EXPECT_EQ(host.calls[2], R"(set {"action":"set","host_speed":3,"tov_timescale":2})");
  // The host got tov_timescale as well, yet the engine still applied it: passing an item on
  // doesn't use it up.
  EXPECT_FLOAT_EQ(in_->m.timeScale.load(), 2.0f);

  // A host that leaves its value empty adds nothing.
  instance_->setTweakUICallback(nullptr);
  // With the callback taken off, the declaration is the same as before the host came.
  EXPECT_EQ(keysOf(tweak(R"({"action":"decl"})")), engineOnly);
}

TEST_F(TweakUIRequests, TheRuntimePanelDeclaresItsControlsInOrder) {
  const zuPackVar decl = tweak(R"({"action":"decl"})");
#if defined(TOV_RODUVA)
  // The order of this list is part of the check, and so is the repeated tov_timescale: this
  // build's engine declares that key twice by itself.
  const std::vector<std::string> expected = {
      "tov_targetframerate", "tov_timescale", "tov_timescale", "tov_camera_preset", "tov_showMeshBoundingBox",
      "tov_showShadowBoundingBox", "tov_lightShape", "tov_viewculling", "tov_showCollision", "tov_showActorPosition",
      "tov_noeffect", "tov_sunlight_direction", "tov_sunlight_color", "tov_sunlight_intensity", "tov_rootscale",
      "tov_deltatimescale", "tov_motionblend_enable", "tov_animation_linear_interpolation_enable",
      "tov_rootmovement_enable", "tov_reload_metadata", "tov_timerecord_x", "tov_checkpixelformat", "tov_cleanlogs",
      "tov_sgdump", "mattest_enable", "mattest_sphere", "mattest_roughness", "mattest_metallic", "mattest_sizex",
      "mattest_sizey", "mattest_sizez", "mattest_rotx", "mattest_roty", "mattest_rotz", "mattest_color"};
  const int64_t first = 10000;
#else
  const std::vector<std::string> expected = {
      "tov_showShadowBoundingBox", "tov_shadowMapNum", "tov_timescale", "tov_camera_preset", "tov_outputType",
      "tov_showMeshBoundingBox", "tov_lightShape", "tov_viewculling", "tov_showCollision", "tov_showActorPosition",
      "tov_noeffect", "tov_textureSizeLimit", "tov_sunlight_direction", "tov_sunlight_color", "tov_sunlight_intensity",
      "tov_rootscale", "tov_deltatimescale", "tov_motionblend_enable", "tov_animation_linear_interpolation_enable",
      "tov_rootmovement_enable", "tov_lod_mode", "tov_lod_offset", "tov_lod_offset_shadow", "tov_reload_metadata",
      "tov_timerecord_x", "tov_cleanlogs", "tov_sgdump", "mattest_enable", "mattest_sphere", "mattest_roughness",
      "mattest_metallic", "mattest_sizex", "mattest_sizey", "mattest_sizez", "mattest_rotx", "mattest_roty",
      "mattest_rotz", "mattest_color"};
  // Numbering starts ten higher in this build, where 10000 and 10001 are the frame-rate controls
  // of the renderer panel.
  const int64_t first = 10010;
  const zuPackVar output = decl.find(zuKey("tov_outputType"));
  // Fourteen items make 0 to 13 the valid indices; the set test uses 14 as the first one refused.
  ASSERT_EQ(output.find(zuKey("items")).size(), 14);
  EXPECT_STREQ(output.find(zuKey("items")).at(2).toString(""), "NORMAL");
  EXPECT_STREQ(decl.find(zuKey("tov_textureSizeLimit")).find(zuKey("label")).toString(""),
               "テクスチャサイズ上限書き換え\n（0 ならデフォルトのまま）");
#endif
  EXPECT_EQ(keysOf(decl), expected);
  // Every declaration takes the next number, across the two groups.
  int64_t order = first;
  for (zuPackVar item = decl.begin(); item.cursor() && item.isItem(); item = item.next()) {
    const zuPackVar d = item.value();
    // In the full build this gives tov_showShadowBoundingBox 10010, tov_shadowMapNum 10011,
    // tov_timescale 10012 and so on. Adding or moving a control therefore shifts the number of
    // each one after it.
    EXPECT_EQ(d.find(zuKey("order")).toInt(-1), order++) << item.key().text;
    const std::string group = d.find(zuKey("group")).toString("");
    // rfind with position 0 tests for a prefix. The group name of the material controls starts
    // with a full-width space (U+3000), which is part of the expected text.
    EXPECT_EQ(group, std::string(item.key().text).rfind("mattest_", 0) == 0 ? "\u3000マテリアル検証" : "tov");
  }
  // Items in the writer's order: the fixed four, the kind's own, then the options.
  const zuPackVar timescale = decl.find(zuKey("tov_timescale"));
  EXPECT_EQ(keysOf(timescale), (std::vector<std::string>{"group", "order", "label", "control", "step", "min_bound",
                                                           "max_bound"}));
  EXPECT_STREQ(timescale.find(zuKey("control")).toString(""), "doublespinbox");
  EXPECT_FLOAT_EQ(timescale.find(zuKey("step")).toFloat(0), 0.125f);
  const zuPackVar record = decl.find(zuKey("tov_timerecord_x"));
  // The control is shown but can't be used: it is read-only, and its tooltip gives the reason. Its
  // key ends in "_x", unlike the tov_timerecord key that starts a measurement.
  EXPECT_STREQ(record.find(zuKey("tooltip")).toString(""), "処理時間計測はビルド時に無効化されています");
  EXPECT_TRUE(record.find(zuKey("readonly")).toBool(false));
  const zuPackVar direction = decl.find(zuKey("tov_sunlight_direction"));
  EXPECT_STREQ(direction.find(zuKey("control")).toString(""), "xyz");
  EXPECT_TRUE(direction.find(zuKey("direction")).toBool(false));
#if !defined(TOV_RODUVA)
  EXPECT_EQ(decl.find(zuKey("tov_shadowMapNum")).find(zuKey("items")).size(), 3);
#endif
  // The labels as the panel shows them.
  struct Label {
    const char* key;
    const char* text;
  } labels[] = {{"mattest_sizez", "Z軸スケール"}, {"mattest_rotx", "X軸回転(度)"}, {"mattest_roty", "Y軸回転(度)"},
                {"mattest_rotz", "Z軸回転(度)"}, {"tov_showActorPosition", "アクター位置の表示"}};
  for (const Label& l : labels) EXPECT_STREQ(decl.find(zuKey(l.key)).find(zuKey("label")).toString(""), l.text) << l.key;
}

TEST_F(TweakUIRequests, SetChangesWhatGetReports) {
  // Each row: what "set" sends, then the value "get" reports under the key (JSON text).
  struct Case {
    const char* set;
    const char* key;
    const char* reported;
  } cases[] = {
      {R"("tov_timescale":2.5)", "tov_timescale", "2.5"},
      {R"("tov_timescale":20)", "tov_timescale", "10"},   // clamped
      {R"("tov_timescale":-1)", "tov_timescale", "0"},
      {R"("tov_timescale":"fast")", "tov_timescale", "0"},   // not a number: unchanged
      {R"("mattest_sizey":true)", "mattest_sizey", "1"},
      {R"("mattest_sizey":2.5)", "mattest_sizex", "1"},
      {R"("mattest_sizez":"big")", "mattest_sizey", "2.5"},
      {R"("mattest_color":[0.5,0.25])", "mattest_color", "[0.5,0.25,0.5]"},
      {R"("mattest_enable":1)", "mattest_enable", "true"},
      {R"("tov_showMeshBoundingBox":0.5)", "tov_showMeshBoundingBox", "true"},
      {R"("tov_viewculling":false)", "tov_viewculling", "false"},
      {R"("tov_showActorPosition":true)", "tov_showActorPosition", "true"},
      {R"("tov_noeffect":true)", "tov_noeffect", "true"},
      {R"("tov_noeffect":false)", "tov_noeffect", "false"},
      {R"("tov_motionblend_enable":false)", "tov_motionblend_enable", "false"},
      {R"("tov_motionblend_enable":true)", "tov_motionblend_enable", "true"},
      {R"("tov_rootscale":1.0)", "tov_rootscale", "1"},
      {R"("tov_rootscale":2.0)", "tov_rootscale", "2"},
#if defined(TOV_RODUVA)
      {R"("tov_targetframerate":45.9)", "tov_targetframerate", "45"},
      {R"("tov_targetframerate":0)", "tov_targetframerate", "45"},   // refused
      {R"("tov_targetframerate":10001)", "tov_targetframerate", "45"},
#else
      {R"("tov_outputType":2)", "tov_outputType", "2"},
      {R"("tov_outputType":14)", "tov_outputType", "2"},   // no such channel: refused
      {R"("tov_textureSizeLimit":512)", "tov_textureSizeLimit", "512"},
#endif
  };
  for (const Case& c : cases) {
    // Refused and clamped values are answered with 0 as well, so a refusal shows only in what
    // "get" reports afterwards.
    ASSERT_EQ(call("tweakui", std::string(R"({"action":"set",)") + c.set + "}"), R"("result":0)") << c.set;
    EXPECT_EQ(tweakShown(tweak(R"({"action":"get"})").find(zuKey(c.key))), c.reported) << c.set;
  }
  // The same values again, now read from where the engine uses them, so that a panel which merely
  // remembered its input would fail here.
  EXPECT_EQ(in_->m.showActorPosition.load(), 1);
  EXPECT_FLOAT_EQ(settings()->testObjectScale[1], 2.5f);
  // Two of three colour parts were sent. The second arrived as 0.25, and the row above showed the
  // third keeping its 0.5.
  EXPECT_FLOAT_EQ(settings()->testObjectColor[1], 0.25f);
  EXPECT_EQ(settings()->enableRenderAABB, 1);
  EXPECT_EQ(settings()->viewCulling, 0);
#if !defined(TOV_RODUVA)
  EXPECT_EQ(settings()->renderKind, 12u);   // NORMAL shows the renderer's view 12
  EXPECT_EQ(in_->m.textureSizeOverride, 512u);
#endif
  // The process-wide switches go back to where they started.
  zu::amf::zuFXPiece::setNoEffect(false);
  zu::amf::zuAnimator::setMotionBlendEnable(true);
}

TEST_F(TweakUIRequests, ATimeScaleOfNaNIsRefused) {
  // 3 is neither limit of the clamped range 0 to 10, so if it is still there at the end, the NaN
  // was neither stored nor clamped.
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_timescale":3})"), R"("result":0)");
  // JSON has no way to write NaN, so the request is built as a binary pack and sent with
  // callBinary.
  const zuPackVar params = zuPackVar::fromWriter([](zuPackWriter& w) {
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("action"));
    w.writeString("set");
    w.writeKey(zuKey("tov_timescale"));
    w.writeFloat(std::nanf(""), zuPackPrecision::FLOAT32);
  });
  // The request as a whole succeeds; the bad value is passed over without an error.
  EXPECT_EQ(callBinary("tweakui", &params), "0");
  EXPECT_FLOAT_EQ(in_->m.timeScale.load(), 3.0f);
}

TEST_F(TweakUIRequests, ActorScalesReachEveryActorOnlyWhenTheyChange) {
  zuGrab<zu::amf::zuActorPiece> actors[2] = {zu::amf::zuActorPiece::create(), zu::amf::zuActorPiece::create()};
  withScene([&](zu::sg::zuNode* root) {
    // The actors sit two levels below the root on sibling nodes, so the new scale reaches both
    // only if the whole tree is walked.
    zuGrab<zu::sg::zuNode> parent = zu::sg::zuNode::create();
    parent->setParent(root);
    for (auto& actor : actors) {
      zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
      actor->setOwner(node.get());
      node->setParent(parent.get());
    }
  });
  // A value of its own on one actor makes any write visible: it would turn the 4 into the panel's
  // value.
  withScene([&](zu::sg::zuNode*) { actors[1]->setDeltaTimeScale(4.0f); });
  // 1.0 is the stored value: nothing is written, the actor's own scale stays.
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_deltatimescale":1.0})"), R"("result":0)");
  withScene([&](zu::sg::zuNode*) { EXPECT_FLOAT_EQ(actors[1]->getDeltaTimeScale(), 4.0f); });
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_deltatimescale":0.5})"), R"("result":0)");
  withScene([&](zu::sg::zuNode*) {
    // 0.5 differs from the stored 1.0, so now both actors are written, including the one that had
    // been set to 4.
    for (auto& actor : actors) EXPECT_FLOAT_EQ(actor->getDeltaTimeScale(), 0.5f);
  });
  // The actors are taken off their nodes inside the scene callback, before the local handles to
  // them end.
  withScene([&](zu::sg::zuNode*) {
    for (auto& actor : actors) actor->setOwner(nullptr);
  });
}

TEST_F(TweakUIRequests, CameraParametersFollowTheCurrentCamerasPostEffect) {
  // Without a current camera the camera keys are missing and ignored. (The listener's viewer camera
  // on the root would be the frame's camera: it is taken off for this.)
  withScene([&](zu::sg::zuNode* root) {
    if (zu::gfw::zuCameraPiece* viewer = root->getPiece<zu::gfw::zuCameraPiece>()) viewer->setOwner(nullptr);
  });
  const uint32_t frames = in_->m.frameCounter.load();
  // Waits for frames that began after the viewer camera was removed; until then the frame's camera
  // could still be the old one.
  ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= frames + 2; }));
  EXPECT_FALSE(tweak(R"({"action":"get"})").find(zuKey("tov_sunlight_intensity")).cursor());
  zu::gfw::zuCameraParameters* block = addPostEffectCamera();
  ASSERT_NE(block, nullptr);
  // The direction is sent with two of its three parts on purpose, to see what becomes of the
  // third.
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_sunlight_intensity":4.5,"tov_sunlight_color":[0.25,0.5,1],
                                "tov_sunlight_direction":[0,-1]})"),
            R"("result":0)");
  const zuPackVar values = tweak(R"({"action":"get"})");
  EXPECT_EQ(tweakShown(values.find(zuKey("tov_sunlight_intensity"))), "4.5");
  EXPECT_EQ(tweakShown(values.find(zuKey("tov_sunlight_color"))), "[0.25,0.5,1]");
  // x and y are the values sent; z keeps the -5 it had before. A short list changes just the
  // leading parts.
  EXPECT_EQ(tweakShown(values.find(zuKey("tov_sunlight_direction"))), "[0,-1,-5]");
#if defined(TOV_RODUVA)
  EXPECT_FALSE(values.find(zuKey("tov_lod_mode")).cursor());
#else
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_shadowMapNum":1,"tov_lod_mode":3,"tov_lod_offset":1.5})"),
            R"("result":0)");
  // Reads the camera's own parameter block, which shows that the values went to the current
  // camera's post-effect piece and not just into the panel.
  withScene([&](zu::sg::zuNode*) {
    EXPECT_EQ(block->shadowMapNum, 1);
    EXPECT_EQ(block->lodSelect, 3);
    EXPECT_FLOAT_EQ(block->lodOffset, 1.5f);
  });
  EXPECT_EQ(tweak(R"({"action":"get"})").find(zuKey("tov_lod_mode")).toInt(-1), 3);
#endif
}

TEST_F(TweakUIRequests, PresetsComeFromTheWorkspaceAndLoadIntoTheCamera) {
  // Four files, two of them presets. notes.txt has the wrong extension and deep.yaml lies in a
  // subfolder, so neither may appear in the list. The three intensities differ, so the value
  // loaded tells which file it came from.
  writeFile(workspace_ / "presets" / "dusk.yaml", "lightIntensity: 7\n");
  writeFile(workspace_ / "presets" / "noon.two.yaml", "lightIntensity: 2\n");
  writeFile(workspace_ / "presets" / "notes.txt", "not a preset\n");
  writeFile(workspace_ / "presets" / "inner" / "deep.yaml", "lightIntensity: 9\n");
  zu::gfw::zuCameraParameters* block = addPostEffectCamera();
  ASSERT_NE(block, nullptr);
  const zuPackVar items = tweak(R"({"action":"decl"})").find(zuKey("tov_camera_preset")).find(zuKey("items"));
  ASSERT_EQ(items.size(), 2);
  // The names come out in alphabetical order, and "noon.two.yaml" is shortened at its first dot.
  // The index that "set" takes counts in this list.
  EXPECT_STREQ(items.at(0).toString(""), "dusk");
  EXPECT_STREQ(items.at(1).toString(""), "noon");
  // -1 stands for no preset chosen yet. The fallback is 0 here, so a missing key can't pass for
  // the -1 that is expected.
  EXPECT_EQ(tweak(R"({"action":"get"})").find(zuKey("tov_camera_preset")).toInt(0), -1);

  // Index 1 is "noon", whose file sets the intensity to 2.
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_camera_preset":1})"), R"("result":0)");
  withScene([&](zu::sg::zuNode*) { EXPECT_FLOAT_EQ(block->lightIntensity, 2.0f); });
  EXPECT_EQ(tweak(R"({"action":"get"})").find(zuKey("tov_camera_preset")).toInt(-1), 1);
  // The same index again loads nothing, even after the camera's values changed.
  withScene([&](zu::sg::zuNode*) { block->lightIntensity = 5.0f; });
  // The value 5 put in by hand must survive: a preset is loaded on a change of index, so sending
  // the current index again doesn't restore the file's values.
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_camera_preset":1})"), R"("result":0)");
  withScene([&](zu::sg::zuNode*) { EXPECT_FLOAT_EQ(block->lightIntensity, 5.0f); });
  // Outside the list: nothing.
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_camera_preset":2})"), R"("result":0)");
  // The list has indices 0 and 1. Sending 2 is answered with success, but the chosen preset stays
  // 1.
  EXPECT_EQ(tweak(R"({"action":"get"})").find(zuKey("tov_camera_preset")).toInt(-1), 1);
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_camera_preset":0})"), R"("result":0)");
  withScene([&](zu::sg::zuNode*) { EXPECT_FLOAT_EQ(block->lightIntensity, 7.0f); });
}

TEST_F(TweakUIRequests, PresetNamesStopAtTheFirstDotOfTheirFirst63Bytes) {
  // The folders are cut off first, then everything from the first dot on: "a.b.c.yaml" leaves "a".
  // A file name that begins with a dot leaves an empty name.
  EXPECT_EQ(tov::tovTweakPresetName("ws://presets/a.b.c.yaml"), "a");
  EXPECT_EQ(tov::tovTweakPresetName("/x/.yaml"), "");
  const std::string long64(64, 'n');
  // The file name is 64 letters plus ".yaml". Its first 63 bytes hold no dot, so all 63 are the
  // name and the last letter is lost.
  EXPECT_EQ(tov::tovTweakPresetName(("/x/" + long64 + ".yaml").c_str()), std::string(63, 'n'));
}

TEST_F(TweakUIRequests, ButtonsCleanTheLogsDumpTheSceneAndReload) {
  // The logs folder lies beside the workspace, not in it.
  const std::filesystem::path logs = workspace_.parent_path() / "logs";
  writeFile(logs / "tov.log", "one\n");
  writeFile(logs / "tov.log.1", "two\n");
  // A file with another name in the same folder, to show that the deletion takes just tov.log and
  // its numbered copies.
  writeFile(logs / "other.log", "kept\n");
  LogCapture log;
  // A button counts as pressed whatever its value.
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_cleanlogs":null,"tov_sgdump":false,"tov_reload_metadata":0})"),
            R"("result":0)");
  // The log goes on in a new file after the deletion.
  std::ifstream rest(logs / "tov.log");
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const std::string restText((std::istreambuf_iterator<char>(rest)), std::istreambuf_iterator<char>());
  // tov.log may be back already, since logging goes on, so the test looks for the old text instead
  // of for a missing file.
  EXPECT_EQ(restText.find("one"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(logs / "tov.log.1"));
  EXPECT_TRUE(log.contains("ログファイルを削除しました"));
  EXPECT_TRUE(std::filesystem::exists(logs / "other.log"));
  EXPECT_TRUE(std::filesystem::exists(workspace_ / "sgdump.txt"));
  EXPECT_TRUE(log.contains("モデルのメタデータを再読込"));

  // The time-measurement request only logs, and not without a host.
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_timerecord":true,"host_ip":""})"), R"("result":0)");
  EXPECT_FALSE(log.contains("処理負荷計測を開始"));
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_timerecord":true})"), R"("result":0)");
  // Without "host_ip" the host falls back to localhost. Only an empty text, as above, means that
  // there is none.
  EXPECT_TRUE(log.contains("処理負荷計測を開始(localhost,42834)"));
}

TEST_F(TweakUIRequests, TheSceneDumpMethodAnswersTheScenesDocument) {
  const zuPackVar dump = reply("sg.dump", "");
  ASSERT_TRUE(dump.isList());
  // Looks for a known node name first; otherwise two empty documents would pass the comparison
  // below.
  EXPECT_NE(jsonrpc_test::jsonOf(dump).find("\"probe\""), std::string::npos);
  // Compared with the document the instance builds directly, as JSON text, so that the two
  // separate packs are judged by content.
  EXPECT_EQ(jsonrpc_test::jsonOf(dump), jsonrpc_test::jsonOf(in_->buildSceneGraphPack()));
}

#if defined(TOV_RODUVA)
// The game's build has the pixel-format button: the device's answer for each format between two lines.
class TweakUIPixelFormats : public tovrpctest::ListenerInstance {};

TEST_F(TweakUIPixelFormats, ThePressListsTheDevicesFormatSupport) {
  startInstance(false);
  LogCapture log;
  ASSERT_EQ(call("tweakui", R"({"action":"set","tov_checkpixelformat":true})"), R"("result":0)");
  const std::vector<std::string> lines = log.lines();
  // Gives the index of the first line that contains the text, or -1. The checks below use these
  // indices to prove the order of the lines.
  auto at = [&](const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return int(i);
    return -1;
  };
  const int open = at(">>>>>>>>> CHECK FORMAT SUPPORT >>>>>>>>>"), close = at("<<<<<<<<< CHECK FORMAT SUPPORT <<<<<<<<<");
  const int rgba = at("R8G8B8A8_UNORM: texture yes, target yes");
  EXPECT_GE(open, 0);
  EXPECT_GT(rgba, open);
  EXPECT_GT(close, rgba);
  // Counts the lines between the two markers: with the opening one at 4 and the closing one at 10,
  // that is 10 - 4 - 1 = 5. It must be one line for each format, so another log line in between
  // would fail too.
  EXPECT_EQ(close - open - 1, zvkFORMAT_COUNT);
}

TEST_F(TweakUIRequests, TheGamesBuildHasNoRendererPanel) {
  // -32601 is JSON-RPC's own code for an unknown method: the name isn't registered at all, which
  // differs from a panel that refuses an action.
  EXPECT_EQ(call("tweakui.tov.renderer", R"({"action":"get"})"),
            R"("error":{"code":-32601,"message":"<tweakui.tov.renderer>method is not found."})");
}
#else
TEST_F(TweakUIRequests, TheRendererPanelBindsTheFrameRateAndTheDisplayMask) {
  const zuPackVar decl = reply("tweakui.tov.renderer", R"({"action":"decl"})");
  EXPECT_EQ(jsonrpc_test::jsonOf(decl),
            R"({"tov_disp_mask":{"control":"bits","group":"tov","items":["actor","mesh","instancing","vfx"],)"
            R"("label":"表示","order":20310},)"
            R"("tov_targetframerate":{"control":"spinbox","group":"tov","label":"FPS上限","order":10000},)"
            R"("tov_targetframerateprotected":{"control":"checkbox","group":"tov","label":"FPS上限を常に適用",)"
            R"("order":10001}})");
  // "get" can be limited to one group, and a group without controls gives an empty dictionary, not
  // an error. The mask starts at 15, which is all four bits: 1 + 2 + 4 + 8.
  EXPECT_EQ(jsonrpc_test::jsonOf(reply("tweakui.tov.renderer", R"({"action":"get","group":"tov"})")),
            R"({"tov_disp_mask":15,"tov_targetframerate":30,"tov_targetframerateprotected":false})");
  EXPECT_EQ(jsonrpc_test::jsonOf(reply("tweakui.tov.renderer", R"({"action":"get","group":"other"})")), "{}");
  // This panel answers an unknown action with -1, whereas "tweakui" answers -3.
  EXPECT_EQ(call("tweakui.tov.renderer", R"({"action":"other"})"), R"("error":{"code":-1,"message":"method is failed."})");

  // The rows run in order, starting from the rate 30. 30.7 is cut to 30, while the string, 0, -5
  // and 10001 leave the 30 in place. 10000 is the highest rate accepted, and true counts as 1. The
  // last row leaves 45 for the checks below.
  struct Case {
    const char* set;
    uint32_t rate;
  } rates[] = {{"30.7", 30}, {"\"60\"", 30}, {"0", 30}, {"-5", 30}, {"10001", 30}, {"10000", 10000}, {"true", 1}, {"45", 45}};
  for (const Case& c : rates) {
    EXPECT_EQ(call("tweakui.tov.renderer", std::string(R"({"action":"set","tov_targetframerate":)") + c.set + "}"),
              R"("result":null)");
    EXPECT_EQ(in_->m.targetFramerate.load(), c.rate) << c.set;
  }
  // Protected, the rate stays when the host writes the property.
  EXPECT_EQ(call("tweakui.tov.renderer", R"({"action":"set","tov_targetframerateprotected":2})"), R"("result":null)");
  EXPECT_EQ(tweakShown(reply("tweakui.tov.renderer", R"({"action":"get"})").find(zuKey("tov_targetframerateprotected"))),
            "true");
  // Protection blocks the host's call but not the panel. The 45 from the last row therefore stays,
  // and the same call works once the switch is off.
  instance_->setTargetFramerate(20);
  EXPECT_EQ(in_->m.targetFramerate.load(), 45u);
  EXPECT_EQ(call("tweakui.tov.renderer", R"({"action":"set","tov_targetframerateprotected":false})"), R"("result":null)");
  instance_->setTargetFramerate(20);
  EXPECT_EQ(in_->m.targetFramerate.load(), 20u);
}

TEST_F(TweakUIRequests, DisplayMaskFiveShowsActorsAndHidesMeshesAndEffects) {
  zuGrab<zu::sg::zuNode> actorNode = zu::sg::zuNode::create(), meshNode = zu::sg::zuNode::create(),
                          effectNode = zu::sg::zuNode::create();
  zuGrab<zu::amf::zuActorPiece> actor = zu::amf::zuActorPiece::create();
  zuGrab<zu::gfx::scene::zuMesh> mesh(new zu::gfx::scene::zuMesh());
  zuGrab<zu::amf::zuFXPiece> effect = zu::amf::zuFXPiece::create();
  withScene([&](zu::sg::zuNode* root) {
    actor->setOwner(actorNode.get());
    mesh->setOwner(meshNode.get());
    effect->setOwner(effectNode.get());
    for (zu::sg::zuNode* n : {actorNode.get(), meshNode.get(), effectNode.get()}) n->setParent(root);
  });
  // One digit per node in the order actor, mesh, effect, with 1 for visible. The nodes are read
  // inside the scene callback.
  auto shown = [&] {
    std::string s;
    withScene([&](zu::sg::zuNode*) {
      for (zu::sg::zuNode* n : {actorNode.get(), meshNode.get(), effectNode.get()}) s += n->isVisible() ? '1' : '0';
    });
    return s;
  };
  EXPECT_EQ(shown(), "111");
  // 5 is actor (1) + instancing (4). The new mesh isn't instanced and its mesh bit is off, so it
  // is hidden, as is the effect.
  EXPECT_EQ(call("tweakui.tov.renderer", R"({"action":"set","tov_disp_mask":5})"), R"("result":null)");
  EXPECT_EQ(shown(), "100");
  EXPECT_EQ(tov::tovDisplayMask().load(), 5);
  // The same mask again walks nothing: a node shown meanwhile stays shown.
  withScene([&](zu::sg::zuNode*) { meshNode->setVisible(true); });
  EXPECT_EQ(call("tweakui.tov.renderer", R"({"action":"set","tov_disp_mask":5})"), R"("result":null)");
  // The mesh shown by hand is still visible, which proves that an unchanged mask doesn't touch the
  // nodes.
  EXPECT_EQ(shown(), "110");
  // 266 is 256 + 8 + 2. The bits above the four items don't count, which leaves 10: mesh and
  // effects shown, actors hidden.
  EXPECT_EQ(call("tweakui.tov.renderer", R"({"action":"set","tov_disp_mask":266})"), R"("result":null)");   // 10
  EXPECT_EQ(shown(), "011");
  // The mask is reached through a free function and not through the instance, so it is put back to
  // 15, the value other tests start from.
  EXPECT_EQ(call("tweakui.tov.renderer", R"({"action":"set","tov_disp_mask":15})"), R"("result":null)");
  EXPECT_EQ(shown(), "111");
  withScene([&](zu::sg::zuNode*) {
    for (zu::sg::zuNode* n : {actorNode.get(), meshNode.get(), effectNode.get()}) n->setParent(nullptr);
    actor->setOwner(nullptr);
    mesh->setOwner(nullptr);
    effect->setOwner(nullptr);
  });
}

TEST_F(TweakUIRequests, ThePublishedMethodHoldsItsPanel) {
  // The token lives in the getter of the panel's control, so it expires when the panel is
  // destroyed. Watching it shows the panel's lifetime without touching the panel.
  auto alive = std::make_shared<int>(1);
  std::weak_ptr<int> watch = alive;
  tov::TweakPanel* panel = new tov::TweakPanel(in_);
  panel->grab();
  panel->addControl("g", 1, "probe_value", nullptr, "spinbox", zuPackVar(),
                    [alive] { return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(7); }); }, {});
  // From here the copy inside the getter is the only owner of the token.
  alive.reset();
  // Naming the panel publishes it as "tweakui.probe". This has to come before the release, or
  // nothing else would hold the panel.
  panel->setName("probe");
  panel->release();   // the server's entry is now the panel's only owner
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(call("tweakui.probe", R"({"action":"get"})"), R"("result":{"probe_value":7})");
  // Withdrawing the name lets the panel go.
  in_->rpcServer->registerMethod(zuInternedString("tweakui.probe"), zuJsonRpcMethod());
  EXPECT_TRUE(watch.expired());
}

TEST_F(TweakUIRequests, EachPublishingReplacesTheRendererPanel) {
  // Holding the old panel also keeps its memory in use, so the new one can't get the same address
  // and the comparison of pointers means something.
  zuGrab<tov::TweakPanel> before = tov::tovRendererPanel();
  ASSERT_TRUE(before);
  // What F2 runs on the render thread: a fresh panel takes the slot and the name.
  withScene([&](zu::sg::zuNode*) { in_->tweakUI.registerMethods(); });
  zuGrab<tov::TweakPanel> after = tov::tovRendererPanel();
  EXPECT_NE(after.get(), before.get());
  // The old panel has lost its name although it still exists, so there is one panel behind the
  // method.
  EXPECT_TRUE(before->methodName().empty());
  EXPECT_EQ(after->methodName(), "tweakui.tov.renderer");
  const zuPackVar decl = reply("tweakui.tov.renderer", R"({"action":"decl"})");
  // The order numbers start again for the new panel and don't run on from the old one.
  EXPECT_EQ(decl.find(zuKey("tov_targetframerateprotected")).find(zuKey("order")).toInt(0), 10001);
}
#endif

// Debug mode without the RPC switch: the panel's methods are served on the port setting.
class TweakUIWithoutListener : public tovtest::RuntimeTest {};

TEST_F(TweakUIWithoutListener, ThePortSettingAloneServesTheMethods) {
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  // enableRpc is left as args() sets it; the server has to come up from debug mode and the port
  // setting.
  a.debugMode = 1;
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  int port = 0;
  EXPECT_TRUE(tovtest::waitFor([&] { return (port = tov::Instance::castTo(in)->getRPCServerPort()) != 0; }));
  // The methods answer although no debug listener was made, so the server doesn't depend on it.
  EXPECT_EQ(in->debugListener, nullptr);
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tweakui","params":{"action":"set"}})";
  const std::string reply = jsonrpc_test::httpBody(jsonrpc_test::exchange(
      port, "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
  EXPECT_EQ(reply, R"({"jsonrpc":"2.0","id":1,"result":0})");
  tovDestroyInstance(in);
}

}  // namespace

// F2 with a toolkit present: the toolkit is found once per process, so a child copy of this test
// program runs with a stand-in toolkit on its PATH, whose windowless launcher records its arguments
// and its process id and then stays up as a panel program would.
class TweakUIPanelChild : public tovrpctest::ListenerInstance {};

TEST_F(TweakUIPanelChild, F2StartsThePanelOnceAndTheEndStopsIt) {
  const char* record = std::getenv("QEL_TWEAK_PANEL_RECORD");
  if (!record) GTEST_SKIP() << "run by TweakUIPanelProgram.F2StartsThePanelInAFreshProcess";
  ASSERT_TRUE(zuProcess::hasToolkit());
  startInstance(true);
  auto recorded = [&] {
    std::ifstream in(record);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  LogCapture log;
  // The key-up is what starts the panel; the second press below sends that message alone. The
  // key-down is sent as well, as a real key press would.
  EXPECT_TRUE(tovWindowProc(in_, in_->m.hwnd, platform::window::kMsgKeyDown, platform::window::kVkF2, 0));
  EXPECT_TRUE(tovWindowProc(in_, in_->m.hwnd, platform::window::kMsgKeyUp, platform::window::kVkF2, 0));
  // The launcher is a process of its own, so its first line may come some time after the key
  // press.
  ASSERT_TRUE(tovtest::waitFor([&] { return recorded().find('\n') != std::string::npos; }));
  const std::string expected = "zudow --coop tweakui -p " + std::to_string(port_) + "\n";
  EXPECT_EQ(recorded().substr(0, expected.size()), expected);
  // A second press while it runs starts nothing.
  EXPECT_TRUE(tovWindowProc(in_, in_->m.hwnd, platform::window::kMsgKeyUp, platform::window::kVkF2, 0));
  ASSERT_TRUE(tovtest::waitFor([&] { return log.contains("Tweak UI :" + std::to_string(port_) + " は起動済みです"); }));
  const std::string text = recorded();
  // The search begins at 1 to pass over the name at the very start of the file. Any further
  // "zudow" would be a second launch.
  EXPECT_EQ(text.find("zudow", 1), std::string::npos) << text;
  // The line after the arguments is the launcher's process id. The script ends in exec, which
  // keeps that id, so it is also the id of the process that stays up.
  const pid_t panel = pid_t(std::atoi(text.substr(expected.size()).c_str()));
  ASSERT_GT(panel, 0);
  // Signal 0 sends nothing and just tells whether the process exists.
  EXPECT_EQ(::kill(panel, 0), 0);
  tovDestroyInstance(in_);
  // Cleared so that the fixture doesn't destroy the instance a second time.
  in_ = nullptr;
  // An ended child that nobody has waited for would still be found by signal 0, so this also
  // proves that the exit status was collected.
  EXPECT_NE(::kill(panel, 0), 0);   // ended with the instance, and waited for
}

TEST(TweakUIPanelProgram, F2StartsThePanelInAFreshProcess) {
  // Keeps a process started with the variable set from launching yet another copy of the program.
  if (std::getenv("QEL_TWEAK_PANEL_RECORD")) GTEST_SKIP() << "the child's own copy";
  // The process id in the folder name keeps test programs running at the same time apart. Anything
  // left under that name is removed first.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("tweakui_kit_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "bin");
  const std::string record = (root / "launched").string();
  // Both launchers exist and record their own name, so starting the wrong one would show in the
  // recorded line.
  for (const char* launcher : {"zudo", "zudow"}) {
    const std::filesystem::path script = root / "bin" / launcher;
    std::ofstream(script) << "#!/bin/sh\necho " << launcher << " \"$@\" >> \"" << record << "\"\necho $$ >> \""
                          << record << "\"\nexec sleep 60\n";
    // The files are written without execute permission, which the launch needs.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  const char* path = std::getenv("PATH");
  // Copied at once, because the setenv below may invalidate the pointer from getenv.
  const std::string savedPath = path ? path : "";
  setenv("PATH", ((root / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  setenv("QEL_TWEAK_PANEL_RECORD", record.c_str(), 1);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The filter has to match the child test's full name; after a renaming it would select nothing.
  const char* arguments[] = {"--gtest_filter=TweakUIPanelChild.F2StartsThePanelOnceAndTheEndStopsIt"};
  std::string output;
  std::mutex outputMutex;
  // The output callback may run on another thread, so the text is collected under a mutex. It is
  // read again only after wait has returned.
  const int32_t code = zuProcess::wait(zuProcess::start(self.c_str(), arguments, 1, [&](const char* text, int32_t n) {
    std::lock_guard<std::mutex> hold(outputMutex);
    output.append(text, size_t(n));
  }));
  // The environment is put back before the checks, so later tests in this process find it restored
  // even if the child failed.
  unsetenv("QEL_TWEAK_PANEL_RECORD");
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(code, 0) << output;
  // The exit code alone isn't enough: a skipped test or a filter without a match also ends with 0,
  // but then the summary doesn't say that 1 test passed.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  std::filesystem::remove_all(root);
}
