// The text manager: packs written from JSON by the data build's pack writer (zupack_writer.h) into
// pack files, loaded by handle, looked up by id and language slot.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/app/textmanager.h"
#include "game/tools/zupack_writer.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

// Each test writes pack files into a temporary folder, loads them through a text manager and
// checks both the texts it answers and the lines it logs. The log writer set before each test
// gathers the lines as pairs of level and text, so a test can tell a real read or unload of a pack
// from a load that is merely shared. Texts last as long as the handles from loadTextPack, so tests
// drop handles in a chosen order and look the ids up again after each step. The test of the shared
// instance stands apart and needs no files.
class TextManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    // Tests in one process reuse the name, which works because TearDown removes the folder.
    folder = fs::temp_directory_path() / ("textmanager_" + std::to_string(getpid()));
    fs::create_directories(folder);
    setTextManagerLogWriter([this](int32_t level, const char* text) { lines.emplace_back(level, text); });
  }
  void TearDown() override {
    // The writer holds a pointer to this fixture, so it must be cleared before the fixture is
    // destroyed.
    setTextManagerLogWriter(nullptr);
    fs::remove_all(folder);
  }

  // A pack file of the JSON text, written as the data build's zupack tool writes it.
  std::string writePack(const std::string& name, const std::string& json) {
    std::string error;
    const std::string bytes = tools::zupackFromJson(json, error);
    // An empty result counts as failure. This is an EXPECT because an ASSERT returns without a
    // value, which a function returning a string cannot do.
    EXPECT_FALSE(bytes.empty()) << json << ": " << error;
    return writeFile(name, bytes);
  }
  std::string writeFile(const std::string& name, const std::string& bytes) {
    const fs::path path = folder / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // load right after sees the whole file. An existing file of the name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  int count(int32_t level, const std::string& text) const {
    int n = 0;
    // Level and whole text must both match; the comparison adds 1 or 0.
    for (const auto& [l, line] : lines) n += l == level && line == text;
    return n;
  }

  fs::path folder;
  std::vector<std::pair<int32_t, std::string>> lines;
  TextManager texts;
};

TEST_F(TextManagerTest, TwoLoadsOfANameReadItOnceAndLastUntilBothGo) {
  const std::string a = writePack("a.zupack", R"([{"id": "greet", "jp": "こんにちは", "en": "Hello"}])");
  TextPackRef first = texts.loadTextPack(a);
  // The file changes while the first handle is held, so a second read of it would show up as
  // "Other".
  writePack("a.zupack", R"([{"id": "greet", "jp": "別", "en": "Other"}])");
  TextPackRef second = texts.loadTextPack(a);
  ASSERT_TRUE(first && second);
  // The two handles point to different objects although they share one load.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(count(200, "[TextManager] LOAD TEXTPACK <" + a + ">"), 1);
  EXPECT_STREQ(texts.getText("greet", false, 1), "Hello");  // the first read's text

  // One of the two loads is gone. The text must stay and no unload line may appear yet.
  first.reset();
  EXPECT_STREQ(texts.getText("greet", false, 0), "こんにちは");
  EXPECT_EQ(count(200, "[TextManager] UNLOAD TEXTPACK <" + a + ">"), 0);
  {
    TextPackRef copy = second;  // a copy holds the same load
    // After this the copy is the last holder, and the end of the block drops it, which brings the
    // unload.
    second.reset();
    EXPECT_STREQ(texts.getText("greet", false, 0), "こんにちは");
  }
  EXPECT_EQ(count(200, "[TextManager] UNLOAD TEXTPACK <" + a + ">"), 1);
  EXPECT_STREQ(texts.getText("greet", false, 0), TextManager::kNotFound);
  // Only the lookup after the unload missed, hence exactly one line.
  EXPECT_EQ(count(400, "[TextManager] TEXT ID NOT FOUND <greet>"), 1);
}

TEST_F(TextManagerTest, AnIdTwiceKeepsTheFirstPacksTextUntilThatPackGoes) {
  const std::string a = writePack("a.zupack", R"([{"id": "dup", "en": "from A"}, {"id": "onlyA", "en": "a"}])");
  const std::string b = writePack("b.zupack", R"({"x": {"id": "dup", "en": "from B"}, "y": {"id": "onlyB", "en": "b"}})");
  TextPackRef packA = texts.loadTextPack(a);
  TextPackRef packB = texts.loadTextPack(b);  // a dictionary root is walked item by item
  // The line comes while B loads, once for the one shared id; onlyA and onlyB cause none.
  EXPECT_EQ(count(300, "[TextManager] TEXT ALREADY EXISTS <dup>"), 1);
  EXPECT_STREQ(texts.getText("dup", false, 1), "from A");
  EXPECT_STREQ(texts.getText("onlyB", false, 1), "b");

  // B's unload takes only what B supplied: A's text of the shared id stays.
  packB.reset();
  EXPECT_STREQ(texts.getText("dup", false, 1), "from A");
  EXPECT_STREQ(texts.getText("onlyB", false, 1), TextManager::kNotFound);
  packA.reset();
  EXPECT_STREQ(texts.getText("dup", false, 1), TextManager::kNotFound);
  EXPECT_EQ(texts.textCount(), 0u);
}

