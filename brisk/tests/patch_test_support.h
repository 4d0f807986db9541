#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/tests/mainframe_standins.h"
#include "brisk/fw/frame/patchdownloader.h"
#include "brisk/fw/net/servicelibraries.h"
#include "brisk/fw/util/conductor.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/secureblock.h"
#include "brisk/tests/mainframe_test_support.h"
#include "brisk/tests/net_standin.h"

namespace brisk::fw::testing {

// A menu API whose dialogs answer at once with `answer` (the code dialogs with `codeAnswer`, -1
// keeping them open), each opening written to `opened`.
class AnsweringMenuApi final : public frame::NoMenuApi {
public:
  int openMessageDialog(const nutmeg::NmQID&) override { return open("message"); }
  int openConfirmDialog(const nutmeg::NmQID&) override { return open("confirm"); }
  int openChoiceDialog(const nutmeg::NmQID& id) override { return open(id == nutmeg::NmQID("msg_any_update") ? "choice update" : id == nutmeg::NmQID("msg_any_mainte") ? "choice maintenance" : "choice"); }
  int openChoiceDialogText(const std::string&, bool) override { return open("choice text"); }
  int openCodeDialogA(int code) override {
    codes.push_back(code);
    return open("code " + std::to_string(code), true);
  }
  int openDownloadProgress(menu::ProgressRecord*, const menu::ProgressLayout&) override { return open("download2"); }
  int openExtractProgress(menu::ProgressRecord*, const menu::ProgressLayout&) override { return open("extract"); }
  int openFileCheckProgress(menu::CheckProgressRecord*, const menu::ProgressLayout&) override {
    return open("filecheck");
  }
  int openSlideshow(const std::vector<menu::SlideshowEntry>& slides, float, float, int start) override {
    slideshows.push_back({slides, start});
    return open("slideshow");
  }
  int getDialogResult(int handle) override { return codeHandles.count(handle) ? codeAnswer : answer; }

