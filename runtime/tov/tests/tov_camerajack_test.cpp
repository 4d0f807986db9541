// The instance window's camera jack: which messages the window procedure takes, how an Alt drag,
// the wheel and Escape move and end it, and how each frame draws from it while the scene's camera
// keeps its own placement. Both builds (TOV_RODUVA has the same window procedure; the camera
// read-back of the instance exists in the full build only).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/tov/src/tov_camerajack.h"
#include "platform/window/messages.h"
#include "platform/window/mouse_capture.h"
#include "platform/window/window.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/tov/instance.h"

namespace {

namespace win = platform::window;
using zu::gfw::zuCameraPiece;

// What the frames drew from: the camera's eye handed to the frame set-up, and the debug display's
// camera row with its colour.
class CameraJackRenderer final : public zu::gfw::zuRendererWithoutPass {
public:
  struct Drawn {
    zuVector eye{};
    std::string cameraRow;
    uint32_t cameraRowColour = 0;
  };
  void prepareFrame(const zu::gfw::zuRenderFrameParams& params) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (params.camera) frame_.eye = params.camera->eye();
    frame_.cameraRow.clear();
  }
  void printDebugText(int32_t, const uint32_t* colour, const char* text, bool) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (std::string(text).rfind("[CAMERA]", 0) == 0) {
      frame_.cameraRow = text;
      frame_.cameraRowColour = colour ? *colour : 0;
    }
  }
  void flip(bool) override {
    std::lock_guard<std::mutex> hold(mutex_);
    last_ = frame_;
  }
  Drawn last() {
    std::lock_guard<std::mutex> hold(mutex_);
    return last_;
  }

private:
  std::mutex mutex_;
  Drawn frame_, last_;
};

constexpr uint32_t kJackWidth = 320, kJackHeight = 240;
const zuVector kSceneEye{0, 3, 5, 1}, kSceneAim{0, 0, 0, 1}, kSceneUp{0, 1, 0, 1};

bool nearVector(const zuVector& a, const zuVector& b, float tolerance = 1e-4f) {
  return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}
