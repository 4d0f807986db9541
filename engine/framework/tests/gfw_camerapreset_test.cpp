// Camera presets read from "ws://presets/" into a camera parameter block, and the default preset.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/foundation/crc.h"
#include "zu/gfw/camerapiece.h"
#include "zu/sg/transformpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapreset.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/pack/yamlserializer.h"

namespace {

using zu::gfw::zuCameraParameters;
using zu::gfw::zuCameraPresetExtras;
using zu::gfw::zuRendererSettings;

// Value-initialised, so that two blocks compare byte for byte.
std::unique_ptr<zuCameraParameters> block() { return std::unique_ptr<zuCameraParameters>(new zuCameraParameters()); }

// Compares raw memory, so a change in a field that a test does not name is caught too. Padding
// counts as well, which is why both blocks have to come from block().
bool sameBytes(const zuCameraParameters& a, const zuCameraParameters& b) {
  return std::memcmp(&a, &b, sizeof(zuCameraParameters)) == 0;
}

// The loader's warning for presets in the old format, with the file name in place of %s. The text
// has to stay identical to what the loader logs, since the tests count lines by it.
constexpr const char* kOldFormatWarning =
    "プリセットファイル(%s)は形式が古いため将来一部のパラメータが読み込めなくなる可能性があります。"
    "プリセットを再保存してください。";

// Fills the file name into the warning. snprintf cuts at 511 bytes, which the message and a short
// test file name stay below.
std::string oldFormatLine(const char* file) {
  char line[512];
  std::snprintf(line, sizeof line, kOldFormatWarning, file);
  return line;
}

// Gives each test a workspace, a default block and empty extras. The block and the extras live for
// the whole test, so a second load() works on what the first one left; cases that must not
// influence each other assign a new block() first.
class CameraPreset : public ::testing::Test {
protected:
  // Writes ws://presets/<name> and loads it into the block.
  bool load(const std::string& name, const std::string& yaml, zuRendererSettings* settings = nullptr) {
    ws_.write("presets/" + name, yaml);
    // settings is null unless a test passes one, which is how a load for a camera alone differs
    // from a load for the renderer.
    return zu::gfw::zuLoadCameraPresetFile(("ws://presets/" + name).c_str(), *params_, settings, extras_);
  }

