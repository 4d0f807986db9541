#include "brisk/fw/frame/logo/subframelogo.h"

#include "brisk/game/applicationinfo.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/application/flsystemdata.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/tovwindow.h"
#include "brisk/fw/util/fileutil.h"

namespace brisk::fw::frame::logo {

std::string windowTitleFor(int language, const std::string& versionLabel) {
  return std::string(game::getApplicationString(language, "appdispname")) + " " + versionLabel;
}

bool SubFrameLogo::portrait() const { return frame_.screenHeight() > frame_.screenWidth(); }

int SubFrameLogo::onInitialize(float) {
  DeviceInfo device;
  getDeviceInfo(device);
  printDeviceInfo(device);
  frame_.services().versionCheck->prepare();
  portraitAtStart_ = portrait() ? 1 : 0;
  setWindowTitle(windowTitleFor(frame_.languageInUse(), frame_.versionLabel()).c_str());
  if (frame_.environment() == "rel") {
    const char* name = portraitAtStart_ ? "root/logomv_v.bin" : "root/logomv_h.bin";
    if (util::FileUtil::exists((frame_.dataRoot() + "/" + name).c_str())) movieName_ = name;
  }
  MainFrame::AdManagerRecord& ads = frame_.adManager();
  if (!ads.initialized) {
    logPrintf("AdManager init\n");
    ads.initialized = true;
    ads.nonRelease = frame_.environment() != "rel";
  }
  fadeIn(frame_);
  initialized_ = 1;
  return 1;
}

int SubFrameLogo::onUpdate(float) {
  MoviePlayer& player = *frame_.services().moviePlayer;
  for (;;) {
    switch (step_) {
      case 0: {
        db::Database* database = db::Database::instance();
        if (!database || !database->open(frame_.userDirectory())) return 0;
        step_ = 1;
        continue;
      }
      case 1:
        if (!flSystemLoadFinished(frame_)) return 0;
        step_ = 2;
        continue;
      case 2:
        if (!movieName_.empty() && portrait() == (portraitAtStart_ != 0)) {
          frame_.playMovie(movieName_, std::string());
          step_ = 3;
          return 0;
        }
        step_ = 5;
        continue;
      case 3:
        if (player.hasClip())
          step_ = 4;
        else if (!frame_.movieActive())
          step_ = 5;  // the movie could not be opened: nothing will show
        return 0;
      case 4:
        if (portrait() != (portraitAtStart_ != 0)) skipRequest_ = 1;
        if (player.isPlaying()) {
          movieShowing_ = 1;
          if (skipRequest_) {
            skipRequest_ = 0;
            player.releaseClip();
          }
        }
        if (!frame_.movieActive()) step_ = 5;
        return 0;
      default:
        step_ = 0;
        return 1;
    }
  }
}

void SubFrameLogo::onTouchesBegan(const int32_t*, const int32_t*, int32_t count, bool* handled) {
  const bool skip = initialized_ && count > 0 && movieShowing_;
  if (skip) skipRequest_ = 1;
  if (handled) *handled = skip;
}

int SubFrameLogo::onFinalize(float) {
  fadeOut(frame_);
  return 1;
}

}  // namespace brisk::fw::frame::logo