std::string vectorText(const zuVector& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// A debug-mode instance in an offscreen window whose scene has a current camera at (0, 3, 5)
// looking at the origin; a behaviour records every eye the scene's update saw.
class CameraJackWindow : public tovtest::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    window_ = win::Window::create({"camera jack", kJackWidth, kJackHeight, true, false});
    ASSERT_TRUE(window_);
    tovSetRendererFactoryForTesting([this]() -> zu::gfw::zuIRenderer* {
      renderer_ = new CameraJackRenderer();
      return renderer_;
    });
    tovCreateInstanceArgs a = args(kJackWidth, kJackHeight);
    a.debugMode = 1;
    a.hwnd = window_.get();
    ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
    {
      tovFrameLockGuard frame(in_);
      zuGrab<zu::sg::zuNode> node = zu::gfw::createCameraNode("scene camera");
      camera_ = node->getPiece<zuCameraPiece>();
      camera_->lookAt(kSceneEye, kSceneAim, kSceneUp);
      in_->m.sceneManager->addNode(node.get());
      sceneRenderer()->setCurrentCamera(camera_);
      zuGrab<zu::sg::zuNode> watcher = zu::sg::zuNode::create();
      zuGrab<zu::amf::zuBehavior> behaviour(new zu::amf::zuBehavior());
      behaviour->setOnUpdate([this](int32_t) { noteSceneEye(); });
      behaviour->setOnLateUpdate([this] { noteSceneEye(); });
      behaviour->setOwner(watcher.get());
      in_->m.sceneManager->addNode(watcher.get());
    }
    waitFrames(2);
  }
  void TearDown() override {
    if (in_) tovDestroyInstance(in_);
    window_.reset();
    RuntimeTest::TearDown();
  }

  zu::amf::zuSceneRendererPiece* sceneRenderer() {
    return in_->m.sceneManager->getRoot()->getPiece<zu::amf::zuSceneRendererPiece>();
  }
  void noteSceneEye() {
    zuCameraPiece* current = sceneRenderer()->getCurrentCamera();
    if (current && !nearVector(current->eye(), sceneEyes_[current == camera_ ? 0 : 1])) updateSawAnotherEye_ = true;
  }
  void waitFrames(uint32_t n) {
    const uint32_t from = in_->m.frameCounter.load();
    ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= from + n; }));
  }
  // Alt as the window's key state has it: a key message taken from its queue.
  void setAlt(bool down) {
    window_->postMessage(down ? win::kMsgSysKeyDown : win::kMsgKeyUp, win::kVkMenu, 0);
    win::MessageRecord taken;
    while (window_->peekMessage(taken, true)) {
    }
    ASSERT_EQ(window_->isKeyDown(win::kVkMenu), down);
  }
  bool send(uint32_t message, uint64_t wParam, int32_t x = 0, int32_t y = 0) {
    return tovWindowProc(in_, window_.get(), message, wParam, win::makeLParam(uint32_t(x), uint32_t(y)));
  }
  bool key(uint32_t message, uint32_t virtualKey) { return tovWindowProc(in_, window_.get(), message, virtualKey, 0); }
  bool wheel(int16_t delta) {
    return send(win::kMsgMouseWheel, uint64_t(uint16_t(delta)) << 16, int32_t(kJackWidth / 2), int32_t(kJackHeight / 2));
  }

  enum class Jack { kNone, kIdle, kDragging };
  Jack jack() {
    tovFrameLockGuard frame(in_);
    if (!in_->m.cameraJack) return Jack::kNone;
    return in_->m.cameraJack->isDragging() ? Jack::kDragging : Jack::kIdle;
  }
  // An Alt press at the centre and a release: an idle jack where the scene's camera is.
  void makeIdleJack() {
    setAlt(true);
    ASSERT_TRUE(send(win::kMsgLButtonDown, win::kMkLButton, 160, 120));
    ASSERT_TRUE(send(win::kMsgLButtonUp, 0, 160, 120));
    setAlt(false);
    ASSERT_EQ(jack(), Jack::kIdle);
  }
  void endJack() {
    key(win::kMsgKeyDown, win::kVkEscape);
    ASSERT_EQ(jack(), Jack::kNone);
  }
  zuVector sceneCameraEye() {
    tovFrameLockGuard frame(in_);
    return camera_->eye();
  }

  std::unique_ptr<win::Window> window_;
  CameraJackRenderer* renderer_ = nullptr;
  tovInstanceData* in_ = nullptr;
  zuCameraPiece* camera_ = nullptr;   // the scene's node holds it
  zuVector sceneEyes_[2] = {kSceneEye, kSceneEye};   // what the update may see: the first camera, another
  std::atomic<bool> updateSawAnotherEye_{false};
};

