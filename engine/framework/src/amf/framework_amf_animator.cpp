/*
 * Plays named motions on layers and writes their blended curve values into the owner's properties.
 * registerMotion stores an entry per name, and playMotion appends a node for it to the layer's
 * list, oldest first, and binds its curves to property modifiers keyed by target id. update
 * advances the nodes, collects their curve samples by target in a per-thread scratch buffer, then
 * lets each bound modifier blend and apply its samples. Stops, seeks and weights change the nodes,
 * and fades that run out are finished inside update.
 */
#include "zu/amf/animator.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfx/model.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/traverser.h"

namespace zu::amf {

using zu::gfw::zuMotionSource;
using zu::gfx::scene::zuCurveSample;
using zu::gfx::scene::zuPropertyModifier;
using zu::gfx::scene::zuPropertyModifierState;
using zu::gfx::scene::zuTakeCurve;

// Of the engine's namespace, not the file-local one: the scratch buffers (a class of the header) hold
// lists of them.
struct Contribution {
  const zuTakeCurve* curve;
  // Both ticks are already wrapped or held within the motion's length and offset by the entry's
  // startTick.
  int32_t tick;
  int32_t previousTick;
  float weight;
};

namespace {

constexpr int32_t kTicksPerFrame = 2000;
// These two limits size the fixed table. The growing build does not test against them.
constexpr int32_t kMaxTargets = 2048;
constexpr int32_t kMaxContributions = 32;
// More samples than this on one target only logs a warning after the update; nothing is dropped
// for it.
constexpr uint64_t kManyContributions = 16;
constexpr int32_t kBuckets = 256;

// Shared by all animators so that ids differ between them. Relaxed order is enough because no
// other data is published through the counter.
std::atomic<uint32_t> playIdCounter{0};
std::atomic<bool> motionBlend{true};
std::atomic<bool> linearInterpolation{false};

bool isAnyName(const zuShortName16& name) {
  // A default-constructed name acts as the wildcard in stopMotion.
  static const zuShortName16 zero;
  return name == zero;
}

// Ticks multiplied by a time scale as floats, truncated.
int32_t scaled(int32_t ticks, float scale) { return int32_t(float(ticks) * scale); }

zuActorPiece* actorOf(const zu::sg::zuNode* node) { return node ? node->getPiece<zuActorPiece>() : nullptr; }

}  // namespace

// Each thread's buffer, chained into one process-wide list so that releaseThreadScratch reaches every
// thread's. The target lookup (256 buckets by the low 8 bits of the id's CRC-32, linked by entry
// index) lives in the buffer too, so an update allocates nothing once its thread's buffer exists.
struct zuAnimator::Scratch {
#ifdef TOV_RODUVA
  // The game's build: lists that grow as they are needed (and keep their room for later updates).
  struct Entry {
    int32_t target = 0;
    int32_t next = -1;
    std::vector<Contribution> contributions;
    uint64_t count() const { return contributions.size(); }
    const Contribution* data() const { return contributions.data(); }
  };
  std::vector<Entry> entries;
#else
  struct Entry {
    int32_t target;
    int32_t next;
    uint64_t contributionCount;
    Contribution contributions[kMaxContributions];
    uint64_t count() const { return contributionCount; }
    const Contribution* data() const { return contributions; }
  };
  Entry entries[kMaxTargets];
#endif
  // Entries in use this update. In the growing build, entries past this count are left from
  // earlier updates and are reused with their storage.
  uint64_t count = 0;
  int32_t buckets[kBuckets];
  bool overflowed = false;   // a target or a contribution was dropped this update
  Scratch* nextInChain = nullptr;
  // Address of the owning thread's scratch pointer, so that releaseThreadScratch can clear it from
  // another thread.
  Scratch** owner = nullptr;

  // Entries are not cleared here. Emptying the buckets makes them unreachable, and add resets an
  // entry when it claims it again.
  void reset() {
    count = 0;
    overflowed = false;
    std::fill(std::begin(buckets), std::end(buckets), -1);
  }

