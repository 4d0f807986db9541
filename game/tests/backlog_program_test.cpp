// The backlog as a new user meets it at the end of the demo: the real program run in this process from
// a fresh start on an English system, the title's "new" chosen, demo01 skipped through to demo02 (the
// first answer taken), demo02 read on with a click on each page up to its last line, Mio's "I can see a
// rainbow. \kSee you tomorrow.", which stands at its key-wait stop with its first sentence shown; then
// Left opens the backlog. Its last row holds the whole line, the part after the stop too (the message
// went into the backlog whole when it was taken); demo01's long lines wrap onto a second line inside
// their row's frame, and no row's frame runs into the next. A click on Ren's voiced row replays its
// voice and lights the row as drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "brisk/tests/program_screen.h"
#include "game/app/gameapplication.h"
#include "game/tests/demo_start_director.h"
#include "game/tests/fresh_start_support.h"
#include "gui/layout/keyframetimeline.h"
#include "game/menus/ingamescreens.h"
#include "gui/nodes/guinode.h"
#include "game/player/adv_player.h"
#include "game/tests/program_run_support.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_command.h"

namespace brisk::game {
namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr int32_t kLeftKey = 263;
// Frames for the panel to slide in and its rows to settle; frames from the click to the frame compared.
constexpr int kSettleFrames = 40, kLitFrames = 6;
constexpr int kLastLine = 10;

using Box = std::array<float, 4>;

// What a row showed: its line, the frames of its drawn frame (the first nine-grid below the row), its
// text and its touch area, in window pixels.
struct Row {
  std::string line;
  bool voiced = false;
  Box frame{}, text{}, touch{};
};

mk::gui::GuiNode* firstFrameBelow(mk::gui::GuiNode* node) {
  for (mk::gui::GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child->asNineGridNode() != nullptr) return child;
    if (mk::gui::GuiNode* found = firstFrameBelow(child)) return found;
  }
  return nullptr;
}

Box boundsOf(const mk::gui::GuiNode* node) { return node != nullptr ? *node->getBounds() : Box{}; }

// The mean brightness (r + g + b) of the frame's pixels inside the box.
double meanBrightness(const fw::testing::ScreenFrame& frame, const Box& box) {
  double sum = 0.0;
  int count = 0;
  for (int y = std::max(0, int(box[1])); y < std::min(int(frame.height), int(box[3])); ++y)
    for (int x = std::max(0, int(box[0])); x < std::min(int(frame.width), int(box[2])); ++x) {
      const std::array<int, 3> pixel = fw::testing::screenPixel(frame, x, y);
      sum += pixel[0] + pixel[1] + pixel[2];
      ++count;
    }
  return count > 0 ? sum / count : 0.0;
}

