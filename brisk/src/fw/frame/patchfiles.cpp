// The patch downloader's jobs: the file list (checked against the announced digest, parsed), the file
// check, the archive downloads (streamed to ".tmp", resumed by Range), the unpack into a staging
// folder with every file checked, the move into place and the finish.

#include <re2/re2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/client/configreader.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/patchdownloader.h"
#include "brisk/fw/net/http.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/openflags.h"
#include "brisk/fw/util/secureblock.h"

namespace brisk::fw::frame {
namespace {

using util::FileUtil;

constexpr size_t kMaxLineLength = 2047;

bool hexDigest(const std::string& text, std::array<uint8_t, 16>& out) {
  if (text.size() != 32) return false;
  for (size_t i = 0; i < 32; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  for (size_t i = 0; i < 16; ++i) out[i] = uint8_t(std::stoul(text.substr(2 * i, 2), nullptr, 16));
  return true;
}

bool decimal(const std::string& text, int64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  out = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// A relative path that stays where it is put: not absolute, no "..", '\' or NUL, no empty part.
bool safeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::array<uint8_t, 16> digestOf(const void* data, size_t size) {
  util::Md5 md5;
  util::md5UpdateAll(md5, data, size);
  std::array<uint8_t, 16> digest;
  md5.final(digest.data());
  return digest;
}

std::string hexText(const uint8_t* bytes) {
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

// The transfers of the patch download: their progress logged once a second, the archive's copied
// into the progress record, and an abort request ending them.
class PatchHttp final : public net::Http {
public:
  PatchHttp(const char* what, const std::atomic<int>& abort, ProgressRecord* progress)
      : what_(what), abort_(abort), progress_(progress) {
    connectTimeoutMs_ = 10000;
    lowSpeedTimeoutMs_ = 10000;
    addRequestHeader("Content-Type", "application/octet-stream");
  }
  void onProgress(int64_t total, int64_t current, int64_t, int64_t) override {
    if (abort_.load() && performing_ && !done_) abortRequested_ = true;
    if (progress_) {
      progress_->totalAmount = int32_t(total);
      progress_->doneAmount = int32_t(current);
    }
    if (current == lastLogged_) return;
    const time_t second = std::time(nullptr);
    if (second != lastSecond_ || (total > 0 && current >= total)) {
      logPrintf("download %s %d/%d\n", what_, int(current), int(total));
      lastLogged_ = current;
      lastSecond_ = second;
    }
  }
  // 0, -20001 when aborted, else the transfer's error.
  int result() const {
    if (abortRequested_) return PatchDownloader::kAborted;
    return statusToError(curlCode_, connected_, responseCode_);
  }

private:
  const char* what_;
  const std::atomic<int>& abort_;
  ProgressRecord* progress_;
  int64_t lastLogged_ = -1;
  time_t lastSecond_ = 0;
};

// The folder with everything in it.
void removeFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

bool httpsOnly(const std::string& url) { return url.rfind("https://", 0) == 0; }

int notHttps() { return net::trans::TransUtil::curlCodeToError(CURLE_UNSUPPORTED_PROTOCOL, false); }

}  // namespace

void parseFileList(const char* text, size_t size, const std::string& filter, PatchFileList& out) {
  std::unique_ptr<re2::RE2> pattern;
  if (!filter.empty()) {
    pattern = std::make_unique<re2::RE2>(filter, re2::RE2::Quiet);
    if (!pattern->ok()) logPrintf("patch filter <%s> does not compile: every line counts\n", filter.c_str());
  }
  std::map<std::string, int> known;
  for (size_t i = 0; i < out.archives.size(); ++i) known.emplace(out.archives[i], int(i));
  size_t start = 0;
  while (start < size) {
    const void* feed = std::memchr(text + start, '\n', size - start);
    if (!feed) break;  // a line not ended by a line feed is not read
    const size_t end = size_t(static_cast<const char*>(feed) - text);
    const std::string line(text + start, end - start);
    start = end + 1;
    if (line.size() >= kMaxLineLength) continue;
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      const size_t next = line.find("::", at);
      fields.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
      if (next == std::string::npos) break;
      at = next + 2;
    }
    if (fields.size() < 4) continue;
    PatchFileEntry entry;
    if (!hexDigest(fields[0], entry.digest) || !decimal(fields[1], entry.size) ||
        (fields.size() > 4 && !fields[4].empty() && !decimal(fields[4], entry.archiveSize))) {
      logPrintf("file list line skipped: bad digest or size\n");
      continue;
    }
    if (!safeRelativePath(fields[2]) || !safeRelativePath(fields[3])) {
      logPrintf("file list line skipped: archive or path not a plain relative path\n");
      continue;
    }
    auto [found, added] = known.emplace(fields[2], int(out.archives.size()));
    if (added) out.archives.push_back(fields[2]);
    if (pattern && pattern->ok() && !re2::RE2::PartialMatch(fields[3], *pattern)) continue;
    entry.archiveIndex = found->second;
    entry.path = fields[3];
    out.entries.push_back(std::move(entry));
  }
}

std::string PatchDownloader::patchFolder() const { return frame_.patchDirectory(); }
std::string PatchDownloader::stagingFolder() const { return patchFolder() + "staging"; }

void PatchDownloader::storeFileInfoDigest() {
  std::array<uint8_t, 16> digest;
  FileUtil::fileDigest((patchFolder() + "fileinfo.bin").c_str(), digest.data());
  checker_.setFileListDigest(digest);
}

int PatchDownloader::downloadFileList() {
  const PatchInfo& info = *patchInfo_;
  std::array<uint8_t, 16> announced;
  if (!hexDigest(info.replyValue("pt", "hs"), announced)) return kNoHash;
  if (!httpsOnly(fileListUrl_)) {
    logPrintf("file list refused: not https <%s>\n", fileListUrl_.c_str());
    return notHttps();
  }
  PatchHttp http("filelist", abortRequest_, nullptr);
  http.url_ = fileListUrl_;
  http.request(net::Http::RequestLogType::Summary);
  if (const int r = http.result(); r != 0) return r;
  std::vector<uint8_t>& body = http.responseBody_;
  if (body.empty()) return kEmptyBody;
  // The list must be the one the conductor announced before anything reads it.
  if (digestOf(body.data(), body.size()) != announced) {
    logPrintf("file list digest %s is not the announced one\n", hexText(digestOf(body.data(), body.size()).data()).c_str());
    return kListCheckFailed;
  }
  const std::string folder = patchFolder();
  FileUtil::makeDirectories(folder.c_str(), frame_.getFileMode());
  if (FileUtil::writeFile((folder + "current.dat.enc").c_str(), body.data(), int64_t(body.size()), frame_.getFileMode()) < 0)
    return kWriteListFailed;
  const int64_t opened = openSecureBlock(info.patchInfoName.data(), info.patchInfoName.size(), body.data(), body.size());
  if (opened < 0) return kListCheckFailed;
  const size_t length = std::min<size_t>(size_t(opened), body.size() - kSecureBlockTrailerBytes);
  if (FileUtil::writeFile((folder + "tmp.dat.enc").c_str(), body.data(), int64_t(length), frame_.getFileMode()) < 0)
    return kWriteListFailed;
  if (client::extractArchiveFile((folder + "tmp.dat.enc").c_str(), folder.c_str()) != 0) return kUnpackListFailed;
  const std::string listPath = folder + "info/" + info.code + "_" + info.patchEnv + "_" + info.platform + ".info";
  logPrintf("read filelist %s\n", listPath.c_str());
  if (const auto text = FileUtil::readFile(listPath.c_str()))
    parseFileList(reinterpret_cast<const char*>(text->data()), size_t(text->size()), config_.regexp, list_);
  return 1;
}

void PatchDownloader::checkFiles() {
  std::vector<bool> flagged(list_.archives.size(), false);
  std::vector<std::string> differing;
  const std::string root = frame_.dataRoot() + "/";
  for (const PatchFileEntry& entry : list_.entries) {
    const std::string path = root + entry.path;
    bool current = FileUtil::getSize(path.c_str()) == entry.size;
    if (current) {
      std::array<uint8_t, 16> digest;
      FileUtil::fileDigest(path.c_str(), digest.data());
      current = digest == entry.digest;
    }
    if (!current) {
      if (differing.size() < 10) differing.push_back(path);
      if (!flagged[size_t(entry.archiveIndex)]) {
        downloadSize_ += entry.archiveSize;
        requiredSpace_ += entry.archiveSize;
        flagged[size_t(entry.archiveIndex)] = true;
      }
      requiredSpace_ += entry.size;
    }
    ++checkProgress_.done;
  }
  toFetch_.clear();
  for (size_t i = 0; i < flagged.size(); ++i)
    if (flagged[i]) toFetch_.push_back(list_.archives[i]);
  for (const std::string& path : differing) logPrintf("**** file <%s> is difference\n", path.c_str());
}

int PatchDownloader::fetchArchive(const std::string& name, const std::string& path, int64_t expectedSize) {
  const std::string partial = path + ".tmp";
  const std::string url = patchInfo_->patchUrl + "/" + name;
  if (!httpsOnly(url)) return notHttps();
  int result = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) std::this_thread::sleep_for(std::chrono::milliseconds(retryPauseMs_));
    const int64_t had = std::max<int64_t>(FileUtil::getSize(partial.c_str()), 0);
    if (expectedSize > 0 && had >= expectedSize) break;  // whole already: its block check decides
    PatchHttp http("archive", abortRequest_, &progress_);
    http.url_ = url;
    if (expectedSize > 0) http.maxBodyBytes_ = uint64_t(expectedSize);
    if (had > 0) http.rangeFrom_ = uint64_t(had);
    // The first block decides: 206 continues the part already there, any other answer starts over.
    int handle = -1;
    int64_t written = 0;
    bool failed = false;
    http.writeHook_ = [&](const uint8_t* data, size_t size) {
      if (handle < 0) {
        const bool append = had > 0 && http.responseCode_ == 206;
        if (!append) written = 0;
        handle = FileUtil::open(partial.c_str(),
                                util::kCrtWriteCreate | (append ? util::kCrtAppend : util::kCrtTruncate),
                                frame_.getFileMode());
        if (handle < 0) {
          failed = true;
          return false;
        }
        if (append) written = had;
      }
      if (FileUtil::write(handle, data, int(size)) != int(size)) {
        failed = true;
        return false;
      }
      written += int64_t(size);
      watch("download", written);
      return true;
    };
    if (had > 0 && expectedSize > 0) http.maxBodyBytes_ = uint64_t(std::max<int64_t>(expectedSize - had, 1));
    http.request(net::Http::RequestLogType::Summary);
    if (handle >= 0) FileUtil::close(handle);
    if (failed) return kWriteArchiveFailed;
    result = http.result();
    // A part that was already whole: the server has nothing after it.
    if (result != 0 && had > 0 && http.responseCode_ == 416) result = 0;
    if (result != 0) continue;
    if (handle < 0 && had == 0) return kEmptyBody;
    break;
  }
  if (result != 0) return result;
  FileUtil::rename(partial.c_str(), path.c_str());
  if (!FileUtil::exists(path.c_str())) return kArchiveMissing;
  return 0;
}

int PatchDownloader::downloadArchives() {
  progress_.fileCount = int32_t(toFetch_.size());
  progress_.fileIndex = 0;
  std::map<std::string, int64_t> sizes;
  for (const PatchFileEntry& entry : list_.entries) sizes[list_.archives[size_t(entry.archiveIndex)]] = entry.archiveSize;
  for (const std::string& name : toFetch_) {
    const std::string path = patchFolder() + name;
    FileUtil::makeParentDirectories(path.c_str(), frame_.getFileMode());
    progress_.totalAmount = progress_.doneAmount = 0;
    if (!FileUtil::exists(path.c_str())) {
      if (const int r = fetchArchive(name, path, sizes[name]); r != 0) return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(afterDownloadMs_));
    ++progress_.fileIndex;
  }
  return 0;
}

int PatchDownloader::stageArchive(const std::string& name, const std::string& staging) {
  const std::string path = patchFolder() + name;
  const size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string key = last.substr(0, last.find('.'));
  const auto data = FileUtil::readFile(path.c_str());
  if (!data) return kReadArchiveFailed;
  const int64_t opened = openSecureBlock(key.data(), key.size(), data->data(), size_t(data->size()));
  if (opened < 0) {
    logPrintf("archive %s fails its block check: removed, fetched again next time\n", name.c_str());
    FileUtil::remove(path.c_str());
    return kArchiveCheckFailed;
  }
  const size_t length = std::min<size_t>(size_t(opened), size_t(data->size()) - kSecureBlockTrailerBytes);
  const std::string opened2 = path + ".tmp2";
  if (FileUtil::writeFile(opened2.c_str(), data->data(), int64_t(length), frame_.getFileMode()) < 0)
    return kWriteOpenedFailed;
  logPrintf("extract archive %s to %s\n", opened2.c_str(), staging.c_str());
  FileUtil::makeDirectories(staging.c_str(), frame_.getFileMode());
  common::FileArchiver archiver;
  const int code = client::toClientErrorCode(archiver.unpack(opened2.c_str(), staging.c_str(), frame_.getFileMode()));
  FileUtil::remove(opened2.c_str());
  if (code < 0) {
    logPrintf("archive %s does not unpack (%d): removed\n", name.c_str(), code);
    FileUtil::remove(path.c_str());
    return kUnpackFailed;
  }
  // Everything staged must lie under "data/" and be a listed file with its line's size and MD5.
  std::map<std::string, const PatchFileEntry*> listed;
  for (const PatchFileEntry& entry : list_.entries) listed.emplace("data/" + entry.path, &entry);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(staging, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory()) continue;
    // The walk's paths all begin with the folder it was given.
    const std::string relative = it->path().generic_string().substr(staging.size() + 1);
    const auto found = listed.find(relative);
    bool good = found != listed.end() && it->is_regular_file() &&
                int64_t(std::filesystem::file_size(it->path())) == found->second->size;
    if (good) {
      std::array<uint8_t, 16> digest;
      FileUtil::fileDigest(it->path().c_str(), digest.data());
      good = digest == found->second->digest;
    }
    if (!good) {
      logPrintf("archive %s: staged <%s> is not a listed file of its size and MD5: removed\n", name.c_str(),
                relative.c_str());
      FileUtil::remove(path.c_str());
      return kUnpackFailed;
    }
  }
  if (error) return kUnpackFailed;
  return 0;
}