  // Finds the target's entry by walking its bucket, or claims the next free one, so entries stand
  // in the order in which targets were first seen. The bucket stores the index of its newest
  // entry, and -1 ends the chain.
  void add(int32_t target, const Contribution& c) {
    const int32_t bucket = int32_t(zuCrc32(&target, sizeof target) & (kBuckets - 1));
    int32_t i = buckets[bucket];
    while (i >= 0 && entries[i].target != target) i = entries[i].next;
    if (i < 0) {
#ifdef TOV_RODUVA
      if (count == entries.size()) entries.emplace_back();
#else
      // A target beyond the table is dropped before an entry is claimed, so the buckets and count
      // stay as they were.
      if (count >= uint64_t(kMaxTargets)) {
        overflowed = true;
        return;
      }
#endif
      i = int32_t(count++);
      Entry& e = entries[i];
      e.target = target;
      // The old head must be linked here before the bucket is pointed at the new entry, or the
      // targets already in this bucket would be lost.
      e.next = buckets[bucket];
#ifdef TOV_RODUVA
      e.contributions.clear();
#else
      e.contributionCount = 0;
#endif
      buckets[bucket] = i;
    }
    Entry& e = entries[i];
#ifdef TOV_RODUVA
    e.contributions.push_back(c);
#else
    // The first 32 samples are kept. As update walks from layer 0 and from old to new nodes, the
    // dropped ones come from higher layers or newer nodes.
    if (e.contributionCount >= uint64_t(kMaxContributions)) {
      overflowed = true;
      return;
    }
    e.contributions[e.contributionCount++] = c;
#endif
  }
};

namespace {

struct ScratchChain {
  // Guards head, count and the nextInChain links of all chained buffers.
  std::mutex mutex;
  zuAnimator::Scratch* head = nullptr;
  size_t count = 0;
};

// Never destroyed: threads that end after the process's static objects still unlink their buffers.
// Made in static storage, not on the heap, so the engine's leak report at exit never counts it.
ScratchChain& chain() {
  alignas(ScratchChain) static unsigned char storage[sizeof(ScratchChain)];
  static ScratchChain* c = ::new (storage) ScratchChain;
  return *c;
}

void destroyScratch(zuAnimator::Scratch* s) {
  // Mirrors threadScratch, which places the object in a block from zuMemoryAllocate; a plain
  // delete would not match that allocation.
  s->~Scratch();
  zuMemoryRelease(s);
}

// Unlinks a buffer; the chain's mutex is held.
void unlinkLocked(ScratchChain& c, zuAnimator::Scratch* s) {
  // Walks the links themselves rather than the buffers, so removing the head needs no case of its
  // own.
  for (zuAnimator::Scratch** p = &c.head; *p; p = &(*p)->nextInChain) {
    if (*p == s) {
      *p = s->nextInChain;
      --c.count;
      return;
    }
  }
}

// The thread's buffer; a thread that ends (a job manager's worker when the manager stops) frees it.
struct ScratchHolder {
  zuAnimator::Scratch* scratch = nullptr;
  ~ScratchHolder() {
    ScratchChain& c = chain();
    // The lock is taken before the pointer is read because releaseThreadScratch may be clearing it
    // on another thread.
    std::lock_guard<std::mutex> hold(c.mutex);
    if (!scratch) return;
    unlinkLocked(c, scratch);
    destroyScratch(scratch);
    scratch = nullptr;
  }
};

thread_local ScratchHolder scratch_t;

// The thread's later calls return without locking. The result is null if the allocation fails, and
// update then gives up before it moves any node.
zuAnimator::Scratch* threadScratch() {
  if (scratch_t.scratch) return scratch_t.scratch;
  void* block = zuMemoryAllocate(sizeof(zuAnimator::Scratch), int(alignof(zuAnimator::Scratch)));
  if (!block) return nullptr;
  // The buckets hold no usable values after this, so reset must run before the first add.
  auto* s = ::new (block) zuAnimator::Scratch;
  ScratchChain& c = chain();
  std::lock_guard<std::mutex> hold(c.mutex);
  s->owner = &scratch_t.scratch;
  s->nextInChain = c.head;
  c.head = s;
  ++c.count;
  scratch_t.scratch = s;
  return s;
}

}  // namespace

// ---- nodes and layers ----

float zuAnimator::AnimNode::blendRate() const {
  // A delayed stop keeps full weight until its node is removed. A fade-out starts from the weight
  // the node had when stopped: with prevBlendRate 0.8, elapsed 1000 and delay 4000 the result is
  // 0.75 * 0.8 = 0.6.
  switch (mode) {
    case MODE_PLAY:
    case MODE_DELAYSTOP: return 1.0f;
    case MODE_FADEIN: return std::min(float(elapsed) / float(delay), 1.0f);
    case MODE_FADEOUT: return (1.0f - std::min(float(elapsed) / float(delay), 1.0f)) * prevBlendRate;
    case MODE_CUSTOM: return customBlendRate;
    default: return 0.0f;
  }
}

// Nodes go through removeNode so that each beginUse on a source is matched by its endUse.
zuAnimator::AnimLayer::~AnimLayer() {
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    while (heads_[layer]) removeNode(heads_[layer]);
  }
}

