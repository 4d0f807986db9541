// The main frame's per-frame work (update, draw, post-draw), resolution changes, suspend and resume,
// and the finalise step machine that removes the services in order.

#include <cstdio>

#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/standby/subframestandby.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/gameengine.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/net/servicelibraries.h"
#include "gui/core/guisystem.h"
#include "mkmedia/soundmanager.h"
#include "gui/nutmeg/nmdwapi.h"
#include "platform/os/clock.h"

namespace brisk::fw::frame {
namespace {

constexpr int kMovieCategory = 3;
// How long one finalise poll waits for a service's thread to end (about one poll interval): the
// database worker, the hi-score worker and the sound library's threads (one after another) each end
// within a few milliseconds of being asked, so the step goes on as soon as one has, rather than at
// the next poll.
constexpr int kThreadEndWaitMs = 15;

}  // namespace

// A dialog pauses only in state 2, the state in which onPostDraw draws it; in state 1, which
// onUpdate polls through openStep, the frame keeps running.
bool MainFrame::isPaused() const { return paused != 0 || dialogState_ == 2; }

// The counter is read as nanoseconds, so a step of 16700000 adds 16 milliseconds. The stamp moves
// on with each call, which keeps an interval from being counted twice.
void MainFrame::advanceElapsed() {
  const int64_t now = platform::os::performanceCounter();
  elapsedMs_ += (now - elapsedStamp_) / 1000000;
  elapsedStamp_ = now;
}

// The result is in seconds, by way of whole microseconds: 8333000 counter units give 8333, then
// 0.008333. A start stamp that is not before now gives 0.
void MainFrame::measureRenderTime() {
  const int64_t now = platform::os::performanceCounter();
  renderTime_ = frameStartStamp_ < now ? float((now - frameStartStamp_) / 1000) / 1000000.0f : 0.0f;
}

// This only hands the clip to the player and raises moviePlaying_; updateMovie starts the playback
// and lowers the flag again.
void MainFrame::playMovie(const std::string& path, const std::string& parameters) {
  if (!services_.moviePlayer) return;
  services_.moviePlayer->start(dataRoot_ + "/" + path, parameters);
  moviePlaying_ = true;
}

void MainFrame::printDebugLines() {
  char line[128];
  std::snprintf(line, sizeof line, "MAIN %s", subFrameLabel(kind_));
  services_.debugFont->print(line);
  const io::hid::HidSys* hid = io::hid::HidSys::instance();
  // Without a HidSys the count and the coordinates read as 0, so the line is still printed, as
  // MOUSE <0,0>.
  const int touches = hid ? hid->activeTouchCount() : 0;
  const auto x = [hid](int slot) { return hid ? hid->activeX(slot) : 0; };
  const auto y = [hid](int slot) { return hid ? hid->activeY(slot) : 0; };
  if (touches <= 0)
    std::snprintf(line, sizeof line, "MOUSE <%d,%d>\n", x(0), y(0));
  else if (touches == 1)
    std::snprintf(line, sizeof line, "TOUCH <%d,%d>\n", x(0), y(0));
  else
    std::snprintf(line, sizeof line, "TOUCH <%d,%d><%d,%d>\n", x(0), y(0), x(1), y(1));
  services_.debugFont->print(line);
  std::snprintf(line, sizeof line, "CPU LEVEL %d MEMORY LEVEL %d\n", 0, memoryLevel_);
  services_.debugFont->print(line);
}

// moviePlaying_ covers the whole request and movieStarted_ the clip that was set playing. A
// request whose clip is missing before the start is dropped. A clip that is there but already
// playing is left alone until a later update.
void MainFrame::updateMovie(bool pausedNow, float frameTime) {
  MoviePlayer& player = *services_.moviePlayer;
  if (!pausedNow) player.advance(frameTime);
  if (!moviePlaying_) return;
  if (!pausedNow)
    if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance())
      sound->setCategoryVolume(mk::sound::SoundCategory(kMovieCategory), movieVolume_);
  if (!movieStarted_) {
    if (player.hasClip() && !player.isPlaying()) {
      player.playClip();
      player.setPlayingFlag(true);
      movieStarted_ = true;
    } else if (!player.hasClip()) {
      moviePlaying_ = false;
      return;
    }
  } else if (!player.holdsFrameTexture() && (!player.playingFlag() || !player.hasClip() || player.clipDone())) {
    // The release waits until the player holds no frame texture, even when the clip is done,
    // because the texture may still be in use for drawing.
    player.releaseClip();
    movieStarted_ = false;
  }
  // If the player still has a clip after a release, moviePlaying_ stays set and a later update can
  // start that clip.
  if (!movieStarted_ && !player.hasClip()) moviePlaying_ = false;
}

