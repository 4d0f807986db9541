#pragma once

#include <cstdint>

namespace brisk::fw::tovwrap {

// Key codes, actions and modifier bits of the window layer's key events.
enum KeyAction : int { kKeyRelease = 0, kKeyPress = 1, kKeyRepeat = 2 };
enum KeyMod : int { kModShift = 1, kModControl = 2, kModAlt = 4, kModSuper = 8 };
enum KeyCode : int {
  kKeyUnknown = -1,
  kKeyLeftShift = 340,
  kKeyLeftControl = 341,
  kKeyLeftAlt = 342,
  kKeyRightShift = 344,
  kKeyRightControl = 345,
  kKeyPrintScreen = 283,
  kKeyF1 = 290,
  kKeyF2 = 291,
  kKeyLast = 348,
};

// The key code of a PC keyboard scan code (set 1, 0x100 added for the extended keys); -1 for none.
int keyFromScanCode(int scanCode);

// The set-1 scan code (0x100 for the extended keys) of an SDL scancode; 0 for none.
int scanCodeFromSdl(int sdlScancode);

// The key states of the window layer and the rules that turn key messages into key events:
// releases of keys already up are dropped, presses of keys already down become repeats, a release
// of shift releases both shift keys, and focus loss releases every key and mouse button held.
class KeyInput {
public:
  using KeyHook = void (*)(void* context, int key, int scanCode, int action, int mods);
  using ButtonHook = void (*)(void* context, int button, bool pressed, int mods);

  void setKeyHook(KeyHook hook, void* context) {
    keyHook_ = hook;
    keyContext_ = context;
  }
  void setButtonHook(ButtonHook hook, void* context) {
    buttonHook_ = hook;
    buttonContext_ = context;
  }

  void clear();  // every key released, without events
  bool isPressed(int key) const { return key >= 0 && key <= kKeyLast && states_[key] != 0; }

  // One key event after translation.
  void inputKey(int key, int scanCode, int action, int mods);
  // Shift let go: one release from the system stands for both shift keys.
  void releaseShift(int scanCode, int mods);
  // Print screen, which the system reports once: a press (a repeat when it was down) and a release.
  void printScreen(int scanCode, int mods);
  // Mouse buttons 0 left, 1 right, 2 middle; the held mask is what focus loss releases.
  void inputButton(int button, bool pressed, int mods);
  uint8_t buttonMask() const { return buttons_; }
  // Focus lost: a release for each held button (the mask kept) and each pressed key; focus gained:
  // the key states are cleared without events.
  void inputWindowFocus(bool focused);

private:
  void emitKey(int key, int scanCode, int action, int mods);

  uint8_t states_[kKeyLast + 1] = {};
  uint8_t buttons_ = 0;
  KeyHook keyHook_ = nullptr;
  void* keyContext_ = nullptr;
  ButtonHook buttonHook_ = nullptr;
  void* buttonContext_ = nullptr;
};

}  // namespace brisk::fw::tovwrap
