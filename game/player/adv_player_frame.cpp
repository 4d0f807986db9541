// The frame: update, draw pass, render targets and shared textures, scene clearing, the one-shot
// command recorder and the debug overlay.

#include <algorithm>
#include <cstdio>

#include "mkmedia/soundmanager.h"
#include "game/player/adv_player.h"
#include "game/scene/draw/adv_draw_state.h"
#include "game/script/adv_script_engine.h"
#include "game/timeline/adv_timeline.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

namespace {

// Rounds flushLanes may run before it gives up, so lanes that keep refilling cannot hang the
// caller.
constexpr int kMaxFlushRounds = 100;

zvkInstanceData* drawHandle() { return tovGetDrawHandle(AdvPlayer::engineInstance()); }

// A function-local static is built on first use, so a writer can be installed even while other
// files' statics are still being initialised.
AdvDebugTextWriter& debugTextWriter() {
  static AdvDebugTextWriter writer;
  return writer;
}

void debugText(const std::string& text, uint32_t colour) { advDebugText(text, colour); }

}  // namespace

void setAdvDebugTextWriter(AdvDebugTextWriter writer) { debugTextWriter() = std::move(writer); }

void advDebugText(const std::string& text, uint32_t colour) {
  // An installed writer replaces the on-screen text entirely; installing an empty one brings the
  // screen text back.
  if (debugTextWriter()) {
    debugTextWriter()(text, colour);
    return;
  }
  tovDebugDisplayTextArgs args{};
  args.version = tovDEBUG_DISPLAY_TEXT_ARGS_VERSION;
  args.text = text.c_str();
  // The colour is packed as 0xRRGGBBAA: 0xFF0000FF splits into red 255, green 0, blue 0, alpha
  // 255, which is opaque red.
  args.color = tovColor{static_cast<uint8_t>(colour >> 24), static_cast<uint8_t>(colour >> 16),
                        static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
  tovDebugDisplayText(AdvPlayer::engineInstance(), &args);
}

namespace {

// To zero, every mip and layer; the drawers then know the texture holds transparent black.
void clearTexture(zvkCommandBufferData* commandBuffer, zvkTextureData* texture) {
  // A shared texture is null when its creation failed, and the render target is null during
  // finalize.
  if (!texture) return;
  advgpu::clearTexture(commandBuffer, texture, zvkClearValue{});
}

void beginMarker(zvkCommandBufferData* commandBuffer, const char* label) {
  zvkCmdDebugMarkerArgs marker{};
  marker.code = 3300;
  marker.name = label;
  marker.color[0] = marker.color[1] = marker.color[2] = marker.color[3] = 1.0f;
  zvkCmdDebugMarkerBegin(commandBuffer, &marker);
}

// Begins `reused` when given (a record no submission still reads), else a new command buffer.
zvkCommandBufferData* beginCommandBuffer(zvkCommandBufferData* reused = nullptr) {
  zvkCommandBufferData* commandBuffer = reused;
  zvkCreateCommandBufferArgs create{};
  create.code = 1100;
  // Creation is skipped for a reused buffer. An error code and a null handle both count as
  // failure, so callers must check for null before recording.
  if (!commandBuffer && (zvkCreateCommandBuffer(drawHandle(), &create, &commandBuffer) != 0 || !commandBuffer))
    return nullptr;
  zvkBeginCommandBufferArgs begin{};
  begin.code = zvkBEGIN_COMMAND_BUFFER_ARGS_CODE;
  zvkBeginCommandBuffer(commandBuffer, &begin);
  return commandBuffer;
}

void submit(zvkCommandBufferData* commandBuffer) {
  zvkEndCommandBuffer(commandBuffer);
  zvkSubmitCommandBufferArgs args{};
  args.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
  zvkSubmitCommandBuffer(commandBuffer, &args);
}

void wait(zvkCommandBufferData* commandBuffer) {
  zvkWaitCommandBuffersArgs args{};
  args.code = zvkWAIT_COMMAND_BUFFERS_ARGS_CODE;
  args.waitAll = 1;
  // The largest 64-bit value, so in effect the call blocks until the submitted work has finished.
  args.timeout = ~0ull;
  zvkWaitCommandBuffers(1, &commandBuffer, &args);
}

}  // namespace

// ---- update

bool AdvPlayer::loadsPending() {
  if (!imageRequests.empty() || !pendingLoads.empty()) return true;
  for (auto& [name, source] : loadedImages) {
    // Failed images do not count as pending. If they did, a stop, reload or restart would wait
    // forever on an image that can never become ready.
    if (source && !source->isReady() && !source->hasFailed()) return true;
  }
  return false;
}

// Returns true when a requested stop has completed, a scene jump has failed, or script and lanes
// have both run out; otherwise false, also when there is no engine. The early returns skip the
// rest of the step, including the input flags at the end, so input set meanwhile stays set.
bool AdvPlayer::update(float dt) {
  if (!scriptEngine) return false;
  // 1. Texture check.
  for (auto& [name, source] : loadedImages) {
    if (!source) continue;
    if (source->hasFailed()) {
      // The first nine failures request a restart and the tenth does not, which keeps a
      // permanently broken image from restarting the scene without end. The break limits the count
      // to one per update.
      if (++textureFailures < 10) recoveryRequested = true;
      break;
    }
    if (source->isReady() && !source->isMovie()) {
      bool missing = false;
      for (int i = 0; i < source->getFrameCount(); ++i) {
        // The image reports ready, yet a frame has no texture, so this is handled like a failed
        // load.
        if (!source->getTexture(i)) {
          advLog(400, "Failed To Create Texture <%s>", name.c_str());
          missing = true;
          break;
        }
      }
      if (missing) {
        if (++textureFailures < 10) recoveryRequested = true;
        break;
      }
    }
  }
  // 2. Stop request.
  if (stopRequested) {
    // Queued requests are dropped so that the stop waits only for loads already under way and
    // images not yet ready.
    imageRequests.clear();
    stepLoader();
    if (loadsPending()) return false;
    stopRequested = false;
    return true;
  }
  // 3. Reload request.
  if (reloadRequested) {
    // The return below skips the regular loader call further down, so the loader must be driven
    // here for the wait to make progress.
    stepLoader();
    if (loadsPending()) return false;
    reloadScript();
  }
  // 4. Resolution change.
  if (recoveryRequested || highResRequested) {
    stepLoader();
    if (loadsPending()) return false;
    // Read before the restart, so the choice holds whatever restartAtCurrent does to the flag.
    // Recovery alone switches to low resolution; if both requests are set, high resolution wins.
    const bool leaveLowResolution = highResRequested;
    restartAtCurrent();
    lowResolution = !leaveLowResolution;
  }
  // 5-6. Playback state, loader, sounds.
  updatePlaybackState();
  stepLoader();
  updateSounds();
  // 7. Scene jump.
  if (!jumpTarget.empty() && laneResolver && laneResolver->isIdle()) {
    flushLanes();
    laneResolver->settleBackLane();
    // A copy, so the log and fault texts keep the label even if the jump changes the member.
    const std::string target = jumpTarget;
    const bool jumped = jumpToScene(target);
    if (jumped) {
      advLog(200, "シーンジャンプ <%s>", target.c_str());
    } else {
      advLog(400, "ジャンプ先ノードが読み込まれていません <%s>", target.c_str());
      // The script the scene-jump table names for the label could not be opened, or no script
      // holds the label.
      failPlay(lastOpenFailure_ ? *lastOpenFailure_
                                : AdvScenarioFault{jumpFile, jumpLine,
                                                   "the jump target <" + target + "> is a label of no script"});
    }
    jumpTarget.clear();
    // A failed jump ends playback for the caller. After a successful one the new scene starts with
    // the next update.
    if (!jumped) return true;
    return false;
  }
  // 8. Look-ahead.
  if (!resourcePassDone) runLookAheadPass();
  // 9-10. Step time, input edge.
  float t = std::min(dt, 1.0f);
  // True only on the update where input goes from absent to present: input set before two updates
  // in a row gives an edge in the first alone.
  inputEdge = inputRaw && !inputPrevious;
  // 11. Input lock.
  if (inputLockTime > 0.0f) {
    debugText(breakpointText, 0xFF0000FFu);
    inputLockTime -= t;
  }
  // 12. Fast-forward.
  bool fastForward = false;
  if (isFastForwarding() && laneResolver && !laneResolver->isIdle()) {
    if (laneResolver->isRunning()) {
      // Stretches the step to the end of the running lane. With duration 4.0, time 1.5 and dt
      // 0.016, t becomes 2.5. It compares against dt, not the capped t.
      t = std::max(dt, laneResolver->getDuration() - laneResolver->getTime());
    } else {
      // The lanes are busy but not running, so there is no remaining time to stretch to; the flush
      // after the script step finishes them instead.
      skipFlush = true;
    }
    fastForward = true;
  }
  // 13. Position recording.
  const int32_t stateAtRecording = playbackState;
  if (!timerActive && playbackState != kAdvPlaybackScriptAuto) scriptEngine->setRecordPosition(true);
  // 14. Message progression.
  if (currentMessage && !messageReady) stepMessage(currentMessage);
  // 15. Engine step.
  const int stepResult = scriptEngine->step(t);
  // Result 2 is shown as loading and 1 as script ended. Only 0 lets the skip flush further down
  // run.
  if (stepResult == 2) debugText("ロード中...", 0xFF0000FFu);
  if (stepResult == 1) debugText("スクリプトが終了しました.", 0xFF0000FFu);
  // 16. Frame wait, the transient passes.
  waitForFrame();
  // Must follow the wait above, because the submitted frame may still be using these passes.
  transientPasses.clear();
  // 17. Lanes. (The resolver takes the queued resolves that are due itself, within its advance.) When
  // the back lane reaches its end within the step, the lanes stop there: they are settled, the script
  // runs on at once (a step of 0) and the rest of the step goes to what it gave them.
  bool advanced = false;
  if (laneResolver) {
    float g = t;
    while (g > 0.0f && !laneResolver->isBlocked()) {
      // Taken before the advance changes the time. With duration 2.0, time 1.5 and g 0.8 it is
      // 0.5, so if the lanes block, the remaining 0.3 goes to the next round.
      const float toEvent = laneResolver->getDuration() - laneResolver->getTime();
      laneResolver->advance(g);
      autoAdvanced = false;
      advanced = true;
      // Without a block the lanes have used up the whole step, so nothing is left to hand on.
      if (!laneResolver->isBlocked()) break;
      laneResolver->settleBackLane();
      // The back lane has just been settled; leaving this set could settle it a second time below,
      // cutting short what the script has just started.
      fastForward = false;
      // (An event time the advance moved, by taking a resolve, leaves no rest.)
      g = toEvent > 0.0f && toEvent < g ? g - toEvent : 0.0f;
      scriptEngine->step(0.0f);
    }
  }
  // 18. Delayed sounds.
  stepDelayedSounds(t);
  // 19-20. Lanes update, message frame count.
  if (laneResolver) laneResolver->update(t, advanced);
  countMessageFrame();
  // 21. Skip flush.
  if (stepResult == 0 && skipFlush && !fastForwardBlocked) {
    flushLanes();
    // During a replay the flag stays set, so the flush repeats on later updates until replayMode
    // returns to 0.
    if (scriptEngine->replayMode == 0) skipFlush = false;
  }
  // 22. Fast-forward resolve.
  if (fastForward && laneResolver && (playbackState == stateAtRecording || inputEdge)) {
    // Skipped if the playback state changed since it was noted before the script step, unless this
    // update has an input edge: a script that leaves fast-forward keeps its lanes running.
    laneResolver->settleBackLane();
  }
  // 23. Resolve-loop debug check.
  if (scriptEngine->getInt("__debug_resolve_loop__", 0) != 0 && laneResolver && laneResolver->isIdle()) {
    advLog(300, "VAR_DEBUG_RESOLVE_LOOP");
    // Step 3 of the next update acts on this, so while the script variable stays nonzero the
    // script reloads whenever the lanes are idle here.
    reloadRequested = true;
  }
  // 24. Branch records outside branch_exec.
  if (ScenarioCommand* current = scriptEngine->getCurrent(); current && std::string(current->getName()) != "branch_exec") {
    branchRecords.clear();
    selectedBranch = -1;
    branchChosen = false;
  }
  // 25. Input flags.
  inputPrevious = inputRaw;
  // Cleared after the copy above, so held input has to be reported again before each update.
  inputRaw = false;
  advanceGuard = false;
  mediaSynced = false;
  // 26. End of the script.
  if (!scriptEngine->getCurrent() && (!laneResolver || laneResolver->isIdle())) {
    // Passing false leaves the background music playing past the end of the script.
    clearScene(false);
    lowResolution = false;
    // The next script gets its full allowance of recovery attempts.
    textureFailures = 0;
    return true;
  }
  return false;
}

// Runs the lanes to rest within one call. Each round queues the collected batch, advances by 10
// and settles the back lane; this repeats because a round can leave new work behind.
void AdvPlayer::flushLanes() {
  if (!laneResolver) return;
  for (int round = 0;; ++round) {
    if (round == kMaxFlushRounds) {
      advLog(400, "lane flush stopped after %d rounds: the lanes are still busy", kMaxFlushRounds);
      return;
    }
    // An empty batch is not queued, so no empty resolve is made. The batch is cleared before the
    // advance so that anything added during the round is kept for the next one.
    if (!laneBatch.empty()) laneResolver->enqueue(AdvFrameRecord{}, laneBatch);
    laneBatch.clear();
    laneResolver->advance(10.0f);
    laneResolver->update(10.0f, true);
    laneResolver->settleBackLane();
    // All three must hold: nothing collected, nothing queued and the lanes idle. Stopping on idle
    // alone would strand queued work.
    if (laneBatch.empty() && laneResolver->queueSize() == 0 && laneResolver->isIdle()) return;
  }
}

// ---- draw

void AdvPlayer::waitForFrame() {
  if (!frameCommandBuffer.get()) return;
  wait(frameCommandBuffer.get());
  // The move empties frameCommandBuffer, so a second call before the next draw returns at once.
  // The finished buffer is kept for draw to record into again.
  spareCommandBuffer = std::move(frameCommandBuffer);
}

void AdvPlayer::draw() {
  waitForFrame();
  // Gives up ownership of the spare. With none available this passes null and a new buffer is
  // created; either way frameCommandBuffer takes ownership just below.
  zvkCommandBufferData* commandBuffer = beginCommandBuffer(spareCommandBuffer.release());
  if (!commandBuffer) return;
  frameCommandBuffer = AdvCommandBuffer(commandBuffer);
  // The previous frame has finished by now, so passes kept alive for it can go. Clearing them
  // before the wait could destroy passes still in use.
  deferredRenderPasses.clear();
  // The target is written outside the scene's drawers between frames (the engine clears the screen).
  advgpu::forgetContents(renderTarget);
  beginMarker(commandBuffer, "ADV");
  // While a reload is pending no lanes are drawn, but the command buffer is still submitted.
  if (!reloadRequested && laneResolver) laneResolver->draw(commandBuffer);
  zvkCmdDebugMarkerEnd(commandBuffer);
  submit(commandBuffer);
}

// Runs the recorder once and blocks until its commands have finished, so it may capture locals by
// reference and its resources may be freed on return. It uses its own command buffer and leaves
// the frame's buffer and the spare alone.
void AdvPlayer::recordCommands(const char* label, const std::function<void(zvkCommandBufferData*)>& recorder) {
  zvkCommandBufferData* commandBuffer = beginCommandBuffer();
  if (!commandBuffer) return;
  beginMarker(commandBuffer, label);
  if (recorder) recorder(commandBuffer);
  zvkCmdDebugMarkerEnd(commandBuffer);
  submit(commandBuffer);
  wait(commandBuffer);
  // This buffer has no owning wrapper, so it must be released by hand, and only after the wait.
  releaseZvkCommandBuffer(commandBuffer);
}

// ---- targets

void AdvPlayer::setRenderTarget(zvkTextureData* texture) {
  // Null selects the swapchain texture, so after this call the player draws to the screen by
  // default.
  renderTarget = texture ? texture : zvkGetSwapchainTexture(drawHandle());
  if (laneResolver) laneResolver->setTarget(renderTarget);
  recordCommands("Clear RenderTarget", [this](zvkCommandBufferData* commandBuffer) {
    clearTexture(commandBuffer, renderTarget);
  });
  // Others write the target too (the engine clears the screen every frame): nothing is known of it.
  advgpu::forgetContents(renderTarget);
}

int32_t AdvPlayer::getScreenWidth() const {
  // Without a target the size falls back to 1280 by 720, which createSharedTextures then uses for
  // its textures.
  const zvkTextureDesc* desc = renderTarget ? zvkGetTextureDesc(renderTarget) : nullptr;
  return desc ? static_cast<int32_t>(desc->extent.width) : 1280;
}

int32_t AdvPlayer::getScreenHeight() const {
  const zvkTextureDesc* desc = renderTarget ? zvkGetTextureDesc(renderTarget) : nullptr;
  return desc ? static_cast<int32_t>(desc->extent.height) : 720;
}

// The width and height given are only stored; the textures take their size from the render target.
// Set the target first, or they are made for 1280 by 720. This also replaces the lane resolver, so
// lanes in progress are lost.
void AdvPlayer::createSharedTextures(float width, float height) {
  targetWidth = width;
  targetHeight = height;
  const uint32_t targetW = static_cast<uint32_t>(getScreenWidth());
  const uint32_t targetH = static_cast<uint32_t>(getScreenHeight());
  const auto make = [](uint32_t w, uint32_t h, zvkFormat format,
                       const char* name = "SharedRenderTexture") -> zvkTextureData* {
    zvkCreateTextureArgs args{};
    args.code = 1802;
    args.desc.code = 5400;
    args.desc.format = format;
    // Zero-sized textures are avoided: a target 3 pixels wide gives 3 / 4 = 0 for the quarter-size
    // ones, which becomes 1.
    args.desc.extent = {std::max(w, 1u), std::max(h, 1u), 1};
    args.desc.mipLevels = 1;
    args.desc.arrayLayers = 1;
    args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
    args.name = name;
    zvkTextureData* texture = nullptr;
    if (zvkCreateTexture(drawHandle(), &args, &texture) != 0) texture = nullptr;
    return texture;
  };
  sharedRenderTextures[0] = AdvTexture(make(targetW, targetH, zvkFormat::R8G8B8A8_UNORM));
  sharedRenderTextures[1] = AdvTexture(make(targetW, targetH, zvkFormat::R8G8B8A8_UNORM));
  // A quarter along each side: a 1280 by 720 target gives 320 by 180.
  sharedRenderTextures[2] = AdvTexture(make(targetW / 4, targetH / 4, zvkFormat::R8G8B8A8_UNORM));
  sharedRenderTextures[3] = AdvTexture(make(targetW / 4, targetH / 4, zvkFormat::R8G8B8A8_UNORM));
  extraRenderTexture = AdvTexture(make(targetW, targetH, zvkFormat::R8_UNORM));
  for (AdvTexture& texture : workRenderTextures) {
    texture = AdvTexture(make(targetW, targetH, zvkFormat::R8G8B8A8_UNORM, "WorkRenderTexture"));
  }
  // A factory, when set, supplies the resolver in place of the default one. It may return null,
  // which is why the setup below is guarded.
  AdvLaneResolver* lanes =
      laneResolverFactory() ? laneResolverFactory()(this) : new AdvLaneResolver(this, [](const AdvLaneArgs& args) {
        return makeAdvTimeline(args);
      });
  laneResolver = AdvRef<AdvLaneResolver>(lanes);
  if (laneResolver) {
    laneResolver->reset();
    laneResolver->setTarget(renderTarget);
    laneResolver->setFit16x9(laneOption);
  }
  // Whatever was collected for the previous resolver must not reach the new one.
  laneBatch.clear();
}

// ---- clearing

void AdvPlayer::stopSounds(bool bgm) {
  auto stop = [](std::unordered_map<std::string, AdvSoundEntry>& sounds) {
    for (auto& [name, entry] : sounds) {
      if (entry.sound) entry.sound->stopImmediately();
    }
    sounds.clear();
  };
  if (bgm) stop(bgmSounds);
  stop(seSounds);
  stop(voiceSounds);
}

void AdvPlayer::resetMessageState() {
  messageSpeedMs = -1;
  messageTotalTime = -1;
  messageNoWait = false;
  if (messageListener) messageListener->reset(this);
  messageLayout = 785;
  messageText.clear();
  // A message left here could be stepped by the next update after clearScene has already reset the
  // script engine.
  currentMessage = nullptr;
  restoredPage = nullptr;
}

// Returns the player to an empty scene but keeps the resolver, engine and textures for the next
// script. Lanes are reset and the submitted frame is waited for before images are released, since
// both may still use them.
void AdvPlayer::clearScene(bool stopBgm) {
  // 1. Sounds.
  stopSounds(stopBgm);
  // 2. Lanes and message state.
  if (laneResolver) laneResolver->reset();
  resetMessageState();
  if (laneResolver) {
    laneResolver->setTarget(renderTarget);
    laneResolver->setFit16x9(laneOption);
  }
  waitForFrame();
  // 3. Clear the target and the shared textures.
  recordCommands("Clear", [this](zvkCommandBufferData* commandBuffer) {
    clearTexture(commandBuffer, renderTarget);
    // Only these shared textures are cleared; the extra and work textures keep their contents.
    for (AdvTexture& texture : sharedRenderTextures) clearTexture(commandBuffer, texture.get());
  });
  advgpu::forgetContents(renderTarget);
  // 4. Lane batch, images still loading.
  laneBatch.clear();
  for (auto& [name, source] : loadedImages) {
    if (source && !source->isReady() && !source->hasFailed()) {
      // This is only logged. The image is dropped below all the same, without waiting for its
      // load.
      advLog(400, "テクスチャの読み込みが終了していません %s", name.c_str());
    }
  }
  // 5. Preloads.
  if (mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance()) {
    for (auto* preloads : {&voicePreloads, &sePreloads}) {
      // The ids are stored in these maps, so the unload requests must go out before the maps are
      // cleared.
      for (auto& [path, id] : *preloads) manager->unloadRequest(mk::sound::SoundResourceId(id.c_str()));
    }
  }
  voicePreloads.clear();
  sePreloads.clear();
  // 6. Images and the engine.
  loadedImages.clear();
  releaseList.clear();
  imageRequests.clear();
  pendingLoads.clear();
  // Comes after the lanes and message state have been reset, so neither is still running when the
  // script goes.
  if (scriptEngine) scriptEngine->reset(nullptr);
  // 7. The rest of the scene state.
  animationStates.clear();
  delayedSounds.clear();
  if (messageListener) messageListener->reset(this);
  messageWindowVisible = false;
  messageWindowHiddenByScript = false;
  branchChosen = false;
  branchRecords.clear();
  selectedBranch = -1;
  // Look-ahead starts again from its smallest depth for the next script.
  lookAheadDepth = 1;
  if (scriptEngine) scriptEngine->setRecordPosition(true);
}

// A narrower reset than clearScene: lanes, message state and images go, while sounds, preloads,
// the script engine and the target's contents stay. The wait comes first because the last frame
// may still read the images.
void AdvPlayer::clearResources() {
  waitForFrame();
  if (laneResolver) laneResolver->reset();
  resetMessageState();
  laneBatch.clear();
  for (auto& [name, source] : loadedImages) {
    if (source && !source->isReady() && !source->hasFailed()) {
      advLog(400, "テクスチャの読み込みが終了していません %s", name.c_str());
    }
  }
  loadedImages.clear();
  releaseList.clear();
  imageRequests.clear();
  pendingLoads.clear();
}

// ---- overlay and end

void AdvPlayer::drawDebugOverlay() {
  const uint32_t white = 0xFFFFFFFFu;
  debugText("VRAM：" + memoryPeakText, white);
  debugText("先読：" + std::to_string(lookAheadDepth) + " Resolve", white);
  // The current command is used unchecked inside, so isScriptEnded must return true whenever there
  // is no engine or no current command.
  if (!isScriptEnded()) {
    ScenarioCommand* current = scriptEngine->getCurrent();
    debugText("位置：" + (current->script ? current->script->name : std::string()) + " " +
                  std::to_string(current->line) + " (" + current->getName() + ")",
              white);
    debugText("注釈：" + lastNoteText(), white);
  }
  std::string state;
  switch (playbackState) {
    case kAdvPlaybackNormal: {
      char time[32];
      std::snprintf(time, sizeof time, "%g", laneResolver ? laneResolver->getTime() : 0.0f);
      state = std::string("通常再生 (") + time + ")";
      break;
    }
    case kAdvPlaybackAuto: state = "オートプレイ"; break;
    case kAdvPlaybackScriptAuto: state = "オートプレイ（システム指定）"; break;
    case kAdvPlaybackSkip: state = "スキップ"; break;
    // Every state without its own case is shown as 既読スキップ, so a new playback state needs a case of
    // its own here.
    default: state = "既読スキップ"; break;
  }
  debugText("状態：" + state, white);
  debugText(std::string("画像：") + (lowResolution ? "低解像度モード" : "高解像度モード") + " HwSpecGen(" +
                std::to_string(hwSpecGeneration) + ")",
            white);
}

void AdvPlayer::finalize() {
  // Cleared first so that the clear pass in clearScene skips the target, and getScreenWidth and
  // getScreenHeight fall back to their defaults from here on.
  renderTarget = nullptr;
  if (laneResolver) laneResolver->setTarget(nullptr);
  clearScene(true);
  waitForFrame();
  // Must follow the wait, which moves the last finished command buffer into the spare.
  spareCommandBuffer.reset();
  transientPasses.clear();
  deferredRenderPasses.clear();
  // Released only now, because clearScene above still resets the lanes and the engine.
  laneResolver.reset();
  // Runs while the script engine still exists, so the player's references are dropped before the
  // engine is destroyed.
  forgetNodes();
  scriptEngine.reset();
  random.reset();
  randomRange.reset();
  // The GPU objects go with the adventure, not with the object: the owner may keep it a while.
  for (AdvTexture& texture : sharedRenderTextures) texture.reset();
  // By this point the last frame has finished and the lanes are gone, so nothing submitted by draw
  // still uses these textures and shaders.
  extraRenderTexture.reset();
  for (AdvTexture& texture : workRenderTextures) texture.reset();
  builtinImages.clear();
  fragmentShaders.clear();
  crossFadeLaterShader.reset();
  compositorVertexShader.reset();
  for (AdvShader& shader : spriteShaders) shader.reset();
  spriteVertexShader.reset();
}

}  // namespace brisk::game
