/*
 * Checks the joystick reading layer against a controller that SDL simulates, so no hardware is
 * needed. Values written to the virtual pad are read back through readJoystick, with
 * updateJoysticks called between each round of changes and the read that checks it.
 */
#include "platform/window/gamepad.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/window/tests/virtual_controller.h"

namespace platform::window {
namespace {

using platform_test::VirtualController;

class GamepadTest : public ::testing::Test {
protected:
  // The assertion in SetUp keeps a test's body from running when joystick support could not be
  // acquired.
  void SetUp() override { ASSERT_TRUE(acquireJoysticks()); }
  void TearDown() override { releaseJoysticks(); }
};

TEST_F(GamepadTest, NoJoystickReadsAsAbsent) {
  JoystickPosition position;
  EXPECT_FALSE(readJoystick(0, position));
  EXPECT_FALSE(readJoystick(16, position));
  EXPECT_EQ(position.pov, kPovCentred);
}

TEST_F(GamepadTest, ControllerReadsInTheMultimediaShape) {
  VirtualController pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  JoystickPosition rest;
  updateJoysticks();
  ASSERT_TRUE(readJoystick(0, rest));
  EXPECT_EQ(rest.x, 32768u);
  EXPECT_EQ(rest.u, 0u);  // a trigger rests low
  EXPECT_EQ(rest.buttons, 0u);
  EXPECT_EQ(rest.pov, kPovCentred);

  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  // Signed axis values shift up by 32768 into an unsigned range: -16384 arrives as 16384 in z.
  pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, -16384);
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // A virtual trigger's raw axis spans the full range: -16000 is a quarter of the trigger's travel.
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -16000);
  pad.button(SDL_CONTROLLER_BUTTON_X, true);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  pad.button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  updateJoysticks();
  JoystickPosition moved;
  ASSERT_TRUE(readJoystick(0, moved));
  EXPECT_EQ(moved.x, 65535u);
  EXPECT_EQ(moved.y, 0u);
  EXPECT_EQ(moved.z, 16384u);
  EXPECT_EQ(moved.v, 65535u);
  // The raw value works out as -16000 + 32768 = 16768; the bounds leave room for rounding on the
  // way.
  EXPECT_GT(moved.u, 16000u);
  EXPECT_LT(moved.u, 17000u);
  // West, South, right trigger, Start, right stick press.
  EXPECT_EQ(moved.buttons, (1u << 0) | (1u << 1) | (1u << 7) | (1u << 9) | (1u << 11));
  EXPECT_EQ(moved.buttonCount, 5u);
  // Up and right held together give one diagonal, 45 degrees in hundredths.
  EXPECT_EQ(moved.pov, 4500u);

  pad.detach();
  updateJoysticks();
  EXPECT_FALSE(readJoystick(0, moved));
}

}  // namespace
}  // namespace platform::window
