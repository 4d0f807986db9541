#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brisk/fw/client/purchaseapplication.h"
#include "brisk/fw/frame/externalaccountmanager.h"
#include "brisk/fw/frame/framebase.h"
#include "brisk/fw/frame/mainconfig.h"
#include "brisk/fw/frame/mainframeinput.h"
#include "brisk/fw/frame/mainframeservices.h"
#include "brisk/fw/frame/standby/hiscoresigner.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/io/gamepadmanager.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/util/conductor.h"
#include "mkmedia/soundresource.h"

namespace brisk::fw::util {
class SystemConfig;
}
namespace brisk::fw::frame {

// One entry of the resident data file the main frame loads whole at start: a byte range of its
// in-memory copy, valid while the main frame keeps that copy.
struct ResidentEntry {
  const uint8_t* data = nullptr;
  int32_t size = 0;
};

// What the framework services read of the main frame. The application shell implements it; tests
// install a double. Reached through getMainFrame(), which is empty before the main frame is created
// and after it is released.
class IMainFrame {
public:
  virtual ~IMainFrame() = default;

  // The data folder: the full path of the working folder followed by "/data", forward slashes. The
  // root of the framework's root-relative paths ("/root/ssl" lies under it). Lives as long as the
  // main frame.
  virtual const char* getWorkDirectoryCStr() const = 0;
  // The server environment the program runs against ("rel", "stg", "dev"); it names the save file.
  virtual std::string getEnvironmentName() const = 0;
  // The folder of the player's own files (saves), forward slashes.
  virtual std::string getPlayerFolder() const = 0;
  // The current language index: 0 "jp", 1 "us", 2 "en", 3 "fr", 4 "it", 5 "de", 6 "es", 7 "ko",
  // 8 "ch", 9 "ck", 10 "ru".
  virtual int getLanguageIndex() const = 0;
  // The resident entry of that exact name (case-sensitive, whole name), or null. A frame that has
  // loaded no resident data finds nothing.
  virtual const ResidentEntry* findResident(const char* /*name*/) const { return nullptr; }
  // The system dialog state the main frame polls: 0 none, 1 a common dialog is open, 2 a second kind
  // of system dialog is pending. A frame without system dialogs has none.
  virtual int getCommonDialogMode() const { return 0; }
  virtual void setCommonDialogMode(int /*mode*/) {}
  // Closes the open common dialog without calling its result callback.
  virtual void closeCommonDialog() {}
  // Drops the pending dialog and its state.
  virtual void resetCommonDialog() {}
};

std::shared_ptr<IMainFrame> getMainFrame();
// Installs the process-wide main frame (empty to release it).
void setMainFrame(std::shared_ptr<IMainFrame> frame);

class ResidentFile;
class MainFrame;

// What the conductor's reply sets in the main frame (written by the version checker).
struct ServerSettings {
  int specialAttributes = 0;
  std::string gameHost, gameProtocol;
  int gamePort = 0;
  std::string webHost, webProtocol;
  uint16_t webPort = 0;
  int hardwareClass[2] = {0, 0};
  std::string obbUrl, obbDevUrl;
};

// Everything after start-up runs inside the main frame: it runs one sub-frame at a time through a
// fixed lifecycle, does the framework's per-frame work around it and removes the services in order at
// shutdown. Its input half (input()) takes the window's input. Process-wide singleton; everything
// but the raw input entry points runs on the render thread.
class MainFrame final : public FrameBase,
                        public purchase::IPurchaseApplication,
                        public mk::sound::ISoundResourceProvider,
                        public IMainFrame,
                        public io::IGamePadHost,
                        public IMainFrameInputHost {
public:
  static constexpr int kWindowless = 4;     // start flag: no GUI, no game pad, no engine drawing
  static constexpr int kQuitCode = -11304;  // the update's result after a quit request
  // Polls of the sub-frame driver in one call (see runSubFrame).
  static constexpr int kPollsPerCall = 64;

  static void createInstance(int width, int height, int flags);
  // The same over the services given (tests, and programs that bring their own).
  static void createInstance(int width, int height, int flags, MainFrameServices services);
  static std::shared_ptr<MainFrame> getInstance();
  static void releaseInstance();

  // The services as given (createInstance without them gives the program's).
  MainFrame(int width, int height, int flags, MainFrameServices services);
  ~MainFrame() override;

  void setCommandLine(int argc, char** argv);
  const std::vector<std::string>& commandLine() const { return commandLine_; }

  // ---- frame operations ----
  bool isPaused() const override;
  int onInitialize(float frameTime) override;
  int onUpdate(float frameTime) override;
  using FrameBase::onDraw;
  void onDraw() override { onDraw(0, 0, 0); }
  // The three values go to the game engine's pre-draw unchanged.
  void onDraw(uintptr_t first, uintptr_t second, uintptr_t third);
  int onPostDraw();
  int onFinalize(float frameTime) override;
  void onNotify() override;
  void onSuspend() override;
  void onResume() override;

  // ---- sub-frames ----
  // One call per engine frame for the current kind: 0 while the sub-frame is made, runs or is torn
  // down; above 0 its result once it is gone (1 for a result of 0); below 0 a failure or kQuitCode.
  int runSubFrame(int32_t kind, float frameTime);
  int createSubFrame(int32_t kind, float frameTime);
  int destroySubFrame(float frameTime);
  // The driver and the choice of the next kind; a negative result becomes the result code.
  int switchSubFrame(float frameTime);
  // Started and leaving bytes of the frames below the main frame.
  void trackSubFrames();
  void queueFrameCall(FrameBase* frame, std::function<bool(FrameBase*)> call);
  void runFrameCalls();
  void setSubFrameFactory(SubFrameKind kind, SubFrameFactory factory);
  int32_t currentKind() const { return kind_; }
  // The GUI's mouse-as-pad hover runs this frame (off while the pad configuration runs).
  bool padHoverThisFrame() const { return padHoverThisFrame_; }
  void requestQuit() { finishRequested = 1; }
  // A quit after which the program ends with `status` (an unattended run's result).
  void requestQuit(int status) {
    exitStatus_ = status;
    finishRequested = 1;
  }
  int exitStatus() const { return exitStatus_; }

  // ---- resolution (held while the platform functions' resolution hold is set) ----
  void onResolutionUpdated(int width, int height);
  void applyResolution(int x, int y, int width, int height);
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }

