// The cloud copy of the save data over the storefront stand-in (cloud files in a temporary local
// data folder) and the save service over a temporary player folder: restores taken and refused
// (size limit, versions, damaged and foreign copies, equal bytes, the kept-aside file), uploads,
// and a slot saved, uploaded, overwritten and brought back from the cloud.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/tests/test_support.h"
#include "app/cloudsavefile.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/db/savecontainer.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/hiscore/hiscore.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"
#include "save/saverecords.h"

namespace brisk::game {
namespace {

using fw::db::Database;
using fw::db::SaveContainer;
using namespace std::chrono_literals;
namespace steam = ::platform::steam;

constexpr uint32_t kAppId = 5252;

std::vector<std::pair<int, std::string>>& loggedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

class CloudSave : public ::testing::Test {
 public:
  void SetUp() override {
    steam::StandInSettings settings;
    settings.appId = kAppId;
    steam::setStandInSettings(settings);
    startService();
    openDatabase();
    path = CloudSaveFile::saveDataFilePath();
    ASSERT_FALSE(path.empty());
    loggedLines().clear();
    fw::setLogOutput(+[](int level, const char* text) {
      // Only the game's own lines: the storefront's and the save service's are not checked here.
      const std::string line = text;
      if (line.rfind("Cloud", 0) == 0) loggedLines().emplace_back(level, line);
    });
  }
  void TearDown() override {
    fw::setLogOutput(nullptr);
    closeDatabase();
    stopService();
  }

