// The cloud restore at start on any cloud files. The input's first byte gives the length of
// "ver.txt" (its bytes follow); when the second byte after it is odd, "udat.bin" is a whole save
// container of this build with the rest of the input written over it from an offset (the next two
// bytes), else the rest of the input itself. The local file is the one this machine last synced, so
// a restore may replace it. After the restore the local save file is either as it was or holds
// exactly the cloud bytes, and then those bytes verify as a save container.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/app/cloudsavefile.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/db/savecontainer.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/hiscore/hiscore.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"
#include "fuzz/fuzz_scratch.h"

namespace {

constexpr uint32_t kAppId = 5253;

struct World {
  std::string folder;
  std::string cloud;
  std::string local;
  std::string container;  // a whole container of this build, one entry
  std::string before;     // the local file before each run
  std::string synced;     // its digest, as the record of the last upload holds it
};

World& world() {
  static World w;
  return w;
}

void putFile(const std::string& path, const std::string& bytes) {
  if (!platform::os::replaceFile(path, bytes.data(), bytes.size())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  World& w = world();
  w.folder = fuzzScratchFolder("game_cloudrestore_fuzz");
  setenv("XDG_DATA_HOME", w.folder.c_str(), 1);
  brisk::fw::setLogOutput(+[](int, const char*) {});
  platform::steam::StandInSettings settings;
  settings.appId = kAppId;
  settings.quotaBytes = 1 << 20;  // the restore's buffer is the whole quota
  platform::steam::setStandInSettings(settings);
  hiscore::InitializeRecord record;
  record.applicationId = kAppId;
  int started = 0;
  while ((started = hiscore::initialize(false, record)) == 0) {
  }
  if (started != 1) __builtin_trap();
  w.cloud = platform::steam::standInFolder(kAppId) + "/cloud";
  platform::os::createDirectories(w.cloud);

  const std::string saves = w.folder + "/saves";
  platform::os::createDirectories(saves);
  brisk::fw::db::Database::create();
  while (!brisk::fw::db::Database::instance()->open(saves)) {
  }
  w.local = brisk::game::CloudSaveFile::saveDataFilePath();
  const std::string key = brisk::fw::util::keySettings().saveDirectoryKeyText();
  {
    brisk::fw::db::SaveContainer made(w.folder + "/made.bin", key);
    const std::string entry = "an entry of the cloud copy";
    made.writeEntry("save00002.dat", reinterpret_cast<const uint8_t*>(entry.data()), entry.size());
  }
  w.container = platform::os::readFile(w.folder + "/made.bin").value_or("");
  {
    brisk::fw::db::SaveContainer local(w.folder + "/local.bin", key);
    const std::string entry = "the player's own";
    local.writeEntry("save00002.dat", reinterpret_cast<const uint8_t*>(entry.data()), entry.size());
  }
  w.before = platform::os::readFile(w.folder + "/local.bin").value_or("");
  if (w.container.empty() || w.before.empty()) __builtin_trap();
  // The record an upload of the local file leaves beside it.
  putFile(w.local, w.before);
  brisk::game::CloudSaveFile::save();
  w.synced = platform::os::readFile(w.local + brisk::game::CloudSaveFile::kSyncedSuffix).value_or("");
  if (w.synced.empty()) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  size_t at = 0;
  const size_t versionLength = size > 0 ? std::min<size_t>(data[0], size - 1) : 0;
  at = size > 0 ? 1 : 0;
  const std::string version(reinterpret_cast<const char*>(data) + at, versionLength);
  at += versionLength;
  std::string bytes;
  if (at + 3 <= size && (data[at] & 1) != 0) {
    bytes = w.container;
    const size_t offset = (size_t(data[at + 1]) << 8 | data[at + 2]) % (bytes.size() + 1);
    const std::string patch(reinterpret_cast<const char*>(data) + at + 3, size - at - 3);
    bytes.replace(offset, std::min(patch.size(), bytes.size() - offset), patch);
  } else {
    bytes.assign(reinterpret_cast<const char*>(data) + at, size - at);
  }

  putFile(w.cloud + "/ver.txt", version);
  putFile(w.cloud + "/udat.bin", bytes);
  putFile(w.local, w.before);
  putFile(w.local + brisk::game::CloudSaveFile::kSyncedSuffix, w.synced);
  brisk::game::CloudSaveFile::load();
  const std::string after = platform::os::readFile(w.local).value_or("(gone)");
  if (after == w.before) return 0;
  if (after != bytes) __builtin_trap();
  const std::string key = brisk::fw::util::keySettings().saveDirectoryKeyText();
  if (!brisk::fw::db::SaveContainer::verifies(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), key))
    __builtin_trap();
  if (version != "1.0.0") __builtin_trap();
  return 0;
}
