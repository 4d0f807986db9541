#pragma once

#include <cstdint>
#include <string>

#include "brisk/flcore/fl_shared_ptr.h"

namespace brisk::fl::flash::events {

class FLEventDispatcher_impl;

// The value the dispatcher carries to listeners. Fields are written directly by senders and by the
// dispatcher; listener code stops propagation by setting the two stop flags.
class FLEvent_impl : public FLBaseForShared_impl {
public:
  explicit FLEvent_impl(const FLString& type, bool bubbles = false, bool cancelable = false)
      : type(type), bubbles(bubbles), cancelable(cancelable) {}
  FLEvent_impl(const FLEvent_impl&) = default;

  // "[" + class name + the items, each after a blank + "]".
  FLString toString() const override;
  virtual FLString getClassName() const { return FLString("Event"); }
  // A new event of the same class with every field copied (references shared).
  virtual fl_shared_ptr<FLEvent_impl> clone() const { return cloneAs(*this); }
  virtual void cancelDefault() {
    if (cancelable) defaultPrevented = true;
  }

  FLString type;
  bool bubbles = false;
  bool cancelable = false;
  int32_t eventPhase = 2;  // 1 capture, 2 target, 3 bubble
  fl_shared_ptr<FLEventDispatcher_impl> currentTarget;
  fl_shared_ptr<FLEventDispatcher_impl> target;
  bool defaultPrevented = false;
  bool immediatePropagationStopped = false;
  bool propagationStopped = false;

protected:
  // The class's own items after the base ones, each written as " label=value".
  virtual void appendOwnItems(std::string&) const {}

  template <class E>
  static fl_shared_ptr<FLEvent_impl> cloneAs(const E& event) {
    return fl_make_shared<E>(event);
  }
};

// Appends " label=value" to an event text.
void appendEventItem(std::string& text, const char* label, const std::string& value);
// A text between double quotes ("null" for a null text).
std::string quotedEventText(const FLString& value);

class FLTouchEvent_impl : public FLEvent_impl {
public:
  explicit FLTouchEvent_impl(const FLString& type, bool bubbles = false, bool cancelable = false,
                             int32_t touchPointId = 0, bool flag6 = false, double localX = 0, double localY = 0,
                             double extentX = 0, double extentY = 0, double pressure = 0,
                             fl_shared_ptr<flcore::fl_object> relatedObject = {}, bool flag1 = false,
                             bool flag2 = false, bool flag3 = false, bool flag4 = false, bool flag5 = false,
                             uint64_t extraValue = 0, FLString extraText = {},
                             fl_shared_ptr<flcore::fl_object> extraObject = {}, bool canceled = false);
  FLTouchEvent_impl(const FLTouchEvent_impl&) = default;

  FLString getClassName() const override { return FLString("TouchEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }

  int32_t touchPointId = 0;
  double localX = 0, localY = 0;
  double extentX = 0, extentY = 0;
  double pressure = 0;
  fl_shared_ptr<flcore::fl_object> relatedObject;
  bool flag1 = false, flag2 = false, flag3 = false, flag4 = false, flag5 = false;
  uint64_t extraValue = 0;
  FLString extraText;
  fl_shared_ptr<flcore::fl_object> extraObject;
  bool canceled = false;
  bool flag6 = false;
  bool flag7 = false;
  double stageX, stageY;  // quiet NaN until written
};

class FLMouseEvent_impl : public FLEvent_impl {
public:
  explicit FLMouseEvent_impl(const FLString& type, bool bubbles = false, bool cancelable = false, double localX = 0,
                             double localY = 0, fl_shared_ptr<flcore::fl_object> relatedObject = {},
                             bool flag1 = false, bool flag2 = false, bool flag3 = false, bool buttonDown = false,
                             int32_t delta = 0, bool flag4 = false, bool flag5 = false, int32_t extraInt = 0);
  FLMouseEvent_impl(const FLMouseEvent_impl&) = default;

  FLString getClassName() const override { return FLString("MouseEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }

  double localX = 0, localY = 0;
  fl_shared_ptr<flcore::fl_object> relatedObject;
  bool flag1 = false, flag2 = false, flag3 = false;
  bool buttonDown = false;
  int32_t delta = 0;
  bool flag4 = false, flag5 = false;
  int32_t extraInt = 0;
  bool flag6 = false;
  double extraX, extraY;  // quiet NaN until written
  double stageX, stageY;  // quiet NaN until written
};

class FLKeyboardEvent_impl : public FLEvent_impl {
public:
  explicit FLKeyboardEvent_impl(const FLString& type) : FLEvent_impl(type) {}
  FLKeyboardEvent_impl(const FLKeyboardEvent_impl&) = default;

  FLString getClassName() const override { return FLString("KeyboardEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }

  bool altKey = false;      // modifier bit 2
  int32_t charCode = 0;
  bool ctrlKey = false;     // modifier bit 1
  int32_t keyCode = 0;      // -1 for keys without one
  int32_t keyLocation = 0;  // 0 standard, 1 left, 2 right, 3 numeric keypad
  bool shiftKey = false;    // modifier bit 0
  bool systemKey = false;   // modifier bit 3
};

// The key code a keyboard event carries for a main-frame key number (-1 when it has none).
int32_t translateKeyCode(int32_t inputCode);
// The character code for a key number; only Shift (bit 0 of the modifiers) changes it.
int32_t translateCharCode(int32_t inputCode, int32_t modifiers);
// 3 keypad, 1 left and 2 right modifier keys, 0 every other key.
int32_t keyLocationOf(int32_t inputCode);

// The runtime's mouse-cursor setting: null at start and at every runtime construction.
extern FLString sMouseCursor;
// Sets the cursor to "auto".
void setDefaultMouseCursor();

}  // namespace brisk::fl::flash::events
