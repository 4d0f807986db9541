#include "brisk/fw/frame/patch/subframepatch.h"

#include <cstring>

#include "brisk/fw/client/cliententry.h"
#include "brisk/fw/client/configreader.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/patchdownloader.h"
#include "brisk/fw/frame/standby/subframestandby.h"
#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/src/fw/thread/JobManager.h"

namespace brisk::fw::frame::patch {

// ---- OfflineConductor

OfflineConductor::OfflineConductor(const std::string& path) : tree_(client::loadConfigFile(path.c_str())) {}

OfflineConductor::~OfflineConductor() {
  if (tree_) client::releaseConfigFile(tree_);
}

const char* OfflineConductor::getValue(const char* section, const char* key) {
  const char* text = tree_ ? client::findConfigValue(tree_, section, key) : "";
  values_.push_back(std::make_unique<std::string>(text));
  return values_.back()->c_str();
}

int OfflineConductor::getValues(const char* section, const char* key, const char** out, int maximum) {
  const char* text = getValue(section, key);
  if (!*text || maximum <= 0) return 0;
  out[0] = text;
  return 1;
}

void OfflineConductor::getEnvironment(int64_t, uint64_t* machineValue, std::string* text, const std::string (&)[7]) {
  *machineValue = 0;
  text->clear();
}

std::string OfflineConductor::makeReply(const std::string& query) {
  char out[kPatchConfigSize];
  if (makePatchConfigText(query.c_str(), int(query.size()), out) != 0) return {};
  return out;
}

// ---- SubFramePatch

SubFramePatch::SubFramePatch(MainFrame& frame) : frame_(frame) {
  if (VersionChecker* checker = frame_.services().versionCheck->checker()) patchInfo_ = checker->patchInfo();
}

SubFramePatch::~SubFramePatch() {
  if (pool_) pool_->stop();
}

void SubFramePatch::closeDialog() {
  if (dialog_ == 0) return;
  if (dialog_ > 0) frame_.services().menuApi->closeDialog(dialog_);
  dialog_ = 0;
}

int SubFramePatch::onInitialize(float) {
  VersionCheck& version = *frame_.services().versionCheck;
  for (;;) {
    switch (initStep_) {
      case 0:
        saved32_ = frame_.savedSetting32;
        saved64_ = frame_.savedSetting64 / 1000;
        frame_.savedSetting32 = 30;
        if (VersionChecker* checker = version.checker()) checker->setPatching(true);
        pool_ = std::make_unique<thread::JobManager>("sf_patch");
        pool_->start(1);
        if (PatchDownloader* downloader = version.downloader())
          pool_->post([downloader](const thread::JobManager::JobStartInfo&) { downloader->storeFileInfoDigest(); });
        setupGui(frame_);
        initStep_ = 1;
        continue;
      case 1:
        if (!openDialogMenu(frame_, this)) return 0;
        initStep_ = 2;
        continue;
      case 2:
        pool_->update();
        if (pool_->isBusy()) return 0;
        initStep_ = 3;
        continue;
      default:
        fadeIn(frame_);
        return 1;
    }
  }
}

void SubFramePatch::answerLocally() {
  VersionChecker* checker = frame_.services().versionCheck->checker();
  const std::string path = frame_.dataRoot() + "/root/conductor.conf";
  if (!checker || !util::FileUtil::exists(path.c_str())) return;
  OfflineConductor conductor(path);
  conductor.loadHardwareTable();
  const std::string reply = conductor.makeReply(checker->queryText());
  if (reply.empty()) return;
  logPrintf("conductor answered locally\n");
  checker->applyReply(::purchase::createConfigFile(reply.c_str()));
}

int SubFramePatch::onUpdate(float frameTime) {
  MainFrameServices& services = frame_.services();
  if (pool_) pool_->update();
  services.versionCheck->updatePatchDownloader(frameTime);
  services.menuApi->update(frameTime);
  if (uint8_t(state_) != loggedState_) {
    logPrintf("patch state <%d>\n", int(state_));
    loggedState_ = uint8_t(state_);
  }
  MenuApi& menus = *services.menuApi;
  VersionChecker* checker = services.versionCheck->checker();
  const auto replyValue = [this](const char* section, const char* key) {
    return patchInfo_ ? patchInfo_->replyValue(section, key) : std::string();
  };
  switch (state_) {
    case 0:
      frame_.applyHardwareClass();
      state_ = 1;
      return 0;
    case 1: {
      const int r = checker ? checker->check() : 1;
      if (r == 0) return 0;
      if (checker) patchInfo_ = checker->patchInfo();
      if (r == 1) {
        offline_ = true;
        answerLocally();
      }
      state_ = 2;
      closeDialog();
      errorCode_ = 0;
      return 0;
    }
    case 2:
      state_ = offline_ ? 4 : 3;
      return 0;
    case 3: {
      if (!standby::SubFrameStandby::contentClientReady()) {
        state_ = 4;
        return 0;
      }
      const int c = client::checkServer();
      if (c > 0) state_ = 4;
      if (c < 0) {
        errorCode_ = c;
        state_ = 13;
      }
      return 0;
    }
    case 4:
      errorCode_ = 0;
      state_ = 6;
      return 0;
    case 6:
      state_ = offline_ ? 18 : 7;
      return 0;
    case 7: {
      if (!frame_.isPatchEnabled()) {
        state_ = 18;
        return 0;
      }
      if (frame_.applicationVersionText().empty()) {
        state_ = 11;
        return 0;
      }
      const std::string dl = replyValue("pt", "dl");
      if (dl.empty()) {
        state_ = 9;
        return 0;
      }
      closeDialog();
      dialog_ = menus.openChoiceDialog(nutmeg::NmQID("msg_prog_update"));
      setExitPage(dl.substr(0, 255));
      state_ = 8;
      return 0;
    }
    case 8:
    case 10:
      if (menus.getDialogResult(dialog_) < 0) return 0;
      closeDialog();
      state_ = 15;
      return 0;
    case 9: {
      std::string message = replyValue("gm", "pm");
      if (message.empty()) {
        state_ = 11;
        return 0;
      }
      util::StringUtil::replaceCharWithNewline(message.data(), 8);
      maintenanceMessage_ = message;
      closeDialog();
      dialog_ = menus.openChoiceDialogText(maintenanceMessage_, false);
      state_ = 10;
      return 0;
    }
    case 11: {
      PatchDownloader* downloader = services.versionCheck->downloader();
      if (!downloader) {
        state_ = 18;
        return 0;
      }
      downloader->setPatchInfo(patchInfo_);
      PatchConfiguration config;
      readPatchConfig(frame_.dataRoot(), config);
      downloader->start(config, [this](api::PatchDownloaderCode code, const std::string&, std::string& out) {
        out.clear();
        if (code == api::PatchDownloaderCode::Downloaded || code == api::PatchDownloaderCode::NothingDownloaded) {
          result_ = 1;
          state_ = 18;
        }
      });
      state_ = 12;
      return 0;
    }
    case 12:
      return 0;
    case 13:
      closeDialog();
      dialog_ = menus.openCodeDialogA(errorCode_);
      state_ = 14;
      return 0;
    case 14:
      if (menus.getDialogResult(dialog_) < 0) return 0;
      result_ = 2;
      state_ = 18;
      return 0;
    case 15:
      return -1;
    case 18:
      return result_;
    default:
      return 0;
  }
}

int SubFramePatch::onFinalize(float) {
  for (;;) {
    switch (finalizeStep_) {
      case 0:
        if (pool_) {
          pool_->stopAll();
          pool_->stop();
          pool_.reset();
        }
        finalizeStep_ = 1;
        continue;
      case 1:
        if (!frame_.services().menuApi->finalize()) return 0;
        finalizeStep_ = 2;
        continue;
      case 2:
        restoreGui(frame_);
        finalizeStep_ = 3;
        continue;
      default:
        frame_.savedSetting32 = saved32_;
        frame_.savedSetting64 = saved64_ * 1000;
        fadeOut(frame_);
        if (VersionChecker* checker = frame_.services().versionCheck->checker()) checker->setPatching(false);
        return 1;
    }
  }
}

void SubFramePatch::onCancel() {
  if (PatchDownloader* downloader = frame_.services().versionCheck->downloader()) downloader->requestAbort();
}

void SubFramePatch::onLoadedMenu(mk::gui::GuiMenu* menu) { frame_.services().menuApi->registerLoadedMenu(menu); }

}  // namespace brisk::fw::frame::patch
