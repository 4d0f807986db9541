// The timeline player: bindings, play records and the frame walk. What each clip kind does lives
// with the clip instances (framework_tml_clipinstances), the dump and "debugInfo" with
// framework_tml_timelineplayer_dump.
//
// A new record replaces every older one at once (playTimeline destroys the old records before it
// makes the new one), so a blend never finds an older record to fade from: the old motions are
// stopped with the blend and the new ones fade in over it.
#include "zu/tml/timelineplayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/framework/src/tml/framework_tml_clipinstances.h"
#include "zu/amf/actorpiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/memory.h"
#include "zu/sg/node.h"

namespace zu::tml {

using zu::amf::zuActorPiece;
using zu::sg::zuNode;
using zu::sg::zuPiece;

namespace {

// Shared by all players, so ids differ from one player to the next. createPlayRecord_ adds 1 to
// the value fetched, so the first id is 1, and playTimeline returns 0 when it starts nothing.
std::atomic<int32_t> sPlayIds{0};

bool isEmpty(const zuShortName16& name) {
  static const zuShortName16 kEmpty;
  return name == kEmpty;
}

// The small bit set of the clips active on a frame: eight words inline (512 clips), more on the heap.
class ClipBits {
public:
  // The word count is rounded up: 512 clips need 8 words and stay inline, 513 need 9 and go to the
  // heap. The words must be cleared here, because neither the inline array nor the heap block is
  // zeroed by its declaration or allocation in this class.
  explicit ClipBits(size_t count) : words_((count + 63) / 64) {
    if (words_ > kInline) heap_ = static_cast<uint64_t*>(zuMemoryAllocate(words_ * sizeof(uint64_t), 0));
    std::memset(bits(), 0, words_ * sizeof(uint64_t));
  }
  ~ClipBits() {
    if (heap_) zuMemoryRelease(heap_);
  }
  // A copy would hold the same heap pointer, and both destructors would release it.
  ClipBits(const ClipBits&) = delete;
  ClipBits& operator=(const ClipBits&) = delete;
  void set(size_t i) {
    // An index past the words is ignored. That covers an instance whose clip index is -1, which
    // becomes a huge value as size_t.
    if (i / 64 < words_) bits()[i / 64] |= uint64_t(1) << (i % 64);
  }
  bool test(size_t i) const { return i / 64 < words_ && (bits()[i / 64] >> (i % 64)) & 1; }

private:
  static constexpr size_t kInline = 8;
  uint64_t* bits() { return heap_ ? heap_ : inline_; }
  const uint64_t* bits() const { return heap_ ? heap_ : inline_; }
  size_t words_;
  uint64_t inline_[kInline];
  uint64_t* heap_ = nullptr;
};

}  // namespace

// ---- track bindings -------------------------------------------------------------------------------

zuActorPiece* zuTimelinePlayer::TrackBinding::actor() const { return zu::sg::zuMatter::cast<zuActorPiece>(target.get()); }

// A key without "/" or ":" is hashed and read from the target piece itself. With either character
// it is a path, resolved from the node that owns the target. A missing target, an empty key or a
// target without owner gives an empty value.
zuPackVar zuTimelinePlayer::TrackBinding::getValue(const char* key) const {
  if (!target || !key || !key[0]) return zuPackVar();
  if (!std::strpbrk(key, "/:")) return target->getProperty(zuKey::fromHash(zuCrc32(key, std::strlen(key), 0)));
  zuNode* node = target->owner();
  return node ? node->getPropertyByPath(key) : zuPackVar();
}

// ---- construction ---------------------------------------------------------------------------------

size_t zuTimelinePlayer::NameHash::operator()(const zuShortName16& name) const { return zuCrc32(name.bytes, 16, 0); }

zuTimelinePlayer::zuTimelinePlayer() : bindSources_(8) {
  ensurePropertyTable<zuTimelinePlayer>();
  setName(zuInternedString("timelinePlayer"));
}

zuTimelinePlayer::~zuTimelinePlayer() {
  // The records go first, because destroying their instances hands the blocks to freeBlocks_,
  // which the loop below then releases. Unlike destroy(), this runs no clip's stop().
  destroyList_(timelines_);
  timelines_ = nullptr;
  for (void* block : freeBlocks_) zuMemoryRelease(block);
}

zuGrab<zuTimelinePlayer> zuTimelinePlayer::create() { return zuGrab<zuTimelinePlayer>(new zuTimelinePlayer); }

void zuTimelinePlayer::destroy() {
  {
    // The lock covers only the player's own state and is let go before the base class tears the
    // piece down.
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    stopAll_();
    zuASSERT(!timelines_);
    bindSources_.clear();
    bindSources_.rehash(8);
  }
  zuPiece::destroy();
}

// ---- instance blocks ------------------------------------------------------------------------------

void* zuTimelinePlayer::allocateInstance_(size_t size) {
  // Every block has the one size, so a block freed by one kind can serve any other. A larger
  // instance class has to raise kClipInstanceBlock first.
  if (!zuASSERT(size <= kClipInstanceBlock)) return nullptr;
  if (!freeBlocks_.empty()) {
    void* block = freeBlocks_.back();
    freeBlocks_.pop_back();
    return block;
  }
  return zuMemoryAllocate(kClipInstanceBlock, 0);
}

void zuTimelinePlayer::freeInstance_(void* block) {
  if (block) freeBlocks_.push_back(block);
}

// The destructor is called by hand because the block is kept for reuse, not deleted. The
// instance's address is taken as the block's address, so ClipInstance must sit at the start of
// every kind's object.
void zuTimelinePlayer::destroyInstance_(ClipInstance* instance) {
  if (!instance) return;
  instance->~ClipInstance();
  freeInstance_(instance);
}

// ---- bindings and records -------------------------------------------------------------------------

void zuTimelinePlayer::bindTimeline(const zuShortName16& name, zuTimelineSource* source) {
  // A null source removes the binding. A record already playing holds its own source, so rebinding
  // a name shows only at the next playTimeline.
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (source) {
    zuGrab<zuTimelineSource>& slot = bindSources_[name];
    if (slot.get() != source) slot = zuGrab<zuTimelineSource>(source);
  } else {
    bindSources_.erase(name);
  }
}

zuTimelinePlayer::PlayRecord* zuTimelinePlayer::find_(const zuShortName16& name) const {
  // The empty name never matches a record, so calls that look a record up by an empty name do
  // nothing or return their default.
  if (isEmpty(name)) return nullptr;
  PlayRecord* found = nullptr;
  for (PlayRecord* r = timelines_; r; r = r->next)
    if (r->name == name) found = r;
  return found;
}

zuTimelinePlayer::PlayRecord* zuTimelinePlayer::createPlayRecord_() {
  PlayRecord* record = new PlayRecord;
  record->playId = sPlayIds.fetch_add(1) + 1;
  return record;
}

// Only destroys: no stop() or end() is run on the instances. Callers that want the clips to finish
// their work call stopClips_ first.
void zuTimelinePlayer::destroyRecord_(PlayRecord* record) {
  if (!record) return;
  for (ClipInstance* c : record->clips) destroyInstance_(c);
  record->clips.clear();
  for (TrackBinding* t : record->tracks) delete t;
  delete record;
}

void zuTimelinePlayer::destroyList_(PlayRecord* head) {
  while (head) {
    // Read before the record is deleted, since the link lives inside it.
    PlayRecord* next = head->next;
    destroyRecord_(head);
    head = next;
  }
}

void zuTimelinePlayer::stopClips_(PlayRecord* record, int32_t blend) {
  // Taken out first: a stop that reaches back into the record finds the list empty.
  std::vector<ClipInstance*> clips;
  clips.swap(record->clips);
  for (ClipInstance* c : clips) {
    c->stop(blend);
    destroyInstance_(c);
  }
  clips.clear();
  // If a stop put new clips into the record, the swap is skipped. It would move them into the
  // local list, and they would be lost without being destroyed.
  if (record->clips.empty()) record->clips.swap(clips);   // keeps the storage for the next clips
}

void zuTimelinePlayer::stopAll_() {
  for (PlayRecord* r = timelines_; r; r = r->next) stopClips_(r, 0);
  destroyList_(timelines_);
  timelines_ = nullptr;
}

// The track list gets one entry per source track, so a clip's trackIndex can index it directly. An
// entry stays null when the player has no owner or no target of the track resolves. Otherwise the
// first target that resolves is bound and the rest are not tried.
void zuTimelinePlayer::resolveTracks_(PlayRecord* record) {
  const zuTimelineData* data = timelineDataOf(record->source.get());
  if (!data) return;
  zuNode* node = owner();
  record->tracks.assign(data->tracks.size(), nullptr);
  for (size_t i = 0; i < data->tracks.size() && node; ++i) {
    const zuTimelineSourceTrack* track = data->tracks[i].get();
    if (!track) continue;
    for (size_t t = 0; t < track->targets.size(); ++t) {
      const char* text = track->targets[t].str();
      const char* colon = text ? std::strchr(text, ':') : nullptr;
      if (!colon) continue;
      zuGrab<zu::sg::zuMatter> held;
      zuPiece* piece = nullptr;
      // Only a dot after the first colon makes the target a property path: "a:b" and "a.b:c" are
      // looked up as pieces, while "a:b.c" is read as a property whose value must be a piece.
      if (std::strchr(colon, '.')) {
        // Keeps the object read from the property alive until the binding has taken its own
        // reference.
        held = zu::sg::zuMatter::fromPackVar(node->getPropertyByPath(text));
        piece = zu::sg::zuMatter::cast<zuPiece>(held.get());
      } else {
        piece = node->getPieceByPath(text);
      }
      if (!piece) continue;
      TrackBinding* binding = new TrackBinding;
      binding->name = record->name;
      binding->target = zuGrab<zuPiece>(piece);
      record->tracks[i] = binding;
      break;
    }
  }
}

int32_t zuTimelinePlayer::playTimeline(const zuShortName16& name, int32_t blend) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // The blend goes through the same two scales as the ticks in update() and advance_(): the
  // actor's speed here and the source's time scale below. So blendTick can be compared with
  // currentTick. With a speed of 0.5, a blend of 6000 stops the old clips over 3000, and a source
  // scale of 2 gives the new record a blendTick of 6000.
  const int32_t scaled = zuSaturateTicks(double(speedScale_()) * double(float(blend)));
  if (timelines_) {
    stopClips_(timelines_, scaled);
    destroyList_(timelines_);
    timelines_ = nullptr;
  }
  // The old record has already been stopped at this point. Playing an empty or unbound name
  // therefore fades out what was running and returns 0.
  if (isEmpty(name)) return 0;
  const auto found = bindSources_.find(name);
  if (found == bindSources_.end()) return 0;
  PlayRecord* record = createPlayRecord_();
  record->source = found->second;
  record->name = found->first;
  record->blendTick = zuSaturateTicks(double(float(scaled) * timeScaleOf(record->source.get())));
  resolveTracks_(record);
  timelines_ = record;
  return record->playId;
}