bool zuAnimator::AnimLayer::empty() const {
  for (AnimNode* head : heads_)
    if (head) return false;
  return true;
}

// Appends at the tail, which keeps the list in play order; stepNode_ relies on prev leading to
// older nodes. Returns 0 when the pool gives no node, while a made node gets the counter's value
// plus 1.
uint32_t zuAnimator::AnimLayer::createNode(const PlayRequest& request) {
  std::lock_guard<std::mutex> hold(mutex_);
  AnimNode* node = pool_.allocate();
  if (!node) return 0;
  node->name = request.name;
  node->entry = request.entry;
  // Kept apart from the entry because registerMotion can put another source into the same entry
  // while this node lives, and endUse must reach the source that got beginUse.
  node->busySource = request.entry->source;
  node->delay = request.delay;
  // A custom rate takes precedence over a fade. Fade-in is chosen only for a nonzero delay, since
  // blendRate divides by it.
  node->mode = request.customBlendRate >= 0 ? MODE_CUSTOM : request.delay != 0 ? MODE_FADEIN : MODE_PLAY;
  node->customBlendRate = request.customBlendRate;
  node->timeScale = request.timeScale;
  node->layerId = request.layerId;
  node->playId = playIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
  AnimNode** link = &heads_[request.layerId];
  AnimNode* last = nullptr;
  while (*link) {
    last = *link;
    link = &last->next;
  }
  node->prev = last;
  *link = node;
  if (node->busySource) node->busySource->beginUse();
  return node->playId;
}

// Returns the following node so that a caller's loop can go on after this one is freed. It takes
// the mutex itself, so it must not be called with the mutex held.
zuAnimator::AnimNode* zuAnimator::AnimLayer::removeNode(AnimNode* node) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (node->busySource) node->busySource->endUse();
  AnimNode* next = node->next;
  if (node->prev)
    node->prev->next = next;
  else
    heads_[node->layerId] = next;
  if (next) next->prev = node->prev;
  pool_.free(node);
  return next;
}

// ---- the animator ----

size_t zuAnimator::NameHash::operator()(const zuShortName16& name) const {
  return zuCrc32(name.bytes, sizeof name.bytes);
}

zuAnimator::zuAnimator() { setName(zuInternedString("animator")); }

zuAnimator::~zuAnimator() = default;

zuGrab<zuAnimator> zuAnimator::create() { return zuGrab<zuAnimator>(new zuAnimator()); }

// A name may fill all 16 bytes without a terminator, hence the buffer of 17.
const char* zuAnimator::nameText(const zuShortName16& name, char out[17]) {
  std::memcpy(out, name.bytes, 16);
  out[16] = 0;
  return out;
}

const char* zuAnimator::statusName(MotionStatus status) {
  switch (status) {
    case DELAYSTOP: return "DELAYSTOP";
    case PLAYEND: return "PLAYEND";
    case FADEOUT: return "FADEOUT";
    case STOP: return "STOP";
    case PLAY: return "PLAY";
    case FADEIN: return "FADEIN";
  }
  return "STOP";
}

void zuAnimator::setMotionBlendEnable(bool on) { motionBlend.store(on, std::memory_order_relaxed); }
bool zuAnimator::motionBlendEnable() { return motionBlend.load(std::memory_order_relaxed); }
void zuAnimator::setLinearInterpolationEnable(bool on) { linearInterpolation.store(on, std::memory_order_relaxed); }
bool zuAnimator::linearInterpolationEnable() { return linearInterpolation.load(std::memory_order_relaxed); }

