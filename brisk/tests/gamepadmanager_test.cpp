/*
 * Drives GamePadManager with scripted keys, mouse events, pad samples and time steps, so that
 * repeat timing, dead zones and button mapping can be checked without a device. Input goes in
 * through onKey, onMouseButton, onMouseMove and feedPad; update then advances time, the tests read
 * the resulting state, and endFrame closes the frame. Cursor and wheel output is caught by a
 * recording host, and clicks made with the pad are followed through the HidSys queue. The last
 * test stores the button mapping in a real database and reads it back after reopening it.
 */
#include "brisk/fw/io/gamepadmanager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/test_support.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/io/hid/hidsys.h"

namespace brisk::fw::io {
namespace {

// Letter keys use their ASCII codes, which is why a case further down can pass 'Q' directly.
constexpr int kW = 87, kA = 65, kD = 68, kEnter = 257, kShift = 340, kControl = 341, kUp = 265;

struct Pad {
  uint8_t buttons[PadState::kRawButtons] = {};
  // Triggers report -1 when untouched, and the manager publishes that as 0.
  float axes[PadState::kAxes] = {0, 0, 0, 0, -1, -1};  // triggers at rest
};

// Stands in for the main frame and records what the manager asks of it. The pointer stays at (40,
// 50) whatever is warped, so recorded steps depend only on the stick and the time, and click
// positions are predictable.
class RecordingHost final : public IGamePadHost {
public:
  void screenSize(int32_t& width, int32_t& height) const override {
    width = 1024;
    height = 600;
  }
  void warpCursor(int32_t dx, int32_t dy) override { warps.push_back({dx, dy}); }
  bool acceptsMouseInput() const override { return true; }
  void pointerPosition(int32_t& x, int32_t& y) const override {
    x = 40;
    y = 50;
  }
  void wheelInput(int32_t step) override { wheel.push_back(step); }

  std::vector<std::pair<int, int>> warps;
  std::vector<int> wheel;
};

class GamePadManagerTest : public ::testing::Test {
protected:
  void SetUp() override { manager.activate(); }

  // One frame as the main frame runs it.
  void frame(float dt, const Pad* pad = nullptr) {
    // The sample must go in before update, which acts on it. Without a pad the frame only lets
    // time pass.
    if (pad) manager.feedPad(0, dt, PadState::kRawButtons, pad->buttons, PadState::kAxes, pad->axes);
    manager.update(dt);
  }
  // Joins the values of all actions that answer, so one number describes the whole set;
  // overlapping values merge, as 128 | 130 gives 130.
  int32_t orOfActions(int32_t (GamePadManager::*evaluate)(const PadAction&) const) const {
    int32_t mask = 0;
    for (int i = 0; i < GamePadManager::kActionCount; ++i) mask |= (manager.*evaluate)(manager.actions()[i]);
    return mask;
  }

