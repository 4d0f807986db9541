// The saving notice and the save page on the game's own "save", "query_saving" and "now_saving"
// screens, over the real save service; keys and clicks through the HID queue.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brisk/fw/frame/logoutput.h"
#include "menus/gamescreen.h"
#include "menus/nowsavingpage.h"
#include "menus/savepage.h"
#include "menus/saveslotlist.h"
#include "menus_pages_fixture.h"

namespace brisk::game {
namespace {

constexpr int32_t kEscape = 256, kEnter = 257;

std::mutex logMutex;
std::vector<std::string>& loggedLines() {
  static std::vector<std::string> lines;
  return lines;
}

class SavePageOnGui : public PagesOnGui {
protected:
  void SetUp() override {
    PagesOnGui::SetUp();
    made = std::make_unique<SavePage>(screens);
    page = made.get();
    loggedLines().clear();
    fw::setLogOutput(+[](int, const char* text) {
      std::lock_guard<std::mutex> lock(logMutex);
      loggedLines().emplace_back(text != nullptr ? text : "");
    });
  }
  void TearDown() override {
    fw::setLogOutput(nullptr);
    PagesOnGui::TearDown();
  }
  // The page loaded, pushed, and its list showing the slots with its current row loaded.
  void openPage() {
    page->setSources([this] { return sources(); });
    load(*page);
    ASSERT_NE(page->saveScreen(), nullptr);
    page->saveScreen()->slotList().setSaveServices(&jobs, &system);
    stack.push(page);
    ASSERT_TRUE(frameUntil([&] { return current() != nullptr && current()->isLoaded(); }));
  }
  SaveSlotItem* current() {
    UiListController* rows = page->slotList()->list();
    return rows != nullptr ? dynamic_cast<SaveSlotItem*>(rows->itemAt(rows->currentIndex())) : nullptr;
  }
  // Whether the slot is used in the stored index.
  bool storedUsed(int slot) {
    SaveSlotIndex index;
    EXPECT_TRUE(index.queueLoad(jobs, SaveSlotIndex::kSlot));
    frameUntil([&] { return !index.isBusy(); });
    return index.entries()[size_t(slot)].flag != 0;
  }
  int cloudLines() {
    std::lock_guard<std::mutex> lock(logMutex);
    int count = 0;
    for (const std::string& line : loggedLines()) count += line.rfind("Cloud save", 0) == 0;
    return count;
  }
  // A click at a point of the 1280 x 720 screen.
  void click(int32_t x, int32_t y) {
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    frame();
    hid->pushLeftButtonUp(x, y);
    frame();
  }

  std::unique_ptr<SavePage> made;
  SavePage* page = nullptr;
};

// The notice counts engine ticks only while it is in front: 1000 a frame of 1/60 s.
TEST_F(PagesOnGui, TheSavingNoticeCountsTicksOnlyInFront) {
  NowSavingPage notice(screens);
  load(notice);
  ASSERT_NE(notice.screen(), nullptr);
  PageContext behind{&stack, false, false}, front{&stack, true, false};
  const struct {
    PageContext* context;
    float seconds;
    int32_t ticks;
  } rows[] = {
      {&behind, 1.0f / 60.0f, 0}, {&front, 1.0f / 60.0f, 1000}, {&front, 1.0f / 60.0f, 2000},
      {&behind, 1.0f, 2000},      {&front, 0.5f, 32000},        {&front, 0.0f, 32000},
  };
  for (const auto& row : rows) {
    notice.update(*row.context, row.seconds);
    EXPECT_EQ(notice.elapsedTicks(), row.ticks) << row.seconds;
  }
}

TEST_F(SavePageOnGui, AnEmptySlotSavesAtOnceAndTheNoticeStaysASecond) {
  openPage();
  ASSERT_EQ(current()->slot(), 0);
  key(kEnter);
  frame();
  ASSERT_EQ(stack.top(), &page->savingPage());
  // Keys under the notice reach the notice, not the page->
  key(kEscape);
  EXPECT_FALSE(page->isClosing());
  int frames = 0;
  while (!page->hasSaved() && frames < 3000) {
    frame();
    ++frames;
  }
  ASSERT_TRUE(page->hasSaved());
  EXPECT_FALSE(page->lastSaveFailed());
  EXPECT_GE(frames, 58) << "the notice stays at least a second";
  EXPECT_EQ(page->elapsedTicks(), SavePage::kTicksPerSecond);
  ASSERT_TRUE(frameUntil([&] { return stack.size() == 0; }));
  EXPECT_EQ(page->state(), SavePage::kClosing);
  EXPECT_TRUE(storedUsed(0));
  EXPECT_EQ(page->selectedSlot(), 0);
  EXPECT_EQ(cloudLines(), 1) << "a save that went through goes to the cloud";
  EXPECT_TRUE(dialogIds().empty());
}

TEST_F(SavePageOnGui, AUsedSlotIsOverwrittenOnlyAfterYes) {
  save({4});
  openPage();
  ASSERT_EQ(current()->slot(), 4);
  key(kEnter);
  ASSERT_EQ(page->state(), SavePage::kAsking);
  frame();
  ASSERT_EQ(stack.top(), &page->confirmPage());
  ASSERT_TRUE(frameUntil([&] { return page->confirmPage().screens()[0]->isShown(); }));
  // Enter under the question is not the page's; "no" (the question's "back") returns to choosing.
  key(kEnter);
  EXPECT_EQ(page->state(), SavePage::kAsking);
  click(780, 418);
  ASSERT_TRUE(frameUntil([&] { return stack.top() == page; }));
  frame();
  EXPECT_EQ(page->state(), SavePage::kChoosing);
  EXPECT_FALSE(page->hasSaved());
  // Asked again, "yes" saves.
  key(kEnter);
  frame();
  ASSERT_TRUE(frameUntil([&] { return page->confirmPage().screens()[0]->isShown(); }));
  click(500, 418);
  ASSERT_TRUE(frameUntil([&] { return page->hasSaved(); }));
  EXPECT_FALSE(page->lastSaveFailed());
  EXPECT_EQ(page->selectedSlot(), 4);
  ASSERT_TRUE(frameUntil([&] { return stack.size() == 0; }));
}

// A save that cannot be made says so and the player chooses again: nothing stored, no cloud copy.
TEST_F(SavePageOnGui, AFailedSaveSaysSoAndReturnsToChoosing) {
  openPage();
  page->setSources([this] {
    SaveSlotSources none = sources();
    none.jobs = nullptr;
    return none;
  });
  key(kEnter);
  ASSERT_TRUE(frameUntil([&] { return page->hasSaved(); }));
  EXPECT_TRUE(page->lastSaveFailed());
  ASSERT_TRUE(frameUntil([&] { return stack.top() == page && page->state() == SavePage::kChoosing; }));
  EXPECT_FALSE(page->isClosing());
  EXPECT_EQ(dialogIds(), std::vector<std::string>{"save_failed"});
  EXPECT_EQ(cloudLines(), 0);
  EXPECT_FALSE(storedUsed(0));
  // Escape leaves while choosing.
  key(kEscape);
  ASSERT_TRUE(frameUntil([&] { return stack.size() == 0; }));
}

}  // namespace
}  // namespace brisk::game