// A null source unregisters the name and stops its nodes. Registering a known name rewrites its
// entry in place, so nodes already playing that entry take the new source, length and repeat at
// their next step.
void zuAnimator::registerMotion(const zuShortName16& name, const MotionDesc& desc) {
  if (!desc.source) {
    motions_.erase(name);
    StopRequest stop;
    stop.name = name;
    stopMotion(stop);
    return;
  }
  zuGrab<MotionEntry>& slot = motions_[name];
  if (!slot) slot = zuGrab<MotionEntry>(new MotionEntry);
  MotionEntry& e = *slot;
  e.source = desc.source;
  e.startTick = desc.startTick;
  // The wrap needs a positive length.
  e.duration = std::max(std::min(desc.source->durationTick(), desc.duration), 1);
  // A negative value takes the source's own setting; other values are reduced to 0 or 1.
  e.repeat = desc.repeat < 0 ? int32_t(desc.source->repeat()) : desc.repeat != 0 ? 1 : 0;
}

zuGrab<zuAnimator::MotionEntry> zuAnimator::findMotion(const zuShortName16& name) const {
  const auto found = motions_.find(name);
  return found == motions_.end() ? nullptr : found->second;
}

// Returns the new node's play id, or 0 when the name is not registered or no node could be made.
uint32_t zuAnimator::playMotion(const zuShortName16& name, int32_t blendTicks, float blendRate, float timeScale) {
  const auto found = motions_.find(name);
  if (found == motions_.end()) return 0;
  MotionEntry* entry = found->second.get();
  zuMotionSource* source = entry->source.get();
  int32_t layer = source->layerId();
  if (uint32_t(layer) >= uint32_t(kLayerCount)) {
    char text[17];
    zuLogWarn("不正なアニメーションレイヤー番号を0に変更しました: layerId=%d, name=%s", layer, nameText(name, text));
    layer = 0;
  }
  // With blending switched off, every play becomes a hard cut that replaces its layer.
  if (!motionBlendEnable()) {
    blendTicks = 0;
    blendRate = -1.0f;
  }
  // Neither a fade nor a custom rate was asked for, so the layer is emptied at once. This has to
  // precede createNode, or the new node would be removed with the rest.
  if (blendTicks == 0 && !(blendRate >= 0)) stopLayer(layer, 0, true);
  PlayRequest request;
  request.name = name;
  request.entry = entry;
  // The delay is scaled like the ticks that elapsed gains, so the fade lasts as long as asked. At
  // time scale 0.5, blendTicks 4000 gives a delay of 2000, which steps of 2000 reach by 1000 each,
  // after 4000 ticks.
  request.delay = scaled(blendTicks, timeScale);
  request.customBlendRate = blendRate;
  request.timeScale = timeScale;
  request.layerId = layer;
  const uint32_t playId = layers_.createNode(request);
  if (owner()) bindCurves_(source);
  return playId;
}

zuAnimator::MotionStatus zuAnimator::statusOf_(const AnimNode& node) const {
  switch (node.mode) {
    case MODE_FADEIN: return FADEIN;
    case MODE_FADEOUT: return FADEOUT;
    case MODE_DELAYSTOP: return DELAYSTOP;
    // A repeating motion does not reach PLAYEND. Nodes with a custom rate are judged here too, by
    // their tick alone.
    default: return node.entry->repeat || node.tick < node.entry->duration ? PLAY : PLAYEND;
  }
}

// The first match decides, from layer 0 up and the oldest node first. STOP means that no node has
// the name.
zuAnimator::MotionStatus zuAnimator::getMotionStatus(const zuShortName16& name) const {
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    for (const AnimNode* n = layers_.head(layer); n; n = n->next)
      if (n->name == name) return statusOf_(*n);
  }
  return STOP;
}

// Only notes the target; stepNode_ moves the node at the next update. A playId of 0 addresses all
// nodes of the name.
void zuAnimator::seekMotion(const zuShortName16& name, int32_t tick, uint32_t playId) {
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    for (AnimNode* n = layers_.head(layer); n; n = n->next) {
      if (!(n->name == name) || (playId != 0 && n->playId != playId)) continue;
      n->seek = tick;
      n->seekPending = true;
    }
  }
}

void zuAnimator::setBlendRate(const zuShortName16& name, float rate) {
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    for (AnimNode* n = layers_.head(layer); n; n = n->next) {
      if (!(n->name == name)) continue;
      // The custom mode also ends a fade or a delayed stop in progress, so such a node is no
      // longer removed when its delay runs out.
      n->customBlendRate = rate;
      n->mode = MODE_CUSTOM;
    }
  }
}