  GamePadManager manager;
};

// Input before activation is accepted and ignored. Callers must be ready for a null padState until
// activate has been called.
TEST(GamePadManagerInactive, AnswersNothingUntilActivated) {
  GamePadManager manager;
  Pad pad;
  pad.buttons[0] = 1;
  manager.onKey(kW, true);
  manager.feedPad(0, 0.016f, PadState::kRawButtons, pad.buttons, PadState::kAxes, pad.axes);
  manager.update(0.016f);
  EXPECT_FALSE(manager.isActive());
  EXPECT_EQ(manager.padState(), nullptr);
  EXPECT_EQ(manager.assignButton(0), -1);
}

TEST_F(GamePadManagerTest, HeldKeyRepeatsAfterAQuarterSecondEveryTenth) {
  // Frames of 0.04 s: the first pulse comes with the press, then at 0.28 s and 0.40 s.
  const int slot = keyStateSlot(kW);
  manager.onKey(kW, true);
  // Frame 7 is 0.28 s after the press, the first frame past 0.25 s. The next tenth counts from
  // that pulse, not from 0.25 s, so it falls due at 0.38 s and shows in frame 10 at 0.40 s;
  // counted from 0.25 s it would already show in frame 9.
  std::string pulses, pressed;
  for (int i = 0; i < 12; ++i) {
    frame(0.04f);
    const uint8_t state = manager.keyState()->published[slot];
    EXPECT_TRUE(state & kKeyHeld) << "frame " << i;
    pulses += (state & kKeyRepeat) ? 'R' : '.';
    pressed += (state & kKeyPressed) ? 'P' : '.';
    manager.endFrame();
  }
  EXPECT_EQ(pulses, "R......R..R.");
  EXPECT_EQ(pressed, "P...........");
  manager.onKey(kW, false);
  frame(0.04f);
  // The whole byte is compared: on the release frame neither the held nor the repeat bit may
  // remain, and one frame later nothing does.
  EXPECT_EQ(manager.keyState()->published[slot], kKeyReleased);
  manager.endFrame();
  frame(0.04f);
  EXPECT_EQ(manager.keyState()->published[slot], 0);
}

TEST_F(GamePadManagerTest, DefaultActionsFromKeys) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    // The combined value of the actions the keys trigger: 129 is 128 | 1, 48 is 32 | 16 and 10 is
    // 8 | 2.
    int32_t held;
  } cases[] = {
      {"W", {kW}, 1},
      {"up arrow", {kUp}, 1},
      {"control and W: actions 0 and 8", {kControl, kW}, 129},
      {"control and D", {kControl, kD}, 128 | 130},
      {"shift and enter", {kShift, kEnter}, 48},
      {"A and D", {kA, kD}, 10},
      {"a key no action names", {'Q'}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keys of the previous case were never released; without the reset they would add their
    // actions to this one.
    manager.reset();
    for (int key : c.keys) manager.onKey(key, true);
    frame(0.016f);
    EXPECT_EQ(orOfActions(&GamePadManager::actionHeld), c.held);
    EXPECT_EQ(orOfActions(&GamePadManager::actionPressed), c.held);
    // Reports any key at all, so 'Q' counts although it triggers no action.
    EXPECT_EQ(manager.keyEvent(), !c.keys.empty());
    manager.endFrame();
    frame(0.016f);
    EXPECT_EQ(orOfActions(&GamePadManager::actionPressed), 0);
  }
}

TEST_F(GamePadManagerTest, MouseButtonsAndSticksInActions) {
  PadAction action;
  action.codes[0] = kActionMouseRight;
  action.codes[1] = kActionStick0Negative + 3;  // left stick y, positive
  action.value = 5;
  manager.onMouseButton(1, true);  // right
  frame(0.016f);
  EXPECT_EQ(manager.actionHeld(action), 5);
  EXPECT_EQ(manager.mouseState()->repeat, kMouseRight);

  Pad pad;
  pad.axes[1] = 0.5f;
  // Fed without an update or endFrame, so the mouse press of the last frame is still current. The
  // stick value shows at once: 0.5 becomes 50 in actionHeld, while actionPressed still gives the
  // action's plain value.
  manager.feedPad(0, 0.016f, PadState::kRawButtons, pad.buttons, PadState::kAxes, pad.axes);
  EXPECT_EQ(manager.actionHeld(action), 50);  // the stick's percentage overrides
  EXPECT_EQ(manager.actionPressed(action), 5);
}

TEST_F(GamePadManagerTest, AxesPassTheDeadZoneAndTriggersRestAtZero) {
  struct Case {
    float raw;
    float axis0;
    float trigger;
  } cases[] = {{0.25f, 0.0f, 0.0f}, {0.31f, 0.31f, 0.0f}, {-0.31f, -0.31f, 0.0f}, {1.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    Pad pad;
    pad.axes[0] = c.raw;
    pad.axes[4] = c.raw >= 1.0f ? 1.0f : -1.0f;
    frame(0.016f, &pad);
    // The dead zone ends somewhere between 0.25 and 0.31 on both sides, and values beyond it are
    // not rescaled: 0.31 stays 0.31.
    EXPECT_FLOAT_EQ(manager.padState()->axes[0], c.axis0);
    EXPECT_FLOAT_EQ(manager.padState()->axes[4], c.trigger);
  }
}

TEST_F(GamePadManagerTest, ButtonsReachTheirLogicalBits) {
  struct Case {
    int raw;
    int32_t logical;
  } cases[] = {{0, 0x80}, {1, 0x40}, {2, 0x20}, {3, 0x10}, {4, 0x100}, {7, 0x800},
               {8, 0x4000}, {9, 0x8000}, {10, 0x1000}, {11, 0x2000}, {14, 0x1}, {17, 0x8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    // Clears the released bit left by the previous case, as the comparisons below are exact.
    manager.reset();
    Pad pad;
    pad.buttons[c.raw] = 1;
    frame(0.016f, &pad);
    EXPECT_EQ(manager.padState()->held, c.logical);
    EXPECT_EQ(manager.padState()->pressed, c.logical);
    EXPECT_TRUE(manager.padActive());
    Pad released;
    // The release edge comes from comparing samples, so a second one with the button up is needed.
    frame(0.016f, &released);
    EXPECT_EQ(manager.padState()->released, c.logical);
  }
}

TEST_F(GamePadManagerTest, RollingTheHatKeepsTheRepeatTiming) {
  Pad up;
  up.buttons[14] = 1;
  Pad upRight = up;
  upRight.buttons[15] = 1;
  std::string pulses;
  for (int i = 0; i < 10; ++i) {
    // Right joins while up stays held. The second pulse still comes at frame 7, 0.28 s after the
    // first press; a restart at frame 4 would delay it to frame 11, past the end of the loop.
    frame(0.04f, i < 4 ? &up : &upRight);
    pulses += manager.padState()->repeat ? 'R' : '.';
  }
  // Without the roll rule the change at frame 4 would pulse and restart the quarter second.
  EXPECT_EQ(pulses, "R......R..");
  EXPECT_EQ(manager.padState()->held, 0x3);
}

TEST_F(GamePadManagerTest, LeftStickMovesTheCursorWithAcceleration) {
  RecordingHost host;
  manager.setHost(&host);
  manager.setMousePadMode(true);
  Pad pad;
  pad.axes[0] = 1.0f;
  // Six seconds of full deflection, long enough to reach the top speed.
  for (int i = 0; i < 120; ++i) frame(0.05f, &pad);
  ASSERT_EQ(host.warps.size(), 120u);
  EXPECT_EQ(host.warps.front(), std::make_pair(7, 0));  // 100 * 0.075
  for (size_t i = 1; i < host.warps.size(); ++i) {
    EXPECT_GE(host.warps[i].first, host.warps[i - 1].first);
    // With 1 in z, a step of length 48 has an x of at most about 47.99, which is cut to 47.
    EXPECT_LE(host.warps[i].first, 47);  // a step of length 48, the unit z included
  }
  EXPECT_EQ(host.warps.back(), std::make_pair(47, 0));
  Pad rest;
  // A single frame with the stick at rest is enough to drop the speed gained.
  frame(0.05f, &rest);
  pad.axes[0] = 1.0f;
  frame(0.05f, &pad);
  EXPECT_EQ(host.warps.back(), std::make_pair(7, 0));  // acceleration starts again
}

// Counts the touches the pad's clicks queue.
class TouchCounter final : public hid::IHidSysCallback {
public:
  void onTouchesBegan(const int32_t* x, const int32_t* y, int32_t count) override {
    // Keeps the position of the first touch only, with the number of touches in the call.
    began.push_back({x[0], y[0], count});
  }
  // Counts calls, not fingers: the end of a two-finger touch adds one.
  void onTouchesEnded(const int32_t*, const int32_t*, int32_t) override { ++ended; }
  void onTouchesCancelled(const int32_t*, const int32_t*, int32_t) override {}
  void onTouchesMoved(const int32_t*, const int32_t*, int32_t) override {}
  void onMouseMove(int32_t, int32_t, int32_t) override {}
  void onMouseWheel(float) override {}
  void onMouseEnter() override {}
  void onMouseLeave() override {}
  void onKeyDown(int32_t, int32_t) override {}
  void onKeyUp(int32_t, int32_t) override {}
  void onChar(int32_t) override {}
  std::vector<std::vector<int>> began;
  int ended = 0;
};

TEST_F(GamePadManagerTest, MousePadModeClicksAndTurnsTheWheel) {
  hid::HidSys* hid = hid::HidSys::create();
  TouchCounter touches;
  hid->addCallback(&touches);
  RecordingHost host;
  manager.setHost(&host);
  manager.setMousePadMode(true);
  Pad pad;
  pad.buttons[1] = 1;   // logical 0x40: right click
  pad.axes[3] = -1.0f;  // right stick up: wheel
  frame(0.016f, &pad);
  EXPECT_EQ(host.wheel, std::vector<int>{-1});
  EXPECT_EQ(manager.mouseState()->held, kMouseRight);
  Pad released;
  frame(0.016f, &released);
  // Touches are queued by the clicks and delivered here, so the press and the release of the two
  // frames above arrive in one update.
  hid->update();
  // A right click is a two-finger touch around the pointer.
  EXPECT_EQ(touches.began, (std::vector<std::vector<int>>{{39, 49, 2}}));
  EXPECT_EQ(touches.ended, 1);
  EXPECT_EQ(manager.mouseState()->held, 0);
  // Destroyed while the callback object registered above is still alive.
  hid::HidSys::destroy();
}

TEST_F(GamePadManagerTest, AutomaticSwitchBetweenPadAndMouse) {
  manager.setAutoSwitch(true);
  manager.setMousePadMode(true);
  // The steps share one manager, and each starts from the mode the one before left, so their order
  // matters.
  struct Step {
    const char* name;
    int raw;  // raw button pressed this frame (-1: none)
    bool moveMouse;
    bool mode;
  } steps[] = {
      {"face button keeps the mode", 0, false, true},
      {"d-pad leaves it", 14, false, false},
      {"moving the mouse enters again", -1, true, true},
      {"shoulder button leaves it", 4, false, false},
  };
  int x = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Pad pad;
    if (s.raw >= 0) pad.buttons[s.raw] = 1;
    manager.feedPad(0, 0.016f, PadState::kRawButtons, pad.buttons, PadState::kAxes, pad.axes);
    if (s.moveMouse) manager.onMouseMove(x += 10, 0);
    manager.update(0.016f);
    manager.endFrame();
    // The button is let go after the frame is closed, so that the next step starts with nothing
    // held.
    Pad released;
    manager.feedPad(0, 0.016f, PadState::kRawButtons, released.buttons, PadState::kAxes, released.axes);
    EXPECT_EQ(manager.mousePadMode(), s.mode);
  }
}

TEST_F(GamePadManagerTest, AssignButtonSwapsTheRawIndex) {
  Pad pad;
  pad.buttons[3] = 1;
  frame(0.016f, &pad);
  // Answers the raw index of the one button held, here 3. Entries 7 and 3 then trade places, so no
  // raw button is lost or mapped twice.
  EXPECT_EQ(manager.assignButton(7), 3);
  EXPECT_EQ(manager.padState()->buttonMap[7], 3);
  EXPECT_EQ(manager.padState()->buttonMap[3], 7);

  // Assignment needs exactly one held button outside the hat; otherwise it answers -1.
  struct Refusal {
    const char* name;
    std::vector<int> held;
  } refusals[] = {{"nothing held", {}}, {"two held", {0, 1}}, {"the hat", {15}}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    Pad held;
    for (int i : r.held) held.buttons[i] = 1;
    frame(0.016f, &held);
    EXPECT_EQ(manager.assignButton(0), -1);
  }
}

TEST_F(GamePadManagerTest, DisconnectClearsThePad) {
  Pad pad;
  pad.buttons[0] = 1;
  pad.axes[0] = 1.0f;
  frame(0.016f, &pad);
  ASSERT_TRUE(manager.padState()->connected);
  // Takes effect without another update, so a button held while the pad is unplugged does not stay
  // down.
  manager.disconnectPad();
  EXPECT_FALSE(manager.padState()->connected);
  EXPECT_EQ(manager.padState()->held, 0);
  EXPECT_EQ(manager.padState()->axes[0], 0.0f);
}

TEST_F(GamePadManagerTest, PadTypeOneSwapsAxesAndMakesTriggerButtons) {
  manager.initMapping(1);
  Pad pad;
  pad.axes[2] = -0.8f;  // read as axis 4, negated: a trigger past half
  frame(0.016f, &pad);
  EXPECT_FLOAT_EQ(manager.padState()->axes[4], 0.8f);
  // No raw button is down in this sample, so the bit can come only from the trigger axis.
  EXPECT_TRUE(manager.padState()->rawHeld & (1 << 15));
}

// The stored mapping lives in the system data of the real save service.
TEST(GamePadMapping, StoredButtonMapIsAppliedAndSavedBack) {
  platform_test::TempFolder folder;
  db::Database::create();
  db::Database& database = *db::Database::instance();
  // Opening proceeds in steps: open is called until it reports success, at most ten times, and the
  // loop needs no body.
  for (int step = 0; step < 10 && !database.open(folder.path()); ++step) {
  }
  // Entry 0 takes raw 5, entry 1 keeps its own (255), entry 2 names raw 18 (damaged: ignored).
  database.setInteger(db::Database::kSystemArea, "sys_game_pad_button_index_0", int64_t(0xFFFFFFFFFF12FF05ull));
  database.setInteger(db::Database::kSystemArea, "sys_game_pad_name", 2);

  GamePadManager manager;
  manager.activate();
  manager.initMapping(3);
  const PadState& pad = *manager.padState();
  // The stored type 2 wins over the 3 passed to initMapping.
  EXPECT_EQ(pad.type, 2);
  EXPECT_EQ(pad.buttonMap[0], 5);
  EXPECT_EQ(pad.buttonMap[1], 1);
  EXPECT_EQ(pad.buttonMap[2], 2);
  EXPECT_EQ(pad.buttonMap[17], 17);

  manager.saveMapping();
  // Entries are written back with their real indices, so the 255 of entry 1 becomes 1 and the
  // ignored 18 of entry 2 becomes 2.
  EXPECT_EQ(database.getInteger(db::Database::kSystemArea, "sys_game_pad_button_index_0", 0),
            int64_t(0x0706050403020105ull));
  // Eight entries fit in one value, so the third holds only entries 16 (0x10) and 17 (0x11).
  EXPECT_EQ(database.getInteger(db::Database::kSystemArea, "sys_game_pad_button_index_2", 0), 0x1110);
  while (!database.close()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // A fresh start reads what was saved.
  for (int step = 0; step < 10 && !database.open(folder.path()); ++step) {
  }
  // The system area is loaded and waited for before the new manager reads its mapping from it.
  const int request = database.requestLoad(db::Database::kSystemArea, -1);
  while (database.result(request) == db::Database::kResultPending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  GamePadManager restarted;
  restarted.activate();
  restarted.initMapping(3);
  // Entry 0 would be 0 by default, so 5 shows that the mapping came from storage.
  EXPECT_EQ(restarted.padState()->buttonMap[0], 5);
  while (!database.close()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  db::Database::destroy();
}

}  // namespace
}  // namespace brisk::fw::io
