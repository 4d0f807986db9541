/*
 * Turns scan codes into key codes through a table built at compile time, and turns raw key and
 * button input into hook calls. KeyInput keeps one state per key and a bit mask for three buttons;
 * these decide whether a press is a repeat, whether a release is passed on, and what is released
 * when the window loses focus.
 */
#include "brisk/fw/platform/tov/keytables.h"

#include <array>
#include <cstring>

#include "platform/window/keys.h"

namespace brisk::fw::tovwrap {
namespace {

struct ScanKey {
  int16_t scanCode;
  int16_t key;
};

// The PC keyboard's set-1 scan codes (0x100 marks the extended keys) and their key codes.
constexpr ScanKey kScanKeys[] = {
    {0x00B, 48},  {0x002, 49},  {0x003, 50},  {0x004, 51},  {0x005, 52},  {0x006, 53},  {0x007, 54},
    {0x008, 55},  {0x009, 56},  {0x00A, 57},  {0x01E, 65},  {0x030, 66},  {0x02E, 67},  {0x020, 68},
    {0x012, 69},  {0x021, 70},  {0x022, 71},  {0x023, 72},  {0x017, 73},  {0x024, 74},  {0x025, 75},
    {0x026, 76},  {0x032, 77},  {0x031, 78},  {0x018, 79},  {0x019, 80},  {0x010, 81},  {0x013, 82},
    {0x01F, 83},  {0x014, 84},  {0x016, 85},  {0x02F, 86},  {0x011, 87},  {0x02D, 88},  {0x015, 89},
    {0x02C, 90},  {0x028, 39},  {0x02B, 92},  {0x033, 44},  {0x00D, 61},  {0x029, 96},  {0x01A, 91},
    {0x00C, 45},  {0x034, 46},  {0x01B, 93},  {0x027, 59},  {0x035, 47},  {0x056, 162}, {0x00E, 259},
    {0x153, 261}, {0x14F, 269}, {0x01C, 257}, {0x001, 256}, {0x147, 268}, {0x152, 260}, {0x15D, 348},
    {0x151, 267}, {0x149, 266}, {0x045, 284}, {0x146, 284}, {0x039, 32},  {0x00F, 258}, {0x03A, 280},
    {0x145, 282}, {0x046, 281}, {0x03B, 290}, {0x03C, 291}, {0x03D, 292}, {0x03E, 293}, {0x03F, 294},
    {0x040, 295}, {0x041, 296}, {0x042, 297}, {0x043, 298}, {0x044, 299}, {0x057, 300}, {0x058, 301},
    {0x064, 302}, {0x065, 303}, {0x066, 304}, {0x067, 305}, {0x068, 306}, {0x069, 307}, {0x06A, 308},
    {0x06B, 309}, {0x06C, 310}, {0x06D, 311}, {0x06E, 312}, {0x076, 313}, {0x038, 342}, {0x01D, 341},
    {0x02A, 340}, {0x15B, 343}, {0x137, 283}, {0x138, 346}, {0x11D, 345}, {0x036, 344}, {0x15C, 347},
    {0x150, 264}, {0x14B, 263}, {0x14D, 262}, {0x148, 265}, {0x052, 320}, {0x04F, 321}, {0x050, 322},
    {0x051, 323}, {0x04B, 324}, {0x04C, 325}, {0x04D, 326}, {0x047, 327}, {0x048, 328}, {0x049, 329},
    {0x04E, 334}, {0x053, 330}, {0x135, 331}, {0x11C, 335}, {0x059, 336}, {0x037, 332}, {0x04A, 333},
};
// Catches a row lost or added by accident while the table is edited.
static_assert(std::size(kScanKeys) == 119);

constexpr std::array<int16_t, 512> makeKeyTable() {
  std::array<int16_t, 512> table{};
  // -1 marks a scan code without a row, so a gap cannot be taken for key 0.
  for (int16_t& entry : table) entry = -1;
  // Two scan codes may share a key, as 0x045 and 0x146 both give 284, but a scan code listed twice
  // would keep its later row.
  for (const ScanKey& row : kScanKeys) table[size_t(row.scanCode)] = row.key;
  return table;
}
constexpr std::array<int16_t, 512> kKeyOfScanCode = makeKeyTable();

}  // namespace

// The 512 entries cover eight bits of code plus the 0x100 mark: 0x01C gives 257 and 0x11C gives
// 335.
int keyFromScanCode(int scanCode) {
  if (scanCode < 0 || scanCode >= 512) return kKeyUnknown;
  return kKeyOfScanCode[size_t(scanCode)];
}

int scanCodeFromSdl(int sdlScancode) { return platform::window::keyCodesFromSdl(sdlScancode).scanCode; }

void KeyInput::clear() { std::memset(states_, 0, sizeof states_); }

void KeyInput::emitKey(int key, int scanCode, int action, int mods) {
  if (keyHook_) keyHook_(keyContext_, key, scanCode, action, mods);
}

// A key outside 0 to kKeyLast has no state, so it goes to the hook with its action unchanged.
void KeyInput::inputKey(int key, int scanCode, int action, int mods) {
  if (key >= 0 && key <= kKeyLast) {
    const bool pressed = action != kKeyRelease;
    // A release of a key that is not down is dropped, so a key already released by releaseShift is
    // not reported twice.
    if (!pressed && states_[key] == 0) return;
    if (pressed && states_[key] != 0) action = kKeyRepeat;
    states_[key] = pressed ? 1 : 0;
  }
  emitKey(key, scanCode, action, mods);
}

// Both shifts are released with the same scan code, whichever of them it belongs to.
void KeyInput::releaseShift(int scanCode, int mods) {
  if (states_[kKeyLeftShift] != 0) emitKey(kKeyLeftShift, scanCode, kKeyRelease, mods);
  if (states_[kKeyRightShift] != 0) emitKey(kKeyRightShift, scanCode, kKeyRelease, mods);
  states_[kKeyLeftShift] = states_[kKeyRightShift] = 0;
}

// One call reports both the press and the release, so the key does not stay down waiting for a
// release event.
void KeyInput::printScreen(int scanCode, int mods) {
  const int action = states_[kKeyPrintScreen] != 0 ? kKeyRepeat : kKeyPress;
  states_[kKeyPrintScreen] = 1;
  emitKey(kKeyPrintScreen, scanCode, action, mods);
  // The state is read again because the hook may have cleared it during the press; the release is
  // then left out.
  if (states_[kKeyPrintScreen] != 0) {
    states_[kKeyPrintScreen] = 0;
    emitKey(kKeyPrintScreen, scanCode, kKeyRelease, mods);
  }
}

// The mask has one bit a button, so button 2 sets the value 4. The hook is called even when the
// bit does not change.
void KeyInput::inputButton(int button, bool pressed, int mods) {
  if (button < 0 || button > 2) return;
  if (pressed) buttons_ |= uint8_t(1u << button);
  else buttons_ &= uint8_t(~(1u << button));
  if (buttonHook_) buttonHook_(buttonContext_, button, pressed, mods);
}

void KeyInput::inputWindowFocus(bool focused) {
  if (focused) {
    // Gaining focus forgets the key states without reporting any release.
    clear();
    return;
  }
  if (buttonHook_) {
    for (int button = 0; button < 3; ++button)
      if (buttons_ & (1u << button)) buttonHook_(buttonContext_, button, false, 0);
  }
  if (keyHook_) {
    for (int key = 0; key <= kKeyLast; ++key)
      if (states_[key] != 0) emitKey(key, 0, kKeyRelease, 0);
  }
}

}  // namespace brisk::fw::tovwrap