// Only notes the wish; advance_ applies it on the next update. A second call before then replaces
// the first, and a name that is not playing is ignored.
void zuTimelinePlayer::setCurrentTick(const zuShortName16& name, int32_t tick) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (PlayRecord* r = find_(name)) {
    r->seekTick = tick;
    r->seek = true;
  }
}

void zuTimelinePlayer::stopTimeline(const zuShortName16& name) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  PlayRecord* record = find_(name);
  if (!record) return;
  stopClips_(record, 0);
  // Points at the pointer that leads to the record, so the head and a later record are unlinked in
  // the same way.
  PlayRecord** link = &timelines_;
  while (*link && *link != record) link = &(*link)->next;
  if (!zuASSERT(*link)) return;
  *link = record->next;
  destroyRecord_(record);
}

void zuTimelinePlayer::stopTimelineAll() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  stopAll_();
}

// ---- the frame walk -------------------------------------------------------------------------------

void zuTimelinePlayer::update(int32_t delta) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // An actor speed of 0.5 turns a delta of 1000 into 500. The source's own time scale is applied
  // later, per record.
  const int32_t scaled = zuSaturateTicks(double(speedScale_()) * double(float(delta)));
  for (PlayRecord* r = timelines_; r; r = r->next) advance_(r, scaled);
}