// The answers to each message in each state of the jack, and the state it leaves.
TEST_F(CameraJackWindow, TheWindowProcedureTakesWhatTheJackOwns) {
  enum Alt : uint8_t { kNoAlt, kWithAlt };
  struct Row {
    const char* name;
    Jack before;
    uint32_t message;
    uint64_t wParam;
    Alt alt;
    bool consumed;
    Jack after;
  };
  const uint64_t L = win::kMkLButton, R = win::kMkRButton, M = win::kMkMButton;
  const uint64_t notch = uint64_t(uint16_t(120)) << 16, underANotch = uint64_t(uint16_t(60)) << 16;
  const Row rows[] = {
      {"escape, no jack", Jack::kNone, win::kMsgKeyDown, win::kVkEscape, kNoAlt, false, Jack::kNone},
      {"escape released, idle", Jack::kIdle, win::kMsgKeyUp, win::kVkEscape, kNoAlt, true, Jack::kNone},
      {"escape pressed, dragging", Jack::kDragging, win::kMsgKeyDown, win::kVkEscape, kNoAlt, true, Jack::kNone},
      {"escape with alt, idle", Jack::kIdle, win::kMsgSysKeyDown, win::kVkEscape, kWithAlt, true, Jack::kNone},
      {"F2 released", Jack::kNone, win::kMsgKeyUp, win::kVkF2, kNoAlt, true, Jack::kNone},
      {"F3 pressed while running", Jack::kIdle, win::kMsgKeyDown, win::kVkF3, kNoAlt, true, Jack::kIdle},
      {"another key", Jack::kIdle, win::kMsgKeyDown, win::kVkA, kNoAlt, false, Jack::kIdle},
      {"alt left press starts it", Jack::kNone, win::kMsgLButtonDown, L, kWithAlt, true, Jack::kDragging},
      {"alt middle press starts it", Jack::kNone, win::kMsgMButtonDown, M, kWithAlt, true, Jack::kDragging},
      {"alt right press starts it", Jack::kNone, win::kMsgRButtonDown, R, kWithAlt, true, Jack::kDragging},
      {"left press without alt", Jack::kNone, win::kMsgLButtonDown, L, kNoAlt, false, Jack::kNone},
      {"alt and ctrl", Jack::kNone, win::kMsgLButtonDown, L | win::kMkControl, kWithAlt, false, Jack::kNone},
      {"alt and shift", Jack::kNone, win::kMsgRButtonDown, R | win::kMkShift, kWithAlt, false, Jack::kNone},
      {"alt, left and right: a jack, no drag", Jack::kNone, win::kMsgRButtonDown, L | R, kWithAlt, true, Jack::kIdle},
      {"move, no jack", Jack::kNone, win::kMsgMouseMove, 0, kNoAlt, false, Jack::kNone},
      {"release, no jack", Jack::kNone, win::kMsgLButtonUp, 0, kNoAlt, false, Jack::kNone},
      {"wheel, no jack", Jack::kNone, win::kMsgMouseWheel, notch, kNoAlt, false, Jack::kNone},
      {"double click, no jack", Jack::kNone, win::kMsgLButtonDblClk, L, kNoAlt, false, Jack::kNone},
      {"press without alt, idle", Jack::kIdle, win::kMsgLButtonDown, L, kNoAlt, false, Jack::kIdle},
      {"alt middle press, idle", Jack::kIdle, win::kMsgMButtonDown, M, kWithAlt, true, Jack::kDragging},
      {"release, idle", Jack::kIdle, win::kMsgLButtonUp, 0, kNoAlt, false, Jack::kIdle},
      {"move, idle", Jack::kIdle, win::kMsgMouseMove, 0, kNoAlt, false, Jack::kIdle},
      {"wheel, idle", Jack::kIdle, win::kMsgMouseWheel, notch, kNoAlt, true, Jack::kIdle},
      {"wheel under a notch, idle", Jack::kIdle, win::kMsgMouseWheel, underANotch, kNoAlt, true, Jack::kIdle},
      {"double click, idle", Jack::kIdle, win::kMsgRButtonDblClk, R, kNoAlt, true, Jack::kIdle},
      {"move, dragging", Jack::kDragging, win::kMsgMouseMove, L, kWithAlt, true, Jack::kDragging},
      {"release, dragging", Jack::kDragging, win::kMsgLButtonUp, 0, kWithAlt, true, Jack::kIdle},
      {"press without alt, dragging", Jack::kDragging, win::kMsgRButtonDown, L | R, kNoAlt, true, Jack::kIdle},
      {"wheel, dragging", Jack::kDragging, win::kMsgMouseWheel, L | notch, kWithAlt, true, Jack::kDragging},
      {"double click, dragging", Jack::kDragging, win::kMsgMButtonDblClk, M, kWithAlt, true, Jack::kDragging},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (jack() != Jack::kNone) endJack();
    if (row.before != Jack::kNone) makeIdleJack();
    if (row.before == Jack::kDragging) {
      setAlt(true);
      ASSERT_TRUE(send(win::kMsgLButtonDown, win::kMkLButton, 160, 120));
      ASSERT_TRUE(send(win::kMsgMouseMove, win::kMkLButton, 170, 120));
      ASSERT_EQ(jack(), Jack::kDragging);
    }
    setAlt(row.alt == kWithAlt);
    EXPECT_EQ(send(row.message, row.wParam, 180, 130), row.consumed);
    EXPECT_EQ(jack(), row.after);
    setAlt(false);
  }
  endJack();

  // Without a current camera an Alt press makes no jack and is not taken.
  {
    tovFrameLockGuard frame(in_);
    sceneRenderer()->setCurrentCamera(nullptr);
  }
  setAlt(true);
  EXPECT_FALSE(send(win::kMsgLButtonDown, win::kMkLButton, 160, 120));
  EXPECT_EQ(jack(), Jack::kNone);
  setAlt(false);
}

