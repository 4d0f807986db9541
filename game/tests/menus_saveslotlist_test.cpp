// The save and load slot lists over the real GUI (the fixture "slots" layout: a list of rows with a
// number and a thumbnail, the chapter, date and text beside it, the counts and a "nodata" mark), the
// real save service in a temporary folder and a windowless engine for the thumbnails; clicks through
// the HID queue. Also the size texts a stored thumbnail may carry.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/test_support.h"
#include "game/app/savejob.h"
#include "brisk/fw/db/database.h"
#include "game/menus/saveslotlist.h"
#include "game/menus/uiscreenviewer.h"
#include "game/tests/menus_input_fixture.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nodes/textnode.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/save/saveslotindex.h"
#include "game/save/saveslotwriter.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {
namespace {

using fw::db::Database;
using mk::gui::GuiNode;
using namespace std::chrono_literals;

TEST(SaveSlotThumbnailSize, OnlyAnExactSizeTextOfPixelsThatFitIsTaken) {
  const struct {
    const char* text;
    uint64_t bytes;
    bool taken;
    int32_t width, height;
  } rows[] = {
      {"512,300", 614400, true, 512, 300},
      {"1,1", 4, true, 1, 1},
      {"4096,4096", 4096ull * 4096 * 4, true, 4096, 4096},
      {"", 614400, true, 512, 300},
      {"", 512 * 288 * 4, false, 0, 0},   // not the 512 x 288 that would crop
      {"", 614404, false, 0, 0},
      {"512,300", 614399, false, 0, 0},   // fewer pixels than the size says
      {"512,300", 614404, false, 0, 0},   // more
      {"512,300 ", 614400, false, 0, 0},  // anything after the size
      {"512,300x", 614400, false, 0, 0},
      {" 512,300", 614400, false, 0, 0},
      {"512, 300", 614400, false, 0, 0},
      {"+512,300", 614400, false, 0, 0},
      {"512,-300", 614400, false, 0, 0},
      {"0,300", 0, false, 0, 0},
      {"4097,1", 4097 * 4, false, 0, 0},
      {"65536,65536", 0, false, 0, 0},          // 32-bit sizes would wrap to 0 bytes
      {"2147483647,2147483647", 4, false, 0, 0},
      {"99999999999,1", 4, false, 0, 0},
      {"512", 614400, false, 0, 0},
      {"512,", 614400, false, 0, 0},
      {",300", 614400, false, 0, 0},
      {"512,300,1", 614400, false, 0, 0},
  };
  for (const auto& row : rows) {
    int32_t width = -1, height = -1;
    EXPECT_EQ(readThumbnailSize(row.text, row.bytes, width, height), row.taken) << '"' << row.text << '"';
    if (row.taken) {
      EXPECT_EQ(width, row.width) << row.text;
      EXPECT_EQ(height, row.height) << row.text;
    } else {
      EXPECT_EQ(width, -1) << row.text;
    }
  }
  // A text that fills its 128 bytes without an end is read no further.
  char full[128];
  std::memset(full, '1', sizeof full);
  int32_t width = 0, height = 0;
  EXPECT_FALSE(readThumbnailSize(full, 614400, width, height));
}

// A 1280 x 750 picture of one colour.
std::vector<uint8_t> plainScreen(uint8_t red) {
  std::vector<uint8_t> pixels(UiScreenViewer::kTextureBytes);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = red;
    pixels[i + 3] = 0xff;
  }
  return pixels;
}