void zuTimelinePlayer::updateListed(const std::vector<zuGrab<zuTimelinePlayer>>& players,
                                    std::vector<zuGrab<zuTimelinePlayer>>& held, int32_t delta) {
  // The copied references keep each player alive for the whole loop even if an update changes the
  // caller's list. A player that has lost its owner by its turn is skipped. Clearing drops the
  // references while the caller's vector can keep its storage.
  held.assign(players.begin(), players.end());
  for (const zuGrab<zuTimelinePlayer>& player : held)
    if (player->owner()) player->update(delta);
  held.clear();
}

// Moves the record's tick by the scaled delta and runs each frame passed on the way, in order. A
// frame is 2000 ticks, so going from tick 1999 (frame 0) to 4000 (frame 2) runs frames 1 and 2.
void zuTimelinePlayer::advance_(PlayRecord* record, int32_t delta) {
  const zuTimelineSource* source = record->source.get();
  const zuTimelineData* data = timelineDataOf(source);
  if (!zuASSERT(data)) return;
  const int32_t d = zuSaturateTicks(double(float(delta) * timeScaleOf(source)));
  int32_t old = record->currentTick;
  int32_t now;
  // A seek replaces the step: the tick lands exactly on seekTick and this update's delta is
  // dropped.
  if (record->seek) {
    record->seek = false;
    now = record->seekTick;
  } else {
    now = zuTimelineSaturate(int64_t(old) + d);
  }
  // The stored tick is not held to the timeline's end, unlike `now` below. getTimelineStatus needs
  // it to reach duration * 2000 to report the end.
  record->currentTick = now;

  // The newer record's blend has ended: the records behind it go.
  if (record->blendTick != 0 && record->blendTick <= now) {
    record->blendTick = 0;
    PlayRecord* behind = record->next;
    record->next = nullptr;
    for (PlayRecord* r = behind; r; r = r->next) stopClips_(r, 0);
    destroyList_(behind);
  }

  // A repeating timeline without length plays as one that does not repeat. The last tick of a
  // timeline without length is 0 (not -1, whose frame the walk would take as frame 0 on every
  // advance): its frame 0 runs once.
  const bool repeat = data->repeat && data->duration > 0;
  if (!repeat) {
    const int32_t last = zuTimelineSaturate(std::max<int64_t>(int64_t(data->duration) * 2000 - 1, 0));
    // Both ends are clamped. For 60 frames the last tick is 119999, in frame 59. If old stayed at
    // 130000 (frame 65), the step would look like a seek backwards and stop the clips.
    old = std::min(old, last);
    now = std::min(now, last);
  }
  // Floor matters below zero: tick -1 gives frame -1, so the walk starts with frame 0. The integer
  // division used for the new frame would round it to 0, and frame 0 would be missed.
  int64_t oldFrame = int64_t(std::floor(float(old) * 0.0005f));
  int64_t newFrame = int64_t(now) * 30 / 60000;
  // Going back stops the active clips and replays from frame 0. A seek from frame 50 to tick 20000
  // runs frames 0 to 10, so clips that began before frame 10 are started again on their own first
  // frames.
  if (newFrame < oldFrame) {
    stopClips_(record, 0);
    oldFrame = -1;
  }
  for (int64_t f = oldFrame + 1; f <= newFrame; ++f) {
    executeFrame_(record, int32_t(f));
    if (record->loopJump != 0) {
      // Frame, end of the walk and tick move together, so the number of frames still to run stays
      // the same. At frame 30 with the end at 31 and tick 62500, a jump of -10 gives 20, 21 and
      // 42500, and the walk goes on with frame 21.
      f += record->loopJump;
      newFrame += record->loopJump;
      record->currentTick = zuTimelineSaturate(int64_t(record->currentTick) + int64_t(record->loopJump) * 2000);
      record->loopJump = 0;
    }
  }

  // Consumed triggers are removed only after the whole walk, so later frames of the same update
  // still find them set.
  for (int32_t id : record->consumedTriggers) record->triggers.erase(id);
  record->consumedTriggers.clear();
}

