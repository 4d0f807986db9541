/*
 * Follows the capture holder through taking, replacing, releasing and window destruction. The
 * holder is one value shared by the whole process, so the test starts and ends with nobody holding
 * it.
 */
#include "platform/window/mouse_capture.h"

#include <gtest/gtest.h>

#include "platform/window/window.h"

namespace platform::window {
namespace {

TEST(MouseCapture, OneWindowHoldsItUntilReleasedOrDestroyed) {
  setMouseCapture(nullptr);
  EXPECT_EQ(mouseCaptureWindow(), nullptr);
  releaseMouseCapture();  // nobody holds it: nothing happens
  EXPECT_EQ(mouseCaptureWindow(), nullptr);

  auto first = Window::create({"first", 32, 24, true, false});
  auto second = Window::create({"second", 32, 24, true, false});
  ASSERT_TRUE(first && second);
  setMouseCapture(first.get());
  EXPECT_EQ(mouseCaptureWindow(), first.get());
  setMouseCapture(nullptr);  // a null window takes nothing away
  EXPECT_EQ(mouseCaptureWindow(), first.get());
  // Capturing for another window replaces the holder directly; no release is needed between.
  setMouseCapture(second.get());
  EXPECT_EQ(mouseCaptureWindow(), second.get());
  releaseMouseCapture();
  EXPECT_EQ(mouseCaptureWindow(), nullptr);

  setMouseCapture(second.get());
  first.reset();  // another window going leaves the holder
  EXPECT_EQ(mouseCaptureWindow(), second.get());
  // The holder's own destructor clears the capture, so no pointer to a dead window remains.
  second.reset();
  EXPECT_EQ(mouseCaptureWindow(), nullptr);
}

}  // namespace
}  // namespace platform::window
