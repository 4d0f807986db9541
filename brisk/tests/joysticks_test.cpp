#include "brisk/fw/platform/tov/joysticks.h"

#include <gtest/gtest.h>

#include "platform/window/tests/virtual_controller.h"
#include "brisk/fw/io/gamepadmanager.h"

namespace brisk::fw {
namespace {

TEST(Joysticks, HatDirectionsAndAxesInThePadShape) {
  struct Case {
    uint32_t pov;
    uint8_t up, right, down, left;
  } cases[] = {{platform::window::kPovCentred, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {4500, 1, 1, 0, 0},
               {9000, 0, 1, 0, 0}, {18000, 0, 0, 1, 0}, {27000, 0, 0, 0, 1}, {31500, 1, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pov);
    platform::window::JoystickPosition position;
    position.pov = c.pov;
    position.buttons = 0x801;  // buttons 1 and 12
    position.x = 65535;
    position.y = 32767;
    uint8_t buttons[18];
    float axes[6];
    joystickToPad(position, buttons, axes);
    EXPECT_EQ(buttons[14], c.up);
    EXPECT_EQ(buttons[15], c.right);
    EXPECT_EQ(buttons[16], c.down);
    EXPECT_EQ(buttons[17], c.left);
    EXPECT_EQ(buttons[0], 1);
    EXPECT_EQ(buttons[11], 1);
    EXPECT_EQ(buttons[1], 0);
    EXPECT_FLOAT_EQ(axes[0], 1.0f);
    EXPECT_FLOAT_EQ(axes[1], 0.0f);
  }
}

// A virtual controller read by the window layer, through the poll into an activated pad manager.
TEST(Joysticks, VirtualControllerDrivesThePadManager) {
  ASSERT_TRUE(platform::window::acquireJoysticks());
  io::GamePadManager* manager = io::GamePadManager::create();
  manager->activate();
  {
    platform_test::VirtualController pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    pad.button(SDL_CONTROLLER_BUTTON_A, true);        // South: raw 1, pad bit 0x40
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);  // the hat: pad bit 0x01
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    platform::window::updateJoysticks();
    pollJoysticks(0.016f);

    const io::PadState& state = *manager->padState();
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.held, 0x41);
    EXPECT_EQ(state.pressed, 0x41);
    EXPECT_NEAR(state.axes[0], -1.0f, 1e-4f);  // the low end lies 1/32768 short of -1
    EXPECT_EQ(state.axes[4], 0.0f);  // triggers rest at 0
    io::PadAction confirm;
    confirm.codes[0] = io::kActionPadBit0 + 6;
    confirm.codes[1] = io::kActionStick0Negative;  // left stick pushed left
    confirm.value = 32;
    EXPECT_EQ(manager->actionPressed(confirm), 32);
    EXPECT_EQ(manager->actionHeld(confirm), -99);

    pad.detach();
    platform::window::updateJoysticks();
    pollJoysticks(0.016f);
    EXPECT_FALSE(state.connected);
    EXPECT_EQ(state.held, 0);
    EXPECT_EQ(state.axes[0], 0.0f);
  }
  io::GamePadManager::release();
  platform::window::releaseJoysticks();
}

}  // namespace
}  // namespace brisk::fw