zuAnimator::AnimNode* zuAnimator::stopNode_(AnimNode* node, int32_t blendTicks, bool fade) {
  if (blendTicks == 0) return layers_.removeNode(node);
  // The current weight depends on mode, elapsed and delay, so it must be read before they are
  // overwritten below.
  node->prevBlendRate = node->blendRate();
  node->elapsed = 0;
  node->delay = scaled(blendTicks, node->timeScale);
  node->mode = fade ? MODE_FADEOUT : MODE_DELAYSTOP;
  return node->next;
}

void zuAnimator::stopMotion(const StopRequest& request) {
  const bool anyName = isAnyName(request.name);
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    for (AnimNode* n = layers_.head(layer); n;) {
      // The node may be freed by the stop, so the loop continues from the pointer that stopNode_
      // returns.
      if ((request.playId == 0 || n->playId == request.playId) && (anyName || n->name == request.name))
        n = stopNode_(n, request.blendTicks, request.fade);
      else
        n = n->next;
    }
  }
}

void zuAnimator::stopLayer(int32_t layerId, int32_t blendTicks, bool fade) {
  // The unsigned comparison rejects negative ids as well.
  if (uint32_t(layerId) >= uint32_t(kLayerCount)) {
    zuLogWarn("不正なアニメーションレイヤー番号は無視しました: layerId=%d, %s", layerId, path().str());
    return;
  }
  for (AnimNode* n = layers_.head(layerId); n;) n = stopNode_(n, blendTicks, fade);
}

zuAnimator::AnimNode* zuAnimator::stepNode_(AnimNode* node, int32_t delta, Scratch& scratch) {
  // Read before a seek can change the tick, so the sample pair spans the jump.
  const int32_t previous = node->tick;
  int32_t d = scaled(delta, node->timeScale);
  if (node->seekPending) {
    node->seekPending = false;
    // A seek replaces this step's delta. A forward seek becomes the delta and so also advances a
    // running fade: from tick 2000 to 6000 it adds 4000 to elapsed. A backward seek sets the tick
    // and leaves elapsed alone.
    if (node->tick < node->seek) {
      d = node->seek - node->tick;
    } else {
      node->tick = node->seek;
      d = 0;
    }
  }
  if (d != 0) {
    node->tick += d;
    node->elapsed += d;
  }
  const MotionEntry& entry = *node->entry;
  const int32_t duration = std::max(entry.duration, 1);
  const auto inRange = [&](int32_t tick) {
    // With duration 10000, tick 13000 gives 3000 when repeating and 8000 when not. A motion
    // shorter than one frame holds at 0.
    if (tick < duration) return tick;
    // A motion that does not repeat holds its last frame.
    return entry.repeat ? tick % duration : std::max(duration - kTicksPerFrame, 0);
  };
  const int32_t sample = entry.startTick + inRange(node->tick);
  const int32_t previousSample = entry.startTick + inRange(previous);
  // Taken after elapsed has moved but before the mode changes below, so a fade-out that ends in
  // this step still adds its samples, with weight 0.
  const float w = node->blendRate();
  if (zu::gfx::scene::zuTake* take = entry.source ? entry.source->take() : nullptr) {
    for (const auto& curve : take->curves())
      scratch.add(int32_t(curve->targetCrc()), Contribution{curve.get(), sample, previousSample, w});
  }
  // The older nodes have already added their samples for this update, so they still count once
  // more. Removing them does not disturb the caller's walk, which goes on from node->next.
  if (node->mode == MODE_FADEIN && node->elapsed >= node->delay) {
    node->mode = MODE_PLAY;
    // The faded-in node replaces everything older on its layer.
    while (node->prev) layers_.removeNode(node->prev);
  } else if ((node->mode == MODE_FADEOUT || node->mode == MODE_DELAYSTOP) && node->elapsed >= node->delay) {
    return layers_.removeNode(node);
  }
  node->executeTick = sample;
  return node->next;
}

