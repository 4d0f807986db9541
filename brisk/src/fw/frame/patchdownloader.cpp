// The patch downloader's frame side: its state machine over the jobs, the progress menus and
// dialogs, and the patch configuration with the movie or slideshow shown while it works.

#include "brisk/fw/frame/patchdownloader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brisk/fw/db/brisksysteminternalstring.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/src/fw/thread/JobManager.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::fw::frame {
namespace {

using util::FileUtil;

constexpr const char* kPatchMenus[] = {"download2", "extract", "filecheck", "slideshow"};

// The format with `number` in its single integer placeholder; "" when it has another placeholder.
std::string formatNumber(const std::string& format, int number) {
  int integers = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && std::strchr("0123456789-+ #", format[j])) ++j;
    if (j >= format.size() || !std::strchr("di", format[j])) return {};
    ++integers;
    i = j;
  }
  if (integers != 1) return integers == 0 ? format : std::string();
  char text[1024];
  std::snprintf(text, sizeof text, format.c_str(), number);
  return text;
}

std::string megabytes(int64_t bytes) { return std::to_string(bytes / 1048576); }

}  // namespace

void readPatchConfig(const std::string& dataRoot, PatchConfiguration& config) {
  config = PatchConfiguration{};
  const std::string path = dataRoot + "/root/system/patch.config";
  util::SystemConfig file("patch.config", path);
  if (!FileUtil::exists(path.c_str()) || !file.loadTree()) return;
  config.regexp = file.getString("brisk", "regexp");
  if (std::string bg = file.getString("brisk", "slideshow_bg_file"); !bg.empty()) config.backgroundFile = bg;
  const std::string pack = file.getString("brisk", "slideshow_zpk_file");
  if (!pack.empty()) {
    const std::string packPath = dataRoot + "/" + pack;
    if (!FileUtil::exists(packPath.c_str())) return;
    zpk::autogen::BriskSystemStringPack texts;
    if (texts.load(packPath.c_str())) {
      for (size_t i = 0; i < texts.rowCount(); ++i)
        if (const auto* row = texts.row(i)) config.texts.emplace(row->getLabel(), row->getJp());
    }
    config.pictureFolder = file.getString("brisk", "slideshow_texture_path");
    config.showTime = file.getFloat("brisk", "slideshow_show_sec", 10.0f);
    config.moveTime = file.getFloat("brisk", "slideshow_move_sec", 0.5f);
    config.startIndex = file.getInt("brisk", "slideshow_start", 0);
    config.pictureFormat = file.getString("brisk", "slideshow_texture_fmt");
    config.titleFormat = file.getString("brisk", "slideshow_title_fmt");
    config.messageFormat = file.getString("brisk", "slideshow_msg_fmt");
    config.slideCount = file.getInt("brisk", "slideshow_count", 0);
    config.hold = file.getInt("brisk", "slideshow_debug", 0);
    config.mode = 2;
    return;
  }
  const std::string movie = file.getString("brisk", "movie_file");
  if (!movie.empty() && FileUtil::exists((dataRoot + "/" + movie).c_str())) {
    config.moviePath = movie;
    config.mode = 1;
  }
}

PatchDownloader::PatchDownloader(MainFrame& frame, VersionChecker& checker) : frame_(frame), checker_(checker) {}

PatchDownloader::~PatchDownloader() {
  if (pool_) {
    pool_->stopAll();
    pool_->stop();
  }
}

bool PatchDownloader::isPatchEnabled() const { return frame_.isPatchEnabled(); }

void PatchDownloader::start(const PatchConfiguration& config, Callback callback) {
  config_ = config;
  callback_ = std::move(callback);
  startRequested_ = true;
  frame_.input().lockInput();
}

void PatchDownloader::closeDialog() {
  if (dialog_ == 0) return;
  frame_.services().menuApi->closeDialog(dialog_);
  dialog_ = 0;
}

bool PatchDownloader::idle() const { return !pool_ || !pool_->isBusy(); }

void PatchDownloader::post(std::function<void()> body) {
  pool_->post([body = std::move(body)](const thread::JobManager::JobStartInfo&) { body(); });
}