void zuTimelinePlayer::executeFrame_(PlayRecord* record, int32_t frame) {
  record->lastExecuteFrame = frame;
  const zuTimelineData* data = timelineDataOf(record->source.get());
  if (!zuASSERT(data)) return;
  const bool repeat = data->repeat && data->duration > 0;
  // The clips see the wrapped frame: with a duration of 60, frame 125 plays as frame 5.
  // lastExecuteFrame and startClip_ keep the unwrapped one.
  const int32_t w = repeat ? frame % data->duration : frame;

  // Expire the instances whose span has passed; mark the clips still active.
  ClipBits active(data->clips.size());
  std::vector<ClipInstance*>& clips = record->clips;
  size_t kept = 0;
  for (size_t i = 0; i < clips.size(); ++i) {
    ClipInstance* c = clips[i];
    const int64_t rel = int64_t(w) - c->clip()->frame;
    // A clip at frame 10 with duration 5 covers frames 10 to 14 and ends on 15. The negative case
    // comes from wrapping: at the start of the next round, a clip at frame 50 sees -50 and ends.
    if (rel < 0 || rel >= c->clip()->duration) {
      c->end();
      destroyInstance_(c);
      continue;
    }
    active.set(size_t(c->clipIndex()));
    clips[kept++] = c;
  }
  clips.resize(kept);

  // Start the clips whose first frame this is.
  for (size_t i = 0; i < data->clips.size(); ++i) {
    const zuTimelineClip* clip = data->clips[i].get();
    // Equality is enough because the walk visits each frame. The active test keeps a clip that
    // spans the whole repeating timeline from being started a second time when the frame wraps to
    // its first one.
    if (!clip || clip->frame != w || active.test(i)) continue;
    // The range test comes first so that the shift stays valid; a negative kind becomes a large
    // value and is refused. A mask of binary 101 lets kinds 0 and 2 start.
    if (uint32_t(clip->kind) >= 8 || !((clipKindMask_ >> clip->kind) & 1)) continue;
    startClip_(record, clip, int32_t(i), frame);
  }

  // Clips started just above are updated on this same frame too, with relative frame 0.
  for (size_t i = 0; i < clips.size(); ++i) clips[i]->update(zuTimelineSaturate(int64_t(w) - clips[i]->clip()->frame));
}

