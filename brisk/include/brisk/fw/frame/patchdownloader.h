#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brisk/fw/frame/subframeservices.h"
#include "brisk/fw/frame/versionchecker.h"
#include "brisk/fw/menu/menuapi.h"

namespace brisk::fw::thread {
class JobManager;
}

namespace brisk::api {
// What the patch downloader tells its owner.
enum class PatchDownloaderCode : int32_t {
  FileListPosted = 0,
  SlidesPrepared = 1,
  PresentationEnded = 2,
  Downloaded = 3,         // the run ended and archives were downloaded
  NothingDownloaded = 4,  // the run ended and nothing was downloaded
  TextWanted = 5,         // the key names a text; the callback writes it (empty when it has none)
};
}  // namespace brisk::api

namespace brisk::fw::frame {

using menu::CheckProgressRecord;
using menu::ProgressRecord;
using menu::SlideshowEntry;

// The patch configuration of "root/system/patch.config" (section "brisk"): the file-list filter and
// what the patch screen shows while it works.
struct PatchConfiguration {
  int kind = 0;
  std::string regexp;      // a line counts when this matches any part of its path ("" all)
  int mode = 0;            // 0 nothing, 1 movie, 2 slideshow
  std::string moviePath;   // relative to the data root
  std::string backgroundFile;
  std::string pictureFolder;
  float showTime = 10.0f;
  float moveTime = 0.5f;
  int startIndex = 0;      // negative: shuffled
  std::string pictureFormat, titleFormat, messageFormat;
  int slideCount = 0;
  int hold = 0;            // debug mode: the patch screen stays after the download
  std::map<std::string, std::string> texts;
};

// Fills `config` from "<data root>/root/system/patch.config"; a missing or unreadable file leaves the
// defaults.
void readPatchConfig(const std::string& dataRoot, PatchConfiguration& config);

// One line of a file list: a file of the installation and the archive that holds it.
struct PatchFileEntry {
  int archiveIndex = 0;
  int64_t size = 0;
  std::array<uint8_t, 16> digest{};
  std::string path;         // relative to the data root
  int64_t archiveSize = 0;  // 0 when the line has no fifth field
};

struct PatchFileList {
  std::vector<std::string> archives;  // in order of first appearance
  std::vector<PatchFileEntry> entries;
};

// Reads a file-list text: lines ended by a line feed ("md5::size::archive::path[::archive size]"). A
// line of 2047 characters or more, with fewer than four fields, a bad digest or size, or an archive
// name or path that is absolute or holds "..", '\' or NUL is skipped (with a log line); a line whose
// path the filter does not match is skipped after its archive name is recorded.
void parseFileList(const char* text, size_t size, const std::string& filter, PatchFileList& out);

// Brings the installed data up to the server's state: compares the applied file list's digest with
// the one the conductor announced, downloads the file list (its MD5 must be the announced one),
// checks each listed file, downloads the archives of the differing ones (streamed to "<name>.tmp",
// resumed by a Range request after an interruption), unpacks them into a staging folder where every
// file is checked against its line, and only then moves each file into place; "fileinfo.bin" is
// replaced last. Stepped once per frame; the network and disk work runs on its pool "dl_patch".
class PatchDownloader {
public:
  using Callback = std::function<void(api::PatchDownloaderCode, const std::string& key, std::string& out)>;
  // Stages of a run that a watcher hears of (tests): "download" with bytes of an archive written,
  // "unpack" with the archive's index, "move" with the count of files moved so far.
  using StageWatch = std::function<void(const char* stage, int64_t count)>;

  static constexpr int kNoHash = -11307;
  static constexpr int kEmptyBody = -11308;
  static constexpr int kWriteListFailed = -11309;
  static constexpr int kUnpackListFailed = -11310;
  static constexpr int kListCheckFailed = -11311;
  static constexpr int kWriteArchiveFailed = -11313;
  static constexpr int kArchiveMissing = -11314;
  static constexpr int kReadArchiveFailed = -11315;
  static constexpr int kArchiveCheckFailed = -11316;
  static constexpr int kWriteOpenedFailed = -11317;
  static constexpr int kUnpackFailed = -11318;
  static constexpr int kAborted = -20001;

  PatchDownloader(MainFrame& frame, VersionChecker& checker);
  ~PatchDownloader();
  PatchDownloader(const PatchDownloader&) = delete;
  PatchDownloader& operator=(const PatchDownloader&) = delete;

