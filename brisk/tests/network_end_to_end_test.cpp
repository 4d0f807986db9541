// The network services as the main frame runs them: start-up with the server's CA under the working
// folder, an HTTPS download and an encoded POST through the simple HTTP manager, a clean shut-down,
// then an achievement unlocked through the hi-score service over the storefront stand-in, remembered
// in a file across a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../platform/tests/test_support.h"
#include "brisk/fw/net/http.h"
#include "brisk/fw/net/simplehttpmanager.h"
#include "brisk/hiscore/hiscore.h"
#include "net_standin.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"

namespace brisk::fw::net {
namespace {

namespace steam = ::platform::steam;

constexpr uint32_t kAppId = 4244;

// Keeps the hiscoresave text in a file, as the main frame's storage does.
class FileListener final : public hiscore::IListener {
public:
  explicit FileListener(std::string path) : path_(std::move(path)) {}
  void save(const std::string& record) override { ::platform::os::replaceFile(path_, record.data(), record.size()); }
  std::string load() override { return ::platform::os::readFile(path_).value_or(""); }

private:
  std::string path_;
};

class StoredRecorder final : public steam::CallbackBase {
public:
  StoredRecorder() { steam::SteamAPI_RegisterCallback(this, steam::UserAchievementStored_t::kCallbackId); }
  ~StoredRecorder() override { steam::SteamAPI_UnregisterCallback(this); }
  void Run(void*) override { ++count; }
  int count = 0;
};

class NetworkEndToEnd : public testing::NetServicesTest {
protected:
  void SetUp() override {
    NetServicesTest::SetUp();
    steam::StandInSettings settings;
    settings.appId = kAppId;
    steam::setStandInSettings(settings);
    steam::setStandInKnobs({});
  }
  void TearDown() override {
    steam::SteamAPI_Shutdown();
    NetServicesTest::TearDown();
  }

  // One run of the hi-score service as the main frame polls it: start, sign in, unlock, stop.
  void runHiScore(FileListener& listener) {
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
    for (int i = 0; i < 5000 && hiscore::pendingRequests() > 0; ++i) {
      hiscore::update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(hiscore::pendingRequests(), 0u);
    while (hiscore::finalize() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  platform_test::TempFolder home;
  platform_test::ScopedEnv dataHome{"XDG_DATA_HOME", home.path().c_str()};
};

TEST_F(NetworkEndToEnd, TransfersThenAnUnlockRememberedAcrossARun) {
  {
    Http download;
    download.url_ = standin().https("/bytes/1048576");
    ASSERT_EQ(download.request(Http::RequestLogType::None), 0);
    ASSERT_EQ(download.responseBody_.size(), 1048576u);
    for (size_t i = 0; i < download.responseBody_.size(); i += 4099)
      ASSERT_EQ(download.responseBody_[i], uint8_t(i % 251));
  }
  {
    SimpleHttpManager manager;
    auto request = std::make_shared<SimpleHttpRequest>();
    request->url = standin().https("/decode");
    const std::string original = "{\"score\": 1200, \"stage\": \"TROPHY_01\"}";
    request->body.assign(original.begin(), original.end());
    request->bodyMode = 5;
    std::shared_ptr<SimpleHttpResult> result;
    request->completionCallback = [&result](const std::shared_ptr<SimpleHttpResult>& got) { result = got; };
    manager.post(request);
    for (int i = 0; i < 10000 && !result; ++i) {
      manager.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errorCode, 0);
    EXPECT_EQ(request->contentType, "application/gz");
    EXPECT_EQ(std::string(result->body.begin(), result->body.end()), original);
  }
  {
    fw::testing::CapturedLog log;
    ServiceLibraries::finalize();
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("leak"), std::string::npos) << line.text;
  }

  FileListener listener((folder_ / "hiscore.txt").string());
  StoredRecorder stored;
  runHiScore(listener);
  EXPECT_EQ(stored.count, 1);
  EXPECT_NE(listener.load().find("\tTROPHY_01:1"), std::string::npos) << listener.load();
  const auto achievements = ::platform::os::readFile(steam::standInFolder(kAppId) + "/achievements.json");
  ASSERT_TRUE(achievements);
  EXPECT_NE(achievements->find("ACH_FIRST_STEPS"), std::string::npos);

  runHiScore(listener);  // the second run remembers the unlock: the store is not asked again
  EXPECT_EQ(stored.count, 1);
}

}  // namespace
}  // namespace brisk::fw::net
