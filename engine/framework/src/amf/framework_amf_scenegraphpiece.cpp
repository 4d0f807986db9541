#include "zu/amf/scenegraphpiece.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "platform/os/thread.h"
#include "zu/foundation/assert.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/behavior.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/geometrycachepiece.h"
#include "zu/amf/meshquadpiece.h"
#include "zu/amf/moviedecoderpiece.h"
#include "zu/amf/timelinepiece.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/gfx/aabbcollector.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"
#include "zu/tml/timelineplayer.h"

namespace zu::amf {

using zu::sg::zuNode;
using zu::sg::zuPiece;
using zu::sg::zuTraverser;

namespace {

void emptyBox(zuSceneBounds& b) {
  for (int i = 0; i < 3; ++i) {
    b.min[i] = FLT_MAX;
    b.max[i] = -FLT_MAX;
  }
  b.min[3] = b.max[3] = 1.0f;
  b.children.clear();
}



// True when a node between the node's parent and the root holds a quad.
bool isBelowQuad(const zuNode* node, const zuNode* root) {
  for (const zuNode* a = node->parent(); a && a != root; a = a->parent())
    for (const zuPiece* p = a->firstPiece(); p; p = p->next())
      if (zu::sg::zuIsKindOf(p, zuMeshQuadPiece::getTypeInfoStatic())) return true;
  return false;
}

}  // namespace

zuSceneGraphPiece::zuSceneGraphPiece(zuSceneManager* manager) : manager_(manager) {
  setName(zuInternedString("scenegraph"));
  emptyBox(bounds_);
}

zuSceneGraphPiece::~zuSceneGraphPiece() {
  passRunning_ = false;
  invalidate_();
}

void zuSceneGraphPiece::lock() {
  mutex_.lock();
  owner_.store(platform::os::currentThreadId(), std::memory_order_relaxed);
  ++depth_;
}

void zuSceneGraphPiece::unlock() {
  if (--depth_ == 0) owner_.store(0, std::memory_order_relaxed);
  mutex_.unlock();
}

int zuSceneGraphPiece::releaseAll() {
  if (owner_.load(std::memory_order_relaxed) != platform::os::currentThreadId()) return 0;
  // Counted before the first unlock: once the last level goes, another thread may own the fields.
  const int depth = depth_;
  for (int i = 0; i < depth; ++i) unlock();
  return depth;
}

void zuSceneGraphPiece::retake(int depth) {
  for (int i = 0; i < depth; ++i) lock();
}

void zuSceneGraphPiece::onNodeRemoved(zuNode*) {
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  invalidate_();
}
void zuSceneGraphPiece::onNodeAdded(zuNode*) {
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  invalidate_();
}
void zuSceneGraphPiece::onPiecesChanged(zuNode*) {
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  invalidate_();
}

void zuSceneGraphPiece::invalidate_() {
  if (!cached_) return;
  std::vector<zuBehavior*> held;
  held.swap(behaviors_);
  topTransforms_.clear();
  actors_.clear();
  meshQuads_.clear();
  timelinePieces_.clear();
  cutScenes_.clear();
  timelinePlayers_.clear();
  effects_.clear();
  nodeCount_ = 0;
  pieceCount_ = 0;
  geometryCacheCount_ = 0;
  movieCount_ = 0;
  collisionCount_ = 0;
  activeCollisionCount_ = 0;
  emptyBox(bounds_);
  cached_ = false;
  // The running pass calls from lists of these: they stay until it ends.
  if (passRunning_) {
    heldForPass_.insert(heldForPass_.end(), held.begin(), held.end());
    return;
  }
  for (zuBehavior* b : held) b->release();
}

void zuSceneGraphPiece::collect_() {
  if (cached_ || !owner()) return;
  const zu::sg::zuMatter::TypeInfo* actorType = zuActorPiece::getTypeInfoStatic();
  const zu::sg::zuMatter::TypeInfo* behaviorType = zuBehavior::getTypeInfoStatic();
  const zu::sg::zuMatter::TypeInfo* geometryCacheType = zuGeometryCachePiece::getTypeInfoStatic();
  const zu::sg::zuMatter::TypeInfo* collisionType = zuCollisionPiece::getTypeInfoStatic();
  const zu::sg::zuMatter::TypeInfo* timelineType = zuTimelinePiece::getTypeInfoStatic();
  const zu::sg::zuMatter::TypeInfo* fxType = zuFXPiece::getTypeInfoStatic();
  zuTraverser walk(owner());
  bool quadSeen = false;
  while (zuNode* n = walk.next()) {
    ++nodeCount_;
    // Nothing below a quad's node is listed (its nodes and pieces are still counted).
    const bool belowQuad = quadSeen && isBelowQuad(n, owner());
    for (zuPiece* p = n->firstPiece(); p; p = p->next()) {
      ++pieceCount_;
      if (zu::sg::zuIsKindOf(p, geometryCacheType)) ++geometryCacheCount_;
      if (zu::sg::zuIsKindOf(p, zuMovieDecoderPiece::getTypeInfoStatic())) ++movieCount_;
      if (zu::sg::zuIsKindOf(p, collisionType)) {
        ++collisionCount_;
        if (static_cast<zuCollisionPiece*>(p)->isActive()) ++activeCollisionCount_;
      }
      if (belowQuad) continue;
      if (zu::sg::zuIsKindOf(p, zuMeshQuadPiece::getTypeInfoStatic())) {
        meshQuads_.push_back(static_cast<zuMeshQuadPiece*>(p));
        quadSeen = true;
      }
      if (zu::sg::zuIsKindOf(p, timelineType)) timelinePieces_.push_back(static_cast<zuTimelinePiece*>(p));
      if (zu::sg::zuIsKindOf(p, actorType)) {
        actors_.push_back(static_cast<zuActorPiece*>(p));
      } else if (zu::tml::zuTimelinePlayer* player = zu::sg::zuMatter::cast<zu::tml::zuTimelinePlayer>(p)) {
        timelinePlayers_.emplace_back(player);
      } else if (zu::cs::zuCutScenePiece* cutScene = zu::sg::zuMatter::cast<zu::cs::zuCutScenePiece>(p)) {
        cutScenes_.push_back(cutScene);
      } else if (zu::sg::zuIsKindOf(p, behaviorType)) {
        p->grab();
        behaviors_.push_back(static_cast<zuBehavior*>(p));
      } else if (zu::sg::zuIsKindOf(p, fxType)) {
        effects_.push_back(static_cast<zuFXPiece*>(p));
      }
    }
  }
  // The transforms nearest the root of each branch; each brings the ones below it along.
  zuTraverser transforms(owner());
  while (zu::sg::zuTransformPiece* t = transforms.nextPiece<zu::sg::zuTransformPiece>()) {
    topTransforms_.push_back(t);
    transforms.skipChildren();
  }
  cached_ = true;
}

namespace {

// Takes the behaviours that have an owner and pass the filter, in list order; true when they are in
// execution order already, highest first (orders rarely change, so they usually are).
template <class Filter>
bool selectBehaviors(const std::vector<zuBehavior*>& from, std::vector<zuBehavior*>& into, Filter filter) {
  bool inOrder = true;
  uint16_t lastOrder = UINT16_MAX;
  const size_t count = from.size();
  into.resize(count);
  size_t taken = 0;
  for (size_t i = 0; i < count; ++i) {
    zuBehavior* b = from[i];
    if (i + 8 < count) __builtin_prefetch(from[i + 8]);   // behaviours lie apart: each fetched ahead
    if (!b->owner() || !filter(b)) continue;
    const uint16_t order = b->executionOrder();
    inOrder = inOrder && order <= lastOrder;
    lastOrder = order;
    into[taken++] = b;
  }
  into.resize(taken);
  return inOrder;
}

// Runs the step on each selected behaviour and names the calls of 50 ms and more. One reading per
// call: the end of one call is the start of the next. The cheap reading (as fine as the system's
// tick) does for spans that long, and only spans that reach the first line's length are converted to
// ticks.
template <class Step>
void runTimed(const std::vector<zuBehavior*>& selection, const char* format, Step step) {
  constexpr uint64_t kShortestNamedSpan = 50016667;
  static_assert(zuCounterToTick(kShortestNamedSpan) == 3001 && zuCounterToTick(kShortestNamedSpan - 1) == 3000);
  zuFrameClock& clock = zuFrameClock::current();
  int64_t start = clock.coarseNow();
  for (zuBehavior* b : selection) {
    step(b);
    const int64_t end = clock.coarseNow();
    if (static_cast<uint64_t>(end - start) >= kShortestNamedSpan) [[unlikely]] {
      const uint32_t ticks = zuCounterToTick(end - start);
      if (ticks > 3000) {
        zuLog(ticks > 60000 ? zuLOG_NOTICE : zuLOG_DEBUG, format, b->path().str(), static_cast<void*>(b),
              int(ticks / 60));
      }
    }
    start = end;
  }
}

}  // namespace

void zuSceneGraphPiece::runBehaviorPass_(Pass pass, int32_t delta) {
  // The selection reuses one buffer from pass to pass; a pass started from inside a hook (a nested
  // frame step) takes a buffer of its own.
  std::vector<zuBehavior*> nested;
  std::vector<zuBehavior*>& selection = passRunning_ ? nested : selection_;
  const bool outer = !passRunning_;
  passRunning_ = true;
  selection.clear();
  // The list holds each behaviour, and a list dropped while a pass runs is kept until the pass ends,
  // so a hook that destroys a behaviour (its own included) frees it only after.
  bool inOrder = true;
  switch (pass) {
    case Pass::UPDATE:
      inOrder = selectBehaviors(behaviors_, selection, [](const zuBehavior* b) {
        return b->hasOnUpdate() || b->hasOnStart() || b->state() == zuBehavior::State::READY;
      });
      break;
    case Pass::LATE_UPDATE:
      inOrder = selectBehaviors(behaviors_, selection, [](const zuBehavior* b) { return b->hasOnLateUpdate(); });
      break;
    case Pass::POST_RENDER:
      inOrder = selectBehaviors(behaviors_, selection, [](const zuBehavior* b) { return b->hasOnPostRender(); });
      break;
    case Pass::POST_DRAW:
      inOrder = selectBehaviors(behaviors_, selection, [](const zuBehavior* b) { return b->hasOnPostDraw(); });
      break;
  }
  // Highest order first; equal orders keep tree order.
  if (!inOrder) {
    std::stable_sort(selection.begin(), selection.end(), [](const zuBehavior* a, const zuBehavior* b) {
      return a->executionOrder() > b->executionOrder();
    });
  }
  switch (pass) {
    case Pass::UPDATE:
      runTimed(selection, "%s(0x%p).update: %d msec", [delta](zuBehavior* b) { b->updateStep(delta); });
      break;
    case Pass::LATE_UPDATE:
      runTimed(selection, "%s(0x%p).lateUpdate: %d msec", [](zuBehavior* b) { b->lateUpdateStep(); });
      break;
    case Pass::POST_RENDER:
      runTimed(selection, "%s(0x%p).postRender: %d msec", [](zuBehavior* b) { b->postRenderStep(); });
      break;
    case Pass::POST_DRAW:
      runTimed(selection, "%s(0x%p).postDraw: %d msec", [](zuBehavior* b) { b->postDrawStep(); });
      break;
  }
  selection.clear();
  if (!outer) return;
  passRunning_ = false;
  std::vector<zuBehavior*> held;
  held.swap(heldForPass_);
  for (zuBehavior* b : held) b->release();
}

void zuSceneGraphPiece::update(int32_t delta) {
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  collect_();
  if (!behaviors_.empty()) {
    runBehaviorPass_(Pass::UPDATE, delta);
    collect_();
  }
  for (zuMeshQuadPiece* q : meshQuads_)
    if (q->owner()) q->update();
  // Cut-scenes place their actors and seek their clips; each is held while the walk runs.
  if (!cutScenes_.empty()) {
    cutSceneWalk_.assign(cutScenes_.begin(), cutScenes_.end());
    for (const zuGrab<zu::cs::zuCutScenePiece>& c : cutSceneWalk_)
      if (c->owner()) c->update(delta);
    cutSceneWalk_.clear();
    collect_();
  }
  // Timelines before the actors, so that what they set plays in this frame.
  if (!timelinePieces_.empty()) {
    zuTimelinePiece::updatePieces(timelinePieces_, timelineWalk_, delta);
    collect_();
  }
  if (!timelinePlayers_.empty()) {
    zu::tml::zuTimelinePlayer::updateListed(timelinePlayers_, timelinePlayerWalk_, delta);
    collect_();
  }
  if (!actors_.empty()) updateActors_(delta);
  // Transforms below the root follow their parents.
  for (zu::sg::zuTransformPiece* t : topTransforms_) t->updateHierarchy();
}

void zuSceneGraphPiece::updateActors_(int32_t delta) {
  if (!zuASSERT(cached_)) return;
  // Each job touches its actor alone; the records stay put until every job has run.
  actorJobs_.clear();
  for (zuActorPiece* actor : actors_)
    if (actor->owner()) actorJobs_.push_back({actor, delta, &actorGroup_});
  for (ActorJob& job : actorJobs_) {
    actorGroup_.post(
        [](void* data) {
          ActorJob* j = static_cast<ActorJob*>(data);
          j->actor->update(j->delta);
          j->group->finishOne();
        },
        &job);
  }
  // Re-checked under the group's mutex before each wait: no wake-up is lost, and a count that already
  // reached zero (every job run inline) does not wait.
  actorGroup_.wait();
}

void zuSceneGraphPiece::lateUpdate() {
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  collect_();
  if (!behaviors_.empty()) {
    runBehaviorPass_(Pass::LATE_UPDATE, 0);
    collect_();
  }
  if (!effects_.empty()) lateUpdateEffects_();
  // The scene box: the visible meshes of every active actor below the root.
  emptyBox(bounds_);
  if (actors_.empty()) return;
  boundsCollector_.clear();
  zuActorPiece::accumulateBounds(boundsCollector_, owner(), true, false);
  const std::vector<zu::gfx::scene::zuAABBCollector::Entry>& entries = boundsCollector_.entries();
  if (entries.empty()) return;
  boundsCollector_.compute();
  const zuAABB& box = boundsCollector_.result();
  const float min[4] = {box.min.x, box.min.y, box.min.z, box.min.w}, max[4] = {box.max.x, box.max.y, box.max.z, box.max.w};
  std::copy(min, min + 4, bounds_.min);
  std::copy(max, max + 4, bounds_.max);
  bounds_.children.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    zuSceneBoundsEntry& e = bounds_.children[i];
    std::copy(entries[i].matrix.m, entries[i].matrix.m + 16, e.matrix);
    const zuAABB& b = entries[i].box;
    const float bmin[4] = {b.min.x, b.min.y, b.min.z, b.min.w}, bmax[4] = {b.max.x, b.max.y, b.max.z, b.max.w};
    std::copy(bmin, bmin + 4, e.min);
    std::copy(bmax, bmax + 4, e.max);
  }
}

