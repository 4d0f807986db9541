#pragma once

#include <cstdint>

#include "platform/window/gamepad.h"

namespace brisk::fw {

// A joystick reading as the pad manager takes it: 18 buttons (0-11 buttons 1-12, 12 and 13 unused,
// 14-17 hat up, right, down, left) and six axes X, Y, Z, R, U, V in -1..1.
void joystickToPad(const platform::window::JoystickPosition& position, uint8_t buttons[18], float axes[6]);

// Once per frame step on the render thread: every joystick id is read and, while the gate is open,
// handed to the game pad manager; joystick 0 gone clears the manager's pad.
void pollJoysticks(float dt);

// The main frame's gate for pad input (no waiting state, input not locked); open when none is set.
using PadInputGate = bool (*)();
void setPadInputGate(PadInputGate gate);

}  // namespace brisk::fw