TEST(BacklogProgram, RowsHoldWholeLinesInsideTheirFramesAndAVoicedRowClickedLightsAsItsVoicePlays) {
  FreshStart start("C.UTF-8");
  start.prepare(kWidth, kHeight);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(fw::getApplication(), &Application::instance());
  std::atomic<bool> done{false};
  testing::Demo02Reader reader;
  int step = 0, wait = 0;
  bool atStop = false, backlogShown = false;
  std::vector<Row> rows;
  int voicedRow = -1;
  size_t voicesPlaying = 0;
  std::string labelAfter;
  double before = 0.0, after = 0.0;
  fw::testing::ScreenFrame frame;
  testing::DemoStartDirector director(kWidth, kHeight, [&](AdventureView& view) {
    if (done || (wait > 0 && --wait > 0)) return;
    AdvPlayer& player = *view.player();
    BacklogPanel& backlog = view.menuPage()->backlogScreen()->backlog();
    switch (step) {
      case 0: {
        if (!reader.inDemo02(player)) return;
        const bool lastLine = player.currentMessage != nullptr && player.currentMessage->line == kLastLine;
        if (!lastLine) {
          reader.clickEachPage(player, kWidth, kHeight);
          return;
        }
        if (!player.isWaitingForReader()) return;
        const AdvMessagePresenter* presenter = view.messageWindow()->presenter.get();
        atStop = presenter != nullptr && presenter->isAtKeyWait();
        testing::pressKey(kLeftKey);
        wait = kSettleFrames;
        ++step;
        return;
      }
      case 1: {
        backlogShown = backlog.isShownIdle();
        for (int index = 0; index < backlog.list().itemCount(); ++index) {
          auto* item = dynamic_cast<BacklogItem*>(backlog.list().itemAt(index));
          mk::gui::GuiNode* node =
              item != nullptr ? testing::shownNode(*item, view.menuPage()->backlogScreen()) : nullptr;
          if (node == nullptr) continue;
          Row row;
          row.line = item->line();
          row.voiced = !item->voices().empty();
          row.frame = boundsOf(firstFrameBelow(node));
          row.text = boundsOf(node->findByName(nutmeg::NmQID("text")));
          row.touch = boundsOf(node->findByName(nutmeg::NmQID("itemcol")));
          if (row.voiced) voicedRow = int(rows.size());
          rows.push_back(row);
        }
        if (voicedRow < 0 || !fw::testing::readBackBuffer(frame)) {
          done = true;
          return;
        }
        before = meanBrightness(frame, rows[size_t(voicedRow)].frame);
        const Box& touch = rows[size_t(voicedRow)].touch;
        testing::clickAt(int32_t((touch[0] + touch[2]) / 2), int32_t((touch[1] + touch[3]) / 2));
        wait = kLitFrames;
        ++step;
        return;
      }
      default: {
        if (fw::testing::readBackBuffer(frame)) after = meanBrightness(frame, rows[size_t(voicedRow)].frame);
        voicesPlaying = backlog.list().voices().size();
        auto* item = dynamic_cast<BacklogItem*>(backlog.list().itemAt(voicedRow));
        mk::gui::GuiNode* node =
            item != nullptr ? testing::shownNode(*item, view.menuPage()->backlogScreen()) : nullptr;
        const mk::gui::KeyFrameTimeline* timeline = node != nullptr ? node->getTimeline() : nullptr;
        if (timeline != nullptr && timeline->isPlaying()) labelAfter = timeline->getLabel().text;
        done = true;
        return;
      }
    }
  });
  EXPECT_EQ(director.run("the backlog was seen; the main frame's finalise never finished",
                         "demo02's last line and its backlog were never reached", [&done] { return done.load(); }),
            fw::kExitOk);
  ASSERT_TRUE(done.load());
  EXPECT_TRUE(atStop) << "the last line stood at its key-wait stop, its second sentence not shown";
  ASSERT_TRUE(backlogShown);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows.back().line, "【Mio】I can see a rainbow. See you tomorrow.")
      << "a message goes into the backlog whole when it is taken";
  const auto height = [](const Box& box) { return box[3] - box[1]; };
  float lineHeight = height(rows.front().text);
  for (const Row& row : rows) lineHeight = std::min(lineHeight, height(row.text));
  const auto wraps = [&](const Row& row) { return height(row.text) > 1.5f * lineHeight; };
  EXPECT_GE(std::count_if(rows.begin(), rows.end(), wraps), 2) << "demo01's long lines wrap onto a second line";
  for (size_t index = 0; index < rows.size(); ++index) {
    const Row& row = rows[index];
    EXPECT_LE(row.frame[1], row.text[1]) << row.line;
    EXPECT_GE(row.frame[3], row.text[3]) << row.line << ": its text runs across the frame's bottom";
    EXPECT_EQ(row.touch, row.frame) << row.line << ": the touch area is the frame";
    if (index > 0) {
      EXPECT_GE(row.frame[1], rows[index - 1].frame[3]) << row.line << " and the row above overlap";
    }
  }
  ASSERT_GE(voicedRow, 0) << "no voiced row";
  EXPECT_EQ(voicesPlaying, 1u) << "the row's voice replays";
  EXPECT_EQ(labelAfter, "play_st");
  EXPECT_GT(after, before + 30.0) << "the clicked row does not light";
}

}  // namespace
}  // namespace brisk::game