// An Alt drag 100 pixels to the right turns the drawn camera 0.66 radians about the world Y axis
// through the aim point; the wheel brings it closer; Escape gives the frame the scene's own camera
// again. Between frames, and in every update, the scene's camera stays where the scene put it.
TEST_F(CameraJackWindow, AnAltDragTurnsTheDrawnCameraAndEscapeEndsIt) {
  setAlt(true);
  ASSERT_TRUE(send(win::kMsgLButtonDown, win::kMkLButton, 100, 120));
  ASSERT_TRUE(send(win::kMsgMouseMove, win::kMkLButton, 100, 120));
  ASSERT_TRUE(send(win::kMsgMouseMove, win::kMkLButton, 200, 120));
  ASSERT_TRUE(send(win::kMsgLButtonUp, 0, 200, 120));
  setAlt(false);
  EXPECT_FALSE(send(win::kMsgMouseMove, 0, 250, 120));   // the drag has ended: nothing moves

  const float yaw = -0.66f, radius = std::sqrt(34.0f);
  const zuVector dir{0, 3 / radius, 5 / radius, 0};
  const zuVector turned{(dir.x * std::cos(yaw) + dir.z * std::sin(yaw)) * radius, dir.y * radius,
                        (-dir.x * std::sin(yaw) + dir.z * std::cos(yaw)) * radius, 1};
  waitFrames(2);
  CameraJackRenderer::Drawn drawn = renderer_->last();
  EXPECT_TRUE(nearVector(drawn.eye, turned)) << vectorText(drawn.eye) << " for " << vectorText(turned);
  char row[160];
  std::snprintf(row, sizeof row, "[CAMERA](eye:%.2f %.2f %.2f)(aim:0.00 0.00 0.00)(Z:%g %g) <CAMERA JACK> ESCキーで終了",
                double(turned.x), double(turned.y), double(turned.z), double(camera_->znear()),
                double(camera_->zfar()));
  EXPECT_EQ(drawn.cameraRow, row);
  EXPECT_EQ(drawn.cameraRowColour, 0xFF80FF80u);   // (128, 255, 128, 255), red in the lowest byte
  EXPECT_TRUE(nearVector(sceneCameraEye(), kSceneEye));
#if !defined(TOV_RODUVA)
  zuVector eye{}, aim{}, up{};
  zuRadian fov{};
  ASSERT_TRUE(tov::Instance::castTo(in_)->getCurrentCameraCoord(&eye, &aim, &up, &fov));
  EXPECT_TRUE(nearVector(eye, turned)) << vectorText(eye);
  EXPECT_TRUE(nearVector(aim, kSceneAim));
  EXPECT_FLOAT_EQ(fov.value, camera_->vfov());
#endif

  // One notch forward: the distance times 3 ^ (-120 / width), along the same line.
  EXPECT_TRUE(wheel(120));
  const float factor = std::pow(3.0f, -120.0f / float(kJackWidth));
  const zuVector closer{turned.x * factor, turned.y * factor, turned.z * factor, 1};
  waitFrames(2);
  drawn = renderer_->last();
  EXPECT_TRUE(nearVector(drawn.eye, closer)) << vectorText(drawn.eye) << " for " << vectorText(closer);
  EXPECT_TRUE(nearVector(sceneCameraEye(), kSceneEye));

  EXPECT_TRUE(key(win::kMsgKeyUp, win::kVkEscape));
  waitFrames(2);
  drawn = renderer_->last();
  EXPECT_TRUE(nearVector(drawn.eye, kSceneEye)) << vectorText(drawn.eye);
  EXPECT_EQ(drawn.cameraRow, "[CAMERA](eye:0.00 3.00 5.00)(aim:0.00 0.00 0.00)(Z:0.001 1e+06)");
#if !defined(TOV_RODUVA)
  ASSERT_TRUE(tov::Instance::castTo(in_)->getCurrentCameraCoord(&eye, &aim, &up, &fov));
  EXPECT_TRUE(nearVector(eye, kSceneEye)) << vectorText(eye);
#endif
  EXPECT_FALSE(updateSawAnotherEye_.load());
}

