/*
 * Answers the service interfaces with constant results that let a frame run on without waiting:
 * polled steps report true, connecting and starting give 1, and queries mostly say that nothing is
 * there. The classes add no data members. Two reach beyond themselves: the movie player creates
 * and releases the process's sound manager, and the content client ends responder contexts and the
 * server client. The recording doubles derive from several of these classes and override just the
 * calls they log, so a changed answer here also reaches the tests that use those.
 */
#pragma once

#include "brisk/fw/client/cliententry.h"
#include "brisk/fw/frame/mainframeservices.h"
#include "brisk/fw/frame/subframeservices.h"
#include "brisk/responder/responder.h"

namespace brisk::fw::frame {

// Test doubles of the services the main frame and its sub-frames drive: nothing is created or drawn,
// polled steps are done at once. Tests put them in the services where the real one is not what they
// look at.

// Plays no movie; creates and releases the real sound manager (no default provider, pool -1).
class SoundOnlyMoviePlayer : public MoviePlayer {
public:
  // May be called again: while a sound manager exists, nothing new is created.
  void create(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) override;
  void connectMovieManager() override {}
  void setQualityLevel(int) override {}
  void start(const std::string&, const std::string&) override {}
  void update() override {}
  void draw() override {}
  bool hasClip() const override { return false; }
  bool isPlaying() const override { return false; }
  bool playingFlag() const override { return false; }
  void setPlayingFlag(bool) override {}
  bool holdsFrameTexture() const override { return false; }
  // True even though there is no clip, so a caller that waits for the end of one goes on at once.
  bool clipDone() const override { return true; }
  void playClip() override {}
  void pauseClip() override {}
  void releaseClip() override {}
  void resize(int, int) override {}
  // Has to be called for the sound manager to go; this class declares no destructor that would
  // release it.
  void destroy() override;
};

// Reports effects and backdrop as off, and a fade returns without having changed anything.
// viewportOffset() is not overridden, so its answer is that of VfxManager unless a derived class
// gives one.
class NoVfxManager : public VfxManager {
public:
  void fadeToBlack(float) override {}
  void fadeFromBlack(float) override {}
  void setWorld(World*) override {}
  void setScreenSize(int, int) override {}
  void update(float) override {}
  bool enabled() const override { return false; }
  void drawPicture() override {}
  void clearFrameFlag() override {}
  bool backdropOn() const override { return false; }
  void drawBackdrop() override {}
  void drawEngineVfx(IGameEngine&) override {}
  void drawFade() override {}
  void releaseContexts() override {}
};

// No marks and no drawn cursor.
class NoOverlays : public Overlays {
public:
  // Reports success for whatever is asked, so a missing overlay resource cannot hold up a start.
  bool load(const std::string&, int, int, bool) override { return true; }
  bool cursorConfigured() const override { return false; }
  void update(float) override {}
  void touchesBegan(const int32_t*, const int32_t*, int32_t) override {}
  void drawMarks() override {}
  void drawTapAction() override {}
  void resize(int, int) override {}
  void release() override {}
};

class NoDebugFont : public DebugFont {
public:
  void create() override {}
  // Never ready, not even after create(); a double that wants to see printed lines overrides this
  // with true.
  bool ready() const override { return false; }
  void print(const char*) override {}
  void setScreenSize(int, int) override {}
  void draw() override {}
  void release() override {}
};

// Accepts loading, release and statistics in any order, as it keeps nothing between the calls.
class SilentSystemSounds : public SystemSounds {
public:
  void load(const std::string&) override {}
  void release() override {}
  void feedStatistics(float, const float[5]) override {}
};

// Counts as ready and connected without a connection being made. A reboot code of 0 asks for
// nothing, so this link never ends a frame's run.
class NoRemoteDebugLink : public VadelManager {
public:
  void update(float) override {}
  void clearFrameFlag() override {}
  int takeRebootCode() override { return 0; }
  bool closeStep() override { return true; }
  bool isReady() override { return true; }
  int connect(const std::string&, const std::string&) override { return 1; }
};

// Starting gives 1 although present() stays false: the start is complete, but there is no service
// to work with.
class OfflineHiScoreService : public HiScoreService {
public:
  int start(bool, const std::string&) override { return 1; }
  bool present() const override { return false; }
  int signIn() override { return 0; }
  void update() override {}
  bool shutdownStep(int) override { return true; }
};

class OfflineContentClient : public ContentClient {
public:
  void createAllocator() override {}
  void initializeClient(::purchase::IPurchaseApplication&, int) override {}
  void initializeJson() override {}
  void accountElapsed() override {}
  // -1 cannot be a number of bytes, so it stays distinct from a tracked total of 0.
  int64_t trackedJsonBytes() const override { return -1; }
  // Destroys every live responder context (their workers end).
  void closeResponder() override { responder::destroyResponderContext(nullptr); }
  // Stops the server content client when it was started (its worker ends, its socket closes).
  void shutdown() override { client::stopClient(); }
  void finalizeJson() override {}
};

// Opens no dialog; no version check, so no quality override.
class ClosedCommonDialog : public CommonDialog {
public:
  void clearPending() override {}
  void noteTap() override {}
  void stateStep() override {}
  void openStep() override {}
  bool isOpen() const override { return false; }
  int state() const override { return 0; }
  void reset() override {}
  void draw() override {}
  void closeAndRelease() override {}
  void noteSuspend(int64_t) override {}
  void resumeCheck() override {}
  // Writes both outputs, so the caller's variables are set even though there is no override.
  void qualityOverride(int& count, int& level) const override { count = level = 0; }
};

// Nothing is stored, and a save is complete at its first step, so a shutdown that waits for it
// moves on.
class EmptyFlSystemStore : public FlSystemStore {
public:
  void step() override {}
  bool saveStep() override { return true; }
  void remountExpansionPack() override {}
  void unmountExpansionPack() override {}
};

// A menu API that opens nothing: ready and done at once, no dialog opens.
class NoMenuApi : public MenuApi {
public:
  bool initialize() override { return true; }
  bool finalize() override { return true; }
  void update(float) override {}
  void registerLoadedMenu(mk::gui::GuiMenu*) override {}
  // The calls that open something all give 0, and hasOpenMenuObject() stays false after them.
  int openPadConfig() override { return 0; }
  bool hasOpenMenuObject() const override { return false; }
  int openMessageDialog(const nutmeg::NmQID&) override { return 0; }
  int openConfirmDialog(const nutmeg::NmQID&) override { return 0; }
  int openChoiceDialog(const nutmeg::NmQID&) override { return 0; }
  int openInputDialog(const nutmeg::NmQID&, const std::string&) override { return 0; }
  int openMessageDialogText(const std::string&) override { return 0; }
  int openConfirmDialogText(const std::string&) override { return 0; }
  int openChoiceDialogText(const std::string&, bool) override { return 0; }
  int openInputDialogText(const std::string&, const std::string&) override { return 0; }
  int openCodeDialog(int) override { return 0; }
  int openCodeDialogA(int) override { return 0; }
  int openCodeDialogB(int) override { return 0; }
  // Does not look at its argument: a result asked for with the 0 that the open calls gave is -1,
  // and the text below is empty.
  int getDialogResult(int) override { return -1; }
  std::string getDialogText(int) override { return {}; }
  void closeDialog(int) override {}
};

}  // namespace brisk::fw::frame
