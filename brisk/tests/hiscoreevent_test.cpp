// The hi-score file: sealed records in the per-user folder, replaced whole or not at all.

#include "brisk/fw/frame/hiscoreevent.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/tests/test_support.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/tests/fake_main_frame.h"

namespace brisk::fw::frame {
namespace {

// A missing file gives an empty string, the same as an empty file, because the stream's state is
// not checked.
std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class HiScoreEventTest : public ::testing::Test {
protected:
  // Each call builds a new object, so a save and the following load share nothing but the file.
  // The player id is captured by value because the returned event outlives the parameter.
  HiScoreEvent event(std::optional<std::string> playerId = std::string("76561197960287930")) {
    HiScoreEvent::Source source;
    source.userDirectory = [this] { return folder_.path(); };
    source.playerId = [playerId] { return playerId; };
    return HiScoreEvent(source);
  }
  std::string file() const { return folder_ / ".hiscore"; }

  platform_test::TempFolder folder_;
};

TEST_F(HiScoreEventTest, RecordsArePaddedToWholeEightByteBlocksBehindTheTrailer) {
  const struct {
    size_t length;
    size_t fileSize;
  } rows[] = {{0, 56}, {7, 56}, {8, 64}, {10, 64}, {15, 64}, {16, 72}};
  // The size is 48 bytes plus the record padded by one to eight bytes: 7 bytes become 8 and give
  // 56, while 8 bytes become 16 and give 64. A record that already fills its blocks still gains a
  // whole one.
  for (const auto& row : rows) {
    const std::string record(row.length, 'r');
    event().save(record);
    EXPECT_EQ(readAll(file()).size(), row.fileSize) << row.length;
    EXPECT_EQ(HiScoreEvent::fileSize(row.length), row.fileSize);
    EXPECT_EQ(event().load(), record) << row.length;
  }
  EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
}

TEST_F(HiScoreEventTest, RecordIsSealedAndReadBackWithoutItsPadding) {
  // The name searched for below would appear in the file if the record were written as plain text.
  const std::string record = "ACH_FIRST_STEPS:1:0\nLB_TIME_ATTACK:4120:0";
  event().save(record);
  const std::string stored = readAll(file());
  EXPECT_EQ(stored.find("ACH_FIRST_STEPS"), std::string::npos);
  EXPECT_EQ(event().load(), record);
  // Without a platform the key is the constant alone: another key.
  EXPECT_EQ(event(std::nullopt).load(), "");
}

TEST_F(HiScoreEventTest, AlteredCutOrForeignFilesLoadEmpty) {
  event().save("score:100");
  const std::string good = readAll(file());
  EXPECT_EQ(event("someone else").load(), "");

  // The nine-byte record makes a 64-byte file, so the altered bytes are 0, 10, 16 and 63. Flipping
  // one bit anywhere among them must reject the whole record.
  for (size_t at : {size_t(0), size_t(10), good.size() - 48, good.size() - 1}) {
    std::string bad = good;
    bad[at] = char(bad[at] ^ 0x01);
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // load() reads them.
    std::ofstream(file(), std::ios::binary) << bad;
    EXPECT_EQ(event().load(), "") << "byte " << at;
  }
  // Covers an empty file, files below the 48 fixed bytes, and cuts to 60 and 63 bytes that no
  // longer end on a block.
  for (size_t length : {size_t(0), size_t(4), size_t(47), good.size() - 4, good.size() - 1}) {
    std::ofstream(file(), std::ios::binary) << good.substr(0, length);
    EXPECT_EQ(event().load(), "") << length << " bytes";
  }
  std::filesystem::remove(file());
  EXPECT_EQ(event().load(), "");
}

TEST_F(HiScoreEventTest, FailedWriteKeepsThePreviousRecord) {
  event().save("kept");
  // A child whose files may not grow past 100 bytes tries to save a longer record.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal kills the process at the size limit. Ignored, it lets the write fail
    // with an error, so that save() runs its failure path.
    std::signal(SIGXFSZ, SIG_IGN);
    // The record would need 48 + 1008 = 1056 bytes, far over the limit, which applies to the child
    // alone.
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    event().save(std::string(1000, 'n'));
    // Leaves without running destructors or exit handlers. The child must not remove the temporary
    // folder that the parent still uses, nor continue the test run.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(event().load(), "kept");
  EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
}

TEST_F(HiScoreEventTest, WithoutAPerUserFolderNothingIsReadOrWritten) {
  HiScoreEvent::Source source;
  source.userDirectory = [] { return std::string(); };
  HiScoreEvent event(source);
  testing::CapturedLog log;
  event.save("score");
  EXPECT_EQ(event.load(), "");
  EXPECT_TRUE(log.contains("hiscore save refused"));
  EXPECT_TRUE(log.contains("hiscore load refused"));
}

TEST_F(HiScoreEventTest, SealKeyIsTheConstantSettingFollowedByThePlayersId) {
  EXPECT_EQ(HiScoreEvent::sealKey(std::nullopt), util::keySettings().hiScoreSealKeyText());
  EXPECT_EQ(HiScoreEvent::sealKey(std::string("42")), util::keySettings().hiScoreSealKeyText() + "42");
  EXPECT_EQ(util::keySettings().hiScoreSealKeyText().find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

// A storefront that is always there.
class StorefrontDouble final : public hiscore::IHiScore {
public:
  int initialize(bool) override { return 1; }
  int finalize() override { return 1; }
  // Stored so that the test can see the service hand its log switch on to the back end.
  void setLogEnabled(bool on) override { logSwitch = on; }
  bool isLogEnabled() const override { return logSwitch; }
  int signIn() override { return 1; }
  int unlockAchievement(const char*) override { return 1; }
  int submitScore(const char*, int32_t) override { return 1; }
  void platformHook(const char*) override {}
  void showAchievements(const char*) override {}
  std::string getPlayerId() const override { return "7"; }
  const char* getPlatformName() const override { return "steam"; }
  bool saveToCloud(const char*, const void*, int32_t) override { return false; }
  int32_t loadFromCloud(const char*, void*, int32_t) override { return 0; }
  int64_t getCloudSize() override { return 0; }
  bool logSwitch = false;
};

TEST(StorefrontHiScoreService, ListenerLivesFromTheFirstStartWithAConfigurationToTheShutdown) {
  uint32_t applicationNumber = 0;
  hiscore::setBackEndFactory([&](uint32_t number) {
    applicationNumber = number;
    return std::make_unique<StorefrontDouble>();
  });
  {
    StorefrontHiScoreService service(4243);
    // Both start() and shutdownStep() do one step per call and are repeated until they report the
    // end.
    while (service.start(true, "") == 0) {
    }
    EXPECT_EQ(service.listener(), nullptr);  // no configuration: no listener, no number
    EXPECT_EQ(applicationNumber, 0u);
    while (!service.shutdownStep(0)) {
    }

    // The same service object starts again after a full shutdown, this time with a configuration,
    // which brings the listener and the application number.
    while (service.start(true, "achievement {\n}\n") == 0) {
    }
    const HiScoreEvent* listener = service.listener();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(applicationNumber, 4243u);
    EXPECT_TRUE(hiscore::isLogEnabled());
    ASSERT_NE(hiscore::instance(), nullptr);
    EXPECT_TRUE(hiscore::instance()->isLogEnabled());
    while (!service.shutdownStep(0)) {
    }
    EXPECT_EQ(service.listener(), nullptr);
  }
  // The log switch belongs to the process and stays on after the service is gone.
  hiscore::setLogEnabled(false);
  // The factory holds a reference to the local applicationNumber and must not outlive it.
  hiscore::setBackEndFactory(nullptr);
}

}  // namespace
}  // namespace brisk::fw::frame