void PatchDownloader::clearRunState() {
  jobResult_ = 0;
  abortRequest_ = 0;
  dialog_ = slideshow_ = 0;
  progress_ = ProgressRecord{};
  checkProgress_ = CheckProgressRecord{};
  downloadSize_ = requiredSpace_ = freeSpace_ = 0;
  list_ = PatchFileList{};
  toFetch_.clear();
  fileListUrl_.clear();
  confirmation_.clear();
}

void PatchDownloader::beginRun() {
  clearRunState();
  if (!pool_) {
    pool_ = std::make_unique<thread::JobManager>("dl_patch");
    pool_->start(1);
  }
  if (mk::gui::GuiManager* gui = systemGui(frame_))
    for (const char* menu : kPatchMenus) gui->loadMenu((std::string(menu) + ".xml").c_str());
}

void PatchDownloader::endRun() {
  if (pool_) {
    pool_->stopAll();
    pool_->stop();
    pool_.reset();
  }
  if (mk::gui::GuiManager* gui = systemGui(frame_))
    for (const char* menu : kPatchMenus) gui->unloadMenu(nutmeg::NmQID(menu));
  clearRunState();
  moviePath_.clear();
  slides_.clear();
  config_.kind = config_.mode = config_.slideCount = 0;
  config_.texts.clear();
}

std::string PatchDownloader::composeConfirmation() {
  MenuApi& menus = *frame_.services().menuApi;
  std::string text = menus.systemText("msg_patch_cnfm") + "\n\n";
  text += "  " + menus.systemText("msg_patch_dlsz") + " : " + megabytes(downloadSize_) + "MB\n";
  text += "  " + menus.systemText("msg_patch_rfsp") + " : " + megabytes(requiredSpace_) + "MB\n";
  if (freeSpace_ != 0) text += "  " + menus.systemText("msg_patch_tfsp") + " : " + megabytes(freeSpace_) + "MB\n";
  return text;
}