void zuSceneGraphPiece::lateUpdateEffects_() {
  // The list is emptied and refilled with the effects that keep their node, so one that lost it
  // during its own step (a finished effect killing itself) leaves without a rebuild. Each is held
  // for the walk.
  std::vector<zuGrab<zuFXPiece>> walk;
  walk.swap(effectWalk_);
  walk.assign(effects_.begin(), effects_.end());
  effects_.clear();
  for (zuGrab<zuFXPiece>& fx : walk) {
    if (!fx->owner()) continue;
    fx->lateUpdate();
    if (fx->owner()) effects_.push_back(fx.get());
  }
  walk.clear();
  walk.swap(effectWalk_);
  // A step that changed the tree dropped the lists: what was refilled would be listed twice.
  if (!cached_) {
    effects_.clear();
    collect_();
  }
}

void zuSceneGraphPiece::postRender() {
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  collect_();
  if (!behaviors_.empty()) runBehaviorPass_(Pass::POST_RENDER, 0);
  collect_();
}

void zuSceneGraphPiece::postDraw() {
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  collect_();
  if (!behaviors_.empty()) runBehaviorPass_(Pass::POST_DRAW, 0);
  collect_();
}

void zuSceneGraphPiece::getStatistics(zuSceneStatistics* out) {
  if (!out) return;
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  collect_();
  *out = zuSceneStatistics{};
  out->behaviors = int32_t(behaviors_.size());
  out->actors = int32_t(actors_.size());
  out->meshQuads = int32_t(meshQuads_.size());
  out->timelinePlayers = int32_t(timelinePlayers_.size());
  out->cutScenes = int32_t(cutScenes_.size());
  for (const zuActorPiece* actor : actors_)
    if (actor->owner() && actor->owner()->activeInHierarchy()) ++out->activeActors;
  out->nodes = nodeCount_;
  out->pieces = pieceCount_;
  out->geometryCaches = geometryCacheCount_;
  out->movies = movieCount_;
  out->collisions = collisionCount_;
  out->activeCollisions = activeCollisionCount_;
  out->timelinePieces = int32_t(timelinePieces_.size());
  out->effects = int32_t(effects_.size());
}

zuSceneBounds* zuSceneGraphPiece::copyBounds(zuSceneBounds* out) const {
  if (out) *out = bounds_;
  return out;
}

}  // namespace zu::amf
