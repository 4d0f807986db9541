#pragma once

#include <cstdint>
#include <memory>

#include "brisk/fw/io/keystatetable.h"

namespace brisk::fw::io {

// Mouse buttons as bits of the mouse state bytes.
enum PadMouseBit : uint8_t { kMouseLeft = 1, kMouseMiddle = 2, kMouseRight = 4 };

struct PadMouseState {
  int32_t x = 0, y = 0;
  int32_t wheel = 0;  // of this frame
  int32_t previousX = 0, previousY = 0;
  int32_t wheelAccumulator = 0;
  // Snapshots made by the frame update, read by bindings.
  uint8_t held = 0, pressed = 0, released = 0, repeat = 0;
  // Written by button events.
  uint8_t liveHeld = 0, livePressed = 0, liveReleased = 0, liveRepeat = 0;
  uint8_t previousHeld = 0;
  float initialDelay = 0.25f, repeatInterval = 0.1f, timer = 0.0f;
};

// Joystick 0 after the button map. Raw arrays: 18 buttons (0-11 joystick buttons 1-12, 12 and 13
// unused, 14-17 hat up, right, down, left) and six axes X, Y, Z, R, U, V in -1..1.
struct PadState {
  static constexpr int kRawButtons = 18;
  static constexpr int kAxes = 6;
  float axes[kAxes] = {};  // left x/y, right x/y, triggers, after the dead zone
  float deadZone = 0.3f;
  int32_t pressed = 0, released = 0, repeat = 0, held = 0;  // logical pad bits
  int32_t rawPressed = 0, rawReleased = 0, rawRepeat = 0, rawHeld = 0;
  int32_t buttonCount = 0, axisCount = 0;
  float initialDelay = 0.25f, repeatInterval = 0.1f, timer = 0.0f;
  uint8_t buttonMap[kRawButtons] = {};  // raw button feeding each map entry
  uint8_t axisMap[kAxes] = {};
  int32_t type = 2;
  bool connected = false;
};

// Up to four inputs that give one value: codes 1-88 key slots, 89-91 mouse left, middle, right,
// 92-107 logical pad bits 0-15, 108-115 stick directions (axis 0 negative, positive, axis 1 ...).
// A code's modifier mask must be held for it to count. A code of 0 ends the list.
struct PadAction {
  uint8_t codes[4] = {};
  uint8_t modifiers[4] = {};
  int32_t value = 0;
};

enum PadActionCode : uint8_t {
  kActionMouseLeft = 89,
  kActionMouseMiddle = 90,
  kActionMouseRight = 91,
  kActionPadBit0 = 92,
  kActionStick0Negative = 108,
  kActionCodeEnd = 116,
};

// What the manager needs of its surroundings in mouse-pad mode (the main frame and the window).
class IGamePadHost {
public:
  virtual void screenSize(int32_t& width, int32_t& height) const = 0;
  // Moves the system cursor by a step (clamped to the client area by the window).
  virtual void warpCursor(int32_t dx, int32_t dy) = 0;
  virtual bool acceptsMouseInput() const = 0;
  virtual void pointerPosition(int32_t& x, int32_t& y) const = 0;
  virtual void wheelInput(int32_t step) = 0;
  virtual ~IGamePadHost() = default;
};

// Merges keyboard, mouse and game pad 0 into the framework's pad bits: held, pressed, released and
// repeat masks, a table of twelve actions for players without a pad, and a mouse-pad mode in which
// the left stick moves the cursor, the right stick turns the wheel and three buttons click.
// Inactive (every call returns at once) until activate(). Render thread only.
class GamePadManager {
public:
  static constexpr int kActionCount = 12;

  static GamePadManager* create();  // once
  static GamePadManager* instance();
  static void release();

  GamePadManager() = default;
  ~GamePadManager();
  GamePadManager(const GamePadManager&) = delete;
  GamePadManager& operator=(const GamePadManager&) = delete;

  void activate();
  void destroy();
  bool isActive() const { return actions_ != nullptr; }
  void setHost(IGamePadHost* host) { host_ = host; }

  void reset();
  void update(float dt);
  void feedPad(int32_t joystick, float dt, int32_t buttonCount, const uint8_t* buttons, int32_t axisCount,
               const float* axes);
  // Type 3 reads the stored type ("sys_game_pad_name" of the system data, default 2).
  void initMapping(int32_t type);
  int32_t assignButton(int32_t entry);
  void saveMapping();

  int32_t actionHeld(const PadAction& action) const;
  int32_t actionPressed(const PadAction& action) const;
  int32_t actionReleased(const PadAction& action) const;
  int32_t actionRepeat(const PadAction& action) const;

  // Events the main frame records while the manager is active.
  void onKey(int32_t keyCode, bool down);
  void onMouseButton(int32_t button, bool down);  // 0 left, 1 right, 2 middle
  void onMouseMove(int32_t x, int32_t y);
  void onWheel(float delta);
  // The main frame's end of frame: the frame's edges start afresh.
  void endFrame();

  // The pad of joystick 0 is gone: its state is cleared.
  void disconnectPad();

  void setMousePadMode(bool on) { mousePadMode_ = on; }
  bool mousePadMode() const { return mousePadMode_; }
  void setAutoSwitch(bool on) { autoSwitch_ = on; }

  const KeyStateTable* keyState() const { return keyState_.get(); }
  const PadMouseState* mouseState() const { return mouseState_.get(); }
  const PadState* padState() const { return padState_.get(); }
  const PadAction* actions() const { return actions_.get(); }
  uint8_t keyModifiers() const { return keyModifiers_; }
  uint8_t padModifiers() const { return padModifiers_; }
  bool stickMoved() const { return stickMoved_; }
  bool pointerMoved() const { return pointerMoved_; }
  bool keyEvent() const { return keyEvent_; }
  bool padActive() const { return padActive_; }
  bool mouseActive() const { return mouseActive_; }

private:
  enum Kind { kHeld, kPressed, kReleased, kRepeat };
  int32_t evaluate(const PadAction& action, Kind kind) const;
  int32_t logicalFromRaw(int32_t raw) const;
  void moveCursor(float dt);
  void clickButtons();

  std::unique_ptr<KeyStateTable> keyState_;
  std::unique_ptr<PadMouseState> mouseState_;
  std::unique_ptr<PadState> padState_;
  std::unique_ptr<int32_t[]> clickMasks_;
  std::unique_ptr<PadAction[]> actions_;
  IGamePadHost* host_ = nullptr;
  uint8_t keyModifiers_ = 0;
  uint8_t padModifiers_ = 0;
  bool stickMoved_ = false;
  bool pointerMoved_ = false;
  bool keyEvent_ = false;
  bool padActive_ = false;
  bool mouseActive_ = false;
  bool mousePadMode_ = false;
  bool autoSwitch_ = false;
  float cursorX_ = 0.0f, cursorY_ = 0.0f;
  float accelerationTime_ = 0.0f;
};

}  // namespace brisk::fw::io