void PatchDownloader::update(float) {
  if (pool_) pool_->update();
  MenuApi& menus = *frame_.services().menuApi;
  const menu::ProgressLayout options{1, uint8_t(presentationShown_ ? 1 : 0), 1};
  std::string none;
  switch (state_) {
    case 0:
      if (startRequested_ && !checker_.locked()) {
        checker_.lock();
        startRequested_ = false;
        active_ = true;
        state_ = 1;
      }
      return;
    case 1:
      beginRun();
      state_ = isPatchEnabled() ? 2 : 22;
      return;
    case 2: {
      if (!patchInfo_) patchInfo_ = checker_.patchInfo();
      const std::string hs = patchInfo_ ? patchInfo_->replyValue("pt", "hs") : std::string();
      if (hs.size() != 32) {
        jobResult_ = kNoHash;
        state_ = 16;
        return;
      }
      const auto& stored = checker_.fileListDigest();
      char storedText[33];
      for (int i = 0; i < 16; ++i) std::snprintf(storedText + 2 * i, 3, "%02x", stored[size_t(i)]);
      logPrintf("return hash <%s>\n", hs.c_str());
      logPrintf("fb hash <%s>\n", storedText);
      logPrintf("scan hash <%s>\n", hs.c_str());
      bool equal = true;
      for (int i = 0; i < 16; ++i)
        equal = equal && uint8_t(std::stoul(hs.substr(size_t(2 * i), 2), nullptr, 16)) == stored[size_t(i)];
      if (equal) {
        state_ = 22;
        return;
      }
      closeDialog();
      dialog_ = menus.openMessageDialog(nutmeg::NmQID("msg_patch_info"));
      state_ = 3;
      return;
    }
    case 3: {
      frame_.setBusyMarksHidden(true);
      const PatchInfo& info = *patchInfo_;
      fileListUrl_ = info.patchUrl + "/" + info.code + "/" + info.patchEnv + "/" + info.platform + "/" +
                     info.patchInfoName + ".dat.enc";
      logPrintf("filelist url <%s>\n", fileListUrl_.c_str());
      jobResult_ = 0;
      post([this] { jobResult_ = downloadFileList(); });
      if (callback_) callback_(api::PatchDownloaderCode::FileListPosted, {}, none);
      state_ = 4;
      return;
    }
    case 4:
      if (jobResult_ < 0) state_ = 16;
      else if (jobResult_ > 0) state_ = list_.entries.empty() ? 20 : 5;
      return;
    case 5:
      jobResult_ = 0;
      checkProgress_.count = int32_t(list_.entries.size());
      checkProgress_.done = 0;
      closeDialog();
      dialog_ = menus.openFileCheckProgress(&checkProgress_, options);
      downloadSize_ = requiredSpace_ = 0;
      freeSpace_ = frame_.freeDiskSpace();
      post([this] { checkFiles(); });
      state_ = 6;
      return;
    case 6:
      if (!idle()) return;
      closeDialog();
      state_ = 7;
      return;
    case 7:
      if (downloadSize_ == 0) {
        closeDialog();
        state_ = 20;
        return;
      }
      confirmation_ = composeConfirmation();
      dialog_ = menus.openChoiceDialogText(confirmation_, true);
      state_ = 8;
      return;
    case 8:
      if (menus.getDialogResult(dialog_) < 0) return;
      closeDialog();
      state_ = 9;
      return;
    case 9:
      preparePresentation();
      state_ = 10;
      return;
    case 10:
      startPresentation();
      state_ = 11;
      return;
    case 11:
      playPresentation();
      state_ = 12;
      return;
    case 12:
      jobResult_ = 0;
      progress_ = ProgressRecord{};
      progress_.fileCount = int32_t(toFetch_.size());
      dialog_ = menus.openDownloadProgress(&progress_, options);
      if (!slideshowHold_) post([this] { jobResult_ = downloadArchives(); });
      state_ = 13;
      return;
    case 13:
      if (slideshowHold_ || !idle()) return;
      closeDialog();
      state_ = jobResult_ < 0 ? 18 : 14;
      return;
    case 14:
      jobResult_ = 0;
      progress_ = ProgressRecord{};
      progress_.fileCount = progress_.totalAmount = int32_t(toFetch_.size());
      dialog_ = menus.openExtractProgress(&progress_, options);
      post([this] { jobResult_ = unpackArchives(); });
      state_ = 15;
      return;
    case 15:
      if (!idle()) return;
      closeDialog();
      state_ = jobResult_ < 0 ? 16 : 20;
      return;
    case 16:
      if (slideshow_) {
        menus.closeDialog(slideshow_);
        slideshow_ = 0;
      }
      [[fallthrough]];
    case 18:
      // 16: the run starts again after the dialog; 18: the archive download is repeated.
      closeDialog();
      logPrintf("patch step failed (%d)\n", jobResult_.load());
      dialog_ = menus.openCodeDialogA(jobResult_);
      state_ = state_ + 1;
      return;
    case 17:
    case 19:
      if (menus.getDialogResult(dialog_) < 0) return;
      closeDialog();
      state_ = state_ == 17 ? 1 : 12;
      return;
    case 20:
      post([this] { finish(); });
      state_ = 21;
      return;
    case 21:
      if (idle()) state_ = 22;
      return;
    case 22:
      frame_.setBusyMarksHidden(false);
      if (!movieStep()) return;
      endPresentation();
      if (slideshow_) {
        menus.closeDialog(slideshow_);
        slideshow_ = 0;
      }
      closeDialog();
      if (callback_) callback_(api::PatchDownloaderCode::PresentationEnded, {}, none);
      state_ = 23;
      return;
    case 23:
      for (const char* menu : kPatchMenus)
        if (menus.isSystemMenuOpen(menu)) return;
      for (const char* menu : kPatchMenus) menus.unregisterMenu(menu);
      state_ = 24;
      return;
    case 24: {
      const auto code =
          downloadSize_ >= 1 ? api::PatchDownloaderCode::Downloaded : api::PatchDownloaderCode::NothingDownloaded;
      checker_.unlock();
      if (callback_) callback_(code, {}, none);
      frame_.input().unlockInput();
      endRun();
      frame_.input().unlockInput();
      state_ = 0;
      active_ = false;
      return;
    }
    default:
      return;
  }
}

