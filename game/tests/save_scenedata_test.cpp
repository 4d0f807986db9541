// The scene-jump and scene-centre tables: their shapes read from text (wrong types, short arrays,
// null, repeated members, 16-bit narrowing), and files read through the engine, missing or broken.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/tests/test_support.h"
#include "brisk/fw/frame/logoutput.h"
#include "game/save/scenejumpdata.h"

namespace brisk::game {
namespace {

TEST(SceneJumpData, JumpTables) {
  struct Row {
    const char* text;
    SceneJumpTable expected;
  };
  // A member whose value is not a string stays in the table with an empty text, and of two members
  // with the same name the last one counts. When "scripts" is missing or no object, or the text is
  // cut short or empty, the whole table is empty.
  const Row rows[] = {
      {R"({"scripts": {"jump_a": "scr/demo02.xml", "jump_b": "scr/demo03.xml"}})",
       {{"jump_a", "scr/demo02.xml"}, {"jump_b", "scr/demo03.xml"}}},
      {R"({"scripts": {}})", {}},
      {R"({"scripts": {"a": 5, "b": null, "c": ["x"], "d": {"e": "f"}, "g": true}})",
       {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"g", ""}}},
      {R"({"scripts": {"a": "first", "a": "second"}})", {{"a", "second"}}},
      {R"({"scripts": ["a", "b"]})", {}},
      {R"({"offsets": {"a": "b"}})", {}},
      {R"(["scripts"])", {}},
      {R"({"scripts": {"a": "b")", {}},
      {"", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(parseSceneJumpTable(row.text), row.expected) << row.text;
}

TEST(SceneJumpData, CentreTables) {
  struct Row {
    const char* text;
    SceneCentreTable expected;
  };
  // A missing or non-numeric coordinate is 0, and values after the second are ignored. Fractions
  // are cut towards zero: 12.75 gives 12 and -3.5 gives -3. Whole numbers keep their low 16 bits
  // as a signed value: 65537 - 65536 is 1, and -32769 + 65536 is 32767. 4294967296 is a multiple
  // of 65536 and so gives 0, and 1e300 is expected as 0 too.
  const Row rows[] = {
      {R"({"offsets": {"scr/demo02.xml": [-120, 64], "scr/b.xml": [1, 2, 3]}})",
       {{"scr/demo02.xml", {-120, 64}}, {"scr/b.xml", {1, 2}}}},
      {R"({"offsets": {"s": [12]}})", {{"s", {12, 0}}}},
      {R"({"offsets": {"s": null}})", {{"s", {0, 0}}}},
      {R"({"offsets": {"s": []}})", {{"s", {0, 0}}}},
      {R"({"offsets": {"s": [null, 7]}})", {{"s", {0, 7}}}},
      {R"({"offsets": {"s": ["12", {"x": 1}]}})", {{"s", {0, 0}}}},
      {R"({"offsets": {"s": {"0": 1, "1": 2}}})", {{"s", {0, 0}}}},
      {R"({"offsets": {"s": [12.75, -3.5]}})", {{"s", {12, -3}}}},
      {R"({"offsets": {"s": [65537, -32769]}})", {{"s", {1, 32767}}}},
      {R"({"offsets": {"s": [4294967296, 1e300]}})", {{"s", {0, 0}}}},
      {R"({"offsets": {"s": [1, 1], "s": [2, 2]}})", {{"s", {2, 2}}}},
      {R"({"offsets": []})", {}},
      {R"({"scripts": {"s": [1, 2]}})", {}},
      {"not json", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(parseSceneCentreTable(row.text), row.expected) << row.text;
}

// The log callback is a plain function pointer and can't capture the fixture, so the lines live in
// a function's static. All tests share them, which is why they are cleared before use.
std::vector<std::string>& warnings() {
  static std::vector<std::string> lines;
  return lines;
}

class SceneDataFiles : public ::testing::Test {
 public:
  void SetUp() override {
    warnings().clear();
    // The plus sign turns the lambda into the function pointer that is passed here. Lines below
    // level 300 are dropped.
    fw::setLogOutput(+[](int level, const char* text) {
      if (level >= 300) warnings().emplace_back(text);
    });
  }
  // Takes the callback out again, so that later tests in the same program don't log into this
  // list.
  void TearDown() override { fw::setLogOutput(nullptr); }
  std::string write(const std::string& name, const std::string& text) {
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(folder / name, std::ios::binary) << text;
    return folder / name;
  }
  platform_test::TempFolder folder;
};

TEST_F(SceneDataFiles, FilesAreReadThroughTheEngine) {
  const auto jumps = readSceneJumpTable(write("scenejump.json", R"({"scripts": {"jump": "scr/demo02.xml"}})"));
  const auto centres = readSceneCentreTable(write("scenecenter.json", R"({"offsets": {"scr/demo02.xml": [3, -4]}})"));
  // The results are tested before they are dereferenced below.
  ASSERT_TRUE(jumps && centres);
  EXPECT_EQ(*jumps, (SceneJumpTable{{"jump", "scr/demo02.xml"}}));
  EXPECT_EQ(*centres, (SceneCentreTable{{"scr/demo02.xml", {3, -4}}}));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(SceneDataFiles, MissingOrBrokenFilesGiveEmptyTablesAndAWarning) {
  // The first path is never created, the second file ends in the middle of its object and the
  // third has no bytes.
  const std::string paths[] = {folder / "absent.json", write("broken.json", R"({"scripts": {"a": )"),
                               write("empty.json", "")};
  for (const std::string& path : paths) {
    // Cleared for each path, so the two lines counted below are one from each reader.
    warnings().clear();
    const auto jumps = readSceneJumpTable(path);
    const auto centres = readSceneCentreTable(path);
    // A file that can't be used still gives a result, with an empty table in it, so a null result
    // is not how these readers report a missing file.
    ASSERT_TRUE(jumps && centres) << path;
    EXPECT_TRUE(jumps->empty() && centres->empty()) << path;
    ASSERT_EQ(warnings().size(), 2u) << path;
    EXPECT_NE(warnings()[0].find(path), std::string::npos) << warnings()[0];
  }
}

}  // namespace
}  // namespace brisk::game
