/*
 * Reads joysticks and game controllers through SDL and reports both in one layout of six axes, a
 * button mask and a direction. Callers first take a share in the SDL subsystems, then update and
 * read, and finally give the share back; the last one to leave closes the devices. Devices are
 * opened on the first read of an id and kept for later reads. One mutex guards the user count and
 * the open devices.
 */
#include "platform/window/gamepad.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace platform::window {
namespace {

std::mutex joystickMutex;
int joystickUsers = 0;

// The devices opened for each id, re-opened when another device takes the id.
struct OpenDevice {
  // -1 means that nothing is open, and it equals the value readJoystick uses for an id without a
  // device.
  SDL_JoystickID instance = -1;
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
};
OpenDevice openDevices[kJoystickIds];

// A controller owns the joystick taken from it, so closing the controller is enough; closing both
// would release the joystick twice.
void closeDevice(OpenDevice& device) {
  if (device.controller) SDL_GameControllerClose(device.controller);
  else if (device.joystick) SDL_JoystickClose(device.joystick);
  device = OpenDevice{};
}

// Shifts the signed range to 0..65535: -32768 gives 0, the centre 0 gives 32768, and 32767 gives
// 65535.
uint32_t stickValue(Sint16 value) { return uint32_t(int32_t(value) + 32768); }
// Triggers run 0..32767: the whole range, resting at 0.
uint32_t triggerValue(Sint16 value) { return value <= 0 ? 0u : uint32_t(value) * 2u + 1u; }

// Angles are hundredths of a degree, clockwise from up. Diagonals are tested first, or up with
// right would give 0 instead of 4500. With opposite directions pressed alone, up wins over down
// and right over left.
uint32_t povFromDirections(bool up, bool right, bool down, bool left) {
  if (up && right) return 4500;
  if (right && down) return 13500;
  if (down && left) return 22500;
  if (left && up) return 31500;
  if (up) return 0;
  if (right) return 9000;
  if (down) return 18000;
  if (left) return 27000;
  return kPovCentred;
}

uint32_t povFromHat(Uint8 hat) {
  return povFromDirections(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT);
}

void readController(SDL_GameController* pad, JoystickPosition& out) {
  out.x = stickValue(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
  out.y = stickValue(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  out.z = stickValue(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX));
  out.r = stickValue(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
  const Sint16 leftTrigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  const Sint16 rightTrigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  out.u = triggerValue(leftTrigger);
  out.v = triggerValue(rightTrigger);
  // The position in this list is the bit in the mask: X is bit 0, A is bit 1. The triggers also
  // count as buttons 6 and 7 once past half of their travel.
  const bool pressed[12] = {
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_X) != 0,
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0,
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B) != 0,
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_Y) != 0,
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) != 0,
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) != 0,
      leftTrigger > 16384,
      rightTrigger > 16384,
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK) != 0,
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_START) != 0,
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK) != 0,
      SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSTICK) != 0,
  };
  for (int i = 0; i < 12; ++i) {
    if (!pressed[i]) continue;
    out.buttons |= 1u << i;
    // Counts the buttons held down now, not those the device has.
    ++out.buttonCount;
  }
  out.pov = povFromDirections(SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP),
                              SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                              SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                              SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
}

void readPlainJoystick(SDL_Joystick* joystick, JoystickPosition& out) {
  uint32_t* axes[6] = {&out.x, &out.y, &out.z, &out.r, &out.u, &out.v};
  const int axisCount = SDL_JoystickNumAxes(joystick);
  // A missing axis reads as about the middle, since 0 would look like a stick pushed fully to one
  // side.
  for (int i = 0; i < 6; ++i) *axes[i] = i < axisCount ? stickValue(SDL_JoystickGetAxis(joystick, i)) : 32767u;
  const int buttonCount = SDL_JoystickNumButtons(joystick);
  // The mask has 32 bits, so further buttons are ignored.
  for (int i = 0; i < buttonCount && i < 32; ++i) {
    if (!SDL_JoystickGetButton(joystick, i)) continue;
    out.buttons |= 1u << i;
    ++out.buttonCount;
  }
  out.pov = SDL_JoystickNumHats(joystick) > 0 ? povFromHat(SDL_JoystickGetHat(joystick, 0)) : kPovCentred;
}

}  // namespace

bool acquireJoysticks() {
  std::lock_guard<std::mutex> hold(joystickMutex);
  // Only the first user starts SDL's subsystems. If that fails the count stays 0, so a later call
  // tries again.
  if (joystickUsers == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
  ++joystickUsers;
  return true;
}

void releaseJoysticks() {
  std::lock_guard<std::mutex> hold(joystickMutex);
  // An extra release at 0 does nothing, and the count cannot wrap below it.
  if (joystickUsers == 0 || --joystickUsers > 0) return;
  SDL_LockJoysticks();
  // Devices must be closed before the subsystem that owns them is shut down.
  for (OpenDevice& device : openDevices) closeDevice(device);
  SDL_UnlockJoysticks();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

bool readJoystick(int id, JoystickPosition& position) {
  position = JoystickPosition{};
  if (id < 0 || id >= kJoystickIds) return false;
  std::lock_guard<std::mutex> hold(joystickMutex);
  if (joystickUsers == 0) return false;
  SDL_LockJoysticks();
  OpenDevice& device = openDevices[id];
  // The id is a position in SDL's list, which can pass to another device, while an instance id
  // belongs to one connection. Comparing instances shows when the open handle no longer fits.
  const SDL_JoystickID instance = id < SDL_NumJoysticks() ? SDL_JoystickGetDeviceInstanceID(id) : -1;
  if (instance != device.instance) {
    closeDevice(device);
    if (instance >= 0) {
      if (SDL_IsGameController(id)) {
        device.controller = SDL_GameControllerOpen(id);
        device.joystick = device.controller ? SDL_GameControllerGetJoystick(device.controller) : nullptr;
      } else {
        device.joystick = SDL_JoystickOpen(id);
      }
      // Recorded only after a successful open, so a failed one is tried again on the next read.
      if (device.joystick) device.instance = instance;
    }
  }
  // A device that was unplugged can still have an open handle, so the handle alone does not prove
  // it is there.
  const bool present = device.joystick != nullptr && SDL_JoystickGetAttached(device.joystick);
  if (present) {
    if (device.controller) readController(device.controller, position);
    else readPlainJoystick(device.joystick, position);
  }
  SDL_UnlockJoysticks();
  return present;
}

void updateJoysticks() {
  std::lock_guard<std::mutex> hold(joystickMutex);
  if (joystickUsers > 0) SDL_JoystickUpdate();
}

}  // namespace platform::window
