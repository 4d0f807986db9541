// Whole frames on the software GPU through the renderer without a render module: windowless and in a
// window.
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/zvk/zvk.h"

namespace {

using tovtest::RuntimeTest;

using BackBuffer = tovtest::Picture;
using tovtest::readBackBuffer;

// Every pixel is the colour.
bool allPixels(const std::vector<uint8_t>& rgba, std::array<uint8_t, 4> c) {
  // An empty picture fails here, because the loop below would run zero times on it and a read that
  // returned nothing would pass as a match.
  if (rgba.empty()) return false;
  for (size_t i = 0; i < rgba.size(); i += 4)
    if (rgba[i] != c[0] || rgba[i + 1] != c[1] || rgba[i + 2] != c[2] || rgba[i + 3] != c[3]) return false;
  return true;
}

constexpr std::array<uint8_t, 4> kColour = {10, 20, 30, 255};

// A behaviour that runs `step` in each update with the frame number (from 1).
void attachStepper(tovInstanceData* in, std::function<void(int)> step) {
  tovFrameLockGuard guard(in);
  zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
  zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
  // The counter lives behind a shared pointer so that copies of the callback count together. It is
  // raised before the call, so the first update passes 1.
  auto frame = std::make_shared<int>(0);
  b->setOnUpdate([frame, step](int32_t) { step(++*frame); });
  b->setOwner(node.get());
  in->m.sceneManager->addNode(node.get());
}

TEST_F(RuntimeTest, WindowlessFramesHoldTheClearColour) {
  struct Run {
    BackBuffer seen;
    std::string shot;
  } run;
  run.shot = (workspace_ / "shot.png").string();
  tovExecuteInstantArgs ex{};
  ex.create = args(64, 64);
  // The ready callback captures nothing; the address of run reaches it, and then the stepper, as
  // the user pointer.
  ex.userData = &run;
  ex.onReady = [](tovInstanceData* in, void* user) {
    tov::Instance::castTo(in)->setClearColor(tovColor{10, 20, 30, 255});
    attachStepper(in, [in, user](int frame) {
      auto* r = static_cast<Run*>(user);
      // The screenshot is asked for in update 1 and the instance is destroyed in update 4, which
      // leaves frames in between for the file to be written.
      if (frame == 1) tovSaveScreenShot(in, r->shot.c_str());
      if (frame == 4) {
        r->seen = readBackBuffer(in);   // the back buffer keeps the previous frame
        tovDestroyInstance(in);
      }
    });
  };
  // This call runs the instance and returns once update 4 has destroyed it, so run can live on
  // this stack and is read only afterwards.
  ASSERT_EQ(tovExecuteInstant(&ex), tovSUCCESS);
  EXPECT_EQ(run.seen.width, 64u);
  EXPECT_EQ(run.seen.height, 64u);
  EXPECT_TRUE(allPixels(run.seen.rgba, kColour));
  tovtest::Picture png = tovtest::readPng(run.shot);
  EXPECT_EQ(png.width, 64u);
  EXPECT_EQ(png.height, 64u);
  EXPECT_TRUE(allPixels(png.rgba, kColour));
}

TEST_F(RuntimeTest, FramesInAWindowFollowItsSize) {
  std::unique_ptr<platform::window::Window> window =
      platform::window::Window::create(platform::window::WindowDesc{"tov", 64, 48, true});
  ASSERT_NE(window, nullptr);
  // The size is given as 0 by 0, so the 64 by 48 expected below can only come from the window.
  tovCreateInstanceArgs a = args(0, 0);
  a.hwnd = window.get();
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  tov::Instance::castTo(in)->setClearColor(tovColor{10, 20, 30, 255});
  std::promise<std::pair<BackBuffer, BackBuffer>> done;
  platform::window::Window* w = window.get();
  auto before = std::make_shared<BackBuffer>();
  attachStepper(in, [in, w, &done, before](int frame) {
    // The window changes on the render thread, so no present can meet a window being replaced.
    if (frame == 3) {
      *before = readBackBuffer(in);
      // The picture is taken before the resize, so it still has the old size. The second one is
      // read three updates later, when frames of 80 by 60 have been drawn.
      w->resize(80, 60);
    }
    // The test for exactly 6 matters: a promise accepts one value, and a second set_value would
    // throw.
    if (frame == 6) done.set_value({*before, readBackBuffer(in)});
  });
  std::pair<BackBuffer, BackBuffer> seen = done.get_future().get();
  // The instance goes before the window and the promise, which its render thread uses through
  // plain pointers and references.
  tovDestroyInstance(in);
  EXPECT_EQ(seen.first.width, 64u);
  EXPECT_EQ(seen.first.height, 48u);
  EXPECT_TRUE(allPixels(seen.first.rgba, kColour));
  EXPECT_EQ(seen.second.width, 80u);
  EXPECT_EQ(seen.second.height, 60u);
  EXPECT_TRUE(allPixels(seen.second.rgba, kColour));
}

}  // namespace