// Input and services come first, then the sub-frame, the dialog, the world and engine, the GUI and
// the movie. The result is 0 unless switchSubFrame fails.
int MainFrame::onUpdate(float frameTime) {
  input_->applyQueuedInput();
  // Takes up the size that onResolutionUpdated put aside during a hold. Only the last size is
  // kept, so several changes in one hold are applied as one.
  if (!isResolutionHold() && resolutionPending_) {
    resolutionPending_ = false;
    onResolutionUpdated(pendingWidth_, pendingHeight_);
  }
  if (services_.engine->exists()) {
    char label[64];
    std::snprintf(label, sizeof label, "[APPVER] %s", versionLabel_.c_str());
    services_.engine->displayDebugText(label, 0xFFFFFFFFu);
  }
  hiScoreSigner_.step(*services_.hiScore);
  accountManager_.update();
  services_.hiScore->update();
  services_.contentClient->accountElapsed();
  advanceElapsed();
  services_.commonDialog->stateStep();

  if (services_.vadel) {
    services_.vadel->update(frameTime);
    services_.vadel->clearFrameFlag();
    // When the chain's last frame is the running child, runSubFrameStep sees the request before it
    // updates the child again. The code in result is then what the teardown hands to
    // afterSubFrame, unless a quit is asked for.
    if (const int reboot = services_.vadel->takeRebootCode(); reboot != 0) {
      lastInChain()->finishRequested = 1;
      result = reboot;
    }
  }
  const float third = 0.0f, updateTime = 0.0f;
  const float statistics[5] = {updateTime, renderTime_, third, third > 0.0f ? 1.0f / third : 0.0f,
                               updateTime + renderTime_ > 0.0f ? 1.0f / (updateTime + renderTime_) : 0.0f};
  services_.systemSounds->feedStatistics(frameTime, statistics);

  if (gamePad_) gamePad_->update(frameTime);
  ++frameCount_;
  accumulatedTime_ += frameTime;
  if (io::hid::HidSys* hid = io::hid::HidSys::instance()) hid->update();

  bool pausedNow = isPaused();
  // The update callbacks run twice: here with false, before the sub-frames, and with true near the
  // end, with the pause state read again.
  input_->callbacks().runUpdate(false, pausedNow, frameTime);
  const bool debugText = config_.dispDebugString && config_.dispDebugMode == 1;
  services_.engine->setProperty(".displayDebugText", debugText ? 1 : 0);
  services_.engine->setProperty(".paused", pausedNow ? 1 : 0);
  services_.engine->setProperty(".isDeltaTickFixed", input_->tickMode() != 0 ? 1 : 0);
  if (debugText) printDebugLines();

  // The pause, a dialog's included, is passed down the chain before the sub-frame runs. The main
  // frame's own byte is not written here: runSubFrameStep tests it, and would stop updating the
  // child under a dialog.
  for (FrameBase* frame = child; frame; frame = frame->child) frame->paused = pausedNow ? 1 : 0;
  // A failure skips the rest of the update. switchSubFrame has already stored it in resultCode_,
  // which the last finalise step returns.
  if (const int r = switchSubFrame(frameTime); r < 0) return r;
  // Tracking goes before the calls, so a frame that started in this update has its resolution call
  // queued and tried at once.
  trackSubFrames();
  runFrameCalls();

  services_.flStore->step();
  if (dialogState_ == 1) {
    services_.commonDialog->openStep();
    dialogState_ = services_.commonDialog->isOpen() ? 1 : 0;
  } else if (dialogState_ == 2) {
    // The two tests follow each other, so a reset that brings the dialog to state 0 at once ends
    // the pause in this same update.
    if (services_.commonDialog->state() == 2) services_.commonDialog->reset();
    if (services_.commonDialog->state() == 0) dialogState_ = 0;
  }
  services_.overlays->update(frameTime);
  input_->runRemoteKeys();
  if (const int64_t bytes = services_.contentClient->trackedJsonBytes(); bytes >= 0) {
    char line[64];
    std::snprintf(line, sizeof line, "OPENSSL %lld/%d ", (long long)bytes, 2097152);
    services_.debugFont->print(line);
  }

  // The state may have changed with the dialog.
  pausedNow = isPaused();
  // The world's speed scales only its objects and the engine: at 0.5 a frame of 0.016 counts as
  // 0.008 for them. Sub-frames, VFX, GUI and movie get the plain frame time.
  const float worldSpeed = world_ ? world_->speed() : 1.0f;
  if (world_) {
    // The debug camera moves even while the game is paused or the world frozen. Another camera is
    // updated after the objects, so that it sees their new positions, and stands still with them.
    const bool debugCamera = world_->debugCameraCurrent();
    if (debugCamera) world_->updateCamera();
    if (!pausedNow && !worldFreeze_) {
      world_->updateObjects(frameTime * worldSpeed);
      if (!debugCamera) world_->updateCamera();
    }
  }
  if (gameEngine_ && !pausedNow && !worldFreeze_) gameEngine_->update(frameTime * worldSpeed);
  if (!pausedNow) services_.vfx->update(frameTime);
  if (guiSetUp_ && !pausedNow) {
    const io::hid::HidSys* hid = io::hid::HidSys::instance();
    // switchSubFrame set padHoverThisFrame_ earlier in this update, so the dispatch has to stay
    // after it.
    input_->dispatchGuiInput(*gui_, {frameTime, guiTimeScale_, cursorInside_,
                                              hid ? hid->activeTouchCount() : 0, padHoverThisFrame_});
  }
  input_->callbacks().runUpdate(true, pausedNow, frameTime);
  updateMovie(pausedNow, frameTime);
  if (gamePad_ && gamePad_->isActive()) gamePad_->endFrame();
  return 0;
}

