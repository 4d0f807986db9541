#include "zu/amf/behavior.h"

#include <utility>

#include "zu/foundation/assert.h"
#include "zu/pack/packwriter.h"

namespace zu::amf {

using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;

zuBehavior::zuBehavior() {
  ensurePropertyTable<zuBehavior>();
  setName(zuInternedString("behavior"));
}

zuBehavior::~zuBehavior() {
  zuASSERT(State::READY == state_ || State::DESTROYED == state_);
}

const char* zuBehavior::stateName(State state) {
  switch (state) {
    case State::READY: return "READY";
    case State::ACTIVE: return "ACTIVE";
    case State::DESTROYED: return "DESTROYED";
  }
  return "";
}

void zuBehavior::setExecutionOrder(uint16_t order) {
  order_[1] = uint8_t(order);
  order_[2] = uint8_t(order >> 8);
}

void zuBehavior::dump(zuPackWriter& writer, int depth) {
  zuPiece::dump(writer, depth);
  writer.writeKey(zuKey("state"));
  writer.writeString(stateName(state_));
  writer.writeKey(zuKey("executionOrder"));
  writer.writeUInt(executionOrder());
}

void zuBehavior::destroy() {
  // Kept alive through the hooks, unless this already is the last release's teardown.
  zuGrab<zuBehavior> keep;
  if (referenceCount() > 0) keep = this;
  if (state_ != State::DESTROYED) {
    VoidHook onDestroy = std::move(onDestroy_);
    state_ = State::DESTROYED;
    if (onDestroy) onDestroy();
  }
  // Moved out first: a callback's release may run code that looks at this behaviour.
  VoidHook d = std::move(onDestroy_), pd = std::move(onPostDraw_), pr = std::move(onPostRender_),
           lu = std::move(onLateUpdate_), st = std::move(onStart_);
  UpdateHook up = std::move(onUpdate_);
  d.reset();
  pd.reset();
  pr.reset();
  lu.reset();
  up.reset();
  st.reset();
  zuPiece::destroy();
}

void zuBehavior::updateStep(int32_t delta) {
  if (state_ == State::READY) {
    VoidHook start = std::move(onStart_);
    state_ = State::ACTIVE;
    if (start) start();
  }
  if (state_ == State::ACTIVE && onUpdate_) {
    UpdateHook hook = onUpdate_;   // the hook may replace or drop itself
    hook(delta);
  }
}

namespace {
// A copy is called: the hook may replace or drop its own slot.
void runHook(zuBehavior::State state, const zuBehavior::VoidHook& slot) {
  if (state != zuBehavior::State::ACTIVE || !slot) return;
  zuBehavior::VoidHook hook = slot;
  hook();
}
}  // namespace

void zuBehavior::lateUpdateStep() { runHook(state_, onLateUpdate_); }
void zuBehavior::postRenderStep() { runHook(state_, onPostRender_); }
void zuBehavior::postDrawStep() { runHook(state_, onPostDraw_); }

namespace {

zuPackVar orderGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuBehavior* b = zuMatter::cast<zuBehavior>(o);
  if (!b) return zuPackVar();
  const uint16_t order = b->executionOrder();
  return zuPackVar::fromWriter([order](zuPackWriter& w) { w.writeUInt(order); });
}

void orderSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuBehavior* b = zuMatter::cast<zuBehavior>(o)) b->setExecutionOrder(uint16_t(v.toUInt(b->executionOrder())));
}

}  // namespace

void zuBehavior::registerProperties(zu::sg::zuPropertyTable* table) {
  table->add(zuPropertyDescriptor("executionOrder", orderGetter, orderSetter));
}

}  // namespace zu::amf
