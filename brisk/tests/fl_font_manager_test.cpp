/*
 * Tests how a list of font entries becomes a font creator. Entries naming a font file, a resident
 * memory block, both, or a folder of line-break rules go into the list, initialize() works through
 * it, and the tests read back the creator's faces, its rule characters and the log lines. Log text
 * arrives on two paths: one captured per test, and the nutmeg lines gathered in a static list
 * shared by the whole binary. The fixture clears that list before a test, and afterwards finalizes
 * the manager before clearing the font list and dropping the frame.
 */
#include "brisk/src/flcore/fl_font_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brisk/tests/fl_test_support.h"
#include "gui/nutmeg/nmlog.h"
#include "brisk/tests/pack_fixture.h"
#include "gui/text/GuiFontManager.h"

namespace brisk::flcore {
namespace {

constexpr const char* kIpaFace = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

std::vector<std::string>& nutmegLines() {
  static std::vector<std::string> lines;
  return lines;
}

// The GUI font manager logs through nutmeg: one sink for the whole binary.
void listenToNutmeg() {
  // The static initializer runs the lambda once per process, so later fixtures reuse the slot
  // instead of adding a second one that would record lines twice. A failed add is remembered as
  // well and is reported again on later calls.
  static const bool installed = [] {
    nutmeg::NmRefCounted<nutmeg::NmSlot> slot(new nutmeg::NmSlotImpl(
        [](nutmeg::NmLogLevel level, const char* line) { nutmegLines().push_back(std::to_string(level) + " " + line); }));
    return nutmeg::NmLogAddSlot(slot);
  }();
  ASSERT_TRUE(installed);
  nutmegLines().clear();
}

// A file that cannot be opened gives an empty string, because an iterator over a failed stream is
// at its end at once. The size check in SetUp turns that into a clear failure.
std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Matches a part of a stored line, which has the form level, space, text. An expected string may
// therefore leave out the tail, but "100 linehad 5" would also match a line ending in 50.
bool logged(const std::string& line) {
  for (const auto& each : nutmegLines())
    if (each.find(line) != std::string::npos) return true;
  return false;
}

// A work folder with the IPA face at font/ipag.ttf and its bytes as the resident block "font.ttf".
class FlFontManagerTest : public fltest::FlRuntimeTest {
protected:
  void SetUp() override {
    FlRuntimeTest::SetUp();
    listenToNutmeg();
    face = readFile(kIpaFace);
    ASSERT_GT(face.size(), 1000u) << "fonts-ipafont-gothic is missing";
    folder.write("data/font/ipag.ttf", face);
    frame = std::make_unique<fw::testing::ScopedMainFrame>(folder.path());
    // The block is described by a pointer into face and a size, so face must not be changed while
    // the frame can still read it.
    frame->frame().residents["font.ttf"] = {reinterpret_cast<const uint8_t*>(face.data()), int32_t(face.size())};
    // The pointer is valid and the size is zero, so a refusal comes from the length and not from a
    // null pointer.
    frame->frame().residents["empty.ttf"] = {reinterpret_cast<const uint8_t*>(face.data()), 0};
  }
  void TearDown() override {
    fl_font_manager::finalize();
    fl_font_manager::fontList().clear();
    frame.reset();
    FlRuntimeTest::TearDown();
  }
  std::string workPath(const std::string& path) const { return folder.path() + "/data/" + path; }