  TempWorkspace ws_;
  std::unique_ptr<zuCameraParameters> params_ = block();
  zuCameraPresetExtras extras_;
};

TEST_F(CameraPreset, MinimalPresetChangesOnlyItsKey) {
  ASSERT_TRUE(load("soft.yaml", "exposure: 4\n"));
  std::unique_ptr<zuCameraParameters> expected = block();
  // The expectation is a default block with one field changed, so the byte comparison also proves
  // that the rest was left alone.
  expected->exposure = 4.0f;
  EXPECT_TRUE(sameBytes(*params_, *expected));
  // The preset's name is the file name without its extension. It is returned in the extras; the
  // name inside the block stays null, or the byte comparison above would fail.
  EXPECT_EQ(extras_.presetName, "soft");
  EXPECT_EQ(extras_.iblTextureName, "");
  EXPECT_FALSE(extras_.toneCurve.isok());
}

TEST_F(CameraPreset, FullPresetReachesEveryKindOfField) {
  // Mixes the forms a value may take: bools as words or as 0, a fraction for an integer field, and
  // negative numbers. One row of a two-dimensional field is named either with brackets, as
  // vlFogColor[1], or with a plain digit, as vlFogDir2; vlFogShadowEffect[2] names a single float.
  const std::string yaml =
      "lightDirection: [1, 2, 3]\nlightColor: [0.5, 0.25, 0]\nlightIntensity: 7\nshadowMapNum: 3\n"
      "enableSSRefrection: true\nenableSky: 0\nexposure: 1.5\nbloomQuality: 2.9\nglareType: -2\n"
      "lensFlareColor7: [0, 0, 1]\nhue: [0.1, 0.2, 0.3, 0.4]\ngradeGamma: [2, 2, 2, 2]\n"
      "iblTextureIndex: 5\ndirectionalLightIntesnsityScale: 0.5\nmotionBlurShutterAngle: 90\n"
      "cameraNearClip: 0.5\ncameraFarClip: 50\n"
      "rimLightSwitchs: [false, true, false]\n"
      "vlFogColor[1]: [0.1, 0.2, 0.3]\nvlFogDir2: [0, 1, 0]\nvlFogShadowEffect[2]: 0.75\n"
      "lodOffset: 1\nshadowLodOffset: -1\n";
  ASSERT_TRUE(load("full.yaml", yaml));
  const zuCameraParameters& p = *params_;
  EXPECT_EQ(std::vector<float>(p.lightDirection, p.lightDirection + 3), std::vector<float>({1, 2, 3}));
  EXPECT_EQ(std::vector<float>(p.lightColor, p.lightColor + 3), std::vector<float>({0.5f, 0.25f, 0}));
  EXPECT_EQ(p.lightIntensity, 7.0f);
  EXPECT_EQ(p.shadowMapNum, 3);
  EXPECT_TRUE(p.enableSSRefrection);
  EXPECT_FALSE(p.enableSky);
  EXPECT_EQ(p.exposure, 1.5f);
  EXPECT_EQ(p.bloomQuality, 2u);   // truncated
  EXPECT_EQ(p.glareType, -2);
  EXPECT_EQ(std::vector<float>(p.lensFlareColor7, p.lensFlareColor7 + 3), std::vector<float>({0, 0, 1}));
  EXPECT_EQ(std::vector<float>(p.hue, p.hue + 4), std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(p.gradeGamma[3], 2.0f);
  EXPECT_EQ(p.iblTextureIndex, 5);
  EXPECT_EQ(p.directionalLightIntesnsityScale, 0.5f);
  EXPECT_EQ(p.motionBlurShutterAngle, 90u);
  EXPECT_EQ(p.cameraNearClip, 0.5f);
  EXPECT_EQ(p.cameraFarClip, 50.0f);
  // A list of three sets the first three switches; the other five keep their default of true.
  EXPECT_EQ(std::vector<bool>(p.rimLightSwitchs, p.rimLightSwitchs + 8),
            std::vector<bool>({false, true, false, true, true, true, true, true}));
  EXPECT_EQ(std::vector<float>(p.vlFogColor[1], p.vlFogColor[1] + 3), std::vector<float>({0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(std::vector<float>(p.vlFogDir[2], p.vlFogDir[2] + 3), std::vector<float>({0, 1, 0}));
  EXPECT_EQ(p.vlFogShadowEffect[2], 0.75f);
  EXPECT_EQ(p.lodOffset, 1.0f);
  EXPECT_EQ(p.shadowLodOffset, -1.0f);
}

// Each of the eight rim-light switches, off alone in a preset's list, is the only one off.
TEST_F(CameraPreset, EachRimLightSwitchOfTheListReachesTheBlock) {
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    std::string yaml = "rimLightSwitchs: [";
    // Writes eight entries with a single false at position i; for i = 1 the list begins true,
    // false, true.
    for (int k = 0; k < 8; ++k) yaml += std::string(k ? ", " : "") + (k == i ? "false" : "true");
    yaml += "]\n";
    // A new block per round, so that the switch found off can only come from this round's list.
    params_ = block();
    ASSERT_TRUE(load("switch" + std::to_string(i) + ".yaml", yaml));
    std::vector<bool> expected(8, true);
    expected[size_t(i)] = false;
    EXPECT_EQ(std::vector<bool>(params_->rimLightSwitchs, params_->rimLightSwitchs + 8), expected);
  }
}

// Each key of the table, alone in a preset, changes the block (two values, in case one is the
// default); the IBL name is left for the renderer instead.
TEST_F(CameraPreset, EveryKeyReachesTheBlock) {
  const std::vector<const char*> keys = zu::gfw::zuCameraPresetKeys();
  // The size of the key table is fixed here on purpose: adding or removing a preset key means
  // changing this number too.
  EXPECT_EQ(keys.size(), 169u);
  for (const char* key : keys) {
    if (std::string(key) == "iblTextureName") continue;
    bool changed = false;
    // Array fields take lists and scalar fields take numbers, so both forms are tried. Two values
    // are needed because one may equal the default: lightIntensity is already 3 and changes under
    // 0, while lodSelect-like zeros change under 3. Eight entries are enough for the longest list,
    // the rim-light switches.
    for (const char* value : {"[0, 0, 0, 0, 0, 0, 0, 0]", "[3, 3, 3, 3, 3, 3, 3, 3]", "0", "3"}) {
      // The quotes keep the brackets in keys such as vlFogColor[1] part of the name.
      const std::string yaml = std::string("\"") + key + "\": " + value + "\n";
      zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load(yaml.c_str(), int64_t(yaml.size()), true);
      params_ = block();
      // Applying succeeds even when the value's form does not suit the field; such a value is
      // skipped. The result therefore says nothing about the key, and the byte comparison below
      // has to decide.
      ASSERT_TRUE(zu::gfw::zuApplyCameraPreset(zuPackVar::fromBuffer(pack.get()), "one.yaml", *params_, nullptr,
                                               extras_))
          << key;
      // Accumulates over the four values: one that changes the block is enough.
      changed = changed || !sameBytes(*params_, *block());
    }
    EXPECT_TRUE(changed) << key;
  }
}

// Values of another type, and lists shorter than the field, leave what they cannot fill.
TEST_F(CameraPreset, ShortListsAndWrongTypesKeepTheRest) {
  // A number does not fill an array, and a list, a dictionary or a word does not fill a scalar.
  // Inside a list an unusable entry is skipped without moving the later ones: [1, x, 3] sets
  // hue[0] and hue[2] and leaves hue[1].
  ASSERT_TRUE(load("odd.yaml", "lightDirection: [1, 2]\nlightColor: 3\nexposure: bright\nhue: [1, x, 3]\n"
                                "enableFog: [1]\nshadowMapNum: {a: 1}\n"));
  std::unique_ptr<zuCameraParameters> expected = block();
  expected->lightDirection[0] = 1;
  expected->lightDirection[1] = 2;
  expected->hue[0] = 1;
  expected->hue[2] = 3;
  EXPECT_TRUE(sameBytes(*params_, *expected));
}

// The old key holds a whole number that is multiplied by 6 to give the angle: 30 becomes 180. A
// fraction is reported and cut first, so 2.5 becomes 2 and then 12. An angle given under the new
// key wins, but the presence of the old key still causes the warning.
TEST_F(CameraPreset, OldExposureTimeBecomesTheShutterAngle) {
  struct Case {
    const char* yaml;
    uint32_t angle;
    bool warns, notAnInteger;
  };
  for (const Case& c : {Case{"motionBlurExposureTime: 30\n", 180, true, false},
                        {"motionBlurExposureTime: 30\nmotionBlurShutterAngle: 90\n", 90, true, false},
                        {"motionBlurExposureTime: 2.5\n", 12, true, true},
                        {"motionBlurShutterAngle: 45\n", 45, false, false}}) {
    // Without a new block the angle of the previous case would remain and could hide a key that
    // was not read.
    params_ = block();
    CapturedLog log;
    ASSERT_TRUE(load("old.v1.yaml", c.yaml)) << c.yaml;
    EXPECT_EQ(params_->motionBlurShutterAngle, c.angle) << c.yaml;
    EXPECT_EQ(log.count(zuLOG_WARN, oldFormatLine("old.v1.yaml")), c.warns ? 1 : 0) << c.yaml;
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> var.isFixed()"), c.notAnInteger ? 1 : 0) << c.yaml;
    // The name ends at the first dot, so "old.v1.yaml" gives "old" and not "old.v1".
    EXPECT_EQ(extras_.presetName, "old");
  }
}

// The old switch also stays in the block as the main light's shadow switch.
TEST_F(CameraPreset, OldShadowSwitchOverridesTheShadowMapCount) {
  // The old switch decides the count whatever shadowMapNum says: true gives 2 and false gives 0,
  // even next to a 4. Without the switch the 4 is kept and enableShadowMap stays at false. The
  // numbers 1 and 0 work like true and false.
  struct Case {
    const char* yaml;
    int32_t shadowMapNum;
    bool enableShadowMap;
  };
  for (const Case& c : {Case{"enableShadowMap: true\nshadowMapNum: 4\n", 2, true},
                        {"enableShadowMap: false\nshadowMapNum: 4\n", 0, false}, {"shadowMapNum: 4\n", 4, false},
                        {"enableShadowMap: 1\n", 2, true}, {"enableShadowMap: 0\n", 0, false}}) {
    params_ = block();
    ASSERT_TRUE(load("shadow.yaml", c.yaml));
    EXPECT_EQ(params_->shadowMapNum, c.shadowMapNum) << c.yaml;
    EXPECT_EQ(params_->enableShadowMap, c.enableShadowMap) << c.yaml;
  }
}

TEST_F(CameraPreset, IblTextureNameIsLeftForTheRenderer) {
  struct Case {
    const char* yaml;
    const char* name;
  };
  for (const Case& c : {Case{"iblTextureName: studio\niblTextureIndex: 3\n", "studio"}, {"iblTextureName: \"\"\n", ""},
                        {"exposure: 1\n", ""}, {"iblTextureName: 7\n", ""}}) {
    // A stale name shows that each load replaces it, also when the preset has no such key or gives
    // a number instead of a string; both leave an empty name.
    extras_.iblTextureName = "left from before";
    ASSERT_TRUE(load("ibl.yaml", c.yaml));
    EXPECT_EQ(extras_.iblTextureName, c.name) << c.yaml;
    EXPECT_EQ(params_->iblTextureIndex, 3) << c.yaml;   // set once, kept after
  }
}

TEST_F(CameraPreset, ToneCurveIsCopiedAndReadWithAtMostFourPoints) {
  // Red has three complete points, green has six points without cy, which is two more than a
  // channel stores, and blue is missing.
  ASSERT_TRUE(load("curve.yaml",
                   "tonecurve:\n"
                   "  red: [{cx: 0, cy: 0}, {cx: 0.5, cy: 0.7}, {cx: 1, cy: 1}]\n"
                   "  green: [{cx: 0}, {cx: 0.1}, {cx: 0.2}, {cx: 0.3}, {cx: 0.4}, {cx: 0.5}]\n"
                   "exposure: 3\n"));
  ASSERT_TRUE(extras_.toneCurve.isDict());
  // The copied curve must start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(extras_.toneCurve.cursor()) % 16, 0u);
  zu::gfw::zuToneCurveChannel channels[3];
  // Starts green from 0 so that the 4 expected below can only come from reading the curve.
  channels[1].count = 0;
  zu::gfw::zuReadToneCurve(extras_.toneCurve, channels);
  EXPECT_EQ(channels[0].count, 3);
  EXPECT_EQ(std::vector<float>(channels[0].points, channels[0].points + 6), std::vector<float>({0, 0, 0.5f, 0.7f, 1, 1}));
  EXPECT_EQ(channels[1].count, 4);
  // Index 6 is the x of the fourth point, since points are x, y pairs. It holds 0.3, so the first
  // four points are kept and the last two are dropped.
  EXPECT_EQ(channels[1].points[6], 0.3f);
  EXPECT_EQ(channels[2].count, 2);   // not named: as it was
  ASSERT_TRUE(load("plain.yaml", "exposure: 1\n"));
  // A preset without a curve clears the one left by the load before it, so an old curve cannot be
  // applied to a new preset.
  EXPECT_FALSE(extras_.toneCurve.isok());
}

TEST_F(CameraPreset, RendererSwitchesOnlyForARendererLoad) {
  const std::string yaml = "enableEzRenderingMode: true\nenableRenderAABB: 1\nenableTestPrimitives: true\n"
                           "enableTestFloor: true\nfloorHeight: -2.5\nexposure: 2\n";
  // Passing the settings makes the load fill the renderer's switches as well; the camera fields of
  // the same file still go to the block.
  zuRendererSettings settings;
  ASSERT_TRUE(load("renderer.yaml", yaml, &settings));
  // The switches are compared with 1 whether the preset wrote true or 1.
  EXPECT_EQ(settings.enableEzRenderingMode, 1);
  EXPECT_EQ(settings.enableRenderAABB, 1);
  EXPECT_EQ(settings.enableTestPrimitives, 1);
  EXPECT_EQ(settings.enableTestFloor, 1);
  EXPECT_EQ(settings.floorHeight, -2.5f);
  EXPECT_EQ(params_->exposure, 2.0f);
}

TEST_F(CameraPreset, UnreadableFilesChangeNothing) {
  // These two files exist only as packs beside the name that is loaded, so the loader gets as far
  // as the pack: one has the wrong content, the other ends after three bytes. The YAML files cover
  // an empty document and a top level that is a list instead of a dictionary.
  ws_.write("presets/broken.yaml.zpk", "not a pack");
  ws_.write("presets/empty.yaml", "");
  ws_.write("presets/list.yaml", "[1, 2]\n");
  ws_.write("presets/cut.yaml.zpk", "ZPK");
  for (const char* path : {"ws://presets/missing.yaml", "ws://presets/broken.yaml", "ws://presets/empty.yaml",
                           "ws://presets/list.yaml", "ws://presets/cut.yaml", ""}) {
    // A marker in the extras shows that a failed load leaves them untouched too, rather than
    // clearing them before reading.
    extras_.presetName = "kept";
    EXPECT_FALSE(zu::gfw::zuLoadCameraPresetFile(path, *params_, nullptr, extras_)) << path;
    EXPECT_TRUE(sameBytes(*params_, *block())) << path;
    EXPECT_EQ(extras_.presetName, "kept") << path;
  }
}

// A bare name becomes a path in the presets folder. Separators, drive or scheme colons, "..", an
// empty name and an overlong one are refused with an empty path. Dots inside a name are allowed,
// as in "night.v2".
TEST(PresetNames, OnlyBareNamesNameAPreset) {
  struct Case {
    const char* name;
    const char* path;   // "" refused
  };
  const std::string tooLong(500, 'n');
  for (const Case& c : {Case{"day", "ws://presets/day.yaml"}, {"night.v2", "ws://presets/night.v2.yaml"}, {"", ""},
                        {"../secret", ""}, {"a/b", ""}, {"a\\b", ""}, {"ws://presets/day", ""}, {"/etc/passwd", ""},
                        {"C:day", ""}, {"..", ""}, {tooLong.c_str(), ""}}) {
    CapturedLog log;
    EXPECT_EQ(zu::gfw::zuPresetPathOf(c.name), c.path) << c.name;
    EXPECT_EQ(zu::gfw::zuIsBarePresetName(c.name), *c.path != '\0') << c.name;
    // One line is expected after both calls, so a refused name is reported once and an accepted
    // one not at all.
    EXPECT_EQ(log.startingWith("<zuPostEffectPiece::loadPreset()> refused preset name '").size(), *c.path ? 0u : 1u)
        << c.name;
  }
  EXPECT_FALSE(zu::gfw::zuIsBarePresetName(nullptr));
}

// Listing order is bytewise; hidden files, sub-folders and other files are not presets.
TEST(DefaultPreset, FirstYamlInListingOrder) {
  struct Case {
    std::vector<std::string> files;
    const char* name;
  };
  // Bytewise order puts "B" (0x42) before "a" (0x61). The name returned for "a.x.yaml" is cut at
  // the first dot, as it is for a loaded preset.
  for (const Case& c : {Case{{"b.yaml", "a.x.yaml"}, "a"}, {{"B.yaml", "a.yaml"}, "B"},
                        {{"notes.txt", ".hidden.yaml", "sub/a.yaml", "c.yaml"}, "c"}}) {
    // A workspace per case keeps the files of one case out of the next listing.
    TempWorkspace ws;
    for (const std::string& f : c.files) ws.write("presets/" + f, "exposure: 1\n");
    EXPECT_EQ(zu::gfw::zuFindDefaultPresetName(), c.name);
  }
  // The default preset is kept to 511 characters; a longer text is cut, not refused. Null clears
  // it.
  const std::string longText(600, 'p');
  zu::gfw::setDefaultCameraPreset(longText.c_str());
  EXPECT_EQ(zu::gfw::getDefaultCameraPreset(), longText.substr(0, 511));
  zu::gfw::setDefaultCameraPreset(nullptr);
  EXPECT_EQ(zu::gfw::getDefaultCameraPreset(), "");
}

// A camera node as the runtime makes it (a camera and its post-effect piece) in a workspace of its own.
class PresetOnCamera : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    node_ = zu::gfw::createCameraNode("camera");
    camera_ = node_->getPiece<zu::gfw::zuCameraPiece>();
    fx_ = node_->getPiece<zu::amf::zuPostEffectPiece>();
  }
  void TearDown() override {
    // The default preset is global and outlives the node, so it is cleared here or the next test
    // would start with it.
    zu::gfw::setDefaultCameraPreset("");
    node_->destroy();
    node_.reset();
    SgDatabaseTest::TearDown();
  }
  static zuPackVar text(const char* s) { return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeString(s); }); }
  // Reads the name the piece has stored under its preset key, or an empty string if there is none.
  std::string presetKey() { return fx_->getProperty(zuKey("zuCAMERA_PRESET")).toString(""); }

