// The patch screens' frame work.
//
// BM_MenuApiUpdate: one MenuApi::update of a frame (1/60 s) with 1 or 16 requests over the shipped
// system menus (brisk/bootdata/gui, read by a GUI manager): with 1, a message dialog waiting for its
// answer; with 16, the download, extract and file-check progress screens following their records
// (their bars and numbers written every frame), a slideshow, a subtitle line, an account screen, a
// message dialog and nine further dialogs waiting for the "dialog" menu. Goal: under 0.1 ms a frame.
//
// BM_PatchFileCheck: the patch downloader's file check over 64 installed files of 256 KiB each (16 MiB),
// every one current, against BM_OpenSslMd5 reading the same files and digesting them with OpenSSL.
//
// BM_PatchUnpackVerified: the downloader's unpack of four sealed archives holding those files (the
// block opened, the archive unpacked into the staging folder, every staged file checked against its
// line's size and MD5, then moved into place), against BM_PatchUnpackAlone doing the same steps
// without the check. Goal: within 1.3x.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/client/configreader.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/patchdownloader.h"
#include "brisk/fw/frame/patchservice.h"
#include "brisk/fw/menu/menuapi.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/secureblock.h"
#include "gui/core/guibehavior.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guimenu.h"
#include "qel_build_paths.h"

