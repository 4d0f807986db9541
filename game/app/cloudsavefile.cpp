#include "game/app/cloudsavefile.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "game/app/gamesystem.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/db/savecontainer.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/md5.h"
#include "brisk/hiscore/hiscore.h"
#include "platform/os/file.h"

namespace brisk::game {
namespace {

constexpr int kVersionBufferBytes = 512;
constexpr size_t kVersionLength = 5;

void loadError() { fw::logPrintfWarn("Cloud load error."); }

std::string digestOf(const void* data, size_t size) {
  fw::util::Md5 md5;
  fw::util::md5UpdateAll(md5, data, size);
  uint8_t digest[16];
  md5.final(digest);
  std::string text;
  char two[3];
  for (uint8_t byte : digest) {
    std::snprintf(two, sizeof two, "%02x", byte);
    text += two;
  }
  return text;
}

// What this machine last knew the cloud copy to hold: its uploads and restores. A failed write only
// costs a later restore, which then keeps the local file.
void markSynced(const std::string& path, const std::string& digest) {
  platform::os::replaceFile(path + CloudSaveFile::kSyncedSuffix, digest.data(), digest.size());
}

// A local file holds writes the cloud copy lacks when it is a container with entries (an empty one,
// as the save service makes it, holds nothing; a damaged one is no container) whose bytes are not
// those of the last upload or restore.
bool holdsUnsyncedWrites(const std::string& path, const std::string& local) {
  const int entries = fw::db::SaveContainer::entryCount(reinterpret_cast<const uint8_t*>(local.data()), local.size(),
                                                        fw::util::keySettings().saveDirectoryKeyText());
  if (entries <= 0) return false;
  return platform::os::readFile(path + CloudSaveFile::kSyncedSuffix).value_or("") != digestOf(local.data(), local.size());
}

// Before an upload of `local`: a cloud copy that is neither what this machine last synced nor the
// bytes going up holds another machine's saves, which the upload would replace; they are kept beside
// the save data file. True when the upload may go on: nothing to keep, or kept.
bool keepOtherMachinesCopy(const std::string& path, const std::string& local) {
  const int64_t capacity = hiscore::getCloudSize();
  if (capacity <= 0) return true;
  // One byte more than the storefront holds tells a copy read whole from one cut short.
  const int32_t room = int32_t(capacity >= INT32_MAX ? INT32_MAX : capacity + 1);
  const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(room)]);
  if (!buffer) return false;
  const int32_t read = hiscore::loadFromCloud(CloudSaveFile::kDataName, buffer.get(), room);
  if (read <= 0) return true;  // no cloud copy yet
  if (read >= room) return false;  // a copy that cannot be read whole cannot be kept
  if (size_t(read) == local.size() && std::memcmp(buffer.get(), local.data(), local.size()) == 0) return true;
  if (platform::os::readFile(path + CloudSaveFile::kSyncedSuffix).value_or("") == digestOf(buffer.get(), size_t(read)))
    return true;
  const std::string kept = path + CloudSaveFile::kReplacedCloudSuffix;
  if (!platform::os::replaceFile(kept, buffer.get(), size_t(read))) return false;
  fw::logPrintfWarn("Cloud copy held saves this machine never synced: kept as %s before the upload.", kept.c_str());
  return true;
}

// The test mode puts a test's save data, or a build's, in the player's file while it keeps the
// player's own aside.
bool saveDataIsTheTestModes() {
  const GameSystem* game = GameSystem::get();
  return game != nullptr && game->tester() != nullptr && game->tester()->keepsPlayerSaveDataAside();
}

}  // namespace

std::string CloudSaveFile::saveDataFilePath() {
  const fw::db::Database* database = fw::db::Database::instance();
  return database ? database->containerPath() : std::string();
}

bool CloudSaveFile::isCloudVersionCurrent() {
  char buffer[kVersionBufferBytes];
  const int32_t read = hiscore::loadFromCloud(kVersionName, buffer, int32_t(sizeof buffer));
  return read == int32_t(kVersionLength) && std::memcmp(buffer, kVersion, kVersionLength) == 0;
}

void CloudSaveFile::load() {
  const std::string path = saveDataFilePath();
  if (path.empty()) return;
  const int64_t localSize = fw::util::FileUtil::getSize(path.c_str());
  if (localSize > kMaxRestoredLocalSize) return;
  if (!isCloudVersionCurrent()) {
    fw::logPrintfWarn("Cloud version mismatched.");
    return;
  }
  const int64_t capacity = hiscore::getCloudSize();
  if (capacity <= 0) return loadError();
  const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(capacity)]);
  if (!buffer) return loadError();
  const int32_t read = hiscore::loadFromCloud(kDataName, buffer.get(), int32_t(capacity > INT32_MAX ? INT32_MAX : capacity));
  if (read <= 0) return loadError();

  // Only a whole container of this build replaces the player's file: a damaged copy, or one made
  // with other keys, would cost the local saves.
  if (!fw::db::SaveContainer::verifies(buffer.get(), size_t(read), fw::util::keySettings().saveDirectoryKeyText())) {
    fw::logPrintfWarn("Cloud copy is not a save data file: the local save data is kept.");
    return loadError();
  }
  const std::optional<std::string> local = platform::os::readFile(path);
  // A local file that is there but cannot be read cannot be kept aside.
  if (!local && localSize != fw::util::FileUtil::kNoSuchFile) return loadError();
  const std::string cloudDigest = digestOf(buffer.get(), size_t(read));
  if (local && local->size() == size_t(read) && std::memcmp(local->data(), buffer.get(), local->size()) == 0) {
    markSynced(path, cloudDigest);
    fw::logPrintf("Cloud load success.");
    return;
  }
  // Saves made after the last upload (or whose upload failed) are newer than the cloud copy.
  if (local && holdsUnsyncedWrites(path, *local)) {
    fw::logPrintf("Cloud copy not restored: the local save data holds writes the cloud copy lacks.");
    return;
  }
  // The file the copy replaces stays beside it until the next restore replaces it.
  if (local && !platform::os::replaceFile(path + kKeptAsideSuffix, local->data(), local->size())) return loadError();
  if (!platform::os::replaceFile(path, buffer.get(), size_t(read))) return loadError();
  markSynced(path, cloudDigest);
  fw::logPrintf("Cloud load success.");
}

void CloudSaveFile::save() {
  const std::string path = saveDataFilePath();
  if (path.empty() || saveDataIsTheTestModes()) return;
  const std::optional<std::string> data = platform::os::readFile(path);
  if (!data) return;
  if (data->size() > size_t(INT32_MAX)) {
    fw::logPrintfWarn("Cloud save error.");
    return;
  }
  // Another machine's copy that cannot be kept is not replaced.
  if (!keepOtherMachinesCopy(path, *data)) {
    fw::logPrintfWarn("Cloud save error.");
    return;
  }
  const bool saved = hiscore::saveToCloud(kDataName, data->data(), int32_t(data->size())) &&
                     hiscore::saveToCloud(kVersionName, kVersion, int32_t(kVersionLength));
  if (saved) {
    markSynced(path, digestOf(data->data(), data->size()));
    fw::logPrintf("Cloud save success.");
  } else {
    fw::logPrintfWarn("Cloud save error.");
  }
}

}  // namespace brisk::game