  TempWorkspace ws_;
  zuGrab<zu::sg::zuNode> node_;
  // Both pointers belong to the node's pieces and are valid until TearDown destroys it.
  zu::gfw::zuCameraPiece* camera_ = nullptr;
  zu::amf::zuPostEffectPiece* fx_ = nullptr;
};

// Follows a preset name from the camera's property to the post-effect piece and from the file into
// the block, the camera's clip distances and the values left pending for the renderer.
TEST_F(PresetOnCamera, TheKeyLoadsANamedPresetOnce) {
  ws_.write("presets/day.v1.yaml", "exposure: 4\ncameraNearClip: 0.5\ncameraFarClip: 80\niblTextureName: sky\n"
                                   "tonecurve: {red: [{cx: 0, cy: 0}, {cx: 1, cy: 0.5}]}\n");
  ws_.write("presets/soft.yaml", "exposure: 2\n");
  ASSERT_TRUE(camera_->setProperty(zuKey("preset"), text("day.v1")));
  zuCameraParameters* p = fx_->parameters();
  EXPECT_EQ(p->exposure, 4.0f);
  EXPECT_EQ(camera_->znear(), 0.5f);
  EXPECT_EQ(camera_->zfar(), 80.0f);
  EXPECT_EQ(p->presetApplied, 1);
  // The property keeps the full name as it was set, while presetName() gives the part before the
  // first dot. Comparing a new name with the shortened one would not recognise "day.v1" as already
  // loaded.
  EXPECT_EQ(presetKey(), "day.v1");
  EXPECT_STREQ(fx_->presetName().str(), "day");
  EXPECT_STREQ(fx_->pendingIblName().str(), "sky");
  EXPECT_TRUE(fx_->pendingToneCurve().isDict());

  // The same name again loads nothing; another one loads, keeping the clip distances it does not name.
  p->exposure = 9.0f;
  fx_->setProperty(zuKey("zuCAMERA_PRESET"), text("day.v1"));
  EXPECT_EQ(p->exposure, 9.0f);
  fx_->setProperty(zuKey("zuCAMERA_PRESET"), text("soft"));
  EXPECT_EQ(p->exposure, 2.0f);
  // The new preset names no clip distances, so camera and block both keep the 0.5 of the preset
  // before.
  EXPECT_EQ(camera_->znear(), 0.5f);
  EXPECT_EQ(p->cameraNearClip, 0.5f);
  EXPECT_STREQ(fx_->pendingIblName().str(), "");
  EXPECT_STREQ(fx_->presetName().str(), "soft");
  // A name without a file changes nothing and is not kept: set again once its file exists, it loads.
  fx_->setProperty(zuKey("preset"), text("missing"));
  EXPECT_EQ(p->exposure, 2.0f);
  // The failed name is not stored. If it were, the second write below would look like a repeat and
  // be skipped although the file exists by then.
  EXPECT_EQ(presetKey(), "soft");
  ws_.write("presets/missing.yaml", "exposure: 3\n");
  fx_->setProperty(zuKey("preset"), text("missing"));
  EXPECT_EQ(p->exposure, 3.0f);
  EXPECT_EQ(presetKey(), "missing");
}

