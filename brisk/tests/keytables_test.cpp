#include "brisk/fw/platform/tov/keytables.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisk::fw::tovwrap {
namespace {

TEST(KeyTables, SdlScancodesReachTheirKeyCodes) {
  const struct {
    SDL_Scancode sdl;
    int scanCode;
    int key;
  } rows[] = {
      {SDL_SCANCODE_A, 0x01E, 65},         {SDL_SCANCODE_0, 0x00B, 48},
      {SDL_SCANCODE_RETURN, 0x01C, 257},   {SDL_SCANCODE_KP_ENTER, 0x11C, 335},
      {SDL_SCANCODE_LCTRL, 0x01D, 341},    {SDL_SCANCODE_RCTRL, 0x11D, 345},
      {SDL_SCANCODE_LSHIFT, 0x02A, 340},   {SDL_SCANCODE_RSHIFT, 0x036, 344},
      {SDL_SCANCODE_RALT, 0x138, 346},     {SDL_SCANCODE_PRINTSCREEN, 0x137, 283},
      {SDL_SCANCODE_PAUSE, 0x045, 284},    {SDL_SCANCODE_F1, 0x03B, 290},
      {SDL_SCANCODE_F12, 0x058, 301},      {SDL_SCANCODE_KP_DIVIDE, 0x135, 331},
      {SDL_SCANCODE_UP, 0x148, 265},       {SDL_SCANCODE_ESCAPE, 0x001, 256},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x056, 162},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.sdl));
    EXPECT_EQ(scanCodeFromSdl(row.sdl), row.scanCode);
    EXPECT_EQ(keyFromScanCode(row.scanCode), row.key);
  }
  EXPECT_EQ(keyFromScanCode(0x146), 284);  // the other pause
  EXPECT_EQ(scanCodeFromSdl(SDL_SCANCODE_MUTE), 0);
  EXPECT_EQ(keyFromScanCode(0), kKeyUnknown);
  EXPECT_EQ(keyFromScanCode(600), kKeyUnknown);
}

struct Recorder {
  std::vector<std::string> events;
  static void onKey(void* self, int key, int, int action, int mods) {
    static_cast<Recorder*>(self)->events.push_back("key " + std::to_string(key) + " " + std::to_string(action) +
                                                   " m" + std::to_string(mods));
  }
  static void onButton(void* self, int button, bool pressed, int) {
    static_cast<Recorder*>(self)->events.push_back("button " + std::to_string(button) + (pressed ? " down" : " up"));
  }
};

TEST(KeyInput, RepeatsShiftPrintScreenAndFocus) {
  KeyInput input;
  Recorder recorder;
  input.setKeyHook(Recorder::onKey, &recorder);
  input.setButtonHook(Recorder::onButton, &recorder);

  input.inputKey(65, 0x01E, kKeyPress, 0);
  input.inputKey(65, 0x01E, kKeyPress, 0);  // held: the system repeats the press
  input.inputKey(65, 0x01E, kKeyRelease, 0);
  input.inputKey(65, 0x01E, kKeyRelease, 0);  // already up: dropped
  input.inputKey(kKeyLeftShift, 0x02A, kKeyPress, 1);
  input.inputKey(kKeyRightShift, 0x036, kKeyPress, 1);
  input.releaseShift(0x036, 0);  // one release for both
  input.printScreen(0x137, 0);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"key 65 1 m0", "key 65 2 m0", "key 65 0 m0", "key 340 1 m1",
                                                         "key 344 1 m1", "key 340 0 m0", "key 344 0 m0",
                                                         "key 283 1 m0", "key 283 0 m0"}));
  recorder.events.clear();

  input.inputKey(87, 0x011, kKeyPress, 0);
  input.inputButton(1, true, 0);
  input.inputWindowFocus(false);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"key 87 1 m0", "button 1 down", "button 1 up", "key 87 0 m0"}));
  EXPECT_TRUE(input.isPressed(87));  // the states are cleared when focus returns
  recorder.events.clear();
  input.inputWindowFocus(true);
  EXPECT_FALSE(input.isPressed(87));
  input.inputKey(87, 0x011, kKeyRelease, 0);
  EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
}  // namespace brisk::fw::tovwrap
