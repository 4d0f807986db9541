#include "brisk/fw/io/keystatetable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace brisk::fw::io {
namespace {

constexpr int kA = 65, kLeftShift = 340, kRightShift = 344;

// One frame as the pad manager runs it: repeat step and publication, then the end of frame.
void frame(KeyStateTable& table, float dt) {
  table.update(dt);
  table.endFrame();
}

TEST(KeyStateTable, NewTableHoldsItsDefaults) {
  const KeyStateTable table;
  for (int slot = 0; slot < kKeySlotCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(table.published[slot], 0);
    EXPECT_EQ(table.live[slot], 0);
    EXPECT_EQ(table.lastHeld[slot], 0);
    EXPECT_EQ(table.repeat[slot].initialDelay, 0.25f);
    EXPECT_EQ(table.repeat[slot].repeatInterval, 0.1f);
    EXPECT_EQ(table.repeat[slot].countdown, 0.0f);
  }
  EXPECT_EQ(table.publishedActivity, 0);
  EXPECT_EQ(table.liveActivity, 0);
}

TEST(KeyStateTable, PressAndReleaseBetweenUpdatesPublishBothEdgesWithoutPulse) {
  KeyStateTable table;
  const int slot = keyStateSlot(kA);
  table.onKey(kA, true);
  table.onKey(kA, false);
  table.update(0.016f);
  EXPECT_EQ(table.published[slot], kKeyPressed | kKeyReleased);
  EXPECT_EQ(table.publishedActivity, 1);
}

TEST(KeyStateTable, SecondPressWhileHeldRestartsTheRepeat) {
  KeyStateTable table;
  const int slot = keyStateSlot(kA);
  table.onKey(kA, true);
  std::string pulses;
  for (int i = 0; i < 4; ++i) {
    frame(table, 0.04f);
    pulses += (table.published[slot] & kKeyRepeat) ? 'R' : '.';
  }
  table.onKey(kA, true);  // the system's own key repeat
  for (int i = 0; i < 8; ++i) {
    frame(table, 0.04f);
    EXPECT_FALSE(table.published[slot] & kKeyPressed) << i;
    pulses += (table.published[slot] & kKeyRepeat) ? 'R' : '.';
  }
  // A pulse at once, then the full initial delay again (seven steps of 0.04 s).
  EXPECT_EQ(pulses, "R...R......R");
}

TEST(KeyStateTable, UnmappedCodesChangeNothing) {
  for (int code : {283, 351, 1000, -1, 0, 19, 127}) {
    SCOPED_TRACE(code);
    KeyStateTable table;
    table.onKey(code, true);
    const KeyStateTable untouched;
    EXPECT_EQ(std::memcmp(table.live, untouched.live, sizeof table.live), 0);
    EXPECT_EQ(table.liveActivity, 0);
    table.update(0.016f);
    EXPECT_EQ(std::memcmp(table.published, untouched.published, sizeof table.published), 0);
    EXPECT_EQ(table.publishedActivity, 0);
  }
}

TEST(KeyStateTable, LeftAndRightShiftShareOneSlot) {
  KeyStateTable table;
  const int slot = keyStateSlot(kLeftShift);
  ASSERT_EQ(slot, 4);
  ASSERT_EQ(keyStateSlot(kRightShift), 4);
  table.onKey(kLeftShift, true);
  table.onKey(kRightShift, true);
  frame(table, 0.016f);
  EXPECT_TRUE(table.published[slot] & kKeyHeld);
  table.onKey(kRightShift, false);  // releasing either key releases the slot
  table.update(0.016f);
  EXPECT_FALSE(table.published[slot] & kKeyHeld);
  EXPECT_TRUE(table.published[slot] & kKeyReleased);
}

}  // namespace
}  // namespace brisk::fw::io
