// Side files of sounds (loop flags by path and by base name) and voice information (volume hints).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/dataspec/adv_sound_specs.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

TEST(AdvSoundSideFiles, BaseNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"game/se/boom.kwd", "boom"},
      {"rain", "rain"},                       // no folder, no extension: the whole path
      {"boom.kwd", "boom"},
      {"se/theme.kwd.bak", "theme"},          // cut at the first ".kwd"
      {"se/x.kwdx", "x"},
      {"old.kwd/bgm/theme", "theme"},         // the first ".kwd" lies before the name
      {"old.kwd/bgm/theme.kwd", "theme.kwd"},
      {"se/", ""},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(soundBaseName(path), name) << path;
  }
}

TEST(AdvSoundSideFiles, LoopFlagValues) {
  const std::pair<const char*, bool> cases[] = {
      {R"(<s loop="true"/>)", true},  {R"(<s loop="True"/>)", true},   {R"(<s loop="1"/>)", true},
      {R"(<s loop="-3"/>)", true},    {R"(<s loop="false"/>)", false}, {R"(<s loop="0"/>)", false},
      {R"(<s loop="yes"/>)", false},  {R"(<s/>)", false},              {R"(<s><loop/></s>)", false},
  };
  for (const auto& [text, loop] : cases) {
    AdvScriptEngine engine;
    ASSERT_TRUE(readSoundSideFile(engine, "game/bgm/theme.kwd", text)) << text;
    ASSERT_NE(engine.findSoundLoopByPath("game/bgm/theme.kwd"), nullptr);
    ASSERT_NE(engine.findSoundLoopByName("theme"), nullptr);
    EXPECT_EQ(*engine.findSoundLoopByPath("game/bgm/theme.kwd"), loop) << text;
    EXPECT_EQ(*engine.findSoundLoopByName("theme"), loop) << text;
  }
}

TEST(AdvSoundSideFiles, SameFileNameInTwoFoldersSharesTheBaseNameEntry) {
  AdvScriptEngine engine;
  ASSERT_TRUE(readSoundSideFile(engine, "a/se/boom.kwd", R"(<s loop="1"/>)"));
  ASSERT_TRUE(readSoundSideFile(engine, "b/se/boom.kwd", R"(<s loop="0"/>)"));
  EXPECT_TRUE(*engine.findSoundLoopByPath("a/se/boom.kwd"));
  EXPECT_FALSE(*engine.findSoundLoopByPath("b/se/boom.kwd"));
  EXPECT_FALSE(*engine.findSoundLoopByName("boom"));  // the last one read
}

TEST(AdvSoundSideFiles, RereadingOverwritesTheFlagAKeptAddressSees) {
  AdvScriptEngine engine;
  ASSERT_TRUE(readSoundSideFile(engine, "se/rain.kwd", R"(<s loop="1"/>)"));
  std::shared_ptr<bool> kept = engine.findSoundLoopByPath("se/rain.kwd");
  std::shared_ptr<bool> keptByName = engine.findSoundLoopByName("rain");
  ASSERT_TRUE(readSoundSideFile(engine, "se/rain.kwd", R"(<s loop="0"/>)"));
  EXPECT_FALSE(*kept);
  EXPECT_FALSE(*keptByName);
  // A side file that does not parse changes nothing.
  EXPECT_FALSE(readSoundSideFile(engine, "se/rain.kwd", R"(<s loop="1">)"));
  EXPECT_FALSE(readSoundSideFile(engine, "se/other.kwd", ""));
  EXPECT_FALSE(*kept);
  EXPECT_EQ(engine.findSoundLoopByPath("se/other.kwd"), nullptr);
  EXPECT_EQ(engine.findSoundLoopByName("other"), nullptr);
}

TEST(AdvVoiceInfo, VolumeHints) {
  struct Case {
    const char* hints;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"ff80", {255, 128}},
      {"FFab00", {255, 171, 0}},
      {"0a0b0", {10, 11}},       // a trailing odd digit is ignored
      {"", {}},
      {"zz7g", {0, 7}},          // conversion stops at the first non-digit
      {" f+1-1", {15, 1, 255}},  // blanks and signs read as strtol reads them; the low 8 bits kept
      {"0x", {0}},
  };
  for (const auto& c : cases) {
    AdvScriptEngine engine;
    std::string text = std::string(R"(<voice target_name="mio" volume_hints=")") + c.hints + R"("/>)";
    ASSERT_TRUE(readVoiceInfo(engine, "v001", text.c_str())) << c.hints;
    auto info = engine.findVoiceInfo("v001");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->volumeHints, c.expected) << c.hints;
    EXPECT_EQ(info->targetName, "mio");
  }
}

TEST(AdvVoiceInfo, ByNameAndByPathAreTwoEntries) {
  AdvScriptEngine engine;
  ASSERT_TRUE(readVoiceInfo(engine, "v001", R"(<v volume_hints="10"/>)"));
  ASSERT_TRUE(readVoiceInfo(engine, "game/voice/v001.kwd", R"(<v volume_hints="20" target_name="ren"/>)"));
  auto byName = engine.findVoiceInfo("v001");
  auto byPath = engine.findVoiceInfo("game/voice/v001.kwd");
  ASSERT_NE(byName, nullptr);
  ASSERT_NE(byPath, nullptr);
  EXPECT_EQ(byName->volumeHints, (std::vector<uint8_t>{0x10}));
  EXPECT_EQ(byName->targetName, "");
  EXPECT_EQ(byPath->volumeHints, (std::vector<uint8_t>{0x20}));
  // Reading again overwrites in place; a text that does not parse changes nothing.
  ASSERT_TRUE(readVoiceInfo(engine, "v001", R"(<v volume_hints="3031"/>)"));
  EXPECT_EQ(byName->volumeHints, (std::vector<uint8_t>{0x30, 0x31}));
  EXPECT_FALSE(readVoiceInfo(engine, "v001", "<v volume_hints=\"ff\""));
  EXPECT_EQ(byName->volumeHints, (std::vector<uint8_t>{0x30, 0x31}));
  EXPECT_FALSE(readVoiceInfo(engine, "v002", "<!-- none -->"));
  EXPECT_EQ(engine.findVoiceInfo("v002"), nullptr);
}

}  // namespace
}  // namespace brisk::game
