/*
 * Routes queued scene frames to lanes and blends the two base lanes into one resolved image.
 * enqueue() only stores a frame; advance() takes the due entries, passes them to resolve(), then
 * moves the lane clocks and the blend. resolve() pushes a frame to an extra lane, into the back
 * lane in place, or behind a flip that leaves the old picture in front. draw() records the base
 * lanes first, then the blend that reads them, then the extra lanes. Lane clocks run in seconds,
 * but duration_, elapsed_, end ticks and predelays are milliseconds.
 */
#include "game/scene/draw/adv_lane_resolver.h"

#include <algorithm>
#include <utility>

#include "game/player/adv_player.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/script/scenario_command.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {
namespace {

// Ways whose own lane composite shows the picture by itself: the front lane is not redrawn under them.
bool holdsFrontLane(int32_t way) { return way == 11 || way == 30 || way == 32; }

// Lane 1's compositor weight for a way.
float laneWeightFor(int32_t way) {
  if (way == 11) return 0.0f;
  if (way == 24 || way == 25) return 0.5f;
  return 1.0f;
}

// For the log only; -1 stands for a frame without a command.
int32_t lineOf(const ScenarioCommand* command) { return command ? command->line : -1; }

// The whole target, white at the after-image's strength.
const std::vector<AdvVertex>& afterImageVertices() {
  // Built on the first call from a copy, so the shared white quad that other passes draw with
  // keeps its full alpha.
  static const std::vector<AdvVertex> vertices = [] {
    std::vector<AdvVertex> quad(defaultPassVertices().begin(), defaultPassVertices().end());
    for (AdvVertex& vertex : quad) vertex.color[3] = AdvLaneResolver::kAfterImageAlpha;
    return quad;
  }();
  return vertices;
}

}  // namespace

// The default factory has to be in place before resetLanes() calls it. The constructor uses
// resetLanes() because reset() is virtual.
AdvLaneResolver::AdvLaneResolver(AdvPlayer* owner, AdvLaneFactory factory)
    : player(owner), laneFactory_(std::move(factory)) {
  if (!laneFactory_) laneFactory_ = makeStandInLane;
  resetLanes();
}

AdvLaneResolver::~AdvLaneResolver() {
  // Holders are released before the things they were given pointers to: the compositor has the
  // base lanes' textures, extra lanes were attached to both base lanes, and lane 1 may have lane 0
  // as its parent.
  compositor_.reset();
  retiredLanes_.clear();
  extLanes_.clear();
  baseLanes_[1].reset();
  baseLanes_[0].reset();
  queue_.clear();
  destroyAfterImage();
}

void AdvLaneResolver::reset() { resetLanes(); }

void AdvLaneResolver::resetLanes() {
  duration_ = 0.0f;
  elapsed_ = 0.0f;
  blocked_ = false;
  queue_.clear();
  for (AdvHolder<AdvLane>& lane : baseLanes_) {
    AdvLaneArgs args;
    args.player = player;
    args.resolver = this;
    lane = laneFactory_(args);
  }
  resetCompositor();
  // The new lanes have new targets, so the compositor needs its sources again. Loop count and
  // power are read back from it, which leaves them as they are.
  composeBaseLanes(3, nullptr, compositor_->uniforms().loopCount, compositor_->uniforms().power);
  extLanes_.clear();
  retiredLanes_.clear();
}

void AdvLaneResolver::resetCompositor() {
  AdvHolder<AdvCompositor> fresh = makeAdvCompositor(player, "Resolved Image");
  // If no new compositor can be made, the old one stays in use.
  if (!fresh) return;
  // The player sets the target and the fit once; a reset keeps them.
  if (compositor_) {
    fresh->setTarget(compositor_->target());
    fresh->setFit16x9(compositor_->fit16x9());
  }
  compositor_ = std::move(fresh);
}

// The entry holds its own copy of the record, so counting down its predelay in advance() does not
// touch the caller's.
void AdvLaneResolver::enqueue(const AdvFrameRecord& frame, const AdvFrameCommands& commands) {
  queue_.push_back(AdvQueuedFrame{frame, commands});
}

