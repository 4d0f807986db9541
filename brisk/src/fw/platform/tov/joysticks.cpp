/*
 * Reads each joystick id once a poll, turns its position into 18 button bytes and six axes, and
 * feeds them to the pad manager. A gate function that answers false holds back the feed, while a
 * failed read of id 0 still disconnects the pad.
 */
#include "brisk/fw/platform/tov/joysticks.h"

#include <atomic>

#include "brisk/fw/io/gamepadmanager.h"

namespace brisk::fw {
namespace {

std::atomic<PadInputGate> gate_s{nullptr};

// The centre is 32767: raw 0 gives about -0.99997, 32767 gives 0 and 65535 gives exactly 1.
float axisValue(uint32_t raw) { return (float(raw) - 32767.0f) / 32768.0f; }

}  // namespace

void joystickToPad(const platform::window::JoystickPosition& position, uint8_t buttons[18], float axes[6]) {
  for (int i = 0; i < 12; ++i) buttons[i] = (position.buttons >> i) & 1u;
  for (int i = 12; i < 18; ++i) buttons[i] = 0;
  if (position.pov != platform::window::kPovCentred) {
    const uint32_t pov = position.pov;
    // The ranges overlap so that diagonals set two buttons: 4500 sets 14 and 15, while 9000 sets
    // 15 alone.
    buttons[14] = pov < 9000 || pov > 27000;
    buttons[15] = pov >= 1 && pov <= 17999;
    buttons[16] = pov >= 9001 && pov <= 26999;
    buttons[17] = pov >= 18001;
  }
  const uint32_t raw[6] = {position.x, position.y, position.z, position.r, position.u, position.v};
  for (int i = 0; i < 6; ++i) axes[i] = axisValue(raw[i]);
}

void setPadInputGate(PadInputGate gate) { gate_s.store(gate); }

void pollJoysticks(float dt) {
  io::GamePadManager* manager = io::GamePadManager::instance();
  const PadInputGate gate = gate_s.load();
  for (int id = 0; id < platform::window::kJoystickIds; ++id) {
    platform::window::JoystickPosition position;
    if (!platform::window::readJoystick(id, position)) {
      if (id == 0 && manager) manager->disconnectPad();
      continue;
    }
    if (!manager || (gate && !gate())) continue;
    uint8_t buttons[18];
    float axes[6];
    joystickToPad(position, buttons, axes);
    manager->feedPad(id, dt, 18, buttons, 6, axes);
  }
}

}  // namespace brisk::fw
