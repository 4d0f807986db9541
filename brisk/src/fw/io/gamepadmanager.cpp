/*
 * Merges keyboard, mouse and one game pad into per-frame held, pressed, released and repeat
 * states, and answers whether an action bound to several of those inputs is active. Key and mouse
 * events collect in live state, update publishes them, and endFrame wipes the live edges, so
 * events must arrive before update and endFrame must come after it. Pad samples go through
 * feedPad, which maps raw buttons to logical bits; those results stand until the next sample or a
 * clearing call. While the mouse mode is on, feedPad also turns the sticks and some pad buttons
 * into cursor, wheel and click input. The mapping can be changed one button at a time and stored
 * in the database's system area.
 */
#include "brisk/fw/io/gamepadmanager.h"

#include <cmath>
#include <string>

#include "brisk/fw/db/database.h"
#include "brisk/fw/io/hid/hidsys.h"

namespace brisk::fw::io {
namespace {

std::unique_ptr<GamePadManager>& theInstance() {
  static std::unique_ptr<GamePadManager> instance;
  return instance;
}

// The map entry that feeds each logical pad bit.
constexpr int kEntryOfBit[16] = {14, 15, 16, 17, 3, 2, 1, 0, 4, 5, 6, 7, 10, 11, 8, 9};
// Read by map entry: entry 0 takes raw button 2. Entries 6 and 7 take raw 14 and 15, the two bits
// feedPad derives from the trigger axes, and entries 14 to 17, the four lowest logical bits, take
// raw 10 to 13.
constexpr uint8_t kType1Buttons[PadState::kRawButtons] = {2, 0, 1, 3, 4, 5, 14, 15, 6, 7, 8, 9, 16, 16, 10, 11, 12, 13};
// The last two entries both read raw axis 2, which feedPad then splits by sign into two separate
// triggers.
constexpr uint8_t kType1Axes[PadState::kAxes] = {0, 1, 4, 3, 2, 2};
constexpr int32_t kHatBits = 0xF << 14;
// Raw button indices the stored map may name; a larger byte comes from damaged player data.
constexpr int kHighestRawButton = PadState::kRawButtons - 1;

constexpr const char* kPadTypeKey = "sys_game_pad_name";
constexpr const char* kButtonIndexKey = "sys_game_pad_button_index_";
// Each group is packed one byte per entry into a 64-bit integer, so a group can hold at most
// eight. Loading and saving must use the same sizes in the same order, or the entries shift.
constexpr int kMapGroupSizes[3] = {8, 8, 2};

uint8_t slotOf(int key) { return uint8_t(keyStateSlot(key)); }

// Gives every code the same modifier. evaluate looks at no more than four codes and stops at the
// first 0, so a shorter list relies on the remaining codes being 0.
PadAction makeAction(std::initializer_list<uint8_t> codes, uint8_t modifier, int32_t value) {
  PadAction action;
  int i = 0;
  for (uint8_t code : codes) {
    action.codes[i] = code;
    action.modifiers[i] = modifier;
    ++i;
  }
  action.value = value;
  return action;
}

void fillDefaultActions(PadAction* actions) {
  const uint8_t w = slotOf('W'), a = slotOf('A'), s = slotOf('S'), d = slotOf('D');
  const uint8_t up = slotOf(265), right = slotOf(262), down = slotOf(264), left = slotOf(263);
  // Matches the value 4 that update puts in keyModifiers_ while key slot 5 is held.
  const uint8_t control = 4;
  actions[0] = makeAction({w, up}, 0, 1);
  actions[1] = makeAction({d, right}, 0, 2);
  actions[2] = makeAction({s, down}, 0, 4);
  actions[3] = makeAction({a, left}, 0, 8);
  actions[4] = makeAction({slotOf(257)}, 0, 32);
  actions[5] = makeAction({slotOf(256)}, 0, 64);
  actions[6] = makeAction({slotOf(341)}, 0, 128);
  actions[7] = makeAction({slotOf(340)}, 0, 16);
  // The control variants add 128 to the plain direction value: 129 is 128 + 1. The plain actions
  // require no modifier, so control with W satisfies both actions[0] and this one.
  actions[8] = makeAction({w, up}, control, 129);
  actions[9] = makeAction({d, right}, control, 130);
  actions[10] = makeAction({s, down}, control, 132);
  actions[11] = makeAction({a, left}, control, 136);
}

// Truncates toward zero, so an axis at 0.009 gives 0 and counts as not moved.
int32_t percent(float value) { return static_cast<int32_t>(value * 100.0f); }

}  // namespace

GamePadManager* GamePadManager::create() {
  if (!theInstance()) theInstance() = std::make_unique<GamePadManager>();
  return theInstance().get();
}

// Null before create and after release; unlike create, it never makes the object.
GamePadManager* GamePadManager::instance() { return theInstance().get(); }
void GamePadManager::release() { theInstance().reset(); }

GamePadManager::~GamePadManager() = default;

// Builds just the parts that are absent, so a repeated call keeps the current states, maps and
// actions. A new pad state starts with identity maps, where each entry reads the raw input of the
// same number.
void GamePadManager::activate() {
  if (!mouseState_) mouseState_ = std::make_unique<PadMouseState>();
  if (!keyState_) keyState_ = std::make_unique<KeyStateTable>();
  if (!padState_) {
    padState_ = std::make_unique<PadState>();
    for (int i = 0; i < PadState::kRawButtons; ++i) padState_->buttonMap[i] = uint8_t(i);
    for (int i = 0; i < PadState::kAxes; ++i) padState_->axisMap[i] = uint8_t(i);
  }
  // Logical pad bits for the left, right and middle click, in the order clickButtons walks them.
  if (!clickMasks_) clickMasks_.reset(new int32_t[3]{32, 64, 128});
  if (!actions_) {
    actions_.reset(new PadAction[kActionCount]);
    fillDefaultActions(actions_.get());
  }
}

// Drops the states and the mapping but not the manager itself; a later activate starts again from
// the defaults.
void GamePadManager::destroy() {
  keyState_.reset();
  mouseState_.reset();
  padState_.reset();
  clickMasks_.reset();
  actions_.reset();
}

// Clears input but leaves the pad's type, maps and connection flag alone. Since rawHeld becomes 0,
// a pad button still down at the next feedPad counts as newly pressed.
void GamePadManager::reset() {
  if (!isActive()) return;
  keyState_->clear();
  PadMouseState& mouse = *mouseState_;
  mouse.x = mouse.y = mouse.previousX = mouse.previousY = 0;
  mouse.wheel = mouse.wheelAccumulator = 0;
  mouse.liveHeld = mouse.livePressed = mouse.liveReleased = mouse.liveRepeat = 0;
  mouse.previousHeld = 0;
  mouse.timer = 0.0f;
  PadState& pad = *padState_;
  pad.pressed = pad.released = pad.repeat = pad.held = 0;
  pad.rawPressed = pad.rawReleased = pad.rawRepeat = pad.rawHeld = 0;
  pad.timer = 0.0f;
  for (float& axis : pad.axes) axis = 0.0f;
}

void GamePadManager::onKey(int32_t keyCode, bool down) {
  if (!isActive()) return;
  keyState_->onKey(keyCode, down);
}

void GamePadManager::onMouseButton(int32_t button, bool down) {
  if (!isActive() || button < 0 || button > 2) return;
  static constexpr uint8_t kBits[3] = {kMouseLeft, kMouseRight, kMouseMiddle};
  PadMouseState& mouse = *mouseState_;
  const uint8_t bit = kBits[button];
  // Remembers the state before this change, so update sees a difference and restarts the repeat
  // delay. If a press and a release both arrive before update, livePressed and liveReleased still
  // carry both edges.
  mouse.previousHeld = mouse.liveHeld;
  if (down) {
    mouse.liveHeld |= bit;
    mouse.livePressed |= bit;
  } else {
    mouse.liveHeld &= uint8_t(~bit);
    mouse.liveReleased |= bit;
  }
}

void GamePadManager::onMouseMove(int32_t x, int32_t y) {
  if (!isActive()) return;
  mouseState_->x = x;
  mouseState_->y = y;
}

void GamePadManager::onWheel(float delta) {
  if (!isActive()) return;
  mouseState_->wheelAccumulator = static_cast<int32_t>(delta);
}

void GamePadManager::update(float dt) {
  if (!isActive()) return;
  PadMouseState& mouse = *mouseState_;
  uint8_t pulse = 0;
  // An unchanged set of held buttons counts down to its next repeat, while a changed set pulses at
  // once and waits for the longer first phase set by initialDelay. The timer is set anew and not
  // added to, so a long frame yields one pulse at most.
  if (mouse.liveHeld != 0 && mouse.liveHeld == mouse.previousHeld) {
    mouse.timer -= dt;
    if (mouse.timer <= 0.0f) {
      mouse.timer = mouse.repeatInterval;
      pulse = mouse.liveHeld;
    }
  } else if (mouse.liveHeld != mouse.previousHeld) {
    mouse.previousHeld = mouse.liveHeld;
    mouse.timer = mouse.initialDelay;
    pulse = mouse.liveHeld;
  }
  // From here on evaluate sees these copies, so an event arriving later in the frame does not
  // change its answers until the next update.
  mouse.held = mouse.liveHeld;
  mouse.pressed = mouse.livePressed;
  mouse.released = mouse.liveReleased;
  mouse.repeat = pulse;
  mouse.wheel = mouse.wheelAccumulator;

  keyState_->update(dt);

  const PadState& pad = *padState_;
  stickMoved_ = false;
  for (float axis : pad.axes) stickMoved_ = stickMoved_ || percent(axis) != 0;
  pointerMoved_ = mouse.x != mouse.previousX || mouse.y != mouse.previousY || mouse.wheel != 0;
  keyEvent_ = keyState_->publishedActivity != 0;
  padActive_ = (pad.held | pad.pressed | pad.released | pad.repeat) != 0;
  mouseActive_ = (mouse.held | mouse.pressed | mouse.released | mouse.repeat) != 0;
  const uint8_t* keys = keyState_->published;
  // Slots 4, 6 and 5 give the values 1, 2 and 4 in that order; the action modifiers use the same
  // values.
  keyModifiers_ = uint8_t(((keys[4] & kKeyHeld) ? 1 : 0) | ((keys[6] & kKeyHeld) ? 2 : 0) |
                          ((keys[5] & kKeyHeld) ? 4 : 0));
  // Logical bits 8 to 11, fed by map entries 4 to 7, serve as the pad's own modifiers.
  padModifiers_ = uint8_t((pad.held >> 8) & 0xF);

  if (autoSwitch_) {
    if (!mousePadMode_) {
      bool stickUsed = false;
      for (int i = 0; i < 4; ++i) stickUsed = stickUsed || percent(pad.axes[i]) != 0;
      if (pointerMoved_ || mouseActive_ || stickUsed) mousePadMode_ = true;
    } else if ((pad.pressed & ~0xF0) != 0 || keyEvent_) {
      mousePadMode_ = false;
    }
  }
  // Must come after pointerMoved_ is computed, which compares against the position of the previous
  // update.
  mouse.previousX = mouse.x;
  mouse.previousY = mouse.y;
}

// Turns a raw mask into logical bits through two lookups: the bit names a map entry, and the entry
// names a raw button. With the identity map, raw button 14 feeds bit 0 through entry 14, and raw
// button 3 feeds bit 4 through entry 3.
int32_t GamePadManager::logicalFromRaw(int32_t raw) const {
  int32_t logical = 0;
  for (int bit = 0; bit < 16; ++bit) {
    const int index = padState_->buttonMap[kEntryOfBit[bit]];
    if (index < 31 && (raw & (1 << index))) logical |= 1 << bit;
  }
  return logical;
}

void GamePadManager::feedPad(int32_t joystick, float dt, int32_t buttonCount, const uint8_t* buttons,
                             int32_t axisCount, const float* axes) {
  // Only joystick 0 is used; samples from others are dropped without touching the state.
  if (!isActive() || joystick != 0) return;
  PadState& pad = *padState_;
  pad.buttonCount = buttonCount;
  pad.axisCount = axisCount;

  int32_t held = 0;
  // Stops at 31 buttons so the shift stays clear of the sign bit of the 32-bit mask.
  for (int i = 0; i < buttonCount && i < 31; ++i)
    if (buttons[i]) held |= 1 << i;

  float raw[PadState::kAxes] = {};
  for (int i = 0; i < axisCount && i < PadState::kAxes; ++i) raw[i] = axes[i];
  // Moves the last two axes from -1..1 to 0..1. With fewer axes the absent ones must stay 0, as
  // this step would turn them into 0.5.
  if (axisCount >= PadState::kAxes) {
    raw[4] = (raw[4] + 1.0f) * 0.5f;
    raw[5] = (raw[5] + 1.0f) * 0.5f;
  }
  for (int i = 0; i < PadState::kAxes; ++i) pad.axes[i] = raw[pad.axisMap[i]];
  if (pad.type == 1) {
    // Both trigger values hold the same raw axis here. A reading of -0.7 leaves axes[5] at 0 and
    // makes axes[4] 0.7; a reading of 0.7 does the opposite.
    if (pad.axes[5] < -0.1f) pad.axes[5] = 0.0f;
    pad.axes[4] = pad.axes[4] <= 0.1f ? -pad.axes[4] : 0.0f;
  }
  // Runs after the trigger split and before the trigger buttons are derived, so both the buttons
  // and the cursor work from cleaned values.
  for (float& axis : pad.axes)
    if (std::fabs(axis) < pad.deadZone) axis = 0.0f;
  if (pad.type == 1) {
    if (pad.axes[5] >= 0.5f) held |= 1 << 14;
    if (pad.axes[4] >= 0.5f) held |= 1 << 15;
  }

  const int32_t previous = pad.rawHeld;
  pad.rawPressed = held & ~previous;
  pad.rawReleased = previous & ~held;
  int32_t pulse = 0;
  if (held != 0) {
    const bool sameButtons = held == previous;
    // A change that involves bits 14 to 17 while something was already held keeps the running
    // timer, so rolling from one direction to the next does not restart the delay. When the timer
    // runs out during such a change, the pulse reports the previous buttons.
    const bool hatRolled = !sameButtons && (held & kHatBits) != 0 && previous != 0;
    if (sameButtons || hatRolled) {
      pad.timer -= dt;
      if (pad.timer <= 0.0f) {
        pad.timer = pad.repeatInterval;
        pulse = sameButtons ? held : previous;
      }
    } else {
      pulse = held;
      pad.timer = pad.initialDelay;
    }
  }
  // Stored only after the edges and the repeat have been worked out against the old value.
  pad.rawHeld = held;
  pad.rawRepeat = pulse;
  pad.held = logicalFromRaw(pad.rawHeld);
  pad.pressed = logicalFromRaw(pad.rawPressed);
  pad.released = logicalFromRaw(pad.rawReleased);
  pad.repeat = logicalFromRaw(pad.rawRepeat);
  pad.connected = true;

  if (mousePadMode_) {
    moveCursor(dt);
    // The integer division leaves 0 until the axis reaches a full 1.0: 99 / 100 is 0. Only a fully
    // pushed stick turns the wheel, one notch per sample.
    const int32_t wheel = percent(pad.axes[3]) / 100;
    if (host_ && wheel >= 1) host_->wheelInput(1);
    if (host_ && wheel <= -1) host_->wheelInput(-1);
    clickButtons();
  }
}

void GamePadManager::moveCursor(float dt) {
  const PadState& pad = *padState_;
  const int32_t ax = percent(pad.axes[0]), ay = percent(pad.axes[1]);
  if (ax == 0 && ay == 0) {
    // Centring the stick forgets the leftover fraction and the acceleration, so the next push
    // starts slowly again.
    cursorX_ = cursorY_ = 0.0f;
    accelerationTime_ = 0.0f;
    return;
  }
  // Speed grows with the square of the time the stick is held. At full deflection the first step
  // adds 100 * 0.075 = 7.5, and after one second a step adds 100 * 0.3 = 30.
  const float k = (accelerationTime_ + 1.0f) * (accelerationTime_ + 1.0f) * 0.075f;
  const float oldX = cursorX_, oldY = cursorY_;
  cursorX_ += float(ax) * k;
  cursorY_ += float(ay) * k;
  // Subtracting the truncated old position carries its fraction into this step. Two moves of 7.5
  // at scale 1 give 7.5, sent as 7, then 15 - 7 = 8, so the total of 15 is kept.
  float sx = cursorX_ - std::trunc(oldX), sy = cursorY_ - std::trunc(oldY);
  const float length = std::sqrt(sx * sx + sy * sy + 1.0f);
  // Limits the step to about 48 units before scaling while keeping its direction.
  if (length > 48.0f) {
    sx *= 48.0f / length;
    sy *= 48.0f / length;
  }
  if (host_) {
    int32_t width = 0, height = 0;
    host_->screenSize(width, height);
    // The longer screen side sets the scale: 1920 gives 1.875. The host receives the step, not an
    // absolute position.
    const float scale = float(width > height ? width : height) / 1024.0f;
    host_->warpCursor(static_cast<int32_t>(sx * scale), static_cast<int32_t>(sy * scale));
  }
  accelerationTime_ += dt;
}

void GamePadManager::clickButtons() {
  if (!host_ || !host_->acceptsMouseInput()) return;
  const PadState& pad = *padState_;
  int32_t x = 0, y = 0;
  host_->pointerPosition(x, y);
  hid::HidSys* hid = hid::HidSys::instance();
  static constexpr int kButtons[3] = {0, 1, 2};  // left, right, middle
  for (int i = 0; i < 3; ++i) {
    const int32_t mask = clickMasks_[i];
    if (pad.pressed & mask) {
      if (hid && i == 0) hid->pushLeftButtonDown(x, y);
      if (hid && i == 1) hid->pushRightButtonDown(x, y);
      // Pad clicks also enter the live mouse state, so actions bound to mouse buttons react to
      // them after the next update. The middle button goes this way alone, without a HID event.
      onMouseButton(kButtons[i], true);
    }
    if (pad.released & mask) {
      if (hid && i == 0) hid->pushLeftButtonUp(x, y);
      if (hid && i == 1) hid->pushRightButtonUp(x, y);
      onMouseButton(kButtons[i], false);
    }
  }
}

// Clears the input without reporting released edges. The type and the maps are kept for when the
// pad returns.
void GamePadManager::disconnectPad() {
  if (!isActive() || !padState_->connected) return;
  PadState& pad = *padState_;
  pad.pressed = pad.released = pad.repeat = pad.held = 0;
  pad.rawPressed = pad.rawReleased = pad.rawRepeat = pad.rawHeld = 0;
  pad.timer = 0.0f;
  for (float& axis : pad.axes) axis = 0.0f;
  pad.connected = false;
}

// Type 3 means use the stored type, or 2 without a database. Type 0 keeps the identity map, type 1
// takes the fixed tables, and the others go on to the stored map. All input is cleared first, so
// nothing held under the old map carries over.
void GamePadManager::initMapping(int32_t type) {
  if (!isActive()) return;
  const db::Database* database = db::Database::instance();
  if (type == 3) type = database ? int32_t(database->getInteger(db::Database::kSystemArea, kPadTypeKey, 2)) : 2;
  PadState& pad = *padState_;
  pad.type = type;
  pad.pressed = pad.released = pad.repeat = pad.held = 0;
  pad.rawPressed = pad.rawReleased = pad.rawRepeat = pad.rawHeld = 0;
  pad.timer = 0.0f;
  for (float& axis : pad.axes) axis = 0.0f;
  if (type == 1) {
    for (int i = 0; i < PadState::kRawButtons; ++i) pad.buttonMap[i] = kType1Buttons[i];
    for (int i = 0; i < PadState::kAxes; ++i) pad.axisMap[i] = kType1Axes[i];
    return;
  }
  for (int i = 0; i < PadState::kRawButtons; ++i) pad.buttonMap[i] = uint8_t(i);
  for (int i = 0; i < PadState::kAxes; ++i) pad.axisMap[i] = uint8_t(i);
  if (type == 0) return;
  // The last four buttons of the pad become entries 14 to 17: with 20 buttons they are raw 16 to
  // 19. buttonCount comes from feedPad, so a sample must have arrived before this for it to apply.
  if (pad.buttonCount >= PadState::kRawButtons) {
    for (int i = 0; i < 4; ++i) pad.buttonMap[14 + i] = uint8_t(pad.buttonCount - 4 + i);
  }
  if (!database) return;
  int entry = 0;
  for (int group = 0; group < 3; ++group) {
    // The fallback -1 has every byte at 0xFF, which the loop skips, so a group that was never
    // stored leaves its default entries in place.
    const int64_t packed =
        database->getInteger(db::Database::kSystemArea, kButtonIndexKey + std::to_string(group), -1);
    for (int j = 0; j < kMapGroupSizes[group]; ++j, ++entry) {
      const int byte = int((uint64_t(packed) >> (8 * j)) & 0xFF);
      if (byte == 0xFF || byte > kHighestRawButton) continue;
      pad.buttonMap[entry] = uint8_t(byte);
    }
  }
}

int32_t GamePadManager::assignButton(int32_t entry) {
  if (!isActive() || entry < 0 || entry >= PadState::kRawButtons) return -1;
  PadState& pad = *padState_;
  const int32_t held = pad.rawHeld;
  // held & (held - 1) clears the lowest set bit, so anything left means several buttons are down:
  // 6 & 5 is 4, which is refused.
  if (held == 0 || (held & (held - 1)) != 0) return -1;
  const int index = __builtin_ctz(uint32_t(held));
  // The last four raw buttons cannot be assigned; initMapping reserves them for entries 14 to 17.
  if (index >= pad.buttonCount - 4) return -1;
  const uint8_t old = pad.buttonMap[entry];
  for (uint8_t& mapped : pad.buttonMap)
    if (mapped == index) mapped = old;
  pad.buttonMap[entry] = uint8_t(index);
  return index;
}

void GamePadManager::saveMapping() {
  if (!isActive()) return;
  db::Database* database = db::Database::instance();
  if (!database) return;
  const PadState& pad = *padState_;
  database->setInteger(db::Database::kSystemArea, kPadTypeKey, pad.type);
  // Only type 2 stores its map; types 0 and 1 are rebuilt from the type alone.
  if (pad.type == 2) {
    int entry = 0;
    for (int group = 0; group < 3; ++group) {
      uint64_t packed = 0;
      for (int j = 0; j < kMapGroupSizes[group]; ++j, ++entry) packed |= uint64_t(pad.buttonMap[entry]) << (8 * j);
      database->setInteger(db::Database::kSystemArea, kButtonIndexKey + std::to_string(group), int64_t(packed));
    }
  }
  database->requestSave(db::Database::kSystemArea, -1, db::ThumbnailInfo{});
}

// Walks the bindings in order and lets a later match overwrite an earlier one, so the last active
// binding decides the result. Returns 0 when none is active.
int32_t GamePadManager::evaluate(const PadAction& action, Kind kind) const {
  if (!isActive()) return 0;
  static constexpr uint8_t kKeyBits[4] = {kKeyHeld, kKeyPressed, kKeyReleased, kKeyRepeat};
  const PadMouseState& mouse = *mouseState_;
  const PadState& pad = *padState_;
  // This array, padMasks and kKeyBits are all indexed by kind, so their order must follow the Kind
  // values.
  const uint8_t mouseBytes[4] = {mouse.held, mouse.pressed, mouse.released, mouse.repeat};
  const int32_t padMasks[4] = {pad.held, pad.pressed, pad.released, pad.repeat};
  // Action codes run left, middle, right, whereas onMouseButton numbers the buttons left, right,
  // middle.
  static constexpr uint8_t kMouseBits[3] = {kMouseLeft, kMouseMiddle, kMouseRight};
  int32_t result = 0;
  for (int i = 0; i < 4 && action.codes[i] != 0; ++i) {
    const uint8_t code = action.codes[i];
    bool holds = false;
    uint8_t inUse = keyModifiers_;
    if (code < kActionMouseLeft) {
      holds = (keyState_->published[code] & kKeyBits[kind]) != 0;
    } else if (code < kActionPadBit0) {
      holds = (mouseBytes[kind] & kMouseBits[code - kActionMouseLeft]) != 0;
    } else if (code < kActionStick0Negative) {
      holds = (padMasks[kind] & (1 << (code - kActionPadBit0))) != 0;
      inUse = padModifiers_;
    } else if (code < kActionCodeEnd) {
      if (kind != kHeld) continue;
      // Even offsets stand for the negative half of an axis and odd ones for the positive half:
      // offset 3 is axis 1 above zero. The result is the deflection in percent, such as 50 for
      // 0.5, and not action.value; modifiers are ignored.
      const int stick = code - kActionStick0Negative;
      const int32_t value = percent(pad.axes[stick / 2]);
      if ((stick % 2 == 0 && value < 0) || (stick % 2 == 1 && value > 0)) result = value;
      continue;
    } else {
      continue;
    }
    // All required modifiers must be held, but extra ones do no harm. Pad bindings are checked
    // against the pad's modifiers, key and mouse bindings against the keyboard's.
    if (holds && (action.modifiers[i] & inUse) == action.modifiers[i]) result = action.value;
  }
  return result;
}

int32_t GamePadManager::actionHeld(const PadAction& action) const { return evaluate(action, kHeld); }
int32_t GamePadManager::actionPressed(const PadAction& action) const { return evaluate(action, kPressed); }
int32_t GamePadManager::actionReleased(const PadAction& action) const { return evaluate(action, kReleased); }
int32_t GamePadManager::actionRepeat(const PadAction& action) const { return evaluate(action, kRepeat); }

void GamePadManager::endFrame() {
  if (!isActive()) return;
  keyState_->endFrame();
  PadMouseState& mouse = *mouseState_;
  // liveHeld stays, since a button remains down across frames; only the edges belong to a single
  // frame.
  mouse.livePressed = mouse.liveReleased = mouse.liveRepeat = 0;
  mouse.wheelAccumulator = 0;
}

}  // namespace brisk::fw::io