// A step of zero is valid and still takes entries that are due; only a negative one is ignored.
void AdvLaneResolver::advance(float seconds) {
  if (seconds < 0.0f) return;
  AdvLane* back = baseLanes_[1].get();
  // This takes at most one unnamed entry, and only from the head of the queue. With a named entry
  // at the head nothing is taken here: the loop below removes it, and an unnamed one behind it
  // waits for a later call.
  if (!queue_.empty() && back && (back->isLooping() || back->isFinished(false) || back->lastFrameWayDefaulted())) {
    AdvQueuedFrame& front = queue_.front();
    if (front.frame.name.empty()) {
      const std::array<float, 4> whole{0.0f, 0.0f, 1.0f, 1.0f};
      // A windowed frame trimmed to less than the whole picture is taken without waiting for its
      // predelay.
      bool take = front.frame.isWindowed() && front.frame.trim != whole;
      if (!take) {
        // The predelay runs down only while the back lane is ready. With 50 and steps of 0.016 s
        // it goes 34, 18, 2, -14, so the fourth call takes the frame.
        front.frame.predelay -= static_cast<int32_t>(seconds * 1000.0f);
        take = front.frame.predelay <= 0;
        if (take && !back->isFinished(false) && back->lastFrameWayDefaulted()) {
          // The frame before was given without a way: both base lanes run to its end first.
          const float rest = static_cast<float>(back->endTick()) * 0.001f - back->time();
          baseLanes_[0]->update(rest);
          baseLanes_[1]->update(rest);
        }
      }
      if (take) {
        // The entry leaves the queue before resolve() runs, because an immediate frame calls
        // advance() again and would find it a second time.
        AdvQueuedFrame entry = std::move(queue_.front());
        queue_.pop_front();
        resolve(entry);
      }
    }
  }
  // Named entries never wait: they go to their lanes now, the unnamed keep their order.
  // (An immediate resolve advances the resolver again, so the queue is searched afresh each time.)
  for (;;) {
    auto named = std::find_if(queue_.begin(), queue_.end(),
                              [](const AdvQueuedFrame& entry) { return !entry.frame.name.empty(); });
    if (named == queue_.end()) break;
    AdvQueuedFrame entry = std::move(*named);
    queue_.erase(named);
    resolve(entry);
  }
  // Fetched again, since a resolve above may have flipped the lanes.
  const AdvLane* shown = baseLanes_[1].get();
  const float end = shown ? static_cast<float>(shown->endTick()) * 0.001f : 0.0f;
  // Worked out before the lanes move, as it needs the clock from before the step. With the end at
  // 2.0 and the clock at 1.75, a step of 0.5 blocks, while 0.25 lands on the end and does not.
  blocked_ = shown && !shown->isLooping() && shown->time() < end && shown->time() + seconds > end;
  for (AdvHolder<AdvLane>& lane : baseLanes_) {
    if (lane) lane->update(seconds);
  }
  // No null check is needed: resolve() stores a lane here only after testing it.
  for (auto& [name, lane] : extLanes_) lane->update(seconds);
  if (compositor_) {
    // The effect uses elapsed_ from before this step, so a new blend starts at exactly 0. For 1000
    // ms in steps of 0.25 s it goes 0, 0.25, 0.5, 0.75, 1. A duration of 0 counts as a completed
    // blend and avoids the division.
    compositor_->setEffect(duration_ > 0.0f ? std::clamp(elapsed_ / duration_, 0.0f, 1.0f) : 1.0f);
    compositor_->setTime(elapsed_);
  }
  elapsed_ += seconds * 1000.0f;
}

// Only the holders change places. The compositor keeps its earlier source textures until
// composeBaseLanes() runs, so a flip has to be followed by a compose.
void AdvLaneResolver::flipLanes() { std::swap(baseLanes_[0], baseLanes_[1]); }