  fw::testing::PackFolder folder;
  std::unique_ptr<fw::testing::ScopedMainFrame> frame;
  std::string face;
};

TEST_F(FlFontManagerTest, AnEmptyListGivesACreatorWithFreeTypeInOwnFontMode) {
  fltest::CapturedFlLog log;
  fl_font_manager::initialize();
  mk::gui::GuiFontManager* creator = fl_font_manager::fontCreator();
  ASSERT_NE(creator, nullptr);
  EXPECT_NE(creator->library, nullptr);
  EXPECT_EQ(creator->ownFontMode, 1);
  EXPECT_TRUE(creator->faces.empty());
  EXPECT_TRUE(log.lines().empty());
  // TearDown finalizes again after this test, so a repeated call has to be harmless.
  fl_font_manager::finalize();
  EXPECT_EQ(fl_font_manager::fontCreator(), nullptr);
  fl_font_manager::finalize();  // nothing left: nothing happens
}

TEST_F(FlFontManagerTest, FileEmbeddedAndMixedEntriesAreRegisteredWithTheirLines) {
  // By position, an entry holds a resident block and its font name, then a font name and its file
  // path, then a rule folder. The leading slash in the first path makes no difference: both
  // spellings end up as the same work path.
  fl_font_manager::fontList() = {
      {nullptr, nullptr, "gothic", "/font/ipag.ttf", nullptr},
      {"font.ttf", "embedded", nullptr, nullptr, nullptr},
      {"font.ttf", "both", "fileName", "font/ipag.ttf", nullptr},  // a file font under the embedded name
      {nullptr, nullptr, "missing", "font/none.ttf", nullptr},
  };
  fltest::CapturedFlLog log;
  fl_font_manager::initialize();
  const std::string path = workPath("font/ipag.ttf");
  // Whole lines are compared in list order. The missing file has its line too, so a "Load font"
  // line tells of an attempt, not of success.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Load font: name=\"gothic\", filePath=\"" + path + "\"",
                             "Load font(from embed): name=\"embedded\", memorySize=" + std::to_string(face.size()) +
                                 ", source=\"font.ttf\"",
                             "Load font: name=\"both\", filePath=\"" + path + "\"",
                             "Load font: name=\"missing\", filePath=\"" + workPath("font/none.ttf") + "\"",
                         }));
  mk::gui::GuiFontManager* creator = fl_font_manager::fontCreator();
  for (const char* name : {"gothic", "embedded", "both"}) EXPECT_TRUE(creator->hasFont(nutmeg::NmQID(name))) << name;
  // In the mixed entry the name of the embedded pair wins, and the third field is not registered
  // as a font.
  EXPECT_FALSE(creator->hasFont(nutmeg::NmQID("fileName")));
  EXPECT_FALSE(creator->hasFont(nutmeg::NmQID("missing")));
  EXPECT_TRUE(logged("200 create font from file [gothic]:" + path));
  EXPECT_TRUE(logged("200 create font from memory [embedded]"));
  EXPECT_TRUE(logged("300 " + workPath("font/none.ttf") + ", 未解決のファイルパス ファイルの読み込みに失敗しました。"));
  // Four entries give three faces: the same file loaded under two names counts twice, the memory
  // block once, and the missing file not at all.
  EXPECT_EQ(creator->faces.size(), 3u);
}

TEST_F(FlFontManagerTest, BadEntriesAreReportedAndSkipped) {
  fl_font_manager::fontList() = {
      {},                                              // no kind
      {"nowhere.ttf", "lost", nullptr, nullptr, nullptr},  // no such block
      {"empty.ttf", "empty", nullptr, nullptr, nullptr},   // an empty block
      {nullptr, nullptr, "gothic", "font/ipag.ttf", nullptr},
  };
  fltest::CapturedReports reports;
  fl_font_manager::initialize();
  const std::string text = reports.text();
  size_t count = 0;
  // Counts the reports by the source path they contain. The search resumes one character after the
  // last hit, so it moves on and ends at npos.
  for (size_t at = text.find("flcore/fl_font_manager"); at != std::string::npos;
       at = text.find("flcore/fl_font_manager", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << text;
  // The good entry stands last, so one face shows that the three bad ones before it did not end
  // the loop.
  EXPECT_EQ(fl_font_manager::fontCreator()->faces.size(), 1u);
}

TEST_F(FlFontManagerTest, LineBreakRulesComeFromTheRuleFolder) {
  folder.write("data/rules/font/prohibited.xml",
               "<rules><linehead>。、」😀</linehead><linebottom>「（</linebottom></rules>");
  folder.write("data/broken/font/prohibited.xml", "<rules><linehead>");
  fl_font_manager::fontList() = {{nullptr, nullptr, nullptr, nullptr, "rules"}};
  fl_font_manager::initialize();
  const mk::gui::GuiFontManager& creator = *fl_font_manager::fontCreator();
  // Rule characters are kept as UTF-16 units. The emoji lies beyond 0xFFFF and takes the pair
  // 0xD83D, 0xDE00, so four characters give five units, which is also the count in the log line.
  EXPECT_EQ(creator.lineHeadChars, (std::vector<uint16_t>{0x3002, 0x3001, 0x300D, 0xD83D, 0xDE00}));
  EXPECT_EQ(creator.lineEndChars, (std::vector<uint16_t>{0x300C, 0xFF08}));
  EXPECT_TRUE(logged("100 linehad 5"));
  EXPECT_TRUE(logged("100 linebottom 2"));

  // Without this, index 0 below would still be a line from the first initialize().
  nutmegLines().clear();
  fl_font_manager::fontList() = {{nullptr, nullptr, nullptr, nullptr, "broken"}};
  fl_font_manager::initialize();  // again without finalize: a fresh creator
  // Empty rules show that nothing from the earlier "rules" folder is carried into the new creator.
  EXPECT_TRUE(fl_font_manager::fontCreator()->lineHeadChars.empty());
  ASSERT_FALSE(nutmegLines().empty());
  // rfind with position 0 tests for a prefix, leaving the rest of the parser's message free.
  EXPECT_EQ(nutmegLines()[0].rfind("200 font error ", 0), 0u) << nutmegLines()[0];
}

}  // namespace
}  // namespace brisk::flcore
