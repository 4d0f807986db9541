#include "brisk/src/fl/flash/events/FLEvent_impl.h"

#include <bit>
#include <cstdint>

#include "brisk/src/fl/fl_number.h"
#include "brisk/src/fl/fl_util.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/src/flcore/fl_ctor_dtor.h"

namespace brisk::fl::flash::events {

namespace {
// The quiet NaN 0xFFF8000000000000 that positions hold until written.
const double kUnsetPosition = std::bit_cast<double>(uint64_t{0xFFF8000000000000});
}  // namespace

void appendEventItem(std::string& text, const char* label, const std::string& value) {
  text += ' ';
  text += label;
  text += '=';
  text += value;
}

std::string quotedEventText(const FLString& value) { return "\"" + value.toStdString() + "\""; }

FLString FLEvent_impl::toString() const {
  std::string text = "[" + getClassName().toStdString();
  appendEventItem(text, "type", quotedEventText(type));
  appendEventItem(text, "bubbles", fl_bool_to_std_string(bubbles));
  appendEventItem(text, "cancelable", fl_bool_to_std_string(cancelable));
  appendEventItem(text, "eventPhae", fl_int_to_std_string(eventPhase));
  appendOwnItems(text);
  text += ']';
  return FLString(std::move(text));
}

FLTouchEvent_impl::FLTouchEvent_impl(const FLString& type, bool bubbles, bool cancelable, int32_t touchPointId,
                                     bool flag6, double localX, double localY, double extentX, double extentY,
                                     double pressure, fl_shared_ptr<flcore::fl_object> relatedObject, bool flag1,
                                     bool flag2, bool flag3, bool flag4, bool flag5, uint64_t extraValue,
                                     FLString extraText, fl_shared_ptr<flcore::fl_object> extraObject,
                                     bool canceled)
    : FLEvent_impl(type, bubbles, cancelable),
      touchPointId(touchPointId),
      localX(localX),
      localY(localY),
      extentX(extentX),
      extentY(extentY),
      pressure(pressure),
      relatedObject(std::move(relatedObject)),
      flag1(flag1),
      flag2(flag2),
      flag3(flag3),
      flag4(flag4),
      flag5(flag5),
      extraValue(extraValue),
      extraText(std::move(extraText)),
      extraObject(std::move(extraObject)),
      canceled(canceled),
      flag6(flag6),
      stageX(kUnsetPosition),
      stageY(kUnsetPosition) {}

FLMouseEvent_impl::FLMouseEvent_impl(const FLString& type, bool bubbles, bool cancelable, double localX,
                                     double localY, fl_shared_ptr<flcore::fl_object> relatedObject, bool flag1,
                                     bool flag2, bool flag3, bool buttonDown, int32_t delta, bool flag4, bool flag5,
                                     int32_t extraInt)
    : FLEvent_impl(type, bubbles, cancelable),
      localX(localX),
      localY(localY),
      relatedObject(std::move(relatedObject)),
      flag1(flag1),
      flag2(flag2),
      flag3(flag3),
      buttonDown(buttonDown),
      delta(delta),
      flag4(flag4),
      flag5(flag5),
      extraInt(extraInt),
      extraX(kUnsetPosition),
      extraY(kUnsetPosition),
      stageX(kUnsetPosition),
      stageY(kUnsetPosition) {}

namespace {

// Main-block keys: {key number, key code, char code, char code with Shift}.
struct KeyRow {
  int32_t input;
  int32_t keyCode;
  int32_t charCode;
  int32_t shiftedCharCode;
};

constexpr KeyRow kSingleKeys[] = {
    {32, 32, 32, 32},     {39, 222, 39, 34},    {44, 188, 44, 60},    {45, 189, 45, 95},
    {46, 190, 46, 62},    {47, 191, 47, 63},    {59, 186, 59, 58},    {61, 187, 61, 43},
    {91, 219, 91, 123},   {92, 220, 92, 124},   {93, 221, 93, 125},   {256, 27, 27, 27},
    {257, 13, 13, 13},    {258, 9, 9, 9},       {259, 8, 8, 8},       {260, 45, 45, 45},
    {261, 46, 46, 46},    {262, 39, 39, 39},    {263, 37, 37, 37},    {264, 40, 40, 40},
    {265, 38, 38, 38},    {266, 33, 33, 33},    {267, 34, 34, 34},    {268, 36, 36, 36},
    {269, 35, 35, 35},    {280, 20, 20, 20},    {330, 110, 46, 46},   {331, 111, 47, 47},
    {332, 106, 42, 42},   {333, 109, 45, 45},   {334, 107, 43, 43},   {335, 108, 13, 13},
    {336, -1, 61, 61},    {340, 16, 16, 16},    {344, 16, 16, 16},    {341, 17, 17, 17},
    {345, 17, 17, 17},    {342, 18, 18, 18},    {346, 18, 18, 18},
};

constexpr int32_t kShiftedDigits[10] = {41, 33, 64, 35, 36, 37, 94, 38, 42, 40};

KeyRow lookupKey(int32_t input) {
  if (input >= 48 && input <= 57) return {input, input, input, kShiftedDigits[input - 48]};
  if (input >= 65 && input <= 90) return {input, input, input + 32, input};
  if (input >= 290 && input <= 304) {
    const int32_t code = 112 + (input - 290);
    return {input, code, code, code};
  }
  if (input >= 320 && input <= 329) {
    const int32_t digit = 48 + (input - 320);
    return {input, 96 + (input - 320), digit, digit};
  }
  for (const KeyRow& row : kSingleKeys)
    if (row.input == input) return row;
  return {input, -1, 0, 0};
}

}  // namespace

int32_t translateKeyCode(int32_t inputCode) { return lookupKey(inputCode).keyCode; }

int32_t translateCharCode(int32_t inputCode, int32_t modifiers) {
  const KeyRow row = lookupKey(inputCode);
  return (modifiers & 1) ? row.shiftedCharCode : row.charCode;
}

int32_t keyLocationOf(int32_t inputCode) {
  if (inputCode >= 320 && inputCode <= 336) return 3;
  if (inputCode >= 340 && inputCode <= 343) return 1;
  if (inputCode >= 344 && inputCode <= 347) return 2;
  return 0;
}

FLString sMouseCursor;

void setDefaultMouseCursor() {
  const FLString& wanted = mouse_cursor::autoCursor;
  if (!(sMouseCursor == wanted)) sMouseCursor = wanted;
}

namespace {
const flcore::fl_ctor_dtor_registration kCursorEntry([] { sMouseCursor = FLString(); }, nullptr);
}  // namespace

}  // namespace brisk::fl::flash::events
