#pragma once

#include <cstdint>

namespace platform::window {

// What the key messages carry for one physical key: the PC keyboard's set-1 scan code with 0x100
// added for the extended keys (as lParam bits 16-24 give it) and the virtual-key code. Both are 0
// for a key the PC keyboard does not have.
struct KeyCodes {
  uint16_t scanCode = 0;
  uint8_t virtualKey = 0;
};

KeyCodes keyCodesFromSdl(int sdlScancode);

}  // namespace platform::window
