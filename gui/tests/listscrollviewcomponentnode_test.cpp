/*
 * Tests the scroll view that holds a list's items: placing and swapping them, moving the content,
 * and paging. Some tests create items directly on the view with explicit margins, others through
 * the list so that the XML defaults apply. Content positions are zero or negative, as the content
 * moves up or left under a fixed view. Paging takes time to settle, so those tests run frames with
 * settle before they read the final position.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gui/tests/list_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/tests/scroll_fixture.h"

namespace mk::gui {
namespace {

using testing::listXml;
using Margins = ListScrollViewComponentNode::Margins;
using Pos = std::array<float, 2>;

class ListScrollViewTest : public testing::ListFixture {
protected:
  // Requires an earlier makeList whose XML names a view, because the pointer is dereferenced at
  // once.
  ListScrollViewComponentNode& view() { return *list->scrollView(); }
  GuiNode* tmpl() { return list->itemTemplate(); }
  Pos contentPosition() {
    Pos p{};
    view().getContentPosition(&p[0], &p[1]);
    return p;
  }
  // Runs frames until the view is idle, for at most 120 / 60 = 2 seconds. The cap ends the loop if
  // scrolling never stops, and the position check that follows then fails instead of the test
  // hanging.
  void settle() {
    for (int32_t i = 0; i < 120 && view().scrollPhase() != ScrollviewComponentNode::kIdle; ++i) {
      view().update(1.0f / 60.0f, false);
      view().refresh(1.0f / 60.0f, false);
    }
  }
};

TEST_F(ListScrollViewTest, ItemsFillTheGridRowByRowWithTheirMarginsUntilTheCountIsReached) {
  makeList(listXml(""));
  const Margins margins{5, 3, 2, 1};  // before x, before y, gap x, gap y
  // Two columns by three rows offer six cells; the count of 5 leaves the last one, column 1 of row
  // 2, empty.
  EXPECT_EQ(view().createItems(tmpl(), margins, 2, 3, 5, true), 1);
  ASSERT_EQ(view().itemCount(), 5);
  const std::vector<std::string> wanted = {"0,0,0", "1,0,1", "0,1,2", "1,1,3", "0,2,4"};
  // x: 5 + column x (100 + 5 + 2); y: 3 + row x (40 + 3 + 1).
  const std::vector<Pos> at = {{5, 3}, {112, 3}, {5, 47}, {112, 47}, {5, 91}};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(indexes(i), wanted[size_t(i)]);
    EXPECT_EQ(position(i), at[size_t(i)]);
    EXPECT_EQ(view().item(i)->getParent(), view().content());
    EXPECT_TRUE(view().item(i)->isVisible());  // the template was visible before it was hidden
  }
  // The content grows to hold them; no rows makes nothing; no template is refused.
  view().refitContentSize();
  float w = 0.0f, h = 0.0f;
  view().content()->getSize(w, h);
  // The content ends where the furthest item ends: 112 + 100 = 212 across and 91 + 40 = 131 down,
  // with no gap added after the last item.
  EXPECT_EQ(w, 212.0f);
  EXPECT_EQ(h, 131.0f);
  // Zero rows counts as success and keeps the five items already there, unlike a null template,
  // which returns -1 and logs a warning.
  EXPECT_EQ(view().createItems(tmpl(), margins, 2, 0, 5, true), 1);
  EXPECT_EQ(view().itemCount(), 5);
  EXPECT_EQ(view().createItems(nullptr, margins, 2, 3, 5, true), -1);
  EXPECT_EQ(nutmeg::testing::countLines(nutmeg::NmLogLevelWarn,
                                        "ListScrollViewComponentNode::createItems リスト項目が存在しない"),
            1);
  view().clearItems();
  EXPECT_EQ(view().itemCount(), 0);
  EXPECT_EQ(view().content()->firstChild(), nullptr);
}

TEST_F(ListScrollViewTest, AddedItemsGoBelowTheLastAndWaitForTheCaller) {
  makeList(listXml(""));
  GuiNode* first = view().addItem(tmpl(), false);
  GuiNode* second = view().addItem(tmpl(), false);
  ASSERT_NE(second, nullptr);
  // Added items form a single column, so the row and the index advance together while the column
  // stays 0.
  EXPECT_EQ(indexes(1), "0,1,1");
  EXPECT_EQ(position(0), (Pos{0, 0}));
  EXPECT_EQ(position(1), (Pos{0, 40}));
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(view().content()->firstChild(), nullptr);  // not in the content yet
  view().content()->addChild(first);                    // one joins; the other goes with the view
  EXPECT_EQ(view().addItem(nullptr, false), nullptr);
}

// The nodes trade slots, while the indexes and positions belong to the slots. The former item 3
// takes over "0,0,0" at the origin, and the former item 0 becomes "1,1,3" at (100, 40).
TEST_F(ListScrollViewTest, SwappedItemsExchangePlacesIndexesAndOrder) {
  makeList(listXml("<DefaultXNum>2</DefaultXNum>"));
  list->createItems(4);
  GuiNode* a = view().item(0);
  GuiNode* d = view().item(3);
  view().swapItems(0, 3);
  EXPECT_EQ(view().item(0), d);
  EXPECT_EQ(view().item(3), a);
  EXPECT_EQ(indexes(0), "0,0,0");
  EXPECT_EQ(indexes(3), "1,1,3");
  EXPECT_EQ(position(0), (Pos{0, 0}));
  EXPECT_EQ(position(3), (Pos{100, 40}));
  view().swapItems(0, 4);  // not an item: nothing
  EXPECT_EQ(view().item(0), d);
}

TEST_F(ListScrollViewTest, MovingTheContentToAnItem) {
  makeList(listXml("<DefaultXNum>1</DefaultXNum>"));
  list->createItems(10);  // 400 high in a view 200 high
  struct Row {
    const char* name;
    void (*call)(ListScrollViewComponentNode&);
    Pos content;
    int32_t firstVisible;
  };
  // The rows run in order on the same list, so a call that does nothing is expected to keep the
  // position of the row before. Centring item 4 puts its middle, 4 x 40 + 20 = 180, at the view's
  // middle, 100, hence -80. Item 9 would need -360, but the content stops at 200 - 400 = -200. At
  // -20 item 0 is half hidden and the first visible index is already 1.
  const Row rows[] = {
      {"centred item 4", [](ListScrollViewComponentNode& v) { v.scrollToItemCentered(4); }, {0, -80}, 2},
      {"centred past the end: nothing", [](ListScrollViewComponentNode& v) { v.scrollToItemCentered(10); }, {0, -80},
       2},
      {"item 2 at the origin", [](ListScrollViewComponentNode& v) { v.scrollToIndex(2); }, {0, -80}, 2},
      {"item 9 at the origin: clamped", [](ListScrollViewComponentNode& v) { v.scrollToIndex(9); }, {0, -200}, 5},
      {"half an item", [](ListScrollViewComponentNode& v) { v.setContentPosition(0, -20); }, {0, -20}, 1},
      {"the start", [](ListScrollViewComponentNode& v) { v.scrollToStart(); }, {0, 0}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.call(view());
    EXPECT_EQ(contentPosition(), row.content);
    EXPECT_EQ(view().firstVisibleIndex(), row.firstVisible);
  }
  view().clearItems();
  // An empty view answers -1, which callers must not use as an index.
  EXPECT_EQ(view().firstVisibleIndex(), -1);
}

TEST_F(ListScrollViewTest, SnapToPageRoundsTheContentUpToWholeViews) {
  struct Row {
    const char* type;
    float viewH;
    float contentH;
  };
  // Eleven items are 440 high. In views of 200 that is 2.2 pages, so vertical paging rounds up to
  // 3 x 200 = 600, while free scrolling keeps 440.
  const Row rows[] = {{"PAGEBYPAGE_V", 200, 600}, {"FREE", 200, 440}, {"PAGEBYPAGE_V", 0.5f, 440}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type + std::string(" ") + std::to_string(row.viewH));
    makeList(listXml("<DefaultXNum>1</DefaultXNum>", true, std::string("<ScrollType>") + row.type + "</ScrollType>"));
    list->createItems(11);  // 440 high
    // Changing the height after the items exist makes the view work out its content size again.
    view().setHeight(row.viewH);
    float w = 0.0f, h = 0.0f;
    view().content()->getSize(w, h);
    EXPECT_EQ(h, row.contentH);
  }
}

// A step starts a settling movement instead of jumping. False moves one item of 40 forward, to
// -40, and true moves back again.
TEST_F(ListScrollViewTest, StepScrollSettlesOneItemAlongWhilePaging) {
  makeList(listXml("<DefaultXNum>1</DefaultXNum>"));
  list->createItems(10);
  view().stepScroll(false);  // no paging: nothing
  EXPECT_EQ(view().scrollPhase(), ScrollviewComponentNode::kIdle);
  list->setPaging(true);
  EXPECT_TRUE(view().isPaging());
  view().stepScroll(false);
  EXPECT_EQ(view().scrollPhase(), ScrollviewComponentNode::kSettlePhase);
  // Items and the paging view are inactive while it settles.
  EXPECT_NE(view().item(3)->ownDisableMask() & 0x10, 0);
  EXPECT_NE(view().ownDisableMask() & 0x10, 0);
  // If this second step were queued or added, the content would end at -80 instead of -40.
  view().stepScroll(false);  // ignored while settling
  settle();
  EXPECT_EQ(contentPosition(), (Pos{0, -40}));
  // The bit has to be cleared from both the items and the view once settled, or they would stay
  // inactive.
  EXPECT_EQ(view().item(3)->ownDisableMask() & 0x10, 0);
  EXPECT_EQ(view().ownDisableMask() & 0x10, 0);
  list->pageStep(true);
  settle();
  EXPECT_EQ(contentPosition(), (Pos{0, 0}));
}

TEST_F(ListScrollViewTest, APagingRowMovesOneItemPerReleaseAndTellsTheCurrentItem) {
  // An item is as large as the view, so one item is one page and a page step is 300.
  makeList(listXml("<DefaultXNum>10</DefaultXNum>", true, "", 300, 200));  // a row of pages 300 wide
  list->createItems(10);
  list->setPaging(true);
  testing::RecordingScrollListener heard;
  view().addListener(&heard);
  testing::ScriptedCollision finger;
  struct Row {
    const char* name;
    float drag;
    int32_t flick;
    float speed;
    float settles;
  };
  // Each row starts where the last one settled. A drag of 100 is under half of 300 and returns,
  // and 150 is exactly half and advances. At speed 250 a drag of 20 is enough. A drag of 500 still
  // advances a single page, from -600 to -900. The flick to the right goes back to -600 despite
  // the small drag to the left.
  const Row rows[] = {
      {"a slow short drag goes back", -100, 0, 0, 0},
      {"half an item", -150, 0, 0, -300},
      {"a fast short drag", -20, 0, 250, -600},
      {"a drag is held within one item", -500, 0, 0, -900},
      {"a flick to the right", -10, kGuiFlickRight, 0, -600},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const float from = contentPosition()[0];
    view().onPress(&finger, 0, 0);
    view().scrollBy(row.drag, 0);
    // Checked before the release: during the drag itself the content may not go further than one
    // page from where the press found it.
    EXPECT_GE(contentPosition()[0], from - 300.0f);
    finger.flick = row.flick;
    finger.speed = row.speed;
    view().onTouchEnd(&finger);
    settle();
    EXPECT_EQ(contentPosition()[0], row.settles);
  }
  // Five releases give five notices in total, including the release that went back to the item it
  // started from.
  EXPECT_EQ(heard.count("item item"), 5);
}

}  // namespace
}  // namespace mk::gui
