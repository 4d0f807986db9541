#pragma once

#include <cstdint>

namespace platform::window {

// One joystick read in the shape of the Windows multimedia joystick call: six axes 0..65535 (32767
// in the middle), a button bit mask (bit 0 is button 1) and a point-of-view hat in hundredths of a
// degree clockwise from up, kPovCentred when the hat rests.
struct JoystickPosition {
  uint32_t x = 0, y = 0, z = 0, r = 0, u = 0, v = 0;
  uint32_t buttons = 0;
  uint32_t buttonCount = 0;  // buttons held
  uint32_t pov = 0xFFFF;
};

constexpr uint32_t kPovCentred = 0xFFFF;
constexpr int kJoystickIds = 16;

// A game controller reads in one layout: X/Y left stick, Z/R right stick, U/V left/right trigger
// (0 at rest), buttons 1-12 West, South, East, North, left and right shoulder, left and right
// trigger (past half), Back, Start, left and right stick press, and the d-pad as the hat. Other
// joysticks give their first six axes, their buttons and their first hat as they come.

// Starts SDL's joystick and game-controller part once for the process (counted).
bool acquireJoysticks();
void releaseJoysticks();

// Reads joystick `id` (0-15, in the order the system lists them); false when there is none. Any
// thread: the read holds SDL's joystick lock. The thread that pumps events refreshes the values.
bool readJoystick(int id, JoystickPosition& position);

// Refreshes joystick values and arrivals without pumping window events (a program without a
// window, tests).
void updateJoysticks();

}  // namespace platform::window