namespace {

// The GUI's draw pass of the main frame's screen, and the drawing viewport back to the whole screen.
void drawGuiPass(mk::gui::GuiSystem* gui, int32_t pass, int width, int height) {
  gui->draw(uint32_t(pass), nullptr);
  nutmeg::NmDwApi::setViewport(0, 0, width, height);
}

}  // namespace

// Later calls draw over earlier ones: GUI pass -1, the frames' backgrounds, the engine, GUI pass
// 0, the frames from outermost to innermost, then the movie. onPostDraw goes on with passes 2 to
// 4.
void MainFrame::onDraw(uintptr_t first, uintptr_t second, uintptr_t third) {
  // The first finalise step clears initialized_, which ends this part before releaseContexts is
  // called on the VFX.
  if (initialized_) {
    if (gameEngine_ && services_.vfx->enabled()) gameEngine_->onPreDraw(first, second, third);
    services_.vfx->drawPicture();
    nutmeg::NmDwApi::flush();
  }
  if (guiSetUp_) drawGuiPass(gui_, -1, width_, height_);
  for (FrameBase* frame = child; frame; frame = frame->child) frame->onDrawBackground();
  // The flushes on both sides of the engine's draw keep the queued drawing in its place below and
  // above the engine's picture.
  nutmeg::NmDwApi::flush();
  if (gameEngine_) gameEngine_->draw();
  nutmeg::NmDwApi::flush();
  if (guiSetUp_) drawGuiPass(gui_, 0, width_, height_);
  for (FrameBase* frame = child; frame; frame = frame->child) frame->onDraw();
  if (moviePlaying_) services_.moviePlayer->draw();
}

int MainFrame::onPostDraw() {
  if (!initialized_) return 1;
  services_.vfx->clearFrameFlag();
  if (services_.vfx->backdropOn()) services_.vfx->drawBackdrop();
  if (guiSetUp_) drawGuiPass(gui_, 2, width_, height_);
  if (dialogState_ == 2) services_.commonDialog->draw();
  if (gameEngine_) {
    gameEngine_->postDraw();
    if (services_.vfx->enabled()) services_.vfx->drawEngineVfx(*gameEngine_);
  }
  if (guiSetUp_) drawGuiPass(gui_, 3, width_, height_);
  // The fade covers everything up to GUI pass 3; the marks, pass 4, the tap action and the debug
  // font stay visible over it.
  services_.vfx->drawFade();
  services_.overlays->drawMarks();
  if (guiSetUp_) {
    // This pass does not go through drawGuiPass because present has to come between the draw and
    // the return to the full viewport.
    gui_->draw(4, nullptr);
    gui_->present();
    nutmeg::NmDwApi::setViewport(0, 0, width_, height_);
  }
  services_.overlays->drawTapAction();
  input_->clearPendingScreenshotName();
  if (services_.debugFont->ready()) services_.debugFont->draw();
  return 1;
}

void MainFrame::onResolutionUpdated(int width, int height) {
  logPrintf("<MainFrame::onResolutionUpdated(%d,%d)>", width, height);
  if (isResolutionHold()) {
    resolutionPending_ = true;
    pendingWidth_ = width;
    pendingHeight_ = height;
    return;
  }
  applyResolution(0, 0, width, height);
}

// The new size is stored before anyone is told, so code called from here that reads the main
// frame's size gets the new one. The old size is kept for the frames' onResolutionChanging.
void MainFrame::applyResolution(int x, int y, int width, int height) {
  const int oldWidth = width_, oldHeight = height_;
  screenX_ = x;
  screenY_ = y;
  width_ = width;
  height_ = height;
  input_->callbacks().runResize(false, width, height);
  services_.overlays->resize(width, height);
  services_.vfx->setScreenSize(width, height);
  services_.debugFont->setScreenSize(width, height);
  if (gui_ && (width != oldWidth || height != oldHeight)) gui_->setScreenRect(width, height, 0, 0);
  services_.moviePlayer->resize(width, height);
  services_.commonDialog->setScreenRect(x, y, width, height);
  // A frame that does not finish at once has the rest queued for runFrameCalls, so the closing
  // resize callback can run before all frames have adapted.
  for (FrameBase* frame = child; frame; frame = frame->child) notifyResolution(frame, oldWidth, oldHeight, width, height);
  input_->callbacks().runResize(true, width, height);
}