  // ---- per-frame values ----
  void playMovie(const std::string& path, const std::string& parameters);
  // A movie was started and has not ended yet.
  bool movieActive() const { return moviePlaying_; }
  void setFrameStartStamp(int64_t steadyNanoseconds) { frameStartStamp_ = steadyNanoseconds; }
  void measureRenderTime();
  float renderTime() const { return renderTime_; }
  void advanceElapsed();
  int64_t elapsedMilliseconds() const { return elapsedMs_; }
  int32_t frameCount() const { return frameCount_; }
  float accumulatedTime() const { return accumulatedTime_; }
  void setPausedByte(bool on) override { paused = on ? 1 : 0; }
  void setWorldFreeze(bool on) { worldFreeze_ = on; }
  void setCursorInside(bool inside) { cursorInside_ = inside; }
  bool cursorInside() const { return cursorInside_; }
  bool initialized() const { return initialized_; }
  int resultCode() const { return resultCode_; }
  int32_t tickMode() const { return input_->tickMode(); }
  float guiTimeScale() const { return guiTimeScale_; }
  bool guiSetUp() const { return guiSetUp_; }
  // The GUI system and the framework's own manager while the GUI is set up, else null.
  mk::gui::GuiSystem* gui() const { return gui_; }
  mk::gui::GuiManager* guiManager() const { return guiManager_; }
  // The GUI system's viewport offset follows the VFX manager's (before each draw).
  void applyGuiViewportOffset();
  // Makes (when none exists) and sets up the GUI system and the framework's manager; once, and not
  // without a window.
  void setUpGui();
  bool windowlessMode() const { return (flags_ & kWindowless) != 0; }