// Names from data only name presets; a path is taken only when the host loaded it as the default.
TEST_F(PresetOnCamera, PathsFromDataAreRefused) {
  ws_.write("presets/day.yaml", "exposure: 4\n");
  ws_.write("secret.yaml", "exposure: 7\n");
  // write() returns the path of the file it made, which serves here as a path chosen by the host.
  const std::string hostPath = ws_.write("host/chosen.yaml", "exposure: 5\n");
  // Covers a parent folder, a workspace path, absolute paths and a relative sub-path. Some point
  // at files that exist, even inside the presets folder, so the refusal depends on the form of the
  // name and not on a missing file.
  for (const std::string& name : {std::string("../secret"), std::string("ws://secret.yaml"), ws_.path("secret.yaml"),
                                  std::string("presets/day"), ws_.path("presets/day.yaml"), hostPath}) {
    CapturedLog log;
    fx_->setProperty(zuKey("preset"), text(name.c_str()));
    // 2.5 is the exposure of a new block, so no file was read.
    EXPECT_EQ(fx_->parameters()->exposure, 2.5f) << name;
    EXPECT_EQ(presetKey(), "") << name;   // stored nowhere
    EXPECT_EQ(log.startingWith("<zuPostEffectPiece::loadPreset()> refused preset name '").size(), 1u) << name;
  }
  // Once the host has made this path the default, the same text that was refused above is accepted
  // from the property.
  zu::gfw::setDefaultCameraPreset(hostPath.c_str());
  fx_->setProperty(zuKey("preset"), text(""));
  fx_->setProperty(zuKey("preset"), text(hostPath.c_str()));
  EXPECT_EQ(fx_->parameters()->exposure, 5.0f);
}

