// The attachment list (carousel): origin slots and rings, steps, selection, the wheel, the item labels
// and what the behaviours hear, and drags and flicks through the manager's touch and collision managers
// at a fixed frame time (the speed cap raised by flicks in a row, the settle, the invisible crossing).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/core/guibuiltinids.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/tests/touch_fixture.h"
#include "gui/widgets/attachmentlistcomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/guilist.h"
#include "gui/widgets/listitemcomponentnode.h"

namespace mk::gui {
namespace {

using testing::moveTo;
using testing::press;
using testing::release;

// Seconds per frame. Speeds and glides depend on it, so a fixed value gives the same positions in
// every run.
constexpr float kDt = 0.05f;

// The labels an item plays, one segment each.
std::string labelTimeline() {
  // The keys stand 10 frames apart, from "off" at frame 0 to "select_start" at frame 40, so that
  // no two labels share a frame.
  std::string keys;
  int frame = 0;
  for (const char* name : {"off", "on_start", "down_start", "off_start", "select_start"}) {
    keys += "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><LabelType>Play</LabelType><Label>" + name +
            "</Label></AnimationKey>";
    frame += 10;
  }
  return "<TimeLine><Fps>30</Fps><KeyFrameListContainer><AnimationKeyFrameListBase "
         "xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
         keys + "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
}

class RecordingListBehavior : public IGuiListBehavior {
public:
  void onListEvent(ListItemComponentNode* item) override { add("setup", item); }
  void onItemClicked(ListItemComponentNode* item) override { add("clicked", item); }
  void onItemSelected(ListItemComponentNode* item) override { add("selected", item); }
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    // The swap empties the record, so each check sees only the calls made since the last `take`.
    taken.swap(calls);
    return taken;
  }
  std::vector<std::string> calls;

private:
  void add(const char* what, ListItemComponentNode* item) {
    // Each call is kept as one text such as "selected 4", which lets a test compare the kind, the
    // item and the order in one go.
    calls.push_back(std::string(what) + " " + std::to_string(item->getDataIndex()));
  }
};

// The tests fill this by position, as in `make({true, false})`, so the order of the fields
// matters.
struct Options {
  bool rotate = false;
  bool visibleBack = true;
  int templateWidth = 100;
};

class AttachmentListTest : public testing::TouchFixture {
protected:
  AttachmentListTest() { layer->resolution = {1280.0f, 720.0f}; }

