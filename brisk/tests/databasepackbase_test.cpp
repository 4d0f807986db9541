#include "brisk/fw/db/databasepackbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/secureblock.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::db {
namespace {

using testing::CapturedLog;
using testing::PackFolder;
using testing::ScopedMainFrame;

// The string memory and file handling without a table on top.
class PlainPack final : public DatabasePackBase {
public:
  bool verifyStep() override { return true; }
  using DatabasePackBase::beginStrings;
};

TEST(DatabasePackStrings, EmptyTextIsIndexZeroAndBadIndexesReadEmpty) {
  PlainPack pack;
  ASSERT_TRUE(pack.beginStrings());
  EXPECT_EQ(pack.allocString(""), 0u);
  EXPECT_EQ(pack.currentChunkUsed(), 0u) << "the empty text takes no string memory";
  const uint32_t index = pack.allocString("hello");
  EXPECT_EQ(index, 1u);
  EXPECT_STREQ(pack.getString(0), "");
  EXPECT_STREQ(pack.getString(index + 1), "");
  EXPECT_STREQ(pack.getString(0xFFFFFFFFu), "");
}

TEST(DatabasePackStrings, TextsReadBackAndStaySameAfterTheFirstRead) {
  PlainPack pack;
  ASSERT_TRUE(pack.beginStrings());
  const std::vector<std::string> texts = {"a", "abc", "four", "エラーが発生しました。", std::string(300, 'x')};
  std::vector<uint32_t> indexes;
  for (const std::string& text : texts) indexes.push_back(pack.allocString(text.c_str()));
  for (size_t i = 0; i < texts.size(); ++i) {
    const char* first = pack.getString(indexes[i]);
    EXPECT_EQ(first, texts[i]);
    EXPECT_EQ(pack.getString(indexes[i]), first) << "the second read finds the opened text in place";
    EXPECT_EQ(pack.getString(indexes[i]), texts[i]);
  }
}

TEST(DatabasePackStrings, RecordsAreSealedInMemory) {
  PlainPack pack;
  ASSERT_TRUE(pack.beginStrings());
  const uint32_t index = pack.allocString("a plain text in memory");
  // The record is the length word and the sealed text: the text cannot be seen until it is read.
  const char* record = pack.getString(index) - 4;
  EXPECT_EQ(std::memcmp(record, "\xFF\xFF\xFF\xFF", 4), 0) << "an opened record is marked";
  const uint32_t other = pack.allocString("a second plain text");
  const char* sealed = pack.getString(index) + 24 + 52;  // the second record's text, still sealed
  EXPECT_NE(std::string(sealed, 19), "a second plain text");
  EXPECT_STREQ(pack.getString(other), "a second plain text");
}

TEST(DatabasePackStrings, LongTextsGetAChunkOfTheirOwnWithRoomBehind) {
  PlainPack pack;
  ASSERT_TRUE(pack.beginStrings());
  EXPECT_EQ(pack.chunkCount(), 1u);
  EXPECT_EQ(pack.currentChunkSize(), 8192u);
  pack.allocString("ab");
  EXPECT_EQ(pack.currentChunkUsed(), 56u) << "4 + 4 padded text bytes + 48";

  const std::string long8141(8141, 'L');
  const uint32_t big = pack.allocString(long8141.c_str());
  EXPECT_EQ(pack.chunkCount(), 2u);
  EXPECT_EQ(pack.currentChunkSize(), 16388u);
  EXPECT_EQ(pack.currentChunkUsed(), 8196u);
  const uint32_t after = pack.allocString("ab");
  EXPECT_EQ(pack.chunkCount(), 2u) << "short texts go into the long text's chunk";
  EXPECT_EQ(pack.currentChunkUsed(), 8196u + 56u);
  EXPECT_EQ(pack.getString(big), long8141);
  EXPECT_STREQ(pack.getString(after), "ab");

  // A record of exactly 8,192 bytes always gets a fresh standard chunk, which it fills.
  const std::string exact(8139, 'E');
  const uint32_t full = pack.allocString(exact.c_str());
  EXPECT_EQ(pack.chunkCount(), 3u);
  EXPECT_EQ(pack.currentChunkSize(), 8192u);
  EXPECT_EQ(pack.currentChunkUsed(), 8192u);
  pack.allocString("next");
  EXPECT_EQ(pack.chunkCount(), 4u);
  EXPECT_EQ(pack.getString(full), exact);
}

TEST(DatabasePackStrings, TheIndexTableGrowsAndClearingResetsIt) {
  PlainPack pack;
  ASSERT_TRUE(pack.beginStrings());
  uint32_t last = 0;
  for (int i = 0; i < 9000; ++i) last = pack.allocString(std::to_string(i).c_str());
  EXPECT_EQ(last, 9000u);
  EXPECT_STREQ(pack.getString(8191), "8190");
  EXPECT_STREQ(pack.getString(9000), "8999");
  pack.clearStrings();
  EXPECT_EQ(pack.stringCount(), 1u);
  EXPECT_EQ(pack.chunkCount(), 0u);
  EXPECT_STREQ(pack.getString(5), "");
  EXPECT_EQ(pack.allocString("again"), 1u) << "works without a prepared chunk";
  EXPECT_STREQ(pack.getString(1), "again");
}

TEST(DatabasePackStrings, ATextThatFailsToOpenReadsEmpty) {
  PlainPack pack;
  ASSERT_TRUE(pack.beginStrings());
  const uint32_t index = pack.allocString("sealed under the first key");
  util::KeySettings other = util::keySettings();
  other.secureBlockPepper[0] ^= 1;  // its damage check no longer matches
  util::setKeySettings(other);
  EXPECT_STREQ(pack.getString(index), "");
  util::resetKeySettings();
  EXPECT_STREQ(pack.getString(index), "") << "stays empty; never garbage";
}

TEST(DatabasePackColumns, TypeNamesGiveTheirCodes) {
  const struct {
    const char* column;
    int code;
  } kCases[] = {
      {"id=id128", kColumnId128}, {"x=id1", kColumnId128},     {"x=i128", kColumnId128},  {"x=qid", kColumnId128},
      {"x=date", kColumnId128},   {"x=id64", kColumnId64},     {"x=id64x", kColumnInt},   {"x=did", kColumnDid},
      {"x=mid", kColumnMid},      {"x=str", kColumnString},    {"x=lstr", kColumnLongString},
      {"label", kColumnString},   {"x=float", kColumnFloat},   {"x=F", kColumnFixed},     {"x=int", kColumnInt},
      {"x=rank", kColumnInt},     {"x=uint", kColumnUnsigned}, {"x=b", kColumnByte},      {"x=B", kColumnByteUpper},
      {"x=h", kColumnHalf},       {"x=H", kColumnHalfUpper},   {"x=string", kColumnInt},  {"x=", kColumnInt},
      {"x=y=str", kColumnInt},
  };
  for (const auto& c : kCases) EXPECT_EQ(DatabasePackBase::columnTypeOf(c.column), c.code) << c.column;
}

TEST(DatabasePackColumns, CellsPackToTheirBytes) {
  const struct {
    int code;
    const char* text;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {kColumnFixed, "1", {0x00, 0x10}},
      {kColumnFixed, "-0.5", {0x00, 0xF8}},
      {kColumnFixed, "8", {0xFF, 0x7F}},
      {kColumnFixed, "-9", {0x00, 0x80}},
      {kColumnFixed, "0.00012", {0x00, 0x00}},
      {kColumnByte, "300", {44}},
      {kColumnByteUpper, "-1", {0xFF}},
      {kColumnHalf, "70000", {0x70, 0x11}},
      {kColumnInt, "-2", {0xFE, 0xFF, 0xFF, 0xFF}},
      {kColumnInt, " 12abc", {12, 0, 0, 0}},
      {kColumnInt, "abc", {0, 0, 0, 0}},
      {kColumnUnsigned, "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}},
      {kColumnFloat, "1.5", {0x00, 0x00, 0xC0, 0x3F}},
      {kColumnId64, "abcdefghij", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
      {kColumnDid, "ab", {'a', 'b', 0, 0, 0, 0, 0, 0}},
      {kColumnMid, "m", {'m', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {kColumnId128, "2024-01-02 03:04:05", {'2', '0', '2', '4', '-', '0', '1', '-', '0', '2', ' ', '0', '3', ':', '0', '4'}},
      {kColumnId128, "q", {'q', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {99, "7", {}},
  };
  PlainPack pack;
  for (const auto& c : kCases) {
    uint8_t cell[24];
    std::memset(cell, 0xAA, sizeof cell);
    const uint8_t* end = pack.encodeCell(c.code, cell, c.text);
    ASSERT_EQ(size_t(end - cell), c.bytes.size()) << c.code << " " << c.text;
    EXPECT_EQ(std::vector<uint8_t>(cell, cell + c.bytes.size()), c.bytes) << c.code << " " << c.text;
    EXPECT_EQ(cell[c.bytes.size()], 0xAA) << "nothing written behind the cell";
  }
}

TEST(DatabasePackColumns, StringCellsTurnTabsIntoLineFeeds) {
  PlainPack pack;
  ASSERT_TRUE(pack.beginStrings());
  uint8_t cell[4];
  for (int code : {int(kColumnString), int(kColumnLongString)}) {
    pack.encodeCell(code, cell, "first\tsecond");
    uint32_t index;
    std::memcpy(&index, cell, 4);
    EXPECT_STREQ(pack.getString(index), "first\nsecond");
  }
  pack.encodeCell(kColumnString, cell, "");
  EXPECT_EQ(cell[0] | cell[1] | cell[2] | cell[3], 0) << "an empty cell is index 0";
}

class DatabasePackFiles : public ::testing::Test {
protected:
  std::string root() const { return folder_.path() + "/data"; }
  void touch(const std::string& relative, const std::string& bytes = "x") { folder_.write("data/" + relative, bytes); }
  std::string resolve(const std::string& name, int language) {
    PlainPack pack;
    pack.setLanguageProvider([language] { return language; });
    return pack.resolvePath(name.c_str());
  }

  PackFolder folder_;
  ScopedMainFrame frame_{folder_.path()};
};

TEST_F(DatabasePackFiles, NamesResolvePerLanguage) {
  touch("zpk/all.zpk");
  touch("locale/us/zpk/all.zpk");
  touch("locale/de/zpk/all.zpk");
  touch("locale/us/zpk/usonly.zpk");
  touch("locale/de/zpk/emptyde.zpk", "");
  touch("locale/us/zpk/emptyde.zpk");
  touch("locale/de/zpk/onlyempty.zpk", "");
  touch(".brisk/locale/de/zpk/strings.zpk");
  const struct {
    const char* name;
    int language;
    const char* expected;  // below the data root
  } kCases[] = {
      {"all.zpk", 0, "/zpk/all.zpk"},
      {"all.zpk", 1, "/locale/us/zpk/all.zpk"},
      {"all.zpk", 5, "/locale/de/zpk/all.zpk"},
      {"all.zpk", 11, "/zpk/all.zpk"},
      {"usonly.zpk", 0, "/zpk/usonly.zpk"},
      {"usonly.zpk", 5, "/locale/us/zpk/usonly.zpk"},
      {"usonly.zpk", 11, "/locale/us/zpk/usonly.zpk"},
      {"missing.zpk", 5, "/zpk/missing.zpk"},
      {"missing.zpk", 1, "/zpk/missing.zpk"},
      {"emptyde.zpk", 5, "/locale/us/zpk/emptyde.zpk"},
      {"onlyempty.zpk", 5, "/zpk/onlyempty.zpk"},
      {"brisk::strings.zpk", 0, "/.brisk/zpk/strings.zpk"},
      {"brisk::strings.zpk", 5, "/.brisk/locale/de/zpk/strings.zpk"},
      {"brisk::strings.zpk::ignored", 0, "/.brisk/zpk/strings.zpk"},
      {"/a", 0, "/zpk//a"},  // under three characters: relative
  };
  for (const auto& c : kCases)
    EXPECT_EQ(resolve(c.name, c.language), root() + c.expected) << c.name << " language " << c.language;
}

TEST_F(DatabasePackFiles, AbsolutePathsAreLocalisedAtTheirFirstZpkFolder) {
  touch("pkg/zpk/a.zpk");
  touch("pkg/locale/de/zpk/a.zpk");
  const std::string base = root() + "/pkg";
  std::string backslashed = base + "/zpk/a.zpk";
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  backslashed[0] = '/';  // the leading separator keeps the path absolute
  const struct {
    std::string name;
    int language;
    std::string expected;
  } kCases[] = {
      {base + "/zpk/a.zpk", 5, base + "/locale/de/zpk/a.zpk"},
      {base + "/zpk/a.zpk", 0, base + "/zpk/a.zpk"},
      {base + "/zpk/a.zpk", 2, base + "/zpk/a.zpk"},
      {backslashed, 5, base + "/locale/de/zpk/a.zpk"},
      {base + "/zpk/sub/zpk/b.zpk", 5, base + "/zpk/sub/zpk/b.zpk"},
      {"C:\\game\\data\\zpk\\x.zpk", 5, "C:/game/data/zpk/x.zpk"},
      {"D:/zpk/x.zpk", 1, "D:/zpk/x.zpk"},
      {base + "/other/a.zpk", 5, base + "/other/a.zpk"},
  };
  for (const auto& c : kCases) EXPECT_EQ(resolve(c.name, c.language), c.expected) << c.name;
}

TEST_F(DatabasePackFiles, TheDefaultLanguageIsTheFramesCurrentOne) {
  touch("locale/fr/zpk/a.zpk");
  PlainPack pack;
  frame_.frame().languageIndex = 3;
  EXPECT_EQ(pack.resolvePath("a.zpk"), root() + "/locale/fr/zpk/a.zpk");
  frame_.frame().languageIndex = 0;
  EXPECT_EQ(pack.resolvePath("a.zpk"), root() + "/zpk/a.zpk");
}

TEST_F(DatabasePackFiles, SealedTablesOpenUnderTheirBaseName) {
  const std::string table = "a=str::\nrow::\n";
  folder_.write("data/zpk/uistring.zpk", sealPackTable("uistring", table));
  PlainPack pack;
  CapturedLog log;
  const PackPlaintext plaintext = pack.loadFile("uistring.zpk");
  ASSERT_TRUE(plaintext);
  EXPECT_TRUE(log.contains("load zpk <" + root() + "/zpk/uistring.zpk>"));
  ASSERT_EQ(plaintext.length, 4 + table.size());
  EXPECT_EQ(std::memcmp(plaintext.buffer->data(), "DAT", 3), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plaintext.buffer->data()) + 4, table.size()), table);
  EXPECT_EQ(plaintext.buffer->size() % 4, 0);

  EXPECT_EQ(packFileKey("/a/b/uistring.zpk"), "uistring");
  EXPECT_EQ(packFileKey("/a/b.c/name"), "name");
  EXPECT_EQ(packFileKey("x.tar.zpk"), "x.tar");
  EXPECT_EQ(sealPackTable("k", "no line feed").size() % 4, 0u);
}

TEST_F(DatabasePackFiles, BadFilesLoadNothing) {
  const std::string good = sealPackTable("t", "a=str::\nrow::\n");
  std::string flipped = good;
  flipped[3] ^= 0x40;
  std::string overlong = good;
  // A stored length beyond the payload: sealed honestly, so only the length check can refuse it.
  {
    std::string bytes(good.size(), '\0');
    sealSecureBlock("t", 1, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), uint32_t(bytes.size() - 47));
    overlong = bytes;
  }
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"flipped", flipped},
      {"overlong", overlong},
      {"short", good.substr(0, 40)},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 4)},
  };
  for (const auto& c : kCases) {
    folder_.write("data/zpk/t.zpk", c.bytes);
    PlainPack pack;
    EXPECT_FALSE(pack.loadFile("t.zpk")) << c.name;
  }
  PlainPack pack;
  EXPECT_FALSE(pack.loadFile("missing.zpk"));
}

}  // namespace
}  // namespace brisk::fw::db