// Creates cameras from descriptions whose parameters are keyed by hash. A named preset comes
// before the default, the default is used when none is named, and an unknown key is passed over.
TEST_F(PresetOnCamera, ModelCameraDescriptions) {
  const std::string longName = "a_preset_name_longer_than_31_characters";
  // The file carries the first 31 characters of the long name, so the preset loads only if the
  // name is cut at exactly that length.
  ws_.write("presets/" + longName.substr(0, 31) + ".yaml", "exposure: 6\n");
  ws_.write("presets/day.yaml", "exposure: 4\nshadowMapNum: 3\n");
  using Entry = zu::gfw::zuCameraDescriptionParameter;
  // Description entries carry the CRC-32 of their key instead of the text, taken without the
  // terminating zero.
  const auto crc = [](const char* key) { return zuCrc32(key, std::strlen(key)); };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    const char* defaultPreset;
    const char* presetKey;
    float exposure;
    const char* logged;   // an error line, or null
  };
  const std::vector<Case> cases = {
      {"named preset cut to 31 characters", {{crc("zuCAMERA_PRESET"), Entry::STRING, 0, longName.c_str()}}, "", "a_preset_name_longer_than_31_ch", 6, nullptr},
      {"the default when none is named", {{crc("unknownKey"), Entry::INT, 3, nullptr}}, "day", "day", 4, nullptr},
      {"a named preset over the default", {{crc("zuCAMERA_PRESET"), Entry::STRING, 0, "day"}}, "other", "day", 4, nullptr},
      {"a preset entry of another type", {{crc("zuCAMERA_PRESET"), Entry::FLOAT, 0, "day"}}, "", "day", 4,
       "<DEBUG_ASSERT> zuCurveValueType::STRING == valueType_"},
      {"nothing named, no default", {}, "", "", 2.5f, nullptr},
  };
  for (const Case& c : cases) {
    // Has to come before createCameraPieces(), which loads the preset while it makes the pieces.
    zu::gfw::setDefaultCameraPreset(c.defaultPreset);
    zuGrab<zu::sg::zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
    zu::gfw::zuCameraDescription description;
    // The description points into the case's own vector, which outlives the camera made from it.
    description.parameters = c.entries.data();
    description.parameterCount = uint32_t(c.entries.size());
    // Opened before the camera is made, because the type mismatch is reported during creation. The
    // mismatched entry is still used: its text "day" loads the preset.
    CapturedLog log;
    zu::gfw::zuCameraPiece* camera = zu::gfw::createCameraPieces(node.get(), &description);
    auto* fx = node->getPiece<zu::amf::zuPostEffectPiece>();
    ASSERT_TRUE(camera && fx) << c.what;
    EXPECT_EQ(std::string(fx->getProperty(zuKey("preset")).toString("")), c.presetKey) << c.what;
    EXPECT_EQ(fx->parameters()->exposure, c.exposure) << c.what;
    EXPECT_EQ(camera->znear(), description.znear) << c.what;   // written back unchanged
    if (c.logged) {
      EXPECT_EQ(log.count(zuLOG_ERROR, c.logged), 1) << c.what;
    }
    node->destroy();
  }
}