bool PatchDownloader::movieStep() {
  if (!movieOn_) return true;
  MoviePlayer& movie = *frame_.services().moviePlayer;
  MenuApi& menus = *frame_.services().menuApi;
  switch (movieStep_) {
    case 0:
      movieWatching_ = true;
      movieStep_ = 1;
      return false;
    case 1:
      if (!frame_.movieActive()) {
        movieStep_ = 4;
      } else if (skipRequested_) {
        movieStep_ = 2;
      }
      return false;
    case 2:
      movie.pauseClip();
      closeDialog();
      dialog_ = menus.openConfirmDialog(nutmeg::NmQID("msg_abort_cnfm"));
      movieStep_ = 3;
      return false;
    case 3: {
      const int r = menus.getDialogResult(dialog_);
      if (r < 0) return false;
      skipRequested_ = false;
      closeDialog();
      if (r == 0) {
        movieStep_ = 4;
      } else {
        movie.playClip();
        movieStep_ = 1;
      }
      return false;
    }
    default:
      movie.releaseClip();
      movieWatching_ = false;
      movieStep_ = 0;
      return true;
  }
}

void PatchDownloader::preparePresentation() {
  slides_.clear();
  moviePath_ = config_.moviePath;
  showTime_ = config_.showTime;
  moveTime_ = config_.moveTime;
  startIndex_ = config_.startIndex;
  const std::string root = frame_.dataRoot();
  const auto textFor = [this](const std::string& key) {
    const auto found = config_.texts.find(key);
    if (found != config_.texts.end()) return found->second;
    std::string out;
    if (callback_) callback_(api::PatchDownloaderCode::TextWanted, key, out);
    return out;
  };
  for (int i = 1; i <= config_.slideCount && !config_.pictureFolder.empty(); ++i) {
    SlideshowEntry slide;
    if (!config_.pictureFormat.empty()) {
      const std::string name = formatNumber(config_.pictureFormat, i);
      if (name.empty()) continue;
      slide.imagePath = root + "/" + config_.pictureFolder + "/" + name;
      if (!FileUtil::exists(slide.imagePath.c_str())) continue;
    }
    bool keep = true;
    if (!config_.titleFormat.empty()) {
      const std::string key = formatNumber(config_.titleFormat, i);
      const std::string text = key.empty() ? std::string() : textFor(key);
      keep = !text.empty();
      slide.title = text;
    }
    if (!config_.messageFormat.empty()) {
      const std::string key = formatNumber(config_.messageFormat, i);
      const std::string text = key.empty() ? std::string() : textFor(key);
      if (text.empty()) keep = false;
      slide.message = text;
    }
    if (keep) slides_.push_back(std::move(slide));
  }
  slideshowHold_ = frame_.config().debugMode ? config_.hold : 0;
  std::string none;
  if (callback_) callback_(api::PatchDownloaderCode::SlidesPrepared, {}, none);
}

void PatchDownloader::startPresentation() {
  const std::string root = frame_.dataRoot();
  if (config_.mode == 1) {
    if (!moviePath_.empty() && FileUtil::exists((root + "/" + moviePath_).c_str())) {
      movieOn_ = true;
      presentationShown_ = true;
    }
  } else if (config_.mode == 2 && !slides_.empty()) {
    slideshow_ = frame_.services().menuApi->openSlideshow(slides_, showTime_, moveTime_, startIndex_);
    frame_.setPresentationFlags(4, true);
    presentationShown_ = true;
    slideshowOn_ = true;
    const std::string background = root + "/" + config_.backgroundFile;
    const std::string lower = util::StringUtil::toLower(background);
    if (!config_.backgroundFile.empty() &&
        (lower.ends_with(".png") || lower.ends_with(".webp")))
      backgroundShown_ = frame_.services().vfx->showBackground(background, 1.0f);
  }
}

void PatchDownloader::playPresentation() {
  if (!movieOn_) return;
  frame_.playMovie(moviePath_, "fit=2");
  frame_.setPresentationFlags(2, true);
}

void PatchDownloader::endPresentation() {
  if (movieOn_) frame_.setPresentationFlags(2, false);
  if (slideshowOn_) frame_.setPresentationFlags(4, false);
  if (backgroundShown_) frame_.services().vfx->hideBackground();
  backgroundShown_ = false;
  movieOn_ = slideshowOn_ = presentationShown_ = false;
}

}  // namespace brisk::fw::frame
