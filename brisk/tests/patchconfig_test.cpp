// The patch configuration helpers over conductor fixtures.

#include "brisk/fw/frame/patchconfig.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/tests/test_support.h"
#include "brisk/fw/util/md5.h"
#include "brisk/tests/conductor_fixture.h"
#include "brisk/tests/fake_main_frame.h"

namespace brisk::fw::frame {
namespace {

using testing::TextConductor;

constexpr char kConductor[] =
    "qel03_jp_dev {\n"
    "  patch_host: patch.example.net\n"
    "  patch_protocol: https\n"
    "  patch_port: 443\n"
    "  game_host: game.example.net\n"
    "  game_protocol: https\n"
    "  game_port: 8443\n"
    "  web_host: www.example.net\n"
    "  web_protocol: https\n"
    "  web_port: 443\n"
    "  special_attr: 5\n"
    "  dl_url_Model: https://dl.example.net/model\n"
    "  review_url_Model: https://review.example.net/model\n"
    "  review_url_win: https://review.example.net/win\n"
    "}\n"
    "qel03_jp_dev_win_1.2 {\n"
    "  patch_env: dev2\n"
    "  min_appver: 1.10\n"
    "}\n"
    "hwdb {\n"
    "  hw_00000000: Vendor:Model::0.5::3\n"
    "  hw_00000001: short::1\n"
    "  hw_00000002: Other:X::0.25::1\n"
    "}\n";

constexpr char kIdentity[] = "qel03::dev::win::1.2::f4::f5::Vendor::Model::::f9::f10";
constexpr char kPatchInfoDigest[] = "0123456789abcdef0123456789abcdef";

std::string expectedText(const std::string& pe, const std::string& hs, const std::string& dl, const std::string& rv,
                         const std::string& pm, const std::string& hw, const std::string& patchHost = "patch.example.net") {
  return "pt {\npe:" + pe + "\nht:" + patchHost + "\npr:https\npo:443\nhs:" + hs + "\ndl:" + dl + "\nrv:" + rv +
         "\nsp:5\nmt:0123456789abcdef\ntm:00000000676a1b00\n};\n"
         "wb {\nht:www.example.net\npr:https\npo:443\n};\n"
         "gm {\nht:game.example.net\npr:https\npo:8443\npm:" +
         pm + "\nhw:" + hw + "\n};\n";
}

class PatchConfigTest : public ::testing::Test {
protected:
  PatchConfigTest() : conductor(kConductor) {
    conductor.setBaseDirectory("/var/conductor");
    conductor.setFileDigests(std::make_shared<const std::map<std::string, std::string>>(
        std::map<std::string, std::string>{
            {"/var/conductor/app/qel03/dev2/win/qel03_dev2_win_patchinfo.dat.enc", kPatchInfoDigest}}));
    conductor.loadHardwareTable();
  }
  int make(const std::string& identity) {
    std::memset(out, 'x', sizeof out);
    return conductor.makePatchConfigText(identity.c_str(), int(identity.size()), out);
  }

  TextConductor conductor;
  char out[ConductorBase::kPatchConfigSize];
};

TEST_F(PatchConfigTest, GoldenTexts) {
  const struct {
    const char* what;
    std::string identity;
    std::string pm;
    std::string expected;
  } rows[] = {
      {"older than min_appver: the download link, no review link", kIdentity, "",
       expectedText("dev2", kPatchInfoDigest, "https://dl.example.net/model", "", "", "2048|3")},
      {"no patch_env or min_appver in the short section: the environment field, the review link",
       "qel03::dev::win::1.10::f4::f5::Vendor::Model::::f9::f10", "",
       expectedText("dev", std::string(32, '0'), "", "https://review.example.net/model", "", "2048|3")},
      {"an environment text empties both links", kIdentity, "maintenance",
       expectedText("dev2", kPatchInfoDigest, "", "", "maintenance", "2048|3")},
      {"no device vendor: the platform names the links; unknown hardware", "qel03::dev::win::1.10::f4::f5::::Model",
       "", expectedText("dev", std::string(32, '0'), "", "https://review.example.net/win", "", "0|0")},
  };
  for (const auto& row : rows) {
    conductor.environmentText = row.pm;
    EXPECT_EQ(make(row.identity), 0) << row.what;
    EXPECT_EQ(std::string(out), row.expected) << row.what;
  }
  // The environment is asked with the current time and the identity's fields 0, 8, 10, 1, 2, 5, 6.
  EXPECT_EQ(conductor.environmentTime, conductor.now);
  make(kIdentity);
  EXPECT_EQ(conductor.environmentIdentity,
            (std::vector<std::string>{"qel03", "jp", "f10", "dev", "win", "f5", "Vendor"}));
}

TEST_F(PatchConfigTest, WithoutADigestMapTheDigestLineIsEmpty) {
  conductor.setFileDigests(nullptr);
  ASSERT_EQ(make(kIdentity), 0);
  EXPECT_NE(std::string(out).find("\nhs:\n"), std::string::npos);
}

TEST(PatchConfig, MissingPatchServerValuesGiveMinusOne) {
  for (const char* missing : {"patch_host", "patch_protocol", "patch_port"}) {
    std::string text = "qel03_jp_dev {\npatch_host: h\npatch_protocol: https\npatch_port: 443\n}\n";
    const size_t at = text.find(missing);
    text.erase(at, text.find('\n', at) - at + 1);
    TextConductor conductor(text);
    char out[ConductorBase::kPatchConfigSize];
    EXPECT_EQ(conductor.makePatchConfigText(kIdentity, int(std::strlen(kIdentity)), out), -1) << missing;
  }
  TextConductor empty("");
  char out[ConductorBase::kPatchConfigSize];
  EXPECT_EQ(empty.makePatchConfigText("", 0, out), -1);
}

TEST_F(PatchConfigTest, TextThatWouldNotFitLeavesTheOutputZeroed) {
  conductor.set("qel03_jp_dev_win_1.2", "patch_host", {std::string(4000, 'h')});
  EXPECT_EQ(make(kIdentity), -2);
  EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '\0'));
}

