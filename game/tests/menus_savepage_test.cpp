// The saving notice and the save page on the game's own "save", "query_saving" and "now_saving"
// screens, over the real save service; keys and clicks through the HID queue.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brisk/fw/frame/logoutput.h"
#include "gui/menu/guimenu.h"
#include "game/menus/gamescreen.h"
#include "game/menus/nowsavingpage.h"
#include "game/menus/savepage.h"
#include "game/menus/saveslotlist.h"
#include "game/tests/menus_pages_fixture.h"
#include "game/tester/tests/advtester_support.h"

namespace brisk::game {
namespace {

constexpr int32_t kEscape = 256, kEnter = 257;

std::mutex logMutex;
std::vector<std::pair<int, std::string>>& menusSavepageLoggedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

// The process's files may not grow past `bytes` while it lives (a write past it fails rather than
// raising SIGXFSZ); the limit and the signal's handling as they were afterwards.
class FileSizeLimit {
public:
  explicit FileSizeLimit(size_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = rlim_t(bytes);
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &saved_);
    if (previous_ != SIG_ERR) signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool isSet() const { return set_; }

private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_ERR;
  bool set_ = false;
};

class SavePageOnGui : public PagesOnGui {
protected:
  void SetUp() override {
    PagesOnGui::SetUp();
    made = std::make_unique<SavePage>(screens);
    page = made.get();
    menusSavepageLoggedLines().clear();
    fw::setLogOutput(+[](int level, const char* text) {
      std::lock_guard<std::mutex> lock(logMutex);
      menusSavepageLoggedLines().emplace_back(level, text != nullptr ? text : "");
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
    for (const auto& [level, line] : menusSavepageLoggedLines()) count += line.rfind("Cloud save", 0) == 0;
    return count;
  }
  // The lines logged at error level that start with `start`.
  std::vector<std::string> errorLines(const std::string& start) {
    std::lock_guard<std::mutex> lock(logMutex);
    std::vector<std::string> found;
    for (const auto& [level, line] : menusSavepageLoggedLines())
      if (level >= fw::kLogError && line.rfind(start, 0) == 0) found.push_back(line);
    return found;
  }
  // The save service closed and made again without its worker, its queue filled: requests wait
  // until openService.
  void fillServiceQueue() {
    ASSERT_TRUE(frameUntil([&] { return jobs.empty(); }));
    const auto start = std::chrono::steady_clock::now();
    while (!database->close() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fw::db::Database::destroy();
    fw::db::Database::create();
    database = fw::db::Database::instance();
    for (int i = 0; i < fw::db::Database::kQueuePlaces - 1; ++i) ASSERT_GT(database->requestThumbnailRelease(), 0);
    ASSERT_EQ(database->requestThumbnailRelease(), -1) << "the queue is full";
  }
  void openService() {
    for (int step = 0; step < 10 && !database->open(folder.path()); ++step) {
    }
  }
  // A tester building tests into "builds" of a work folder of its own, a capture due at once; its
  // save data file is the service's.
  std::unique_ptr<AdvTester> buildingTester() {
    AdvTesterHost host = bench.host();
    host.saveDataPath = [this] { return database->containerPath(); };
    auto made = std::make_unique<AdvTester>(
        std::vector<std::string>{"qel", "-tdir", "root", "-tbuild", "builds", "0", "1000", "lab"}, host);
    EXPECT_NE(made->recorder(), nullptr);
    if (made->recorder() != nullptr) made->recorder()->update(1);
    return made;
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
  testing::TesterBench bench;
};

// The notice counts engine ticks only while it is in front: 1000 a frame of 1/60 s.
TEST_F(PagesOnGui, TheSavingNoticeCountsTicksOnlyInFront) {
  NowSavingPage& notice = own(std::make_unique<NowSavingPage>(screens));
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

// A click saves into the clicked row's slot, not the row that was current.
TEST_F(SavePageOnGui, AClickedRowIsTheSlotSaved) {
  openPage();
  ASSERT_EQ(current()->slot(), 0);
  // The GUI drops touches while a transition runs (the thumbnails fade in).
  ASSERT_TRUE(frameUntil([&] { return !screens->getGuiManager()->getTransitionManager()->isBusy(); }));
  const UiNodeHandle* row = page->slotList()->list()->itemAt(2);
  ASSERT_NE(row, nullptr);
  const mk::gui::GuiLayer* shown = page->saveScreen()->menu()->currentLayer();
  const mk::gui::GuiNode* node = nullptr;
  for (const mk::gui::GuiNode* bound : row->nodes())
    if (bound->getLayer() == shown && bound->getBounds() != nullptr) node = bound;
  ASSERT_NE(node, nullptr);
  const std::array<float, 4>& box = *node->getBounds();
  click(int32_t((box[0] + box[2]) / 2), int32_t((box[1] + box[3]) / 2));
  ASSERT_TRUE(frameUntil([&] { return page->hasSaved(); }));
  EXPECT_FALSE(page->lastSaveFailed());
  EXPECT_EQ(page->selectedSlot(), 2);
  ASSERT_TRUE(frameUntil([&] { return stack.size() == 0; }));
  EXPECT_TRUE(storedUsed(2));
  EXPECT_FALSE(storedUsed(0));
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

// A write the file system refuses (the file may not grow): the save fails as any other, the slots
// stay as they were and the player chooses again.
TEST_F(SavePageOnGui, AWriteTheFileSystemRefusesFailsAndKeepsTheSlots) {
  save({4});
  system.setLastSave(3);
  openPage();
  ASSERT_EQ(current()->slot(), 3);
  const std::string container = database->containerPath();
  const std::string before = testing::readText(container);
  ASSERT_FALSE(before.empty());
  bool ended = false;
  {
    const FileSizeLimit limit(before.size() + 64);
    ASSERT_TRUE(limit.isSet());
    key(kEnter);
    ended = frameUntil([&] { return page->hasSaved(); });
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(page->lastSaveFailed());
  ASSERT_TRUE(frameUntil([&] { return stack.top() == page && page->state() == SavePage::kChoosing; }));
  EXPECT_EQ(dialogIds(), std::vector<std::string>{"save_failed"});
  EXPECT_EQ(cloudLines(), 0);
  EXPECT_EQ(testing::readText(container), before) << "the file is as it was";
  EXPECT_FALSE(storedUsed(3));
  EXPECT_TRUE(storedUsed(4));
  // With room again the same choice saves.
  key(kEnter);
  ASSERT_TRUE(frameUntil([&] { return page->hasSaved() && stack.size() == 0; }));
  EXPECT_FALSE(page->lastSaveFailed());
  EXPECT_TRUE(storedUsed(3));
}

// While the service's queue is full the notice stays and nothing is said; once there is room the
// save goes through and the page closes.
TEST_F(SavePageOnGui, AFullQueueKeepsTheNoticeUntilTheSaveGoesThrough) {
  openPage();
  fillServiceQueue();
  key(kEnter);
  frames(180);
  EXPECT_EQ(stack.top(), &page->savingPage());
  EXPECT_EQ(page->state(), SavePage::kWaiting);
  EXPECT_FALSE(page->hasSaved());
  EXPECT_TRUE(dialogIds().empty());
  openService();
  ASSERT_TRUE(frameUntil([&] { return page->hasSaved() && stack.size() == 0; }));
  EXPECT_FALSE(page->lastSaveFailed());
  EXPECT_TRUE(storedUsed(0));
  EXPECT_EQ(cloudLines(), 1);
}

// A capture the test mode has due is saved into the recorder's slot, whatever the list shows, without
// a key: the recorder writes its test and the save data beside it, and runs on.
TEST_F(SavePageOnGui, ADueTestCaptureIsSavedIntoTheRecordersSlot) {
  system.setLastSave(7);
  const std::unique_ptr<AdvTester> tester = buildingTester();
  AdvCaptureRecorder* recorder = tester->recorder();
  ASSERT_EQ(recorder->state(), AdvCaptureRecorder::kCaptureDue);
  ASSERT_EQ(recorder->slot(), 0);
  page->setTester(tester.get());
  openPage();
  ASSERT_TRUE(frameUntil([&] { return page->hasSaved() && stack.size() == 0; }));
  EXPECT_FALSE(page->lastSaveFailed());
  EXPECT_TRUE(storedUsed(0));
  EXPECT_FALSE(storedUsed(7));
  EXPECT_EQ(recorder->state(), AdvCaptureRecorder::kRunning);
  ASSERT_EQ(recorder->list().size(), 1u);
  EXPECT_EQ(recorder->list()[0].name, "lab-0");
  EXPECT_EQ(recorder->list()[0].data, 0);
  EXPECT_EQ(recorder->slot(), 1) << "the next capture goes to the next slot";
  const std::filesystem::path copy = bench.root() / "builds" / "udat_0.bin";
  EXPECT_EQ(testing::readText(copy), testing::readText(database->containerPath()));
}

// A capture that finds no slot row to save with fails once: "save_failed", a level-400 line, nothing
// recorded, and no second try while the same capture stays due.
TEST_F(SavePageOnGui, ACaptureWithoutASelectedRowFailsOnce) {
  openPage();
  page->slotList()->list()->rebuild(0);
  ASSERT_EQ(current(), nullptr);
  const std::unique_ptr<AdvTester> tester = buildingTester();
  page->setTester(tester.get());
  frames(240);
  EXPECT_EQ(dialogIds(), std::vector<std::string>{"save_failed"});
  EXPECT_EQ(errorLines("save page:").size(), 1u);
  EXPECT_EQ(stack.top(), page);
  EXPECT_EQ(page->state(), SavePage::kChoosing);
  EXPECT_EQ(tester->recorder()->state(), AdvCaptureRecorder::kCaptureDue);
  EXPECT_TRUE(tester->recorder()->list().empty());
  EXPECT_FALSE(storedUsed(0));
}

}  // namespace
}  // namespace brisk::game
