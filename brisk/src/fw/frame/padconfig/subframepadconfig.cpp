#include "brisk/fw/frame/padconfig/subframepadconfig.h"

#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/application/flsystemdata.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::fw::frame::padconfig {

int SubFramePadConfig::onInitialize(float) {
  MainFrameServices& services = frame_.services();
  for (;;) {
    switch (initStep_) {
      case 0: {
        db::Database* database = db::Database::instance();
        if (!database || !database->open(frame_.userDirectory())) return 0;
        initStep_ = 1;
        continue;
      }
      case 1:
        if (!flSystemLoadFinished(frame_)) return 0;
        initStep_ = 2;
        continue;
      case 2:
        services.engine->applyRunSettings();
        initStep_ = 3;
        continue;
      case 3:
        frame_.applyQuality();
        setupGui(frame_);
        initStep_ = 4;
        continue;
      case 4:
        if (!services.menuApi->initialize()) return 0;
        if (mk::gui::GuiManager* gui = systemGui(frame_)) {
          gui->setBehavior(this);
          gui->loadMenu("padconfig.xml");
        }
        initStep_ = 5;
        continue;
      default:
        if (services.menuApi->openPadConfig() == 0) {
          reportAssertion("MenuApi", 1606, nullptr, "p != 0");
          logPrintfError("<SubFramePadConfig> the pad configuration menu could not be made");
        }
        fadeIn(frame_);
        finalizeStep_ = 0;
        return 1;
    }
  }
}

int SubFramePadConfig::onUpdate(float frameTime) {
  frame_.services().menuApi->update(frameTime);
  return frame_.services().menuApi->hasOpenMenuObject() ? 0 : 1;
}

int SubFramePadConfig::onFinalize(float) {
  for (;;) {
    switch (finalizeStep_) {
      case 0:
        if (!frame_.services().menuApi->finalize()) return 0;
        finalizeStep_ = 1;
        continue;
      case 1:
        restoreGui(frame_);
        finalizeStep_ = 2;
        continue;
      case 2:
        if (db::Database* database = db::Database::instance(); database && database->isBusy()) return 0;
        finalizeStep_ = 3;
        continue;
      default:
        // A fresh, empty database: the next sub-frame that needs it gives it the player's folder again.
        db::Database::destroy();
        db::Database::create();
        fadeOut(frame_);
        initStep_ = 0;
        return 1;
    }
  }
}

void SubFramePadConfig::onLoadedMenu(mk::gui::GuiMenu* menu) { frame_.services().menuApi->registerLoadedMenu(menu); }

}  // namespace brisk::fw::frame::padconfig