  struct Slideshow {
    std::vector<menu::SlideshowEntry> slides;
    int start = 0;
  };
  std::vector<Slideshow> slideshows;
  int answer = 0;
  int codeAnswer = 0;
  std::vector<std::string> opened;
  std::vector<int> codes;

private:
  int open(const std::string& what, bool code = false) {
    opened.push_back(what);
    if (code) codeHandles.insert(next);
    return next++;
  }
  int next = 1;
  std::set<int> codeHandles;
};

inline std::string md5Hex(const std::string& bytes) {
  util::Md5 md5;
  util::md5UpdateAll(md5, bytes.data(), bytes.size());
  uint8_t digest[16];
  md5.final(digest);
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

// Payload padded to whole words and sealed as a secure block whose number is the payload's length.
inline std::string sealPatchData(std::string payload, const std::string& key) {
  const uint32_t length = uint32_t(payload.size());
  payload.resize((payload.size() + 3) / 4 * 4, '\0');
  payload.append(kSecureBlockTrailerBytes, '\0');
  sealSecureBlock(key.data(), key.size(), reinterpret_cast<uint8_t*>(payload.data()), payload.size(), length);
  return payload;
}

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// What the patch server publishes: files by path (relative to the data root) in named archives, the
// sealed file list and the conductor's reply announcing its digest.
struct PatchPublication {
  struct File {
    std::string path, bytes, archive;
  };
  std::vector<File> files;
  std::vector<std::string> extraLines;                              // written as they are
  std::map<std::string, std::vector<common::ArchiveWriterEntry>> extraEntries;  // per archive
  std::map<std::string, std::string> listedDigest;                  // path -> digest in the list
  std::string hs;                                                   // set by publish

  // Writes everything under `root` for the patch information's names; the reply goes to
  // "conductor.reply" with `port`. `announce` replaces the announced digest.
  void publish(const std::filesystem::path& root, const frame::PatchInfo& info, uint16_t port,
               const std::string& announce = {}) {
    std::map<std::string, std::vector<common::ArchiveWriterEntry>> archives = extraEntries;
    for (const File& file : files) archives[file.archive].push_back({"data/" + file.path, file.bytes});
    std::map<std::string, std::string> sealed;
    for (auto& [name, entries] : archives) {
      const std::string last = name.substr(name.rfind('/') + 1);
      sealed[name] = sealPatchData(common::buildArchive(entries), last.substr(0, last.find('.')));
      writeBytes(root / name, sealed[name]);
    }
    std::string list;
    for (const File& file : files) {
      const auto digest = listedDigest.count(file.path) ? listedDigest.at(file.path) : md5Hex(file.bytes);
      list += digest + "::" + std::to_string(file.bytes.size()) + "::" + file.archive + "::" + file.path +
              "::" + std::to_string(sealed[file.archive].size()) + "\n";
    }
    for (const std::string& line : extraLines) list += line + "\n";
    const std::string listName = "info/" + info.code + "_" + info.patchEnv + "_" + info.platform + ".info";
    const std::string data = sealPatchData(common::buildArchive({{listName, list}}), info.patchInfoName);
    writeBytes(root / info.code / info.patchEnv / info.platform / (info.patchInfoName + ".dat.enc"), data);
    hs = md5Hex(data);
    writeBytes(root / "conductor.reply", "pt {\n  pe: " + info.patchEnv + "\n  ht: localhost\n  pr: https\n  po: " +
                                             std::to_string(port) + "\n  hs: " + (announce.empty() ? hs : announce) +
                                             "\n  tm: 00000000000000ff\n};\n");
  }
};

// A main frame over a working folder, online, its dialogs answered by AnsweringMenuApi, the service
// libraries started and the patch server (net_standin with a patch root) running for it.
class PatchBench {
public:
  explicit PatchBench(const std::string& workingFolder = {}) {
    if (!workingFolder.empty()) {
      previousFolder_ = frame::workingFolder();
      frame::setWorkingFolder(workingFolder);
    }
    frame::MainFrameServices services = frame::programServices();
    auto menus = std::make_unique<AnsweringMenuApi>();
    menuApi = menus.get();
    services.menuApi = std::move(menus);
    if (workingFolder.empty()) {
      fixture_.emplace(std::move(services), 0, true);
      frame_ = &fixture_->frame();
    } else {
      own_ = std::make_shared<frame::MainFrame>(640, 360, 0, std::move(services));
      frame_ = own_.get();
      frame::setMainFrame(own_);
    }
    frame_->setOfflineApplication(false);
    checker = frame_->services().versionCheck->checker();
    downloader = frame_->services().versionCheck->downloader();
    downloader->setPauses(10, 0, 0);
    checker->initialize();
    info = checker->patchInfo();
    // Names the server's files by: the archives of the tests lie under "qel/".
    info->code = "qel";
    info->patchEnv = "rel";
    info->makeName();
  }
  ~PatchBench() {
    if (own_) {
      frame::setMainFrame(nullptr);
      own_.reset();
      util::FileUtil::setUserRoot(nullptr);
      util::FileUtil::setPackRoot(nullptr);
      mk::sound::SoundManager::setCallback_open_l(nullptr);
      mk::sound::SoundManager::setCallback_read_l(nullptr);
      mk::sound::SoundManager::setCallback_close_l(nullptr);
      mk::sound::SoundManager::setCallback_lseek64_l(nullptr);
    }
    standin_.reset();
    net::ServiceLibraries::finalize();
    if (!previousFolder_.empty()) frame::setWorkingFolder(previousFolder_);
  }

  frame::MainFrame& frame() { return *frame_; }
  std::filesystem::path dataRoot() const { return frame_->dataRoot(); }
  std::filesystem::path serverRoot() const { return std::filesystem::path(frame_->dataRoot()) / ".." / "server"; }

  // Starts the server (once) and the service libraries; the conductor asks its HTTPS side.
  void startServer() {
    if (standin_) return;
    std::filesystem::create_directories(serverRoot());
    standin_.emplace(net::ServiceLibraries::caFileFor(frame_->dataRoot()), serverRoot().string());
    ASSERT_TRUE(standin_->ready());
    net::ServiceLibraries::initialize();
    util::conductorSettings().httpsPort = standin_->httpsPort();
  }
  uint16_t httpsPort() const { return standin_->httpsPort(); }

  // Steps `step` (with the downloader's update) until `done` or 20 s; true when done.
  template <class Done>
  bool runUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      downloader->update(0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The version check against the server's conductor reply: its result.
  int check() {
    int r = 0;
    runUntil([&] { return (r = checker->check()) != 0; });
    return r;
  }
  // One patch run to its end: the callback's codes. The callback answers no text it is asked for
  // (code 5); the keys asked go to `askedKeys`.
  std::vector<int> runPatch(const frame::PatchConfiguration& config = {}) {
    std::vector<int> codes;
    downloader->start(config, [&codes, this](api::PatchDownloaderCode code, const std::string& key, std::string&) {
      codes.push_back(int(code));
      if (code == api::PatchDownloaderCode::TextWanted) askedKeys.push_back(key);
    });
    runUntil([&] {
      return !codes.empty() && (codes.back() == 3 || codes.back() == 4);
    });
    return codes;
  }

  AnsweringMenuApi* menuApi = nullptr;
  std::vector<std::string> askedKeys;
  frame::VersionChecker* checker = nullptr;
  frame::PatchDownloader* downloader = nullptr;
  std::shared_ptr<frame::PatchInfo> info;

private:
  std::string previousFolder_;
  std::optional<MainFrameFixture> fixture_;
  std::shared_ptr<frame::MainFrame> own_;
  frame::MainFrame* frame_ = nullptr;
  std::optional<NetStandin> standin_;
};

}  // namespace brisk::fw::testing
