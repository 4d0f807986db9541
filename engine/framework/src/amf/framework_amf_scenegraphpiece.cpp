#include "zu/amf/scenegraphpiece.h"

#include <algorithm>
#include <cfloat>

#include "platform/os/thread.h"
#include "zu/amf/behavior.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"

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
}



}  // namespace

zuSceneGraphPiece::zuSceneGraphPiece(zuSceneManager* manager) : manager_(manager) {
  setName(zuInternedString("scenegraph"));
  emptyBox(bounds_);
}

zuSceneGraphPiece::~zuSceneGraphPiece() { invalidate_(); }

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
  const int depth = depth_;
  while (depth_ > 0) unlock();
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
  behaviors_.clear();
  nodeCount_ = 0;
  pieceCount_ = 0;
  emptyBox(bounds_);
  cached_ = false;
}

void zuSceneGraphPiece::collect_() {
  if (cached_ || !owner()) return;
  const zu::sg::zuMatter::TypeInfo* behaviorType = zuBehavior::getTypeInfoStatic();
  zuTraverser walk(owner());
  while (zuNode* n = walk.next()) {
    ++nodeCount_;
    for (zuPiece* p = n->firstPiece(); p; p = p->next()) {
      ++pieceCount_;
      if (zu::sg::zuIsKindOf(p, behaviorType)) behaviors_.push_back(static_cast<zuBehavior*>(p));
    }
  }
  cached_ = true;
}

void zuSceneGraphPiece::runBehaviorPass_(Pass pass, int32_t delta) {
  // Grabbed, so a hook that destroys a behaviour (its own included) frees it only after the pass.
  std::vector<zuGrab<zuBehavior>> snapshot;
  snapshot.reserve(behaviors_.size());
  for (zuBehavior* b : behaviors_) {
    if (!b->owner()) continue;
    bool take = false;
    switch (pass) {
      case Pass::UPDATE:
        take = b->hasOnUpdate() || b->hasOnStart() || b->state() == zuBehavior::State::READY;
        break;
      case Pass::LATE_UPDATE: take = b->hasOnLateUpdate(); break;
      case Pass::POST_RENDER: take = b->hasOnPostRender(); break;
      case Pass::POST_DRAW: take = b->hasOnPostDraw(); break;
    }
    if (take) snapshot.emplace_back(b);
  }
  // Highest order first; equal orders keep tree order.
  std::stable_sort(snapshot.begin(), snapshot.end(), [](const zuGrab<zuBehavior>& a, const zuGrab<zuBehavior>& b) {
    return a->executionOrder() > b->executionOrder();
  });
  static const char* const kFormats[] = {"%s(0x%p).update: %d msec", "%s(0x%p).lateUpdate: %d msec",
                                         "%s(0x%p).postRender: %d msec", "%s(0x%p).postDraw: %d msec"};
  zuFrameClock& clock = zuFrameClock::current();
  for (const zuGrab<zuBehavior>& b : snapshot) {
    const int64_t start = clock.now();
    switch (pass) {
      case Pass::UPDATE: b->updateStep(delta); break;
      case Pass::LATE_UPDATE: b->lateUpdateStep(); break;
      case Pass::POST_RENDER: b->postRenderStep(); break;
      case Pass::POST_DRAW: b->postDrawStep(); break;
    }
    const uint32_t ticks = zuCounterToTick(clock.now() - start);
    if (ticks > 3000) {
      zuLog(ticks > 60000 ? zuLOG_NOTICE : zuLOG_DEBUG, kFormats[int(pass)], b->path().str(),
            static_cast<void*>(b.get()), int(ticks / 60));
    }
  }
}

void zuSceneGraphPiece::update(int32_t delta) {
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  collect_();
  if (!behaviors_.empty()) {
    runBehaviorPass_(Pass::UPDATE, delta);
    collect_();
  }
  if (owner()) {
    // Transforms below the root follow their parents.
    zuTraverser walk(owner());
    while (zu::sg::zuTransformPiece* t = walk.nextPiece<zu::sg::zuTransformPiece>()) {
      t->updateHierarchy();
      walk.skipChildren();
    }
  }
}

void zuSceneGraphPiece::lateUpdate() {
  std::lock_guard<zuSceneGraphPiece> hold(*this);
  collect_();
  if (!behaviors_.empty()) {
    runBehaviorPass_(Pass::LATE_UPDATE, 0);
    collect_();
  }
  emptyBox(bounds_);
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
  out->nodes = nodeCount_;
  out->pieces = pieceCount_;
}

zuSceneBounds* zuSceneGraphPiece::copyBounds(zuSceneBounds* out) const {
  if (out) *out = bounds_;
  return out;
}

}  // namespace zu::amf