// Returns true when at least one curve sample was collected, even if its target has no modifier. A
// false result can still mean that nodes have moved or been removed.
bool zuAnimator::update(int32_t deltaTicks) {
  if (layers_.empty()) return false;
  // The actor's time scale is applied first and each node's own scale on top of it in stepNode_,
  // with truncation to whole ticks both times.
  if (const zuActorPiece* actor = actorOf(owner())) deltaTicks = scaled(deltaTicks, actor->getDeltaTimeScale());
  Scratch* scratch = threadScratch();
  if (!scratch) return false;
  scratch->reset();
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    for (AnimNode* n = layers_.head(layer); n;) n = stepNode_(n, deltaTicks, *scratch);
  }
  if (scratch->overflowed) {
    // Only the fixed table can overflow: the extra targets and samples are dropped for this update.
    zuLogWarn("固定長バッファをオーバーしました<%s>: %d targets, %d samples per target", path().str(), kMaxTargets,
              kMaxContributions);
  }
  if (scratch->count == 0) return false;
  bool many = false;
  zuPropertyModifierState state;
  state.interpolate = linearInterpolationEnable();
  for (uint64_t i = 0; i < scratch->count; ++i) {
    const Scratch::Entry& e = scratch->entries[i];
    const auto bound = bindings_.find(e.target);
    // A target whose binding failed has a null modifier; its samples are skipped.
    if (bound == bindings_.end() || !bound->second) continue;
    zuPropertyModifier* m = bound->second.get();
    // One state object serves all targets, so begin must come before the first accumulate of each
    // target, and apply after the last.
    m->begin(state);
    const Contribution* c = e.data();
    for (uint64_t k = 0; k < e.count(); ++k)
      m->accumulate(state, zuCurveSample{c[k].curve, c[k].tick, c[k].previousTick, c[k].weight});
    m->apply(state);
    if (e.count() > kManyContributions) many = true;
  }
  if (many) zuLogWarn("アニメ再生しすぎかも<%s>", path().str());
  return true;
}

zuPropertyModifier* zuAnimator::modifierOf(int32_t targetId) const {
  const auto found = bindings_.find(targetId);
  return found == bindings_.end() ? nullptr : found->second.get();
}

// ---- binding ----

void zuAnimator::bindCurves_(zuMotionSource* source) {
  zu::gfx::scene::zuTake* take = source ? source->take() : nullptr;
  if (!take || !owner()) return;
  for (const auto& curve : take->curves()) {
    const int32_t id = int32_t(curve->targetCrc());
    const auto found = bindings_.find(id);
    // A target bound by an earlier motion keeps its modifier and only captures its base value
    // anew.
    if (found != bindings_.end() && found->second) {
      found->second->captureBaseValue();
      continue;
    }
    // A failed bind is stored as null, and the next play of a motion with this target tries again.
    std::unique_ptr<zuPropertyModifier> m = bindCurve_(*curve);
    if (m) m->captureBaseValue();
    // A target that failed before keeps its entry; a later bind that succeeds fills it.
    if (found != bindings_.end())
      found->second = std::move(m);
    else
      bindings_.emplace(id, std::move(m));
  }
}

std::unique_ptr<zuPropertyModifier> zuAnimator::bindCurve_(const zuTakeCurve& curve) {
  zu::sg::zuNode* ownerNode = owner();
  const char* nodeName = curve.nodeName().str();
  const char* pieceName = curve.pieceName().str();
  const char* propertyName = curve.propertyName().str();
  zu::sg::zuNode* node = ownerNode->getNodeByPath(nodeName);
  if (!node) {
    // When the path does not resolve, the first node under the owner whose name hash equals the
    // CRC of the path's last part is taken. With several nodes of that name, the walk order
    // decides.
    const char* last = zuPath::fileName(nodeName);
    const uint32_t crc = zuCrc32(last, std::strlen(last));
    zu::sg::zuTraverser walk(ownerNode);
    while (zu::sg::zuNode* n = walk.next()) {
      if (n->name().hash() == crc && crc != 0) {
        node = n;
        break;
      }
    }
  }
  zu::sg::zuPiece* piece = node ? node->getPiece(zuKey(pieceName)) : nullptr;
  zu::sg::zuPropertyAccessor handle = piece ? piece->findPropertyHandle(zuKey(propertyName)) : zu::sg::zuPropertyAccessor();
  zuActorPiece* actor = actorOf(ownerNode);
  if (!handle) {
    // The model's own animatable parts (materials, movie decoders, blend shapes) by name.
    if (zu::gfx::scene::zuModel* model = actor ? actor->model() : nullptr) {
      const zu::gfx::scene::zuPropertyModifierTarget target{zuKey(curve.nodeName()), zuKey(curve.pieceName()),
                                                            zuKey(curve.propertyName())};
      if (std::unique_ptr<zuPropertyModifier> m = model->makePropertyModifier(target)) return m;
    }
    zuLogWarn("プロパティ(%s/%s:%s.%s)が見つかりません", ownerNode->path().str(), nodeName, pieceName, propertyName);
    return nullptr;
  }
  std::unique_ptr<zuPropertyModifier> m =
      zu::gfx::scene::zuMakePropertyModifier(std::make_unique<zu::sg::zuPropertyAccessor>(handle));
  if (!m) {
    zuLogWarn("プロパティ(%s/%s:%s.%s)はアニメできません", ownerNode->path().str(), nodeName, pieceName, propertyName);
    return nullptr;
  }
  // The actor's root joint takes root movement: the change since the previous tick.
  const uint8_t kind = curve.valueType();
  // The prefix comparison ignores case, so names such as translateX or RotateY qualify too.
  if (actor && piece == actor->rootTransformJoint() && (kind == 1 || kind == 9) &&
      (strncasecmp(propertyName, "translate", 9) == 0 || strncasecmp(propertyName, "rotate", 6) == 0))
    m->setUseDifferenceValue();
  return m;
}

