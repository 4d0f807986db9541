#include "brisk/fw/client/contentclient.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "brisk/fw/client/cliententry.h"
#include "brisk/tests/mainframe_standins.h"
#include "brisk/tests/client_test_application.h"
#include "brisk/tests/content_standin.h"

namespace {

namespace fs = std::filesystem;
using namespace brisk::fw::client;
using brisk::fw::testing::ContentStandin;
using brisk::fw::testing::FolderApplication;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ContentClientRing, KeepsFifteenCodesInOrder) {
  ContentClient client;  // not started: nothing takes the codes
  for (uint32_t code = 1; code <= 16; ++code) client.postOperation(code);
  EXPECT_EQ(client.queuedOperations(), 15);
  for (int64_t code = 1; code <= 15; ++code) EXPECT_EQ(client.takeOperation(), code);
  EXPECT_EQ(client.takeOperation(), -1);
  // The ring goes round.
  client.postOperation(7);
  EXPECT_EQ(client.takeOperation(), 7);
}

// The process's client started over a temporary folder against the content stand-in, with short waits.
class ContentClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("client_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(standin_.ready());
    application_.emplace(folder_.string());
    application_->server = standin_.serverSetting();
    ClientSettings& settings = clientSettings();
    settings.requestWaitMs = 300;
    settings.requestRetryAddMs = 50;
    settings.keyWaitMs = 300;
    settings.keyRetryAddMs = 50;
  }
  void TearDown() override {
    stopClient();
    setTransport(false);
    clientSettings() = saved_;
    fs::remove_all(folder_);
  }
  void start() {
    startClient(&*application_);
    ASSERT_TRUE(ContentClient::instance().started());
  }

  // Calls the entry point once per "frame" until it hands out a result; `calls` counts the calls.
  int poll(const std::function<int()>& entry, int* calls = nullptr) {
    int count = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      ++count;
      const int result = entry();
      if (result != 0 || std::chrono::steady_clock::now() > deadline) {
        if (calls != nullptr) *calls = count;
        return result;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::vector<ContentStandin::Arrival> arrivalsOf(uint32_t command) const {
    std::vector<ContentStandin::Arrival> found;
    for (const ContentStandin::Arrival& arrival : standin_.arrivals())
      if (arrival.command == command) found.push_back(arrival);
    return found;
  }

  ClientSettings saved_ = clientSettings();
  fs::path folder_;
  ContentStandin standin_;
  std::optional<FolderApplication> application_;
};

TEST_F(ContentClientTest, StartWritesTheVersionFileAndStopWaitsForTheWorker) {
  fs::create_directories(folder_ / "patch_tmp" / "inner");
  std::ofstream(folder_ / "patch_tmp" / "inner" / "left.bin") << "x";
  ContentClient::instance().setArchiverLogging(true);
  start();
  ContentClient::instance().setArchiverLogging(false);
  EXPECT_TRUE(fs::exists(folder_ / "system" / "version.conf"));
  EXPECT_TRUE(fs::exists(folder_ / "noticeHistory.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "patch_tmp"));
  // The folder that was not there only gives its log line.
  EXPECT_TRUE(application_->logged("remove dir <" + folder_.string() + "/patch_tmp2> error\n"));
  EXPECT_FALSE(ContentClient::instance().workerFinished());

  for (uint32_t code = 1; code <= 10; ++code) ContentClient::instance().postOperation(code);
  // The main frame's shutdown step stops it.
  brisk::fw::frame::OfflineContentClient().shutdown();
  EXPECT_TRUE(ContentClient::instance().workerFinished());
  EXPECT_FALSE(ContentClient::instance().started());
  EXPECT_TRUE(standin_.arrivals().empty());
}

TEST_F(ContentClientTest, EntryPointsRefuseWhenTheClientIsNotStarted) {
  char texts[4][kEntryTextBytes];
  int valid = 5;
  const std::function<int()> entries[] = {
      [] { return checkServer(); },
      [] { return linkExternalAccount("a"); },
      [] { return unlinkExternalAccount("a"); },
      [&] { return listLinkedAccounts(texts[0], texts[1], texts[2], texts[3]); },
      [] { return transferAccount("a"); },
      [&] { return checkTransferCode("a", &valid); },
  };
  for (const auto& entry : entries) EXPECT_EQ(entry(), kEntryNotStarted);
  start();
  ASSERT_EQ(poll(checkServer), 1);
  stopClient();
  for (const auto& entry : entries) EXPECT_EQ(entry(), kEntryNotStarted);
  EXPECT_EQ(arrivalsOf(0).size(), 1u);
}

TEST_F(ContentClientTest, ServerCheckOverUdpAndTcp) {
  start();
  int calls = 0;
  EXPECT_EQ(poll(checkServer, &calls), 1);
  EXPECT_GE(calls, 3);
  setTransport(true);
  EXPECT_EQ(poll(checkServer, &calls), 1);
  EXPECT_GE(calls, 3);
  // A finished call closes the connection.
  EXPECT_FALSE(ContentClient::instance().connection().hasSocket());
  const std::vector<ContentStandin::Arrival> checks = arrivalsOf(0);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_FALSE(checks[0].tcp);
  EXPECT_TRUE(checks[1].tcp);
}

TEST_F(ContentClientTest, AnotherRequestIsBusyUntilTheListIsCollected) {
  ContentStandin::Script slow;
  slow.delayMs = 100;
  standin_.setScript(76, slow);
  const std::string texts[4] = {"steam:1", "", "mail:a@b", "x"};
  standin_.setListTexts(texts);
  start();
  char lists[4][kEntryTextBytes];
  std::memset(lists, 'z', sizeof lists);
  const auto list = [&] { return listLinkedAccounts(lists[0], lists[1], lists[2], lists[3]); };
  ASSERT_EQ(list(), 0);
  EXPECT_EQ(linkExternalAccount("other"), kEntryBusy);
  EXPECT_EQ(poll(list), 4);
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(lists[i], texts[i].c_str());
  EXPECT_EQ(poll([] { return linkExternalAccount("other"); }), 1);
}

TEST_F(ContentClientTest, ResultsOfTheEntryPoints) {
  struct Case {
    const char* name;
    uint32_t command;
    int32_t status;
    std::function<int()> entry;
    int result;
  };
  int valid = -1;
  char lists[4][kEntryTextBytes];
  const Case cases[] = {
      {"link refused", 70, -5, [] { return linkExternalAccount("id"); }, -5},
      {"unlink", 72, 0, [] { return unlinkExternalAccount("id"); }, 1},
      {"list refused", 76, -7, [&] { return listLinkedAccounts(lists[0], lists[1], lists[2], lists[3]); }, -7},
      {"unknown transfer code", 74, -88, [&] { return checkTransferCode("code", &valid); }, 1},
      {"transfer refused", 74, -9, [] { return transferAccount("code"); }, -9},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentStandin::Script script;
    script.status = c.status;
    standin_.setScript(c.command, script);
    valid = -1;
    EXPECT_EQ(poll(c.entry), c.result);
    if (c.status == -88) {
      EXPECT_EQ(valid, 0);
    }
  }
}

TEST_F(ContentClientTest, TransferStoresTheKeyAndResetsTheAppVersion) {
  std::filesystem::create_directories(folder_ / "system");
  std::ofstream(folder_ / "system" / "version.conf") << "qel{\n\tapp_version: ap_004.000.0000\n}";
  start();
  ASSERT_STREQ(ContentClient::instance().versions().app, "ap_004.000.0000");
  ASSERT_EQ(poll(checkServer), 1);
  const AccountKey first = standin_.lastIssuedKey();

  EXPECT_EQ(poll([] { return transferAccount("transfer-code"); }), 1);
  const AccountKey moved = standin_.lastIssuedKey();
  ASSERT_NE(std::memcmp(first.keyId, moved.keyId, 16), 0);
  const ClientConnection& connection = ContentClient::instance().connection();
  EXPECT_EQ(std::memcmp(connection.accountKey().keyId, moved.keyId, 16), 0);
  const std::string file = readFile(folder_ / "system" / ("account.127.0.0.1_" + std::to_string(standin_.basePort()) + ".dat"));
  ASSERT_EQ(file.size(), kAccountFileBytes);
  EXPECT_EQ(file.substr(128, 16), std::string(reinterpret_cast<const char*>(moved.keyId), 16));
  EXPECT_STREQ(ContentClient::instance().versions().app, kDefaultAppVersion);
  EXPECT_NE(readFile(folder_ / "system" / "version.conf").find(kDefaultAppVersion), std::string::npos);
  // Later requests go out under the new key.
  EXPECT_EQ(poll(checkServer), 1);
}

TEST_F(ContentClientTest, TransferAndCodeCheckShareTheirCommandButNotTheirRequest) {
  ContentStandin::Script slow;
  slow.delayMs = 100;
  standin_.setScript(74, slow);
  start();
  ASSERT_EQ(poll(checkServer), 1);
  int valid = -1;
  ASSERT_EQ(checkTransferCode("code", &valid), 0);
  // The transfer may not collect the check's reply.
  EXPECT_EQ(transferAccount("code"), kEntryBusy);
  EXPECT_EQ(poll([&] { return checkTransferCode("code", &valid); }), 1);
  EXPECT_EQ(valid, 1);
  // The key that came with the answer is kept.
  const AccountKey sent = standin_.lastIssuedKey();
  EXPECT_EQ(std::memcmp(ContentClient::instance().connection().accountKey().keyId, sent.keyId, 16), 0);
  EXPECT_EQ(poll(checkServer), 1);
}

TEST_F(ContentClientTest, PayloadHoldsOnlyTheCallersText) {
  start();
  const std::string longText(300, 'L');
  ASSERT_EQ(poll([&] { return linkExternalAccount(longText.c_str()); }), 1);
  ASSERT_EQ(poll([] { return linkExternalAccount("short"); }), 1);
  const std::vector<ContentStandin::Arrival> links = arrivalsOf(70);
  ASSERT_EQ(links.size(), 2u);
  ASSERT_EQ(links[0].payload.size(), kEntryTextBytes);
  EXPECT_EQ(std::string(links[0].payload.begin(), links[0].payload.end()), std::string(kEntryTextBytes, 'L'));
  std::string expected = "short";
  expected.resize(kEntryTextBytes, '\0');
  EXPECT_EQ(std::string(links[1].payload.begin(), links[1].payload.end()), expected);
}

}  // namespace
