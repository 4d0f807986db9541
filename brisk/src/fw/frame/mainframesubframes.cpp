// The main frame's sub-frame driver, the choice of the next kind, the frame chain's bookkeeping, the
// deferred frame calls and the resolution notification of frames.

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"

namespace brisk::fw::frame {

int MainFrame::createSubFrame(int32_t kind, float frameTime) {
  switch (createStep) {
    case 0: {
      result = 0;
      std::unique_ptr<FrameBase> made;
      if (kind >= 0 && kind < kSubFrameKindCount && factories_[kind]) made = factories_[kind]();
      if (!made) {
        logPrintfError("<MainFrame::createSubFrame(%d)> no sub-frame could be made", kind);
        return -1;
      }
      child = made.release();
      child->parent = this;
      createStep = 1;
      return 0;
    }
    case 1: {
      const int r = child->onInitialize(frameTime);
      if (r > 0) {
        createStep = 2;
      } else if (r < 0) {
        delete child;
        child = nullptr;
        createStep = 0;
        return r;
      }
      return 0;
    }
    default:
      createStep = 0;
      return 1;
  }
}

int MainFrame::destroySubFrame(float frameTime) {
  switch (destroyStep) {
    case 0: {
      const int r = child->onFinalize(frameTime);
      if (r < 0) return r;  // the step stays: the next poll asks again
      if (r > 0) destroyStep = 1;
      return 0;
    }
    case 1:
      delete child;
      child = nullptr;
      destroyStep = 2;
      return 0;
    default:
      destroyStep = 0;
      return 1;
  }
}

int MainFrame::runSubFrame(int32_t kind, float frameTime) {
  // The driver's steps wait no frame for one another: up to kPollsPerCall polls run in one call (the
  // making, initialise and start of a sub-frame, and its leave, stop, finalise and deletion), so that the
  // start-up screens pass in as many frames as their sub-frames' own waits take, and a slow frame
  // rate does not slow the program's exit. A running sub-frame is updated once a call, with the
  // frame's time: the call ends when it is running, unless a quit is asked for (its teardown goes
  // on in the same call). Only the first poll of a call is given the frame's time, so a step that
  // waits for time waits as long as before; a running sub-frame that finishes a chain of its own is
  // still updated once a call.
  // The call that begins a sub-frame does only that (the main frame's first update shows its black
  // start, and each sub-frame is made in the frame after the one before it ended), unless a quit
  // is asked for.
  const bool beginning = runStep == 0;
  int r = runSubFrameStep(kind, frameTime);
  if (beginning && !finishRequested) return r;
  for (int poll = 1; r == 0 && poll < kPollsPerCall; ++poll) {
    if (runStep == 2 && (!finishRequested || (child && child->lastInChain() != child))) break;
    r = runSubFrameStep(kind, 0.0f);
  }
  return r;
}

int MainFrame::runSubFrameStep(int32_t kind, float frameTime) {
  switch (runStep) {
    case 0:
      runStep = 1;
      return 0;
    case 1: {
      const int r = createSubFrame(kind, frameTime);
      if (r < 0) {
        runStep = 0;
        return r;
      }
      if (r == 0) return 0;
      child->onStart();
      onChildStarted();
      child->started = 1;
      runStep = 2;
      return 0;
    }
    case 2: {
      if (finishRequested) {
        // The quit request goes to the last frame of the chain, which then finishes normally.
        if (parent || !child)
          runStep = 3;
        else
          child->lastInChain()->finishRequested = 1;
      }
      if (child->finishRequested) {
        runStep = 3;
        return 0;
      }
      // The main frame's own byte, not isPaused: a dialog pauses the rest of the frame, not this.
      if (paused) return 0;
      const int r = child->onUpdate(frameTime);
      if (r != 0) {
        result = r;
        runStep = 3;
      }
      return 0;
    }
    case 3:
      child->leaving = 1;
      child->onLeave();
      runStep = 4;
      return 0;
    case 4:
      child->onStop();
      runStep = 5;
      return 0;
    case 5: {
      const int r = destroySubFrame(frameTime);
      if (r < 0) {
        runStep = 0;
        return r;
      }
      if (r > 0) runStep = 6;
      return 0;
    }
    default: {
      runStep = 0;
      if (finishRequested) {
        finishRequested = 0;
        return kQuitCode;
      }
      const int r = result;
      result = 0;
      return r == 0 ? 1 : r;
    }
  }
}

void MainFrame::setSubFrameFactory(SubFrameKind kind, SubFrameFactory factory) {
  factories_[int(kind)] = std::move(factory);
}

void MainFrame::applyEnvironment() {
  release_ = environment_ == "rel";
  buildVersionLabel();
  queryNumber_ = 15;
  logPrintf("appver: %s", versionLabel_.c_str());
  kind_ = int32_t(SubFrameKind::Logo);
}

int MainFrame::switchSubFrame(float frameTime) {
  padHoverThisFrame_ = true;
  if (kind_ == int32_t(SubFrameKind::DebugTop) && (windowlessMode() || !config_.dispDebugMenu)) {
    applyEnvironment();
    return 0;
  }
  const int r = runSubFrame(kind_, frameTime);
  if (r < 0) {
    resultCode_ = r;
    return r;
  }
  if (r == 0) {
    if (kind_ == int32_t(SubFrameKind::PadConfig)) padHoverThisFrame_ = false;
    return 0;
  }
  afterSubFrame(r);
  return 0;
}

void MainFrame::afterSubFrame(int r) {
  const bool cursor = services_.overlays->cursorConfigured();
  switch (SubFrameKind(kind_)) {
    case SubFrameKind::Standby:
      kind_ = int32_t(SubFrameKind::DebugTop);
      break;
    case SubFrameKind::DebugTop:
      afterDebugTop(r);
      break;
    case SubFrameKind::Logo:
      if (cursor && gamePad_) gamePad_->initMapping(3);
      kind_ = int32_t(SubFrameKind::DownloadObb);
      break;
    case SubFrameKind::DownloadObb:
      services_.flStore->remountExpansionPack();
      kind_ = int32_t(SubFrameKind::Patch);
      break;
    case SubFrameKind::Patch:
      kind_ = int32_t(r == 1 ? SubFrameKind::Application : SubFrameKind::Patch);
      break;
    case SubFrameKind::Application:
      kind_ = int32_t(SubFrameKind::Patch);
      break;
    case SubFrameKind::GeTest:
      kind_ = int32_t(SubFrameKind::DebugTop);
      break;
    case SubFrameKind::PadConfig:
      if (!cursor) {
        if (gamePad_) gamePad_->destroy();
      } else {
        setGuiCursor(true);
        if (gamePad_) {
          gamePad_->setMousePadMode(mousePad_);
          gamePad_->setAutoSwitch(autoSwitch_);
        }
      }
      kind_ = int32_t(SubFrameKind::DebugTop);
      break;
  }
}

void MainFrame::afterDebugTop(int r) {
  // Entries 3 to 6 start without the debug aids.
  const auto debugAidsOff = [this] {
    setDebugSwitch(false);
    config_.debugMode = false;
    config_.dispDebugString = false;
  };
  switch (r) {
    case 1:  // boot game
      applyEnvironment();
      break;
    case 2:  // boot dev
      environment_ = "dev";
      config_.dispDebugString = true;
      config_.debugMode = true;
      setDebugSwitch(true);
      applyEnvironment();
      break;
    case 3:  // boot dev nodbg
    case 4:  // boot dev localize
    case 5:  // boot stg
    case 6:  // boot rel
      environment_ = r == 5 ? "stg" : r == 6 ? "rel" : "dev";
      if (r == 4) languageInUse_ = languageRequested_;
      debugAidsOff();
      applyEnvironment();
      break;
    case 7:  // game pad config
      setGuiCursor(false);
      if (gamePad_) {
        if (!services_.overlays->cursorConfigured()) gamePad_->activate();
        gamePad_->setMousePadMode(false);
        gamePad_->setAutoSwitch(false);
      }
      kind_ = int32_t(SubFrameKind::PadConfig);
      padHoverThisFrame_ = false;
      break;
    case 8:
      kind_ = int32_t(SubFrameKind::GeTest);
      break;
    default:
      kind_ = int32_t(SubFrameKind::DebugTop);
      break;
  }
}

void MainFrame::trackSubFrames() {
  for (FrameBase* frame = child; frame; frame = frame->child) {
    if (frame->started) {
      frame->started = 0;
      queueFrameCall(frame, [request = ResizeRequest{0, width_, height_, width_, height_}](
                                FrameBase* target) mutable { return request.step(*target) != 0; });
    } else if (frame->leaving) {
      frame->leaving = 0;
      frameCalls_.erase(frame);
    }
  }
}

void MainFrame::queueFrameCall(FrameBase* frame, std::function<bool(FrameBase*)> call) {
  frameCalls_[frame].push_back(std::move(call));
}

void MainFrame::runFrameCalls() {
  for (auto it = frameCalls_.begin(); it != frameCalls_.end();) {
    auto& calls = it->second;
    while (!calls.empty() && calls.front()(it->first)) calls.pop_front();
    it = calls.empty() ? frameCalls_.erase(it) : std::next(it);
  }
}

int MainFrame::ResizeRequest::step(FrameBase& frame) {
  if (state == 0) {
    const int rc = frame.onResolutionChanging(oldWidth, oldHeight);
    if (rc <= 0) return rc;
    state = 1;
  }
  return frame.onResolutionChanged(newWidth, newHeight);
}

void MainFrame::notifyResolution(FrameBase* frame, int oldWidth, int oldHeight, int newWidth, int newHeight) {
  ResizeRequest request{0, oldWidth, oldHeight, newWidth, newHeight};
  if (request.step(*frame) != 0) return;
  queueFrameCall(frame, [request](FrameBase* target) mutable { return request.step(*target) != 0; });
}

}  // namespace brisk::fw::frame