  // ---- start-up values ----
  MainConfig& config() { return config_; }
  // The parsed "brisk.config".
  util::SystemConfig& configFile() const { return *configFile_; }
  const MainConfig& config() const { return config_; }
  const std::string& environment() const { return environment_; }
  bool releaseBuild() const { return release_; }
  bool storeBuild() const { return storeBuild_; }
  const std::string& projectName() const { return projectName_; }
  const std::string& projectShortName() const { return projectShortName_; }
  const std::string& applicationIdentifier() const { return applicationId_; }
  const std::string& buildString() const { return buildString_; }
  const std::string& versionLabel() const { return versionLabel_; }
  void buildVersionLabel();
  const std::string& programDirectory() const { return programDirectory_; }
  const std::string& dataRoot() const { return dataRoot_; }
  const std::string& patchDirectory() const { return patchDirectory_; }
  const std::string& patchRoot() const { return patchRoot_; }
  const std::string& platformName() const { return platformName_; }
  const std::string& patchPlatform() const { return patchPlatform_; }
  const std::string& languageCodeText() const { return languageCode_; }
  int languageInUse() const { return languageInUse_; }
  int languageRequested() const { return languageRequested_; }
  const std::string& hiScoreConfiguration() const { return hiScoreConfig_; }
  int memoryLevel() const { return memoryLevel_; }
  bool lowTexture() const { return lowTexture_; }
  int timeZoneBias() const { return timeZoneBias_; }
  bool mousePadFlag() const { return mousePad_; }
  bool autoSwitchFlag() const { return autoSwitch_; }
  bool isOfflineApplication() const { return offline_; }
  // This platform reports itself offline; tests of the version check and the patch run turn it off.
  void setOfflineApplication(bool on) { offline_ = on; }
  // Not offline and the "enable_patch" switch on.
  bool isPatchEnabled() const { return !offline_ && config_.enablePatch; }

  // ---- what the version check and the patch steps use ----
  ServerSettings& serverSettings() { return serverSettings_; }
  // 999999999, and 15 once the version text was composed again after a boot choice.
  int queryNumber() const { return queryNumber_; }
  // The contents of "dep.dat" beside the program ("" without it).
  const std::string& applicationVersionText() const { return applicationVersion_; }
  void setApplicationVersionText(std::string text) { applicationVersion_ = std::move(text); }
  const std::string& machineModel() const { return deviceInfo_.machineModel; }
  void setMachineModel(std::string model) { deviceInfo_.machineModel = std::move(model); }
  // Free bytes on the working folder's file system (0 when unknown).
  int64_t freeDiskSpace() const;
  // While set, the per-frame update of the waiting and networking marks is skipped.
  void setBusyMarksHidden(bool hidden) { busyMarksHidden_ = hidden; }
  bool busyMarksHidden() const { return busyMarksHidden_; }
  // Bit 2 a patch movie plays, bit 4 a patch slideshow runs.
  void setPresentationFlags(uint32_t mask, bool on) { presentationFlags_ = on ? presentationFlags_ | mask : presentationFlags_ & ~mask; }
  uint32_t presentationFlags() const { return presentationFlags_; }
  // The two numeric settings the patch sub-frame saves, changes and restores.
  int64_t savedSetting64 = 5000;
  int32_t savedSetting32 = 0;
  // The hardware class to the quality: the low-end flag and the movie player's level.
  void applyHardwareClass();
  bool lowEndDevice() const { return lowEnd_; }
  int movieQualitySetting() const { return movieQuality_; }
  // The quality level (from the memory level, or the version checker's override) to the GUI, the
  // movie player and the engine.
  void applyQuality();

  // The advertising service's start-up record (set up once, by the logo sub-frame).
  struct AdManagerRecord {
    bool initialized = false;
    bool nonRelease = false;
  };
  AdManagerRecord& adManager() { return adManager_; }
  HiScoreSigner& hiScoreSigner() { return hiScoreSigner_; }

  // The language in use and the one asked for, from the system's language, the configured one (-1
  // none) and the supported list (ended by a value of 11 or more).
  static void chooseLanguage(int systemLanguage, int configured, const int* supported, int& inUse,
                             int& requested);

  // ---- neighbours ----
  MainFrameInput& input() { return *input_; }
  MainFrameServices& services() { return services_; }
  // The conductor the standby and the version check query; its responder context is cleared when
  // the responder contexts are destroyed at finalise.
  util::Conductor& conductor() { return conductor_; }
  IGameEngine* gameEngine() const { return gameEngine_; }
  World* world() const { return world_.get(); }
  // How the cursor is moved in mouse-pad mode (the window's warp, posted to its thread).
  void setCursorWarp(std::function<void(int32_t, int32_t)> warp) { cursorWarp_ = std::move(warp); }
  // Process-wide counts of suspends not yet resumed: 0 read by the system sounds, 1 by the scene sounds.
  static int suspendCount(int which);