  // A list of 600 x 200 at the origin with a drag area over it; items of `templateWidth` x 100 at
  // (250, 50), margins 10 either side (a pitch of 120), enlarged 1.5 times and raised 20 when selected,
  // half as opaque away from the origin.
  AttachmentListComponentNode& make(const Options& options = {}) {
    const std::string tw = std::to_string(options.templateWidth);
    // Each call replaces the list and destroys the one before, so a reference from an earlier
    // `make` must not be used after it. `heard` is shared by all of them and keeps its calls until
    // taken.
    list = std::make_unique<AttachmentListComponentNode>(layer.get(), nullptr);
    list->load(element(
        "<root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><AttachmentListComponentNode>"
        "<Name>carousel</Name><Size><Width>600</Width><Height>200</Height></Size><Children>"
        "<ListItemComponentNode><Name>item</Name><Position><X>250</X><Y>50</Y></Position><Size><Width>" +
        tw + "</Width><Height>100</Height></Size><Children><CollisionNode><Name>hit</Name><Size><Width>" + tw +
        "</Width><Height>100</Height></Size></CollisionNode></Children>" + labelTimeline() +
        "<CollisionName>hit</CollisionName></ListItemComponentNode>"
        "<CollisionNode><Name>drag</Name><Size><Width>600</Width><Height>200</Height></Size></CollisionNode>"
        "</Children><CollisionName>drag</CollisionName><ItemName>item</ItemName><Direction>HORIZONTIAL</Direction>"
        "<AttachPoint>CENTER</AttachPoint><IsRotate>" +
        std::string(options.rotate ? "true" : "false") + "</IsRotate><IsVisibleBack>" +
        (options.visibleBack ? "true" : "false") +
        "</IsVisibleBack><LeftMargin>10</LeftMargin><RightMargin>10</RightMargin><DefaultNum>4</DefaultNum>"
        "<SelectedScale><X>1.5</X><Y>1.5</Y></SelectedScale><SelectedPosition><X>5</X><Y>20</Y></SelectedPosition>"
        "<UnSelectedAlpha>0.5</UnSelectedAlpha></AttachmentListComponentNode></root>")
                   ->findChild(nullptr));
    list->setup();
    list->refresh(0.0f, true);
    // The behaviour is added after the first refresh, so it records only what follows, beginning
    // with the test's own `setItemCount`.
    list->addBehavior(&heard);
    return *list;
  }
  // One GUI update at the fixed frame time, then the list's frame passes; `wheel` as the frame's wheel.
  void step(const std::vector<GuiInputEvent>& events = {}, float wheel = 0.0f) {
    if (!events.empty()) touches()->setTouch(events.data(), int32_t(events.size()));
    manager->update(kDt);
    list->update(kDt, false);
    // The wheel is set just around `refresh` and put back to 0 after it, so one turn counts for
    // one frame and neither update sees it.
    touches()->setMouseWheel(wheel);
    list->refresh(kDt, false);
    touches()->setMouseWheel(0.0f);
  }
  void rest() {
    // The limit of 60 frames, 3 seconds of GUI time, ends the loop even if the list never comes to
    // rest; the checks that follow then fail instead of the test hanging.
    for (int i = 0; i < 60 && list->isAnimating(); ++i) step();
  }
  int32_t selected() const {
    GuiNode* node = list->getSelectedItem();
    // -1 stands for no selection, so it cannot be mistaken for item 0.
    return node != nullptr ? node->asListItemComponentNode()->getDataIndex() : -1;
  }
  std::vector<int32_t> slots() const {
    std::vector<int32_t> out;
    // Entry i is the slot of data item i, so {1, 2, 3, 0} means that item 3 sits in slot 0.
    for (const auto& item : list->items()) out.push_back(item.slot);
    return out;
  }
  const AttachmentListComponentNode::Item& item(int32_t i) const { return list->items()[size_t(i)]; }
  float x(int32_t i) const {
    float px = 0, py = 0;
    item(i).node->getPosition(px, py);
    return px;
  }
  std::string label(int32_t i) const { return item(i).node->getTimeline()->getLabel().text; }

  std::unique_ptr<AttachmentListComponentNode> list;
  RecordingListBehavior heard;
};

TEST_F(AttachmentListTest, OriginSlotsRingsAndTheFirstLayout) {
  // Item 0 starts on the origin slot and the others follow it. With rotation there are as many
  // slots as items and the row wraps: for 4 items the origin is 1, the last slot 3, and item 3
  // wraps to slot 0. Without rotation the origin equals the count and the last slot is twice the
  // count less one, so 4 items take slots 4 to 7.
  struct Row {
    int32_t count;
    bool rotate;
    int32_t origin, last;
    std::vector<int32_t> slots;
  } rows[] = {
      {3, true, 1, 2, {1, 2, 0}},          {4, true, 1, 3, {1, 2, 3, 0}},
      {6, true, 2, 5, {2, 3, 4, 5, 0, 1}}, {3, false, 3, 5, {3, 4, 5}},
      {4, false, 4, 7, {4, 5, 6, 7}},      {6, false, 6, 11, {6, 7, 8, 9, 10, 11}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.count) + (row.rotate ? " rotating" : ""));
    AttachmentListComponentNode& l = make({row.rotate});
    l.setItemCount(row.count);
    EXPECT_EQ(l.originSlot(), row.origin);
    EXPECT_EQ(l.lastSlot(), row.last);
    EXPECT_EQ(slots(), row.slots);
    // Item 0 sits on the origin, where the template stands, enlarged, raised and opaque.
    EXPECT_EQ(selected(), 0);
    // The selected position's X of 5 does not show in this horizontal row: x stays 250, while y
    // becomes 50 + 20 = 70.
    EXPECT_FLOAT_EQ(x(0), 250.0f);
    float sx = 0, sy = 0, px = 0, py = 0;
    item(0).node->getScale(sx, sy);
    item(0).node->getPosition(px, py);
    EXPECT_FLOAT_EQ(sx, 1.5f);
    EXPECT_FLOAT_EQ(py, 70.0f);
    EXPECT_FLOAT_EQ(item(0).node->getAlpha(), 1.0f);
    // One pitch to the right: 250 + 100 + 10 + 10.
    EXPECT_FLOAT_EQ(x(1), 370.0f);
    EXPECT_FLOAT_EQ(item(1).node->getAlpha(), 0.5f);
    EXPECT_EQ(label(0), "select_start");
    // Nearer items are drawn over farther ones: the selected one last.
    GuiNode* lastDrawn = l.itemView()->firstChild();
    while (lastDrawn->nextSibling() != nullptr) lastDrawn = lastDrawn->nextSibling();
    EXPECT_EQ(lastDrawn, item(0).node);
  }
  EXPECT_EQ(list->getType(), 20);
  EXPECT_EQ(list->queryAttachmentList(), static_cast<IGuiAttachmentList*>(list.get()));
  GuiNode* top = list->firstChild();
  while (top->nextSibling() != nullptr) top = top->nextSibling();
  EXPECT_EQ(top, list->collision()) << "the drag area lies over the items";
  EXPECT_TRUE(layer->attachmentLists);
  ASSERT_NE(list->getCursorAnchor(), nullptr);
  float ax = 0, ay = 0;
  list->getCursorAnchor()->getPosition(ax, ay);
  EXPECT_EQ(ax, 250.0f);
}

