#include "brisk/fw/db/databasepack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "brisk/fw/db/brisksysteminternalstring.h"
#include "brisk/fw/util/md5.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"
#include "qel_build_paths.h"

namespace brisk::fw::db {
namespace {

using testing::CapturedLog;
using testing::PackFolder;
using testing::ScopedMainFrame;
using zpk::autogen::BRISKSYSTEMINTERNALSTRING;
using zpk::autogen::BriskSystemStringPack;

const std::string kTyped = BRISKSYSTEMINTERNALSTRING::kHeaderLine;
const std::string kOtherSpelling = "id=qid::label=str::jp=str::us=lstr::\n";

// A pack parsed straight from its table text.
struct Parsed {
  explicit Parsed(const std::string& table) {
    const std::string plaintext = std::string("DAT", 4) + table;
    pack.parse(reinterpret_cast<const uint8_t*>(plaintext.data()), uint32_t(plaintext.size()));
  }
  BriskSystemStringPack pack;
};

TEST(SystemStringTable, SchemaDigestIsThatOfTheGeneratedHeader) {
  util::Md5 md5;
  md5.update(kTyped.data(), int32_t(kTyped.size()));
  uint8_t digest[16];
  md5.final(digest);
  EXPECT_EQ(std::memcmp(digest, BRISKSYSTEMINTERNALSTRING::schemaDigest(), 16), 0);
}

TEST(SystemStringTable, TypedAndGenericPacksAnswerAlike) {
  const struct {
    std::string header;
    bool typed;
  } kHeaders[] = {
      {kTyped, true},
      {kOtherSpelling, false},
      {"id=qid::label=str::jp=lstr::us=lstr::\n", false},
      {"id=qid::label=str::jp=str::us=str::\n", false},
  };
  const std::string rows =
      "10001::err_default::既定のエラー::Default error::\n"
      "10002::btn_ok::は\tい::Yes::\n"
      "cap::caption::::Caption::\n";
  for (const auto& h : kHeaders) {
    Parsed parsed(h.header + rows);
    BriskSystemStringPack& pack = parsed.pack;
    SCOPED_TRACE(h.header);
    EXPECT_EQ(pack.isTyped(), h.typed);
    ASSERT_EQ(pack.rowCount(), 3u);
    const BRISKSYSTEMINTERNALSTRING* error = pack.findByLabel("err_default");
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->getJp(), "既定のエラー");
    EXPECT_STREQ(error->getUs(), "Default error");
    EXPECT_STREQ(error->tableName(), "BRISKSYSTEMINTERNALSTRING");
    EXPECT_EQ(error->getId(), nutmeg::NmQID("10001"));
    EXPECT_EQ(error->getData() != nullptr, h.typed);
    EXPECT_EQ(pack.findByNumber(10001), error);
    EXPECT_EQ(pack.findById(nutmeg::NmQID("10001")), error);
    EXPECT_STREQ(pack.findByNumber(10002)->getJp(), "は\nい") << "tabs become line feeds";
    const BRISKSYSTEMINTERNALSTRING* caption = pack.findByLabel("caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption->getJp(), "") << "an empty cell is the empty text, never null";
    EXPECT_EQ(pack.findByNumber(0), caption) << "a key that is not a number is number 0";
    EXPECT_EQ(pack.findByLabel("absent"), nullptr);
    EXPECT_EQ(pack.findByNumber(7), nullptr);
    EXPECT_EQ(pack.row(0), error);
    EXPECT_EQ(pack.row(3), nullptr);
  }
}

TEST(SystemStringTable, FirstOfRepeatedKeysWinsAndKeylessLinesAreNotFiled) {
  for (const std::string& header : {kTyped, kOtherSpelling}) {
    Parsed parsed(header +
                  "1::twice::first::a::\n"
                  "::nokey::hidden::b::\n"
                  "1::twice::second::c::\n"
                  "no separators at all\n"
                  "2::unlabelled\n"
                  "3::\n");
    BriskSystemStringPack& pack = parsed.pack;
    SCOPED_TRACE(header);
    EXPECT_EQ(pack.rowCount(), 4u) << "rows with a key: 1, 1, 2 (one field) and 3";
    EXPECT_STREQ(pack.findByLabel("twice")->getJp(), "first");
    EXPECT_STREQ(pack.findByNumber(1)->getJp(), "first");
    EXPECT_EQ(pack.findByLabel("nokey"), nullptr);
    EXPECT_EQ(pack.findByLabel("unlabelled"), nullptr) << "text behind the last \"::\" is no field";
    ASSERT_NE(pack.findByNumber(2), nullptr);
    EXPECT_STREQ(pack.findByNumber(2)->getLabel(), "");
    EXPECT_EQ(pack.findByLabel(""), pack.findByNumber(2)) << "rows without a label share the empty label";
  }
}

TEST(SystemStringTable, LongIdsAreCut) {
  for (const std::string& header : {kTyped, kOtherSpelling}) {
    Parsed parsed(header + "0123456789abcdefXYZ::long::text::t::\n");
    const BRISKSYSTEMINTERNALSTRING* row = parsed.pack.findByLabel("long");
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->getId().text, "0123456789abcde");
    EXPECT_NE(parsed.pack.findById(nutmeg::NmQID("0123456789abcde")), nullptr);
    if (parsed.pack.isTyped()) {
      EXPECT_EQ(std::memcmp(row->getData(), "0123456789abcdef", 16), 0) << "the typed row keeps 16 bytes";
    }
  }
}

TEST(SystemStringTable, TypedRowsAreZeroWhereAShortLineLeavesThem) {
  Parsed parsed(kTyped + "ab::lbl::\n");
  const BRISKSYSTEMINTERNALSTRING* row = parsed.pack.findByLabel("lbl");
  ASSERT_NE(row, nullptr);
  const auto* data = static_cast<const uint8_t*>(row->getData());
  for (size_t i = 2; i < 16; ++i) EXPECT_EQ(data[i], 0) << i;
  for (size_t i = 20; i < 28; ++i) EXPECT_EQ(data[i], 0) << i;
  EXPECT_STREQ(row->getJp(), "");
  EXPECT_STREQ(row->getUs(), "");
}

TEST(SystemStringTable, ChangedRowsAreFoundByTheMemoryCheck) {
  Parsed parsed(kTyped + "1::a::x::y::\n2::b::x::y::\n");
  BriskSystemStringPack& pack = parsed.pack;
  for (int step = 0; step < 4; ++step) EXPECT_TRUE(pack.verifyStep());
  auto* data = const_cast<uint8_t*>(static_cast<const uint8_t*>(pack.findByNumber(2)->getData()));
  data[20] ^= 1;
  EXPECT_TRUE(pack.verifyStep()) << "row 1 is intact";
  EXPECT_FALSE(pack.verifyStep()) << "row 2 changed";

  Parsed generic(kOtherSpelling + "1::a::x::y::\n");
  EXPECT_TRUE(generic.pack.verifyStep()) << "nothing to check in generic rows";
}

TEST(SystemStringTable, HostileTablesStayBounded) {
  // Over 1,024 columns: the surplus is ignored, never written.
  std::string header = "id=qid::label=str::";
  std::string row = "1::wide::";
  for (int column = 2; column < 1030; ++column) {
    header += "c" + std::to_string(column) + "=str::";
    row += "v::";
  }
  header += "jp=str::\n";
  row += "beyond::\n";
  Parsed wide(header + row);
  ASSERT_NE(wide.pack.findByLabel("wide"), nullptr);
  EXPECT_STREQ(wide.pack.findByLabel("wide")->getJp(), "") << "column 1,030 is not read";

  // A line over 65,535 bytes is skipped with a log line; the rows around it load.
  CapturedLog log;
  Parsed longLine(kTyped + "1::before::b::b::\n2::huge::" + std::string(70000, 'h') + "::\n3::after::a::a::\n");
  EXPECT_NE(longLine.pack.findByLabel("before"), nullptr);
  EXPECT_EQ(longLine.pack.findByLabel("huge"), nullptr);
  EXPECT_NE(longLine.pack.findByLabel("after"), nullptr);
  EXPECT_TRUE(log.contains("line of 70011 bytes skipped"));

  // A line of exactly 65,535 bytes is read.
  const std::string prefix = "4::max::";
  Parsed maxLine(kTyped + prefix + std::string(65535 - prefix.size() - 2, 'm') + "::\n");
  ASSERT_NE(maxLine.pack.findByLabel("max"), nullptr);
  EXPECT_EQ(std::strlen(maxLine.pack.findByLabel("max")->getJp()), 65535 - prefix.size() - 2);

  // Typed rows with more cells than columns, no header fields at all, no line feed, no "DAT".
  Parsed extra(kTyped + "5::extra::j::u::more::cells::\n");
  EXPECT_STREQ(extra.pack.findByLabel("extra")->getUs(), "u");
  Parsed noColumns("\n6::x::\n");
  EXPECT_EQ(noColumns.pack.rowCount(), 1u);
  Parsed noFeed(kTyped.substr(0, kTyped.size() - 1));
  EXPECT_EQ(noFeed.pack.rowCount(), 0u);
  BriskSystemStringPack notATable;
  notATable.parse(reinterpret_cast<const uint8_t*>("XYZ\0a::b::\n"), 11);
  EXPECT_EQ(notATable.rowCount(), 0u);
  notATable.parse(reinterpret_cast<const uint8_t*>("DA"), 2);
  EXPECT_EQ(notATable.rowCount(), 0u);
}

class SystemStringFiles : public ::testing::Test {
protected:
  void install(const std::string& relative, const std::string& bytes) { folder_.write("data/" + relative, bytes); }
  static std::string fixture(const char* language) {
    std::ifstream in(std::string(BRISK_FIXTURE_DIR) + "/" + language + "/brisksysteminternalstring.zpk",
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  PackFolder folder_;
  ScopedMainFrame frame_{folder_.path()};
};

TEST_F(SystemStringFiles, SealerBuiltPacksLoadPerLanguage) {
  const std::string jp = fixture("jp"), us = fixture("us");
  ASSERT_FALSE(jp.empty()) << "the build seals the fixtures";
  install(".brisk/zpk/brisksysteminternalstring.zpk", jp);
  install(".brisk/locale/us/zpk/brisksysteminternalstring.zpk", us);
  const struct {
    int language;
    bool typed;
    const char* errorText;
  } kCases[] = {
      {0, true, "エラーが発生しました。"},
      {1, false, "An error occurred."},
      {5, false, "An error occurred."},  // no "de" folder: the "us" pack
  };
  for (const auto& c : kCases) {
    frame_.frame().languageIndex = c.language;
    BriskSystemStringPack pack;
    ASSERT_TRUE(pack.load(zpk::autogen::kBriskSystemStringPackName)) << c.language;
    EXPECT_EQ(pack.isTyped(), c.typed) << c.language;
    const BRISKSYSTEMINTERNALSTRING* row = pack.findByLabel("err_default");
    ASSERT_NE(row, nullptr) << c.language;
    EXPECT_STREQ(row->getJp(), c.errorText);
    EXPECT_STREQ(pack.findByNumber(10002)->getLabel(), "btn_ok");
  }
}

TEST_F(SystemStringFiles, UnreadablePacksAreEmpty) {
  BriskSystemStringPack missing;
  EXPECT_FALSE(missing.load("nothing.zpk"));
  EXPECT_EQ(missing.findByLabel("err_default"), nullptr);
  EXPECT_EQ(missing.findByNumber(0), nullptr);
  EXPECT_TRUE(missing.verifyStep());

  // Sealed under another name: it opens, but its text is no table.
  install("zpk/renamed.zpk", sealPackTable("original", kTyped + "1::a::b::c::\n"));
  BriskSystemStringPack renamed;
  EXPECT_TRUE(renamed.load("renamed.zpk"));
  EXPECT_EQ(renamed.rowCount(), 0u);

  // A damaged pack loads nothing, and a pack loaded before is dropped.
  std::string damaged = sealPackTable("strings", kTyped + "1::a::b::c::\n");
  install("zpk/strings.zpk", damaged);
  BriskSystemStringPack pack;
  ASSERT_TRUE(pack.load("strings.zpk"));
  EXPECT_EQ(pack.rowCount(), 1u);
  damaged[5] ^= 1;
  install("zpk/strings.zpk", damaged);
  EXPECT_FALSE(pack.load("strings.zpk"));
  EXPECT_EQ(pack.findByLabel("a"), nullptr);
}

}  // namespace
}  // namespace brisk::fw::db
