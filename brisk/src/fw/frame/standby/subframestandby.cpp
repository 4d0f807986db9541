/*
 * Brings the program's services up in small steps that each resume where the last call stopped.
 * Initialising sets up the GUI and the dialog menu; updating signs in to the score service, starts
 * the content client, waits for the debug link and connects the conductor; finalising takes the
 * GUI down again. Zero from a phase means it has to be called again, one means it is done.
 */
#include "brisk/fw/frame/standby/subframestandby.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/util/systemconfig.h"
#include "mkmedia/soundmanager.h"

namespace brisk::fw::frame::standby {
namespace {

// Shared by the whole process, so a second standby does not start the client again;
// contentClientShutDown clears it and the next standby then starts it anew.
std::atomic<bool> contentClientReady_s{false};

constexpr const char* kWaitingText = "waiting vadel <-> KRV";

}  // namespace

bool SubFrameStandby::contentClientReady() { return contentClientReady_s.load(); }
void SubFrameStandby::contentClientShutDown() { contentClientReady_s.store(false); }

int SubFrameStandby::onInitialize(float) {
  // A finished step leads to the next in the same call; step 0 runs once, while step 1 is retried
  // on each call until the dialog menu opens.
  for (;;) {
    switch (initStep_) {
      case 0:
        setAppConfigSection(frame_.projectShortName());
        fadeIn(frame_);
        setupGui(frame_);
        initStep_ = 1;
        continue;
      case 1:
        if (!openDialogMenu(frame_, this)) return 0;
        initStep_ = 2;
        continue;
      default:
        return 1;
    }
  }
}

int SubFrameStandby::onUpdate(float frameTime) {
  MainFrameServices& services = frame_.services();
  services.menuApi->update(frameTime);
  for (;;) {
    switch (updateStep_) {
      case 0:
        if (services.hiScore->present()) {
          frame_.hiScoreSigner().request();
          updateStep_ = 1;
        } else {
          updateStep_ = 2;
        }
        continue;
      case 1:
        if (frame_.hiScoreSigner().pending()) return 0;
        updateStep_ = 2;
        continue;
      case 2: {
        if (!contentClientReady_s.load()) {
          services.contentClient->initializeClient(frame_, frame_.getFileMode());
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          contentClientReady_s.store(true);
        }
        services.contentClient->setArchiverLogging(frame_.config().debugLogPrintf);
        if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance())
          sound->enableDebugLog(frame_.config().debugLogPrintf);
        debugLinkSerial_ = frame_.configFile().getString("brisk", "vadel_serial");
        debugLinkHost_ = frame_.configFile().getString("brisk", "vadel_hostname");
        // Both settings are needed; with either one empty, step 4 skips the connection.
        if (!debugLinkSerial_.empty() && !debugLinkHost_.empty()) {
          debugLinkWanted_ = 1;
          if (mk::gui::GuiManager* gui = systemGui(frame_)) {
            gui->setDebugTextEnabled(1);
            gui->initialize(guiRoot(frame_).c_str(), frame_.screenWidth(), frame_.screenHeight());
            gui->printDebugText(gui->getDebugTextColor(), "%s", kWaitingText);
          }
          services.engine->setClearColor(0.2f, 0.2f, 0.6f, 1.0f);
        }
        updateStep_ = 3;
        continue;
      }
      case 3:
        if (!services.vadel->isReady()) return 0;
        updateStep_ = 4;
        continue;
      case 4:
        // A zero from connect means ask again on the next call, and any other result lets the
        // start-up go on.
        if (debugLinkWanted_ && services.vadel->connect(debugLinkHost_, debugLinkSerial_) == 0) return 0;
        updateStep_ = 5;
        continue;
      case 5:
        services.versionCheck->connectConductor();
        updateStep_ = 6;
        continue;
      default:
        return 1;
    }
  }
}

int SubFrameStandby::onFinalize(float) {
  switch (finalizeStep_) {
    // Each step returns 0, so the earliest 1 comes on the fourth call; the menu API must report
    // its end before the GUI is torn down.
    case 0:
      fadeOut(frame_);
      finalizeStep_ = 1;
      return 0;
    case 1:
      if (frame_.services().menuApi->finalize()) finalizeStep_ = 2;
      return 0;
    case 2: {
      if (mk::gui::GuiManager* gui = systemGui(frame_)) gui->clearDebugText();
      restoreGui(frame_);
      if (debugLinkWanted_) frame_.services().engine->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      finalizeStep_ = 3;
      return 0;
    }
    default:
      return 1;
  }
}

void SubFrameStandby::onLoadedMenu(mk::gui::GuiMenu* menu) { frame_.services().menuApi->registerLoadedMenu(menu); }

}  // namespace brisk::fw::frame::standby
