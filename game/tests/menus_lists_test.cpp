// The list controllers over the real list and log nodes of the "menulists" fixture screen: rows bound
// to their items, clicks through the HID queue and the GUI's routing, the current row, the load window
// of the items, the log list and the list host.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/menus/listhostcontroller.h"
#include "game/menus/uilistcontroller.h"
#include "game/menus/uiloglistcontroller.h"
#include "game/tests/menus_input_fixture.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/listscrollviewcomponentnode.h"
#include "gui/widgets/logcomponentnode.h"

namespace brisk::game {
namespace {

using Calls = std::vector<std::string>;
using mk::gui::GuiNode;

// The fixture list's rows: 60 high from y 60, x 440 to 820.
constexpr int32_t kRowX = 600;
int32_t rowY(int32_t row) { return 60 + 60 * row + 30; }

// An item that notes its loads, unloads and pointer events; its loads take `loadSteps` updates.
class RecordingItem : public UiListItem {
public:
  RecordingItem(int32_t row, UiListController* owner, Calls* calls, int loadSteps)
      : UiListItem(row, owner), calls_(calls), loadSteps_(loadSteps) {}
  bool loadStep(double) override {
    calls_->push_back("load " + std::to_string(row()));
    return ++steps_ >= loadSteps_;
  }
  bool unloadStep(double) override {
    steps_ = 0;
    calls_->push_back("unload " + std::to_string(row()));
    return true;
  }
  void onRowPressed(int32_t position) override { calls_->push_back("pressed " + std::to_string(position)); }

private:
  Calls* calls_;
  int loadSteps_;
  int steps_ = 0;
};

// An owned list whose rows in `empty` have no item, and which notes clicks.
class RecordingList : public UiOwnedListController, public UiListOwner {
public:
  explicit RecordingList(Calls* calls, int loadSteps = 1)
      : UiOwnedListController(this), calls_(calls), loadSteps_(loadSteps) {}
  std::unique_ptr<UiNodeHandle> createItem(int32_t row) override {
    if (row == empty) return nullptr;
    return std::make_unique<RecordingItem>(row, this, calls_, loadSteps_);
  }
  void onItemClicked(UiNodeHandle* item, int32_t position) override {
    calls_->push_back("clicked " + std::to_string(static_cast<UiListItem*>(item)->itemIndex()) + " at " +
                      std::to_string(position));
  }
  void onListCurrentChanged(int32_t index) override { calls_->push_back("current " + std::to_string(index)); }
  int32_t empty = -1;

private:
  Calls* calls_;
  int loadSteps_;
};

class ListControllers : public ControlsOnGui {
protected:
  void SetUp() override {
    ControlsOnGui::SetUp();
    menu = open("menulists");
    ASSERT_NE(menu, nullptr);
    listNode = nodeNamed(menu, "list")->asListComponentNode();
    ASSERT_NE(listNode, nullptr);
  }
  GuiNode* rowNode(int32_t row) const { return listNode->scrollView()->item(row); }

