/*
 * Drives the event dispatcher and the queueing event manager with listeners that append to a
 * string or a vector, so that an expected order of calls is one comparison. The dispatcher tests
 * pass an event straight to handleEvent. The manager tests post events and call update, which
 * delivers the queued ones to the root dispatcher's listeners and also runs the pre-update and
 * post-update callbacks. The manager is one shared instance, which the fixture creates before a
 * test and destroys after it.
 */
#include "brisk/fw/event/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisk::fw::event {
namespace {

// A default-made event is not live and reaches no listener, so the tests take theirs from here.
// `order` is the key by which the manager picks the next event, smallest first.
EventPtr liveEvent(int32_t order = 0) {
  auto event = std::make_shared<Event>();
  event->live = 1;
  event->order = order;
  return event;
}

// Adds a listener that appends `name` to the trace.
std::shared_ptr<AbstractEventListener> addNamed(EventDispatcher& dispatcher, std::string& trace, char name,
                                                int32_t priority = 0) {
  // The callback keeps a reference to the trace, so the string has to outlive every dispatch; the
  // letter is copied.
  auto listener = dispatcher.addListener([&trace, name](EventPtr&) { trace += name; });
  // The priority is set once the listener is already in the dispatcher, so the order of a later
  // dispatch has to follow the changed value.
  listener->setPriority(priority);
  return listener;
}

// Traced: b has priority 5 and goes first, a and c share 0 and keep their order of adding, d has
// -1 and goes last, which gives "bacd".
TEST(EventDispatcher, HigherPriorityFirstThenOrderOfAdding) {
  EventDispatcher dispatcher;
  std::string trace;
  addNamed(dispatcher, trace, 'a', 0);
  addNamed(dispatcher, trace, 'b', 5);
  addNamed(dispatcher, trace, 'c', 0);
  addNamed(dispatcher, trace, 'd', -1);
  auto event = liveEvent();
  dispatcher.handleEvent(event);
  EXPECT_EQ(trace, "bacd");
}

// Three listeners write 1, 2 and 3. Each row after the first changes one condition, so a wrong
// trace points to the rule that broke.
TEST(EventDispatcher, WhoReceivesAnEvent) {
  struct Case {
    const char* name;
    bool live;
    bool disableSecond;
    bool emptySecond;
    bool firstStops;
    const char* trace;
  } cases[] = {
      {"all three", true, false, false, false, "123"},
      {"a disabled listener is skipped", true, true, false, false, "13"},
      {"a listener without callback is skipped", true, false, true, false, "13"},
      {"a stopping listener ends the walk", true, false, false, true, "1"},
      {"an event that is not live reaches nobody", false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventDispatcher dispatcher;
    std::string trace;
    dispatcher.addListener([&](EventPtr& e) {
      trace += '1';
      e->stopped = c.firstStops;
    });
    // A listener without callback can write nothing itself; what the row proves is that the walk
    // gets past it and still reaches the third.
    auto second = c.emptySecond ? dispatcher.addListener(EventCallback()) : addNamed(dispatcher, trace, '2');
    second->setDisabled(c.disableSecond);
    addNamed(dispatcher, trace, '3');
    auto event = liveEvent();
    event->live = c.live ? 1 : 0;
    dispatcher.handleEvent(event);
    EXPECT_EQ(trace, c.trace);
  }
}

// A dispatcher is itself a listener, so one can be added to another. It reports itself disabled
// while it has no listeners, and adding one is enough to let events through.
TEST(EventDispatcher, DisabledOrEmptyDispatcherPassesNothingOn) {
  EventDispatcher outer;
  auto inner = std::make_shared<EventDispatcher>();
  EXPECT_TRUE(inner->isDisabled());  // no listeners yet
  std::string trace;
  addNamed(*inner, trace, 'i');
  outer.addListener(inner);
  auto event = liveEvent();
  outer.handleEvent(event);
  // The same event goes out a second time, and the trace staying at "i" shows that the inner
  // dispatcher held it back.
  inner->setDisabled(true);
  outer.handleEvent(event);
  EXPECT_EQ(trace, "i");
  EventPtr none;
  // Enabled again first, so that the null event is what keeps the listener silent and not the
  // disabled switch.
  inner->setDisabled(false);
  outer.handleEvent(none);
  EXPECT_EQ(trace, "i");
}

// The list is a, a, b. Removal takes out one entry and not every match, so a, b remain and the
// count is 2.
TEST(EventDispatcher, RemoveTakesTheFirstEntryAndKeepsTheOrder) {
  EventDispatcher dispatcher;
  std::string trace;
  auto a = addNamed(dispatcher, trace, 'a');
  dispatcher.addListener(a);  // the same listener twice
  addNamed(dispatcher, trace, 'b');
  dispatcher.removeListener(a);
  dispatcher.removeListener(std::make_shared<EventListener>(EventCallback()));  // unknown: nothing
  auto event = liveEvent();
  dispatcher.handleEvent(event);
  EXPECT_EQ(trace, "ab");
  EXPECT_EQ(dispatcher.listenerCount(), 2u);
}

TEST(EventDispatcher, ListenersChangedDuringADispatch) {
  // One listener adds a new one, removes a later one and drops the only outside reference to a
  // third: the walk goes on safely, the removed one hears nothing, the added one the next event.
  EventDispatcher dispatcher;
  std::string trace;
  std::shared_ptr<AbstractEventListener> later, dropped, added;
  dispatcher.addListener([&](EventPtr&) {
    trace += '1';
    // Only the first dispatch adds the listener; without the check each dispatch would add one
    // more 'n'.
    if (!added) added = addNamed(dispatcher, trace, 'n');
    if (later) dispatcher.removeListener(later);
    if (dropped) {
      dispatcher.removeListener(dropped);
      // With the dispatcher's entry gone too, this gives up the test's last reference to a
      // listener while the walk over the list is still going on.
      dropped.reset();
    }
  });
  dropped = addNamed(dispatcher, trace, 'x');
  later = addNamed(dispatcher, trace, 'y');
  addNamed(dispatcher, trace, '4');
  auto event = liveEvent();
  dispatcher.handleEvent(event);
  EXPECT_EQ(trace, "14");
  trace.clear();
  // With `later` and `dropped` both empty, the second dispatch removes nothing and shows the list
  // as the first one left it: 1, 4, n.
  later.reset();
  dispatcher.handleEvent(event);
  EXPECT_EQ(trace, "14n");
}

class EventManagerTest : public ::testing::Test {
protected:
  void SetUp() override { manager = &EventManager::create(); }
  void TearDown() override { EventManager::destroy(); }
  EventManager* manager = nullptr;
};

// The second create replaces the fixture's instance, so `manager` must not be used until it is set
// again. The last line makes a new instance, leaving TearDown one to destroy.
TEST_F(EventManagerTest, CreateReplacesAndDestroyClears) {
  EXPECT_EQ(EventManager::instance(), manager);
  EventManager& second = EventManager::create();
  EXPECT_EQ(EventManager::instance(), &second);
  EventManager::destroy();
  EXPECT_EQ(EventManager::instance(), nullptr);
  manager = &EventManager::create();
}

// The elapsed time reaches the callbacks unchanged: 0.25 times 100 is exactly 25, hence "pre1:25".
// The root listener stays silent because nothing was posted. Removing a callback also nulls the
// handle passed in.
TEST_F(EventManagerTest, EmptyUpdateRunsPreThenPostCallbacks) {
  std::string trace;
  auto pre1 = manager->addPreUpdateCallback([&](float t) { trace += "pre1:" + std::to_string(int(t * 100)) + ' '; });
  auto pre2 = manager->addPreUpdateCallback([&](float) { trace += "pre2 "; });
  auto post = manager->addPostUpdateCallback([&](float) { trace += "post "; });
  manager->rootDispatcher().addListener([&](EventPtr&) { trace += "event "; });
  manager->update(0.25f);
  EXPECT_EQ(trace, "pre1:25 pre2 post ");

  trace.clear();
  manager->removePreUpdateCallback(pre1);
  EXPECT_EQ(pre1, nullptr);
  manager->removePostUpdateCallback(post);
  manager->update(0.5f);
  EXPECT_EQ(trace, "pre2 ");
}

// Keys 5, 2 and 7 leave as 2, 5, 7. Key 1 is posted while 2 is being handled and would sort before
// 5, yet it waits for the second update; the third finds nothing.
TEST_F(EventManagerTest, EventsLeaveBySmallestKeyAndPostedOnesInTheNextUpdate) {
  std::vector<int32_t> seen;
  manager->rootDispatcher().addListener([&](EventPtr& e) {
    seen.push_back(e->order);
    if (e->order == 2) manager->post(liveEvent(1));  // posted while dispatching, with the smallest key
  });
  manager->post(liveEvent(5));
  manager->post(liveEvent(2));
  manager->post(liveEvent(7));
  manager->update(0.016f);
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 5, 7}));
  seen.clear();
  manager->update(0.016f);
  EXPECT_EQ(seen, (std::vector<int32_t>{1}));
  seen.clear();
  manager->update(0.016f);
  EXPECT_TRUE(seen.empty());
}

