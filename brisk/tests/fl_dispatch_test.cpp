/*
 * Sends events to objects in a small tree and compares a log of listener runs with the expected
 * sequence. Log entries carry the phase number, 1 for capture on the way down, 2 at the target and
 * 3 for bubbling back up, so one string shows order and phase together. Listeners can also run an
 * action, which lets a case remove listeners, stop propagation, dispatch again or throw while a
 * delivery is under way. The fixture keeps the functions it registers alive, so the case about
 * dead listeners makes its own.
 */
#include "brisk/src/fl/flash/events/FLEventDispatcher_impl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brisk/src/fl/flash/display/FLDisplayObjectContainer_impl.h"
#include "brisk/tests/fl_test_support.h"

namespace brisk::fl::flash::events {
namespace {

using display::FLDisplayObject_impl;
using display::FLDisplayObjectContainer_impl;

const FLString kType("ping");

// A three-level tree (top > middle > leaf) and a log of listener runs ("name:phase").
class FlDispatchTest : public fltest::FlRuntimeTest {
public:
  void SetUp() override {
    FlRuntimeTest::SetUp();
    top = fl_make_shared<FLDisplayObjectContainer_impl>();
    middle = fl_make_shared<FLDisplayObjectContainer_impl>();
    leaf = fl_make_shared<FLDisplayObject_impl>();
    top->addChild(middle);
    middle->addChild(leaf);
  }
  // The objects and functions go before the base class takes the runtime down. The log is emptied
  // too, as one test calls TearDown and SetUp itself between its rows.
  void TearDown() override {
    top.reset();
    middle.reset();
    leaf.reset();
    kept.clear();
    log.clear();
    FlRuntimeTest::TearDown();
  }

  // The function is also stored in kept, so it outlives the caller's pointer, and kept[0] is the
  // first one registered. weak is passed on by reference, and addListener may change it.
  fl_shared_ptr<FLFunction> listen(const fl_shared_ptr<FLEventDispatcher_impl>& target, const char* name,
                                   bool capture = false, int32_t priority = 0,
                                   std::function<void(FLEvent_impl&)> action = {}, bool weak = false) {
    auto fn = makeListener(name, std::move(action));
    target->addListener(kType, fn, capture, priority, weak);
    kept.push_back(fn);
    return fn;
  }
  fl_shared_ptr<FLFunction> makeListener(const char* name, std::function<void(FLEvent_impl&)> action = {}) {
    std::string label = name;
    return fl_make_shared<FLFunction>([this, label, action](const fl_shared_ptr<FLEvent_impl>& event) {
      log += (log.empty() ? "" : " ") + label + ":" + std::to_string(event->eventPhase);
      // The run is logged before the action, so a listener which throws still shows up in the log.
      if (action) action(*event);
    });
  }
  bool send(const fl_shared_ptr<FLEventDispatcher_impl>& target, bool bubbles) {
    return target->dispatch(fl_make_shared<FLEvent_impl>(kType, bubbles));
  }