TEST_F(PatchConfigTest, ValuesThatWouldBreakTheTextCountAsMissing) {
  testing::CapturedLog log;
  const std::string full = "qel03_jp_dev_win_1.2";
  // Refused in the full section: the short section's value stands.
  conductor.set(full, "patch_host", {"evil.example\nht:other"});
  conductor.set(full, "game_host", {"g.example\n};\nrm {"});
  conductor.set(full, "web_host", {"w.example;"});
  conductor.set(full, "special_attr", {"7}"});
  conductor.set(full, "dl_url_Model", {"https://x.example/\r"});
  conductor.set("qel03_jp_dev", "dl_url_Model", {"{https://x.example/"});
  ASSERT_EQ(make(kIdentity), 0);
  // No download link left, so the review link.
  EXPECT_EQ(std::string(out),
            expectedText("dev2", kPatchInfoDigest, "", "https://review.example.net/model", "", "2048|3"));
  EXPECT_TRUE(log.contains("conductor value [qel03_jp_dev_win_1.2] patch_host refused"));
  EXPECT_TRUE(log.contains("conductor value [qel03_jp_dev] dl_url_Model refused"));

  conductor.set(full, "patch_port", {"443\n"});
  conductor.set("qel03_jp_dev", "patch_port", {"44;3"});
  EXPECT_EQ(make(kIdentity), -1);
}

TEST(PatchConfig, PickValueYieldsEveryListedValue) {
  TextConductor conductor("s {\n  three: a, b, c\n  one: only\n}\n");
  std::set<std::string> seen;
  for (int i = 0; i < 300; ++i) seen.insert(conductor.pickValue("s", "three"));
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
  for (int i = 0; i < 20; ++i) EXPECT_STREQ(conductor.pickValue("s", "one"), "only");
  EXPECT_EQ(conductor.pickValue("s", "none"), nullptr);
  EXPECT_EQ(conductor.pickValue("t", "one"), nullptr);
}

TEST_F(PatchConfigTest, HardwareTableSkipsShortEntriesAndIsReplacedWhole) {
  const auto model = conductor.findHardware("Vendor:Model");
  ASSERT_NE(model, nullptr);
  EXPECT_FLOAT_EQ(model->factor, 0.5f);
  EXPECT_EQ(model->level, 3);
  const auto other = conductor.findHardware("Other:X");  // read past the short entry
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->level, 1);
  EXPECT_EQ(conductor.findHardware("short"), nullptr);

  conductor.set("hwdb", "hw_00000000", {"New:One::1.0::2"});
  conductor.loadHardwareTable();
  EXPECT_EQ(conductor.findHardware("Vendor:Model"), nullptr);
  ASSERT_NE(conductor.findHardware("New:One"), nullptr);
  EXPECT_EQ(model->name, "Vendor:Model");  // an entry in use outlives its table
}

TEST(PatchConfig, VersionParsing) {
  const struct {
    const char* text;
    std::vector<int> parts;
  } rows[] = {
      {"v1.2.3-beta4", {1, 2, 34, 0, 0, 0, 0, 0}},
      {"1.10", {1, 10, 0, 0, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"1.2.3.4.5.6.7.8.9", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"99999999999999999999.1", {INT_MAX, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    int parts[8] = {};
    parseVersion(row.text, parts);
    EXPECT_EQ(std::vector<int>(parts, parts + 8), row.parts) << row.text;
  }
  int kept[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  parseVersion("1.2", kept);
  EXPECT_EQ(std::vector<int>(kept, kept + 8), (std::vector<int>{1, 2, 9, 9, 9, 9, 9, 9}));

  const struct {
    const char* a;
    const char* b;
    int result;
  } comparisons[] = {{"1.2", "1.10", -1}, {"1.10", "1.2", 1}, {"1.2.0", "1.2", 0}, {"v2", "1.9.9", 1}, {"", "0", 0}};
  for (const auto& row : comparisons) EXPECT_EQ(compareVersions(row.a, row.b), row.result) << row.a << " " << row.b;
}

TEST(PatchConfig, ConfigObjectsAreParsedAndReleasedWithTheirLogLines) {
  testing::CapturedLog log;
  std::shared_ptr<ConfigObj> object = purchase::createConfigFile("pt {\nht: patch.example.net\n}\n");
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->tree(), nullptr);
  EXPECT_STREQ(client::findConfigValue(object->tree(), "pt", "ht"), "patch.example.net");
  std::shared_ptr<ConfigObj> second = object;
  object.reset();
  ASSERT_EQ(log.lines().size(), 2u);
  second.reset();
  std::vector<std::string> texts;
  for (const auto& line : log.lines()) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"purchase::createConfigFile ", "purchase::createConfigFile done",
                                             "purchase::releaseConfigFile ", "purchase::releaseConfigFile done"}));
  EXPECT_EQ(purchase::createConfigFile(nullptr)->tree(), nullptr);
}

}  // namespace
}  // namespace brisk::fw::frame
