// The cloud copy of the save data over the storefront stand-in (cloud files in a temporary local
// data folder) and the save service over a temporary player folder: restores taken and refused
// (size limit, versions, damaged and foreign copies, equal bytes, the kept-aside file, local writes
// the cloud copy lacks), uploads, and slots saved after the last upload that stay.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/test_support.h"
#include "game/app/cloudsavefile.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/db/savecontainer.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/hiscore/hiscore.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"
#include "game/save/saverecords.h"

namespace brisk::game {
namespace {

using fw::db::Database;
using fw::db::SaveContainer;
using namespace std::chrono_literals;
namespace steam = ::platform::steam;

constexpr uint32_t kAppId = 5252;

// The log output is a plain function pointer and cannot capture the fixture, so the lines are kept
// in static storage. SetUp empties them, as they would otherwise carry over from test to test.
std::vector<std::pair<int, std::string>>& loggedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

// Each test gets a new fixture and so new empty folders, a running storefront service and an open
// save database. Tests then set the local file and the cloud files by hand, call load or save, and
// compare bytes and logged lines.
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
    // Hooked in last, after the service and the database are up, so that a test's list starts
    // empty. The plus sign turns the lambda into the function pointer wanted here.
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
    // 0 means still starting and is polled again; any other answer ends the loop, and only 1 is a
    // success.
    while ((result = hiscore::initialize(false, record)) == 0) {
    }
    ASSERT_EQ(result, 1);
  }
  void stopService() {
    while (hiscore::finalize() == 0) std::this_thread::sleep_for(1ms);
    // The storefront is shut down as well, so that a test can stop, change the settings and start
    // again under the new ones, as the quota tests do.
    steam::SteamAPI_Shutdown();
  }
  void openDatabase() {
    Database::create();
    // Opening goes in steps and answers true when done; ten tries bound the wait.
    for (int step = 0; step < 10 && !Database::instance()->open(saves.path()); ++step) {
    }
  }
  void closeDatabase() {
    while (!Database::instance()->close()) std::this_thread::sleep_for(1ms);
    // Destroyed only once close has answered true, so that the service has finished with the save
    // file first.
    Database::destroy();
  }
  void runJobs() {
    for (int frame = 0; frame < 5000 && !jobs.empty(); ++frame) {
      jobs.step();
      std::this_thread::sleep_for(1ms);
    }
    // A fatal check in a helper leaves only the helper: the calling test runs on, although it is
    // marked as failed.
    ASSERT_TRUE(jobs.empty());
  }

  std::string cloudPath(const char* name) const { return steam::standInFolder(kAppId) + "/cloud/" + name; }
  void putCloud(const char* name, const std::string& bytes) {
    ASSERT_TRUE(platform::os::createDirectories(steam::standInFolder(kAppId) + "/cloud"));
    ASSERT_TRUE(platform::os::replaceFile(cloudPath(name), bytes.data(), bytes.size()));
  }
  // A missing file reads as "(absent)", which keeps it apart from an empty one.
  std::string cloud(const char* name) const { return platform::os::readFile(cloudPath(name)).value_or("(absent)"); }
  std::string local() const { return platform::os::readFile(path).value_or("(absent)"); }
  std::string keptAside() const {
    return platform::os::readFile(path + CloudSaveFile::kKeptAsideSuffix).value_or("(absent)");
  }
  void putLocal(const std::string& bytes) { ASSERT_TRUE(platform::os::replaceFile(path, bytes.data(), bytes.size())); }
  // A local file this machine uploaded: the cloud files hold it too.
  void putSyncedLocal(const std::string& bytes) {
    putLocal(bytes);
    // Besides uploading, this records the bytes as synced. A later load can then tell that the
    // local file holds nothing the cloud has not had.
    CloudSaveFile::save();
    // Compared inside ASSERT_TRUE so that a failure does not print whole binary containers.
    ASSERT_TRUE(cloud("udat.bin") == bytes) << "the upload went through";
  }