// The renderer's preset operations: the default preset from the folder, and the host's load.
TEST_F(PresetOnCamera, RendererPresets) {
  zu::gfw::zuRenderer renderer;
  // With 0, 1 and 2 presets in the folder.
  for (const auto& [file, expected] : {std::pair<const char*, const char*>{nullptr, ""}, {"b.yaml", "b"}, {"a.yaml", "a"}}) {
    if (file) ws_.write(std::string("presets/") + file, "exposure: 1\n");
    // The old default shows that an empty folder clears it instead of leaving it in place.
    zu::gfw::setDefaultCameraPreset("left over");
    renderer.selectDefaultPreset();
    EXPECT_EQ(zu::gfw::getDefaultCameraPreset(), expected);
  }

  const std::string path = ws_.write("host/evening.yaml", "exposure: 3\nenableTestFloor: true\n");
  // Taken before the load and read after it, so loadSettings() has to fill the same settings
  // object and not replace it.
  const zuRendererSettings& settings = *renderer.getSettings();
  {
    CapturedLog log;
    EXPECT_TRUE(renderer.loadSettings(path.c_str(), fx_));
    EXPECT_EQ(log.count(zuLOG_DEBUG, "<zuRenderer::loadSettings()> setting loaded: " + path), 1);
  }
  EXPECT_EQ(fx_->parameters()->exposure, 3.0f);
  EXPECT_EQ(settings.enableTestFloor, 1);
  // A host load makes its full path the default, not just the preset's name.
  EXPECT_EQ(zu::gfw::getDefaultCameraPreset(), path);

  // A file that cannot be read is no default, and says so.
  const std::string missing = ws_.path("host/missing.yaml");
  CapturedLog log;
  EXPECT_FALSE(renderer.loadSettings(missing.c_str(), fx_));
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuRenderer::loadSettings()> setting not loaded: " + missing), 1);
  EXPECT_EQ(log.startingWith("<zuRenderer::loadSettings()> setting loaded").size(), 0u);
  // The failed load keeps the default of the last successful one.
  EXPECT_EQ(zu::gfw::getDefaultCameraPreset(), path);
}

// A name is loaded only when its YAML file exists, whatever packs lie beside it.
TEST_F(PresetOnCamera, ANameNeedsItsYamlFile) {
  // 12 is the length of the text, line break included.
  zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load("exposure: 8\n", 12, true);
  // The size is passed along because a pack is binary; a string built from the pointer alone would
  // end at the first zero byte.
  ws_.write("presets/packonly.yaml.zpk", std::string(static_cast<const char*>(pack->data()), pack->size()));
  fx_->loadPreset("packonly", nullptr);
  EXPECT_EQ(fx_->parameters()->exposure, 2.5f);
  ws_.write("presets/packonly.yaml", "exposure: 1\n");   // the pack beside it is what is read
  fx_->loadPreset("packonly", nullptr);
  // The pack says 8 and the YAML file 1: the YAML file permits the load, and the pack supplies the
  // values.
  EXPECT_EQ(fx_->parameters()->exposure, 8.0f);
}

}  // namespace
