#pragma once

// The behaviour piece: six host callbacks (start, update, late update, post-render, post-draw,
// destroy), a life-cycle state and an execution order. The scene-graph piece calls its steps in the
// frame's passes, highest execution order first.

#include <cstdint>
#include <vector>

#include "zu/foundation/callback.h"
#include "zu/sg/piece.h"

namespace zu::amf {

class zuBehavior : public zu::sg::zuMatterTrait<zuBehavior, zu::sg::zuPiece> {
public:
  enum class State : uint8_t { READY = 0, ACTIVE = 1, DESTROYED = 2 };
  using VoidHook = zuCallback<void()>;
  using UpdateHook = zuCallback<void(int32_t)>;

  zuBehavior();
  ~zuBehavior() override;

  void dump(zuPackWriter& writer, int depth) override;
  // Teardown: onDestroy once (whatever the state), every callback released, then the piece's own.
  void destroy() override;

  // The update pass: a READY behaviour starts (onStart, released), then onUpdate with the delta. The
  // steps' caller holds the behaviour while they run.
  void updateStep(int32_t delta) {
    if (state_ == State::READY) start_();
    if (state_ == State::ACTIVE && onUpdate_) {
      Call call(this, onUpdate_.get());
      onUpdate_(delta);
    }
  }
  // The other passes call their hook once the behaviour has started.
  void lateUpdateStep();
  void postRenderStep();
  void postDrawStep();

  State state() const { return state_; }
  static const char* stateName(State state);
  uint16_t executionOrder() const { return uint16_t(order_[1] | (order_[2] << 8)); }
  void setExecutionOrder(uint16_t order);
  // The order as the ready-made unsigned 16-bit pack item (code 0x8B, then the number, low byte first).
  const uint8_t* executionOrderItem() const { return order_; }

  // A hook may replace or drop any hook of its behaviour, its own included: one that is running is
  // kept until its call returns.
  void setOnStart(const VoidHook& hook) { replace_(onStart_, hook); }
  void setOnUpdate(const UpdateHook& hook) { replace_(onUpdate_, hook); }
  void setOnLateUpdate(const VoidHook& hook) { replace_(onLateUpdate_, hook); }
  void setOnPostRender(const VoidHook& hook) { replace_(onPostRender_, hook); }
  void setOnPostDraw(const VoidHook& hook) { replace_(onPostDraw_, hook); }
  void setOnDestroy(const VoidHook& hook) { replace_(onDestroy_, hook); }
  bool hasOnStart() const { return bool(onStart_); }
  bool hasOnUpdate() const { return bool(onUpdate_); }
  bool hasOnLateUpdate() const { return bool(onLateUpdate_); }
  bool hasOnPostRender() const { return bool(onPostRender_); }
  bool hasOnPostDraw() const { return bool(onPostDraw_); }

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  // A hook called from its slot (no copy is taken per call); the calls running on this behaviour,
  // innermost first, live on the stack.
  struct RunningHook {
    const void* hook;
    RunningHook* outer;
  };
  // One hook call on a behaviour that its caller holds: marks the hook running for the call's length;
  // the outermost call releases, after it returns, what was retired meanwhile.
  class Call {
  public:
    Call(zuBehavior* behavior, const void* hook) : behavior_(behavior), entry_{hook, behavior->running_} {
      behavior->running_ = &entry_;
    }
    ~Call() {
      behavior_->running_ = entry_.outer;
      if (!behavior_->running_ && behavior_->retiredHeld_) behavior_->releaseRetired_();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

  private:
    zuBehavior* behavior_;
    RunningHook entry_;
  };
  void start_();
  void releaseRetired_();
  bool isRunning_(const void* hook) const;
  void retire_(VoidHook& slot);
  void retire_(UpdateHook& slot);
  template <class Hook>
  void replace_(Hook& slot, const Hook& hook) {
    if (running_ && slot.get() != hook.get()) retire_(slot);
    slot = hook;
  }
  void runHook_(const VoidHook& slot);

  // What every pass reads comes first, together.
  State state_ = State::READY;
  uint8_t order_[3] = {0x8B, 0, 0};
  bool retiredHeld_ = false;  // the lists below hold hooks
  RunningHook* running_ = nullptr;
  UpdateHook onUpdate_;
  VoidHook onStart_;
  VoidHook onLateUpdate_;
  VoidHook onPostRender_;
  VoidHook onPostDraw_;
  VoidHook onDestroy_;
  // Running hooks replaced or dropped meanwhile: released when the outermost call returns.
  std::vector<VoidHook> retiredVoid_;
  std::vector<UpdateHook> retiredUpdate_;
};

}  // namespace zu::amf