// ---- thread scratch ----

void zuAnimator::releaseThreadScratch() {
  // Must run while no thread is inside update, since the buffers in use would be freed. Clearing
  // each owner's pointer makes that thread allocate a new buffer at its next update.
  ScratchChain& c = chain();
  std::lock_guard<std::mutex> hold(c.mutex);
  while (Scratch* s = c.head) {
    c.head = s->nextInChain;
    *s->owner = nullptr;
    destroyScratch(s);
  }
  c.count = 0;
}

size_t zuAnimator::threadScratchCount() {
  ScratchChain& c = chain();
  std::lock_guard<std::mutex> hold(c.mutex);
  return c.count;
}

// ---- dump ----

void zuAnimator::dump(zuPackWriter& writer, int depth) {
  zuPiece::dump(writer, depth);
  char text[17];
  writer.writeKey(zuKey("bindSources"));
  {
    zuPackWriter::DictScope sources(writer);
    for (const auto& [name, entry] : motions_) {
      writer.writeKey(zuKey(nameText(name, text)));
      writer.writePackVar(zuMatter::dumpToPack(entry->source.get(), depth == 2 ? 2 : 0));
    }
  }
  writer.writeKey(zuKey("layers"));
  zuPackWriter::ListScope list(writer);
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    const AnimNode* n = layers_.head(layer);
    if (!n) {
      // An empty layer is written as null so that the position in the list stays equal to the
      // layer number.
      writer.writeNull();
      continue;
    }
    zuPackWriter::ListScope nodes(writer);
    for (; n; n = n->next) {
      zuPackWriter::DictScope d(writer);
      writer.writeKey(zuKey("name"));
      writer.writeString(nameText(n->name, text));
      writer.writeKey(zuKey("tick"));
      writer.writeInt(n->tick);
      writer.writeKey(zuKey("executeTick"));
      writer.writeInt(n->executeTick);
      writer.writeKey(zuKey("playId"));
      writer.writeUInt(n->playId);
      writer.writeKey(zuKey("blendRate"));
      writer.writeFloat(n->blendRate());
      writer.writeKey(zuKey("timeScale"));
      writer.writeFloat(n->timeScale);
      writer.writeKey(zuKey("status"));
      writer.writeString(statusName(statusOf_(*n)));
      // The fields below are written only at depth 2.
      if (depth != 2) continue;
      writer.writeKey(zuKey("duration"));
      writer.writeInt(n->entry->duration);
      if (n->seekPending) {
        writer.writeKey(zuKey("seek"));
        writer.writeInt(n->seek);
      }
      writer.writeKey(zuKey("elapsed"));
      writer.writeInt(n->elapsed);
      writer.writeKey(zuKey("delay"));
      writer.writeInt(n->delay);
      writer.writeKey(zuKey("customBlendRate"));
      writer.writeFloat(n->customBlendRate);
      writer.writeKey(zuKey("prevBlendRate"));
      writer.writeFloat(n->prevBlendRate);
      writer.writeKey(zuKey("layerId"));
      writer.writeInt(n->layerId);
    }
  }
}

}  // namespace zu::amf