  // A whole container holding one entry, made under the key given (this build's by default).
  std::string container(const std::string& entry, const std::string& key = fw::util::keySettings().saveDirectoryKeyText()) {
    // The running number gives each container a file of its own, so none takes in an entry made by
    // an earlier call.
    const std::string file = scratch / ("c" + std::to_string(containers++) + ".bin");
    SaveContainer made(file, key);
    // The file is read back while the container object is still open, so the bytes have to be on
    // disk by the time writeEntry answers kWritten.
    EXPECT_EQ(made.writeEntry("save00002.dat", reinterpret_cast<const uint8_t*>(entry.data()), entry.size()),
              SaveContainer::kWritten);
    return platform::os::readFile(file).value_or("");
  }

  std::vector<std::pair<int, std::string>> lines() const { return loggedLines(); }

  platform_test::TempFolder home;
  // Built from the path of home, so it has to stay declared after it; on the way out the variable
  // is put back before the folder goes.
  platform_test::ScopedEnv dataHome{"XDG_DATA_HOME", home.path().c_str()};
  platform_test::TempFolder saves;
  platform_test::TempFolder scratch;
  std::string path;
  SaveJobList jobs;
  int containers = 0;
};

using Lines = std::vector<std::pair<int, std::string>>;
// Level 100 goes with the outcomes that are no error, among them keeping the local file because of
// its own writes; 300 goes with refusals and failures.
const std::pair<int, std::string> kLoadSuccess{100, "Cloud load success."};
const std::pair<int, std::string> kLoadError{300, "Cloud load error."};
const std::pair<int, std::string> kMismatched{300, "Cloud version mismatched."};
const std::pair<int, std::string> kRefused{300, "Cloud copy is not a save data file: the local save data is kept."};
const std::pair<int, std::string> kKeptLocal{100,
                                             "Cloud copy not restored: the local save data holds writes the cloud copy lacks."};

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
  // The filler is no container and so holds no entry that could be lost; that leaves the size as
  // the only thing that could stop the restore.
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
  // One byte over the limit: 102400 was replaced in the test above, 102401 is not. The filler is
  // the same, so the size alone decides.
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
  // Flips a single bit and leaves the length as it was, so only a check of the content can notice
  // it.
  damaged[damaged.size() / 2] ^= 0x40;
  std::string truncated = good.substr(0, good.size() - 1);
  // A whole and undamaged container, made under another directory key: being well formed is not
  // enough for a copy to be taken.
  const std::string foreign = container("from the cloud", "another build's directory key");
  struct Row {
    const char* what;
    const char* version;  // null: no "ver.txt" in the cloud
    std::string data;     // empty: no "udat.bin" in the cloud
    std::pair<int, std::string> last;
  };
  // The first four rows carry good data and fail on the version alone, which has to match to the
  // byte: a line feed more or a part less is refused. The other five have the right version and
  // fail on the data.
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
  // This file holds an entry never uploaded, which would be a reason to keep it by itself. The
  // expected last line still names the fault of the cloud copy.
  const std::string before = container("the player's own");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Both files go before each row; otherwise a row that has no version or no data would find
    // those of the row before.
    platform::os::removeFile(cloudPath("ver.txt"));
    platform::os::removeFile(cloudPath("udat.bin"));
    if (row.version) putCloud("ver.txt", row.version);
    if (!row.data.empty()) putCloud("udat.bin", row.data);
    putLocal(before);
    loggedLines().clear();
    CloudSaveFile::load();
    EXPECT_EQ(local(), before);
    EXPECT_EQ(keptAside(), "(absent)");
    // Fatal, because back() on an empty vector is undefined. Only the last line is compared, so
    // other lines may come before it.
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines().back(), row.last);
    // The answer depends on the version file alone: it stays true for the rows whose data is
    // damaged or missing.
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
  // Puts time between the two readings, so that a rewrite with the same bytes would still show as
  // a later modification time.
  std::this_thread::sleep_for(20ms);
  CloudSaveFile::load();
  const auto after = platform::os::fileStatus(path);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->modifiedUnixNanoseconds, before->modifiedUnixNanoseconds);
  EXPECT_EQ(keptAside(), "(absent)");
  EXPECT_EQ(local(), copy);
  // Equal bytes count as a successful load, although nothing was written and this machine had
  // never uploaded them.
  EXPECT_EQ(lines(), Lines{kLoadSuccess});
}

