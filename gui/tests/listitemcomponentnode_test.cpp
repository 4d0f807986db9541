/*
 * Tests a single list item on its own, without a list around it: loading, events, enabling,
 * deferred showing and cloning. The items are built from XML with a collision child, and events
 * reach them either by direct handler calls or as input events sent through the fixture's frame.
 * Two recorders watch the results: PlayingItem notes the labels an item asks for, and
 * RecordingItemBehavior notes the callbacks. Tests empty the recorders between steps, as both logs
 * keep growing otherwise.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/core/guibuiltinids.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/tests/touch_fixture.h"
#include "gui/widgets/listitemcomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using nutmeg::testing::captureLog;
using nutmeg::testing::capturedLines;
using nutmeg::testing::countLines;
using testing::press;
using testing::release;
using Calls = std::vector<std::string>;

// An item that records the labels it plays.
class PlayingItem : public ListItemComponentNode {
public:
  using ListItemComponentNode::ListItemComponentNode;
  // Replaces the real playback, so the item needs no timeline for its label requests to be seen;
  // returning true reports the label as played.
  bool playLabel(const NmQID& label) override {
    played.emplace_back(label.text);
    return true;
  }
  Calls played;
};

// Setup, cancel and touch end carry no point and are logged as a bare word, while the others add
// "x,y" so that a test can also see the coordinates being passed through unchanged.
class RecordingItemBehavior : public IGuiListItemBehavior {
public:
  void onItemSetup(ListItemComponentNode*) override { calls.push_back("setup"); }
  void onItemCancel(ListItemComponentNode*) override { calls.push_back("cancel"); }
  void onItemClick(ListItemComponentNode*, int32_t x, int32_t y) override { add("click", x, y); }
  void onItemPress(ListItemComponentNode*, int32_t x, int32_t y) override { add("press", x, y); }
  void onItemLongPress(ListItemComponentNode*, int32_t x, int32_t y) override { add("long", x, y); }
  void onItemRelease(ListItemComponentNode*, int32_t x, int32_t y) override { add("release", x, y); }
  void onItemHoverEnter(ListItemComponentNode*, int32_t x, int32_t y) override { add("hover", x, y); }
  void onItemTouchEnd(ListItemComponentNode*) override { calls.push_back("end"); }
  void onItemLeave(ListItemComponentNode*, int32_t x, int32_t y) override { add("leave", x, y); }
  void onItemEnter(ListItemComponentNode*, int32_t x, int32_t y) override { add("enter", x, y); }
  void onItemExit(ListItemComponentNode*, int32_t x, int32_t y) override { add("exit", x, y); }
  Calls take() {
    Calls taken;
    taken.swap(calls);
    return taken;
  }
  Calls calls;

private:
  void add(const char* what, int32_t x, int32_t y) {
    calls.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
  }
};

// Owns the items and the shared recorder. `behavior` is declared before `items`, so the items are
// destroyed first and never hold a pointer to a recorder that is already gone.
class ListItemTest : public testing::TouchFixture {
protected:
  // Capture starts before an item exists, so the tests that count log lines can see what the item
  // writes.
  ListItemTest() { captureLog(); }
  // An item of 100 x 40 at (0, y) whose collision child "hit" covers it.
  PlayingItem* makeItem(float y = 0.0f) {
    auto* item = new PlayingItem(layer.get(), nullptr);
    item->load(element("<ListItemComponentNode><Name>row</Name><Children><CollisionNode><Name>hit</Name>"
                       "<Size><Width>100</Width><Height>40</Height></Size></CollisionNode></Children>"
                       "<CollisionName>hit</CollisionName></ListItemComponentNode>"));
    item->setPosition(0, y);
    item->setSize(100, 40);
    item->refresh(0.0f, true);
    // Ownership passes to the fixture here; the pointer returned to the test is for use only and
    // stays valid until the fixture ends.
    items.emplace_back(item);
    return item;
  }
  // Runs the input frame first and updates the items afterwards with the same time step, so an
  // item's update comes after the events of that frame.
  void step(const std::vector<GuiInputEvent>& events = {}, float dt = 0.1f) {
    frame(events, dt);
    for (const auto& item : items) item->update(dt, false);
  }

  RecordingItemBehavior behavior;
  std::vector<std::unique_ptr<PlayingItem>> items;
};

TEST_F(ListItemTest, LoadsItsCollisionAndIsMadeByTheGenerator) {
  PlayingItem* item = makeItem();
  ASSERT_NE(item->collision(), nullptr);
  EXPECT_STREQ(item->collision()->getName()->text, "hit");
  EXPECT_EQ(item->getType(), 14);
  GuiNode* made = manager->getElementGenerator()->GenerateElement(
      "ListItemComponentNode", element("<ListItemComponentNode><Name>n</Name></ListItemComponentNode>"), layer.get(),
      nullptr);
  ASSERT_NE(made, nullptr);
  // The cast succeeds on the generator's result, which proves that the element name maps to a list
  // item.
  EXPECT_NE(made->asListItemComponentNode(), nullptr);
  delete made;
}

// Runs each handler twice, once enabled and once disabled. Leaving and hovering in each produce
// two callbacks in a fixed order, hovering out produces only "exit", and the move and flick
// handlers produce none. The disabled run must leave the log empty.
TEST_F(ListItemTest, CollisionEventsReachTheBehaviourOnlyWhileEnabled) {
  struct Row {
    const char* name;
    void (*call)(ListItemComponentNode*);
    Calls heard;
  } rows[] = {
      {"press", [](ListItemComponentNode* i) { i->onPress(i->collision(), 1, 2); }, {"press 1,2"}},
      {"release", [](ListItemComponentNode* i) { i->onRelease(i->collision(), 1, 2); }, {"release 1,2"}},
      {"click", [](ListItemComponentNode* i) { i->onClick(i->collision(), 1, 2); }, {"click 1,2"}},
      {"long press", [](ListItemComponentNode* i) { i->onLongPress(i->collision(), 1, 2); }, {"long 1,2"}},
      {"leave: moved out, then left", [](ListItemComponentNode* i) { i->onLeave(i->collision(), 1, 2); },
       {"leave 1,2", "exit 1,2"}},
      {"hover in: hovered, then entered", [](ListItemComponentNode* i) { i->onHoverEnter(i->collision(), 1, 2); },
       {"hover 1,2", "enter 1,2"}},
      {"hover out", [](ListItemComponentNode* i) { i->onHoverLeave(i->collision(), 1, 2); }, {"exit 1,2"}},
      {"cancel", [](ListItemComponentNode* i) { i->onCancel(i->collision()); }, {"cancel"}},
      {"touch end", [](ListItemComponentNode* i) { i->onTouchEnd(i->collision()); }, {"end"}},
      {"moves and flicks are ignored",
       [](ListItemComponentNode* i) {
         i->onMoveInside(i->collision(), 1, 2);
         i->onHoverMove(i->collision(), 1, 2);
         i->onFlick(i->collision(), 1);
         i->onFlickAngle(i->collision(), 90.0f);
       },
       {}},
  };
  PlayingItem* item = makeItem();
  item->addBehavior(&behavior);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Needed on each pass, because the previous row ended with the item disabled.
    item->setEnabled(true);
    row.call(item);
    EXPECT_EQ(behavior.take(), row.heard);
    item->setEnabled(false);
    row.call(item);
    EXPECT_EQ(behavior.take(), Calls{});
  }
  // The click is logged even when it is not passed on.
  EXPECT_GE(countLines(200, "ListItemComponentNode::onCollisionClick row"), 2);
}

// The same path as in use: input events find the collision, and the collision calls the item.
// Letting go over the item is reported as a click followed by the end of the touch, with no
// separate "release".
TEST_F(ListItemTest, TouchesReachTheBehaviourThroughTheCollision) {
  PlayingItem* item = makeItem();
  item->addBehavior(&behavior);
  item->onSetup();
  EXPECT_EQ(behavior.take(), Calls{"setup"});
  EXPECT_TRUE(item->isListArea());
  // One frame without input comes before the first press.
  step();
  step({press(50, 20)});
  step({release(50, 20)}, 1.0f);
  EXPECT_EQ(behavior.take(), (Calls{"press 50,20", "click 50,20", "end"}));
}

TEST_F(ListItemTest, OneBehaviourOnly) {
  PlayingItem* item = makeItem();
  RecordingItemBehavior other;
  item->addBehavior(&behavior);
  // Clears earlier output so that the count of 1 below belongs to the refused second behaviour
  // alone.
  capturedLines().clear();
  item->addBehavior(&other);
  EXPECT_EQ(countLines(300, "ListItemComponentNode::addBehavior - over 1"), 1);
  EXPECT_EQ(item->behavior(), &behavior);
  // Removing a behaviour that the item does not hold must leave the held one in place.
  item->removeBehavior(&other);
  EXPECT_EQ(item->behavior(), &behavior);
  item->removeBehavior(&behavior);
  EXPECT_EQ(item->behavior(), nullptr);
}

// Two switches are covered. Turning the item off and on again plays "disable" and then "off". The
// input switch acts through a bit in the disable mask, and the item counts as disabled while that
// bit is set.
TEST_F(ListItemTest, EnablingPlaysItsLabelAndTheInputSwitchBlocksInput) {
  PlayingItem* item = makeItem();
  item->setEnabled(false);
  item->setEnabled(true);
  EXPECT_EQ(item->played, (Calls{"disable", "off"}));
  item->setInputEnabled(false);
  EXPECT_FALSE(item->isEnabled());
  EXPECT_NE(item->getDisableMask() & GuiNode::kDisabledBit, 0);
  item->setInputEnabled(true);
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(item->getDisableMask(), 0);
  // Discards whatever the input switch may have played, leaving just the label requested by the
  // segment end.
  item->played.clear();
  // When the start segment has run out, the item returns to "off" by itself.
  item->onSegmentEnd(item, manager->getBuiltinIds()->onStart);
  EXPECT_EQ(item->played, Calls{"off"});
}

// Between showOnRefresh and the next refresh the item is in a middle state: hidden for drawing and
// for touches, but not for updates. This lets it be brought up to date before it first appears.
TEST_F(ListItemTest, ADeferredShowIsUpdatedButNeitherDrawnNorTouchedUntilTheRefresh) {
  PlayingItem* item = makeItem();
  item->addBehavior(&behavior);
  item->onSetup();
  // Throws away the "setup" entry, so the later empty log speaks only of the touches.
  behavior.take();
  item->hide();
  item->showOnRefresh();
  EXPECT_FALSE(item->isVisible());
  EXPECT_FALSE(item->isHiddenForUpdate());
  EXPECT_TRUE(item->isHiddenForDraw());
  step();
  step({press(50, 20)});
  step({release(50, 20)}, 1.0f);
  EXPECT_EQ(behavior.take(), Calls{});

  // The refresh carries out the pending show and clears it, even with no time elapsed and without
  // being forced.
  item->refresh(0.0f, false);
  EXPECT_TRUE(item->isVisible());
  EXPECT_FALSE(item->isShowPending());
  EXPECT_FALSE(item->isHiddenForDraw());

  // Hiding drops a pending show.
  item->hide();
  item->showOnRefresh();
  item->hide();
  EXPECT_FALSE(item->isShowPending());
  EXPECT_TRUE(item->isHiddenForUpdate());
}

TEST_F(ListItemTest, ACloneFindsItsOwnCollisionAndStartsAfresh) {
  PlayingItem* item = makeItem();
  item->addBehavior(&behavior);
  // The values are all non-zero, so the zeros read from the clone can only mean a fresh start and
  // not a copy.
  item->setIndexes(3, 1, 7);
  int data = 0;
  item->setUserData(&data);
  item->setSelected(true);
  std::unique_ptr<GuiNode> copy(item->clone(nullptr));
  ListItemComponentNode* clone = copy->asListItemComponentNode();
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone->collision(), nullptr);
  // The clone must point at the collision among its own children. Sharing the original's would
  // send touches to the wrong item and leave a dangling pointer once the original is destroyed.
  EXPECT_NE(clone->collision(), item->collision());
  EXPECT_EQ(clone->collision()->getParent(), clone);
  EXPECT_EQ(clone->behavior(), nullptr);
  EXPECT_EQ(clone->getListIndex(), 0);
  EXPECT_EQ(clone->getRow(), 0);
  EXPECT_EQ(clone->getDataIndex(), 0);
  EXPECT_EQ(clone->getUserData(), nullptr);
  EXPECT_FALSE(clone->isSelected());
}

}  // namespace
}  // namespace mk::gui
