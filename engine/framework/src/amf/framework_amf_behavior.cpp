/*
 * Runs a behaviour's script hooks according to its life state: READY, then ACTIVE after start_,
 * then DESTROYED. The late-update, post-render and post-draw steps go through runHook_, which
 * calls a hook only while the state is ACTIVE. Replacing or destroying a hook during its own call
 * would free running code, so retire_ keeps a second reference until releaseRetired_ drops it.
 */
#include "zu/amf/behavior.h"

#include <initializer_list>
#include <utility>
#include <vector>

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
  // A behaviour that was started must go through destroy before its destructor runs.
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
  // Stored as two bytes, low byte first: order 0x0203 puts 3 into order_[1] and 2 into order_[2].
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

void zuBehavior::releaseRetired_() {
  // Taken out first: a release may run code that replaces hooks again.
  retiredHeld_ = false;
  // The hooks are released when these locals go out of scope, after both member lists have been
  // emptied.
  std::vector<VoidHook> retiredVoid = std::move(retiredVoid_);
  std::vector<UpdateHook> retiredUpdate = std::move(retiredUpdate_);
}

bool zuBehavior::isRunning_(const void* hook) const {
  // Hook calls can nest, so the whole chain of running calls is searched, not just the innermost.
  for (const RunningHook* r = running_; r; r = r->outer) {
    if (r->hook == hook) return true;
  }
  return false;
}

void zuBehavior::retire_(VoidHook& slot) {
  // A hook that is not running needs no extra reference and can be freed as soon as its slot lets
  // go.
  if (!slot || !isRunning_(slot.get())) return;
  retiredVoid_.push_back(slot);
  retiredHeld_ = true;
}

void zuBehavior::retire_(UpdateHook& slot) {
  if (!slot || !isRunning_(slot.get())) return;
  retiredUpdate_.push_back(slot);
  retiredHeld_ = true;
}

void zuBehavior::destroy() {
  // Kept alive through the hooks, unless this already is the last release's teardown.
  zuGrab<zuBehavior> keep;
  if (referenceCount() > 0) keep = this;
  if (state_ != State::DESTROYED) {
    VoidHook onDestroy = std::move(onDestroy_);
    // Set before the hook runs, so a destroy() call from inside it does not enter this block
    // again.
    state_ = State::DESTROYED;
    if (onDestroy) onDestroy();
  }
  // Moved out first: a callback's release may run code that looks at this behaviour.
  VoidHook d = std::move(onDestroy_), pd = std::move(onPostDraw_), pr = std::move(onPostRender_),
           lu = std::move(onLateUpdate_), st = std::move(onStart_);
  UpdateHook up = std::move(onUpdate_);
  // A hook that is running (this teardown may come from inside it) stays until its call returns.
  for (VoidHook* hook : {&d, &pd, &pr, &lu, &st}) retire_(*hook);
  // Retiring has to come before the resets, which may drop the last other reference.
  retire_(up);
  d.reset();
  pd.reset();
  pr.reset();
  lu.reset();
  up.reset();
  st.reset();
  zuPiece::destroy();
}

void zuBehavior::start_() {
  // Moved into a local, so the start hook runs at most once and stays alive during the call even
  // if its slot is refilled. The state is already ACTIVE while it runs.
  VoidHook start = std::move(onStart_);
  state_ = State::ACTIVE;
  if (start) start();
}

void zuBehavior::runHook_(const VoidHook& slot) {
  if (state_ != State::ACTIVE || !slot) return;
  Call call(this, slot.get());
  slot();
}

void zuBehavior::lateUpdateStep() { runHook_(onLateUpdate_); }
void zuBehavior::postRenderStep() { runHook_(onPostRender_); }
void zuBehavior::postDrawStep() { runHook_(onPostDraw_); }

namespace {

zuPackVar orderGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuBehavior* b = zuMatter::cast<zuBehavior>(o);
  if (!b) return zuPackVar();
  const uint16_t order = b->executionOrder();
  return zuPackVar::fromWriter([order](zuPackWriter& w) { w.writeUInt(order); });
}

void orderSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  // The current order is the fallback for a value that does not convert.
  if (zuBehavior* b = zuMatter::cast<zuBehavior>(o)) b->setExecutionOrder(uint16_t(v.toUInt(b->executionOrder())));
}

}  // namespace

void zuBehavior::registerProperties(zu::sg::zuPropertyTable* table) {
  table->add(zuPropertyDescriptor("executionOrder", orderGetter, orderSetter));
}

}  // namespace zu::amf
