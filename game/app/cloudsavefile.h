#pragma once

#include <string>

namespace brisk::game {

// A copy of the player's save data file (the save service's container, holding the system data and
// every slot) in the storefront's cloud files: "udat.bin", the file's bytes, and "ver.txt", the
// version of the copy ("1.0.0"). Both operations run on the calling thread and end in a log line.
struct CloudSaveFile {
  static constexpr const char* kDataName = "udat.bin";
  static constexpr const char* kVersionName = "ver.txt";
  static constexpr const char* kVersion = "1.0.0";
  // A local file larger than this is never replaced.
  static constexpr long long kMaxRestoredLocalSize = 102400;
  // Beside the save data file: the file a restore replaced, the latest one only.
  static constexpr const char* kKeptAsideSuffix = ".cloud-old";
  // Beside the save data file: the cloud copy an upload replaced while it held saves this machine
  // never uploaded or restored (another machine's), the latest one only.
  static constexpr const char* kReplacedCloudSuffix = ".cloud-replaced";
  // Beside the save data file: the MD5 (hexadecimal) of the bytes the cloud copy was last known to
  // hold, from this machine's last upload or restore.
  static constexpr const char* kSyncedSuffix = ".cloud-synced";

  // At start, before the system data is read: the cloud copy replaces the local file when the local
  // one is missing or small, the cloud version is current and the cloud bytes are a save container
  // of this build, but never a local file with writes the cloud copy lacks: a whole container with
  // entries whose bytes are not the ones last uploaded or restored (a newer cloud copy replaces a
  // local file only while that file is what this machine last synced). Anything else leaves the
  // local file as it was. Bytes equal to the local file write nothing.
  static void load();
  // After save data was written: uploads the file, then the version ("ver.txt" only when the data
  // went up); the upload is what the local file is synced with only once both went up. A cloud copy
  // that changed since this machine's last sync (another machine's upload) and is not the file
  // going up is first kept beside the save data file (a level-300 line names it), so the upload
  // loses nothing. Nothing while the test mode holds the player's save data aside: the file is then
  // the test's.
  static void save();
  // Whether the cloud "ver.txt" holds exactly "1.0.0".
  static bool isCloudVersionCurrent();
  // The save service's container file; "" when the service is not there.
  static std::string saveDataFilePath();
};

}  // namespace brisk::game