class SlotListsOnGui : public ControlsOnGui {
protected:
  void SetUp() override {
    ControlsOnGui::SetUp();
    Database::create();
    database = Database::instance();
    for (int step = 0; step < 10 && !database->open(folder.path()); ++step) {
    }
  }
  void TearDown() override {
    host.target = nullptr;
    slots.reset();
    const auto start = std::chrono::steady_clock::now();
    while (!database->close() && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(1ms);
    Database::destroy();
    ControlsOnGui::TearDown();
  }
  // Saves the slots as the save page does, the last one last.
  void save(std::initializer_list<int> numbers) {
    SaveSlotSources sources;
    sources.jobs = &jobs;
    sources.systemData = &system;
    sources.clockMs = [] { return int64_t(1797672600000); };
    sources.readScreen = [] { return plainScreen(0xc0); };
    SaveSlotWriter writer(sources);
    SaveSlotIndex index;
    for (int slot : numbers) {
      ASSERT_TRUE(writer.start(slot, &index));
      for (int frame = 0; frame < 5000 && writer.isBusy(); ++frame) {
        writer.step();
        jobs.step();
        std::this_thread::sleep_for(1ms);
      }
      ASSERT_FALSE(writer.hasFailed()) << slot;
    }
  }
  // The list on the screen, reloaded, until it has loaded and shown its details.
  void showList(bool loadMode) {
    host.target = nullptr;
    slots.reset();
    if (menu == nullptr) menu = open("slots");
    ASSERT_NE(menu, nullptr);
    slots = std::make_unique<SaveSlotList>(loadMode);
    slots->setSaveServices(&jobs, &system);
    slots->bindInMenu(menu, "main");
    host.target = slots.get();
    slots->reload();
    for (int i = 0; i < 5000 && slots->state() != SaveSlotList::kIdle; ++i) step();
    ASSERT_EQ(slots->state(), SaveSlotList::kIdle);
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      frame();
      jobs.step();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
  SaveSlotItem* item(int32_t row) const { return dynamic_cast<SaveSlotItem*>(slots->list()->itemAt(row)); }
  std::string text(const char* name) const { return nodeNamed(menu, name)->asTextNode()->getText(); }
  std::string number(GuiNode* node) const { return node->asNumericalNode()->text(); }
  std::string number(const char* name) const { return number(nodeNamed(menu, name)); }

  testing::TempDataRoot data;
  testing::EngineInstance engine{data};
  platform_test::TempFolder folder;
  platform_test::ScopedEnv zone{"TZ", "Asia/Tokyo"};
  Database* database = nullptr;
  SaveJobList jobs;
  SystemDataJob system;
  mk::gui::GuiMenu* menu = nullptr;
  std::unique_ptr<SaveSlotList> slots;
};

TEST_F(SlotListsOnGui, TheLoadListShowsTheUsedSlotsAndSelectsTheLastSaved) {
  save({3, 7});
  ASSERT_EQ(system.lastSave(), 7);
  showList(true);
  ASSERT_EQ(slots->list()->itemCount(), 2);
  EXPECT_EQ(item(0)->slot(), 3);
  EXPECT_EQ(item(1)->slot(), 7);
  EXPECT_EQ(slots->list()->currentIndex(), 1);
  EXPECT_EQ(number("count"), "2");
  EXPECT_EQ(number("max"), "50");
  EXPECT_FALSE(nodeNamed(menu, "nodata")->isVisible());
  // The rows number their slots from 1; the details are the current slot's.
  EXPECT_EQ(number(item(0)->numberPart().nodeAt(0)), "4");
  EXPECT_EQ(number(item(1)->numberPart().nodeAt(0)), "8");
  EXPECT_EQ(text("date"), "2026/12/19 18:30:00");
  EXPECT_EQ(text("chapter"), "") << "no UI text names the empty script";

  // A click on the first row decides slot 3, and the row becomes the current one with its details.
  EXPECT_FALSE(slots->isDecisionPending());
  click(100, 90);
  ASSERT_TRUE(slots->isDecisionPending());
  EXPECT_EQ(slots->decidedSlot(), 3);
  EXPECT_EQ(slots->list()->currentIndex(), 0);
  slots->clearDecision();
  EXPECT_FALSE(slots->isDecisionPending());
}

TEST_F(SlotListsOnGui, TheLoadListShowsASaveInTheLastSlot) {
  save({0, 49});
  showList(true);
  ASSERT_EQ(slots->list()->itemCount(), 2);
  EXPECT_EQ(item(0)->slot(), 0);
  EXPECT_EQ(item(1)->slot(), 49);
  EXPECT_EQ(number(item(1)->numberPart().nodeAt(0)), "50");
  EXPECT_EQ(slots->list()->currentIndex(), 1);
  EXPECT_EQ(text("date"), "2026/12/19 18:30:00");
}

TEST_F(SlotListsOnGui, TheSaveListShowsEverySlotFromOne) {
  save({3, 7});
  showList(false);
  ASSERT_EQ(slots->list()->itemCount(), 50);
  EXPECT_EQ(slots->list()->currentIndex(), 7);
  EXPECT_EQ(number("count"), "2");
  EXPECT_EQ(number(item(0)->numberPart().nodeAt(0)), "1");
  EXPECT_EQ(number(item(49)->numberPart().nodeAt(0)), "50");
  EXPECT_EQ(item(7)->used(), 1);
  EXPECT_EQ(item(8)->used(), 0);
  EXPECT_EQ(text("date"), "2026/12/19 18:30:00");
  // The list opens scrolled to the last saved slot's row, so that slot 1's row is above its window.
  {
    const std::array<float, 4> window = *slots->list()->nodeAt(0)->getBounds();
    const auto rowBox = [&](int32_t row) { return *item(row)->nodeAt(0)->getBounds(); };
    EXPECT_GE(rowBox(7)[1], window[1]);
    EXPECT_LE(rowBox(7)[3], window[3]);
    ASSERT_NE(item(0), nullptr);
    EXPECT_LE(rowBox(0)[3], window[1]);
  }
  // The current row moved to an empty slot: its details are empty.
  slots->list()->setCurrentIndex(8);
  step();
  EXPECT_EQ(text("date"), "");
  // A last-saved slot past the slots selects the last one.
  system.setLastSave(60);
  showList(false);
  EXPECT_EQ(slots->list()->currentIndex(), 49);
}

// The save list scrolls by the wheel while the pointer is over it, by three quarters of a row a
// notch (its wheel step, set from its row), whether the pointer rests on a row or between rows; with
// the pointer elsewhere the wheel moves nothing.
TEST_F(SlotListsOnGui, TheSaveListScrollsByTheWheelOnlyUnderThePointer) {
  save({20});
  showList(false);
  const auto rowTop = [&] { return (*item(0)->nodeAt(0)->getBounds())[1]; };
  const float rowHeight = (*item(0)->nodeAt(0)->getBounds())[3] - rowTop();
  ASSERT_GT(rowHeight, 0.0f);
  const float notch = 0.75f * rowHeight;
  const std::array<float, 4> window = *slots->list()->nodeAt(0)->getBounds();
  const int32_t inX = int32_t(window[0] + 20), inY = int32_t((window[1] + window[3]) / 2);
  const struct Row {
    const char* what;
    int32_t x, y;
    float notches;
    bool moves;
  } rows[] = {
      {"a notch up over a row", inX, inY, 1.0f, true},
      {"two notches down over a row", inX, inY, -2.0f, true},
      {"a notch up outside the list", int32_t(window[2] + 200), inY, 1.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    moveTo(row.x, row.y);
    step(2);
    const float before = rowTop();
    hid->pushWheel(row.notches);
    step(2);
    EXPECT_NEAR(rowTop() - before, row.moves ? row.notches * notch : 0.0f, 0.5f);
  }
}

TEST_F(SlotListsOnGui, WithNothingSavedTheLoadListShowsNoData) {
  showList(true);
  EXPECT_EQ(slots->list()->itemCount(), 0);
  EXPECT_TRUE(nodeNamed(menu, "nodata")->isVisible());
  EXPECT_EQ(number("count"), "0");
  showList(false);
  EXPECT_EQ(slots->list()->itemCount(), 50);
  EXPECT_EQ(slots->list()->currentIndex(), 0);
}

TEST_F(SlotListsOnGui, AUsedSlotsThumbnailLoadsAndFadesIn) {
  save({2});
  showList(false);
  SaveSlotItem* saved = item(2);
  SaveSlotItem* empty = item(3);
  ASSERT_TRUE(saved != nullptr && empty != nullptr);
  for (int i = 0; i < 2000 && saved->thumbnailState() != SaveSlotItem::kShown; ++i) step();
  ASSERT_EQ(saved->thumbnailState(), SaveSlotItem::kShown);
  ASSERT_NE(saved->texture(), nullptr);
  const zvkTextureDesc* desc = zvkGetTextureDesc(saved->texture());
  EXPECT_EQ(desc->extent.width, 512u);
  EXPECT_EQ(desc->extent.height, 300u);
  GuiNode* thumb = saved->thumbnailPart().nodeAt(0);
  ASSERT_NE(thumb, nullptr);
  EXPECT_FLOAT_EQ(thumb->getAlpha(), 1.0f);
  EXPECT_EQ(thumb->asImageNode()->textureHandle(), int64_t(reinterpret_cast<uintptr_t>(saved->texture())));
  // The pixels are the saved ones.
  std::vector<uint8_t> pixels(512 * 300 * 4);
  const zvkTextureSubresource layer{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{512, 300, 1};
  ASSERT_EQ(zvkReadTexture(saved->texture(), &layer, &origin, &extent, uint32_t(pixels.size()), pixels.data()),
            zvkSUCCESS);
  EXPECT_EQ(pixels[0], 0xc0);
  EXPECT_EQ(pixels[pixels.size() - 4], 0xc0);
  // An empty slot has none.
  EXPECT_EQ(empty->thumbnailState(), SaveSlotItem::kNone);
  EXPECT_EQ(empty->texture(), nullptr);

  // Saved for the first time while the list shows it: the refreshed row gets its picture.
  slots->list()->setCurrentIndex(3);
  step();
  save({3});
  slots->list()->refreshCurrent();
  for (int i = 0; i < 2000 && empty->thumbnailState() != SaveSlotItem::kShown; ++i) step();
  EXPECT_EQ(empty->thumbnailState(), SaveSlotItem::kShown);
  EXPECT_NE(empty->texture(), nullptr);
}

TEST_F(SlotListsOnGui, ReleaseDropsTheItemsAndTheIndex) {
  save({1});
  showList(true);
  ASSERT_EQ(slots->list()->itemCount(), 1);
  slots->release();
  EXPECT_EQ(slots->list()->itemCount(), 0);
  EXPECT_EQ(slots->slotIndex(), nullptr);
  EXPECT_EQ(slots->state(), SaveSlotList::kIdle);
}

}  // namespace
}  // namespace brisk::game