TEST_F(TextManagerTest, AMissingOrDamagedFileIsAnEmptyPack) {
  std::string whole;
  const std::string good = writePack("good.zupack", R"([{"id": "x", "jp": "テキスト"}])");
  std::ifstream in(good, std::ios::binary);
  whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The explicit length 8 in the last row keeps the zero byte after "ZPK"; without it the string
  // would end after three characters.
  const struct {
    const char* name;
    std::string path;
  } rows[] = {
      {"missing", (folder / "none.zupack").string()},
      {"cut short", writeFile("cut.zupack", whole.substr(0, whole.size() - 3))},
      {"a header pointing past the end", writeFile("far.zupack", std::string("ZPK\0\2\2\xF0\xF0", 8) + std::string(12, 'x'))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    lines.clear();
    TextPackRef handle = texts.loadTextPack(row.path);
    // The handle is set even when the load failed, so it cannot serve as a success check; the log
    // line and the text count tell the failure.
    EXPECT_TRUE(handle);
    EXPECT_EQ(count(200, "[TextManager] LOAD TEXTPACK <" + row.path + ">"), 1);
    EXPECT_EQ(count(400, "[TextManager] FALED TO LOAD TEXTPACK <" + row.path + ">"), 1);
    EXPECT_EQ(texts.textCount(), 0u);
    handle.reset();
    EXPECT_EQ(count(200, "[TextManager] UNLOAD TEXTPACK <" + row.path + ">"), 1);
  }
}

TEST_F(TextManagerTest, EntriesWithoutAUsableIdAreSkippedOneByOne) {
  const std::string path = writePack("ids.zupack", R"([{"id": "", "jp": "a"}, {"jp": "b"}, {"id": 5, "jp": "c"},
                                                     7, {"id": "kept", "jp": "d", "en": 12}])");
  TextPackRef handle = texts.loadTextPack(path);
  // Four of the five items are refused: an empty id, no id, a number as id, and an item that is a
  // bare number. The last item still loads, so a bad one does not end the walk.
  EXPECT_EQ(count(300, "[TextManager] INVALID DATA (EMPTY ID) <" + path + ">"), 4);
  EXPECT_EQ(texts.textCount(), 1u);
  EXPECT_STREQ(texts.getText("kept", true, 1), "");  // a non-string text is empty
}

TEST_F(TextManagerTest, MissingTranslationsAnswerTheirSlotsPlaceholder) {
  const std::string path = writePack("jp.zupack", R"([{"id": "only_jp", "jp": "日本語"}, {"id": "blank"}])");
  TextPackRef handle = texts.loadTextPack(path);
  // Indexed by language slot. The loop below runs to kLanguageCount, so a new slot needs its
  // placeholder added here, in slot order.
  const char* expected[] = {
      "*** Not Translated (JP) ***",
      "*** Not Translated (EN) ***",
      "*** Not Translated (ZH_HANT) ***",
      "*** Not Translated (ZH_HANS) ***",
      "*** Not Translated (FR) ***",
      "*** Not Translated (IT) ***",
      "*** Not Translated (DE) ***",
      "*** Not Translated (ES) ***",
      "*** Not Translated (PT) ***",
      "*** Not Translated (PT_BT) ***",
  };
  EXPECT_STREQ(texts.getText("only_jp", false, 0), "日本語");
  for (int32_t slot = 0; slot < TextManager::kLanguageCount; ++slot) {
    lines.clear();
    EXPECT_STREQ(texts.getText("blank", false, slot), expected[slot]) << slot;
    EXPECT_EQ(count(200, "[TextManager] NOT TRANSLATED <blank, " + std::to_string(slot) + ">"), 1) << slot;
    // Cleared again so that the second lookup is judged alone: with the flag true, a missing text
    // answers "" and logs nothing.
    lines.clear();
    EXPECT_STREQ(texts.getText("blank", true, slot), "") << slot;
    EXPECT_TRUE(lines.empty()) << slot;
  }
  // No fall-back to another language: the Japanese text does not stand in for English.
  EXPECT_STREQ(texts.getText("only_jp", false, 1), "*** Not Translated (EN) ***");

  // getCurrentText uses this field as its slot, so assigning it is enough to switch: 9 gives the
  // Portuguese placeholder, 0 the Japanese text.
  texts.language = 9;
  EXPECT_EQ(texts.getLanguageCode(), "pt_br");
  EXPECT_STREQ(texts.getCurrentText("only_jp", false), "*** Not Translated (PT_BT) ***");
  texts.language = 0;
  EXPECT_EQ(texts.getLanguageCode(), "jp");
  EXPECT_STREQ(texts.getCurrentText("only_jp", false), "日本語");
}

TEST(TextManagerInstance, OneManagerAtATime) {
  // Expects a clean start, so no earlier test in the process may leave an instance behind.
  EXPECT_EQ(TextManager::getInstance(), nullptr);
  TextManager::createInstance();
  TextManager* made = TextManager::getInstance();
  ASSERT_NE(made, nullptr);
  // A second create while one exists changes nothing; the pointer handed out before stays the
  // current one.
  TextManager::createInstance();
  EXPECT_EQ(TextManager::getInstance(), made);
  TextManager::destroyInstance();
  EXPECT_EQ(TextManager::getInstance(), nullptr);
}

}  // namespace
}  // namespace brisk::game
