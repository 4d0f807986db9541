/*
 * Checks the event classes and the key and cursor helpers beside them. Events are compared by
 * their printed text, by the state a new one starts with, and by what a clone copies or shares.
 * The key translation is tested against a second table written here, over a whole range of codes
 * and not just a few samples. The cursor case covers a global that is set by a call and cleared
 * again when the runtime is constructed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "brisk/src/fl/FLVector_impl.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/src/fl/flash/events/FLEvent_impl.h"
#include "brisk/src/fl/flash/events/FLStatusEvents.h"
#include "brisk/src/fl/flash/geom/FLPoint_impl.h"
#include "brisk/src/fl/mx/events/FLResizeEvent_impl.h"
#include "brisk/tests/fl_test_support.h"

namespace brisk::fl::flash::events {
namespace {

using FlEventTest = fltest::FlRuntimeTest;
using mx::events::FLResizeEvent_impl;

struct TextRow {
  fl_shared_ptr<FLEvent_impl> event;
  const char* text;
};

TEST_F(FlEventTest, TextOfEveryClass) {
  // The last two arguments print as oldWidth and oldHeight, and the label in front stays Event.
  auto resize = fl_make_shared<FLResizeEvent_impl>(mx::events::resize_event_type::resize, false, false, 1280, 720);
  auto progress = fl_make_shared<FLProgressEvent_impl>(progress_event_type::progress);
  progress->bytesLoaded = 512;
  progress->bytesTotal = 1024;
  auto status = fl_make_shared<FLHTTPStatusEvent_impl>(http_status_event_type::httpStatus);
  status->status = 200;
  auto ioError = fl_make_shared<FLIOErrorEvent_impl>(io_error_event_type::ioError, false, false, FLString("hidden"), 0);
  // The texts are matched letter by letter, labels included. A null type or text prints as the
  // word null, and the error classes print their id but not their text.
  const TextRow rows[] = {
      {fl_make_shared<FLEvent_impl>(event_type::render), "[Event type=\"render\" bubbles=false cancelable=false eventPhae=2]"},
      {fl_make_shared<FLEvent_impl>(FLString(), true, true), "[Event type=\"null\" bubbles=true cancelable=true eventPhae=2]"},
      {fl_make_shared<FLTouchEvent_impl>(touch_event_type::touchBegin, false, false, 0, false, 4, 5, 0, 0, 1.0),
       "[TouchEvent type=\"touchBegin\" bubbles=false cancelable=false eventPhae=2]"},
      {fl_make_shared<FLMouseEvent_impl>(mouse_event_type::mouseDown), "[MouseEvent type=\"mouseDown\" bubbles=false cancelable=false eventPhae=2]"},
      {fl_make_shared<FLKeyboardEvent_impl>(keyboard_event_type::keyUp), "[KeyboardEvent type=\"keyUp\" bubbles=false cancelable=false eventPhae=2]"},
      {resize, "[Event type=\"resize\" bubbles=false cancelable=false eventPhae=2 oldWidth=1280 oldHeight=720]"},
      {fl_make_shared<FLTimerEvent_impl>(timer_event_type::timer), "[TimerEvent type=\"timer\" bubbles=false cancelable=false eventPhae=2]"},
      {status, "[HttpStatusEvent type=\"HttpStatus\" bubbles=false cancelable=false eventPhae=2 status=200 redirected=false]"},
      {progress, "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhae=2 bytesLoaded=512 bytesTotal=1024]"},
      {fl_make_shared<FLTextEvent_impl>(FLString("t"), false, false, FLString()),
       "[TextEvent type=\"t\" bubbles=false cancelable=false eventPhae=2 text=\"null\"]"},
      {fl_make_shared<FLErrorEvent_impl>(other_event_type::error, false, false, FLString("x"), 7),
       "[ErrorEvent type=\"error\" bubbles=false cancelable=false eventPhae=2 id=7]"},
      {ioError, "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhae=2 id=0]"},
      {fl_make_shared<FLSecurityErrorEvent_impl>(security_error_event_type::securityError, false, false, FLString(""), 3),
       "[SecurityErrorEvent type=\"securityError\" bubbles=false cancelable=false eventPhae=2 id=3]"},
  };
  for (const TextRow& row : rows) {
    const FLString text = row.event->toString();
    EXPECT_EQ(text.text, row.text);
    EXPECT_FALSE(text.isNull);
    EXPECT_EQ(text.tag, -1);
  }
}

TEST_F(FlEventTest, FreshStateAndCancelDefault) {
  auto mouse = fl_make_shared<FLMouseEvent_impl>(mouse_event_type::mouseMove);
  EXPECT_EQ(mouse->eventPhase, 2);
  EXPECT_FALSE(mouse->target);
  EXPECT_FALSE(mouse->currentTarget);
  EXPECT_FALSE(mouse->defaultPrevented || mouse->propagationStopped || mouse->immediatePropagationStopped);
  // NaN compares unequal even to itself, so these fields need isnan and not an equality check.
  EXPECT_TRUE(std::isnan(mouse->stageX) && std::isnan(mouse->extraY));
  // The sign bit, the top bit of the pattern, tells this NaN from the usual positive one.
  EXPECT_EQ(std::signbit(mouse->stageX), true) << "the pattern 0xFFF8000000000000";
  auto touch = fl_make_shared<FLTouchEvent_impl>(touch_event_type::touchEnd);
  EXPECT_TRUE(std::isnan(touch->stageY));
  EXPECT_FALSE(touch->flag7);

  // A mouse event made with the defaults is not cancelable, so the call has no effect; the flag is
  // set only on the event built as cancelable below.
  mouse->cancelDefault();
  EXPECT_FALSE(mouse->defaultPrevented);
  auto cancelable = fl_make_shared<FLEvent_impl>(FLString("c"), false, true);
  cancelable->cancelDefault();
  EXPECT_TRUE(cancelable->defaultPrevented);
}

TEST_F(FlEventTest, ClonesCopyEveryFieldAndShareReferences) {
  auto related = fl_make_shared<geom::FLPoint_impl>();
  auto mouse = fl_make_shared<FLMouseEvent_impl>(mouse_event_type::mouseWheel, true, false, 3, 4, related, false,
                                                 true, false, true, -2, false, true, 9);
  // Changed after construction, so a clone made by passing the constructor arguments again would
  // lose these values.
  mouse->eventPhase = 3;
  mouse->propagationStopped = true;
  fl_shared_ptr<FLEvent_impl> copy = mouse->clone();
  auto clone = fl_dynamic_pointer_cast<FLMouseEvent_impl>(copy);
  ASSERT_TRUE(clone);
  EXPECT_NE(clone.get(), mouse.get());
  EXPECT_EQ(clone->getClassName().text, "MouseEvent");
  EXPECT_EQ(clone->type.text, "mouseWheel");
  EXPECT_TRUE(clone->bubbles);
  EXPECT_EQ(clone->eventPhase, 3);
  EXPECT_TRUE(clone->propagationStopped);
  EXPECT_EQ(clone->localX, 3);
  EXPECT_EQ(clone->localY, 4);
  EXPECT_TRUE(clone->flag2 && clone->buttonDown && clone->flag5);
  EXPECT_EQ(clone->delta, -2);
  EXPECT_EQ(clone->extraInt, 9);
  EXPECT_EQ(clone->relatedObject.get(), related.get());
  // The three holders are the local pointer, the event and its clone.
  EXPECT_EQ(related.use_count(), 3);
  EXPECT_EQ(clone->shared_from_this<FLMouseEvent_impl>().get(), clone.get()) << "its own self reference";

  auto status = fl_make_shared<FLHTTPStatusEvent_impl>(http_status_event_type::httpResponseStatus);
  status->responseHeaders = fl_make_shared<FLHeaderLines>();
  auto statusClone = fl_dynamic_pointer_cast<FLHTTPStatusEvent_impl>(status->clone());
  ASSERT_TRUE(statusClone);
  // Pushed through the clone and counted through the original: the pointer is copied, not the list
  // behind it.
  statusClone->responseHeaders->push({});
  EXPECT_EQ(status->responseHeaders->size(), 1u) << "the clone shares the header lines";

  auto ioError = fl_make_shared<FLIOErrorEvent_impl>(io_error_event_type::ioError, false, false, FLString("t"), 5);
  auto ioClone = fl_dynamic_pointer_cast<FLIOErrorEvent_impl>(ioError->clone());
  ASSERT_TRUE(ioClone);
  EXPECT_EQ(ioClone->id, 5);
  EXPECT_EQ(ioClone->text.text, "t");
}

// The key tables over every main-frame key number, with and without Shift.
struct KeyExpectation {
  int32_t keyCode;
  int32_t charCode;
  int32_t shiftedCharCode;
  int32_t location;
};

// Works out the expected values for a code: runs of codes by arithmetic, the rest by a search
// through singles. A code in neither gets key -1 and characters 0, with the location of its range.
KeyExpectation expectedKey(int32_t code) {
  // Indexed by code - 48, so code 49 gives 33, the character code of the exclamation mark.
  static const int32_t shiftedDigits[] = {41, 33, 64, 35, 36, 37, 94, 38, 42, 40};
  struct Single {
    int32_t code, key, chr, shifted;
  };
  // Columns are code, key, character and shifted character. 340 and 344 share the key 16, so just
  // the location, 1 or 2, tells them apart; 336 has characters but no key.
  static const Single singles[] = {
      {32, 32, 32, 32},   {39, 222, 39, 34},  {44, 188, 44, 60},  {45, 189, 45, 95},  {46, 190, 46, 62},
      {47, 191, 47, 63},  {59, 186, 59, 58},  {61, 187, 61, 43},  {91, 219, 91, 123}, {92, 220, 92, 124},
      {93, 221, 93, 125}, {256, 27, 27, 27},  {257, 13, 13, 13},  {258, 9, 9, 9},     {259, 8, 8, 8},
      {260, 45, 45, 45},  {261, 46, 46, 46},  {262, 39, 39, 39},  {263, 37, 37, 37},  {264, 40, 40, 40},
      {265, 38, 38, 38},  {266, 33, 33, 33},  {267, 34, 34, 34},  {268, 36, 36, 36},  {269, 35, 35, 35},
      {280, 20, 20, 20},  {330, 110, 46, 46}, {331, 111, 47, 47}, {332, 106, 42, 42}, {333, 109, 45, 45},
      {334, 107, 43, 43}, {335, 108, 13, 13}, {336, -1, 61, 61},  {340, 16, 16, 16},  {344, 16, 16, 16},
      {341, 17, 17, 17},  {345, 17, 17, 17},  {342, 18, 18, 18},  {346, 18, 18, 18},
  };
  KeyExpectation e{-1, 0, 0, 0};
  // Set before the search, because 343 and 347 have a location although singles has no row for
  // them.
  if (code >= 320 && code <= 336) e.location = 3;
  if (code >= 340 && code <= 343) e.location = 1;
  if (code >= 344 && code <= 347) e.location = 2;
  if (code >= 48 && code <= 57) return {code, code, shiftedDigits[code - 48], 0};
  // 65 gives key 65 and character 97, and with Shift character 65.
  if (code >= 65 && code <= 90) return {code, code + 32, code, 0};
  if (code >= 290 && code <= 304) return {code - 290 + 112, code - 290 + 112, code - 290 + 112, 0};
  // 325 gives key 101 and character 53, with or without Shift.
  if (code >= 320 && code <= 329) return {code - 320 + 96, code - 320 + 48, code - 320 + 48, 3};
  for (const Single& s : singles)
    if (s.code == code) return {s.key, s.chr, s.shifted, e.location};
  return e;
}

TEST(FlKeyTableTest, EveryInputCodeWithAndWithoutShift) {
  // The range runs beyond 347, the highest code expectedKey knows, and takes in the gaps, so
  // unknown codes are checked as well.
  for (int32_t code = 0; code < 512; ++code) {
    const KeyExpectation e = expectedKey(code);
    EXPECT_EQ(translateKeyCode(code), e.keyCode) << code;
    EXPECT_EQ(translateCharCode(code, 0), e.charCode) << code;
    EXPECT_EQ(translateCharCode(code, 1), e.shiftedCharCode) << code;
    // 2, 4 and 8 make 14, which leaves the Shift bit, 1, clear.
    EXPECT_EQ(translateCharCode(code, 2 | 4 | 8), e.charCode) << code << ": only Shift changes it";
    EXPECT_EQ(keyLocationOf(code), e.location) << code;
  }
  // Spot checks written out.
  EXPECT_EQ(translateCharCode(65, 0), 97);
  // These numbers do not go through expectedKey, so a mistake made there would not hide here.
  EXPECT_EQ(translateCharCode(49, 1), 33);
  EXPECT_EQ(translateKeyCode(325), 101);
  EXPECT_EQ(translateCharCode(325, 0), 53);
  EXPECT_EQ(keyLocationOf(343), 1);
  EXPECT_EQ(translateKeyCode(343), -1);
  EXPECT_EQ(translateKeyCode(96), -1);
}

TEST_F(FlEventTest, DefaultMouseCursor) {
  EXPECT_TRUE(sMouseCursor.isNull);
  setDefaultMouseCursor();
  setDefaultMouseCursor();
  EXPECT_TRUE(sMouseCursor == mouse_cursor::autoCursor);
  EXPECT_FALSE(sMouseCursor.isNull);
  // Constructing the runtime again puts the cursor back to null, the state the test began with.
  flcore::fl_ctor_dtor_run_construct();
  EXPECT_TRUE(sMouseCursor.isNull);
}

}  // namespace
}  // namespace brisk::fl::flash::events