TEST_F(AttachmentListTest, FewerThanThreeWithRotationWarnAndStayEmpty) {
  AttachmentListComponentNode& l = make({true});
  // Lines logged earlier are dropped, so the count below covers only `setItemCount(2)`.
  nutmeg::testing::capturedLines().clear();
  l.setItemCount(2);
  EXPECT_EQ(nutmeg::testing::countLines(300, "AttachmentListComponentNode: リスト数は3以上を指定"), 1);
  EXPECT_TRUE(l.items().empty());
  EXPECT_EQ(l.getSelectedItem(), nullptr);
  EXPECT_FALSE(l.step(true));
  // Without rotation two are enough.
  AttachmentListComponentNode& plain = make();
  // The count of 4 comes from DefaultNum in the markup.
  plain.resetToDefaultCount();
  EXPECT_EQ(plain.items().size(), 4u);
}

TEST_F(AttachmentListTest, StepsGlideOneSlotAndStopAtTheEndsWithoutRotation) {
  // Stepping back from item 0 wraps to item 3 with rotation; without it the call returns false and
  // item 0 stays selected.
  struct Row {
    bool rotate;
    bool forward;
    bool result;
    int32_t selected;
  } rows[] = {
      {false, false, false, 0}, {false, true, true, 1}, {true, false, true, 3}, {true, true, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.rotate) + " " + std::to_string(row.forward));
    AttachmentListComponentNode& l = make({row.rotate});
    l.setItemCount(4);
    // The result tells whether the selection will change, not whether a glide starts.
    EXPECT_EQ(l.step(row.forward), row.result);
    EXPECT_TRUE(l.isAnimating()) << "it glides even when the row cannot move";
    EXPECT_FALSE(l.step(row.forward)) << "refused while gliding";
    step();
    // For a refused step the fraction is not checked on the way, only that it ends at 0 with the
    // same item selected.
    if (row.result) {
      EXPECT_GT(l.commonFraction(), 0.0f);
    }
    rest();
    EXPECT_EQ(l.commonFraction(), 0.0f);
    EXPECT_EQ(selected(), row.selected);
    EXPECT_EQ(x(row.selected), 250.0f);
  }
  // The last item cannot step further forward.
  make();
  list->setItemCount(4);
  // `select` puts the item on the origin without any frame step, as the next test shows, so the
  // refusal below comes from the end of the row and not from a glide.
  list->select(3);
  EXPECT_FALSE(list->step(true));
  rest();
  EXPECT_EQ(selected(), 3);
}

