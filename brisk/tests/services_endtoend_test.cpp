// The network services as the main frame runs them: the service libraries over a working folder with
// the test server's CA, an HTTPS download and a compressed, base64-encoded POST, a clean shut-down,
// then the hi-score service over the storefront layer with a file-backed record.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../../platform/tests/test_support.h"
#include "brisk/fw/net/http.h"
#include "brisk/fw/net/simplehttpmanager.h"
#include "brisk/hiscore/hiscore.h"
#include "net_standin.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"

namespace brisk::fw {
namespace {

constexpr uint32_t kAppId = 4244;

// Keeps the hiscoresave text in one file, as the main frame's listener keeps it per user.
class FileListener final : public hiscore::IListener {
public:
  explicit FileListener(std::string path) : path_(std::move(path)) {}
  void save(const std::string& record) override { platform::os::replaceFile(path_, record.data(), record.size()); }
  std::string load() override { return platform::os::readFile(path_).value_or(""); }

private:
  std::string path_;
};

class StoredCounter final : public platform::steam::CallbackBase {
public:
  StoredCounter() { platform::steam::SteamAPI_RegisterCallback(this, platform::steam::UserAchievementStored_t::kCallbackId); }
  ~StoredCounter() override { platform::steam::SteamAPI_UnregisterCallback(this); }
  void Run(void*) override { ++count; }
  int count = 0;
};

// One run of the hi-score service: start, sign in, unlock, shut down.
void runHiScoreSession(hiscore::IListener& listener) {
  hiscore::InitializeRecord record;
  record.configText = "achievement {\n  TROPHY_01: TROPHY_01\n}\n";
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
  for (int frame = 0; frame < 5000 && hiscore::pendingRequests() > 0; ++frame) {
    hiscore::update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(hiscore::pendingRequests(), 0u);
  while ((result = hiscore::finalize()) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(result, 1);
}

TEST(ServicesEndToEnd, TransfersThenUnlockRememberedAcrossRuns) {
  platform_test::TempFolder folder;
  platform_test::ScopedEnv dataHome("XDG_DATA_HOME", folder.path().c_str());
  platform::os::createDirectories(folder / "data");
  testing::ScopedMainFrame frame(folder.path());
  testing::NetStandin standin(net::ServiceLibraries::caFileFor(folder / "data"));
  ASSERT_TRUE(standin.ready());

  {
    testing::CapturedLog log;
    net::ServiceLibraries::initialize();
    {
      net::Http http;
      http.url_ = standin.https("/bytes/1048576");
      EXPECT_EQ(http.request(net::Http::RequestLogType::None), 0);
      EXPECT_EQ(http.responseCode_, 200);
      ASSERT_EQ(http.responseBody_.size(), 1048576u);
      for (size_t i = 0; i < http.responseBody_.size(); i += 4099) ASSERT_EQ(http.responseBody_[i], uint8_t(i % 251));
    }
    {
      // Body mode 5: gzip, then base64; the server decodes it and answers with what it got.
      std::string original;
      for (int i = 0; i < 300; ++i) original += "entry " + std::to_string(i) + "\n";
      auto request = std::make_shared<net::SimpleHttpRequest>();
      request->url = standin.https("/decode");
      request->body.assign(original.begin(), original.end());
      request->bodyMode = 5;
      std::shared_ptr<net::SimpleHttpResult> result;
      request->completionCallback = [&result](const std::shared_ptr<net::SimpleHttpResult>& r) { result = r; };
      net::SimpleHttpManager manager;
      manager.post(request);
      for (int frame = 0; frame < 10000 && !result; ++frame) {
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

  platform::steam::StandInSettings settings;
  settings.appId = kAppId;
  platform::steam::setStandInSettings(settings);
  platform::steam::setStandInKnobs({});
  StoredCounter stored;
  const std::string recordPath = folder / ".hiscore";
  {
    FileListener listener(recordPath);
    runHiScoreSession(listener);
  }
  EXPECT_EQ(stored.count, 1);
  const auto achievements = platform::os::readFile(platform::steam::standInFolder(kAppId) + "/achievements.json");
  ASSERT_TRUE(achievements);
  EXPECT_NE(achievements->find("\"TROPHY_01\""), std::string::npos);
  const auto record = platform::os::readFile(recordPath);
  ASSERT_TRUE(record);
  EXPECT_NE(record->find("\tTROPHY_01:1\n"), std::string::npos) << *record;

  {
    FileListener listener(recordPath);  // a second run of the program
    runHiScoreSession(listener);
  }
  EXPECT_EQ(stored.count, 1);  // the record said it was reported: the store was not asked again
}

}  // namespace
}  // namespace brisk::fw