  void startService() {
    hiscore::InitializeRecord record;
    record.applicationId = kAppId;
    int result = 0;
    while ((result = hiscore::initialize(false, record)) == 0) {
    }
    ASSERT_EQ(result, 1);
  }
  void stopService() {
    while (hiscore::finalize() == 0) std::this_thread::sleep_for(1ms);
    steam::SteamAPI_Shutdown();
  }
  void openDatabase() {
    Database::create();
    for (int step = 0; step < 10 && !Database::instance()->open(saves.path()); ++step) {
    }
  }
  void closeDatabase() {
    while (!Database::instance()->close()) std::this_thread::sleep_for(1ms);
    Database::destroy();
  }
  void runJobs() {
    for (int frame = 0; frame < 5000 && !jobs.empty(); ++frame) {
      jobs.step();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(jobs.empty());
  }

  std::string cloudPath(const char* name) const { return steam::standInFolder(kAppId) + "/cloud/" + name; }
  void putCloud(const char* name, const std::string& bytes) {
    ASSERT_TRUE(platform::os::createDirectories(steam::standInFolder(kAppId) + "/cloud"));
    ASSERT_TRUE(platform::os::replaceFile(cloudPath(name), bytes.data(), bytes.size()));
  }
  std::string cloud(const char* name) const { return platform::os::readFile(cloudPath(name)).value_or("(absent)"); }
  std::string local() const { return platform::os::readFile(path).value_or("(absent)"); }
  std::string keptAside() const {
    return platform::os::readFile(path + CloudSaveFile::kKeptAsideSuffix).value_or("(absent)");
  }
  void putLocal(const std::string& bytes) { ASSERT_TRUE(platform::os::replaceFile(path, bytes.data(), bytes.size())); }

  // A whole container holding one entry, made under the key given (this build's by default).
  std::string container(const std::string& entry, const std::string& key = fw::util::keySettings().saveDirectoryKeyText()) {
    const std::string file = scratch / ("c" + std::to_string(containers++) + ".bin");
    SaveContainer made(file, key);
    EXPECT_EQ(made.writeEntry("save00002.dat", reinterpret_cast<const uint8_t*>(entry.data()), entry.size()),
              SaveContainer::kWritten);
    return platform::os::readFile(file).value_or("");
  }

  std::vector<std::pair<int, std::string>> lines() const { return loggedLines(); }

  platform_test::TempFolder home;
  platform_test::ScopedEnv dataHome{"XDG_DATA_HOME", home.path().c_str()};
  platform_test::TempFolder saves;
  platform_test::TempFolder scratch;
  std::string path;
  SaveJobList jobs;
  int containers = 0;
};

using Lines = std::vector<std::pair<int, std::string>>;
const std::pair<int, std::string> kLoadSuccess{100, "Cloud load success."};
const std::pair<int, std::string> kLoadError{300, "Cloud load error."};
const std::pair<int, std::string> kMismatched{300, "Cloud version mismatched."};
const std::pair<int, std::string> kRefused{300, "Cloud copy is not a save data file: the local save data is kept."};

TEST_F(CloudSave, ACurrentCopyReplacesAMissingOrSmallLocalFile) {
  const std::string copy = container("from the cloud");
  putCloud("udat.bin", copy);
  putCloud("ver.txt", "1.0.0");

  ASSERT_TRUE(platform::os::removeFile(path));
  CloudSaveFile::load();
  EXPECT_EQ(local(), copy);
  EXPECT_EQ(keptAside(), "(absent)");  // nothing was there to keep
  EXPECT_EQ(lines(), Lines{kLoadSuccess});

  // 102400 bytes is still small enough; the replaced file is kept aside.
  const std::string small(102400, 'x');
  putLocal(small);
  loggedLines().clear();
  CloudSaveFile::load();
  EXPECT_EQ(local(), copy);
  EXPECT_EQ(keptAside(), small);
  EXPECT_EQ(lines(), Lines{kLoadSuccess});
}

TEST_F(CloudSave, ALargerLocalFileIsNeverReplacedAndNothingIsLogged) {
  putCloud("udat.bin", container("from the cloud"));
  putCloud("ver.txt", "1.0.0");
  const std::string large(102401, 'x');
  putLocal(large);
  CloudSaveFile::load();
  EXPECT_EQ(local(), large);
  EXPECT_EQ(keptAside(), "(absent)");
  EXPECT_TRUE(lines().empty());
}

TEST_F(CloudSave, RestoresRefusedLeaveTheLocalFileByteIdentical) {
  const std::string good = container("from the cloud");
  std::string damaged = good;
  damaged[damaged.size() / 2] ^= 0x40;
  std::string truncated = good.substr(0, good.size() - 1);
  const std::string foreign = container("from the cloud", "another build's directory key");
  struct Row {
    const char* what;
    const char* version;  // null: no "ver.txt" in the cloud
    std::string data;     // empty: no "udat.bin" in the cloud
    std::pair<int, std::string> last;
  };
  const Row rows[] = {
      {"no version file", nullptr, good, kMismatched},
      {"version with a line end", "1.0.0\n", good, kMismatched},
      {"short version", "1.0", good, kMismatched},
      {"other version", "1.0.1", good, kMismatched},
      {"no data file", "1.0.0", "", kLoadError},
      {"damaged data", "1.0.0", damaged, kLoadError},
      {"truncated data", "1.0.0", truncated, kLoadError},
      {"foreign container", "1.0.0", foreign, kLoadError},
      {"not a container", "1.0.0", std::string(5000, '\x11'), kLoadError},
  };
  const std::string before = container("the player's own");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    platform::os::removeFile(cloudPath("ver.txt"));
    platform::os::removeFile(cloudPath("udat.bin"));
    if (row.version) putCloud("ver.txt", row.version);
    if (!row.data.empty()) putCloud("udat.bin", row.data);
    putLocal(before);
    loggedLines().clear();
    CloudSaveFile::load();
    EXPECT_EQ(local(), before);
    EXPECT_EQ(keptAside(), "(absent)");
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines().back(), row.last);
    EXPECT_EQ(CloudSaveFile::isCloudVersionCurrent(), row.last != kMismatched);
  }
}

TEST_F(CloudSave, EqualBytesWriteNothing) {
  const std::string copy = container("same");
  putCloud("udat.bin", copy);
  putCloud("ver.txt", "1.0.0");
  putLocal(copy);
  const auto before = platform::os::fileStatus(path);
  ASSERT_TRUE(before);
  std::this_thread::sleep_for(20ms);
  CloudSaveFile::load();
  const auto after = platform::os::fileStatus(path);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->modifiedUnixNanoseconds, before->modifiedUnixNanoseconds);
  EXPECT_EQ(keptAside(), "(absent)");
  EXPECT_EQ(local(), copy);
  EXPECT_EQ(lines(), Lines{kLoadSuccess});
}

