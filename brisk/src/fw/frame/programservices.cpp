/*
 * Assembles the concrete services that the main frame runs with and hands them back as one value.
 * The unique_ptr members are built at once and owned by the result, while the GUI and the game
 * engine are given as callables that the receiver runs when it needs them. The bound engine is
 * only looked up, and the boot archive is attached if the program carries one.
 */
#include "brisk/fw/frame/mainframeservices.h"

#include "brisk/game/applicationinfo.h"
#include "brisk/fw/debug/debugwindow.h"
#include "brisk/fw/debug/vadelmanager.h"
#include "brisk/fw/frame/commondialog.h"
#include "brisk/fw/frame/debugprint.h"
#include "brisk/fw/frame/application/flsystemdata.h"
#include "brisk/fw/frame/embeddedarchive.h"
#include "brisk/fw/frame/hiscoreevent.h"
#include "brisk/fw/frame/mainframemedia.h"
#include "brisk/fw/frame/mainframeoverlays.h"
#include "brisk/fw/frame/mainframeworld.h"
#include "brisk/fw/frame/patchservice.h"
#include "brisk/fw/frame/servercontentclient.h"
#include "brisk/fw/gameengine.h"
#include "brisk/fw/menu/systemmenuapi.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/core/guisystem.h"

namespace brisk::fw::frame {

MainFrameServices programServices() {
  MainFrameServices services;
  services.makeGui = [] { return new mk::gui::GuiSystem; };
  services.debugMenus = std::make_unique<debug::DebugMenuManager>();
  services.moviePlayer = std::make_unique<MediaMoviePlayer>();
  services.vfx = std::make_unique<vfx::VfxManager>();
  services.overlays = std::make_unique<ShellOverlays>();
  services.debugFont = debugfont::createShellDebugFont();
  services.systemSounds = std::make_unique<ShellSystemSounds>();
  services.vadel = std::make_unique<debug::VadelManager>();
  // The application number is fetched now, so it has to be settled before the services are
  // assembled.
  services.hiScore = std::make_unique<StorefrontHiScoreService>(game::getApplicationNumber());
  services.contentClient = std::make_unique<ServerContentClient>();
  services.commonDialog = std::make_unique<FrameCommonDialog>();
  services.flStore = std::make_unique<FlSystemDataStore>();
  services.engine = boundEngineInstance();
  services.menuApi = std::make_unique<menu::SystemMenuApi>();
  services.versionCheck = std::make_unique<PatchService>();
  // Stored for later: nothing is bound here, and unbind and createWorld work on the engine pointer
  // the caller passes in.
  services.gameEngine.bind = [] { return bindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748(); };
  services.gameEngine.unbind = [](IGameEngine* engine) { unbindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748(engine); };
  services.gameEngine.createWorld = [](IGameEngine* engine) { return std::unique_ptr<World>(new MainFrameWorld(engine)); };
  // Data and size are set together or not at all; without an embedded archive of this name both
  // fields keep their defaults.
  if (const EmbeddedArchive* boot = EmbeddedArchive::find(kBriskBootArchiveName)) {
    services.bootArchive = boot->data();
    services.bootArchiveSize = boot->size();
  }
  return services;
}

}  // namespace brisk::fw::frame
