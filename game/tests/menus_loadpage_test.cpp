// The load page on the game's own "load", "query_loading" and "now_loading" screens, over the real
// save service; keys and clicks through the HID queue.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "brisk/fw/frame/logoutput.h"
#include "game/menus/gamescreen.h"
#include "game/menus/loadpage.h"
#include "game/menus/saveslotlist.h"
#include "game/tests/menus_pages_fixture.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/textnode.h"

namespace brisk::game {
namespace {

constexpr int32_t kEscape = 256, kEnter = 257;

std::mutex loadPageLogMutex;
std::vector<std::pair<int, std::string>>& loadPageLoggedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

class LoadPageOnGui : public PagesOnGui {
protected:
  void SetUp() override {
    PagesOnGui::SetUp();
    made = std::make_unique<LoadPage>(screens);
    page = made.get();
    page->setSaveServices(&jobs, &system);
    page->setReceiver([this](std::unique_ptr<PlayDataJob> record) { received = std::move(record); });
    loadPageLoggedLines().clear();
    fw::setLogOutput(+[](int level, const char* text) {
      std::lock_guard<std::mutex> lock(loadPageLogMutex);
      loadPageLoggedLines().emplace_back(level, text != nullptr ? text : "");
    });
  }
  void TearDown() override {
    fw::setLogOutput(nullptr);
    PagesOnGui::TearDown();
  }
  // The page loaded, pushed, and its list loaded (with its current row, when it has one).
  void openPage(bool askFirst) {
    page->setAskConfirmation(askFirst);
    load(*page);
    ASSERT_NE(page->loadScreen(), nullptr);
    page->slotList()->setSaveServices(&jobs, &system);
    stack.push(page);
    ASSERT_TRUE(frameUntil([&] {
      SaveSlotList* list = page->slotList();
      return list->state() == SaveSlotList::kIdle && list->slotIndex() != nullptr &&
             (list->list()->itemCount() == 0 || (current() != nullptr && current()->isLoaded()));
    }));
  }
  SaveSlotItem* current() {
    UiListController* rows = page->slotList()->list();
    return rows != nullptr ? dynamic_cast<SaveSlotItem*>(rows->itemAt(rows->currentIndex())) : nullptr;
  }
  void click(int32_t x, int32_t y) {
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    frame();
    hid->pushLeftButtonUp(x, y);
    frame();
  }
  // Frames from now until the record is handed over (or the page gives up).
  int framesUntilHandedOver() {
    int frames = 0;
    while (received == nullptr && page->state() != LoadPage::kFailed && page->state() != LoadPage::kBrowsing &&
           frames < 3000) {
      frame();
      ++frames;
    }
    return frames;
  }
  std::string playDataOf(int slot) {
    PlayDataJob record(slot);
    EXPECT_TRUE(record.queueLoad(jobs));
    frameUntil([&] { return !record.isBusy(); });
    return record.playData();
  }