// A listener that answers every event with a new one must not hold the frame: each update handles
// what was queued when it began, and the posted event is the next frame's.
TEST_F(EventManagerTest, ListenerThatPostsOnEveryEventLetsTheUpdateReturn) {
  int handled = 0;
  // Each handled event posts one successor, so two events wait at the start of every frame and the
  // count goes 2, 4, 6.
  manager->rootDispatcher().addListener([&](EventPtr& e) {
    ++handled;
    manager->post(liveEvent(e->order + 1));
  });
  std::string trace;
  auto post = manager->addPostUpdateCallback([&](float) { trace += 'p'; });
  manager->post(liveEvent(0));
  manager->post(liveEvent(0));
  for (int frame = 1; frame <= 3; ++frame) {
    manager->update(0.016f);
    EXPECT_EQ(handled, 2 * frame);
  }
  EXPECT_EQ(trace, "ppp");
}

// The held event is delivered, stays queued and ends the walk, so 3 has to wait. Once released it
// is delivered again ahead of 3, which makes the whole record 1, 1, 3.
TEST_F(EventManagerTest, HeldEventStopsTheFrameAndComesFirstNextFrame) {
  std::vector<int32_t> seen;
  manager->rootDispatcher().addListener([&](EventPtr& e) { seen.push_back(e->order); });
  std::string trace;
  auto post = manager->addPostUpdateCallback([&](float) { trace += "post"; });
  auto held = liveEvent(1);
  held->hold = true;
  manager->post(held);
  manager->post(liveEvent(3));
  manager->update(0.016f);
  EXPECT_EQ(seen, (std::vector<int32_t>{1}));
  EXPECT_EQ(trace, "post");  // the post-update callbacks still run

  held->hold = false;
  manager->update(0.016f);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 1, 3}));
}

// Not being live wins over hold: the dead event is dropped without a call and does not block the
// one behind it, so the single call is for key 4.
TEST_F(EventManagerTest, EventThatIsNotLiveIsRemovedEvenWhenHeld) {
  int calls = 0;
  manager->rootDispatcher().addListener([&](EventPtr&) { ++calls; });
  auto dead = std::make_shared<Event>();
  dead->hold = true;
  manager->post(dead);
  manager->post(liveEvent(4));
  manager->update(0.016f);
  EXPECT_EQ(calls, 1);
  manager->update(0.016f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dead.use_count(), 1);  // the queues no longer hold it
}

}  // namespace
}  // namespace brisk::fw::event
