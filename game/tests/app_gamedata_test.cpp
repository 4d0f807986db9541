// The game's description files read at start-up: the configuration and the gallery entries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/gamedata.h"

namespace brisk::game {
namespace {

// Runs each text through readGameConfig and checks both the result and the three fields. The
// result tells only whether the text parses: the array ["start"] gives true with empty fields,
// while cut-off or empty text gives false.
TEST(GameConfigFile, KeysAsTexts) {
  const struct {
    const char* label;
    const char* text;
    bool valid;
    const char* start;
    const char* gallery;
    const char* lastChapter;
  } rows[] = {
      {"all three", R"({"start": "qel00/op.xml", "gallery": "cg", "last_chapter_id": "ch09"})", true, "qel00/op.xml",
       "cg", "ch09"},
      {"no gallery", R"({"start": "a", "last_chapter_id": "ch1"})", true, "a", "", "ch1"},
      {"no last chapter", R"({"start": "a"})", true, "a", "", ""},
      {"numbers and booleans as text", R"({"start": 12, "gallery": true, "last_chapter_id": 1.5})", true, "12", "true",
       "1.5"},
      {"null, object and array", R"({"start": null, "gallery": {}, "last_chapter_id": []})", true, "", "", ""},
      {"not an object", R"(["start"])", true, "", "", ""},
      {"broken", R"({"start": "a",)", false, "", "", ""},
      {"empty file", "", false, "", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    GameConfig config;
    // A stale value goes in first because the rows without a usable start, the broken ones
    // included, expect an empty string. A reader that merely skipped the field would leave "left
    // over" and fail.
    config.start = "left over";
    EXPECT_EQ(readGameConfig(row.text, config), row.valid);
    EXPECT_EQ(config.start, row.start);
    EXPECT_EQ(config.gallery, row.gallery);
    EXPECT_EQ(config.lastChapterId, nutmeg::NmQID(row.lastChapter));
  }
}

TEST(GalleryFile, EntriesAndTheirFlags) {
  GalleryEntry entry;
  // Stops the test on failure, since the field checks below mean nothing without a parsed entry.
  ASSERT_TRUE(GalleryEntry::fromJson(
      R"({"label": "cg01", "x": 10, "y": "20", "w": true, "h": 2.9, "asset": "gallery/cg01.png", "flag": "cg01_flag"})",
      entry));
  EXPECT_EQ(entry.label, "cg01");
  EXPECT_EQ(entry.x, 10);
  EXPECT_EQ(entry.y, 20) << "a number in a string is read";
  EXPECT_EQ(entry.w, 1) << "a boolean reads as 0 or 1";
  // The fraction is cut off, not rounded: 2.9 gives 2, where rounding would give 3.
  EXPECT_EQ(entry.h, 2);
  EXPECT_EQ(entry.asset, "gallery/cg01.png");
  EXPECT_EQ(entry.flag, "cg01_flag");

  const struct {
    const char* label;
    const char* text;
    bool valid;
    // One flag is expected per element of "cg", even for the bare 3, which gives an empty string;
    // broken text expects none, although its first element is complete.
    std::vector<std::string> flags;
  } rows[] = {
      {"flags in file order", R"({"cg": [{"label": "b", "flag": "fb"}, {"label": "a", "flag": "fa"}]})", true, {"fb", "fa"}},
      {"no flag: the label", R"({"cg": [{"label": "cg02"}, {"label": "cg03", "flag": null}]})", true, {"cg02", "cg03"}},
      {"a number as flag", R"({"cg": [{"label": "x", "flag": 7}]})", true, {"7"}},
      {"an element that is no object", R"({"cg": [3]})", true, {""}},
      {"no cg array", R"({"cg": {"label": "a"}})", true, {}},
      {"no cg", R"({})", true, {}},
      {"broken", R"({"cg": [{"label": "a"})", false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Fresh for each row, so flags from an earlier row cannot reach the comparison.
    std::vector<std::string> flags;
    EXPECT_EQ(readGalleryFlags(row.text, flags), row.valid);
    EXPECT_EQ(flags, row.flags);
  }
}

}  // namespace
}  // namespace brisk::game
