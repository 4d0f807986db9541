/*
 * Exercises the table that ties curl handles to their loaders and to texts kept for them, together
 * with URL unescaping and the default handle options. The table tests use made-up handle values as
 * keys, while the protocol test runs real handles. Loaders and texts are held separately under the
 * same handle: unregisterHandle() lets go of the one and releaseStrings() of the other. The
 * fixture brackets each test with initialize() and finalize(), which also drops registrations
 * still left.
 */
#include "brisk/src/flcore/fl_net_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "brisk/src/fl/flash/net/FLURLLoader_impl.h"
#include "brisk/tests/fl_test_support.h"

namespace brisk::flcore {
namespace {

using Loader = fl_net_controller::Loader;

class FlNetControllerTest : public fltest::FlRuntimeTest {
protected:
  void SetUp() override {
    FlRuntimeTest::SetUp();
    fl_net_controller::initialize();
  }
  void TearDown() override {
    fl_net_controller::finalize();
    FlRuntimeTest::TearDown();
  }
  // Distinct keys; the controller never dereferences a handle it is only asked to remember.
  static CURL* key(uintptr_t n) { return reinterpret_cast<CURL*>(0x1000 + n * 16); }
};

TEST_F(FlNetControllerTest, TextsStayReadableUntilTheirHandleReleasesThem) {
  fl_net_controller::releaseStrings(key(1));  // never kept anything: nothing happens
  std::string moved = "https://example.invalid/a";
  const char* url = fl_net_controller::keepString(key(1), std::move(moved));
  const std::string agent = "agent/1.0";
  const char* copied = fl_net_controller::keepString(key(1), agent);
  const char* other = fl_net_controller::keepString(key(2), std::string("other"));
  // Adds a hundred more texts under the same handle. If the storage moved its strings while
  // growing, the earlier pointers would dangle, above all for short texts such as "agent/1.0",
  // which std::string commonly holds inside the object itself.
  for (int i = 0; i < 100; ++i) fl_net_controller::keepString(key(1), std::string(64, 'x'));
  EXPECT_STREQ(url, "https://example.invalid/a");
  EXPECT_STREQ(copied, "agent/1.0");
  // A constant string is copied, so the caller's own may go away while the kept text stays
  // readable.
  EXPECT_NE(copied, agent.c_str());
  // Ends the life of url and copied, which is why they are compared before this. The text under
  // key(2) must survive it.
  fl_net_controller::releaseStrings(key(1));
  EXPECT_STREQ(other, "other");
}

TEST_F(FlNetControllerTest, WorkersRegisterAndFindTheirOwnLoaders) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  std::vector<fl_shared_ptr<Loader>> loaders;
  for (int t = 0; t < kThreads; ++t) loaders.push_back(fl_make_shared<Loader>());
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Key ranges do not overlap: thread 0 uses 0 to 499, thread 1 starts at 500. The threads
        // share the table but never a handle, so a wrong loader means the table mixed up its
        // entries.
        CURL* handle = key(uintptr_t(t) * kRounds + uintptr_t(round));
        fl_net_controller::registerHandle(handle, loaders[t]);
        fl_net_controller::keepString(handle, std::string("body"));
        // Each worker counts in its own slot, and the slots are read after the join, so the
        // counters need no lock.
        if (fl_net_controller::findLoader(handle) != loaders[t]) ++mismatches[t];
        fl_net_controller::unregisterHandle(handle);
        fl_net_controller::releaseStrings(handle);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(mismatches[t], 0) << t;
    EXPECT_EQ(loaders[t].use_count(), 1) << t;  // every registration let go
  }
}

TEST_F(FlNetControllerTest, MisuseIsReportedAndLeavesTheTableSound) {
  auto first = fl_make_shared<Loader>();
  auto second = fl_make_shared<Loader>();
  fltest::CapturedReports reports;
  fl_net_controller::registerHandle(key(1), first);
  // A second registration of the same handle is refused: the first loader stays, and the second is
  // not held, as its use count of 1 shows.
  fl_net_controller::registerHandle(key(1), second);
  EXPECT_EQ(fl_net_controller::findLoader(key(1)), first);
  EXPECT_EQ(second.use_count(), 1);
  EXPECT_FALSE(fl_net_controller::findLoader(key(2)));
  fl_net_controller::unregisterHandle(key(2));
  EXPECT_EQ(fl_net_controller::findLoader(key(1)), first);
  const std::string text = reports.text();
  EXPECT_NE(text.find("map.find(key) == map.end()"), std::string::npos) << text;
  // Looking up and unregistering key(2) both miss. The texts searched for are the conditions that
  // failed, and this one does not tell which of the two calls reported it.
  EXPECT_NE(text.find("iter != map.end()"), std::string::npos) << text;
  EXPECT_NE(text.find("flcore/fl_net_controller"), std::string::npos) << text;
}

TEST_F(FlNetControllerTest, FinalizeReleasesWhatIsStillRegistered) {
  auto loader = fl_make_shared<Loader>();
  fl_net_controller::registerHandle(key(1), loader);
  fl_net_controller::keepString(key(1), std::string("kept"));
  // One count is the local pointer and the other the table's.
  EXPECT_EQ(loader.use_count(), 2);
  fl_net_controller::finalize();
  EXPECT_EQ(loader.use_count(), 1);
  // Also keeps the calls paired, since TearDown finalizes once more.
  fl_net_controller::initialize();  // a new instance starts empty
  fltest::CapturedReports reports;
  EXPECT_FALSE(fl_net_controller::findLoader(key(1)));
}

TEST_F(FlNetControllerTest, UnescapeRows) {
  // A decoded zero byte ends the text, so "a%00b" gives "a". A plus sign stays as it is, and a
  // percent sign without two hex digits is copied unchanged. The three bytes e3 81 82 form one
  // UTF-8 character.
  const struct {
    const char* text;
    const char* decoded;
  } rows[] = {
      {"a%20b", "a b"}, {"a%00b", "a"},     {"", ""},           {"%41%42c", "ABc"},
      {"a+b", "a+b"},   {"100%", "100%"},   {"%e3%81%82", "あ"}, {"%zz", "%zz"},
  };
  for (const auto& row : rows) {
    const fl::FLString decoded = fl_net_controller::unescape(row.text);
    EXPECT_EQ(decoded.text, row.decoded) << row.text;
    // Even the empty input gives a string that is empty but not null.
    EXPECT_FALSE(decoded.isNull) << row.text;
    EXPECT_EQ(decoded.tag, -1);
    EXPECT_FALSE(decoded.flag);
  }
}

TEST_F(FlNetControllerTest, DefaultOptionsRefuseOtherProtocols) {
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    fl_net_controller::setDefaultOptions(handle);
    curl_easy_setopt(handle, CURLOPT_URL, url);
    // The scheme is refused before any transfer begins, so the test needs neither a server nor a
    // network.
    EXPECT_EQ(curl_easy_perform(handle), CURLE_UNSUPPORTED_PROTOCOL) << url;
    curl_easy_cleanup(handle);
  }
}

}  // namespace
}  // namespace brisk::flcore