void MainFrame::onNotify() {
  input_->callbacks().runNotify(false);
  for (FrameBase* frame = child; frame; frame = frame->child) frame->onNotify();
  input_->callbacks().runNotify(true);
}

int MainFrame::onFinalize(float /*frameTime*/) {
  // The program polls the finalise between sleeps; steps that are done at once, and services that
  // answer at once or within their step's wait, need none: up to this many polls of the step machine
  // run in one call, enough for the whole machine (the sound library's stop alone takes some twenty).
  constexpr int kStepsPerCall = 64;
  int r = 0;
  // A step that is still waiting also returns 0 and uses up a poll. At 15 ms each, a thread that
  // does not end can hold one call for about 64 x 15 = 960 ms.
  for (int step = 0; step < kStepsPerCall && r == 0; ++step) r = finalizeStep();
  return r;
}

// A waiting step leaves finalizeStep_ as it is and is asked again. Only step 13 returns nonzero;
// the numbers 4 and 6 are not used.
int MainFrame::finalizeStep() {
  switch (finalizeStep_) {
    case 0:
      services_.flStore->unmountExpansionPack();
      input_->stop();
      initialized_ = false;
      finalizeStep_ = 1;
      return 0;
    case 1:
      if (services_.flStore->saveStep()) finalizeStep_ = 2;
      return 0;
    case 2:
      services_.vfx->releaseContexts();
      finalizeStep_ = 3;
      return 0;
    case 3:
      // The cameras are destroyed through the world's factory, so they go before the world, and
      // the VFX lets go of the world before it is deleted. The engine follows, since the world was
      // built with an engine pointer.
      if (world_) {
        world_->destroyCameras();
        services_.vfx->setWorld(nullptr);
        world_.reset();
      }
      if (gameEngine_) {
        gameEngine_->finalize();
        services_.gameEngine.unbind(gameEngine_);
        gameEngine_ = nullptr;
      }
      finalizeStep_ = 5;
      return 0;
    case 5:
      // No database counts as closed. This step only closes it; the object is destroyed in step
      // 12.
      if (db::Database* database = db::Database::instance(); !database || database->close(kThreadEndWaitMs)) finalizeStep_ = 7;
      return 0;
    case 7:
      finalizeStep_ = 8;
      return 0;
    case 8:
      if (!windowlessMode()) services_.debugFont->release();
      input_->attach(nullptr, nullptr);
      if (gamePad_) {
        gamePad_->destroy();
        io::GamePadManager::release();
        gamePad_ = nullptr;
      }
      io::hid::HidSys::destroy();
      finalizeStep_ = 9;
      return 0;
    case 9:
      if (services_.hiScore->shutdownStep(kThreadEndWaitMs)) finalizeStep_ = 10;
      return 0;
    case 10: {
      mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance();
      // Any nonzero answer moves on, a negative one included, as does a missing sound manager.
      if (!sound || sound->doTerminate(kThreadEndWaitMs) != 0) finalizeStep_ = 11;
      return 0;
    }
    case 11:
      if (!services_.vadel || services_.vadel->closeStep()) finalizeStep_ = 12;
      return 0;
    case 12:
      services_.contentClient->closeResponder();
      conductor_.setResponderContext(nullptr);
      services_.overlays->release();
      services_.commonDialog->closeAndRelease();
      dialogState_ = 0;
      services_.moviePlayer->destroy();
      services_.contentClient->shutdown();
      standby::SubFrameStandby::contentClientShutDown();
      services_.debugMenus.reset();
      input_->setDebugMenus(nullptr);
      setLogSinkLink(nullptr);
      services_.vadel.reset();
      db::Database::destroy();
      if (guiSetUp_) tearDownGui();
      // The VFX manager goes with the main frame.
      if (resident_) resident_->clear();
      services_.contentClient->finalizeJson();
      services_.systemSounds->release();
      // The content client, the responder and the debug link have stopped: no transfer runs now.
      net::ServiceLibraries::finalize();
      finalizeStep_ = 13;
      return 0;
    case 13:
      finalizeStep_ = 0;
      // A stored sub-frame error becomes the result of the finalise. Otherwise it is 1, because 0
      // would mean that the caller has to poll again.
      return resultCode_ < 0 ? resultCode_ : 1;
    default:
      return 0;
  }
}

}  // namespace brisk::fw::frame
