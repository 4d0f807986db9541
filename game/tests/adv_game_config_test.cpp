// The game configuration file of an adventure data folder and the title code it sets.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "game/dataspec/adv_game_config.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

// Feeds short XML texts to readGameConfig and checks what a read leaves behind: the configuration
// held by the engine, the global advTitleCode and the messages that reached the error sink. The
// configuration starts over at each read, while the title code carries over until a title changes
// it. Tests that read more than once therefore reset the code or the warnings in between, so that
// a leftover value can't pass for a new one.
class AdvGameConfigReader : public ::testing::Test {
 protected:
  // The title code is global and outlives the engine, so it must go back to 0 here; the
  // expectations of 0 in the tests below depend on it.
  void SetUp() override {
    advTitleCode = 0;
    engine.setErrorSink([this](const char* text) { warnings.push_back(text); });
  }
  void TearDown() override { advTitleCode = 0; }

  AdvScriptEngine engine;
  std::vector<std::string> warnings;
};

TEST_F(AdvGameConfigReader, TitleOnlyKeepsEveryDefault) {
  ASSERT_TRUE(readGameConfig(engine, R"(<config title="qel02"/>)"));
  const AdvGameConfig& config = engine.getConfig();
  EXPECT_EQ(config.screen_width, 1280.0f);
  EXPECT_EQ(config.screen_height, 720.0f);
  EXPECT_EQ(config.camera_height, -1550.0f);
  EXPECT_EQ(config.reso_pixel_ratio_high, 1.3f);
  EXPECT_EQ(config.reso_pixel_ratio_low, 0.75f);
  EXPECT_EQ(config.title, "qel02");
  EXPECT_TRUE(config.fontStyles.empty());
  EXPECT_EQ(advTitleCode, 5);
  EXPECT_TRUE(warnings.empty());
}