  // ---- answers for other parts of the program (mainframequeries.cpp) ----
  // Where a sound resource's file lies: the hashed path (under "sound/tr", named by the MD5 of the
  // name's first part) or the plain path (the name under the data root).
  std::string soundPathFor(const mk::sound::SoundResourceId& id, bool hashed) const;
  std::string errorSoundPath() const { return dataRoot_ + "/.brisk/sound/se/03_error.kwd"; }
  // The per-user folder: the data root, or in the store build a folder named by the platform's
  // service and the player's id. Decided once per initialise.
  const std::string& userDirectory() const;
  std::string makeUserDirectory(const std::string& name, const std::string& id) const;
  void setContentServerAddress(const char* host, int port);
  const std::string& contentServerAddress() const { return contentServerAddress_; }
  // The content server address, or the configuration's override in debug mode.
  std::string serverAddress() const;
  void setExpansionDirectory(const std::string& path);
  const std::string& expansionDirectory() const { return expansionDirectory_; }
  void mountExpansionPack();
  void unmountExpansionPack();
  // Opens the GUI's web view (when a GUI exists) with the callback that hears its events; a callback
  // of an earlier page hears nothing more. Always 0.
  int openWebView(const std::string& url, mk::gui::GuiWebViewCallback events);
  // The last page opened has reported its view closed.
  bool webViewDone() const { return webViewDone_; }
  // The account link and transfer flows, stepped every frame.
  ExternalAccountManager& accountManager() { return accountManager_; }

  // ---- ISoundResourceProvider: the hashed path, else the plain path, else the error sound ----
  int getSize(const mk::sound::SoundResourceId& id) override;
  int readData(const mk::sound::SoundResourceId& id, int offset, unsigned char* buffer, int size) override;

  // ---- IPurchaseApplication ----
  void getAppVersion(char* buffer, int length) override;
  void getWorkDirectory(char* buffer, int length) override;
  void getUserDirectory(char* buffer, int length) override;
  void getServerAddress(char* buffer, int length) override;
  const char* getProjectShortName() override { return projectShortName_.c_str(); }
  const char* getAppIdentifier() override { return applicationId_.c_str(); }
  const char* getServerEnvironment() override { return environment_.c_str(); }
  void printLog(const char* format, ...) override;
  int getFileMode() override { return 0700; }
  int getOptionValue() override { return 0; }
  bool isLegacyMode() override { return false; }

  // ---- IMainFrame ----
  const char* getWorkDirectoryCStr() const override { return dataRoot_.c_str(); }
  std::string getEnvironmentName() const override { return environment_; }
  std::string getPlayerFolder() const override;
  int getLanguageIndex() const override { return languageInUse_; }
  const ResidentEntry* findResident(const char* name) const override;
  int getCommonDialogMode() const override { return dialogState_; }
  void setCommonDialogMode(int mode) override { dialogState_ = mode; }
  void closeCommonDialog() override;
  void resetCommonDialog() override;

  // ---- IMainFrameInputHost ----
  bool offerToSubFrames(const io::hid::HidEvent& event) override;
  void stepSingleFrame() override;
  void onTouchesBeganOverlays(const int32_t* x, const int32_t* y, int32_t count) override;
  void onDebugCameraInput(const io::hid::HidEvent& event) override;

  // ---- IGamePadHost ----
  void screenSize(int32_t& width, int32_t& height) const override;
  void warpCursor(int32_t dx, int32_t dy) override;
  bool acceptsMouseInput() const override;
  void pointerPosition(int32_t& x, int32_t& y) const override;
  void wheelInput(int32_t step) override;

private:
  // One frame's two-phase resolution notification: changing (old size) until non-zero, then changed
  // (new size). A negative answer also ends it.
  struct ResizeRequest {
    int32_t state;
    int32_t oldWidth, oldHeight, newWidth, newHeight;
    int step(FrameBase& frame);
  };
  void applyEnvironment();
  int runSubFrameStep(int32_t kind, float frameTime);
  int finalizeStep();
  void afterSubFrame(int r);
  void afterDebugTop(int r);
  void notifyResolution(FrameBase* frame, int oldWidth, int oldHeight, int newWidth, int newHeight);
  // Destroys the framework's manager and finalises the GUI system.
  void tearDownGui();
  // The cursor to the GUI: on with the overlays' cursor while one is configured and `enable`.
  void setGuiCursor(bool enable);
  void updateMovie(bool pausedNow, float frameTime);
  void printDebugLines();
  void loadConfig();
  void prepareKeyTables();