void AdvLaneResolver::resolve(AdvQueuedFrame& entry) {
  const AdvFrameRecord& frame = entry.frame;
  AdvFrameCommands& commands = entry.commands;
  AdvLane* back = baseLanes_[1].get();
  // The caller has already taken the entry off the queue, so without both base lanes the frame is
  // dropped.
  if (!back || !baseLanes_[0]) return;
  const bool activeChild = back->hasActiveNamedSubLane();
  // The lanes swap only for a plain, non-looping frame that brings a background of its own. A
  // background that inherits the picture, or a named sub-lane still active in the back lane, keeps
  // the work in the present lanes.
  const bool swap = !activeChild && frame.isPlain() && !frame.loop && commands.newBg && !inheritsPicture(commands.newBg);
  advLog(200, "\n## resolve way:%2d name: <%s> extLane[%c] swap[%c] time: %d line: %d", frame.way, frame.name.c_str(),
         commands.extCreate ? 'o' : '-', swap ? 'o' : '-', frame.duration, lineOf(frame.command));

  // Removal comes before the lookup, so a frame that removes and creates the same name gets a new
  // lane instead of being pushed into the old one.
  if (commands.extRemove) {
    const std::string removed = laneNameOf(commands.extRemove);
    if (extLanes_.count(removed) != 0) {
      advLog(200, "## remove lane: %s", removed.c_str());
      removeLane(removed);
    }
  }

  // Frames for extra lanes leave duration_, elapsed_ and the compositor's way alone, so a blend
  // between the base lanes carries on undisturbed.
  if (auto named = extLanes_.find(frame.name); named != extLanes_.end()) {
    named->second->push(frame, commands, false, nullptr);
  } else if (commands.extCreate) {
    AdvLaneArgs args;
    args.player = player;
    args.name = laneNameOf(commands.extCreate);
    args.resolver = this;
    AdvHolder<AdvLane> lane = laneFactory_(args);
    if (lane) {
      extLanes_[args.name] = lane;
      lane->attachExtLane(commands.extCreate, baseLanes_[0].get(), baseLanes_[1].get());
      lane->push(frame, commands, false, nullptr);
    }
  } else if (!swap) {
    // A named frame gets this far when no extra lane has its name and none is being created; it
    // then goes to the base lanes as a windowed one.
    const bool windowed = frame.isWindowed() || !frame.name.empty();
    if (!back->isLooping() || frame.loop) {
      // In place, only ways 11, 24 and 25 reach the compositor; any other, such as 30, is composed
      // as 3. The blend's clock is not restarted on this path.
      int32_t way = 3;
      if (frame.way == 11) {
        way = 11;
      } else if (frame.way == 24 || frame.way == 25) {
        way = frame.way;
        back->setCompositorMix(0.5f);
      }
      back->push(frame, commands, windowed, nullptr);
      composeBaseLanes(way, nullptr, frame.loopCount, frame.power);
    } else {
      // A frame that does not loop leaves the loop: the looping picture is kept in front while a
      // copy of its state carries on behind with the new frame.
      flipLanes();
      // From here the lanes are addressed by index, because back still points at the looping lane,
      // which is now in front.
      baseLanes_[1]->copyStateFrom(*baseLanes_[0]);
      baseLanes_[1]->setParentLane(baseLanes_[0].get());
      baseLanes_[0]->markLastWay();
      baseLanes_[1]->push(frame, commands, windowed, nullptr);
      elapsed_ = 0.0f;
      duration_ = static_cast<float>(frame.duration);
      composeResolve(frame);
    }
  } else {
    flipLanes();
    AdvLane* front = baseLanes_[0].get();
    // Read again after the flip: this is the former front lane, and its old picture is cleared for
    // the new one.
    back = baseLanes_[1].get();
    back->reset();
    back->setParentLane(front);
    front->markLastWay();
    // The lanes get a copy with way 3 and no pattern, so the transition is left to the compositor.
    // composeResolve() below still reads the way and pattern of the unchanged frame.
    AdvFrameRecord plain = frame;
    plain.way = 3;
    plain.pattern = nullptr;
    AdvFrameCommands before;
    AdvFrameCommands after;
    // Commands given before the new background still belong to the old picture and go to the front
    // lane; the rest build the new one.
    commands.splitAtBackground(before, after);
    advLog(200, "  queue: %d(%d|%d)", static_cast<int32_t>(commands.commands.size()),
           static_cast<int32_t>(before.commands.size()), static_cast<int32_t>(after.commands.size()));
    front->push(plain, before, false, nullptr);
    back->push(plain, after, plain.isWindowed() || !plain.name.empty(), front);
    elapsed_ = 0.0f;
    duration_ = static_cast<float>(frame.duration);
    composeResolve(frame);
  }

  // For a swapped frame of 800 ms the nested call plays 0.8 s and leaves elapsed_ at 800, so the
  // outer advance() then sets the effect to 1. The nested call may take further queued entries
  // itself.
  if (frame.immediate) advance(static_cast<float>(frame.duration) * 0.001f);
}

void AdvLaneResolver::composeBaseLanes(int32_t way, zvkTextureData* pattern, int32_t loopCount, float power) {
  // Recorded even without a compositor, so resolvedWay() still reports the last way asked for.
  resolvedWay_ = way;
  if (!compositor_) return;
  compositor_->setSourceTexture(0, baseLanes_[0] ? baseLanes_[0]->target() : nullptr);
  compositor_->setSourceTexture(1, baseLanes_[1] ? baseLanes_[1]->target() : nullptr);
  compositor_->setPatternTexture(pattern);
  compositor_->setLoopCount(loopCount);
  compositor_->setPower(power);
  compositor_->setShaders(player ? player->compositorVertexShader.get() : nullptr,
                          player ? player->findFragmentShader(way) : nullptr);
}