// A press and release without a move between them end the drag the press selected: the next move
// without a button leaves the jack where it is and is not taken.
TEST_F(CameraJackWindow, AClickWithoutAMoveLeavesNoDragBehind) {
  makeIdleJack();
  EXPECT_FALSE(send(win::kMsgMouseMove, 0, 300, 200));
  waitFrames(2);
  EXPECT_TRUE(nearVector(renderer_->last().eye, kSceneEye)) << vectorText(renderer_->last().eye);
}

// Escape during a drag lets the mouse capture go with the jack.
TEST_F(CameraJackWindow, EscapeDuringADragLetsTheMouseGo) {
  setAlt(true);
  ASSERT_TRUE(send(win::kMsgLButtonDown, win::kMkLButton, 100, 120));
  ASSERT_TRUE(send(win::kMsgMouseMove, win::kMkLButton, 120, 120));
  EXPECT_EQ(win::mouseCaptureWindow(), window_.get());
  EXPECT_TRUE(key(win::kMsgSysKeyDown, win::kVkEscape));
  setAlt(false);
  EXPECT_EQ(win::mouseCaptureWindow(), nullptr);
  EXPECT_EQ(jack(), Jack::kNone);
}

// Another camera made current while the jack is active is drawn from the jack's placement and gets
// its own back after the draw; a frame without a current camera ends the jack.
TEST_F(CameraJackWindow, TheJackFollowsTheCurrentCameraAndEndsWithoutOne) {
  makeIdleJack();
  setAlt(true);
  ASSERT_TRUE(send(win::kMsgMButtonDown, win::kMkMButton, 160, 120));   // pan: eye and aim slide
  ASSERT_TRUE(send(win::kMsgMouseMove, win::kMkMButton, 160, 120));
  ASSERT_TRUE(send(win::kMsgMouseMove, win::kMkMButton, 100, 120));
  ASSERT_TRUE(send(win::kMsgMButtonUp, 0, 100, 120));
  setAlt(false);
  zuVector jackEye{};
  {
    tovFrameLockGuard frame(in_);
    const tov::ViewerVector v = in_->m.cameraJack->eye();
    jackEye = {v.x, v.y, v.z, 1};
  }
  ASSERT_GT(jackEye.x, 0.1f);   // slid to the right as the scene moved left under the cursor

  const zuVector otherEye{10, 1, 0, 1};
  zuCameraPiece* other = nullptr;
  {
    tovFrameLockGuard frame(in_);
    zuGrab<zu::sg::zuNode> node = zu::gfw::createCameraNode("other camera");
    other = node->getPiece<zuCameraPiece>();
    other->lookAt(otherEye, kSceneAim, kSceneUp);
    in_->m.sceneManager->addNode(node.get());
    sceneEyes_[1] = otherEye;
    sceneRenderer()->setCurrentCamera(other);
  }
  waitFrames(2);
  EXPECT_TRUE(nearVector(renderer_->last().eye, jackEye)) << vectorText(renderer_->last().eye);
  {
    tovFrameLockGuard frame(in_);
    EXPECT_TRUE(nearVector(other->eye(), otherEye)) << vectorText(other->eye());
    EXPECT_TRUE(nearVector(camera_->eye(), kSceneEye));
    sceneRenderer()->setCurrentCamera(nullptr);
  }
  waitFrames(2);
  EXPECT_EQ(jack(), Jack::kNone);
  EXPECT_FALSE(updateSawAnotherEye_.load());
}

