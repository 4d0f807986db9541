#pragma once

#include <string>

namespace purchase {
class IPurchaseApplication;
}

namespace brisk::fw::client {

// What is installed, as the content client tells its server: the application data's version, the
// program's base version, the operating system's "major.minor" and the notices' version. Each field
// holds at most 31 characters and a NUL.
struct ClientVersions {
  static constexpr size_t kFieldBytes = 32;
  char app[kFieldBytes] = {};
  char base[kFieldBytes] = {};
  char os[kFieldBytes] = {};
  char notice[kFieldBytes] = {};
};

inline constexpr char kDefaultAppVersion[] = "ap_000.001.0000";
inline constexpr char kDefaultNoticeVersion[] = "nt_000.000.0000";

// Copies a text into a field, cut to 31 characters.
void setVersionField(char (&field)[ClientVersions::kFieldBytes], const char* text);

// The files of the versions, in the application's user folder (one trailing '/' or '\' removed):
// "<user>/system/version.conf", "<user>/system/notice.ver" and "<user>/noticeHistory.txt". Without
// an application the folder is empty (paths start at "/system") and the section is "test".
class VersionFiles {
 public:
  explicit VersionFiles(purchase::IPurchaseApplication* application) : application_(application) {}

  // "%d.%d" of the running kernel's version into the os field.
  void readOsVersion(ClientVersions& versions);
  // Reads "version.conf": 0 (also when its section is missing: nothing changes), -1 not opened,
  // -2 empty or not positioned, -3 no memory, -4 a read failed, -5 not parsed.
  int readVersionFile(ClientVersions& versions);
  // Writes "version.conf"; when that fails the file is removed, so the next start reads the defaults.
  void writeVersionFile(const ClientVersions& versions);
  // The notice field from "notice.ver" (up to 32 bytes, to the first NUL), else the default.
  void readNoticeVersion(ClientVersions& versions);
  // Creates "noticeHistory.txt" empty unless it holds at least one byte.
  void ensureNoticeHistory();
  // The start-up sequence: the version file (on failure the default app version and "notice.ver"),
  // the os and base versions, the file written back, the notice history made sure of.
  void start(ClientVersions& versions);

  std::string userFolder() const;
  std::string versionFilePath() const { return userFolder() + "/system/version.conf"; }
  std::string noticeVersionPath() const { return userFolder() + "/system/notice.ver"; }
  std::string noticeHistoryPath() const { return userFolder() + "/noticeHistory.txt"; }

 private:
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  std::string applicationCode() const;
  int fileMode() const;

  purchase::IPurchaseApplication* application_;
};

}  // namespace brisk::fw::client