TEST_F(CloudSave, OnlyTheLatestReplacedFileIsKeptAside) {
  const std::string first = container("first local");
  const std::string second = container("second local");
  putCloud("udat.bin", container("cloud one"));
  putCloud("ver.txt", "1.0.0");
  putLocal(first);
  CloudSaveFile::load();
  EXPECT_EQ(keptAside(), first);

  putCloud("udat.bin", container("cloud two"));
  putLocal(second);
  CloudSaveFile::load();
  EXPECT_EQ(keptAside(), second);
}

TEST_F(CloudSave, UploadWritesTheDataThenTheVersion) {
  const std::string bytes = container("saved");
  putLocal(bytes);
  CloudSaveFile::save();
  EXPECT_EQ(cloud("udat.bin"), bytes);
  EXPECT_EQ(cloud("ver.txt"), "1.0.0");
  EXPECT_TRUE(CloudSaveFile::isCloudVersionCurrent());
  EXPECT_EQ(lines(), (Lines{{100, "Cloud save success."}}));

  // A local file that is not there uploads nothing and says nothing.
  ASSERT_TRUE(platform::os::removeFile(path));
  loggedLines().clear();
  CloudSaveFile::save();
  EXPECT_EQ(cloud("udat.bin"), bytes);
  EXPECT_TRUE(lines().empty());
}

TEST_F(CloudSave, AFailedDataUploadWritesNoVersion) {
  stopService();
  steam::StandInSettings settings = steam::standInSettings();
  settings.quotaBytes = 1000;  // smaller than any container
  steam::setStandInSettings(settings);
  startService();
  putLocal(container("too large for the quota"));
  CloudSaveFile::save();
  EXPECT_EQ(cloud("udat.bin"), "(absent)");
  EXPECT_EQ(cloud("ver.txt"), "(absent)");
  EXPECT_EQ(lines(), (Lines{{300, "Cloud save error."}}));
}

TEST_F(CloudSave, WithoutTheStorefrontNothingIsRestoredOrUploaded) {
  stopService();
  const std::string bytes = container("kept");
  putLocal(bytes);
  CloudSaveFile::load();
  CloudSaveFile::save();
  EXPECT_EQ(local(), bytes);
  EXPECT_EQ(lines(), (Lines{kMismatched, {300, "Cloud save error."}}));
  startService();
}

TEST_F(CloudSave, ASlotSavedAndUploadedComesBackFromTheCloud) {
  DocumentRecord record;
  record.setText("uploaded");
  ASSERT_TRUE(record.queueSave(jobs, DocumentRecord::kSystemDocumentSlot));
  runJobs();
  CloudSaveFile::save();
  const std::string uploaded = local();

  record.setText("overwritten later");
  ASSERT_TRUE(record.queueSave(jobs, DocumentRecord::kSystemDocumentSlot));
  runJobs();
  const std::string overwritten = local();
  ASSERT_NE(overwritten, uploaded);

  closeDatabase();
  CloudSaveFile::load();  // the path stays known only while the service is open
  EXPECT_EQ(local(), overwritten);
  openDatabase();
  CloudSaveFile::load();
  EXPECT_EQ(local(), uploaded);
  EXPECT_EQ(keptAside(), overwritten);

  DocumentRecord loaded;
  ASSERT_TRUE(loaded.queueLoad(jobs, DocumentRecord::kSystemDocumentSlot));
  runJobs();
  EXPECT_FALSE(loaded.hasFailed());
  EXPECT_EQ(loaded.text(), "uploaded");
}

}  // namespace
}  // namespace brisk::game