namespace {

using brisk::fw::menu::MenuApi;

class BenchHost final : public brisk::fw::menu::MenuHost {
public:
  explicit BenchHost(mk::gui::GuiManager* gui) : gui_(gui) {}
  mk::gui::GuiManager* systemGui() override { return gui_; }
  bool windowless() override { return false; }
  int systemLanguage() override { return 0; }
  void lockInput() override {}
  void unlockInput() override {}
  void setDialogFlags(int32_t, bool) override {}
  void setOnlyActiveManager(mk::gui::GuiManager*) override {}
  void playSystemSound(int32_t) override {}
  void beginPadEdit() override {}
  int32_t capturePadButton(int32_t) override { return -1; }
  int32_t padButtonOf(int32_t function) override { return function; }
  void savePadConfig() override {}
  bool databaseBusy() override { return false; }

private:
  mk::gui::GuiManager* gui_;
};

class Registrar final : public mk::gui::IGuiBehavior {
public:
  void onLoadedMenu(mk::gui::GuiMenu* menu) override {
    MenuApi::registerMenu(menu);
    MenuApi::applyMenuPriority(menu);
  }
};

void BM_MenuApiUpdate(benchmark::State& state) {
  const int requests = int(state.range(0));
  auto* system = new mk::gui::GuiSystem;
  system->initialize();
  mk::gui::GuiManager* gui = system->createManager();
  const std::string root = std::string(BRISK_BOOTDATA_DIR) + "/gui";
  gui->initialize(root.c_str(), 1280, 720);
  gui->setScreenRect(1280, 720, 0, 0);
  Registrar registrar;
  gui->setBehavior(&registrar);
  BenchHost host(gui);
  MenuApi::setHost(&host);
  MenuApi::initialize();
  for (const char* name : {"dialog", "download2", "extract", "filecheck", "exaccount", "slideshow", "subtitle"})
    gui->loadMenu((std::string(name) + ".xml").c_str());

  brisk::fw::menu::ProgressRecord download{12, 3, 1000, 250}, extract{12, 3, 1000, 250};
  brisk::fw::menu::CheckProgressRecord check{40, 10};
  if (requests == 1) {
    MenuApi::openMessageDialogText("A message");
  } else {
    MenuApi::openMessageDialogText("A message");
    MenuApi::openDownloadProgress(&download, {});
    MenuApi::openExtractProgress(&extract, {});
    MenuApi::openFileCheckProgress(&check, {1, 0, 1});
    MenuApi::openSlideshow({{"/none/01.png", "one", "first"}, {"/none/02.png", "two", "second"}}, 3.0f, 0.5f, 0);
    MenuApi::openSubtitle({{"", 0.0f}, {"a line", 0.5f}});
    MenuApi::openAccountChoice(0x100, false);
    for (int i = 0; i < 9; ++i) MenuApi::openConfirmDialogText("waiting");
  }
  // Every request that can take its menu is shown and waits for its answer.
  for (int i = 0; i < 120; ++i) {
    MenuApi::update(1.0f / 60.0f);
    gui->update(1.0 / 60.0);
  }
  if (MenuApi::objectCount() != size_t(requests)) state.SkipWithError("the requests did not stay open");
  for (auto _ : state) {
    ++download.doneAmount;
    ++extract.doneAmount;
    ++check.done;
    benchmark::DoNotOptimize(MenuApi::update(1.0f / 60.0f));
  }
  while (MenuApi::finalize() == 0) gui->update(10.0);
  MenuApi::setHost(nullptr);
  gui->setBehavior(nullptr);
  system->finalize();
}
BENCHMARK(BM_MenuApiUpdate)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

constexpr int kFiles = 64;
constexpr size_t kFileBytes = 256 * 1024;
constexpr int kArchives = 4;

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Payload padded to whole words and sealed as a secure block whose number is the payload's length.
std::string seal(std::string payload, const std::string& key) {
  const uint32_t length = uint32_t(payload.size());
  payload.resize((payload.size() + 3) / 4 * 4, '\0');
  payload.append(brisk::fw::kSecureBlockTrailerBytes, '\0');
  brisk::fw::sealSecureBlock(key.data(), key.size(), reinterpret_cast<uint8_t*>(payload.data()), payload.size(), length);
  return payload;
}

// A main frame over the program's services in a folder of its own, with 64 files installed under its
// data root, their file list in its patch downloader, and four sealed archives holding them in its
// patch folder. The files are words of a small vocabulary, so the archives compress as data does.
class PatchFolder {
public:
  PatchFolder() {
    char pattern[] = "/tmp/qel_patch_bench.XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "/tmp/qel_patch_bench";
    brisk::fw::frame::setWorkingFolder(folder_);
    frame_ = std::make_shared<brisk::fw::frame::MainFrame>(640, 360, 0, brisk::fw::frame::programServices());
    brisk::fw::frame::setMainFrame(frame_);
    downloader = frame_->services().versionCheck->downloader();
    downloader->setPauses(0, 0, 0);
    const std::string words[] = {"scene ", "voice ", "chara_", "bg/", "0042 ", "the ", "rain ", "\n"};
    std::mt19937 random(7);
    std::vector<std::vector<brisk::common::ArchiveWriterEntry>> archives(kArchives);
    std::string listText;
    for (int i = 0; i < kFiles; ++i) {
      std::string bytes;
      while (bytes.size() < kFileBytes) bytes += words[random() % 8];
      bytes.resize(kFileBytes);
      const std::string path = "bench/" + std::to_string(i) + ".bin";
      paths.push_back((std::filesystem::path(frame_->dataRoot()) / path).string());
      writeBytes(paths.back(), bytes);
      const int archive = i % kArchives;
      archives[size_t(archive)].push_back({"data/" + path, bytes});
      brisk::fw::util::Md5 md5;
      brisk::fw::util::md5UpdateAll(md5, bytes.data(), bytes.size());
      uint8_t digest[16];
      md5.final(digest);
      char hex[33];
      for (int b = 0; b < 16; ++b) std::snprintf(hex + 2 * b, 3, "%02x", digest[b]);
      listText += std::string(hex) + "::" + std::to_string(kFileBytes) + "::bench/a" + std::to_string(archive) +
                  ".arc::" + path + "\n";
    }
    brisk::fw::frame::PatchFileList list;
    brisk::fw::frame::parseFileList(listText.data(), listText.size(), "", list);
    downloader->setFileList(std::move(list));
    for (int a = 0; a < kArchives; ++a) {
      const std::string name = "bench/a" + std::to_string(a) + ".arc";
      archiveNames.push_back(name);
      writeBytes(downloader->patchFolder() + name, seal(brisk::common::buildArchive(archives[size_t(a)]), "a" + std::to_string(a)));
    }
  }
  ~PatchFolder() {
    brisk::fw::frame::setMainFrame(nullptr);
    frame_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Every archive is to be unpacked (the file check finds the files missing).
  void markEveryArchive() {
    for (const std::string& path : paths) std::filesystem::remove(path);
    downloader->checkFiles();
  }

  brisk::fw::frame::PatchDownloader* downloader = nullptr;
  std::vector<std::string> paths;
  std::vector<std::string> archiveNames;

private:
  std::string folder_;
  std::shared_ptr<brisk::fw::frame::MainFrame> frame_;
};

void BM_PatchFileCheck(benchmark::State& state) {
  PatchFolder folder;
  for (auto _ : state) folder.downloader->checkFiles();
  if (!folder.downloader->archivesToFetch().empty()) state.SkipWithError("an installed file was not current");
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kFileBytes));
}
BENCHMARK(BM_PatchFileCheck)->Unit(benchmark::kMillisecond);