  std::unique_ptr<LoadPage> made;
  LoadPage* page = nullptr;
  std::unique_ptr<PlayDataJob> received;
};

// From the title the page loads a used slot at once, showing the notice at least a second.
TEST_F(LoadPageOnGui, FromTheTitleEnterLoadsAUsedSlotAtOnce) {
  save({3});
  system.setLastSave(0);
  openPage(false);
  ASSERT_NE(current(), nullptr);
  ASSERT_EQ(current()->slot(), 3);
  key(kEnter);
  EXPECT_EQ(page->state(), LoadPage::kLoading) << "no question first";
  ASSERT_EQ(stack.top(), &page->nowLoadingPage());
  // Escape while loading is not the page's.
  key(kEscape);
  EXPECT_EQ(page->state(), LoadPage::kLoading);
  const int frames = framesUntilHandedOver();
  ASSERT_NE(received, nullptr);
  EXPECT_GE(frames, 57) << "the notice stays at least a second";
  // Read before the slot is read again below: that read steps frames, which close the notice.
  EXPECT_FALSE(page->isLoaded()) << "raised once the notice has closed";
  EXPECT_EQ(received->saveSlot(), 3);
  EXPECT_EQ(received->playData(), playDataOf(3));
  EXPECT_EQ(system.lastSave(), 3);
  ASSERT_TRUE(frameUntil([&] { return page->isLoaded(); }));
  EXPECT_EQ(page->state(), LoadPage::kDone);
  EXPECT_EQ(stack.top(), page);
  EXPECT_TRUE(dialogIds().empty());
}

// In play the question comes first: "no" (its "back") returns to browsing, Escape under it is not the
// page's, "yes" loads.
TEST_F(LoadPageOnGui, InPlayTheQuestionComesFirst) {
  save({3});
  openPage(true);
  key(kEnter);
  ASSERT_EQ(page->state(), LoadPage::kConfirming);
  frame();
  ASSERT_EQ(stack.top(), &page->confirmPage());
  ASSERT_TRUE(frameUntil([&] { return page->confirmPage().screens()[0]->isShown(); }));
  key(kEscape);
  EXPECT_EQ(page->state(), LoadPage::kConfirming);
  EXPECT_FALSE(page->isClosing());
  click(780, 418);
  ASSERT_TRUE(frameUntil([&] { return stack.top() == page; }));
  frame();
  EXPECT_EQ(page->state(), LoadPage::kBrowsing);
  EXPECT_EQ(received, nullptr);
  key(kEnter);
  frame();
  ASSERT_TRUE(frameUntil([&] { return page->confirmPage().screens()[0]->isShown(); }));
  click(500, 418);
  framesUntilHandedOver();
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->saveSlot(), 3);
}

// After saves the load list's current row is the last saved slot's: that row, and only it, carries the
// list's mark, and the details beside the list are its slot's; a click on another row (answered "no")
// moves both. Saves in slots 0, 2 and 5, a minute apart, the last one last.
TEST_F(LoadPageOnGui, TheRowTheDetailsAreOfIsTheMarkedOne) {
  int64_t saves = 0;
  saveClock = [&saves] { return 1797672600000 + 60000 * saves++; };
  save({0, 2, 5});
  ASSERT_EQ(system.lastSave(), 5);
  openPage(true);
  mk::gui::GuiLayer* shown = page->loadScreen()->menu()->currentLayer();
  const auto marked = [&] {
    std::vector<int> rows;
    UiListController* list = page->slotList()->list();
    for (int32_t row = 0; row < list->itemCount(); ++row) {
      auto* item = dynamic_cast<UiListItem*>(list->itemAt(row));
      for (mk::gui::GuiNode* mark : item->selectPart().nodes())
        if (mark->getLayer() == shown && mark->isVisibleInTree()) rows.push_back(row);
    }
    return rows;
  };
  const auto date = [&] {
    for (mk::gui::WidgetNode* widget : shown->widgets())
      if (mk::gui::GuiNode* node = widget->findByName(nutmeg::NmQID("date")); node != nullptr && node->asTextNode())
        return std::string(node->asTextNode()->getText());
    return std::string("<none>");
  };
  frames(2);
  ASSERT_EQ(page->slotList()->list()->itemCount(), 3);
  EXPECT_EQ(current()->slot(), 5);
  EXPECT_EQ(marked(), std::vector<int>{2});
  EXPECT_EQ(date(), "2026/12/19 18:32:00");

  // The top row clicked: the question; "no" goes back to the list with that row current.
  click(340, 125);
  ASSERT_EQ(page->state(), LoadPage::kConfirming);
  ASSERT_TRUE(frameUntil([&] { return page->confirmPage().screens()[0]->isShown(); }));
  click(780, 418);
  ASSERT_TRUE(frameUntil([&] { return stack.top() == page; }));
  frames(2);
  EXPECT_EQ(current()->slot(), 0);
  EXPECT_EQ(marked(), std::vector<int>{0});
  EXPECT_EQ(date(), "2026/12/19 18:30:00");
}

TEST_F(LoadPageOnGui, EnterWithoutASlotDoesNothingAndEscapeLeaves) {
  openPage(false);
  ASSERT_EQ(page->slotList()->list()->itemCount(), 0);
  key(kEnter);
  EXPECT_EQ(page->state(), LoadPage::kBrowsing);
  EXPECT_EQ(stack.top(), page);
  key(kEscape);
  ASSERT_TRUE(frameUntil([&] { return stack.size() == 0; }));
}

// A slot other than the list's current one is reported and still taken; an unused one is ignored.
TEST_F(LoadPageOnGui, ASlotOtherThanTheListsIsReported) {
  save({3, 5});
  system.setLastSave(3);
  openPage(false);
  ASSERT_EQ(current()->slot(), 3);
  PageContext context{&stack, true, false};
  page->select(context, 7);
  EXPECT_EQ(page->state(), LoadPage::kBrowsing) << "slot 7 is not used";
  page->select(context, 5);
  EXPECT_EQ(page->state(), LoadPage::kConfirmed);
  EXPECT_EQ(page->selectedSlot(), 5);
  std::lock_guard<std::mutex> lock(loadPageLogMutex);
  std::vector<std::string> reported;
  for (const auto& [level, line] : loadPageLoggedLines())
    if (line.rfind("load index mismatched!", 0) == 0 && level >= 400) reported.push_back(line);
  EXPECT_EQ(reported, (std::vector<std::string>{"load index mismatched! (7 != 3)", "load index mismatched! (5 != 3)"}));
}

// A slot whose record holds no save document, or a damaged one, is not loaded: the player stays, the
// last-saved slot too, and hears that the load failed.
TEST_F(LoadPageOnGui, ADamagedSlotRecordFailsCleanly) {
  save({3, 6});
  const std::string whole = playDataOf(3);
  ASSERT_GT(whole.size(), 40u);
  const struct {
    const char* name;
    std::string document;
  } rows[] = {
      {"empty", ""},
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"no save document", "<other><play/></other>"},
  };
  bool opened = false;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    system.setLastSave(6);
    {
      PlayDataJob damaged(3);
      damaged.setPlayData(row.document);
      ASSERT_TRUE(damaged.queueSave(jobs));
      ASSERT_TRUE(frameUntil([&] { return !damaged.isBusy(); }));
    }
    if (!opened) openPage(false);
    opened = true;
    PageContext context{&stack, true, false};
    page->select(context, 3);
    ASSERT_EQ(page->state(), LoadPage::kConfirmed);
    framesUntilHandedOver();
    EXPECT_EQ(received, nullptr);
    ASSERT_TRUE(frameUntil([&] { return page->state() == LoadPage::kBrowsing && stack.top() == page; }));
    EXPECT_EQ(system.lastSave(), 6);
    EXPECT_FALSE(page->isLoaded());
    EXPECT_EQ(dialogIds(), std::vector<std::string>{"load_failed"});
  }
  // The slot saved whole again loads.
  save({3});
  PageContext context{&stack, true, false};
  page->select(context, 3);
  framesUntilHandedOver();
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->playData(), whole);
}

}  // namespace
}  // namespace brisk::game
