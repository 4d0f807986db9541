/*
 * Builds a set of main frame services whose calls become text lines in a log that the caller owns.
 * recordingServices() starts from the program's own services and replaces them with doubles that
 * share a reference to that log, so lines of different services stand in the order of the calls.
 * The GUI and the movie player's create and destroy log first and then do the base class's work,
 * while the other doubles mainly log and give fixed answers. The drawing layer is hooked
 * separately, through a static queue factory. The log has to outlive the services, since some
 * doubles write from their destructors.
 */
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/tests/mainframe_standins.h"
#include "brisk/fw/gameengine.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/tests/recording_draw_queue.h"

namespace brisk::fw::testing {

// Doubles of the main frame's services that write each call the main frame's per-frame work and
// shutdown make into one shared log, as "<service>.<operation>".
using CallLog = std::vector<std::string>;

// The GUI system itself, its calls from the main frame logged first. It logs "gui.finalized" as it
// goes away.
class RecordingGui : public mk::gui::GuiSystem {
public:
  explicit RecordingGui(CallLog& log) : log_(log) {}
  // This body runs before the base destructor, so the line precedes whatever the base's own
  // teardown logs.
  ~RecordingGui() override { log_.push_back("gui.finalized"); }
  void setFileAccess(mk::gui::IGuiFileAccess* access) override {
    // Logging comes before the base call here and in the methods below, so lines that the call
    // itself causes follow it: "gui.draw(0)" stands before the "dw.flush" of that pass.
    log_.push_back("gui.setFileAccess");
    GuiSystem::setFileAccess(access);
  }
  void setLanguage(int32_t language) override {
    log_.push_back("gui.setLanguage(" + std::to_string(language) + ")");
    GuiSystem::setLanguage(language);
  }
  void setRootPath(const char* path) override {
    log_.push_back("gui.setRootPath");
    GuiSystem::setRootPath(path);
  }
  void setCursor(uint8_t enable, std::shared_ptr<mk::gui::GuiCursor> cursor) override {
    // A nonzero `enable` counts as on.
    log_.push_back(enable ? "gui.cursor(on)" : "gui.cursor(off)");
    GuiSystem::setCursor(enable, std::move(cursor));
  }
  mk::gui::GuiManager* createManager() override {
    log_.push_back("gui.createManager");
    return GuiSystem::createManager();
  }
  int64_t destroyManager(mk::gui::GuiManager** manager) override {
    log_.push_back("gui.destroyManager");
    return GuiSystem::destroyManager(manager);
  }
  void draw(uint32_t pass, const float* viewProjection) override {
    // The pass is unsigned; the cast makes the highest value, 0xFFFFFFFF, read as -1 in the log.
    log_.push_back("gui.draw(" + std::to_string(int32_t(pass)) + ")");
    GuiSystem::draw(pass, viewProjection);
  }
  void present() override {
    log_.push_back("gui.present");
    GuiSystem::present();
  }
  void setScreenRect(int32_t w, int32_t h, int32_t x, int32_t y) override {
    // Only the size is logged; the position is passed on but leaves no trace in the line.
    log_.push_back("gui.screenRect(" + std::to_string(w) + "x" + std::to_string(h) + ")");
    GuiSystem::setScreenRect(w, h, x, y);
  }
  void setViewportOffset(int32_t x, int32_t y) override {
    log_.push_back("gui.viewportOffset(" + std::to_string(x) + "," + std::to_string(y) + ")");
    GuiSystem::setViewportOffset(x, y);
  }
  void update(double seconds) override {
    log_.push_back("gui.update");
    GuiSystem::update(seconds);
  }

protected:
  // Borrowed, not owned, and still used in the destructor.
  CallLog& log_;
};

// The GUI drawing layer's flushes and viewports, as "dw.flush" and "dw.viewport(<w>x<h>)", while it
// lives.
class DrawLayerLog {
public:
  explicit DrawLayerLog(CallLog& log) {
    // The factory is set before initialize() and ignores its instance argument, so the null passed
    // below is never used by the queue. It refers to the caller's log, which must live as long as
    // this object.
    nutmeg::NmDwApi::setQueueFactory([&log](zvk::Instance*) { return std::make_unique<Queue>(log); });
    nutmeg::NmDwApi::initialize(nullptr);
  }
  ~DrawLayerLog() {
    // Reverse order of the constructor: the layer is shut down first, then the factory is removed,
    // so no function that refers to this log stays behind.
    nutmeg::NmDwApi::finalize();
    nutmeg::NmDwApi::setQueueFactory(nullptr);
  }

private:
  // Records two operations; whatever else the layer sends to the queue is left to NullQueue and
  // adds no line.
  struct Queue final : nutmeg::testing::NullQueue {
    explicit Queue(CallLog& log) : log_(log) {}
    void flush() override { log_.push_back("dw.flush"); }
    void setViewport(const zvkViewport& v) override {
      // The casts keep whole numbers only, so a viewport of 640 by 360 reads
      // "dw.viewport(640x360)".
      log_.push_back("dw.viewport(" + std::to_string(int(v.width)) + "x" + std::to_string(int(v.height)) + ")");
    }
    CallLog& log_;
  };
};

// Creates the real sound manager, as the stand-in does.
class RecordingMoviePlayer final : public frame::SoundOnlyMoviePlayer {
public:
  explicit RecordingMoviePlayer(CallLog& log) : log_(log) {}
  void create(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) override {
    log_.push_back("movie.create");
    // The base call is needed because the frame works with the sound manager made here; the
    // suspend test checks that it exists.
    SoundOnlyMoviePlayer::create(std::move(provider));
  }
  // This method and the next three log only, as the base versions do nothing.
  void connectMovieManager() override { log_.push_back("movie.connect"); }
  void update() override { log_.push_back("movie.update"); }
  void draw() override { log_.push_back("movie.draw"); }
  void resize(int, int) override { log_.push_back("movie.resize"); }
  void destroy() override {
    log_.push_back("movie.destroy");
    // Releases the sound manager, which the finalise test expects to be gone afterwards.
    SoundOnlyMoviePlayer::destroy();
  }

private:
  CallLog& log_;
};

// Derives from the interface directly, so it has to answer each query itself: no debug camera and
// a constant speed of 1. Only the two updates, the camera teardown and the deletion are logged.
class RecordingWorld final : public frame::World {
public:
  explicit RecordingWorld(CallLog& log) : log_(log) {}
  int initialize() override { return 1; }
  bool debugCameraCurrent() const override { return false; }
  float speed() const override { return 1.0f; }
  void debugCameraInput(const io::hid::HidEvent&) override {}
  void updateCamera() override { log_.push_back("world.camera"); }
  void updateObjects(float) override { log_.push_back("world.objects"); }
  void destroyCameras() override { log_.push_back("world.destroyCameras"); }
  ~RecordingWorld() override { log_.push_back("world.delete"); }

private:
  CallLog& log_;
};

// Overrides just the calls whose order matters to the tests; fades, screen size and backdrop stay
// silent through the base class, which also reports the effects as not enabled.
class RecordingVfx final : public frame::NoVfxManager {
public:
  explicit RecordingVfx(CallLog& log) : log_(log) {}
  // The world is not kept; a null one is logged as "(none)", which tells its removal at shutdown
  // from its setting at the start.
  void setWorld(frame::World* world) override { log_.push_back(world ? "vfx.setWorld" : "vfx.setWorld(none)"); }
  void update(float) override { log_.push_back("vfx.update"); }
  void drawPicture() override { log_.push_back("vfx.picture"); }
  void clearFrameFlag() override { log_.push_back("vfx.clearFlag"); }
  void drawFade() override { log_.push_back("vfx.fade"); }
  void releaseContexts() override { log_.push_back("vfx.release"); }
  std::array<int32_t, 2> viewportOffset() const override { return offset; }
  // Set by a test to choose what viewportOffset() answers, for example {3, -4}.
  std::array<int32_t, 2> offset{0, 0};

private:
  CallLog& log_;
};

// Loading and touches are inherited and leave no line. A resize is logged without its size, so a
// test that needs the numbers has to read them elsewhere.
class RecordingOverlays final : public frame::NoOverlays {
public:
  explicit RecordingOverlays(CallLog& log) : log_(log) {}
  void update(float) override { log_.push_back("overlays.update"); }
  void drawMarks() override { log_.push_back("overlays.marks"); }
  void drawTapAction() override { log_.push_back("overlays.tap"); }
  void resize(int, int) override { log_.push_back("overlays.resize"); }
  void release() override { log_.push_back("overlays.release"); }

private:
  CallLog& log_;
};

class RecordingDebugFont final : public frame::NoDebugFont {
public:
  explicit RecordingDebugFont(CallLog& log) : log_(log) {}
  void create() override { log_.push_back("font.create"); }
  // The base class answers false; here the font counts as ready from the start, even before
  // create().
  bool ready() const override { return true; }
  // The text is kept unchanged, including a trailing newline, which the expected line must then
  // contain too. It must not be null, as it is appended to a std::string.
  void print(const char* line) override { log_.push_back(std::string("font.print ") + line); }
  void draw() override { log_.push_back("font.draw"); }
  void release() override { log_.push_back("font.release"); }

private:
  CallLog& log_;
};

// Neither the argument of load() nor the statistics' values are logged, only that the calls came.
class RecordingSystemSounds final : public frame::SilentSystemSounds {
public:
  explicit RecordingSystemSounds(CallLog& log) : log_(log) {}
  void load(const std::string&) override { log_.push_back("sounds.load"); }
  void release() override { log_.push_back("sounds.release"); }
  void feedStatistics(float, const float[5]) override { log_.push_back("sounds.statistics"); }

private:
  CallLog& log_;
};

// The deletion and the closing have lines of their own, because the link is closed well before it
// is destroyed.
class RecordingVadel final : public frame::NoRemoteDebugLink {
public:
  explicit RecordingVadel(CallLog& log) : log_(log) {}
  ~RecordingVadel() override { log_.push_back("vadel.delete"); }
  void update(float) override { log_.push_back("vadel.update"); }
  void clearFrameFlag() override { log_.push_back("vadel.clearFlag"); }
  // Hands out a code once: with rebootCode at -5 the first call gives -5 and leaves 0, and the
  // next gives 0. The call itself is not logged.
  int takeRebootCode() override { return std::exchange(rebootCode, 0); }
  bool closeStep() override {
    log_.push_back("vadel.close");
    // Done at the first step, so a shutdown that polls until true logs a single line.
    return true;
  }
  int rebootCode = 0;

private:
  CallLog& log_;
};

// Start and shutdown succeed at the first call, so each adds one line however the caller polls;
// signing in gives 0.
class RecordingHiScore final : public frame::OfflineHiScoreService {
public:
  explicit RecordingHiScore(CallLog& log) : log_(log) {}
  int start(bool, const std::string&) override {
    log_.push_back("hiscore.start");
    return 1;
  }
  int signIn() override {
    log_.push_back("hiscore.signIn");
    return 0;
  }
  void update() override { log_.push_back("hiscore.update"); }
  bool shutdownStep(int) override {
    log_.push_back("hiscore.shutdown");
    return true;
  }

private:
  CallLog& log_;
};

// These overrides only log and do not call the base, so unlike the base class this double neither
// destroys responder contexts nor stops the content client.
class RecordingClient final : public frame::OfflineContentClient {
public:
  explicit RecordingClient(CallLog& log) : log_(log) {}
  void accountElapsed() override { log_.push_back("client.elapsed"); }
  void closeResponder() override { log_.push_back("client.closeResponder"); }
  void shutdown() override { log_.push_back("client.shutdown"); }
  void finalizeJson() override { log_.push_back("client.finalizeJson"); }

private:
  CallLog& log_;
};

// A test plays the dialog's part by setting the two public fields; the step methods log but change
// neither, so the state moves only when the test or reset() changes it.
class RecordingDialog final : public frame::ClosedCommonDialog {
public:
  explicit RecordingDialog(CallLog& log) : log_(log) {}
  void stateStep() override { log_.push_back("dialog.state"); }
  void openStep() override { log_.push_back("dialog.open"); }
  bool isOpen() const override { return open; }
  int state() const override { return dialogState; }
  void reset() override {
    log_.push_back("dialog.reset");
    // Without this the double would go on reporting a finished dialog after the reset. `open` is
    // left as it is.
    dialogState = 0;
  }
  void draw() override { log_.push_back("dialog.draw"); }
  void closeAndRelease() override { log_.push_back("dialog.close"); }
  bool open = false;
  int dialogState = 0;

private:
  CallLog& log_;
};

class RecordingFlStore final : public frame::EmptyFlSystemStore {
public:
  explicit RecordingFlStore(CallLog& log) : log_(log) {}
  void step() override { log_.push_back("fl.step"); }
  // True means saved, so polling ends after one "fl.save" line.
  bool saveStep() override {
    log_.push_back("fl.save");
    return true;
  }
  void remountExpansionPack() override { log_.push_back("fl.remount"); }
  void unmountExpansionPack() override { log_.push_back("fl.unmount"); }

private:
  CallLog& log_;
};

// Reports an existing engine, so calls meant for it can be logged.
class RecordingEngine final : public frame::EngineInstance {
public:
  explicit RecordingEngine(CallLog& log) : log_(log) {}
  bool exists() const override { return true; }
  void setProperty(const char* key, int64_t value) override {
    // Keys carry their own leading dot, hence lines such as "engine.property .paused=1".
    log_.push_back(std::string("engine.property ") + key + "=" + std::to_string(value));
  }
  void displayDebugText(const char* text, uint32_t) override { log_.push_back(std::string("engine.text ") + text); }
  void stepSingleFrame() override { log_.push_back("engine.singleFrame"); }
  void setClearColor(float r, float g, float b, float a) override {
    char text[64];
    // One decimal each, so 0.04 and 0 both read 0.0. The text is cut at 63 characters, should the
    // values be very large.
    std::snprintf(text, sizeof text, "engine.clearColor(%.1f,%.1f,%.1f,%.1f)", r, g, b, a);
    log_.push_back(text);
  }
  void applyRunSettings() override { log_.push_back("engine.runSettings"); }

private:
  CallLog& log_;
};

// Every service recording into `log`; the game engine is the null plug-in with its bind, unbind and
// world recorded.
inline frame::MainFrameServices recordingServices(CallLog& log) {
  // A service that is not replaced below stays as the program sets it up.
  frame::MainFrameServices services = frame::programServices();
  // A function, not an object: the GUI system comes into being when it is called, and `log` must
  // still exist then.
  services.makeGui = [&log] { return new RecordingGui(log); };
  services.moviePlayer = std::make_unique<RecordingMoviePlayer>(log);
  // The services own the doubles. Tests reach them by casting back from the interface, for example
  // to RecordingVfx, so a change of type here must be made in those casts too.
  services.vfx = std::make_unique<RecordingVfx>(log);
  services.overlays = std::make_unique<RecordingOverlays>(log);
  services.debugFont = std::make_unique<RecordingDebugFont>(log);
  services.systemSounds = std::make_unique<RecordingSystemSounds>(log);
  services.vadel = std::make_unique<RecordingVadel>(log);
  services.hiScore = std::make_unique<RecordingHiScore>(log);
  services.contentClient = std::make_unique<RecordingClient>(log);
  services.commonDialog = std::make_unique<RecordingDialog>(log);
  services.flStore = std::make_unique<RecordingFlStore>(log);
  services.engine = std::make_unique<RecordingEngine>(log);
  // The originals are copied first and captured by value; the new functions would otherwise call
  // themselves once they are assigned.
  auto bind = services.gameEngine.bind;
  auto unbind = services.gameEngine.unbind;
  services.gameEngine.bind = [&log, bind] {
    log.push_back("gameEngine.bind");
    return bind();
  };
  services.gameEngine.unbind = [&log, unbind](IGameEngine* engine) {
    log.push_back("gameEngine.unbind");
    unbind(engine);
  };
  // Replaced completely, unlike bind and unbind: the engine's own function is not called and its
  // argument is ignored.
  services.gameEngine.createWorld = [&log](IGameEngine*) {
    log.push_back("world.create");
    return std::unique_ptr<frame::World>(new RecordingWorld(log));
  };
  return services;
}

}  // namespace brisk::fw::testing