TEST_F(CloudSave, OnlyTheLatestReplacedFileIsKeptAside) {
  // Each local file is what this machine uploaded; another machine's upload follows.
  const std::string first = container("first local");
  const std::string second = container("second local");
  putSyncedLocal(first);
  putCloud("udat.bin", container("cloud one"));
  CloudSaveFile::load();
  EXPECT_EQ(keptAside(), first);

  // The second restore replaces the kept file: it held the first local file until here and holds
  // the second afterwards. The first is then gone from beside the save data.
  putSyncedLocal(second);
  putCloud("udat.bin", container("cloud two"));
  CloudSaveFile::load();
  EXPECT_EQ(keptAside(), second);
}

// A restore takes the cloud copy only where the local file holds no write the copy lacks: no file, a
// container with no entries (as the save service makes one), a damaged file, or the very bytes this
// machine last uploaded or restored (then a newer copy is another machine's).
TEST_F(CloudSave, ARestoreNeverReplacesWritesTheCloudCopyLacks) {
  const std::string otherMachine = container("another machine's upload");
  // Saves through the real job list into the open save file, so these rows hold writes as the game
  // makes them and not a container put in place from outside.
  const auto save = [&](const std::string& text) {
    DocumentRecord record;
    record.setText(text);
    ASSERT_TRUE(record.queueSave(jobs, DocumentRecord::kSystemDocumentSlot));
    runJobs();
  };
  struct Row {
    const char* what;
    // Runs once per row, after the clean-up, and may itself call save or load to build up a
    // history of syncing.
    std::function<void()> prepare;  // the local file and the cloud files
    bool restored;
  };
  const Row rows[] = {
      {"a fresh machine: no local file",
       [&] {
         ASSERT_TRUE(platform::os::removeFile(path));
         putCloud("udat.bin", otherMachine);
       },
       true},
      {"an empty container",
       [&] {
         // The file of the row before goes first; the container made next would otherwise open
         // over it and not be empty.
         ASSERT_TRUE(platform::os::removeFile(path));
         { SaveContainer made(path, fw::util::keySettings().saveDirectoryKeyText()); }
         putCloud("udat.bin", otherMachine);
       },
       true},
      {"a damaged local file",
       [&] {
         std::string cut = container("cut in half");
         cut.resize(cut.size() / 2);
         putLocal(cut);
         putCloud("udat.bin", otherMachine);
       },
       true},
      {"the bytes last uploaded, then another machine's upload",
       [&] {
         putSyncedLocal(container("uploaded here"));
         putCloud("udat.bin", otherMachine);
       },
       true},
      {"the bytes last restored, then another machine's upload",
       [&] {
         const std::string restored = container("restored here");
         putLocal(restored);
         putCloud("udat.bin", restored);
         // Local and cloud bytes are equal here, so this load writes no save data, but it still
         // has to record them as synced. Without that record the other machine's copy would be
         // refused below.
         CloudSaveFile::load();
         putCloud("udat.bin", otherMachine);
       },
       true},
      {"a save after the last upload",
       [&] {
         // Three steps leave the cloud one save behind: the first text is uploaded, the second
         // exists only in the local file.
         save("uploaded");
         CloudSaveFile::save();
         save("saved after the upload");
       },
       false},
      {"saves never uploaded",
       [&] {
         save("never uploaded");
         putCloud("udat.bin", otherMachine);
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The synced record belongs to the row before. Left in place, it could make this row's local
    // file look uploaded, or the reverse.
    platform::os::removeFile(path + CloudSaveFile::kSyncedSuffix);
    platform::os::removeFile(path + CloudSaveFile::kKeptAsideSuffix);
    // Written before prepare runs, because one row calls load itself and would otherwise fail on
    // the version.
    putCloud("ver.txt", "1.0.0");
    row.prepare();
    const std::string before = local();
    const std::string copy = cloud("udat.bin");
    // Equal bytes would take the path that writes nothing, and the row would prove neither a
    // restore nor a refusal.
    ASSERT_NE(before, copy);
    // Which of the two a file holds, as a failure shows it.
    const auto holds = [&](const std::string& bytes) {
      return bytes == copy ? "the cloud copy" : bytes == before ? "the local file" : "other bytes";
    };
    // Cleared after prepare, whose own uploads and loads log lines too.
    loggedLines().clear();
    CloudSaveFile::load();
    if (row.restored) {
      EXPECT_STREQ(holds(local()), "the cloud copy");
      EXPECT_EQ(lines(), Lines{kLoadSuccess});
      // What was replaced waits beside it.
      if (before != "(absent)") {
        EXPECT_STREQ(holds(keptAside()), "the local file");
      }
    } else {
      EXPECT_STREQ(holds(local()), "the local file");
      EXPECT_EQ(lines(), Lines{kKeptLocal});
      EXPECT_EQ(keptAside(), "(absent)");
    }
    // Holds for both outcomes: load takes from the cloud and does not write to it, even when it
    // finds the local file newer.
    EXPECT_STREQ(holds(cloud("udat.bin")), "the cloud copy") << "the cloud files stay as they are";
    EXPECT_EQ(cloud("ver.txt"), "1.0.0");
  }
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
  // With no local file the earlier upload has to stay whole; an empty upload in its place would
  // destroy the only copy left.
  EXPECT_EQ(cloud("udat.bin"), bytes);
  EXPECT_TRUE(lines().empty());
}

TEST_F(CloudSave, AnUploadOverAnotherMachinesCopyKeepsThatCopyBesideTheSaveData) {
  const std::string synced = container("synced on both machines");
  const std::string savedHere = container("saved here since");
  const std::string savedThere = container("uploaded by another machine since");
  const struct Row {
    const char* what;
    bool localChanged, cloudChanged;
  } rows[] = {
      {"neither changed", false, false},
      {"the local file changed", true, false},
      {"the cloud copy changed", false, true},
      {"both changed", true, true},
  };
  const std::string keptPath = path + CloudSaveFile::kReplacedCloudSuffix;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    platform::os::removeFile(path + CloudSaveFile::kSyncedSuffix);
    platform::os::removeFile(keptPath);
    // Each row starts from the same synced state, so the two flags alone decide what differs at
    // the upload.
    putSyncedLocal(synced);
    if (row.localChanged) putLocal(savedHere);
    if (row.cloudChanged) putCloud("udat.bin", savedThere);
    loggedLines().clear();
    CloudSaveFile::save();
    // The local bytes go up in all four rows. Where only the cloud changed, this puts the older
    // synced file over a newer copy, which is why that copy is kept beside the save data.
    const std::string uploaded = row.localChanged ? savedHere : synced;
    EXPECT_TRUE(cloud("udat.bin") == uploaded) << "the upload went through";
    EXPECT_EQ(local(), uploaded);
    if (row.cloudChanged) {
      EXPECT_TRUE(platform::os::readFile(keptPath) == savedThere) << "the other machine's copy is kept";
      // The order of the lines matters: the other machine's copy is put aside before the upload,
      // as it can no longer be read afterwards.
      EXPECT_EQ(lines(), (Lines{{300, "Cloud copy held saves this machine never synced: kept as " + keptPath +
                                          " before the upload."},
                                {100, "Cloud save success."}}));
    } else {
      EXPECT_FALSE(platform::os::isFile(keptPath));
      EXPECT_EQ(lines(), (Lines{{100, "Cloud save success."}}));
    }
  }
  // A first upload over a copy this machine never synced keeps it too.
  platform::os::removeFile(path + CloudSaveFile::kSyncedSuffix);
  // With no synced record there is no telling whose copy lies in the cloud, so it is treated as
  // another machine's.
  platform::os::removeFile(keptPath);
  putCloud("udat.bin", savedThere);
  putLocal(savedHere);
  CloudSaveFile::save();
  EXPECT_TRUE(platform::os::readFile(keptPath) == savedThere);
  EXPECT_TRUE(cloud("udat.bin") == savedHere);
}

TEST_F(CloudSave, AFailedDataUploadWritesNoVersion) {
  stopService();
  // Starts from the settings in force, so the application id stays and only the quota changes.
  steam::StandInSettings settings = steam::standInSettings();
  settings.quotaBytes = 1000;  // smaller than any container
  steam::setStandInSettings(settings);
  startService();
  putLocal(container("too large for the quota"));
  CloudSaveFile::save();
  EXPECT_EQ(cloud("udat.bin"), "(absent)");
  // A version beside missing data would pass the version check and let a later load fail on the
  // data, as in the "no data file" row above.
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
  // With no storefront the version cannot be read, so load reports a mismatch and gets no further;
  // save reports its own error.
  EXPECT_EQ(lines(), (Lines{kMismatched, {300, "Cloud save error."}}));
  // TearDown stops the service once more, so it is started again for that.
  startService();
}

// A slot saved after the upload, its own upload held back (the program killed first) or failed (the
// storefront's quota too small): the next start keeps it, and the slot loads as saved.
TEST_F(CloudSave, ASlotWhoseUploadWasHeldBackOrFailedStaysAtTheNextStart) {
  // The second pass runs over the files the first one left, so it begins with an upload that
  // brings the cloud level with the local file again.
  for (bool uploadFails : {false, true}) {
    SCOPED_TRACE(uploadFails ? "the upload failed" : "the upload held back");
    DocumentRecord record;
    record.setText("uploaded");
    ASSERT_TRUE(record.queueSave(jobs, DocumentRecord::kSystemDocumentSlot));
    runJobs();
    CloudSaveFile::save();
    const std::string uploaded = local();
    ASSERT_TRUE(cloud("udat.bin") == uploaded);

    record.setText("saved later");
    ASSERT_TRUE(record.queueSave(jobs, DocumentRecord::kSystemDocumentSlot));
    runJobs();
    const std::string saved = local();
    // If both saves gave the same bytes, a load that wrongly restored the cloud copy would go
    // unnoticed.
    ASSERT_NE(saved, uploaded);
    if (uploadFails) {
      stopService();
      steam::StandInSettings settings = steam::standInSettings();
      settings.quotaBytes = 1000;  // smaller than any container
      steam::setStandInSettings(settings);
      startService();
      loggedLines().clear();
      // A failed upload must not record the local bytes as synced. The next load would then take
      // them for uploaded and put the older cloud copy over them.
      CloudSaveFile::save();
      EXPECT_EQ(lines(), (Lines{{300, "Cloud save error."}}));
      ASSERT_TRUE(cloud("udat.bin") == uploaded) << "the failed upload left the copy as it was";
      // The storefront as it was: the next start reads the whole copy.
      stopService();
      settings.quotaBytes = steam::StandInSettings{}.quotaBytes;
      steam::setStandInSettings(settings);
      startService();
    }

    // The next start.
    closeDatabase();
    // Closing and opening the save service over the same folder stands for a restart of the
    // program; load follows it, as in a start.
    openDatabase();
    loggedLines().clear();
    CloudSaveFile::load();
    EXPECT_TRUE(local() == saved) << "the slot saved later is kept";
    EXPECT_EQ(lines(), Lines{kKeptLocal});
    // A new record, so the text compared below can only come from the save file and not from the
    // object that saved it.
    DocumentRecord loaded;
    ASSERT_TRUE(loaded.queueLoad(jobs, DocumentRecord::kSystemDocumentSlot));
    runJobs();
    EXPECT_FALSE(loaded.hasFailed());
    EXPECT_EQ(loaded.text(), "saved later");
  }
}

}  // namespace
}  // namespace brisk::game
