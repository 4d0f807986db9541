#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "brisk/fw/frame/debugmenumanager.h"
#include "brisk/fw/frame/subframeservices.h"

namespace brisk::fw {
class IGameEngine;
}
namespace brisk::fw::util {
class SystemConfig;
}
namespace brisk::fw::io::hid {
struct HidEvent;
}
namespace mk::sound {
class ISoundResourceProvider;
}
namespace brisk::fw::world::scene {
class SceneObject;
}
namespace nutmeg {
struct NmQID;
}
namespace mk::gui {
class GuiSystem;
class GuiCursor;
}
namespace purchase {
class IPurchaseApplication;
}
namespace brisk::fw::world {
class World;
}

namespace brisk::fw::frame {

class FlSystemData;

// The services the main frame drives that live outside it: one interface each, holding only what
// the main frame calls. programServices() gives the program's own; tests give doubles where the
// real service is not what they look at.

// The framework's movie player, which also owns the sound and movie managers.
class MoviePlayer {
public:
  virtual ~MoviePlayer() = default;
  // Creates the sound manager (with the given default resource provider) and the movie manager.
  virtual void create(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) = 0;
  // After the sound manager is ready: the movie manager gets the player's data callbacks and its
  // default output mode.
  virtual void connectMovieManager() = 0;
  virtual void setQualityLevel(int level) = 0;
  virtual void start(const std::string& path, const std::string& parameters) = 0;
  virtual void update() = 0;
  // One frame of the media managers (and the subtitles) by the frame's time step.
  virtual void advance(float /*frameTime*/) { update(); }
  virtual void draw() = 0;
  virtual bool hasClip() const = 0;
  virtual bool isPlaying() const = 0;
  virtual bool playingFlag() const = 0;
  virtual void setPlayingFlag(bool on) = 0;
  virtual bool holdsFrameTexture() const = 0;
  virtual bool clipDone() const = 0;
  virtual void playClip() = 0;
  virtual void pauseClip() = 0;
  virtual void releaseClip() = 0;
  virtual void resize(int width, int height) = 0;
  // Releases the movie manager, then the sound manager.
  virtual void destroy() = 0;
};

// The scene world over the game engine.
class World {
public:
  virtual ~World() = default;
  virtual int initialize() = 0;  // polled until non-zero
  virtual bool debugCameraCurrent() const = 0;
  virtual void updateCamera() = 0;
  virtual void updateObjects(float frameTime) = 0;
  virtual float speed() const = 0;
  // The debug camera, when it is the current camera, follows drags and the wheel.
  virtual void debugCameraInput(const io::hid::HidEvent& event) = 0;
  // Detaches and destroys the debug and driver cameras and clears the camera pointers.
  virtual void destroyCameras() = 0;
  // The scene object with that identifier, or null.
  virtual world::scene::SceneObject* findObject(const nutmeg::NmQID&) { return nullptr; }
  // The scene model itself, for sub-frames that build a scene; null when there is none.
  virtual world::World* scene() const { return nullptr; }
};

// The full-screen effects, fades and backdrop over the world.
class VfxManager {
public:
  virtual ~VfxManager() = default;
  virtual void fadeToBlack(float seconds) = 0;
  virtual void fadeFromBlack(float seconds) = 0;
  virtual void setWorld(World* world) = 0;
  virtual void setScreenSize(int width, int height) = 0;
  virtual void update(float frameTime) = 0;
  virtual bool enabled() const = 0;
  virtual void drawPicture() = 0;
  virtual void clearFrameFlag() = 0;
  virtual bool backdropOn() const = 0;
  virtual void drawBackdrop() = 0;
  // Hands the effect layer's cameras and values to the engine's effect draw.
  virtual void drawEngineVfx(IGameEngine& engine) = 0;
  virtual void drawFade() = 0;
  virtual void releaseContexts() = 0;
  // The offset of the effect layer's viewport, which the GUI's drawing follows.
  virtual std::array<int32_t, 2> viewportOffset() const { return {0, 0}; }
  // A PNG or WebP picture full screen at that opacity (the patch screen's background): true when shown.
  virtual bool showBackground(const std::string& /*path*/, float /*opacity*/) { return false; }
  virtual void hideBackground() {}
};

// The waiting and networking marks, the tap action mark and the drawn cursor.
class Overlays {
public:
  virtual ~Overlays() = default;
  // Loads each from its file under the data root (the marks are dropped again when they have nothing
  // to show). False when a configured cursor turned out unusable and was released.
  virtual bool load(const std::string& dataRoot, int width, int height, bool networkingMark) = 0;
  virtual bool cursorConfigured() const = 0;
  // The drawn cursor the GUI system positions, updates and draws; null when none is configured.
  virtual std::shared_ptr<mk::gui::GuiCursor> cursor() const { return nullptr; }
  virtual void update(float frameTime) = 0;
  // The first points (at most two) of a touch that began: the tap action mark shows them.
  virtual void touchesBegan(const int32_t* x, const int32_t* y, int32_t count) = 0;
  // The waiting and networking marks, then their pending finish callback.
  virtual void drawMarks() = 0;
  // Waiting requests (a version check that waits for its server): the first one starts the waiting
  // and networking marks, and the marks end once the last one is closed.
  virtual void beginWaiting() {}
  virtual void endWaiting() {}
  // The tap action mark, then its pending finish callback.
  virtual void drawTapAction() = 0;
  virtual void resize(int width, int height) = 0;
  virtual void release() = 0;
};

// The on-screen debug font and its lines of text.
class DebugFont {
public:
  virtual ~DebugFont() = default;
  virtual void create() = 0;
  virtual bool ready() const = 0;
  virtual void print(const char* line) = 0;
  // The screen the text is drawn on, in pixels.
  virtual void setScreenSize(int width, int height) = 0;
  virtual void draw() = 0;
  virtual void release() = 0;
};

// System sounds and the frame statistics of the debug pages.
class SystemSounds {
public:
  virtual ~SystemSounds() = default;
  virtual void load(const std::string& dataRoot) = 0;
  virtual void release() = 0;
  // Frame time, update time, render time, third timing, 1 / third, 1 / (update + render).
  virtual void feedStatistics(float frameTime, const float values[5]) = 0;
};

// What the remote debug link needs of the main frame.
struct RemoteLinkFrame {
  bool release = false;  // the release environment: no direct link
  // The main configuration ("brisk.config") that the link's commands replace, fetch and delete; the
  // process-wide one when null.
  util::SystemConfig* config = nullptr;
  // The configuration changed (written or deleted from the link).
  std::function<void()> configurationChanged;
  // A key action for the main frame's remote key queue: action 1 press, 0 release; modifiers 1 Shift.
  std::function<void(int32_t action, int32_t key, int32_t modifiers)> queueKey;
};

// The remote debug link.
class VadelManager {
public:
  virtual ~VadelManager() = default;
  // The main frame hands over what the link needs of it (first initialise step).
  virtual void attachFrame(RemoteLinkFrame /*frame*/) {}
  virtual void update(float frameTime) = 0;
  virtual void clearFrameFlag() = 0;
  // The reboot code asked for (0 none), cleared by taking it.
  virtual int takeRebootCode() = 0;
  virtual bool closeStep() = 0;  // polled until true
  // Polled by the standby before it connects: starts what the link runs by itself (the link KRV
  // reaches directly) and answers true once that runs.
  virtual bool isReady() { return true; }
  // Polled: 0 while connecting, then 1.
  virtual int connect(const std::string& host, const std::string& serial) = 0;
};

// The hi-score service, its sign-in step and its event listener.
class HiScoreService {
public:
  virtual ~HiScoreService() = default;
  // Polled: 0 while starting, then the result. An empty configuration starts without listener.
  virtual int start(bool logSwitch, const std::string& configuration) = 0;
  // Whether the platform's service exists (the sign-in is asked of it only then).
  virtual bool present() const = 0;
  // Polled: 0 while pending, then the sign-in's result.
  virtual int signIn() = 0;
  virtual void update() = 0;
  // Polled until true; then the listener is gone. A poll that waits for the service's worker to end
  // waits up to `waitMs` for it.
  virtual bool shutdownStep(int waitMs) = 0;
};

// The server content client with its allocator, the JSON and transfer managers and the local
// responder connection.
class ContentClient {
public:
  virtual ~ContentClient() = default;
  virtual void createAllocator() = 0;
  // The client's one-time set-up with the application it calls back and its default file mode.
  virtual void initializeClient(::purchase::IPurchaseApplication& application, int fileMode) = 0;
  // Whether the client logs what its archiver does (the main frame's debug-log switch).
  virtual void setArchiverLogging(bool /*on*/) {}
  virtual void initializeJson() = 0;
  virtual void accountElapsed() = 0;
  // Bytes in use when the JSON manager tracks its memory, else -1.
  virtual int64_t trackedJsonBytes() const = 0;
  virtual void closeResponder() = 0;
  // Shuts the client down when it was started.
  virtual void shutdown() = 0;
  virtual void finalizeJson() = 0;
};

// The common dialog and the version checker.
class CommonDialog {
public:
  virtual ~CommonDialog() = default;
  virtual void clearPending() = 0;
  // A touch began: the dialog's tap flags are set.
  virtual void noteTap() = 0;
  virtual void stateStep() = 0;
  virtual void openStep() = 0;
  virtual bool isOpen() const = 0;
  virtual int state() const = 0;  // 0 idle, 2 finished
  virtual void reset() = 0;
  virtual void draw() = 0;
  // The main frame's shutdown: the open dialog closed, the callback and the overlay released.
  virtual void closeAndRelease() = 0;
  // The FL runtime's shutdown while a dialog's answer is awaited.
  virtual void close() { closeAndRelease(); }
  // The screen rectangle the overlay covers (every resize).
  virtual void setScreenRect(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
  virtual void noteSuspend(int64_t steadyNanoseconds) = 0;
  virtual void resumeCheck() = 0;
  // The quality override the version checker wrote: count 0 when none.
  virtual void qualityOverride(int& count, int& level) const = 0;
};

// The FL runtime's system store (saved and loaded through the database) and the expansion pack.
class FlSystemStore {
public:
  virtual ~FlSystemStore() = default;
  // The running save or load step; its completion callback runs when it is done.
  virtual void step() = 0;
  virtual bool saveStep() = 0;  // polled at finalise until true
  virtual void remountExpansionPack() = 0;
  virtual void unmountExpansionPack() = 0;
  // The FL system data itself; null when the store keeps none.
  virtual FlSystemData* systemData() { return nullptr; }
};

// The engine instance the main frame writes its properties and debug text to.
class EngineInstance {
public:
  virtual ~EngineInstance() = default;
  virtual bool exists() const = 0;
  virtual void setProperty(const char* key, int64_t value) = 0;
  virtual void displayDebugText(const char* text, uint32_t colour) = 0;
  // The engine advances exactly one frame while its time is stopped.
  virtual void stepSingleFrame() = 0;
  // Channels 0..1.
  virtual void setClearColor(float r, float g, float b, float a) = 0;
  // The image decoders, effect module, fixed delta and frame rate of a sub-frame that runs the game.
  virtual void applyRunSettings() = 0;
};

// The game engine plug-in's bind and unbind, and the world made over it.
struct GameEngineBinding {
  std::function<IGameEngine*()> bind;
  std::function<void(IGameEngine*)> unbind;
  std::function<std::unique_ptr<World>(IGameEngine*)> createWorld;
};

struct MainFrameServices {
  // Makes the process-wide GUI system when the GUI is set up and none exists (the GUI's own by
  // default; it finalises itself when the main frame ends the GUI).
  std::function<mk::gui::GuiSystem*()> makeGui;
  std::unique_ptr<DebugMenuManager> debugMenus;
  std::unique_ptr<MoviePlayer> moviePlayer;
  std::unique_ptr<VfxManager> vfx;
  std::unique_ptr<Overlays> overlays;
  std::unique_ptr<DebugFont> debugFont;
  std::unique_ptr<SystemSounds> systemSounds;
  std::unique_ptr<VadelManager> vadel;
  std::unique_ptr<HiScoreService> hiScore;
  std::unique_ptr<ContentClient> contentClient;
  std::unique_ptr<CommonDialog> commonDialog;
  std::unique_ptr<FlSystemStore> flStore;
  std::unique_ptr<EngineInstance> engine;
  std::unique_ptr<MenuApi> menuApi;
  std::unique_ptr<VersionCheck> versionCheck;
  GameEngineBinding gameEngine;
  // The boot archive stored in the program ("bootdat_brisk", EmbeddedArchive); none when null, as in
  // the test programs.
  const void* bootArchive = nullptr;
  size_t bootArchiveSize = 0;
};

// The program's engine instance (the binding's), for the main frame's properties and debug text.
std::unique_ptr<EngineInstance> boundEngineInstance();

// The program's services: the movie player and system sounds (mainframemedia.h), the VFX manager,
// the debug font, the engine instance (the binding's), the game engine (the null plug-in), the scene
// world over it, the hi-score service (the hi-score library with the main frame's file listener), the
// overlays (mainframeoverlays.h), the remote debug link, the server content client
// (servercontentclient.h), the common dialog (commondialog.h), the FL system store, the menu API
// (brisk/fw/menu/systemmenuapi.h) and the version check (patchservice.h).
MainFrameServices programServices();

}  // namespace brisk::fw::frame
