// Resource paths over a temporary data root: the helpers, the localised lookup and its cache, the
// resource kinds, character image variants, fragment shader fallback and the refused names.

#include <gtest/gtest.h>

#include <string>

#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

namespace brisk::game {
namespace {

using testing::TempDataRoot;

// Checks how asked names and paths become file paths, from pure string helpers up to lookups that
// touch the disk. The path tests write marker files into a temporary root, point the player's spec
// roots at it and compare the returned strings; the content "x" plays no part. Existence answers
// are remembered in the player's fileExistsCache, so a test that adds or removes files has to
// clear that cache, or bypass it, before it asks again. Commands come from small scripts given as
// text, whose path decides the resource folders.
TEST(AdvPaths, Helpers) {
  struct Case {
    const char* path;
    const char* parent;
    const char* extension;
    const char* replaced;  // with ".xml"
  };
  // The rows hold the edges: a trailing slash leaves an empty file name, so the new extension is
  // added right after it; a name without a separator is its own parent; and the dot in "/.local/"
  // is no extension, because it lies before the last separator.
  const Case cases[] = {
      {"game/scr/a.xml", "game/scr", "xml", "game/scr/a.xml"},
      {"game/scr/", "game", "", "game/scr/.xml"},
      {"a\\b\\c.kwd", "a\\b", "kwd", "a\\b\\c.xml"},
      {"noseparator", "noseparator", "", "noseparator.xml"},
      {"/home/u/.local/data/bgm/theme.kwd", "/home/u/.local/data/bgm", "kwd", "/home/u/.local/data/bgm/theme.xml"},
      {"/home/u/.local/data/bgm/theme", "/home/u/.local/data/bgm", "", "/home/u/.local/data/bgm/theme.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(parentDirectory(c.path), c.parent);
    EXPECT_EQ(fileExtension(c.path), c.extension);
    EXPECT_EQ(replaceExtension(c.path, ".xml"), c.replaced);
  }
  AdvPlayer player;
  player.absoluteSpecRoot = "/data/spec/";
  // The root prefix is dropped and backslashes become slashes. A path outside the root comes back
  // unchanged.
  EXPECT_EQ(player.toSpecRelative("/data/spec/game\\scr\\a.xml"), "game/scr/a.xml");
  EXPECT_EQ(player.toSpecRelative("/other/game/a.xml"), "/other/game/a.xml");
}

TEST(AdvPaths, SafeResourceNames) {
  // Dots are refused only as a whole ".." component, so "a..b" passes while "a/../../b" does not.
  // The empty name passes too.
  for (const char* name : {"sky", "chr/a_b", "a..b", "x.y.z", ""}) EXPECT_TRUE(isSafeResourceName(name)) << name;
  // These are std::string because of the embedded NUL: as a plain literal, "a\0b" would end at the
  // NUL and only "a" would be tested.
  for (const std::string& name : {std::string("../secret"), std::string("a/../../b"), std::string(".."),
                                 std::string("/etc/passwd"), std::string("a\\b"), std::string("a\0b", 3),
                                 std::string("file://x"), std::string("c:x")}) {
    EXPECT_FALSE(isSafeResourceName(name)) << name;
  }
}

class AdvPathLookup : public ::testing::Test {
 public:
  void SetUp() override {
    player.specRoot = data.spec();
    player.absoluteSpecRoot = data.spec();
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
  }
  // Takes names below the spec root, whereas data.write() takes them from the temporary root:
  // "bg/sky.png" here is "data_spec/adv/bg/sky.png" there.
  std::string path(const std::string& rel) const { return data.spec() + rel; }

  // Declared before the player, so it is destroyed after it.
  TempDataRoot data;
  AdvPlayer player;
};

TEST_F(AdvPathLookup, LocalisedVariantsAndTheCache) {
  data.write("data_spec/adv/bg/sky.png", "x");
  data.write("data_spec/adv/bg/sea.png", "x");
  data.write("data_spec/adv/bg/sea_en.png", "x");
  data.write("data_spec/adv/.local/bg/dot.png", "x");
  data.write("data_spec/adv/.local/bg/dot_en.png", "x");
  std::string language = "en";
  // Captured by reference, so the later language.clear() reaches the player without setting a new
  // hook.
  player.languageHook = [&language] { return language; };
  struct Case {
    std::string asked;
    bool found;
    std::string result;
  };
  // The rows share one player and so one cache. The last row also prepares the check after the
  // loop, since it leaves "bg/none.png" remembered as missing.
  const Case cases[] = {
      {path("bg/sky.png"), true, path("bg/sky.png")},        // no sky_en
      {path("bg/sea.png"), true, path("bg/sea_en.png")},
      {path("bg/sea_en.png"), true, path("bg/sea_en.png")},  // already localised
      {path("bg/sky_en.png"), true, path("bg/sky.png")},     // localised name, only the base exists
      {path(".local/bg/dot.png"), true, path(".local/bg/dot_en.png")},
      {path(".local/bg/none"), false, path(".local/bg/none")},
      {path("bg/none.png"), false, path("bg/none.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    testing::AdvLogCapture log;
    // The lookup rewrites its argument to the path it found, so it works on a copy.
    std::string asked = c.asked;
    EXPECT_EQ(player.resolveLocalizedPath(asked, false), c.found);
    EXPECT_EQ(asked, c.result);
    // A name asked for with the language suffix logs one line, whether or not that file exists:
    // both sea_en and sky_en do.
    const bool localisedName = c.asked.find("_en.") != std::string::npos;
    EXPECT_EQ(log.startingWith("::lang:: ").size(), localisedName ? 1u : 0u);
  }
  // A path found missing stays missing for cached lookups; a bypass finds it and updates the cache.
  data.write("data_spec/adv/bg/none.png", "x");
  std::string asked = path("bg/none.png");
  EXPECT_FALSE(player.resolveLocalizedPath(asked, false));
  EXPECT_TRUE(player.resolveLocalizedPath(asked, true));
  EXPECT_TRUE(player.resolveLocalizedPath(asked, false));
  // Without a language only the given path is looked for.
  language.clear();
  // sea_en.png still exists, yet the empty language keeps the base file.
  asked = path("bg/sea.png");
  EXPECT_TRUE(player.resolveLocalizedPath(asked, false));
  EXPECT_EQ(asked, path("bg/sea.png"));
  player.languageHook = nullptr;
  asked = path("bg/sea_en.png");
  EXPECT_TRUE(player.resolveLocalizedPath(asked, true));
  EXPECT_EQ(asked, path("bg/sea_en.png"));
}

TEST_F(AdvPathLookup, AbsolutePathsThatDoNotFitFailInsteadOfBeingCut) {
  const std::string folder = data.spec() + "game";
  // The ".." is folded in the text; this test writes no such file.
  EXPECT_EQ(AdvPlayer::absolutePath(folder + "/scr/../bg/a.png"), folder + "/bg/a.png");
  const std::string longName = folder + "/" + std::string(1100, 'n') + ".png";
  EXPECT_EQ(AdvPlayer::absolutePath(longName), "");
  std::string asked = longName;
  // A failed resolve leaves the argument as it was given.
  EXPECT_FALSE(player.resolveFile(asked, true));
  EXPECT_EQ(asked, longName);
  EXPECT_EQ(AdvPlayer::absolutePath("relative/a.png"), "");
  EXPECT_EQ(AdvPlayer::readAbsoluteFileText(longName), "");
}

TEST_F(AdvPathLookup, KindsAreBuiltFromTheScriptFolders) {
  auto root = player.scriptEngine->loadScript("game/scr/a.xml", "<node><bg id=\"sky\"/></node>");
  ASSERT_NE(root, nullptr);
  ScenarioCommand* command = root->getFirstChild();
  command->readParameters();
  const std::string spec = data.spec();
  struct Case {
    std::string built;
    std::string expected;
  };
  // Animations, music and the unchecked background keep "scr/.." in the string; the other kinds
  // start from the script folder's parent. All rows are built here, before any background file is
  // written.
  const Case cases[] = {
      {player.buildAnimationPath(command, "walk"), spec + "game/scr/../anim/walk.xml"},
      {player.buildBgmPath(command, "theme"), spec + "game/scr/../bgm/theme.kwd"},
      {player.buildHudImagePath(command, "gauge"), spec + "game/hud/gauge.png"},
      {player.buildHudLayoutPath(command), spec + "game/hud/hud.xml"},
      {player.buildLightPath(command, "dusk"), spec + "game/light/dusk.xml"},
      {player.buildModelPath(command, "mech"), spec + "game/model/mech.xml"},
      {player.buildParticlePath(command, "spark"), spec + "game/particle/spark.png"},
      {player.buildPatternPath(command, "wipe"), spec + "game/pattern/wipe.png"},
      {player.buildSePath(command, "door"), spec + "game/se/door.kwd"},
      {player.buildStaffrollPath(command, "end"), spec + "game/staffroll/end.xml"},
      {player.buildStaffrollImagePath(command, "logo"), spec + "game/staffroll/logo.png"},
      {player.buildVoicePath(command, "v001"), spec + "game/voice/v001.kwd"},
      {player.buildVoiceInfoPath(command, "v001"), spec + "game/voice/v001.xml"},
      // No background file at all: the ".png" path as built.
      {player.buildBackgroundPath(command), spec + "game/scr/../bg/sky.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);

  // Backgrounds: ".ogv", then ".webp", then ".png", each checked (absolute).
  data.write("data_spec/adv/game/bg/sky.png", "x");
  // The build in the table remembered sky.png as missing; without the clear, the new file would
  // not be seen.
  player.fileExistsCache.clear();
  EXPECT_EQ(player.buildBackgroundPath(command), spec + "game/bg/sky.png");
  data.write("data_spec/adv/game/bg/sky.webp", "x");
  player.fileExistsCache.clear();
  EXPECT_EQ(player.buildBackgroundPath(command), spec + "game/bg/sky.webp");
}

TEST_F(AdvPathLookup, RefusedNamesAnswerAsMissing) {
  auto root = player.scriptEngine->loadScript("game/scr/a.xml", "<node><bg id=\"sky\"/></node>");
  ScenarioCommand* command = root->getFirstChild();
  // This is where "../../secret" would lead from game/se, so the empty answer comes from the
  // refusal and not from an absent file.
  data.write("data_spec/adv/secret.kwd", "x");
  for (const char* name : {"../../secret", "/etc/hostname", "a\\b"}) {
    SCOPED_TRACE(name);
    testing::AdvLogCapture log;
    EXPECT_EQ(player.buildSePath(command, name), "");
    EXPECT_EQ(player.buildBackgroundPath(command, name), "");
    EXPECT_EQ(player.createSe(player.buildSePath(command, name)), nullptr);
    // Three refusals: two direct builds and the one inside the createSe argument. The empty path
    // then gives createSe its single "not found" line.
    EXPECT_EQ(log.startingWith("refused resource name <").size(), 3u);
    EXPECT_EQ(log.startingWith("SE NOT FOUND: ").size(), 1u);
  }
}

TEST_F(AdvPathLookup, CharacterVariants) {
  auto root = player.scriptEngine->loadScript("game/scr/a.xml", R"(<node><chara id="c" img_base="face"/></node>)");
  ASSERT_NE(root, nullptr);
  auto* chara = dynamic_cast<CharaCommand*>(root->getFirstChild());
  ASSERT_NE(chara, nullptr);
  const std::string chr = "data_spec/adv/game/chr/face";
  const std::string base = data.spec() + "game/chr/face";
  struct Case {
    const char* label;
    std::vector<std::string> files;  // suffixes present beside "face"
    int32_t miplevel;
    bool lowResolution;
    float depth;  // magnification = 720 / depth
    std::string expected;
  };
  // Depth 360 gives 720 / 360 = 2, which is large normally but medium in low resolution, where the
  // large row uses 144 (magnification 5). At 3600 (0.2), "!-1" goes before "!3", but "!-2" does
  // not.
  const Case cases[] = {
      {"a movie first", {".ogv", ".png"}, 0, false, 720, ".ogv"},
      {"miplevel 2 without !2 takes the plain file", {".png", "!1.png"}, 2, false, 720, ".png"},
      {"miplevel 2 prefers !2", {".png", "!2.png"}, 2, false, 720, "!2.png"},
      {"miplevel 3 without !3 goes on", {".png"}, 3, false, 720, ".png"},
      {"large picks !1", {".png", "!1.png"}, 0, false, 360, "!1.png"},
      {"large in low resolution never !1", {".png", "!1.png"}, 0, true, 144, ".png"},
      {"medium prefers !2", {".png", "!2.png", "!1.png"}, 0, false, 720, "!2.png"},
      {"medium takes !1 last", {"!1.png"}, 0, false, 720, "!1.png"},
      {"medium in low resolution never !1", {"!1.png", "!3.png"}, 0, true, 360, "!3.png"},
      {"webp before png", {".png", ".webp"}, 0, false, 720, ".webp"},
      {"small at 0.2 tries the first halving first", {"!3.png", "!-1.png"}, 0, false, 3600, "!-1.png"},
      {"small at 0.2 without halvings takes !3", {"!3.png", "!-2.png"}, 0, false, 3600, "!3.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Files of the row before would otherwise compete with this row's, and the cache cleared below
    // would still report them.
    testing::fs::remove_all(data.root / "data_spec/adv/game/chr");
    for (const std::string& suffix : c.files) data.write(chr + suffix, "x");
    player.fileExistsCache.clear();
    player.lowResolution = c.lowResolution;
    chara->miplevel = c.miplevel;
    chara->pos.z = c.depth;
    EXPECT_EQ(player.buildCharaPath(chara, "face", nullptr), base + c.expected);
  }
  // Nothing there: the ".png" path as built, unchecked.
  testing::fs::remove_all(data.root / "data_spec/adv/game/chr");
  // The cache still holds the last row's "face!3.png" as found, and the command keeps that row's
  // depth, so the deleted file could be answered without this.
  player.fileExistsCache.clear();
  EXPECT_EQ(player.buildCharaPath(chara, "face", nullptr), data.spec() + "game/scr/../chr/face.png");
}

}  // namespace
}  // namespace brisk::game
