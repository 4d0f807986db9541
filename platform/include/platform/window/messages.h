#pragma once

#include <cstdint>

// Window messages and virtual-key codes with the values callers written for the Windows message
// procedure rely on. The event half of the window layer translates SDL events into these; posts
// from any thread (Window::postMessage) arrive in the same shape.
namespace platform::window {

enum Message : uint32_t {
  kMsgNull = 0x0000,
  kMsgCreate = 0x0001,
  kMsgDestroy = 0x0002,
  kMsgMove = 0x0003,
  kMsgSize = 0x0005,
  kMsgActivate = 0x0006,
  kMsgSetFocus = 0x0007,
  kMsgKillFocus = 0x0008,
  kMsgEnable = 0x000A,
  kMsgPaint = 0x000F,
  kMsgClose = 0x0010,
  kMsgQuit = 0x0012,
  kMsgShowWindow = 0x0018,
  kMsgActivateApp = 0x001C,
  kMsgSetCursor = 0x0020,
  kMsgGetMinMaxInfo = 0x0024,
  kMsgWindowPosChanging = 0x0046,
  kMsgWindowPosChanged = 0x0047,
  kMsgDisplayChange = 0x007E,
  kMsgNcHitTest = 0x0084,
  kMsgInput = 0x00FF,
  kMsgKeyDown = 0x0100,
  kMsgKeyUp = 0x0101,
  kMsgChar = 0x0102,
  kMsgDeadChar = 0x0103,
  kMsgSysKeyDown = 0x0104,
  kMsgSysKeyUp = 0x0105,
  kMsgSysChar = 0x0106,
  kMsgUniChar = 0x0109,
  kMsgImeStartComposition = 0x010D,
  kMsgImeEndComposition = 0x010E,
  kMsgImeComposition = 0x010F,
  kMsgCommand = 0x0111,
  kMsgSysCommand = 0x0112,
  kMsgTimer = 0x0113,
  kMsgMouseMove = 0x0200,
  kMsgLButtonDown = 0x0201,
  kMsgLButtonUp = 0x0202,
  kMsgLButtonDblClk = 0x0203,
  kMsgRButtonDown = 0x0204,
  kMsgRButtonUp = 0x0205,
  kMsgRButtonDblClk = 0x0206,
  kMsgMButtonDown = 0x0207,
  kMsgMButtonUp = 0x0208,
  kMsgMButtonDblClk = 0x0209,
  kMsgMouseWheel = 0x020A,
  kMsgXButtonDown = 0x020B,
  kMsgXButtonUp = 0x020C,
  kMsgXButtonDblClk = 0x020D,
  kMsgMouseHWheel = 0x020E,
  kMsgEnterSizeMove = 0x0231,
  kMsgExitSizeMove = 0x0232,
  kMsgDropFiles = 0x0233,
  kMsgImeSetContext = 0x0281,
  kMsgImeNotify = 0x0282,
  kMsgMouseHover = 0x02A1,
  kMsgMouseLeave = 0x02A3,
  kMsgSizing = 0x0214,
  kMsgTouch = 0x0240,
  kMsgDpiChanged = 0x02E0,
  kMsgUser = 0x0400,
  kMsgApp = 0x8000,
};

// wParam of kMsgSize.
enum SizeKind : uint32_t {
  kSizeRestored = 0,
  kSizeMinimized = 1,
  kSizeMaximized = 2,
  kSizeMaxShow = 3,
  kSizeMaxHide = 4,
};

// wParam of kMsgActivate (low word).
enum ActivateKind : uint32_t {
  kActivateInactive = 0,
  kActivateActive = 1,
  kActivateClickActive = 2,
};

// Modifier and button bits in the wParam of mouse messages.
enum MouseKeyBits : uint32_t {
  kMkLButton = 0x0001,
  kMkRButton = 0x0002,
  kMkShift = 0x0004,
  kMkControl = 0x0008,
  kMkMButton = 0x0010,
  kMkXButton1 = 0x0020,
  kMkXButton2 = 0x0040,
};

// One notch of a mouse wheel in the wheel messages' delta.
constexpr int kWheelDelta = 120;

// Virtual-key codes. Digits and letters are their ASCII capitals ('0'..'9', 'A'..'Z').
enum VirtualKey : uint32_t {
  kVkLButton = 0x01,
  kVkRButton = 0x02,
  kVkCancel = 0x03,
  kVkMButton = 0x04,
  kVkXButton1 = 0x05,
  kVkXButton2 = 0x06,
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkClear = 0x0C,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkPause = 0x13,
  kVkCapital = 0x14,
  kVkKana = 0x15,
  kVkJunja = 0x17,
  kVkFinal = 0x18,
  kVkKanji = 0x19,
  kVkEscape = 0x1B,
  kVkConvert = 0x1C,
  kVkNonConvert = 0x1D,
  kVkAccept = 0x1E,
  kVkModeChange = 0x1F,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkSelect = 0x29,
  kVkPrint = 0x2A,
  kVkExecute = 0x2B,
  kVkSnapshot = 0x2C,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkHelp = 0x2F,
  kVk0 = 0x30,
  kVk9 = 0x39,
  kVkA = 0x41,
  kVkZ = 0x5A,
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkApps = 0x5D,
  kVkSleep = 0x5F,
  kVkNumpad0 = 0x60,
  kVkNumpad1 = 0x61,
  kVkNumpad2 = 0x62,
  kVkNumpad3 = 0x63,
  kVkNumpad4 = 0x64,
  kVkNumpad5 = 0x65,
  kVkNumpad6 = 0x66,
  kVkNumpad7 = 0x67,
  kVkNumpad8 = 0x68,
  kVkNumpad9 = 0x69,
  kVkMultiply = 0x6A,
  kVkAdd = 0x6B,
  kVkSeparator = 0x6C,
  kVkSubtract = 0x6D,
  kVkDecimal = 0x6E,
  kVkDivide = 0x6F,
  kVkF1 = 0x70,
  kVkF2 = 0x71,
  kVkF3 = 0x72,
  kVkF4 = 0x73,
  kVkF5 = 0x74,
  kVkF6 = 0x75,
  kVkF7 = 0x76,
  kVkF8 = 0x77,
  kVkF9 = 0x78,
  kVkF10 = 0x79,
  kVkF11 = 0x7A,
  kVkF12 = 0x7B,
  kVkF13 = 0x7C,
  kVkF14 = 0x7D,
  kVkF15 = 0x7E,
  kVkF16 = 0x7F,
  kVkF17 = 0x80,
  kVkF18 = 0x81,
  kVkF19 = 0x82,
  kVkF20 = 0x83,
  kVkF21 = 0x84,
  kVkF22 = 0x85,
  kVkF23 = 0x86,
  kVkF24 = 0x87,
  kVkNumLock = 0x90,
  kVkScroll = 0x91,
  kVkLShift = 0xA0,
  kVkRShift = 0xA1,
  kVkLControl = 0xA2,
  kVkRControl = 0xA3,
  kVkLMenu = 0xA4,
  kVkRMenu = 0xA5,
  kVkOem1 = 0xBA,        // ';:' on a US layout
  kVkOemPlus = 0xBB,
  kVkOemComma = 0xBC,
  kVkOemMinus = 0xBD,
  kVkOemPeriod = 0xBE,
  kVkOem2 = 0xBF,        // '/?'
  kVkOem3 = 0xC0,        // '`~'
  kVkOem4 = 0xDB,        // '[{'
  kVkOem5 = 0xDC,        // '\|'
  kVkOem6 = 0xDD,        // ']}'
  kVkOem7 = 0xDE,        // quote
  kVkOem8 = 0xDF,
  kVkOemNecEqual = 0x92,  // '=' on the number pad
  kVkOem102 = 0xE2,      // the extra key beside left Shift
  kVkProcessKey = 0xE5,  // a key the input method took
  kVkPacket = 0xE7,
  kVkAttn = 0xF6,
};

// Parameter packing as the message procedure's callers read it: low word, high word.
constexpr int64_t makeLParam(uint32_t low, uint32_t high) {
  return static_cast<int64_t>((static_cast<uint32_t>(high & 0xFFFF) << 16) | (low & 0xFFFF));
}
constexpr uint32_t lowWord(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFF); }
constexpr uint32_t highWord(uint64_t value) { return static_cast<uint32_t>((value >> 16) & 0xFFFF); }
// Signed coordinates of mouse messages (lParam) and the wheel delta (high word of wParam).
constexpr int32_t signedLowWord(uint64_t value) { return static_cast<int16_t>(value & 0xFFFF); }
constexpr int32_t signedHighWord(uint64_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

// One message as the procedure gets it.
struct MessageRecord {
  uint32_t message = kMsgNull;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  uint32_t time = 0;   // milliseconds since the window layer started, as the message time
};

// Bits of the key messages' lParam beyond the repeat count and scan code.
constexpr int64_t kKeyExtendedBit = int64_t(1) << 24;
constexpr int64_t kKeyAltDownBit = int64_t(1) << 29;
constexpr int64_t kKeyWasDownBit = int64_t(1) << 30;
constexpr int64_t kKeyReleasedBit = int64_t(1) << 31;
// lParam of a key message: repeat count 1, the scan code with its extended bit in bits 16-24.
constexpr int64_t makeKeyLParam(uint32_t scanCode, bool released, bool wasDown, bool altDown) {
  return 1 | (int64_t(scanCode & 0x1FF) << 16) | (altDown ? kKeyAltDownBit : 0) | (wasDown ? kKeyWasDownBit : 0) |
         (released ? kKeyReleasedBit : 0);
}

}  // namespace platform::window
