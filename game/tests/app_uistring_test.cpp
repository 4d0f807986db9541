// The UI-string table read from packs sealed by zpk at build time: both row forms, the spellings of
// the columns, failed loads and their log lines, and caption lookups.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/tests/nmlog_capture.h"
#include "game/app/language.h"
#include "game/app/uistringtable.h"
#include "brisk/fw/db/databasepackbase.h"
#include "brisk/fw/util/secureblock.h"
#include "game/player/tests/adv_player_test_support.h"
#include "qel_build_paths.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using nutmeg::testing::captureLog;
using nutmeg::testing::capturedLines;
using nutmeg::testing::countLines;

// Each test puts a uistring.zpk under a temporary data root, loads it into a UiStringTable and
// checks the rows, the log lines or the captions found. The load takes no path, so the file has to
// be in place at tablePath before it is called. A table becomes the current one when it is
// constructed and stops being so when it is destroyed, and captionText answers from that current
// table.
class UiStrings : public ::testing::Test {
 public:
  // The sealed fixture of a form as the data root's table.
  void install(const char* form) {
    fs::create_directories(data.root / "data" / "zpk");
    // The test of both forms installs twice over the same path; without the overwrite option the
    // second copy would throw.
    fs::copy_file(fs::path(GAME_APP_FIXTURE_DIR) / form / "uistring.zpk", tablePath(),
                  fs::copy_options::overwrite_existing);
  }
  fs::path tablePath() const { return data.root / "data" / "zpk" / "uistring.zpk"; }

  testing::TempDataRoot data;
  // Built from the data root, so it is declared after it and destroyed before it.
  testing::EngineInstance engine{data};
};

TEST_F(UiStrings, CompactAndMapFormsReadAlike) {
  const struct {
    const char* form;
    bool typed;
    size_t rows;
  } forms[] = {{"compact", true, 3}, {"map", false, 2}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.form);
    install(form.form);
    // Made anew for each form, so no rows carry over, and its end with the loop body is what makes
    // the check after the loop see null.
    UiStringTable table;
    EXPECT_EQ(UiStringTable::get(), &table);
    captureLog();
    ASSERT_TRUE(table.load());
    EXPECT_EQ(table.pack().isTyped(), form.typed);
    EXPECT_EQ(table.size(), form.rows);
    EXPECT_EQ(countLines(100, "uistring = " + std::to_string(form.rows) + " records"), 1);
    const UISTRING* first = table.findByLabel("achi_first");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->tableName(), "UISTRING");
    EXPECT_EQ(first->id(), nutmeg::NmQID("2001"));
    EXPECT_STREQ(first->label(), "achi_first");
    EXPECT_STREQ(first->string(), "First steps");
    EXPECT_STREQ(first->achievement(), "ACH_FIRST");
    // An empty cell reads as "", not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(table.findByLabel("btn_start")->achievement(), "");
    EXPECT_EQ(table.findByLabel("nothing"), nullptr);
  }
  EXPECT_EQ(UiStringTable::get(), nullptr);
}

TEST_F(UiStrings, ATableWithoutAnAchievementColumn) {
  install("noachievement");
  UiStringTable table;
  ASSERT_TRUE(table.load());
  EXPECT_FALSE(table.pack().isTyped());
  ASSERT_NE(table.findByLabel("btn_back"), nullptr);
  EXPECT_STREQ(table.findByLabel("btn_back")->string(), "Back");
  // A missing column reads just like an empty cell, so callers need no null check for it.
  EXPECT_STREQ(table.findByLabel("btn_back")->achievement(), "");
}

TEST_F(UiStrings, FailedLoadsLeaveAnEmptyTable) {
  const std::string notATable = [] {
    // Sealed like a pack, but its text does not start with "DAT".
    std::string text = "id=qid::label=str::\n1::a::\n";
    // The text length is rounded up to a multiple of 4 and the trailer added: 27 bytes of text
    // take 28, with one zero byte as padding.
    std::string file(((text.size() + 3) & ~size_t(3)) + fw::kSecureBlockTrailerBytes, '\0');
    std::memcpy(file.data(), text.data(), text.size());
    // The key comes from the file name, so the block must be sealed under the name it is later
    // loaded by.
    const std::string key = fw::db::packFileKey("uistring.zpk");
    // Seals in place over the whole buffer, while the last argument passes the unpadded text
    // length, 27.
    fw::sealSecureBlock(key.data(), key.size(), reinterpret_cast<uint8_t*>(file.data()), file.size(),
                        uint32_t(text.size()));
    return file;
  }();
  const struct {
    const char* label;
    const std::string* bytes;  // null: no file
  } rows[] = {{"missing", nullptr}, {"without DAT", &notATable}, {"not sealed", nullptr}};
  // This text does start with "DAT", so what it lacks is the seal.
  const std::string plain = "DAT\nid=qid::label=str::\n1::a::\n";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Clears the previous row's file, so "missing" and the others start alike; removing a file
    // that is not there is no error.
    fs::remove(tablePath());
    fs::create_directories(tablePath().parent_path());
    if (row.bytes) std::ofstream(tablePath(), std::ios::binary) << *row.bytes;
    if (std::string(row.label) == "not sealed") std::ofstream(tablePath(), std::ios::binary) << plain;
    UiStringTable table;
    captureLog();
    EXPECT_FALSE(table.load());
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.findByLabel("a"), nullptr);
    // Stops the test here if there are too few lines, since size() - 2 would wrap around below.
    ASSERT_EQ(capturedLines().size() >= 2, true);
    // A failed load ends with two lines in this order: the error, then the count of 0 records.
    // Lines before them are not checked.
    const auto& failure = capturedLines()[capturedLines().size() - 2];
    const auto& count = capturedLines().back();
    EXPECT_EQ(failure.first, 400);
    EXPECT_NE(failure.second.find("テーブルデータが読み込めません <ws://data/zpk/uistring.zpk>"), std::string::npos);
    EXPECT_EQ(count.first, 100);
    EXPECT_NE(count.second.find("uistring = 0 records"), std::string::npos);
  }
}

TEST_F(UiStrings, CaptionsComeFromTheTable) {
  EXPECT_EQ(captionText("btn_start"), nullptr);  // no table: the layout's text stays
  install("compact");
  UiStringTable table;
  ASSERT_TRUE(table.load());
  EXPECT_STREQ(captionText("btn_start"), "はじめる");
  EXPECT_STREQ(captionText("btn_option"), "Options");
  // An unknown label and an empty one answer null, the same as having no table.
  EXPECT_EQ(captionText("btn_none"), nullptr);
  EXPECT_EQ(captionText(""), nullptr);
}

}  // namespace
}  // namespace brisk::game