TEST_F(AttachmentListTest, SelectMovesTheItemToTheOriginAndIgnoresOtherIndexes) {
  AttachmentListComponentNode& l = make({true});
  l.setItemCount(6);
  // Drops the setup calls and the first selection, so that the check after the loop proves the bad
  // indexes told the behaviour nothing.
  heard.take();
  for (int32_t index : {-1, 6, 99}) {
    l.select(index);
    EXPECT_EQ(selected(), 0) << index;
  }
  EXPECT_TRUE(heard.take().empty());
  l.select(4);
  EXPECT_EQ(selected(), 4);
  // Slot 2 is the origin of a rotating row of six, as in the table of the first test.
  EXPECT_EQ(item(4).slot, 2);
  EXPECT_FLOAT_EQ(x(4), 250.0f);
  EXPECT_EQ(label(0), "off_start");
  EXPECT_EQ(label(4), "select_start");
  // Only the newly selected item is announced; item 0 just plays its "off_start" label.
  EXPECT_EQ(heard.take(), std::vector<std::string>{"selected 4"});
}

TEST_F(AttachmentListTest, ATemplateWiderThanTheListLaysOutAndSelectsNothing) {
  // 700 is more than the list's 600. With -20 the two margins of 10 bring the pitch to 0, a value
  // the layout must not divide by or loop on.
  for (int width : {700, -20}) {
    SCOPED_TRACE(width);
    AttachmentListComponentNode& l = make({false, true, width});
    l.setItemCount(3);
    EXPECT_EQ(l.viewCount(), 0);
    EXPECT_EQ(l.itemView()->firstChild(), nullptr);
    EXPECT_EQ(l.getSelectedItem(), nullptr);
    // The result is left unchecked; what counts is that stepping an empty view comes to rest and
    // still selects nothing.
    l.step(true);
    rest();
    EXPECT_EQ(l.getSelectedItem(), nullptr);
  }
}

TEST_F(AttachmentListTest, TheWheelStepsAtOnceOnlyUnderThePointer) {
  AttachmentListComponentNode& l = make({true});
  l.setItemCount(4);
  system->setMouseMode(1);
  step({}, -1.0f);
  EXPECT_EQ(selected(), 0) << "no pointer over the list";
  // A frame without wheel first brings the pointer to (300, 100), inside the 600 x 200 drag area.
  step({testing::mouseAt(300, 100)});
  struct Row {
    float wheel;
    int32_t selected;
  } rows[] = {{-1.0f, 1}, {-1.0f, 2}, {1.0f, 1}, {0.0f, 1}};
  // The rows build on each other: -1 steps forward to items 1 and 2, +1 goes back to 1, and 0
  // changes nothing. Each step is complete within its frame, with no glide left over.
  for (const Row& row : rows) {
    step({testing::mouseAt(300, 100)}, row.wheel);
    EXPECT_EQ(selected(), row.selected);
    EXPECT_FALSE(l.isAnimating());
    EXPECT_EQ(l.commonFraction(), 0.0f);
  }
  // The same pointer and wheel as in the first row now leave item 1 selected.
  l.setWheelEnabled(false);
  step({testing::mouseAt(300, 100)}, -1.0f);
  EXPECT_EQ(selected(), 1);
  system->setMouseMode(0);
}

TEST_F(AttachmentListTest, ItemsPlayTheirLabelsAndTellTheBehaviours) {
  AttachmentListComponentNode& l = make({true});
  l.setItemCount(3);
  // All the items are set up before the first selection is announced.
  EXPECT_EQ(heard.take(), (std::vector<std::string>{"setup 0", "setup 1", "setup 2", "selected 0"}));
  ListItemComponentNode* chosen = item(0).node;
  ListItemComponentNode* other = item(1).node;
  // The handlers are called directly from here on, so the labels are tested without the touch and
  // collision managers.
  l.onItemPress(chosen, 0, 0);
  EXPECT_EQ(label(0), "down_start");
  l.onItemCancel(chosen);
  EXPECT_EQ(label(0), "on_start");
  l.onItemCancel(other);
  EXPECT_EQ(label(1), "off");
  l.onItemPress(other, 0, 0);
  EXPECT_EQ(label(1), "off") << "only the selected item looks pressed";
  l.onItemClick(chosen, 0, 0);
  EXPECT_EQ(heard.take(), std::vector<std::string>{"clicked 0"});
  // An item pressed while selected and clicked once another took its place shows itself released.
  l.onItemPress(chosen, 0, 0);
  l.select(1);
  heard.take();
  // Both labels are set by hand because `select` has just changed them; item 0 must look pressed
  // again for the click to have something to undo.
  other->playLabel(manager->getBuiltinIds()->off);
  chosen->playLabel(manager->getBuiltinIds()->downStart);
  l.onItemClick(chosen, 0, 0);
  EXPECT_EQ(label(0), "on_start");
  EXPECT_TRUE(heard.take().empty());
  // A click while the list moves is ignored.
  l.step(true);
  // Item 1 was the selected one when the step began, so it is the movement that blocks this click
  // and not a lack of selection.
  l.onItemClick(other, 0, 0);
  EXPECT_TRUE(heard.take().empty());
  // The touch group reaches every item's touch area.
  l.setItemTouchGroup(42);
  for (const auto& each : l.items()) EXPECT_EQ(each.node->collision()->layerPriority(), 42);
}

