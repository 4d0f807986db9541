/*
 * Turns the frames and commands of a script into keys on a millisecond timeline, then samples
 * those keys to drive two scene layers and a compositor. push() appends each frame behind the
 * earlier ones; update() steps the clock and applies the tracks, updateLayers() moves the scenes
 * on, and draw() records the layers and composites them into the lane's target. Sub-lanes are
 * timelines of the same type that draw into their parent's target and are updated and drawn by it.
 * Keys hold plain pointers to commands and frame records, so both must outlive the keys. Once an
 * external command is attached, update() stands still and updateLayers() runs the clock instead.
 */
#include "game/timeline/adv_timeline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string_view>

#include "game/dataspec/adv_game_config.h"
#include "game/player/adv_player.h"
#include "game/scene/draw/adv_draw_state.h"
#include "game/scene/draw/adv_lane_resolver.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/objects/adv_background.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"
#include "game/script/scene_commands.h"
#include "game/script/scenario_command.h"
#include "game/script/timing_commands.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

namespace {

// A null command gives back the fallback, so callers may ask about a command that is not there, as
// step 6 of pushTimelineFrame() does with newBg.
template <typename T>
T attribute(const ScenarioCommand* command, std::string_view name, T fallback) {
  if (command) command->read(name, fallback);
  return fallback;
}

bool is(const ScenarioCommand* command, std::string_view name) {
  return command && std::string_view(command->getName()) == name;
}

// A null background also reads as not inheriting, so callers test the pointer as well before they
// treat it as a new scene.
bool inherits(const ScenarioCommand* background) { return attribute(background, "inherit", false); }

// Besides the fog, pushTimelineFrame() uses this to decide whether a new chara shows at once and
// whether a placement ends its animations.
bool titleKeepsFog() { return advTitleCode == 3 || advTitleCode == 4; }

// A camera command's pose as a layer takes it (y negated).
AdvCameraPose layerPoseOf(const ScenarioCommand* camera) {
  AdvCameraPose pose = cameraPoseOf(camera);
  pose.position.y = -pose.position.y;
  return pose;
}

// An empty track counts as ending at tick 0, which is where the first frame of a lane then starts.
int32_t lastTick(const auto& track) { return track.empty() ? 0 : track.back().tick; }

// Ticks added without leaving the 32-bit range a script's times may push them out of.
int32_t addTicks(int64_t a, int64_t b) {
  // The sum is formed in 64 bits and clamped afterwards: 2147483647 + 10 stays 2147483647 instead
  // of wrapping to a negative tick that would sort before all earlier keys.
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- key set

void AdvTimelineKeySet::assign(const AdvTimelineKeySet& other) {
  if (this != &other) *this = other;
}

// Assigning a fresh set empties every track at once, so a track added to the set needs no line
// here.
void AdvTimelineKeySet::clear() { *this = AdvTimelineKeySet(); }

// ---- construction

AdvTimeline::AdvTimeline(AdvPlayer* player, bool isSubLane, std::string name, const std::array<float, 4>& trim,
                         const std::array<float, 4>& positions, zvkTextureData* target, AdvLaneResolver* resolver)
    : player_(player), name_(std::move(name)), isSubLane_(isSubLane), target_(target), resolver_(resolver) {
  if (player_) {
    if (const AdvGameConfig* config = player_->getGameConfig()) {
      width_ = config->screen_width;
      height_ = config->screen_height;
    }
  }
  // target_ is a plain pointer either way. A texture handed in belongs to someone else, as when
  // push() gives a sub-lane its parent's target; only one made here is also held by ownTexture_.
  // If it cannot be made, target_ stays null and the later users test for that.
  if (!target_) {
    zvkCreateTextureArgs texture{};
    texture.code = 1802;
    texture.desc.code = 5400;
    texture.desc.format = zvkFormat::R8G8B8A8_UNORM;
    // The screen size is used only when the player has a screen texture, and is raised to at least
    // 1 because a texture cannot have a zero extent. Otherwise the size is 1280 by 720.
    const bool sized = player_ && player_->getScreenTexture();
    texture.desc.extent = {static_cast<uint32_t>(sized ? std::max(player_->getScreenWidth(), 1) : 1280),
                           static_cast<uint32_t>(sized ? std::max(player_->getScreenHeight(), 1) : 720), 1};
    texture.desc.mipLevels = 1;
    texture.desc.arrayLayers = 1;
    texture.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
    texture.name = "RenderTex";
    zvkInstanceData* instance = tovGetDrawHandle(AdvPlayer::engineInstance());
    zvkTextureData* made = nullptr;
    if (instance && zvkCreateTexture(instance, &texture, &made) == 0 && made) {
      ownTexture_ = AdvTexture(made);
      target_ = made;
    }
  }

  if (player_) {
    // Every lane of a player, sub-lanes included, gets the same two shared textures for its
    // layers. Their content is therefore valid only until the next lane records, which fixes the
    // order of work in draw().
    for (int i = 0; i < 2; ++i) {
      layers_[i] = makeAdvTimelineScene(player_, this, &player_->sharedRenderTextures[static_cast<size_t>(i)],
                                        &player_->extraRenderTexture, resolver_);
    }
  }

  compositor_ = makeAdvCompositor(player_, "Composite in Timeline");
  if (compositor_) {
    compositor_->setTarget(target_);
    compositor_->setWindow(trim[0], trim[1], trim[2], trim[3]);
    compositor_->setPositions(positions[0], positions[1], positions[2], positions[3]);
    // Fragment shaders are looked up by a frame's way; way 3 is set until push() brings a frame
    // with its own.
    compositor_->setShaders(player_ ? player_->compositorVertexShader.get() : nullptr,
                            player_ ? player_->findFragmentShader(3) : nullptr);
    bindLayerTextures();
  }
  if (player_ && target_) {
    // The callback captures copies of the two pointers rather than this, so it does not need the
    // lane itself when it runs.
    AdvPlayer* owner = player_;
    zvkTextureData* cleared = target_;
    owner->recordCommands("Initialize Timeline", [owner, cleared](zvkCommandBufferData* commandBuffer) {
      clearTextureToZero(owner, commandBuffer, cleared);
      for (const AdvTexture* layer : {&owner->sharedRenderTextures[0], &owner->sharedRenderTextures[1]}) {
        if (layer->get()) clearTextureToZero(owner, commandBuffer, layer->get());
      }
    });
  }
  // Also allocates the first chunk of records, which the lane needs before it is evaluated.
  reset();
}

AdvTimeline::~AdvTimeline() {
  // The order matters: sub-lanes hold a plain pointer to this lane's target, and after
  // attachExtLane() layer 1 holds the address of ownTexture_. Everything that refers to the
  // texture goes before the texture does.
  reset();
  compositor_.reset();
  layers_[1].reset();
  layers_[0].reset();
  ownTexture_.reset();
}

void AdvTimeline::bindLayerTextures() {
  if (!compositor_ || !player_) return;
  for (int i = 0; i < 2; ++i) {
    zvkTextureData* texture = player_->sharedRenderTextures[static_cast<size_t>(i)].get();
    // The compositor keeps a plain texture pointer while the player may put another texture in the
    // shared slot, so the two are compared and bound again only on a difference.
    if (compositor_->sourceTexture(i) != texture) compositor_->setSourceTexture(i, texture);
  }
}

// ---- records

AdvFrameRecord* AdvTimeline::frameRecord(size_t index) const {
  // The limit is the number of slots allocated, not frameCount_, so an index just past the last
  // pushed frame can give a blank record rather than null.
  if (index >= frameCapacity()) return nullptr;
  return &(*chunks_[index / kRecordChunk])[index % kRecordChunk];
}

// Storage grows by whole chunks that never move. The keys point straight at records, and a single
// growing vector would leave those pointers dangling at the next push.
AdvFrameRecord& AdvTimeline::slot(size_t index) {
  while (index >= frameCapacity()) chunks_.push_back(std::make_unique<std::array<AdvFrameRecord, kRecordChunk>>());
  return *frameRecord(index);
}

// The reverse of frameRecord(): finds the chunk whose address range holds the record. A null or
// foreign pointer gives frameCapacity(), an index that is never valid.
size_t AdvTimeline::slotIndexOf(const AdvFrameRecord* record) const {
  for (size_t c = 0; c < chunks_.size(); ++c) {
    const AdvFrameRecord* first = chunks_[c]->data();
    if (record >= first && record < first + kRecordChunk) return c * kRecordChunk + static_cast<size_t>(record - first);
  }
  return frameCapacity();
}

// ---- reset and copy

void AdvTimeline::reset() {
  // Empties the timeline, while the layers, the compositor and an attached external command stay
  // in place.
  time_ = 0.0f;
  tick_ = 0;
  looping_ = false;
  // A loopExitEnd_ of 0 means that no frame leading out of a loop has been pushed; isFinished()
  // and step 12 of pushTimelineFrame() rely on that.
  loopStart_ = loopExitEnd_ = evalTick_ = endTick_ = 0;
  keys_.clear();
  frameCount_ = 0;
  chunks_.clear();
  // One chunk exists even in an empty lane, so frameRecord(0) is never null;
  // applyCompositionFade() reads through it.
  chunks_.push_back(std::make_unique<std::array<AdvFrameRecord, kRecordChunk>>());
  subLanes_.clear();
  // -1 means no held tick: step 1 of pushTimelineFrame() takes the larger of this and the last
  // key's tick.
  timerAccum_ = -1;
  fadingIn_ = true;
  removing_ = false;
  finished_ = false;
  wayChecked_ = false;
}

void AdvTimeline::copyStateFrom(const AdvLane& other) {
  // A lane of another kind, or the lane itself, is left out and nothing changes. Layers,
  // compositor and textures are not part of the copied state.
  const auto* source = dynamic_cast<const AdvTimeline*>(&other);
  if (!source || source == this) return;
  time_ = source->time_;
  tick_ = source->tick_;
  looping_ = source->looping_;
  loopStart_ = source->loopStart_;
  loopExitEnd_ = source->loopExitEnd_;
  evalTick_ = source->evalTick_;
  endTick_ = source->endTick_;
  keys_.assign(source->keys_);

  // The records are copied slot by slot, and the record keys moved onto this lane's own slots: the
  // source may be reset or released while the copy plays on.
  frameCount_ = source->frameCount_;
  chunks_.clear();
  for (const auto& chunk : source->chunks_) {
    chunks_.push_back(std::make_unique<std::array<AdvFrameRecord, kRecordChunk>>(*chunk));
  }
  for (size_t i = 0; i < keys_.frameRecords.size(); ++i) {
    AdvFrameRecord*& record = keys_.frameRecords[i].payload;
    // At this point both lanes have the same number of chunks, so slot i here matches slot i
    // there. The source's not-found index equals this lane's capacity too, and the key then
    // becomes null.
    const size_t index = source->slotIndexOf(record);
    record = index < frameCapacity() ? frameRecord(index) : nullptr;
  }

  subLanes_ = source->subLanes_;
  timerAccum_ = source->timerAccum_;
  fadingIn_ = source->fadingIn_;
  removing_ = source->removing_;
  finished_ = source->finished_;
  wayChecked_ = source->wayChecked_;
}

// ---- push

void AdvTimeline::push(const AdvFrameRecord& frame, const AdvFrameCommands& commands, bool toSubLane,
                       AdvLane* prevLane) {
  if (!toSubLane) {
    // The first looping frame marks where the loop begins: with endTick_ at 1200, loopStart_
    // becomes 1200. This has to run before pushTimelineFrame(), which moves endTick_ past the new
    // frame.
    if (!looping_ && frame.loop) {
      loopStart_ = endTick_;
      loopExitEnd_ = 0;
      evalTick_ = 0;
    }
    // Once set, looping_ stays set through later frames without the flag; those count as the way
    // out of the loop in step 12.
    looping_ = looping_ || frame.loop;
    pushTimelineFrame(frame, commands, prevLane);
    way_ = frame.way;
    // Pattern, loop count, power and shader follow the newest pushed frame at once, not the frame
    // under the clock. Positions and window come from the record in play, through
    // applyCompositor().
    if (compositor_) {
      compositor_->setPatternTexture(frame.pattern);
      compositor_->setLoopCount(frame.loopCount);
      compositor_->setPower(frame.power);
      compositor_->setShaders(player_ ? player_->compositorVertexShader.get() : nullptr,
                              player_ ? player_->findFragmentShader(frame.way) : nullptr);
    }
    // update() samples first and adds the seconds afterwards. This call thus applies the tracks at
    // the old time and moves the clock on by the lane's whole length, so the next update of a lane
    // that does not loop shows its end.
    if (frame.immediate) update(static_cast<float>(endTick_) * 0.001f);
    return;
  }

  AdvTimeline* sub = nullptr;
  // Frames with the same name go to the same sub-lane, while a nameless frame gets a new one each
  // time. A removal frame renames its lane, so the next frame of the old name starts a fresh lane.
  if (!frame.name.empty()) {
    for (const auto& lane : subLanes_) {
      if (lane->name_ == frame.name) {
        sub = lane.get();
        break;
      }
    }
  }
  if (!sub) {
    AdvHolder<AdvTimeline> made =
        makeAdvTimeline(player_, true, frame.name, frame.trim, frame.positions, target_, resolver_);
    if (!made) return;
    sub = made.get();
    subLanes_.push_back(std::move(made));
  }
  // Inside the sub-lane the frame takes the main path, with its own keys and clock and no previous
  // lane to continue.
  sub->push(frame, commands, false, nullptr);
  // A named sub-lane runs beside its parent and does not lengthen the parent's timeline.
  if (!sub->name_.empty()) return;

  // An anonymous sub-lane plays over the scene: the lane and its other anonymous sub-lanes hold their
  // pictures for as long.
  auto holdFrame = [&frame](const AdvTimeline& lane) {
    AdvFrameRecord hold;
    // Starts from the last record, or from a blank one if the lane has shown nothing yet.
    if (!lane.keys_.frameRecords.empty() && lane.keys_.frameRecords.back().payload) {
      hold = *lane.keys_.frameRecords.back().payload;
    }
    hold.duration = frame.duration;
    hold.predelay = frame.predelay;
    hold.postdelay = frame.postdelay;
    // Start values are overwritten with end values so nothing moves during the hold: a frame that
    // blended from 0 to 1 is held as 1 to 1.
    hold.positions[0] = hold.positions[2];
    hold.positions[1] = hold.positions[3];
    hold.effStart = hold.effEnd;
    return hold;
  };
  // Goes around push(), so looping_, way_ and the compositor's pattern keep their values; only the
  // shader is changed, just below.
  pushTimelineFrame(holdFrame(*this), AdvFrameCommands(), nullptr);
  if (compositor_) {
    compositor_->setShaders(player_ ? player_->compositorVertexShader.get() : nullptr,
                            player_ ? player_->findFragmentShader(3) : nullptr);
  }
  for (const auto& lane : subLanes_) {
    if (lane.get() != sub && lane->name_.empty()) lane->pushTimelineFrame(holdFrame(*lane), AdvFrameCommands(), nullptr);
  }
}

void AdvTimeline::clearSceneAt(int32_t t, bool loop) {
  // A null payload means that the chara is absent from this tick on. Only charas that already have
  // a track are touched; those first named by the current frame get theirs later, in step 7.
  for (auto& [id, track] : keys_.charaByName) track.insertKey(t, 0, loop, nullptr);
  if (!titleKeepsFog()) keys_.fog.insertKey(t, 0, loop, nullptr);
}

void AdvTimeline::pushTimelineFrame(const AdvFrameRecord& frame, const AdvFrameCommands& commands,
                                    AdvLane* prevLane) {
  // A null prevLane or a lane of another kind both end up as null, so each use of prev below tests
  // it.
  auto* prev = dynamic_cast<AdvTimeline*>(prevLane);
  const bool loop = frame.loop;
  AdvTimelineKeySet& k = keys_;

  // 1. Timing.
  const int32_t L = addTicks(std::max(timerAccum_, lastTick(k.frameBlend)), frame.predelay);
  // A held tick serves one frame only; later frames follow the last key again.
  if (timerAccum_ > 0) timerAccum_ = -1;
  const int32_t R = addTicks(L, frame.duration);
  const int32_t E = addTicks(R, frame.postdelay);
  // Timed cameras and chara motions may run past the frame; they raise maxEnd, and step 12 makes
  // it the lane's length.
  int32_t maxEnd = E;
  advLog(200, "_pushFrame L:%d D:%d R:%d) post:%d E:%d loop[%c] newBg[%c]", L, frame.duration, R, frame.postdelay, E,
         loop ? 'o' : '-', commands.newBg ? 'o' : '-');

  // 2. Cameras and charas of the frame; a removal frame.
  std::vector<ScenarioCommand*> cameras;
  // Script order is kept within each id, because step 7 chains the motions of one chara one behind
  // the other.
  std::map<std::string, std::vector<CharaCommand*>> charaGroups;
  bool removal = false;
  for (ScenarioCommand* command : commands.commands) {
    if (is(command, "camera")) {
      cameras.push_back(command);
    } else if (auto* chara = dynamic_cast<CharaCommand*>(command)) {
      if (!chara->rotation_only) charaGroups[chara->id].push_back(chara);
    } else if (is(command, "composition_remove")) {
      removal = true;
    }
  }

  // 3. Frame records.
  const size_t last = static_cast<size_t>(frameCount_);
  // A removal frame repeats the last record standing at its end position, so the old picture stays
  // while it fades out. Without an earlier frame its own record has to do.
  if (removal) {
    if (!name_.empty()) name_ += "_REMOVED";
    if (frameCount_ > 0) {
      AdvFrameRecord copy = *frameRecord(last - 1);
      copy.positions[0] = copy.positions[2];
      copy.positions[1] = copy.positions[3];
      copy.wayDefaulted = frame.wayDefaulted;
      slot(last) = copy;
    } else {
      slot(last) = frame;
    }
  } else {
    // Null keys say that the lane is not being removed. applyCompositionFade() starts fading out
    // only when the coming key carries a command.
    k.compositionRemoval.insertKey(L, 0, loop, nullptr);
    k.compositionRemoval.insertKey(R, frame.duration, loop, nullptr);
    if (frame.postdelay > 0) k.compositionRemoval.insertKey(E, frame.postdelay, loop, nullptr);
    slot(last) = frame;
  }
  AdvFrameRecord* record = &slot(last);
  ++frameCount_;
  // Each frame is keyed twice, at L with span 0 and at R with its duration, so that sampling
  // between the two finds the frame on both sides. The other tracks follow the same pattern.
  k.frameRecords.insertKey(L, 0, loop, record);
  k.frameRecords.insertKey(R, frame.duration, loop, record);
  if (frame.postdelay > 0) {
    // The rest needs a record whose start equals its end; the frame's own would describe its
    // movement a second time. One push can thus use two slots.
    AdvFrameRecord hold = *record;
    hold.effStart = hold.effEnd;
    hold.positions[0] = hold.positions[2];
    hold.positions[1] = hold.positions[3];
    AdvFrameRecord* held = &slot(static_cast<size_t>(frameCount_));
    *held = hold;
    ++frameCount_;
    k.frameRecords.insertKey(E, frame.postdelay, loop, held);
  }
  // The last tick of this track is where the next frame starts. A motion that outlasts the frame
  // lengthens the lane but does not delay the next frame.
  k.frameBlend.insertKey(L, 0, loop, frame.effStart);
  k.frameBlend.insertKey(R, frame.duration, loop, frame.effEnd);
  if (frame.postdelay > 0) k.frameBlend.insertKey(E, frame.postdelay, loop, frame.effEnd);

  // 4. Backgrounds.
  ScenarioCommand* newBg = commands.newBg;
  // A background that does not inherit opens a new scene: charas, most titles' fog and background
  // animations are ended, and the camera starts anew.
  const bool freshBg = newBg && !inherits(newBg);
  if (commands.prevBg) {
    k.background.insertKey(L, 0, loop, commands.prevBg);
    if (!(newBg && inherits(newBg))) clearSceneAt(L, loop);
  }
  if (newBg) {
    // The first background also needs a key at L, or there would be nothing to start from between
    // L and R.
    if (k.background.empty()) {
      k.background.insertKey(L, 0, loop, newBg);
      if (freshBg) {
        clearSceneAt(L, loop);
        k.animationByName[kBackgroundAnimationTrack].insertEmptyKey(L, 0, loop);
      }
    }
    k.background.insertKey(R, frame.duration, loop, newBg);
    if (frame.postdelay > 0) k.background.insertKey(E, 0, loop, newBg);
    if (freshBg) {
      clearSceneAt(R, loop);
      k.animationByName[kBackgroundAnimationTrack].insertEmptyKey(R, 0, loop);
    }
    // In the two titles where clearSceneAt() leaves the fog alone, a new lane also takes over the
    // last fog of the lane before it.
    if (prev && !prev->keys_.fog.empty() && titleKeepsFog()) {
      k.fog.insertKey(L, 0, loop, prev->keys_.fog.back().payload);
    }
  }
  if (freshBg) {
    for (const auto& layer : layers_) {
      if (layer) layer->resetCameraShift();
    }
    // The pose goes to the layers of the previous lane, not of this one: they are set to that
    // lane's last camera key.
    if (prev && !prev->keys_.camera.empty()) {
      const AdvCameraPose pose = layerPoseOf(prev->keys_.camera.back().payload);
      for (int i = 0; i < 2; ++i) prev->setLayerPose(i, pose);
    }
  }
  cameraToBothLayers_ = freshBg;

  // 5. Cameras.
  if (!cameras.empty()) {
    // Remembered until the next draw(), which resolves the chara images once and clears it.
    pendingCamera_ = cameras.back();
    for (ScenarioCommand* camera : cameras) {
      if (k.camera.empty()) {
        k.camera.insertKey(L, 0, false, camera);
        // In a new scene the first camera sets both layers directly; in a running scene they take
        // the pose of the last camera already keyed, below.
        if (freshBg) {
          for (int i = 0; i < 2; ++i) setLayerPose(i, layerPoseOf(camera));
        }
      } else if (!freshBg) {
        const AdvCameraPose pose = layerPoseOf(k.camera.back().payload);
        for (int i = 0; i < 2; ++i) setLayerPose(i, pose);
      }
      const auto* params = dynamic_cast<const CameraCommand*>(camera);
      const int32_t duration = params ? params->duration : -1;
      if (duration >= 0) {
        // Timed cameras queue up. With L at 1000 and nothing keyed before, durations of 300 and
        // 200 and a prewait of 50 on the second give keys at 1300 and 1550.
        const int32_t t = addTicks(addTicks(std::max(L, lastTick(k.camera)), duration), params->prewait);
        k.camera.insertKey(t, duration, loop, camera);
        maxEnd = std::max(maxEnd, t);
      } else if (camera == cameras.back()) {
        // A camera without a duration covers the frame, so moves still queued beyond L must give
        // way. With L at 1000 and keys at 400 and 1600, the key at 400 stays, the command of the
        // one at 1600 is put at 999, and the new camera follows at R. The old move thus reaches
        // its final pose just before the frame starts.
        if (!k.camera.empty() && k.camera.back().tick > L) {
          const AdvKey<ScenarioCommand*> held = k.camera.back();
          AdvCommandTrack cut;
          for (const auto& key : k.camera.keys()) {
            if (key.tick < L) cut.insertKey(key.tick, key.span, key.loop, key.payload);
          }
          cut.insertKey(addTicks(L, -1), 0, held.loop, held.payload);
          k.camera = std::move(cut);
        }
        k.camera.insertKey(R, frame.duration, loop, camera);
        if (frame.postdelay > 0) k.camera.insertKey(E, 0, loop, camera);
      } else {
        k.camera.insertKey(L, 0, false, camera);
      }
    }
  } else {
    // 6. Without a camera a new scene starts from the default camera, and a lane that continues
    // another goes on from its camera.
    const BgCommand* shown = prev && prev->layers_[1] && prev->layers_[1]->background()
                                 ? prev->layers_[1]->background()->command()
                                 : nullptr;
    const bool sameScene = shown && shown->id == attribute<std::string>(newBg, "id", {});
    // With title code 3, a new scene whose background id equals the one on the previous lane's
    // layer 1 counts as a continuation and keeps that camera. Every other new scene gets the
    // default view.
    if (freshBg && (advTitleCode != 3 || !prev || !sameScene)) {
      for (const auto& layer : layers_) {
        if (layer) layer->camera().setViewSize(1024.0f, 600.0f);
      }
    } else if (prev) {
      // The track replaces this lane's own and keeps its ticks unshifted. The background
      // animations and the live cameras of the layers come along, so that keys and layers agree.
      k.camera = prev->keys_.camera;
      if (auto it = prev->keys_.animationByName.find(kBackgroundAnimationTrack);
          it != prev->keys_.animationByName.end()) {
        k.animationByName[kBackgroundAnimationTrack] = it->second;
      }
      for (int i = 0; i < 2; ++i) {
        if (layers_[i] && prev->layers_[i]) layers_[i]->copyCamera(prev->layers_[i]->camera());
      }
    }
  }

  // 7. Charas.
  const auto runsOnBackScene = [this](const AdvCommandSet& animations) {
    const AdvTimelineScene* back = layers_[1].get();
    return back && std::any_of(animations.begin(), animations.end(), [back](const ScenarioCommand* command) {
      const auto* animation = dynamic_cast<const AnimationCommand*>(command);
      return animation && back->isAnimationPlaying(animation);
    });
  };
  for (auto& [id, group] : charaGroups) {
    AdvCommandTrack& P = k.charaByName[id];
    AdvCommandTrack& Q = k.charaMotionByName[id];
    auto& A = k.animationByName[id];
    AdvCommandTrack& X = k.charaRemovalByName[id];
    AdvCommandTrack& O = k.charaOpacityByName[id];
    CharaCommand* lastPlacement = nullptr;
    for (CharaCommand* c : group) {
      // A negative mn_duration marks a placement, anything else a timed motion. Only the last
      // placement of a chara in a frame is keyed.
      if (c->mn_duration < 0) lastPlacement = c;
    }
    for (CharaCommand* c : group) {
      if (P.empty()) {
        // If the chara is not shown at once it starts from a null key, so it comes in between L
        // and R instead of standing there from L.
        const bool shownAtOnce = newBg || c->transition == 2 || titleKeepsFog();
        P.insertKey(L, 0, false, shownAtOnce ? c : nullptr);
        O.insertKey(L, 0, false, nullptr);
        A.insertEmptyKey(L, 0, false);
      }
      const int32_t motion = c->mn_duration;
      if (motion < 0) {
        if (c != lastPlacement) continue;
        if (!c->ignore_pos) {
          // Motions left from earlier frames end here. Outside a loop the last one becomes the
          // placement at L, so the new placement starts from where the motion led; in a loop the
          // motion keys must remain for the next round.
          if (!Q.empty()) {
            if (!loop) {
              P.insertKey(L, Q.back().span, false, Q.back().payload);
              Q.clear();
            } else {
              Q.insertKey(L, 0, false, c);
            }
          }
          // A placement ends the object's animations unless one still runs on the back scene.
          if (!titleKeepsFog() && !A.empty() && !runsOnBackScene(A.back().payload)) A.insertEmptyKey(L, 0, false);
        }
        P.insertKey(R, frame.duration, loop, c);
        // A null key ends any removal keyed earlier, since the chara has been placed again.
        X.insertKey(R, 0, loop, nullptr);
        O.insertKey(R, frame.duration, loop, c);
        if (frame.postdelay > 0) P.insertKey(E, 0, loop, c);
      } else {
        // The first motion needs a start, taken from the last placement. If that key is null, as
        // for a chara never placed, the wrong order is logged and the motion starts from null.
        if (Q.empty()) {
          const AdvKey<ScenarioCommand*> from = P.empty() ? AdvKey<ScenarioCommand*>{} : P.back();
          if (!from.payload) advLog(400, "%s", "モーションノードの登録順序が間違っています.\n");
          Q.insertKey(L, 0, from.loop, from.payload);
        }
        // Motions queue up like the timed cameras of step 5.
        const int32_t t = addTicks(addTicks(std::max(L, lastTick(Q)), motion), c->mn_prewait);
        Q.insertKey(t, motion, loop, c);
        maxEnd = std::max(maxEnd, t);
      }
    }
  }

  // 8. The other commands.
  std::map<std::string, AdvCommandSet> animationGroups;
  for (ScenarioCommand* command : commands.commands) {
    // A null command gets an empty kind, which matches none of the branches below.
    const std::string_view kind = command ? command->getName() : "";
    auto keyAtR = [&](AdvCommandTrack& track) { track.insertKey(R, frame.duration, loop, command); };
    if (kind == "compute") {
      // Runs while the frame is pushed, not when the clock gets there, and in script order with
      // the other commands of the frame.
      if (auto* compute = dynamic_cast<ComputeCommand*>(command)) compute->execute();
    } else if (kind == "camera_rotation") {
      keyAtR(k.cameraRotation);
    } else if (kind == "chara_remove") {
      keyAtR(k.charaRemovalByName[attribute<std::string>(command, "id", {})]);
    } else if (kind == "chara_remove_all") {
      keyAtR(k.removeAllCharas);
    } else if (kind == "movie_speed") {
      keyAtR(k.movieSpeedByName[attribute<std::string>(command, "id", {})]);
    } else if (kind == "composition_remove") {
      // A removal that names a target does not key this lane. Step 3 left out its null keys for a
      // removal frame, so the command keyed here is what the fade runs towards, and the background
      // ends with it at R.
      if (attribute<std::string>(command, "target_name", {}).empty()) {
        if (k.compositionRemoval.empty()) k.compositionRemoval.insertKey(L, 0, loop, command);
        keyAtR(k.compositionRemoval);
        k.background.insertKey(R, frame.duration, loop, nullptr);
      }
    } else if (kind == "chara_opacity") {
      keyAtR(k.charaOpacityByName[attribute<std::string>(command, "id", {})]);
    } else if (kind == "effect_breath") {
      keyAtR(k.breath);
    } else if (kind == "effect_flash") {
      keyAtR(k.flash);
    } else if (kind == "effect_tear") {
      keyAtR(k.tear);
    } else if (kind == "effect_fade") {
      keyAtR(k.fade);
    } else if (kind == "effect_wave_flash") {
      keyAtR(k.waveFlash);
    } else if (kind == "fog") {
      keyAtR(k.fog);
    } else if (kind == "hud_gauge_setup") {
      keyAtR(k.hudGaugeSetup);
    } else if (kind == "hud_gauge_update") {
      keyAtR(k.hudGaugeUpdate);
    } else if (kind == "hud_radar_setup") {
      keyAtR(k.hudRadarSetup);
    } else if (kind == "hud_status_setup") {
      keyAtR(k.hudStatusSetup);
    } else if (kind == "hud_status_update") {
      keyAtR(k.hudStatusUpdate);
    } else if (kind == "hud_weapon_setup") {
      keyAtR(k.hudWeaponSetup);
    } else if (kind == "hud_weapon_update") {
      keyAtR(k.hudWeaponUpdate);
    } else if (kind == "hud_option_setup") {
      keyAtR(k.hudOptionSetup);
    } else if (kind == "shooting_begin") {
      keyAtR(k.shootingBegin);
    } else if (kind == "shooting_end") {
      keyAtR(k.shootingEnd);
    } else if (kind == "shooting_env") {
      keyAtR(k.shootingEnv);
    } else if (kind == "staffroll") {
      keyAtR(k.staffRoll);
    } else if (kind == "effect_gaussian") {
      // One command may key both tracks, one of them or neither.
      if (attribute(command, "apply_bg", false)) keyAtR(k.gaussianImage);
      if (attribute(command, "apply_char", false)) keyAtR(k.gaussianChara);
    } else if (kind == "shooting_bullet") {
      keyAtR(k.shootingBullets[attribute(command, "no", int32_t{0})]);
    } else if (kind == "waitable_timer") {
      // The timer's length is the script's "__var__" in milliseconds.
      if (attribute(command, "set_timer_accum_value", false) && player_ && player_->scriptEngine) {
        // The variable is read at push time and turned into seconds: 1500 gives a length of 1.5.
        const int32_t value = player_->scriptEngine->getInt("__var__", 0);
        advLog(200, "setTimerAccumValue L%d val:%d", command->line, value);
        player_->timerLength = static_cast<float>(value) * 0.001f;
      }
    } else if (kind == "sync_media") {
      // A media wait of the frame: entered with 1, then the player syncs the media at once (it stops
      // what the command names and does not wait).
      if (player_ && player_->scriptEngine) {
        player_->scriptEngine->addMediaWait(command, 1);
        adv_call::Flag request{command, true};
        player_->scriptEngine->raiseHandler(68, command, &request);
      }
    } else if (kind == "animation") {
      if (player_) {
        // The instance is known by its name; a command naming a variable hands the name to the script.
        const std::string instance = player_->registerAnimationState(command);
        const std::string variable = attribute<std::string>(command, "pw_key_name", {});
        if (!variable.empty() && player_->scriptEngine) player_->scriptEngine->setVariable(variable, instance);
      }
      animationGroups[attribute<std::string>(command, "id", {})].insert(command);
    }
  }

  // 9. In "qel00" a new scene carries on the animations that the lane it continues still runs.
  const AdvGameConfig* config = player_ ? player_->getGameConfig() : nullptr;
  if (freshBg && prev && config && config->title == "qel00") {
    for (const auto& [name, track] : prev->keys_.animationByName) {
      if (track.empty()) continue;
      AdvCommandSet running;
      for (ScenarioCommand* animation : track.back().payload) {
        // This asks the layers what is playing right now; a command that merely stands in the last
        // key is not carried over.
        if (!prev->isAnimationRunning(animation, nullptr)) continue;
        advLog(200, "copy L%d: key:%s", animation->line, name.c_str());
        running.insert(animation);
      }
      if (running.empty()) continue;
      auto& carried = k.animationByName[name];
      // The same set at L and R keeps the animations going through the whole frame. Step 10 comes
      // afterwards and merges the frame's own animations into it.
      carried.insertKey(L, 0, loop, running);
      carried.insertKey(R, frame.duration, loop, running);
    }
  }

  // 10. Animation groups go on from the animations their track already runs.
  for (auto& [target, set] : animationGroups) {
    auto& track = k.animationByName[target];
    // A key holds the full set of running animations, not just the new ones: if the track ends
    // with A and the frame starts B, the key at R holds both. A target without a track gets its
    // set at L already.
    if (!track.empty()) {
      set.insert(track.back().payload.begin(), track.back().payload.end());
    } else {
      track.insertKey(L, 0, loop, set);
    }
    track.insertKey(R, frame.duration, loop, set);
  }

  // 11. The opacities carry over from the picture shown.
  if (layers_[0] && layers_[1]) {
    // Layer 0 must read layer 1 before the second call changes layer 1.
    layers_[0]->takeOpacities(layers_[1].get());
    layers_[1]->takeOpacities(nullptr);
  }

  // 12. The lane's length.
  if (!looping_ || loop) {
    endTick_ = std::max(endTick_, maxEnd);
  } else if (loopExitEnd_ != 0) {
    loopExitEnd_ = addTicks(loopExitEnd_, frame.duration);
  } else {
    loopExitEnd_ = addTicks(tick_, frame.duration);
    evalTick_ = tick_;
  }
}

bool AdvTimeline::isLastWaySpecial() const {
  if (keys_.frameRecords.empty()) return false;
  const AdvFrameRecord* record = keys_.frameRecords.back().payload;
  const ScenarioCommand* command = record ? record->command : nullptr;
  // is() is false for a null command, so past this test record is known to be non-null.
  if (!is(command, "resolve")) return false;
  const int32_t way = record->way;
  return way == 20 || ((way == 24 || way == 25) && advTitleCode != 5 && advTitleCode != 6);
}

bool AdvTimeline::markLastWay() {
  // The answer is kept because updateLayers() uses the stored value with title codes 3 and 4,
  // where frames pushed later must not change it.
  wayChecked_ = true;
  lastWaySpecial_ = isLastWaySpecial();
  return lastWaySpecial_;
}

void AdvTimeline::holdAtCurrent() {
  for (const auto& lane : subLanes_) {
    if (lane->name_.empty()) lane->holdAtCurrent();
  }
  if (player_ && player_->isSkipping()) {
    for (const auto& layer : layers_) {
      if (layer) layer->stopBackgroundMovie();
    }
  }
  // The next frame starts at this tick if it lies beyond the last blend key. For a loop keyed up
  // to 1000 whose clock stands at 1800, the frame begins at 1800 plus its predelay.
  timerAccum_ = tick_;
}

void AdvTimeline::attachExtLane(ScenarioCommand* command, AdvLane* /*base0*/, AdvLane* /*base1*/) {
  // From here on draw() takes its external branch, and updateLayers() runs the clock until
  // finished_ is set.
  extCommand_ = command;
  // The extra lane's scene draws straight into the lane's own texture.
  if (player_) {
    layers_[1] = makeAdvTimelineScene(player_, this, &ownTexture_, &player_->extraRenderTexture, resolver_);
  }
}

void AdvTimeline::releaseLayerEffects() {
  for (const auto& layer : layers_) {
    if (layer) layer->dropFade();
  }
}

void AdvTimeline::setCompositorMix(float value) {
  if (compositor_) compositor_->setWeight(value);
}

void AdvTimeline::setStopMode(int32_t mode) {
  for (const auto& layer : layers_) {
    if (layer) layer->setCharaStopMode(mode);
  }
  // Erasing from a map invalidates only the erased iterator, so the loop goes on with the one
  // erase() returns. Background animations stay.
  for (auto it = keys_.animationByName.begin(); it != keys_.animationByName.end();) {
    it = it->first == kBackgroundAnimationTrack ? std::next(it) : keys_.animationByName.erase(it);
  }
}

void AdvTimeline::stopAnimation(const ScenarioCommand* animation, int32_t mode) {
  if (const auto* command = dynamic_cast<const AnimationCommand*>(animation)) {
    for (const auto& layer : layers_) {
      // The first layer that accepts the command ends the search.
      if (layer && layer->setAnimationStopMode(command, mode)) break;
    }
  }
  auto it = keys_.animationByName.find(attribute<std::string>(animation, "id", {}));
  if (it == keys_.animationByName.end() || it->second.empty()) return;
  // Only the last set is changed, because step 10 of pushTimelineFrame() builds the next one from
  // it; otherwise the stopped animation would come back with the next frame. The cast merely
  // matches the set's pointer type.
  it->second.back().payload.erase(const_cast<ScenarioCommand*>(animation));
}

void AdvTimeline::collectCommands(std::set<ScenarioCommand*>& into) const {
  // Every command a key points at, the resolves of the records included: a script replaced under
  // the lane must find each of them here.
  keys_.forEachCommandTrack([&into](const AdvCommandTrack& track) {
    for (const auto& key : track.keys()) {
      if (key.payload) into.insert(key.payload);
    }
  });
  // Animation keys hold sets of commands rather than single ones, so they are walked separately.
  for (const auto& [target, track] : keys_.animationByName) {
    for (const auto& key : track.keys()) into.insert(key.payload.begin(), key.payload.end());
  }
  for (const auto& key : keys_.frameRecords.keys()) {
    if (key.payload && key.payload->command) into.insert(key.payload->command);
  }
  // This camera, the definitions used by the layers and the external command are held outside the
  // tracks.
  if (pendingCamera_) into.insert(pendingCamera_);
  for (const auto& layer : layers_) {
    if (layer) layer->collectDefinitions(into);
  }
  if (extCommand_) into.insert(extCommand_);
  for (const auto& lane : subLanes_) lane->collectCommands(into);
}

// ---- evaluation

void AdvTimeline::stepClock() {
  // A clock beyond the ticks' range stays at its end.
  const double milliseconds = static_cast<double>(time_) * 1000.0;
  // Converting an out-of-range floating value to an integer is undefined, so the value is clamped
  // as a double first. A time that is not a finite number counts as the very end.
  tick_ = std::isfinite(milliseconds) ? static_cast<int32_t>(std::clamp(milliseconds, -2147483648.0, 2147483647.0))
                                      : INT32_MAX;
  // Writing time_ back keeps an idle lane from running ahead. If it waits ten seconds at 2000 and
  // then gets a frame ending at 2500, the frame plays in full instead of being over already. A
  // looping lane counts on beyond endTick_.
  if (!looping_ && tick_ >= endTick_) {
    tick_ = endTick_;
    time_ = static_cast<float>(endTick_) * 0.001f;
  }
}

void AdvTimeline::update(float seconds) {
  if (extCommand_) return;
  // Sub-lanes are left out as well when an external command is attached, because the return comes
  // first.
  for (const auto& lane : subLanes_) lane->update(seconds);
  stepClock();
  if (!keys_.frameRecords.empty()) {
    const AdvFrameRecord* record = keys_.frameRecords.back().payload;
    // A lane whose last frame is a resolve with way 25 jumps to its end instead of playing.
    if (record && is(record->command, "resolve") && record->way == 25) {
      tick_ = endTick_;
      time_ = static_cast<float>(endTick_) * 0.001f;
    }
  }
  applyTracks(false);
  // Added after sampling, so the first update after a reset shows tick 0.
  time_ += seconds;
}

void AdvTimeline::updateLayers(float seconds, bool advance) {
  bool keep = isLastWaySpecial();
  // Stands in for update(), which returns early for an external lane; the clock stops once the
  // fade-out is complete.
  if (extCommand_ && !finished_) {
    stepClock();
    applyTracks(true);
    time_ += seconds;
  }
  for (const auto& layer : layers_) {
    // Each layer starts again from the caller's value, and the tests below can only switch it off.
    // Sub-lanes get the unchanged value and decide for themselves.
    bool layerAdvance = advance;
    if (advTitleCode == 3 || advTitleCode == 4) {
      keep = lastWaySpecial_;
      if (wayChecked_) layerAdvance = false;
    }
    if (keep) layerAdvance = false;
    if (layer) layer->update(seconds, layerAdvance ? 1 : 0, keep);
  }
  for (const auto& lane : subLanes_) lane->updateLayers(seconds, advance);
}

void AdvTimeline::applyCompositor() {
  AdvKeyWindow<float> blend;
  const float f = keys_.frameBlend.evaluate(frozenTick(), endTick_, loopStart_, blend);
  // Mixes the two neighbouring keys: from 0.2 to 1.0 at half way gives 0.6.
  blend_ = blend.previous + (blend.next - blend.previous) * f;
  // A script's blend values may be no numbers: the frame is then shown at its end.
  if (!std::isfinite(blend_)) blend_ = 1.0f;
  AdvKeyWindow<AdvFrameRecord*> records;
  keys_.frameRecords.evaluate(tick_, endTick_, loopStart_, records);
  // The coming key names the frame being played; past the last key the previous one is used.
  const AdvFrameRecord* record = records.next ? records.next : records.previous;
  // Returns only now because draw() needs blend_ even without a compositor.
  if (!compositor_) return;
  compositor_->setEffect(blend_);
  compositor_->setTime(time_);
  if (record) {
    const auto& p = record->positions;
    const auto& t = record->trim;
    const auto or0 = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    compositor_->setPositions(or0(p[0]), or0(p[1]), or0(p[2]), or0(p[3]));
    compositor_->setWindow(std::isfinite(t[0]) ? t[0] : 0.0f, std::isfinite(t[1]) ? t[1] : 0.0f,
                           std::isfinite(t[2]) ? t[2] : 1.0f, std::isfinite(t[3]) ? t[3] : 1.0f);
  }
}

bool AdvTimeline::inFirstFrame() const {
  // Looks at the keys and not at the clock; the caller compares ticks itself.
  return !keys_.frameRecords.empty() && keys_.frameRecords[0].payload == frameRecord(0);
}

void AdvTimeline::applyCompositionFade() {
  // The main lane never fades as a whole; this is for sub-lanes and external lanes.
  if (!isSubLane_ && !extCommand_) return;
  if (!keys_.compositionRemoval.empty()) {
    AdvKeyWindow<ScenarioCommand*> window;
    const float f = keys_.compositionRemoval.evaluate(tick_, endTick_, loopStart_, window);
    // During a removal the fade runs from 1 down to 0: at f 0.75 it is 0.25. When f reaches 1 the
    // lane is marked finished, which hasActiveNamedSubLane() waits for.
    if (window.next) {
      removing_ = true;
      fade_ = 1.0f - f;
      if (f >= 1.0f) finished_ = true;
      if (compositor_) compositor_->setProgress(fade_);
      return;
    }
  }
  const AdvGameConfig* config = player_ ? player_->getGameConfig() : nullptr;
  const std::string title = config ? config->title : std::string();
  // Except in two titles, a named lane appears at full strength at once.
  if (!name_.empty() && !extCommand_ && title != "qel02" && title != "qel03") {
    fade_ = 1.0f;
    fadingIn_ = false;
  } else if (keys_.frameBlend.size() > 1 && inFirstFrame() && keys_.frameBlend[1].tick >= tick_ &&
             !frameRecord(0)->nofade) {
    AdvKeyWindow<float> blend;
    // The position between the keys is itself the fade; the blend values put into the window are
    // not used.
    fade_ = keys_.frameBlend.evaluate(frozenTick(), endTick_, loopStart_, blend);
    if (!std::isfinite(fade_)) fade_ = 1.0f;
  } else {
    fade_ = 1.0f;
    fadingIn_ = false;
  }
  if (compositor_) compositor_->setProgress(fade_);
}

// ---- drawing

void AdvTimeline::draw(zvkCommandBufferData* commandBuffer) {
  advgpu::markerBegin(commandBuffer, "Draw Timeline");
  if (pendingCamera_ && layers_[1]) layers_[1]->resolveCharaImages();
  pendingCamera_ = nullptr;
  if (!extCommand_) {
    // At full blend layer 0 does not show, so it need not be recorded.
    if (blend_ < 1.0f && layers_[0]) layers_[0]->record(commandBuffer);
    if (layers_[1]) layers_[1]->record(commandBuffer);
    bindLayerTextures();
    // This must come before the sub-lanes: their layers record into the same two shared textures,
    // and their pictures go on top of this one in the same target.
    if (compositor_) compositor_->draw(commandBuffer);
    for (const auto& lane : subLanes_) lane->draw(commandBuffer);
  } else if (!finished_) {
    if (player_ && target_) {
      const float grey[4] = {0.4f, 0.4f, 0.4f, 0.0f};
      clearTextureToColor(player_, commandBuffer, target_, grey);
    }
    if (layers_[1]) layers_[1]->record(commandBuffer);
    for (const auto& lane : subLanes_) lane->draw(commandBuffer);
    if (extTarget_ && player_ && target_) {
      // A blend of 0.25 gives 0.25 while fading in and 0.75 while being removed; in between the
      // lane is opaque. Values above 1 are cut off first.
      float alpha = std::min(blend_, 1.0f);
      if (removing_) {
        alpha = 1.0f - alpha;
      } else if (!fadingIn_) {
        alpha = 1.0f;
      }
      drawExtLane(commandBuffer, alpha);
    }
  }
  advgpu::markerEnd(commandBuffer);
}

void AdvTimeline::drawExtLane(zvkCommandBufferData* commandBuffer, float alpha) {
  // The lane's picture over the whole of extTarget, faded by alpha.
  std::vector<AdvVertex> quad(4);
  // Each row is x, y, u, v. The top edge at y 1 takes v 0, so the picture stands upright.
  const float corners[4][4] = {{-1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f, 1.0f},
                               {1.0f, -1.0f, 1.0f, 1.0f}};
  for (size_t i = 0; i < 4; ++i) {
    quad[i].position[0] = corners[i][0];
    quad[i].position[1] = corners[i][1];
    quad[i].color[3] = alpha;
    quad[i].uv[0] = corners[i][2];
    quad[i].uv[1] = corners[i][3];
  }
  renderToTexture(player_, commandBuffer, "ext_lane", extTarget_, target_, &quad, kAdvBlendNormal, false, 0,
                  kAdvNoClip);
}

// ---- questions

bool AdvTimeline::subLanesFinished() const {
  for (const auto& lane : subLanes_) {
    // A lane whose last frame has wayDefaulted set never holds the others up; with no sub-lanes
    // the answer is true.
    if (lane->lastFrameWayDefaulted()) continue;
    if (!lane->isFinished(true)) return false;
  }
  return true;
}

bool AdvTimeline::isFinished(bool includeNamed) const {
  for (const auto& lane : subLanes_) {
    if (lane->lastFrameWayDefaulted()) continue;
    // Nameless sub-lanes always count, named ones only on request; their own sub-lanes are then
    // all included.
    if ((includeNamed || lane->name_.empty()) && !lane->isFinished(true)) return false;
  }
  // Waits for the last blend key, not for endTick_, so a camera or chara motion that outlasts the
  // frames does not delay this answer. isSettled() is the stricter test.
  if (!keys_.frameBlend.empty() && tick_ < keys_.frameBlend.back().tick) return false;
  return loopExitEnd_ == 0 || tick_ >= loopExitEnd_;
}

bool AdvTimeline::lastFrameWayDefaulted() const {
  return !keys_.frameRecords.empty() && keys_.frameRecords.back().payload &&
         keys_.frameRecords.back().payload->wayDefaulted;
}

bool AdvTimeline::isSettled() const {
  for (const auto& layer : layers_) {
    if (layer && !layer->isBackgroundMovieDone()) return false;
  }
  // A looping lane is never settled, wherever its clock stands.
  return !looping_ && tick_ >= endTick_;
}

bool AdvTimeline::isSettledFor(const std::string& name) const {
  for (const auto& layer : layers_) {
    if (layer && !layer->isBackgroundDone(name)) return false;
  }
  return !looping_ && tick_ >= endTick_;
}

bool AdvTimeline::isAnimationRunning(const ScenarioCommand* animation, uint8_t* flagOut) const {
  // Cleared before the first return, so the caller gets a defined value even if the command is no
  // animation.
  if (flagOut) *flagOut = 0;
  const auto* command = dynamic_cast<const AnimationCommand*>(animation);
  if (!command) return false;
  for (const auto& layer : layers_) {
    bool looping = false;
    if (layer && layer->isAnimationPlaying(command, &looping)) {
      if (flagOut) *flagOut = looping ? 1 : 0;
      return true;
    }
  }
  return false;
}

bool AdvTimeline::isLayer1BackgroundReady() const {
  const AdvTimelineScene* layer = layers_[1].get();
  const AdvImagePlayer* image = layer && layer->background() ? layer->background()->imagePlayer() : nullptr;
  // Only a movie can be not ready; a missing layer, background or image counts as ready.
  return !image || !image->isMovie() || image->isFrameReady();
}

bool AdvTimeline::hasActiveNamedSubLane() const {
  for (const auto& lane : subLanes_) {
    // Having played all its keys is not enough: a named sub-lane stays active until its removal
    // has faded out completely.
    if (!lane->name_.empty() && !(lane->isFinished(true) && lane->finished_)) return true;
  }
  return false;
}

// ---- factory

AdvHolder<AdvTimeline> makeAdvTimeline(AdvPlayer* player, bool isSubLane, const std::string& name,
                                       const std::array<float, 4>& trim, const std::array<float, 4>& positions,
                                       zvkTextureData* target, AdvLaneResolver* resolver) {
  return makeAdvHolder<AdvTimeline>(player, isSubLane, name, trim, positions, target, resolver);
}

AdvHolder<AdvLane> makeAdvTimeline(const AdvLaneArgs& args) {
  AdvHolder<AdvTimeline> lane =
      makeAdvTimeline(args.player, args.isSubLane, args.name, args.trim, args.positions, args.target, args.resolver);
  // The holder for the base type is made while the local one still owns the lane, so the lane is
  // never without an owner.
  return AdvHolder<AdvLane>(lane.get());
}

}  // namespace brisk::game