// A window thread feeding drags, wheels and Escapes while the frames run and a host thread reads
// the camera back: every update sees the scene's camera, and the jack's last placement is what
// the frames draw from (the ThreadSanitizer build checks the threads' accesses).
TEST_F(CameraJackWindow, WindowEventsWhileFramesRun) {
  setAlt(true);   // the key state is the window's, read by the thread that delivers its messages
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
#if !defined(TOV_RODUVA)
      zuVector eye{};
      tov::Instance::castTo(in_)->getCurrentCameraCoord(&eye, nullptr, nullptr, nullptr);
#endif
      std::this_thread::yield();
    }
  });
  std::thread windowThread([&] {
    for (int round = 0; round < 40; ++round) {
      send(win::kMsgLButtonDown, win::kMkLButton, 100, 100);
      for (int x = 100; x <= 160; x += 20) send(win::kMsgMouseMove, win::kMkLButton, x, 100 + round % 7);
      send(win::kMsgLButtonUp, 0, 160, 100);
      wheel(round % 2 ? 120 : -120);
      if (round % 10 == 9) key(win::kMsgKeyDown, win::kVkEscape);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  windowThread.join();
  waitFrames(2);
  done = true;
  reader.join();
  setAlt(false);
  EXPECT_EQ(jack(), Jack::kNone);   // the last round ended with Escape
  EXPECT_FALSE(updateSawAnotherEye_.load());
  EXPECT_TRUE(nearVector(sceneCameraEye(), kSceneEye));
  waitFrames(2);
  EXPECT_TRUE(nearVector(renderer_->last().eye, kSceneEye));
}

// The window's other routes: outside debug mode, and with the debug listener.
using CameraJackOtherRoutes = tovtest::RuntimeTest;

// Outside debug mode the window procedure takes none of the debug input.
TEST_F(CameraJackOtherRoutes, OutsideDebugModeTheWindowTakesNoDebugInput) {
  auto window = win::Window::create({"camera jack", 64, 64, true, false});
  ASSERT_TRUE(window);
  useRecordingRenderer();
  tovCreateInstanceArgs a = args(64, 64);
  a.hwnd = window.get();
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  window->postMessage(win::kMsgSysKeyDown, win::kVkMenu, 0);
  win::MessageRecord taken;
  while (window->peekMessage(taken, true)) {
  }
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgLButtonDown, win::kMkLButton, 0));
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgKeyDown, win::kVkEscape, 0));
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgKeyUp, win::kVkF2, 0));
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgKeyUp, win::kVkF3, 0));
  {
    tovFrameLockGuard frame(in);
    EXPECT_EQ(in->m.cameraJack, nullptr);
  }
  tovDestroyInstance(in);
}

// With the debug listener the window's mouse is the listener's: an Alt press makes no jack and the
// window keeps the message; F2 is still the tweak panel's key, Escape and F3 are not taken.
TEST_F(CameraJackOtherRoutes, WithTheListenerTheMouseMakesNoJack) {
  auto window = win::Window::create({"camera jack", 64, 64, true, false});
  ASSERT_TRUE(window);
  useRecordingRenderer();
  tovCreateInstanceArgs a = args(64, 64);
  a.hwnd = window.get();
  a.debugMode = 1;
  a.enableRpc = 1;
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  {
    tovFrameLockGuard frame(in);
    zuGrab<zu::sg::zuNode> node = zu::gfw::createCameraNode("scene camera");
    in->m.sceneManager->addNode(node.get());
    in->m.sceneManager->getRoot()->getPiece<zu::amf::zuSceneRendererPiece>()->setCurrentCamera(
        node->getPiece<zuCameraPiece>());
  }
  window->postMessage(win::kMsgSysKeyDown, win::kVkMenu, 0);
  win::MessageRecord taken;
  while (window->peekMessage(taken, true)) {
  }
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgLButtonDown, win::kMkLButton, 0));
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgMouseMove, win::kMkLButton, win::makeLParam(5, 5)));
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgLButtonUp, 0, 0));
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgKeyDown, win::kVkEscape, 0));
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgKeyUp, win::kVkF3, 0));
  EXPECT_TRUE(tovWindowProc(in, window.get(), win::kMsgKeyUp, win::kVkF2, 0));
  {
    tovFrameLockGuard frame(in);
    EXPECT_EQ(in->m.cameraJack, nullptr);
  }
  tovDestroyInstance(in);
}

}  // namespace
