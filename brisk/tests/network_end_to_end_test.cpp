// The network services as the main frame runs them: start-up over a temporary working folder with
// the test server's CA, an HTTPS download and a compressed, base64-encoded POST through the simple
// HTTP manager, a clean shut-down, then an achievement unlocked through the hi-score service over the
// storefront stand-in and remembered in a file across a second run of the program.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/steam/tests/callback_recorder.h"
#include "platform/tests/test_support.h"
#include "brisk/fw/net/http.h"
#include "brisk/fw/net/simplehttpmanager.h"
#include "brisk/hiscore/hiscore.h"
#include "brisk/tests/net_standin.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"

namespace brisk::fw {
namespace {

namespace steam = ::platform::steam;

constexpr uint32_t kAppId = 4244;

// Keeps the hiscoresave text in one file, as the main frame's listener keeps it per user.
class FileListener final : public hiscore::IListener {
public:
  explicit FileListener(std::string path) : path_(std::move(path)) {}
  void save(const std::string& record) override { ::platform::os::replaceFile(path_, record.data(), record.size()); }
  std::string load() override { return ::platform::os::readFile(path_).value_or(""); }

private:
  std::string path_;
};

// A working folder whose data folder holds the test server's CA, and the storefront stand-in's state
// in a fresh local data folder. The service libraries are started by the test itself, so that its
// log covers start-up as well as shut-down.
class NetworkEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ::platform::os::createDirectories(folder / "data");
    frame.emplace(folder.path());
    standin.emplace(net::ServiceLibraries::caFileFor(folder / "data"));
    ASSERT_TRUE(standin->ready());
    steam::StandInSettings settings;
    settings.appId = kAppId;
    steam::setStandInSettings(settings);
    steam::setStandInKnobs({});
  }
  void TearDown() override {
    net::ServiceLibraries::finalize();  // for a test that stopped early; does nothing otherwise
    steam::SteamAPI_Shutdown();
    standin.reset();
    frame.reset();
  }

  // One run of the hi-score service as the main frame polls it: start, sign in, unlock, shut down.
  static void runHiScore(hiscore::IListener& listener) {
    hiscore::InitializeRecord record;
    record.configText = "achievement {\n  TROPHY_01: ACH_FIRST_STEPS\n}\n";
    record.storage = &listener;
    record.applicationId = kAppId;
    int result = 0;
    while ((result = hiscore::initialize(false, record)) == 0) {
    }
    ASSERT_EQ(result, 1);
    while ((result = hiscore::signIn()) == 0) {
    }
    ASSERT_EQ(result, 1);
    hiscore::unlockAchievement("TROPHY_01");
    for (int step = 0; step < 5000 && hiscore::pendingRequests() > 0; ++step) {
      hiscore::update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(hiscore::pendingRequests(), 0u);
    while ((result = hiscore::finalize()) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(result, 1);
  }

  platform_test::TempFolder folder;
  platform_test::ScopedEnv dataHome{"XDG_DATA_HOME", folder.path().c_str()};
  std::optional<testing::ScopedMainFrame> frame;
  std::optional<testing::NetStandin> standin;
};

TEST_F(NetworkEndToEnd, TransfersThenAnUnlockRememberedAcrossARun) {
  {
    testing::CapturedLog log;
    net::ServiceLibraries::initialize();
    {
      net::Http download;
      download.url_ = standin->https("/bytes/1048576");
      ASSERT_EQ(download.request(net::Http::RequestLogType::None), 0);
      EXPECT_EQ(download.responseCode_, 200);
      ASSERT_EQ(download.responseBody_.size(), 1048576u);
      for (size_t i = 0; i < download.responseBody_.size(); i += 4099)
        ASSERT_EQ(download.responseBody_[i], uint8_t(i % 251));
    }
    {
      // Body mode 5: gzip, then base64; the server decodes it and answers with what it got.
      std::string original;
      for (int i = 0; i < 300; ++i) original += "{\"stage\": \"TROPHY_01\", \"score\": " + std::to_string(i) + "}\n";
      auto request = std::make_shared<net::SimpleHttpRequest>();
      request->url = standin->https("/decode");
      request->body.assign(original.begin(), original.end());
      request->bodyMode = 5;
      std::shared_ptr<net::SimpleHttpResult> result;
      request->completionCallback = [&result](const std::shared_ptr<net::SimpleHttpResult>& got) { result = got; };
      net::SimpleHttpManager manager;
      manager.post(request);
      for (int step = 0; step < 10000 && !result; ++step) {
        manager.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_TRUE(result);
      EXPECT_EQ(result->errorCode, 0) << result->responseCode;
      EXPECT_EQ(request->contentType, "application/gz");
      EXPECT_EQ(request->transferEncoding, "base64");
      EXPECT_EQ(std::string(result->body.begin(), result->body.end()), original);
    }
    net::ServiceLibraries::finalize();
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("leak"), std::string::npos) << line.text;
  }

  platform_test::CallbackRecorder<steam::UserAchievementStored_t> stored;
  const std::string recordPath = folder / ".hiscore";
  {
    FileListener listener(recordPath);
    runHiScore(listener);
  }
  ASSERT_EQ(stored.results.size(), 1u);
  EXPECT_STREQ(stored.results[0].achievementName, "ACH_FIRST_STEPS");  // the storefront's name for it
  const auto achievements = ::platform::os::readFile(steam::standInFolder(kAppId) + "/achievements.json");
  ASSERT_TRUE(achievements);
  EXPECT_NE(achievements->find("\"ACH_FIRST_STEPS\""), std::string::npos) << *achievements;
  const auto record = ::platform::os::readFile(recordPath);
  ASSERT_TRUE(record);
  EXPECT_NE(record->find("\tTROPHY_01:1\n"), std::string::npos) << *record;

  {
    FileListener listener(recordPath);  // a second run of the program
    runHiScore(listener);
  }
  EXPECT_EQ(stored.results.size(), 1u);  // the record said it was reported: the store was not asked again
}

}  // namespace
}  // namespace brisk::fw
