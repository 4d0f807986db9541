/*
 * Exercises a list node built from XML: what setup leaves in place, how items are laid out in
 * columns, which item events reach the list's behaviour, and how the list sizes itself. The tests
 * build their list through the fixture's makeList and mostly assert on the list or its scroll
 * view. Event tests attach a recorder that turns callbacks into strings, then drain it after each
 * step so that the next comparison starts from an empty log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/layout/keyframetimeline.h"
#include "gui/tests/list_fixture.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui {
namespace {

using testing::listXml;
using Calls = std::vector<std::string>;

// Writes one line per callback, made of a word and the item's data index, so "clicked 1" is a
// click on the second item. The order of the lines is the order of the calls, which lets a test
// check pairs such as "over 1" followed by "over after 1".
class RecordingListBehavior : public IGuiListBehavior {
public:
  void onListEvent(ListItemComponentNode* i) override { add("setup", i); }
  void onItemClicked(ListItemComponentNode* i) override { add("clicked", i); }
  void onItemLongPressed(ListItemComponentNode* i) override { add("long", i); }
  void onItemDown(ListItemComponentNode* i) override { add("down", i); }
  void onItemUp(ListItemComponentNode* i) override { add("up", i); }
  void onItemCancel(ListItemComponentNode* i) override { add("cancel", i); }
  void onItemOver(ListItemComponentNode* i) override { add("over", i); }
  void onItemTouchEnd(ListItemComponentNode* i) override { add("end", i); }
  void onItemOut(ListItemComponentNode* i) override { add("out", i); }
  void onItemOverAfter(ListItemComponentNode* i) override { add("over after", i); }
  void onItemOutAfter(ListItemComponentNode* i) override { add("out after", i); }
  // Swapping with an empty vector hands over the log and clears it in one go, so events from an
  // earlier step cannot leak into a later comparison.
  Calls take() {
    Calls taken;
    taken.swap(calls);
    return taken;
  }
  Calls calls;

private:
  void add(const char* what, ListItemComponentNode* item) {
    // A null item is written as -1 instead of being dereferenced.
    calls.push_back(std::string(what) + " " + std::to_string(item != nullptr ? item->getDataIndex() : -1));
  }
};

class ListTest : public testing::ListFixture {};

// After setup the child called "view" is a node of type 22, reached through scrollView(), and
// view() gives null. The template is reachable through itemTemplate() but is hidden and no longer
// among the list's children.
TEST_F(ListTest, SetUpPutsAListScrollViewInPlaceOfTheViewAndKeepsTheTemplateApart) {
  ListComponentNode& l = makeList(listXml("<LeftMargin>4</LeftMargin><DefaultXNum>3</DefaultXNum>"));
  EXPECT_EQ(l.getType(), 13);
  ASSERT_NE(l.scrollView(), nullptr);
  EXPECT_EQ(l.scrollView()->getType(), 22);
  EXPECT_EQ(l.scrollView()->getParent(), &l);
  EXPECT_EQ(l.view(), nullptr);
  ASSERT_NE(l.itemTemplate(), nullptr);
  EXPECT_FALSE(l.itemTemplate()->isVisible());
  std::vector<std::string> children;
  for (GuiNode* c = l.firstChild(); c != nullptr; c = c->nextSibling()) children.emplace_back(c->getName()->text);
  EXPECT_EQ(children, (std::vector<std::string>{"view"}));
  ASSERT_NE(l.scrollView()->content(), nullptr);
  EXPECT_EQ(l.scrollView()->content()->getParent(), l.scrollView());
  // The template is 100 x 40, so this step is three quarters of an item on each axis: 75 and 30.
  EXPECT_EQ(l.scrollView()->wheelStep(), (std::array<float, 2>{75, 30}));
  EXPECT_NE(l.scrollView()->scrollFlags2() & ScrollviewComponentNode::kWheelEnabled, 0);
  EXPECT_EQ(l.margins().left, 4);
  EXPECT_EQ(l.getDefaultXNum(), 3);
  EXPECT_EQ(l.getScrollView(), l.scrollView()->queryScrollviewComponentNode());
  // The generator is the other way to get a list; the test owns the node it returns and deletes
  // it.
  GuiNode* made = manager->getElementGenerator()->GenerateElement("ListComponentNode", element(listXml("")),
                                                                    layer.get(), nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->queryListComponentNode(), nullptr);
  delete made;
}

TEST_F(ListTest, CreateItemsTakesItsColumnsFromTheDefaults) {
  struct Row {
    const char* keys;
    int32_t count;
    std::vector<std::string> items;  // "column,row,index"
  };
  // Items fill a row before starting the next. With 3 columns, index 5 sits in column 5 % 3 = 2
  // and row 5 / 3 = 1, giving "2,1,5". With no columns createItems still returns 1, although it
  // makes no items.
  const Row rows[] = {
      {"<DefaultXNum>3</DefaultXNum>", 2, {"0,0,0", "1,0,1"}},  // fewer than the columns: one row of them
      {"<DefaultXNum>3</DefaultXNum>", 7, {"0,0,0", "1,0,1", "2,0,2", "0,1,3", "1,1,4", "2,1,5", "0,2,6"}},
      {"<DefaultXNum>0</DefaultXNum><DefaultYNum>4</DefaultYNum>", 10, {}},  // no columns: nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.keys) + " " + std::to_string(row.count));
    ListComponentNode& l = makeList(listXml(row.keys));
    EXPECT_EQ(l.createItems(row.count), 1);
    std::vector<std::string> made;
    for (int32_t i = 0; i < l.getItemCount(); ++i) made.push_back(indexes(i));
    EXPECT_EQ(made, row.items);
    EXPECT_EQ(indexes(l.getItemCount()), "none");
  }
}

TEST_F(ListTest, ItemsAreHeardAndPlayTheirLabelsOnlyForPointsInsideTheList) {
  ListComponentNode& l = makeList(listXml("<DefaultXNum>1</DefaultXNum>"));
  RecordingListBehavior heard;
  l.addBehavior(&heard);
  // Adding the same behaviour twice must not double the events: two items give two setup lines
  // below, not four.
  l.addBehavior(&heard);
  l.createItems(2);
  EXPECT_EQ(heard.take(), (Calls{"setup 0", "setup 1"}));
  ListItemComponentNode* item = l.scrollView()->item(1)->asListItemComponentNode();
  ASSERT_NE(item, nullptr);
  // The list itself is the behaviour of its items, which is how an item's events get to the list's
  // own listeners.
  EXPECT_EQ(item->behavior(), &l);
  CollisionNode* hit = item->collision();
  auto label = [](GuiNode* node) {
    KeyFrameTimeline* t = node->getTimeline();
    return t != nullptr ? std::string(t->getLabel().text) : std::string("no timeline");
  };
  struct Row {
    const char* name;
    void (*event)(ListItemComponentNode*, CollisionNode*, int32_t y);
    int32_t y;  // the list covers 0 to 200
    const char* itemLabel;  // "none": nothing played
    const char* listLabel;
    Calls calls;
  };
  // Click, release and long press are dropped for the listener when y is 250, below the list's
  // 200, yet a press at 250 is still heard. The item's label does not follow the same rule: a
  // click outside plays "on_start" although nobody is told. The list plays a label of its own on
  // hover and on a release inside.
  const Row rows[] = {
      {"click inside", [](ListItemComponentNode* i, CollisionNode* c, int32_t y) { i->onClick(c, 50, y); }, 50,
       "on_start", "none", {"clicked 1"}},
      {"click outside", [](ListItemComponentNode* i, CollisionNode* c, int32_t y) { i->onClick(c, 50, y); }, 250,
       "on_start", "none", {}},
      {"press", [](ListItemComponentNode* i, CollisionNode* c, int32_t y) { i->onPress(c, 50, y); }, 250,
       "down_start", "none", {"down 1"}},
      {"release inside", [](ListItemComponentNode* i, CollisionNode* c, int32_t y) { i->onRelease(c, 50, y); }, 50,
       "none", "off", {"up 1"}},
      {"release outside", [](ListItemComponentNode* i, CollisionNode* c, int32_t y) { i->onRelease(c, 50, y); }, 250,
       "none", "none", {}},
      {"long press outside", [](ListItemComponentNode* i, CollisionNode* c, int32_t y) { i->onLongPress(c, 50, y); },
       250, "none", "none", {}},
      {"long press inside", [](ListItemComponentNode* i, CollisionNode* c, int32_t y) { i->onLongPress(c, 50, y); },
       50, "none", "none", {"long 1"}},
      {"cancel", [](ListItemComponentNode* i, CollisionNode* c, int32_t) { i->onCancel(c); }, 0, "off", "none",
       {"cancel 1"}},
      {"hover", [](ListItemComponentNode* i, CollisionNode* c, int32_t y) { i->onHoverEnter(c, 50, y); }, 50, "none",
       "over_start", {"over 1", "over after 1"}},
      {"leave", [](ListItemComponentNode* i, CollisionNode* c, int32_t y) { i->onLeave(c, 50, y); }, 50, "off", "none",
       {"out 1", "out after 1"}},
      {"end", [](ListItemComponentNode* i, CollisionNode* c, int32_t) { i->onTouchEnd(c); }, 0, "none", "none", {"end 1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both timelines go back to "none" before the event, so a label left by the previous row
    // cannot be mistaken for one played by this row.
    ASSERT_TRUE(item->getTimeline()->play(nutmeg::NmQID("none")));
    ASSERT_TRUE(l.getTimeline()->play(nutmeg::NmQID("none")));
    row.event(item, hit, row.y);
    EXPECT_EQ(label(item), row.itemLabel);
    EXPECT_EQ(label(&l), row.listLabel);
    EXPECT_EQ(heard.take(), row.calls);
  }
}

// With no view named, the two creating calls return -1, the getters return null or 0, and the
// remaining calls must simply do nothing.
TEST_F(ListTest, AListWithoutAViewHasNoItems) {
  ListComponentNode& l = makeList(listXml("<DefaultXNum>2</DefaultXNum>", false));
  EXPECT_EQ(l.scrollView(), nullptr);
  EXPECT_EQ(l.createItems(4), -1);
  EXPECT_EQ(l.createItemGrid(2, 2), -1);
  EXPECT_EQ(l.getItemCount(), 0);
  EXPECT_EQ(l.getItem(0), nullptr);
  EXPECT_EQ(l.getScrollView(), nullptr);
  EXPECT_EQ(l.getScrollViewWidget(), nullptr);
  // The 7 is a marker: finding it afterwards shows that the call left its output alone instead of
  // writing 0.
  float x = 7.0f, y = 7.0f;
  l.getContentPosition(&x, &y);
  EXPECT_EQ(x, 7.0f);
  // These return nothing to check, so the test relies on them coming back and on the width below
  // still being 300, even after a request to fit three items.
  l.clearItems();
  l.centerItem(0);
  l.swapItems(0, 1);
  l.pageStep(true);
  l.fitWidthToItems(3);
  float w = 0.0f, h = 0.0f;
  l.getSize(w, h);
  EXPECT_EQ(w, 300.0f);
}

// Fitting to a number of rows sets the height of the list, its scroll view and the view's
// collision together; were one left behind, the drawn area and the touch area would differ.
TEST_F(ListTest, FittingToItemsSizesTheListAndItsView) {
  ListComponentNode& l = makeList(listXml("<DefaultXNum>1</DefaultXNum>"));
  // Asking for 4 rows here does not give 4 x 40 = 160, because the empty list falls back to a
  // single template height.
  l.fitHeightToItems(4);  // no items yet: one template high
  float w = 0.0f, h = 0.0f;
  l.getSize(w, h);
  EXPECT_EQ(h, 40.0f);
  l.createItems(6);
  // Three rows of 40 make 120. The six items need 240, so the view can then scroll vertically.
  l.fitHeightToItems(3);
  l.getSize(w, h);
  EXPECT_EQ(h, 120.0f);
  l.scrollView()->getSize(w, h);
  EXPECT_EQ(h, 120.0f);
  l.scrollView()->collision()->getSize(w, h);
  EXPECT_EQ(h, 120.0f);
  EXPECT_TRUE(l.scrollView()->isVerticallyScrollable());
}

}  // namespace
}  // namespace mk::gui
