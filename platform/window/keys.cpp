/*
 * Turns an SDL scancode into a pair of a set-1 scan code and a virtual key. The pairs are written
 * as a list in any order and spread at compile time into an array indexed by the SDL scancode, so
 * a lookup at run time is one range check and one read. The data is constant, which lets several
 * threads look up keys at once without a lock.
 */
#include "platform/window/keys.h"

#include <SDL2/SDL_scancode.h>

#include <array>

#include "platform/window/messages.h"

namespace platform::window {
namespace {

// One row of the list. Rows may share a scan code or a virtual key, so the mapping cannot be
// turned round: SDL's backslash and non-US hash keys both give 0x02B, and both Enter keys give
// kVkReturn.
struct SdlKey {
  SDL_Scancode sdl;
  // Bit 0x100 marks the extended keys, which share their low byte with another key. Right Ctrl is
  // 0x11D and left Ctrl 0x01D; the up arrow is 0x148 and keypad 8 is 0x048. Right Shift has a code
  // of its own, 0x036, without that bit.
  uint16_t scanCode;
  // Left and right Shift, Ctrl and Alt give the same value here, so only the scan code tells the
  // sides apart. The two GUI keys do have separate values.
  uint8_t virtualKey;
};

// SDL's scancodes (USB usages) with the set-1 scan code and virtual key of the same key. Keypad
// digits give the number-pad keys, as with Num Lock on.
constexpr SdlKey kSdlKeys[] = {
    {SDL_SCANCODE_A, 0x01E, 'A'}, {SDL_SCANCODE_B, 0x030, 'B'}, {SDL_SCANCODE_C, 0x02E, 'C'},
    {SDL_SCANCODE_D, 0x020, 'D'}, {SDL_SCANCODE_E, 0x012, 'E'}, {SDL_SCANCODE_F, 0x021, 'F'},
    {SDL_SCANCODE_G, 0x022, 'G'}, {SDL_SCANCODE_H, 0x023, 'H'}, {SDL_SCANCODE_I, 0x017, 'I'},
    {SDL_SCANCODE_J, 0x024, 'J'}, {SDL_SCANCODE_K, 0x025, 'K'}, {SDL_SCANCODE_L, 0x026, 'L'},
    {SDL_SCANCODE_M, 0x032, 'M'}, {SDL_SCANCODE_N, 0x031, 'N'}, {SDL_SCANCODE_O, 0x018, 'O'},
    {SDL_SCANCODE_P, 0x019, 'P'}, {SDL_SCANCODE_Q, 0x010, 'Q'}, {SDL_SCANCODE_R, 0x013, 'R'},
    {SDL_SCANCODE_S, 0x01F, 'S'}, {SDL_SCANCODE_T, 0x014, 'T'}, {SDL_SCANCODE_U, 0x016, 'U'},
    {SDL_SCANCODE_V, 0x02F, 'V'}, {SDL_SCANCODE_W, 0x011, 'W'}, {SDL_SCANCODE_X, 0x02D, 'X'},
    {SDL_SCANCODE_Y, 0x015, 'Y'}, {SDL_SCANCODE_Z, 0x02C, 'Z'}, {SDL_SCANCODE_1, 0x002, '1'},
    {SDL_SCANCODE_2, 0x003, '2'}, {SDL_SCANCODE_3, 0x004, '3'}, {SDL_SCANCODE_4, 0x005, '4'},
    {SDL_SCANCODE_5, 0x006, '5'}, {SDL_SCANCODE_6, 0x007, '6'}, {SDL_SCANCODE_7, 0x008, '7'},
    {SDL_SCANCODE_8, 0x009, '8'}, {SDL_SCANCODE_9, 0x00A, '9'}, {SDL_SCANCODE_0, 0x00B, '0'},
    {SDL_SCANCODE_RETURN, 0x01C, kVkReturn}, {SDL_SCANCODE_ESCAPE, 0x001, kVkEscape},
    {SDL_SCANCODE_BACKSPACE, 0x00E, kVkBack}, {SDL_SCANCODE_TAB, 0x00F, kVkTab},
    {SDL_SCANCODE_SPACE, 0x039, kVkSpace}, {SDL_SCANCODE_MINUS, 0x00C, kVkOemMinus},
    {SDL_SCANCODE_EQUALS, 0x00D, kVkOemPlus}, {SDL_SCANCODE_LEFTBRACKET, 0x01A, kVkOem4},
    {SDL_SCANCODE_RIGHTBRACKET, 0x01B, kVkOem6}, {SDL_SCANCODE_BACKSLASH, 0x02B, kVkOem5},
    {SDL_SCANCODE_NONUSHASH, 0x02B, kVkOem5}, {SDL_SCANCODE_SEMICOLON, 0x027, kVkOem1},
    {SDL_SCANCODE_APOSTROPHE, 0x028, kVkOem7}, {SDL_SCANCODE_GRAVE, 0x029, kVkOem3},
    {SDL_SCANCODE_COMMA, 0x033, kVkOemComma}, {SDL_SCANCODE_PERIOD, 0x034, kVkOemPeriod},
    {SDL_SCANCODE_SLASH, 0x035, kVkOem2}, {SDL_SCANCODE_CAPSLOCK, 0x03A, kVkCapital},
    {SDL_SCANCODE_F1, 0x03B, kVkF1}, {SDL_SCANCODE_F2, 0x03C, kVkF2}, {SDL_SCANCODE_F3, 0x03D, kVkF3},
    {SDL_SCANCODE_F4, 0x03E, kVkF4}, {SDL_SCANCODE_F5, 0x03F, kVkF5}, {SDL_SCANCODE_F6, 0x040, kVkF6},
    {SDL_SCANCODE_F7, 0x041, kVkF7}, {SDL_SCANCODE_F8, 0x042, kVkF8}, {SDL_SCANCODE_F9, 0x043, kVkF9},
    {SDL_SCANCODE_F10, 0x044, kVkF10}, {SDL_SCANCODE_F11, 0x057, kVkF11}, {SDL_SCANCODE_F12, 0x058, kVkF12},
    {SDL_SCANCODE_PRINTSCREEN, 0x137, kVkSnapshot}, {SDL_SCANCODE_SCROLLLOCK, 0x046, kVkScroll},
    {SDL_SCANCODE_PAUSE, 0x045, kVkPause}, {SDL_SCANCODE_INSERT, 0x152, kVkInsert},
    {SDL_SCANCODE_HOME, 0x147, kVkHome}, {SDL_SCANCODE_PAGEUP, 0x149, kVkPrior},
    {SDL_SCANCODE_DELETE, 0x153, kVkDelete}, {SDL_SCANCODE_END, 0x14F, kVkEnd},
    {SDL_SCANCODE_PAGEDOWN, 0x151, kVkNext}, {SDL_SCANCODE_RIGHT, 0x14D, kVkRight},
    {SDL_SCANCODE_LEFT, 0x14B, kVkLeft}, {SDL_SCANCODE_DOWN, 0x150, kVkDown}, {SDL_SCANCODE_UP, 0x148, kVkUp},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145, kVkNumLock}, {SDL_SCANCODE_KP_DIVIDE, 0x135, kVkDivide},
    {SDL_SCANCODE_KP_MULTIPLY, 0x037, kVkMultiply}, {SDL_SCANCODE_KP_MINUS, 0x04A, kVkSubtract},
    {SDL_SCANCODE_KP_PLUS, 0x04E, kVkAdd}, {SDL_SCANCODE_KP_ENTER, 0x11C, kVkReturn},
    {SDL_SCANCODE_KP_1, 0x04F, kVkNumpad1}, {SDL_SCANCODE_KP_2, 0x050, kVkNumpad2},
    {SDL_SCANCODE_KP_3, 0x051, kVkNumpad3}, {SDL_SCANCODE_KP_4, 0x04B, kVkNumpad4},
    {SDL_SCANCODE_KP_5, 0x04C, kVkNumpad5}, {SDL_SCANCODE_KP_6, 0x04D, kVkNumpad6},
    {SDL_SCANCODE_KP_7, 0x047, kVkNumpad7}, {SDL_SCANCODE_KP_8, 0x048, kVkNumpad8},
    {SDL_SCANCODE_KP_9, 0x049, kVkNumpad9}, {SDL_SCANCODE_KP_0, 0x052, kVkNumpad0},
    {SDL_SCANCODE_KP_PERIOD, 0x053, kVkDecimal}, {SDL_SCANCODE_NONUSBACKSLASH, 0x056, kVkOem102},
    {SDL_SCANCODE_APPLICATION, 0x15D, kVkApps}, {SDL_SCANCODE_KP_EQUALS, 0x059, kVkOemNecEqual},
    {SDL_SCANCODE_F13, 0x064, kVkF13}, {SDL_SCANCODE_F14, 0x065, kVkF14}, {SDL_SCANCODE_F15, 0x066, kVkF15},
    {SDL_SCANCODE_F16, 0x067, kVkF16}, {SDL_SCANCODE_F17, 0x068, kVkF17}, {SDL_SCANCODE_F18, 0x069, kVkF18},
    {SDL_SCANCODE_F19, 0x06A, kVkF19}, {SDL_SCANCODE_F20, 0x06B, kVkF20}, {SDL_SCANCODE_F21, 0x06C, kVkF21},
    {SDL_SCANCODE_F22, 0x06D, kVkF22}, {SDL_SCANCODE_F23, 0x06E, kVkF23}, {SDL_SCANCODE_F24, 0x076, kVkF24},
    {SDL_SCANCODE_LCTRL, 0x01D, kVkControl}, {SDL_SCANCODE_LSHIFT, 0x02A, kVkShift},
    {SDL_SCANCODE_LALT, 0x038, kVkMenu}, {SDL_SCANCODE_LGUI, 0x15B, kVkLWin},
    {SDL_SCANCODE_RCTRL, 0x11D, kVkControl}, {SDL_SCANCODE_RSHIFT, 0x036, kVkShift},
    {SDL_SCANCODE_RALT, 0x138, kVkMenu}, {SDL_SCANCODE_RGUI, 0x15C, kVkRWin},
};

// Runs in the compiler, where a row with an SDL scancode outside the array would be a compile
// error instead of a stray write.
constexpr std::array<KeyCodes, SDL_NUM_SCANCODES> makeTable() {
  // The braces give each entry its default value, so a key without a row yields the same result as
  // a scancode out of range.
  std::array<KeyCodes, SDL_NUM_SCANCODES> table{};
  // SDL's code for A is 4, for example, so entry 4 becomes 0x01E with 'A'. Should two rows name
  // the same SDL key, the later one would win without a warning, so a new key needs a row of its
  // own.
  for (const SdlKey& row : kSdlKeys) table[size_t(row.sdl)] = KeyCodes{row.scanCode, row.virtualKey};
  return table;
}
// As a constexpr object the table is ready before any code runs, so lookups made while other
// globals are being set up work too.
constexpr std::array<KeyCodes, SDL_NUM_SCANCODES> kKeyCodesOfSdl = makeTable();

}  // namespace

KeyCodes keyCodesFromSdl(int sdlScancode) {
  // The argument is a plain int and may hold any number. The check for negative values has to come
  // before the cast, which would turn -1 into a huge index. SDL_NUM_SCANCODES itself is already
  // one past the last entry.
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return {};
  return kKeyCodesOfSdl[size_t(sdlScancode)];
}

}  // namespace platform::window
