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

  // At start, before the system data is read: the cloud copy replaces the local file when the local
  // one is missing or small, the cloud version is current and the cloud bytes are a save container
  // of this build (anything else leaves the local file as it was). Bytes equal to the local file
  // write nothing.
  static void load();
  // After save data was written: uploads the file, then the version ("ver.txt" only when the data
  // went up). Nothing while the test mode holds the player's save data aside: the file is then the
  // test's.
  static void save();
  // Whether the cloud "ver.txt" holds exactly "1.0.0".
  static bool isCloudVersionCurrent();
  // The save service's container file; "" when the service is not there.
  static std::string saveDataFilePath();
};

}  // namespace brisk::game