  fl_shared_ptr<FLDisplayObjectContainer_impl> top, middle;
  fl_shared_ptr<FLDisplayObject_impl> leaf;
  std::vector<fl_shared_ptr<FLFunction>> kept;
  std::string log;
};

TEST_F(FlDispatchTest, PrioritiesAndDuplicates) {
  // Higher priority runs first, and equal priorities keep the order of registration.
  auto first = listen(leaf, "first", false, 0);
  listen(leaf, "high", false, 5);
  listen(leaf, "second", false, 0);
  bool weak = false;
  leaf->addListener(kType, first, false, 0, weak);  // same listener, same phase: once
  leaf->addListener(kType, first, true, 0, weak);   // capture: a second entry, not run at the target
  EXPECT_TRUE(send(leaf, false));
  EXPECT_EQ(log, "high:2 first:2 second:2");
}

struct PhaseRow {
  const char* name;
  bool bubbles;
  std::function<void(FlDispatchTest&)> arrange;
  const char* expectedLog;
};

TEST_F(FlDispatchTest, PhasesAlongTheChain) {
  // propagationStopped ends the walk to further objects, while the current object's remaining
  // listeners in this phase still run: topC2 follows topC, but topB, though on the same object,
  // belongs to a later phase and does not run.
  auto stop = [](FLEvent_impl& e) { e.propagationStopped = true; };
  auto stopNow = [](FLEvent_impl& e) { e.immediatePropagationStopped = true; };
  const PhaseRow rows[] = {
      {"three phases", true,
       [](FlDispatchTest& t) {
         t.listen(t.top, "topC", true);
         t.listen(t.top, "topB");
         t.listen(t.middle, "midC", true);
         t.listen(t.middle, "midB");
         t.listen(t.leaf, "leaf");
         t.listen(t.leaf, "leafC", true);
       },
       "topC:1 midC:1 leaf:2 midB:3 topB:3"},
      {"not bubbling reaches no ancestor", false,
       [](FlDispatchTest& t) {
         // An event that does not bubble skips the ancestors' capture listeners as well.
         t.listen(t.top, "topC", true);
         t.listen(t.middle, "midB");
         t.listen(t.leaf, "leaf");
       },
       "leaf:2"},
      {"stopped in capture", true,
       [&](FlDispatchTest& t) {
         t.listen(t.top, "topC", true, 0, stop);
         t.listen(t.top, "topC2", true);
         t.listen(t.middle, "midC", true);
         t.listen(t.leaf, "leaf");
         t.listen(t.top, "topB");
       },
       "topC:1 topC2:1"},
      {"stopped immediately", true,
       [&](FlDispatchTest& t) {
         t.listen(t.leaf, "a", false, 0, stopNow);
         t.listen(t.leaf, "b");
         t.listen(t.middle, "midB");
       },
       "a:2 midB:3"},  // only the rest of this object's listeners are skipped
      {"grandparent only", true, [](FlDispatchTest& t) { t.listen(t.top, "topC", true), t.listen(t.top, "topB"); },
       "topC:1 topB:3"},
  };
  for (const PhaseRow& row : rows) {
    TearDown();
    SetUp();
    row.arrange(*this);
    EXPECT_TRUE(leaf->hasListenerInChain(kType)) << row.name;
    EXPECT_TRUE(send(leaf, row.bubbles)) << row.name;
    EXPECT_EQ(log, row.expectedLog) << row.name;
  }
}

TEST_F(FlDispatchTest, NoTableRunsNothingAndNoLiveListenerGivesFalse) {
  auto event = fl_make_shared<FLEvent_impl>(kType);
  // With no listener ever added, dispatch returns true and leaves the event's target empty.
  EXPECT_TRUE(leaf->dispatch(event));
  EXPECT_FALSE(event->target);
  auto fn = listen(leaf, "a");
  leaf->removeListener(kType, fn);
  // Removing the last listener leaves the entry for the type in place, so hasListener still says
  // true, while dispatch returns false because nothing live was found.
  EXPECT_TRUE(leaf->hasListener(kType));
  EXPECT_FALSE(leaf->dispatch(event));
  EXPECT_FALSE(event->target);
  EXPECT_FALSE(event->currentTarget);
  EXPECT_EQ(log, "");
}

TEST_F(FlDispatchTest, RemovalDuringAndOutsideADelivery) {
  fl_shared_ptr<FLFunction> self, later;
  // self and later are captured by reference, since they are assigned only after the listener
  // using them is registered. In the first send, later is removed before its turn and does not
  // run.
  self = listen(leaf, "self", false, 9, [&](FLEvent_impl&) { leaf->removeListener(kType, self); });
  listen(leaf, "remover", false, 5, [&](FLEvent_impl&) { leaf->removeListener(kType, later); });
  later = listen(leaf, "later", false, 0);
  send(leaf, false);
  send(leaf, false);
  EXPECT_EQ(log, "self:2 remover:2 remover:2");

  log.clear();
  auto both = listen(middle, "both", false);
  bool weak = false;
  middle->addListener(kType, both, true, 0, weak);
  middle->removeListener(kType, both);
  send(leaf, true);
  EXPECT_EQ(log, "remover:2") << "outside a delivery every match goes, capture and not";
}

TEST_F(FlDispatchTest, DeadListenersAreSkippedAndErased) {
  {
    auto weakOne = makeListener("weak");
    bool weak = true;
    // Nothing else holds this function, so it is gone when the block ends; listen would have kept
    // it alive.
    leaf->addListener(kType, weakOne, false, 0, weak);
  }
  auto owner = fl_make_shared<FLDisplayObject_impl>();
  std::string& logRef = log;
  auto bound = fl_make_shared<FLFunction>(
      [&logRef](const fl_shared_ptr<FLEvent_impl>&) { logRef += "bound "; }, owner);
  bool weak = true;
  leaf->addListener(kType, bound, false, 0, weak);
  EXPECT_FALSE(weak) << "a bound listener is held strongly";
  // bound still exists after this, yet its listener is skipped, because the function does not keep
  // its owner alive.
  owner.reset();
  listen(leaf, "live");
  EXPECT_TRUE(send(leaf, false));
  EXPECT_EQ(log, "live:2");
}

TEST_F(FlDispatchTest, NonDisplayObjectsTakeBubblingEventsAtTheTarget) {
  auto plain = fl_make_shared<FLEventDispatcher_impl>();
  listen(plain, "plain");
  listen(plain, "plainC", true);
  auto event = fl_make_shared<FLEvent_impl>(kType, true);
  // There is no parent chain to walk, so a bubbling event has just the target phase and the
  // capture entry is not run.
  EXPECT_TRUE(plain->dispatch(event));
  EXPECT_EQ(log, "plain:2");
  EXPECT_EQ(event->eventPhase, 2);
}

TEST_F(FlDispatchTest, AListenerDispatchingToItsOwnObjectKeepsTheOuterWalkValid) {
  int depth = 0;
  fl_shared_ptr<FLFunction> victim;
  listen(leaf, "outer", false, 5, [&](FLEvent_impl&) {
    // Ends the recursion: only the first run removes victim and sends again. The nested send logs
    // outer and tail, then the outer walk steps over the removed entry and logs tail.
    if (depth++ > 0) return;
    leaf->removeListener(kType, victim);
    send(leaf, false);
  });
  victim = listen(leaf, "victim", false, 1);
  listen(leaf, "tail", false, 0);
  send(leaf, false);
  EXPECT_EQ(log, "outer:2 outer:2 tail:2 tail:2");
  log.clear();
  send(leaf, false);
  EXPECT_EQ(log, "outer:2 tail:2");
}

TEST_F(FlDispatchTest, AThrowingListenerLeavesDispatchAndTheRegistryUsable) {
  fl_shared_ptr<FLFunction> gone;
  listen(leaf, "thrower", false, 5, [&](FLEvent_impl&) {
    leaf->removeListener(kType, gone);
    throw 7;
  });
  gone = listen(leaf, "gone");
  auto event = fl_make_shared<FLEvent_impl>(kType);
  EXPECT_THROW(leaf->dispatch(event), int);
  // The target is empty again even when dispatch is left by an exception.
  EXPECT_FALSE(event->target);
  leaf->removeListener(kType, kept[0]);
  EXPECT_FALSE(send(leaf, false)) << "both entries are gone";
  EXPECT_EQ(log, "thrower:2");
}

}  // namespace
}  // namespace brisk::fl::flash::events