int PatchDownloader::installStaged(const std::vector<std::string>& stagedFolders) {
  int64_t moved = 0;
  for (const std::string& folder : stagedFolders) {
    const std::string staging = folder + "/data";
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (!std::filesystem::exists(staging)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(staging, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (!it->is_directory()) files.push_back(it->path());
    if (error) return kUnpackFailed;
    for (const auto& file : files) {
      const std::string target = frame_.dataRoot() + "/" + file.generic_string().substr(staging.size() + 1);
      FileUtil::makeParentDirectories(target.c_str(), frame_.getFileMode());
      if (FileUtil::rename(file.c_str(), target.c_str()) < 0) return kUnpackFailed;
      watch("move", ++moved);
    }
  }
  return 0;
}

int PatchDownloader::unpackArchives() {
  removeFolder(stagingFolder());
  // Each archive is unpacked into a folder of its own and only what it put there is checked (what
  // earlier archives staged was checked when they were unpacked); the folders are installed in the
  // same order, so a file of a later archive replaces one of an earlier archive.
  std::vector<std::string> stagedFolders;
  for (const std::string& name : toFetch_) {
    watch("unpack", progress_.fileIndex);
    stagedFolders.push_back(stagingFolder() + "/" + std::to_string(stagedFolders.size()));
    if (const int r = stageArchive(name, stagedFolders.back()); r != 0) {
      removeFolder(stagingFolder());
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(afterUnpackMs_));
    ++progress_.fileIndex;
    ++progress_.doneAmount;
  }
  const int r = installStaged(stagedFolders);
  removeFolder(stagingFolder());
  return r;
}

void PatchDownloader::finish() {
  const std::string folder = patchFolder();
  if (patchInfo_ && !patchInfo_->code.empty()) removeFolder(folder + patchInfo_->code);
  FileUtil::rename((folder + "current.dat.enc").c_str(), (folder + "fileinfo.bin").c_str());
  storeFileInfoDigest();
}

}  // namespace brisk::fw::frame
