/*
 * Feeds the touch manager batches of made-up input events and compares the touches it tracks after
 * each update. The active list is read as text, one "state@x,y" per touch: 1 just pressed, 2
 * ended, 3 stationary, 4 moved, 5 cancelled, 6 the beginning of a mouse hover. Where collision
 * nodes take part, a recorder lists the presses, clicks, cancels and ends they hear. Event records
 * come from a fixed pool, so several tests finish by checking that the free count is back where it
 * belongs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tests/nmlog_capture.h"
#include "gui/tests/touch_fixture.h"

namespace mk::gui {
namespace {

using nutmeg::testing::countLines;
using testing::cancelAt;
using testing::mouseAt;
using testing::moveTo;
using testing::press;
using testing::release;

using TouchManagerTest = testing::TouchFixture;

// One batch and the active list expected after its update; an empty text means that no touch is
// left.
struct Step {
  std::vector<GuiInputEvent> events;
  std::string active;
};

// The early release is lost, so the touch rests at state 3 until another release comes. An ended
// touch stays listed for one update as state 2 and is gone after the next.
TEST_F(TouchManagerTest, APressAndItsEndInOneBatch) {
  // The end cannot reach the press of its own batch: presses join the active list after matching.
  for (const Step& step : std::vector<Step>{{{press(10, 10), release(10, 10)}, "1@10,10"},
                                            {{}, "3@10,10"},
                                            {{release(12, 10)}, "2@12,10"},
                                            {{}, ""}}) {
    frame(step.events);
    EXPECT_EQ(active(), step.active);
  }
  EXPECT_EQ(touches()->freeCount(), GuiTouchManager::kPoolSize);

  // With a touch already held, that end goes to it.
  frame({press(100, 100)});
  frame({press(10, 10), release(10, 10)});
  // The touch held at 100,100 was the only one the release could match, so it ended and took the
  // release's position; the new press follows it in the list.
  EXPECT_EQ(active(), "2@10,10 1@10,10");
}

// Both touches start on one line, at x 0 and 100. With multi-touch a move to 10 is 10 away from
// the first and 90 from the second, so only the first moves and the other turns stationary. The
// cancel at 95 is 5 away from the second.
TEST_F(TouchManagerTest, MoveEventsGoToTheNearestTouches) {
  struct Row {
    const char* name;
    uint8_t multiTouch;
    std::vector<GuiInputEvent> events;
    std::string active;
  } rows[] = {
      {"one move, single touch: every touch takes it", 0, {moveTo(10, 0)}, "4@10,0 4@10,0"},
      {"one move, multi-touch: the nearest touch", 1, {moveTo(10, 0)}, "4@10,0 3@100,0"},
      {"two moves nearest one touch: the last wins", 1, {moveTo(10, 0), moveTo(20, 0)}, "4@20,0 3@100,0"},
      {"a cancel", 1, {cancelAt(95, 0)}, "3@0,0 5@95,0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops the touches of the row before, so that each row starts from the same two presses.
    touches()->resetTouches();
    manager->setMultiTouchAllowed(row.multiTouch);
    frame({press(0, 0), press(100, 0)});
    ASSERT_EQ(active(), "1@0,0 1@100,0");
    frame(row.events);
    EXPECT_EQ(active(), row.active);
  }
}

TEST_F(TouchManagerTest, TheMouseHoverTouchFollowsThePointerUntilAPressReplacesIt) {
  system->setMouseMode(1);
  const std::vector<Step> steps = {
      {{mouseAt(5, 5)}, "6@5,5"},     // the hover touch
      {{mouseAt(7, 5)}, "3@7,5"},     // moved: hover began becomes stationary
      {{mouseAt(9, 5)}, "4@9,5"},     // stationary becomes moved
      {{}, "3@9,5"},                  // resting
      {{press(9, 5)}, "1@9,5"},       // a press replaces the hover touch
      {{press(20, 20)}, "1@20,20"},   // a second press drops the first, without an end
      {{release(20, 20)}, "2@20,20"}, // the release asks for a new hover touch
      {{}, ""},                       // the ended touch goes
      {{}, "6@9,5"},                  // the hover comes back at the mouse
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    frame(steps[i].events);
    EXPECT_EQ(active(), steps[i].active);
    // The step after the release leaves the list empty, and there is no first item to look at
    // then.
    if (touches()->activeTouches().count == 1) {
      EXPECT_EQ(touches()->activeTouches().items[0]->pressed, i >= 4 && i <= 6) << "only presses are pressed";
    }
  }
  // The hover touch that came back still occupies one record.
  EXPECT_EQ(touches()->freeCount(), GuiTouchManager::kPoolSize - 1);
}

TEST_F(TouchManagerTest, AZeroTimeStepChangesNothing) {
  system->setMouseMode(1);
  frame({mouseAt(5, 5)});
  const GuiInputEvent mouse = mouseAt(50, 60);
  // Handed over apart from the update, so that the state can be examined after a step of zero and
  // before the real one.
  touches()->setTouch(&mouse, 1);
  manager->update(0.0);
  EXPECT_EQ(active(), "6@5,5");
  EXPECT_EQ(touches()->isMouseMoved(), 1) << "kept for the next update";
  manager->update(0.1);
  EXPECT_EQ(active(), "3@50,60");
  EXPECT_EQ(touches()->isMouseMoved(), 0);
}

// Speed is path over time within a window of at most three updates, and the update of the press
// does not count. The steps are 50, 0 and 50 px, so 100 px in 0.3 s; the direction's y part is 80
// / 100 = 0.8. The elapsed time does include the press: four updates make 0.4 s.
TEST_F(TouchManagerTest, MotionOverTheLastThreeUpdates) {
  frame({press(0, 0)}, 0.1f);
  const GuiTouch* touch = touches()->activeTouches().items[0];
  EXPECT_EQ(touch->speed, 0.0f);
  frame({moveTo(30, 40)}, 0.1f);
  EXPECT_FLOAT_EQ(touch->speed, 500.0f) << "one update: 50 px in 0.1 s";
  EXPECT_FLOAT_EQ(touch->stepDistance, 50.0f);
  EXPECT_FLOAT_EQ(touch->stepDirX, 0.6f);
  EXPECT_FLOAT_EQ(touch->stepAbsDy, 40.0f);
  frame({moveTo(30, 40)}, 0.1f);
  frame({moveTo(60, 80)}, 0.1f);
  EXPECT_FLOAT_EQ(touch->speed, 1000.0f / 3.0f) << "three updates: 100 px in 0.3 s";
  EXPECT_FLOAT_EQ(touch->pathLength, 100.0f);
  EXPECT_FLOAT_EQ(touch->windowDirY, 0.8f);
  EXPECT_FLOAT_EQ(touch->elapsed, 0.4f);
}

// The direction comes from the larger part of the way between start and current position, with y
// growing downwards. The limits are inclusive, and the scale raises the speed needed: 1500 is
// enough at scale 1 but not at 2.
TEST_F(TouchManagerTest, FlickDirections) {
  struct Row {
    float elapsed, speed, scale;
    int32_t dx, dy;
    int32_t direction;
  } rows[] = {
      {0.2f, 1500, 1, 100, 0, kGuiFlickRight}, {0.2f, 1500, 1, -100, 0, kGuiFlickLeft},
      {0.2f, 1500, 1, 0, 100, kGuiFlickDown},  {0.2f, 1500, 1, 0, -100, kGuiFlickUp},
      {0.2f, 1500, 1, 50, 50, kGuiFlickDown},  {0.2f, 1500, 1, -50, -50, kGuiFlickUp},  // equal: vertical
      {0.5f, 1000, 1, 100, 0, kGuiFlickRight},                                          // at both limits
      {0.6f, 1500, 1, 100, 0, kGuiFlickNone},  {0.2f, 1500, 2, 100, 0, kGuiFlickNone},  // too long, too slow
  };
  for (const Row& row : rows) {
    GuiTouch touch;
    touch.elapsed = row.elapsed;
    touch.speed = row.speed;
    // A start away from zero separates distance from position: going 100 to the left ends at x
    // 100, still positive, and must read as left.
    touch.startX = 200;
    touch.startY = 300;
    touch.x = 200 + row.dx;
    touch.y = 300 + row.dy;
    EXPECT_EQ(touch.getFlickDirection(row.scale), row.direction) << row.dx << "," << row.dy << " " << row.elapsed;
  }
}

TEST_F(TouchManagerTest, RecordsBeyondTheListsAndThePoolAreDroppedWithALine) {
  nutmeg::testing::captureLog();
  std::vector<GuiInputEvent> presses;
  for (int32_t i = 0; i < 31; ++i) presses.push_back(press(i * 10, 0));
  frame(presses);
  EXPECT_EQ(countLines(400, "more than 30 events before an update"), 1);
  EXPECT_EQ(touches()->activeTouches().count, 30);
  EXPECT_EQ(touches()->activeTouches().items[29]->x, 290) << "the 31st was dropped";

  // 30 tracked and 30 pending use the whole pool: the 61st record finds none.
  std::vector<GuiInputEvent> moves;
  for (int32_t i = 0; i < 31; ++i) moves.push_back(moveTo(i * 10, 5));
  // No update follows yet, so the records stay pending next to the 30 tracked ones.
  touches()->setTouch(moves.data(), int32_t(moves.size()));
  EXPECT_EQ(countLines(400, "GuiTouchManager::setTouch() ワークが足りない"), 1);
  EXPECT_EQ(touches()->freeCount(), 0);
  frame();
  // The update gave the 30 pending records back; the other 30 still belong to the held touches.
  EXPECT_EQ(touches()->freeCount(), 30);
}

// If a cancelled cycle kept even one record, 1000 rounds would empty the pool long before the end.
// The first and the last round must also sound the same, which shows that no state builds up.
TEST_F(TouchManagerTest, TwoFingerCancellationsGiveTheRecordsBack) {
  manager->setCancelOnMultiTouch(1);
  addNode("b", 0, 0, 100, 100);
  std::vector<std::string> first, last;
  for (int32_t i = 0; i < 1000; ++i) {
    system->setTouchCount(1);
    frame({press(10, 10)});
    system->setTouchCount(2);
    frame({press(50, 50)});  // the second finger cancels: the batch is ignored
    (i == 0 ? first : last) = recorder.take();
  }
  const std::vector<std::string> cycle = {"press b 10,10", "cancel b", "end b"};
  EXPECT_EQ(first, cycle);
  EXPECT_EQ(last, cycle);
  EXPECT_EQ(touches()->freeCount(), GuiTouchManager::kPoolSize);
  system->setTouchCount(1);
  frame({press(20, 20)});
  EXPECT_EQ(recorder.take(), std::vector<std::string>{"press b 20,20"});
}

// A node that owns a collision node and asks for its drag to end when a second finger lands.
class MultiTouchOwner : public GuiNode {
public:
  MultiTouchOwner(GuiLayer* layer, bool asks) : GuiNode(layer, nullptr), asks_(asks) {}
  // Speaks only for its first child, the collision node the test adds; for another node the answer
  // is no, even when the owner asks.
  bool cancelsDragOnMultiTouch(const CollisionNode* collision) const override {
    return asks_ && collision == firstChild();
  }

private:
  bool asks_;
};

TEST_F(TouchManagerTest, ASecondFingerEndsTheDragsOfTheOwnersThatAskAtOnce) {
  struct Row {
    const char* name;
    bool asks;
    uint8_t ownFontMode;
    std::vector<std::string> calls;
  } rows[] = {
      // The owner's node ends as the batch comes; the plain node at its own update after the batch.
      {"an owner that asks", true, 0, {"cancel s", "end s", "cancel p", "end p"}},
      {"in own-font mode", true, 1, {"cancel p", "end p", "cancel s", "end s"}},
      {"an owner that does not ask", false, 0, {"cancel p", "end p", "cancel s", "end s"}},
  };
  manager->setCancelOnMultiTouch(1);
  addNode("p", 0, 0, 100, 100);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    manager->setOwnFontMode(row.ownFontMode);
    MultiTouchOwner owner(layer.get(), row.asks);
    auto* scroll = new CollisionNode(layer.get(), &owner);
    scroll->setName(nutmeg::NmQID("s"));
    scroll->setPosition(200, 0);
    scroll->setSize(100, 100);
    owner.addChild(scroll);
    owner.refresh(0.0f, true);
    scroll->addListener(&recorder);
    // The owner is not added to the layer's nodes, so the test updates it by hand after the frame.
    // That is why "s" normally ends after "p", and why an "s" that comes first must have been
    // ended while the batch was taken in.
    const auto both = [&](const std::vector<GuiInputEvent>& events) {
      frame(events);
      owner.update(0.1f, false);
    };
    system->setTouchCount(1);
    both({press(10, 10), press(210, 10)});
    recorder.take();
    system->setTouchCount(2);
    both({press(50, 50)});
    EXPECT_EQ(recorder.take(), row.calls);
    EXPECT_FALSE(scroll->hasTouch());
    // Taken out of its owner before it is deleted, so the owner does not keep a pointer to a dead
    // child.
    owner.removeChild(scroll);
    delete scroll;
    // A frame with one finger and no events lets the cancelled touches go, and the calls it causes
    // are thrown away before the next row.
    system->setTouchCount(1);
    both({});
    recorder.take();
  }
  manager->setOwnFontMode(0);
}

// The gates keep new presses out but let through the release of a press already tracked; otherwise
// the node would wait for its end for as long as the gate is shut. The node still gets its click.
TEST_F(TouchManagerTest, TheEndOfATrackedPressPassesTheGates) {
  struct Row {
    const char* name;
    bool disable;
  } rows[] = {{"touch disabled", true}, {"single-touch lock with two fingers", false}};
  addNode("b", 0, 0, 100, 100);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    system->setTouchCount(1);
    frame({press(10, 10)});
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"press b 10,10"});
    if (row.disable) {
      manager->setTouchDisabled(1);
    } else {
      touches()->setSingleTouchLock(1);
      system->setTouchCount(2);
    }
    frame({press(60, 60)});  // a new press stays out
    EXPECT_EQ(active(), "3@10,10");
    frame({release(10, 10)});
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"click b 10,10", "end b"}));
    frame();
    EXPECT_EQ(active(), "");
    frame({release(10, 10)});  // with nothing to end the gate holds
    EXPECT_EQ(touches()->freeCount(), GuiTouchManager::kPoolSize);
    // Both gates are opened whichever the row used, so the next row's first press can land.
    manager->setTouchDisabled(0);
    touches()->setSingleTouchLock(0);
  }
}

}  // namespace
}  // namespace mk::gui