// A drag follows the pointer a slot per pitch; released at rest, the row settles on the nearer slot
// (half way goes back); with the back hidden, the item crossing from the last slot to the first is
// invisible meanwhile.
TEST_F(AttachmentListTest, DragsSettleOnTheNearerSlotAndTheBackCrossingIsHidden) {
  // The pitch is 120, so 60 is exactly half and goes back to item 0, while 72 is 0.6 of a pitch
  // and brings in item 3 from the left. Dragging by -72 is 0.6 the other way, which reads as 0.4
  // measured from the neighbouring slot, and settles on item 1.
  struct Row {
    int32_t by;
    float fraction;
    int32_t settled;
  } rows[] = {{60, 0.5f, 0}, {72, 0.6f, 3}, {-72, 0.4f, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.by);
    AttachmentListComponentNode& l = make({true, false});
    l.setItemCount(4);
    step({press(300, 100)});
    step({moveTo(300 + row.by / 2, 100)});
    step({moveTo(300 + row.by, 100)});
    // Two frames with the pointer still let the row catch up before the fraction is read.
    step();
    step();
    EXPECT_NEAR(l.commonFraction(), row.fraction, 1e-5);
    for (int32_t i = 0; i < 4; ++i) {
      // The item is looked up by slot because the drag may already have moved the items on;
      // whichever one holds the last slot is the one crossing.
      if (item(i).slot == l.lastSlot()) {
        EXPECT_EQ(item(i).node->getAlpha(), 0.0f) << "crossing to the first slot";
      }
    }
    // One more frame at rest before the release, so that it ends a drag and does not count as a
    // flick.
    step();
    step({release(300 + row.by, 100)});
    rest();
    EXPECT_EQ(l.commonFraction(), 0.0f);
    EXPECT_EQ(selected(), row.settled);
    // Once settled no item is crossing, so every one is visible again.
    for (int32_t i = 0; i < 4; ++i) EXPECT_GT(item(i).node->getAlpha(), 0.0f);
  }
}

// Flicks in a row raise the speed cap by half each time (at most twice); a drag the other way starts
// the count again.
TEST_F(AttachmentListTest, FlicksInARowRaiseTheSpeedCap) {
  AttachmentListComponentNode& l = make({true});
  l.setItemCount(6);
  const float cap = l.speedCap();
  EXPECT_FLOAT_EQ(cap, 1500.0f);
  // The pointer moves 200 per frame of 0.05 s, or 4000 a second. That is above even the highest
  // cap, 1500 × 2.25 = 3375, so the speed read back is the cap itself. The last row goes the other
  // way and is back at 1500, still positive.
  struct Row {
    int32_t from, to;
    float speed;
  } rows[] = {{100, 500, cap}, {100, 500, cap * 1.5f}, {100, 500, cap * 2.25f}, {500, 100, cap}};
  // There is no `rest` between the rows: each flick has to come while the list is still moving to
  // count as one in a row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.speed);
    step({press(row.from, 100)});
    step({moveTo((row.from + row.to) / 2, 100)});
    step({release(row.to, 100)});
    EXPECT_FLOAT_EQ(l.speed(), row.speed);
    EXPECT_TRUE(l.isAnimating());
  }
  rest();
  // Coming to rest clears the count, so a later flick starts from the plain cap.
  EXPECT_EQ(l.flickCount(), 0);
  EXPECT_EQ(l.commonFraction(), 0.0f);
  EXPECT_NE(selected(), -1);
}

}  // namespace
}  // namespace mk::gui