  int32_t width_, height_, flags_;
  int32_t initStep_ = 0, finalizeStep_ = 0;
  int32_t resultCode_ = 0;
  int exitStatus_ = 0;
  bool initialized_ = false;
  MainFrameServices services_;
  util::Conductor conductor_;
  SubFrameFactory factories_[kSubFrameKindCount];
  int32_t kind_ = 0;
  bool padHoverThisFrame_ = true;
  std::map<FrameBase*, std::deque<std::function<bool(FrameBase*)>>> frameCalls_;
  std::vector<std::string> commandLine_;

  std::string programDirectory_, dataRoot_, patchDirectory_, patchRoot_;
  std::string environment_;
  bool release_ = false, storeBuild_ = false;
  std::string projectName_, projectShortName_, applicationId_;
  std::string buildString_, versionLabel_;
  std::string platformName_, patchPlatform_, languageCode_;
  std::string hiScoreConfig_;
  DeviceInfo deviceInfo_;
  int memoryLevel_ = 0;
  bool lowTexture_ = false;
  float guiTimeScale_ = 1.0f;
  bool mousePad_ = true, autoSwitch_ = true, offline_ = true;
  ServerSettings serverSettings_;
  int queryNumber_ = 999999999;
  std::string applicationVersion_;
  bool busyMarksHidden_ = false;
  uint32_t presentationFlags_ = 0;
  bool lowEnd_ = false;
  int movieQuality_ = 0;
  int timeZoneBias_ = 0;
  int languageInUse_ = 0, languageRequested_ = -1;
  MainConfig config_;
  std::unique_ptr<util::SystemConfig> configFile_;

  int32_t frameCount_ = 0;
  float accumulatedTime_ = 0.0f;
  int64_t frameStartStamp_ = 0;
  float renderTime_ = 0.0f;
  int64_t elapsedMs_ = -1, elapsedStamp_ = 0;
  bool resolutionPending_ = false;
  int32_t pendingWidth_ = 0, pendingHeight_ = 0;
  int32_t screenX_ = 0, screenY_ = 0;
  bool moviePlaying_ = false, movieStarted_ = false;
  float movieVolume_ = 1.0f;
  bool guiSetUp_ = false;
  mk::gui::GuiSystem* gui_ = nullptr;
  mk::gui::GuiManager* guiManager_ = nullptr;
  int dialogState_ = 0;
  bool worldFreeze_ = false, cursorInside_ = false;

  mutable std::string userDirectory_;  // empty until asked for after an initialise
  std::string contentServerAddress_, expansionDirectory_;
  mk::gui::GuiWebViewCallback webViewEvents_;
  bool webViewDone_ = false;
  ExternalAccountManager accountManager_;

  io::GamePadManager* gamePad_ = nullptr;
  IGameEngine* gameEngine_ = nullptr;
  std::unique_ptr<World> world_;
  std::unique_ptr<ResidentFile> resident_;
  std::unique_ptr<MainFrameInput> input_;
  std::function<void(int32_t, int32_t)> cursorWarp_;
  AdManagerRecord adManager_;
  HiScoreSigner hiScoreSigner_;
};

class IRunnableMainFrame;
// Creates the main frame singleton (when missing) and hands it out as the program's run drives it;
// MainFrame::releaseInstance drops it again.
std::shared_ptr<IRunnableMainFrame> createRunnableMainFrame(int width, int height, int flags);

// The process-wide working folder, chosen by the program's entry before anything else runs and
// readable while no main frame exists. Any length is kept whole; true when it was taken.
bool setWorkingFolder(std::string_view folder);
std::string workingFolder();

// The debug switch: off at start; the main frame sets it from its configuration. Assertion reports
// are silent while it is off.
bool debugSwitch();
void setDebugSwitch(bool on);

}  // namespace brisk::fw::frame
