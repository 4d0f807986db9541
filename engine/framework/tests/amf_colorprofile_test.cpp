// Colour profiles over a workspace of the test's own: which files are listed and which is selected,
// and the colour curve read from the selected one.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/fs/path.h"
#include "zu/gfw/colorprofile.h"

namespace {

using zu::gfw::zuColorProfile;

constexpr uint32_t kFloats = 4096;   // the renderer's curve: 1024 RGBA entries

// "ws://colorprofiles/<name>"'s file name as scan lists it, its ".zpk" dropped.
std::vector<std::string> listedNames(const zuColorProfile& profiles) {
  std::vector<std::string> names;
  for (const std::string& p : profiles.profiles()) {
    std::string name = zuPath::fileName(p.c_str());
    // Cuts four characters without looking at them, so each listed path is expected to end in the
    // pack suffix: "a.yaml.zpk" gives "a.yaml".
    names.push_back(name.substr(0, name.size() - 4));
  }
  return names;
}

// Builds a two-row profile. The arguments are pasted in as YAML text, so a caller can also pass
// something that is no list, such as "7", to get a malformed row.
std::string ramp(const char* columns, const char* first, const char* last) {
  return std::string("columns: ") + columns + "\nrows:\n  - " + first + "\n  - " + last + "\n";
}
// Values are percentages: 0 to 100 becomes 0.0 to 1.0 in the curve. Where only the listing
// matters, this serves as filler content.
const std::string kBlackToWhite = ramp("[red, green, blue]", "[0, 0, 0]", "[100, 100, 100]");

TEST(ColorProfiles, ScanTable) {
  struct Row {
    const char* what;
    std::vector<std::string> files;   // under "ws://colorprofiles/"
    std::vector<std::string> listed;
    // Index into `listed`. It is 0 for an empty list too, so 0 alone does not say that a profile
    // was found.
    int32_t selected;
  };
  // Byte order puts capitals before small letters: 'B' (0x42) comes before 'a' (0x61), so "B.yaml"
  // leads and "DEFAULT.YAML" moves to the front of its list.
  const Row rows[] = {
      {"no folder", {}, {}, 0},
      {"sorted by bytes", {"b.yaml", "B.yaml", "a.yaml"}, {"B.yaml", "a.yaml", "b.yaml"}, 0},
      {"default.yaml listed second is selected", {"cinema.yaml", "default.yaml"}, {"cinema.yaml", "default.yaml"}, 1},
      {"default.yaml in capitals", {"a.yaml", "b.yaml", "DEFAULT.YAML"}, {"DEFAULT.YAML", "a.yaml", "b.yaml"}, 0},
      {"Default.Yaml after others", {"a.yaml", "Default.Yaml", "z.yaml"}, {"Default.Yaml", "a.yaml", "z.yaml"}, 0},
      {"no default: the first", {"warm.yaml", "cold.yaml"}, {"cold.yaml", "warm.yaml"}, 0},
      {"hidden files and other kinds left out", {".default.yaml", "notes.txt", "x.yaml.bak", "x.yaml"}, {"x.yaml"}, 0},
      {"sub-folders are not searched", {"deeper/default.yaml", "top.yaml"}, {"top.yaml"}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A workspace for each row, so that one row's files do not turn up in the next row's listing.
    TempWorkspace ws;
    for (const std::string& f : r.files) ws.write("colorprofiles/" + f, kBlackToWhite);
    zuColorProfile profiles;
    EXPECT_TRUE(profiles.pending());
    profiles.scan();
    EXPECT_EQ(listedNames(profiles), r.listed);
    EXPECT_EQ(profiles.selected(), r.selected);
    // Searching backwards from position 0 can only match at the start, so this tests that the path
    // begins with the workspace's folder.
    for (const std::string& p : profiles.profiles()) EXPECT_EQ(p.rfind(ws.path("colorprofiles/"), 0), 0u) << p;
  }
}

TEST(ColorProfiles, TwoRowsMakeA1024EntryRamp) {
  TempWorkspace ws;
  ws.write("colorprofiles/default.yaml", kBlackToWhite);
  zuColorProfile profiles;
  profiles.scan();
  // -1 lies outside the curve's 0 to 1, so an entry that load skipped would show.
  std::vector<float> table(kFloats, -1.0f);
  CapturedLog log;
  ASSERT_TRUE(profiles.load(table.data(), kFloats));
  for (uint32_t i = 0; i < 1024; ++i) {
    // Compared exactly, so load has to arrive at the same float as a double quotient narrowed
    // once. Entry 512 is 512 / 1023, about 0.500489; dividing by 1023 rather than 1024 makes the
    // last entry exactly 1.
    const float want = float(double(i) / 1023.0);
    ASSERT_EQ(table[4 * i], want) << i;
    ASSERT_EQ(table[4 * i + 1], want) << i;
    ASSERT_EQ(table[4 * i + 2], want) << i;
    ASSERT_EQ(table[4 * i + 3], 1.0f) << i;
  }
  EXPECT_EQ(table[0], 0.0f);
  EXPECT_EQ(table[4 * 1023], 1.0f);
  // The log is captured only after scan, so the single line expected here comes from load. The
  // byte count in it is left open.
  const auto lines = log.startingWith("zuColorProfile = " + ws.path("colorprofiles/default.yaml.zpk") + " / ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, zuLOG_DEBUG);
  EXPECT_NE(lines[0].second.find(" bytes"), std::string::npos);
}

// What one profile makes of the curve: entries 0, 1, 512 and 1023 (red, green, blue, alpha each).
TEST(ColorProfiles, ProfileTable) {
  struct Row {
    const char* what;
    std::string yaml;
    std::vector<float> entries;   // 0, 1, 512, 1023
  };
  // The step between neighbouring entries of a full 0 to 100 ramp.
  const float k = 1.0f / 1023.0f;
  // Rows are spread evenly over the 1024 entries and blended linearly. With three rows, entry i
  // sits at row position 2i / 1023: entry 1 has red 2/1023, and entry 512 is at 1024/1023, just
  // past the middle row, so red is 1 and green has reached 1/1023.
  const Row rows[] = {
      {"column order blue, green, red with capitals", ramp("[Blue, Green, Red]", "[10, 20, 30]", "[10, 20, 30]"),
       {0.3f, 0.2f, 0.1f, 1, 0.3f, 0.2f, 0.1f, 1, 0.3f, 0.2f, 0.1f, 1, 0.3f, 0.2f, 0.1f, 1}},
      {"one row everywhere", "columns: [red, green, blue]\nrows:\n  - [50, 25, 75]\n",
       {0.5f, 0.25f, 0.75f, 1, 0.5f, 0.25f, 0.75f, 1, 0.5f, 0.25f, 0.75f, 1, 0.5f, 0.25f, 0.75f, 1}},
      {"a missing column and a short row read 0", ramp("[luma, green, red]", "[1, 100]", "[1, 100, 100]"),
       {0, 1, 0, 1, 1.0f * k, 1, 0, 1, float(512.0 / 1023), 1, 0, 1, 1, 1, 0, 1}},
      {"a row that is no list reads 0", ramp("[red, green, blue]", "7", "[100, 100, 100]"),
       {0, 0, 0, 1, k, k, k, 1, float(512.0 / 1023), float(512.0 / 1023), float(512.0 / 1023), 1, 1, 1, 1, 1}},
      {"three rows: the middle one at entry 511.5", "columns: [red, green, blue]\nrows:\n  - [0, 0, 0]\n  - [100, 0, 0]\n"
       "  - [100, 100, 0]\n",
       {0, 0, 0, 1, float(2.0 / 1023), 0, 0, 1, 1, float(1.0 / 1023), 0, 1, 1, 1, 0, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempWorkspace ws;
    ws.write("colorprofiles/p.yaml", r.yaml);
    zuColorProfile profiles;
    profiles.scan();
    std::vector<float> table(kFloats, -1.0f);
    ASSERT_TRUE(profiles.load(table.data(), kFloats));
    std::vector<float> got;
    // Both ends, the first step and the entry just past the middle, in the order the rows list
    // them.
    for (uint32_t i : {0u, 1u, 512u, 1023u})
      for (int c = 0; c < 4; ++c) got.push_back(table[4 * i + c]);
    // Stops here on a wrong count, since the loop below indexes both vectors by the same j.
    ASSERT_EQ(got.size(), r.entries.size());
    for (size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[j], r.entries[j], 1e-6) << j;
  }
}

TEST(ColorProfiles, DefaultYamlIsReadBeforeAnotherListedFirst) {
  TempWorkspace ws;
  // Solid red here and solid blue in default.yaml, so the first entry alone tells which file was
  // read. "cinema" sorts ahead of "default", so taking the first listed would give red.
  ws.write("colorprofiles/cinema.yaml", ramp("[red, green, blue]", "[100, 0, 0]", "[100, 0, 0]"));
  ws.write("colorprofiles/default.yaml", ramp("[red, green, blue]", "[0, 0, 100]", "[0, 0, 100]"));
  zuColorProfile profiles;
  profiles.scan();
  std::vector<float> table(kFloats, -1.0f);
  ASSERT_TRUE(profiles.load(table.data(), kFloats));
  EXPECT_EQ(std::vector<float>(table.begin(), table.begin() + 4), (std::vector<float>{0, 0, 1, 1}));
  // Without it the first listed is read.
  std::filesystem::remove(ws.path("colorprofiles/default.yaml"));
  // A new object, so its list is built after the removal. The table still holds the blue curve,
  // and red proves that load wrote it again.
  zuColorProfile others;
  others.scan();
  ASSERT_TRUE(others.load(table.data(), kFloats));
  EXPECT_EQ(std::vector<float>(table.begin(), table.begin() + 4), (std::vector<float>{1, 0, 0, 1}));
}

// A profile that gives no curve leaves the table as it was and answers false, so the renderer keeps
// its curve.
TEST(ColorProfiles, NoCurveLeavesTheTable) {
  struct Row {
    const char* what;
    const char* yaml;   // null: no profile at all
    const char* line;   // the warning's end, after the pack's path
  };
  const Row rows[] = {
      {"no profile", nullptr, nullptr},
      {"no rows", "columns: [red, green, blue]\n", "' has no rows"},
      {"empty rows", "columns: [red, green, blue]\nrows: []\n", "' has no rows"},
      {"rows that are no list", "columns: [red, green, blue]\nrows: 12\n", "' has no rows"},
      {"not a dictionary", "- [0, 0, 0]\n- [100, 100, 100]\n", "' has no rows"},
      {"unreadable", "columns: [red\nrows: {{{\n", "' could not be read"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempWorkspace ws;
    // With null nothing is written, so scan finds no folder and load has nothing selected to read.
    if (r.yaml) ws.write("colorprofiles/default.yaml", r.yaml);
    zuColorProfile profiles;
    profiles.scan();
    // A value a real curve could hold, compared over the whole table below, so even a partial
    // write before the failure would be caught.
    std::vector<float> table(kFloats, 0.5f);
    CapturedLog log;
    EXPECT_FALSE(profiles.load(table.data(), kFloats));
    EXPECT_EQ(table, std::vector<float>(kFloats, 0.5f));
    if (r.line) {
      EXPECT_EQ(log.count(zuLOG_WARN, "<zuColorProfile::load()> '" + ws.path("colorprofiles/default.yaml.zpk") + r.line), 1);
    }
  }
}

// Percent values are taken times 0.01 in single precision. A curve of fewer than two entries takes the first row; a table of no entry is left alone.
TEST(ColorProfiles, ShortTablesTakeTheFirstRow) {
  TempWorkspace ws;
  ws.write("colorprofiles/default.yaml", ramp("[red, green, blue]", "[10, 20, 30]", "[100, 100, 100]"));
  zuColorProfile profiles;
  profiles.scan();
  // The count is in floats, four to an entry: 4 and 7 both leave room for one whole entry, and the
  // floats after it must stay -1.
  for (uint32_t count : {4u, 7u}) {
    std::vector<float> table(8, -1.0f);
    ASSERT_TRUE(profiles.load(table.data(), count));
    // Written as products because the comparison is exact, and a literal such as 0.1f need not
    // equal 10 * 0.01f.
    EXPECT_EQ(table, (std::vector<float>{10 * 0.01f, 20 * 0.01f, 30 * 0.01f, 1, -1, -1, -1, -1})) << count;
  }
  std::vector<float> table(8, -1.0f);
  // Three floats hold no entry, yet the answer is true: the result tells whether the profile gave
  // a curve, not whether anything was written.
  EXPECT_TRUE(profiles.load(table.data(), 3));
  EXPECT_EQ(table, std::vector<float>(8, -1.0f));
  // Two entries: the first row and the last.
  ASSERT_TRUE(profiles.load(table.data(), 8));
  EXPECT_EQ(table, (std::vector<float>{10 * 0.01f, 20 * 0.01f, 30 * 0.01f, 1, 1, 1, 1, 1}));
}

}  // namespace