// Needs lane 1 to exist, which resolve() has checked. The weight is 0 for way 11, 0.5 for 24 and
// 25, and 1 otherwise.
void AdvLaneResolver::composeResolve(const AdvFrameRecord& frame) {
  composeBaseLanes(frame.way, frame.pattern, frame.loopCount, frame.power);
  baseLanes_[1]->setCompositorMix(laneWeightFor(frame.way));
}

void AdvLaneResolver::update(float seconds, bool advance) {
  for (AdvHolder<AdvLane>& lane : baseLanes_) {
    if (lane) lane->updateLayers(seconds, advance);
  }
  for (auto& [name, lane] : extLanes_) lane->updateLayers(seconds, advance);
  // Lanes that finished their own removal are dropped here directly and do not pass through
  // retiredLanes_.
  std::erase_if(extLanes_, [](const auto& entry) { return entry.second->isRemoved(); });
}

void AdvLaneResolver::draw(zvkCommandBufferData* commandBuffer) {
  AdvLane* front = baseLanes_[0].get();
  AdvLane* back = baseLanes_[1].get();
  if (!front || !back) return;
  if (back->isLayer1BackgroundReady()) {
    // Once the effect reaches 1 the front lane is no longer redrawn.
    if (compositor_ && compositor_->uniforms().effect < 1.0f && !holdsFrontLane(front->compositorWay())) front->draw(commandBuffer);
    back->draw(commandBuffer);
  } else {
    // advance() goes on setting the effect from elapsed_, so it is forced back to 0 in each draw
    // that waits. The blend's clock does not stop meanwhile: when the background is ready, the
    // blend appears at the point it has reached.
    if (compositor_) compositor_->setEffect(0.0f);
    front->draw(commandBuffer);
    advLog(200, "waiting readyForMovie... %d", ++waitingFrames_);
  }
  if (back->blurRequested()) {
    // Last frame's picture stays visible at two thirds over the new one.
    zvkTextureData* target = compositor_ ? compositor_->target() : nullptr;
    if (!blurTexture_) blurTexture_ = makeAfterImage();
    // The copy must come before the new image is drawn, while the target still holds the last
    // picture. That picture includes its own after-image, so an old one fades over the draws: 2/3,
    // then 4/9.
    copyTexture(player, commandBuffer, blurTexture_, target);
    drawResolvedImage(commandBuffer);
    renderToTexture(player, commandBuffer, "blur_copy", target, blurTexture_, &afterImageVertices(), kAdvBlendNormal,
                    true, 0, kAdvNoClip);
  } else {
    destroyAfterImage();
    drawResolvedImage(commandBuffer);
  }
  // The map is sorted by name, so where extra lanes overlap the later name lies on top. The target
  // is passed at each draw because setTarget() may have changed it.
  for (auto& [name, lane] : extLanes_) {
    lane->setExtTarget(compositor_ ? compositor_->target() : nullptr);
    lane->draw(commandBuffer);
  }
}

void AdvLaneResolver::drawResolvedImage(zvkCommandBufferData* commandBuffer) {
  if (compositor_) compositor_->draw(commandBuffer);
}