  mk::gui::GuiMenu* menu = nullptr;
  mk::gui::ListComponentNode* listNode = nullptr;
  Calls calls;
};

TEST_F(ListControllers, EachItemIsBoundToItsRowAndHearsItsClicks) {
  RecordingList list(&calls);
  list.bindInMenu(menu, "list");
  host.target = &list;
  list.empty = 1;
  list.rebuild(4);
  ASSERT_EQ(list.itemCount(), 4);
  EXPECT_EQ(listNode->getItemCount(), 4) << "the list node was told the count";
  EXPECT_EQ(list.currentIndex(), -1);
  EXPECT_EQ(list.itemAt(1), nullptr);
  EXPECT_EQ(list.children().size(), 3u);
  for (int32_t row : {0, 2, 3}) {
    ASSERT_NE(list.itemAt(row), nullptr);
    EXPECT_EQ(list.itemAt(row)->nodes(), (std::vector<GuiNode*>{rowNode(row)})) << row;
    EXPECT_EQ(static_cast<UiListItem*>(list.itemAt(row))->row(), row);
  }
  for (int32_t index : {-1, 4}) EXPECT_EQ(list.itemAt(index), nullptr) << index;
  // The "select" part of a row that is not selected is hidden.
  EXPECT_FALSE(rowNode(2)->findByName(nutmeg::NmQID("select"))->isVisible());

  frame();
  calls.clear();
  click(kRowX, rowY(2));
  click(kRowX, rowY(1));  // its row node has no item
  click(kRowX, rowY(6));  // no row there at all
  EXPECT_EQ(calls, (Calls{"pressed 0", "clicked 2 at 0"}));
}

TEST_F(ListControllers, TheCurrentIndexStaysWithinTheItemsAndIsNoticedOnChange) {
  RecordingList list(&calls);
  list.bindInMenu(menu, "list");
  list.rebuild(4);
  const struct {
    int32_t set;
    int32_t current;
    const char* notice;
  } rows[] = {
      {2, 2, "current 2"}, {2, 2, nullptr},       {-5, -1, "current -1"}, {-1, -1, nullptr},
      {4, -1, nullptr},    {3, 3, "current 3"},   {99, -1, "current -1"}, {0, 0, "current 0"},
  };
  for (const auto& row : rows) {
    calls.clear();
    list.setCurrentIndex(row.set);
    EXPECT_EQ(list.currentIndex(), row.current) << row.set;
    EXPECT_EQ(calls, row.notice != nullptr ? Calls{row.notice} : Calls{}) << row.set;
  }
  // A rebuild starts without current row and says nothing.
  calls.clear();
  list.rebuild(0);
  EXPECT_EQ(list.itemCount(), 0);
  EXPECT_EQ(list.currentIndex(), -1);
  EXPECT_TRUE(list.children().empty());
  EXPECT_EQ(listNode->getItemCount(), 0);
  EXPECT_TRUE(calls.empty());
  list.refreshCurrent();
  EXPECT_TRUE(calls.empty()) << "no current row to refresh";
}

TEST_F(ListControllers, ASelectedRowBecomesCurrentAndShowsItsSelectPart) {
  RecordingList list(&calls);
  list.bindInMenu(menu, "list");
  list.rebuild(5);
  calls.clear();
  rowNode(3)->asListItemComponentNode()->setSelected(true);
  list.onRowSelected(rowNode(3));
  EXPECT_EQ(list.currentIndex(), 3);
  EXPECT_EQ(calls, Calls{"current 3"});
  EXPECT_TRUE(rowNode(3)->findByName(nutmeg::NmQID("select"))->isVisible());
  rowNode(3)->asListItemComponentNode()->setSelected(false);
  list.onRowSelected(rowNode(3));
  EXPECT_FALSE(rowNode(3)->findByName(nutmeg::NmQID("select"))->isVisible());
  EXPECT_EQ(list.currentIndex(), 3) << "a row losing its selection leaves the current row";
  // A rebuild takes the last row whose node is selected as current (the nodes are made afresh, so
  // none is).
  list.rebuild(5);
  EXPECT_EQ(list.currentIndex(), -1);
}

TEST_F(ListControllers, ItemsLoadWithinFourRowsOfTheCurrentRowAndUnloadOutsideIt) {
  RecordingList list(&calls, 2);
  list.bindInMenu(menu, "list");
  list.rebuild(20);
  list.setCurrentIndex(10);
  calls.clear();
  list.update(0.1);
  // Rows 6 to 14 start loading (row 5 and row 15 are five away); each load takes two steps.
  Calls started;
  for (int row = 6; row <= 14; ++row) started.push_back("load " + std::to_string(row));
  EXPECT_EQ(calls, started);
  EXPECT_FALSE(static_cast<UiListItem*>(list.itemAt(6))->isLoaded());
  list.update(0.1);
  EXPECT_TRUE(static_cast<UiListItem*>(list.itemAt(6))->isLoaded());
  EXPECT_EQ(static_cast<UiListItem*>(list.itemAt(5))->phase(), UiListItem::kIdle);

  calls.clear();
  list.setCurrentIndex(15);
  list.update(0.1);
  Calls moved{"current 15"};
  for (int row = 6; row <= 10; ++row) moved.push_back("unload " + std::to_string(row));
  for (int row = 15; row <= 19; ++row) moved.push_back("load " + std::to_string(row));
  EXPECT_EQ(calls, moved);

  // A refresh sends the current item through an unload and a load again, then notices the row.
  list.update(0.1);
  calls.clear();
  list.refreshCurrent();
  for (int i = 0; i < 3; ++i) list.update(0.1);
  EXPECT_EQ(calls, (Calls{"current 15", "unload 15", "load 15", "load 15"}));
  EXPECT_TRUE(static_cast<UiListItem*>(list.itemAt(15))->isLoaded());
}

TEST_F(ListControllers, ListHostBindsItsListOnceAndStepsOnlyBoundLists) {
  class Host : public ListHostController {
  public:
    explicit Host(Calls* calls) { setList(std::make_unique<RecordingList>(calls)); }
  };
  Host host(&calls);
  host.bindInMenu(menu, "main");
  host.bindInMenu(menu, "main");
  EXPECT_EQ(host.children().size(), 1u) << "bound twice, listed once";
  ASSERT_NE(host.list(), nullptr);
  host.list()->rebuild(12);
  EXPECT_EQ(listNode->getItemCount(), 12) << "a list node bound twice is told once";
  EXPECT_EQ(host.list()->itemAt(3)->nodes().size(), 1u);

  // Paged, one step moves the content by one row's height once the glide settles.
  listNode->setPaging(true);
  host.stepForward();
  for (int i = 0; i < 120; ++i) system->update(1.0f / 60.0f);
  float x = 0, y = 0;
  listNode->getContentPosition(&x, &y);
  EXPECT_EQ(y, 60.0f);

  // A host whose list found no list node steps nothing.
  Host unbound(&calls);
  unbound.bindInMenu(menu, "nothing");
  unbound.stepForward();
  unbound.stepBack();
  EXPECT_TRUE(unbound.list()->nodes().empty());
}

// A log row that notes the line nodes it is given and its bind.
class RecordingLine : public UiContainerController {
public:
  RecordingLine(int32_t row, Calls* calls) : row_(row), calls_(calls) {}
  void onBound() override { calls_->push_back("bound " + std::to_string(row_)); }
  void onNodeAdded(GuiNode*) override { calls_->push_back("line " + std::to_string(row_)); }

private:
  int32_t row_;
  Calls* calls_;
};

class RecordingLog : public UiLogListController {
public:
  explicit RecordingLog(Calls* calls) : calls_(calls) {}
  std::unique_ptr<UiNodeHandle> createItem(int32_t row) override {
    return std::make_unique<RecordingLine>(row, calls_);
  }

private:
  Calls* calls_;
};

TEST_F(ListControllers, TheLogListGivesEachRowItsLineAndDropsThemOnClear) {
  RecordingLog log(&calls);
  log.bindInMenu(menu, "log");
  auto* node = nodeNamed(menu, "log")->asLogComponentNode();
  ASSERT_NE(node, nullptr);
  log.setLogOption(true);
  log.rebuild(3);
  EXPECT_EQ(calls, (Calls{"line 0", "line 1", "line 2", "bound 0", "bound 1", "bound 2"}));
  EXPECT_EQ(node->scrollView()->itemCount(), 3);
  EXPECT_EQ(log.itemAt(2)->nodes(), (std::vector<GuiNode*>{node->scrollView()->item(2)}));
  EXPECT_EQ(log.children().size(), 3u);
  EXPECT_EQ(log.currentIndex(), -1);

  // A line for a row beyond the items (or no line at all) reaches nobody.
  calls.clear();
  node->addLine("", false);
  log.onRowNode(node->scrollView()->item(3));
  log.onRowNode(nullptr);
  EXPECT_TRUE(calls.empty());

  // A rebuild replaces the rows and their lines.
  log.rebuild(2);
  EXPECT_EQ(node->scrollView()->itemCount(), 2);
  log.scrollTo(1);
  log.clear();
  EXPECT_EQ(log.itemCount(), 0);
  EXPECT_TRUE(log.children().empty());
  EXPECT_EQ(node->scrollView()->itemCount(), 0);
}

}  // namespace
}  // namespace brisk::game