void BM_OpenSslMd5(benchmark::State& state) {
  PatchFolder folder;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[1 << 20]);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) {
    for (const std::string& path : folder.paths) {
      FILE* file = std::fopen(path.c_str(), "rb");
      if (!file) continue;
      EVP_DigestInit_ex(context, EVP_md5(), nullptr);
      for (size_t n; (n = std::fread(buffer.get(), 1, 1 << 20, file)) > 0;) EVP_DigestUpdate(context, buffer.get(), n);
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int length = 0;
      EVP_DigestFinal_ex(context, digest, &length);
      benchmark::DoNotOptimize(digest);
      std::fclose(file);
    }
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kFileBytes));
}
BENCHMARK(BM_OpenSslMd5)->Unit(benchmark::kMillisecond);

void BM_PatchUnpackVerified(benchmark::State& state) {
  PatchFolder folder;
  folder.markEveryArchive();
  for (auto _ : state)
    if (folder.downloader->unpackArchives() != 0) state.SkipWithError("the unpack failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kFileBytes));
}
BENCHMARK(BM_PatchUnpackVerified)->Unit(benchmark::kMillisecond);

// The downloader's steps for the same archives without the check: the block opened and written out,
// the archive unpacked into a staging folder, each file moved into place.
void BM_PatchUnpackAlone(benchmark::State& state) {
  PatchFolder folder;
  folder.markEveryArchive();
  const std::string patch = folder.downloader->patchFolder();
  const std::string staging = patch + "staging";
  const std::string root = std::filesystem::path(folder.paths.front()).parent_path().parent_path().string();
  for (auto _ : state) {
    std::filesystem::remove_all(staging);
    for (const std::string& name : folder.archiveNames) {
      std::string data = readBytes(patch + name);
      const std::string key = name.substr(name.rfind('/') + 1, 2);
      const int64_t opened = brisk::fw::openSecureBlock(key.data(), key.size(), reinterpret_cast<uint8_t*>(data.data()), data.size());
      if (opened < 0) state.SkipWithError("an archive failed its block check");
      data.resize(std::min<size_t>(size_t(opened), data.size() - brisk::fw::kSecureBlockTrailerBytes));
      const std::string openedPath = patch + name + ".tmp2";
      writeBytes(openedPath, data);
      std::filesystem::create_directories(staging);
      brisk::common::FileArchiver archiver;
      if (brisk::fw::client::toClientErrorCode(archiver.unpack(openedPath.c_str(), staging.c_str(), 0644)) < 0)
        state.SkipWithError("an archive did not unpack");
      std::filesystem::remove(openedPath);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(staging + "/data"))
      if (!entry.is_directory())
        std::filesystem::rename(entry.path(), root + "/" + std::filesystem::relative(entry.path(), staging + "/data").generic_string());
    std::filesystem::remove_all(staging);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kFileBytes));
}
BENCHMARK(BM_PatchUnpackAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