zvkTextureData* AdvLaneResolver::makeAfterImage() const {
  zvkCreateTextureArgs args{};
  args.code = 1802;
  args.desc.code = 5400;
  args.desc.format = zvkFormat::R8G8B8A8_UNORM;
  // The lower bound of 1 keeps a zero or negative size from becoming an empty or huge unsigned
  // extent. Without a player the size is 1280 by 720.
  args.desc.extent = {static_cast<uint32_t>(std::max(player ? player->getScreenWidth() : 1280, 1)),
                      static_cast<uint32_t>(std::max(player ? player->getScreenHeight() : 720, 1)), 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  args.name = "BlurTex";
  zvkTextureData* texture = nullptr;
  zvkInstanceData* instance = tovGetDrawHandle(AdvPlayer::engineInstance());
  if (!instance || zvkCreateTexture(instance, &args, &texture) != 0) return nullptr;
  return texture;
}

void AdvLaneResolver::destroyAfterImage() {
  if (blurTexture_) zvkDestroyTexture(blurTexture_);
  // Clearing the pointer makes a second call harmless and lets draw() create the texture again on
  // the next request.
  blurTexture_ = nullptr;
}

void AdvLaneResolver::collectCommands(std::set<ScenarioCommand*>& into) const {
  for (const AdvHolder<AdvLane>& lane : baseLanes_) {
    if (lane) lane->collectCommands(into);
  }
  for (const auto& [name, lane] : extLanes_) lane->collectCommands(into);
  // Entries still waiting refer to commands too. The set merges a command found both in the list
  // and in a slot, and empty slots are skipped.
  for (const AdvQueuedFrame& entry : queue_) {
    for (ScenarioCommand* command : entry.commands.commands) into.insert(command);
    const AdvFrameCommands& slots = entry.commands;
    for (ScenarioCommand* command : {slots.newBg, slots.prevBg, slots.extCreate, slots.extRemove}) {
      if (command) into.insert(command);
    }
  }
}

bool AdvLaneResolver::isIdle() const {
  const AdvLane* back = baseLanes_[1].get();
  if (!back) return queue_.empty();
  // After a frame given without a way, only the sub-lanes are waited for; the blend time is not
  // considered. Otherwise a blend at 990 of 1000 ms still counts as busy.
  if (back->lastFrameWayDefaulted() && queue_.empty()) return back->subLanesFinished();
  return queue_.empty() && elapsed_ >= duration_ && back->isFinished(true);
}

// The checks build on each other: isFinished() adds a settled back lane to isIdle(), and
// isSettled() adds the particles. A missing back lane passes the added tests.
bool AdvLaneResolver::isFinished() const { return isIdle() && (!baseLanes_[1] || baseLanes_[1]->isSettled()); }

bool AdvLaneResolver::isFinishedFor(const std::string& name) const {
  return extLanes_.count(name) == 0 && isFinished() && (!baseLanes_[1] || baseLanes_[1]->isSettledFor(name));
}

bool AdvLaneResolver::isSettled() const {
  return isFinished() && (!baseLanes_[1] || baseLanes_[1]->isSettledWithParticles());
}

float AdvLaneResolver::getDuration() const {
  return baseLanes_[1] ? static_cast<float>(baseLanes_[1]->endTick()) * 0.001f : 0.0f;
}

float AdvLaneResolver::getTime() const { return baseLanes_[1] ? baseLanes_[1]->time() : 0.0f; }

bool AdvLaneResolver::isAnimationPlaying(const ScenarioCommand* animation, uint8_t* flagOut) const {
  // The local flag means the caller gets 0 when there is no back lane. An animation that runs only
  // in the front lane is not reported.
  uint8_t flag = 0;
  const bool running = baseLanes_[1] && baseLanes_[1]->isAnimationRunning(animation, &flag);
  if (flagOut) *flagOut = flag;
  return running;
}

bool AdvLaneResolver::areScenesIdle() const { return !baseLanes_[1] || baseLanes_[1]->layersParticlesDone(); }

bool AdvLaneResolver::lastResolveAsync() const { return baseLanes_[1] && baseLanes_[1]->lastFrameWayDefaulted(); }

bool AdvLaneResolver::isLooping() const { return baseLanes_[1] && baseLanes_[1]->isLooping(); }

void AdvLaneResolver::settleBackLane() {
  blocked_ = false;
  if (baseLanes_[1]) baseLanes_[1]->holdAtCurrent();
}

// This and the next two methods reach both base lanes, so the old picture is affected as well as
// the new one; extra lanes are left alone.
void AdvLaneResolver::stopAll(int32_t mode) {
  for (AdvHolder<AdvLane>& lane : baseLanes_) {
    if (lane) lane->setStopMode(mode);
  }
}

void AdvLaneResolver::stopAnimation(const ScenarioCommand* animation, int32_t mode) {
  for (AdvHolder<AdvLane>& lane : baseLanes_) {
    if (lane) lane->stopAnimation(animation, mode);
  }
}

void AdvLaneResolver::dropFades() {
  for (AdvHolder<AdvLane>& lane : baseLanes_) {
    if (lane) lane->releaseLayerEffects();
  }
}

void AdvLaneResolver::removeLane(const std::string& name) {
  auto it = extLanes_.find(name);
  if (it == extLanes_.end()) return;
  // The retired list keeps a count on the lane, so pointers to it stay valid after the name is
  // free for a new lane. An unknown name changes nothing.
  retiredLanes_.push_back(std::move(it->second));
  extLanes_.erase(it);
}

AdvLane* AdvLaneResolver::extLane(const std::string& name) const {
  auto it = extLanes_.find(name);
  return it == extLanes_.end() ? nullptr : it->second.get();
}

void AdvLaneResolver::setTarget(zvkTextureData* texture) {
  if (compositor_) compositor_->setTarget(texture);
}

void AdvLaneResolver::setFit16x9(bool fit) {
  if (compositor_) compositor_->setFit16x9(fit);
}

}  // namespace brisk::game