void zuTimelinePlayer::startClip_(PlayRecord* record, const zuTimelineClip* clip, int32_t index, int32_t frame) {
  ClipInstanceArgs args;
  args.player = this;
  args.record = record;
  // A clip whose track index names no track (a notify clip added to a source without tracks) has
  // no binding.
  if (clip->trackIndex >= 0 && size_t(clip->trackIndex) < record->tracks.size()) args.track = record->tracks[size_t(clip->trackIndex)];
  args.data = clip;
  args.clipIndex = index;
  args.timeScale = timeScaleOf(record->source.get());
  if (ClipInstance* instance = zuStartClipInstance(args, frame)) record->clips.push_back(instance);
}

// ---- queries and triggers -------------------------------------------------------------------------

int32_t zuTimelinePlayer::getCurrentTick(const zuShortName16& name) {
  // 0 is also the answer for a name that is not playing; getTimelineStatus tells the two apart.
  // The tick can lie past the end of the timeline.
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const PlayRecord* r = find_(name);
  return r ? r->currentTick : 0;
}

uint8_t zuTimelinePlayer::getTimelineStatus(const zuShortName16& name) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const PlayRecord* r = find_(name);
  if (!r) return STATUS_NONE;
  // The blend is tested before the length, so a timeline shorter than its blend still reports
  // blending after its last frame. Without blend or repeat, 60 frames count as finished from tick
  // 120000.
  if (r->blendTick != 0 && r->currentTick < r->blendTick) return STATUS_BLENDING;
  const zuTimelineData* data = timelineDataOf(r->source.get());
  if (!data) return STATUS_FINISHED;
  const bool repeat = data->repeat && data->duration > 0;
  return repeat || int64_t(r->currentTick) < int64_t(data->duration) * 2000 ? STATUS_PLAYING : STATUS_FINISHED;
}

int32_t zuTimelinePlayer::getMotionLayerId(const zuShortName16& name) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const auto found = bindSources_.find(name);
  if (found == bindSources_.end() || !found->second) return -1;
  // Asks the bound source, so nothing has to be playing. -1 stands for no binding or no layer.
  return int32_t(found->second->getProperty(zuKey("motionLayerId")).toInt(-1));
}

bool zuTimelinePlayer::isAnyTimelinePlaying() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // A timeline that has run to its end still counts, because its record stays until it is stopped
  // or replaced.
  return timelines_ != nullptr;
}

void zuTimelinePlayer::setTrigger(const zuShortName16& name, int32_t id) {
  // Id 0 is never stored. Triggers belong to the play record, so one set before playTimeline is
  // dropped, and playing again begins with a fresh record.
  if (id == 0) return;
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (PlayRecord* r = find_(name)) r->triggers.insert(id);
}

void zuTimelinePlayer::resetTrigger(const zuShortName16& name, int32_t id) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (PlayRecord* r = find_(name)) r->triggers.erase(id);
}

bool zuTimelinePlayer::hasTrigger(const zuShortName16& name, int32_t id) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const PlayRecord* r = find_(name);
  return r && r->triggers.count(id) != 0;
}

void zuTimelinePlayer::setNotifyHandler(const NotifyHandler& handler) {
  // The running clips are stopped while the old handler is still in place.
  stopTimelineAll();
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  notifyHandler_ = zuGrab<zuICallback<NotifySignature>>(handler.get());
}

uint64_t zuTimelinePlayer::clipKindMask() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return clipKindMask_;
}

void zuTimelinePlayer::setClipKindMask(uint64_t mask) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // The mask is read only when a clip is about to start; clips already active run on even if their
  // kind is now masked out.
  clipKindMask_ = mask;
}

// Falls back to 1 when the player has no owner or the owner has no actor piece, so time then runs
// unscaled.
float zuTimelinePlayer::speedScale_() const {
  const zuNode* node = owner();
  if (!node) return 1.0f;
  const zuActorPiece* actor = node->getPiece<zuActorPiece>();
  return actor ? actor->getDeltaTimeScale() : 1.0f;
}

}  // namespace zu::tml