  void start(const PatchConfiguration& config, Callback callback);
  void update(float seconds);
  bool isPatchEnabled() const;
  // MD5 of the patch folder's "fileinfo.bin" into the checker (the digest of no data without it).
  void storeFileInfoDigest();
  void setPatchInfo(std::shared_ptr<PatchInfo> info) { patchInfo_ = std::move(info); }
  void requestAbort() { abortRequest_ = 1; }
  void setStageWatch(StageWatch watch) { stageWatch_ = std::move(watch); }
  // Pauses between archives (2 s before a retry, 100 ms after a download, 1 s after an unpack).
  void setPauses(int retryMs, int afterDownloadMs, int afterUnpackMs) {
    retryPauseMs_ = retryMs;
    afterDownloadMs_ = afterDownloadMs;
    afterUnpackMs_ = afterUnpackMs;
  }

  int state() const { return state_; }
  bool active() const { return active_; }
  bool movieWatching() const { return movieWatching_; }
  void requestSkip() { skipRequested_ = true; }
  int jobResult() const { return jobResult_; }
  int64_t downloadSize() const { return downloadSize_; }
  int64_t requiredSpace() const { return requiredSpace_; }
  const PatchFileList& fileList() const { return list_; }
  void setFileList(PatchFileList list) { list_ = std::move(list); }
  const std::vector<std::string>& archivesToFetch() const { return toFetch_; }
  const std::vector<SlideshowEntry>& slides() const { return slides_; }
  const std::string& confirmationText() const { return confirmation_; }
  const ProgressRecord& progress() const { return progress_; }
  std::string patchFolder() const;

  // The jobs, run on the pool (public for tests that run them alone).
  int downloadFileList();
  void checkFiles();
  int downloadArchives();
  int unpackArchives();
  void finish();

private:
  void closeDialog();
  bool idle() const;
  void post(std::function<void()> body);
  // The state one run builds up (results, progress, the list and what is left to fetch), back to empty.
  void clearRunState();
  void beginRun();
  void endRun();
  bool movieStep();
  void preparePresentation();
  void startPresentation();
  void playPresentation();
  void endPresentation();
  std::string composeConfirmation();
  // One archive to "<path>.tmp" (resumed when one is there) and renamed to the path: 0 or a code.
  int fetchArchive(const std::string& name, const std::string& path, int64_t expectedSize);
  // Unpacks one archive into a new folder below the staging folder and checks what it put there: 0 or
  // a code.
  int stageArchive(const std::string& name, const std::string& staging);
  // Moves every file staged under "data/" of those folders over its target, folder by folder in the
  // order given; 0 or a code.
  int installStaged(const std::vector<std::string>& stagedFolders);
  std::string stagingFolder() const;
  void watch(const char* stage, int64_t count) const {
    if (stageWatch_) stageWatch_(stage, count);
  }

  MainFrame& frame_;
  VersionChecker& checker_;
  int state_ = 0;
  bool startRequested_ = false;
  bool active_ = false;
  std::unique_ptr<thread::JobManager> pool_;
  Callback callback_;
  PatchConfiguration config_;
  bool slideshowOn_ = false, movieOn_ = false;
  bool movieWatching_ = false;
  std::atomic<bool> skipRequested_{false};
  int movieStep_ = 0;
  bool presentationShown_ = false;
  bool backgroundShown_ = false;
  std::atomic<int> abortRequest_{0};
  std::atomic<int> jobResult_{0};
  int dialog_ = 0;
  int slideshow_ = 0;
  int slideshowHold_ = 0;
  PatchFileList list_;
  std::vector<std::string> toFetch_;
  ProgressRecord progress_;
  CheckProgressRecord checkProgress_;
  int64_t downloadSize_ = 0, requiredSpace_ = 0, freeSpace_ = 0;
  float showTime_ = 10.0f, moveTime_ = 0.5f;
  int startIndex_ = 0;
  std::vector<SlideshowEntry> slides_;
  std::string moviePath_;
  std::shared_ptr<PatchInfo> patchInfo_;
  std::string fileListUrl_;
  std::string confirmation_;
  StageWatch stageWatch_;
  int retryPauseMs_ = 2000, afterDownloadMs_ = 100, afterUnpackMs_ = 1000;
};

}  // namespace brisk::fw::frame