// An attribute that is present always counts, even without a number: "wide" gives 0, not the
// default -1550. The leading space in " 0.5" is skipped.
TEST_F(AdvGameConfigReader, NumbersReadLikeAtofAndStayWhenAbsent) {
  ASSERT_TRUE(readGameConfig(engine, R"(<config screen_width="1920" screen_height="1080.5px"
      camera_height="wide" reso_pixel_ratio_low=" 0.5"/>)"));
  const AdvGameConfig& config = engine.getConfig();
  EXPECT_EQ(config.screen_width, 1920.0f);
  EXPECT_EQ(config.screen_height, 1080.5f);       // the numeric prefix
  EXPECT_EQ(config.camera_height, 0.0f);          // no number at all
  EXPECT_EQ(config.reso_pixel_ratio_high, 1.3f);  // absent
  EXPECT_EQ(config.reso_pixel_ratio_low, 0.5f);
}

TEST_F(AdvGameConfigReader, TitleCodes) {
  struct Case {
    const char* file;
    const char* title;
    int32_t code;
  } cases[] = {
      {R"(<config title="sorvel"/>)", "sorvel", 1},
      {R"(<config title="zaf"/>)", "zaf", 2},
      {R"(<config title="qel00"/>)", "qel00", 3},
      {R"(<config title="qel01"/>)", "qel01", 4},
      {R"(<config title="qel02"/>)", "qel02", 5},
      {R"(<config title="qel03"/>)", "qel03", 6},
      {R"(<config title="Zaf"/>)", "Zaf", 7},       // case counts
      {R"(<config title="qel0"/>)", "qel0", 7},     // so does length
      {R"(<config title="qel003"/>)", "qel003", 7},
      {R"(<config title="unknown"/>)", "unknown", 7},
      {R"(<config/>)", "unknown", 7},               // no title at all
  };
  for (const auto& c : cases) {
    // Several rows in a row expect 7, so without this reset a read that set nothing would still
    // pass. The last two rows also share the title "unknown": as setTitle ignores an unchanged
    // title, the 7 of the last row shows that the title was cleared before the read.
    advTitleCode = 0;
    ASSERT_TRUE(readGameConfig(engine, c.file)) << c.file;
    EXPECT_EQ(engine.getConfig().title, c.title) << c.file;
    EXPECT_EQ(advTitleCode, c.code) << c.file;
  }
}

TEST_F(AdvGameConfigReader, AnEmptyTitleLeavesTheCodeAsItWas) {
  ASSERT_TRUE(readGameConfig(engine, R"(<config title=""/>)"));
  EXPECT_EQ(engine.getConfig().title, "");
  EXPECT_EQ(advTitleCode, 0);
  ASSERT_TRUE(readGameConfig(engine, R"(<config title="qel01"/>)"));
  // Title and code part here: the title becomes empty while the code keeps the 4 that "qel01" set.
  ASSERT_TRUE(readGameConfig(engine, R"(<config title=""/>)"));
  EXPECT_EQ(engine.getConfig().title, "");
  EXPECT_EQ(advTitleCode, 4);
}

TEST_F(AdvGameConfigReader, SetTitleActsOnlyOnAChange) {
  AdvGameConfig config;
  config.setTitle("qel00");
  EXPECT_EQ(advTitleCode, 3);
  // Cleared by hand, so a second write of 3 for the same title would show.
  advTitleCode = 0;
  config.setTitle("qel00");
  EXPECT_EQ(advTitleCode, 0);
  config.setTitle("sorvel");
  EXPECT_EQ(advTitleCode, 1);
}

TEST_F(AdvGameConfigReader, SpeakerStylesSplitAtColons) {
  ASSERT_TRUE(readGameConfig(engine, R"(<config title="qel00">
      <chara_font_style id="mio:ren" color="10,20,30,40" color2="1,2,3,4" ex_obj_key="glow"/>
      <chara_font_style id="ren" color="5,6,7,8"/>
      <chara_font_style id="default" color="10,20"/>
      <chara_font_style id="a::b:" color="1,1,1,1"/>
      <chara_font_style color="9,9,9,9"/>
      <other id="x"/>
    </config>)"));
  const auto& styles = engine.getConfig().fontStyles;
  // The comparison relies on the styles being iterated in key order; the order of the elements in
  // the file would start with mio.
  std::vector<std::string> keys;
  for (const auto& [key, style] : styles) keys.push_back(key);
  // a::b: gives a, the empty key and b (no empty key for the trailing colon); no id gives no key.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "a", "b", "default", "mio", "ren"}));

  const AdvCharaFontStyle& mio = styles.at("mio");
  EXPECT_EQ(mio.color, (AdvVec4{10, 20, 30, 40}));
  EXPECT_EQ(mio.color2, (AdvVec4{1, 2, 3, 4}));
  EXPECT_EQ(mio.ex_obj_key, "glow");
  // The later element replaced the second key of the first one; color2 follows its color.
  const AdvCharaFontStyle& ren = styles.at("ren");
  EXPECT_EQ(ren.color, (AdvVec4{5, 6, 7, 8}));
  EXPECT_EQ(ren.color2, (AdvVec4{5, 6, 7, 8}));
  // Replacement is whole, not a merge: the "glow" that ren got from the first element is gone.
  EXPECT_EQ(ren.ex_obj_key, "");
  // Components the colour does not give keep white.
  EXPECT_EQ(styles.at("default").color, (AdvVec4{10, 20, 255, 255}));
  // color2 copies the completed colour, including the two components filled with 255.
  EXPECT_EQ(styles.at("default").color2, (AdvVec4{10, 20, 255, 255}));
}

TEST_F(AdvGameConfigReader, FailuresLeaveTheDefaults) {
  struct Case {
    const char* file;
    bool warns;
  } cases[] = {
      {"<config title=\"zaf\"", true},     // cut off
      {"", true},                         // nothing to parse
      {R"(<settings title="zaf"/>)", false},  // no "config" element
      {"<!-- only a comment -->", false},
  };
  for (const auto& c : cases) {
    // A good read with values other than the defaults comes first, so the checks below can tell a
    // reset from an untouched configuration.
    ASSERT_TRUE(readGameConfig(engine, R"(<config screen_width="640" title="qel03"><chara_font_style id="x"/></config>)"));
    warnings.clear();
    EXPECT_FALSE(readGameConfig(engine, c.file)) << c.file;
    const AdvGameConfig& config = engine.getConfig();
    EXPECT_EQ(config.screen_width, 1280.0f) << c.file;
    EXPECT_EQ(config.title, "") << c.file;
    EXPECT_TRUE(config.fontStyles.empty()) << c.file;
    // The 6 set by "qel03" survives the failed read, although the title itself is empty again.
    EXPECT_EQ(advTitleCode, 6) << c.file;
    // Only a parse error is reported; well-formed text without a config element fails silently.
    EXPECT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.file;
  }
}

TEST_F(AdvGameConfigReader, AParseErrorReachesTheSinkVerbatim) {
  // The %d would be altered if a message quoting it were used as a printf format.
  const char* text = "<config title=\"a\"><chara_font_style%d></config>";
  tinyxml2::XMLDocument reference(true, tinyxml2::PRESERVE_WHITESPACE);
  // The expected message comes from the library itself, so the test follows its wording.
  ASSERT_NE(reference.Parse(text), tinyxml2::XML_SUCCESS);
  EXPECT_FALSE(readGameConfig(engine, text));
  EXPECT_EQ(warnings, (std::vector<std::string>{reference.ErrorStr()}));
}

// &#101; is the letter e, so the title is "qel01" before its code is looked up, which gives 4.
TEST_F(AdvGameConfigReader, EntitiesAreExpanded) {
  ASSERT_TRUE(readGameConfig(engine, R"(<config title="q&#101;l01"><chara_font_style id="a&amp;b"/></config>)"));
  EXPECT_EQ(engine.getConfig().title, "qel01");
  EXPECT_EQ(advTitleCode, 4);
  EXPECT_EQ(engine.getConfig().fontStyles.count("a&b"), 1u);
}

}  // namespace
}  // namespace brisk::game
