// The instance window's message procedure. Debug mode adds two input routes: with the debug
// listener the tool's keys and the mouse go to it; without one the window drives the camera jack
// (Alt and a button start it, Escape ends it) and F3 dumps a paused scene.
#include "runtime/tov/src/tov_windowproc.h"

#include <mutex>
#include <utility>

#include "platform/window/messages.h"
#include "platform/window/mouse_capture.h"
#include "platform/window/window.h"
#include "runtime/tov/src/tov_camerajack.h"
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_rpclistener.h"
#include "runtime/tov/src/tov_tweakui.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/tov/instance.h"

namespace win = platform::window;

namespace {

constexpr uint32_t kModifierBits = tov::MouseEvent::kCtrl | tov::MouseEvent::kAlt | tov::MouseEvent::kShift;

bool isKeyMessage(uint32_t message) {
  return message == win::kMsgKeyDown || message == win::kMsgKeyUp || message == win::kMsgSysKeyDown ||
         message == win::kMsgSysKeyUp;
}
bool isKeyRelease(uint32_t message) { return message == win::kMsgKeyUp || message == win::kMsgSysKeyUp; }
bool isButtonDown(uint32_t message) {
  return message == win::kMsgLButtonDown || message == win::kMsgRButtonDown || message == win::kMsgMButtonDown;
}
bool isButtonUp(uint32_t message) {
  return message == win::kMsgLButtonUp || message == win::kMsgRButtonUp || message == win::kMsgMButtonUp;
}
bool isDoubleClick(uint32_t message) {
  return message == win::kMsgLButtonDblClk || message == win::kMsgRButtonDblClk || message == win::kMsgMButtonDblClk;
}

// The listener exists while the loop runs exactly when the instance was made with RPC asked for;
// the creation record answers that on any thread without reading the render thread's pointer.
bool withListener(const tovInstanceData* in) { return in->m.createArgs.enableRpc && in->rpcServer; }

// F3 released while paused writes the scene dump at the next frame start; F3 is the dump's key
// either way.
bool sceneDumpKey(tovInstanceData* in, uint32_t message) {
  if (isKeyRelease(message) && in->m.paused.load(std::memory_order_relaxed))
    tovPostWindowEvent(in, [in] { in->dumpSceneGraph(); });
  return true;
}

// F2 is the tweak panel's key: released, it opens the panel (with a toolkit present).
bool tweakPanelKey(tovInstanceData* in, uint32_t message) {
  if (isKeyRelease(message)) tovPostTweakPanelOpen(in);
  return true;
}

// With the debug listener: F2 is the tweak panel's key; the mouse is the listener's and the window
// keeps it.
bool listenerRoute(tovInstanceData* in, win::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (isKeyMessage(message)) return wParam == win::kVkF2 && tweakPanelKey(in, message);
  return tov::RpcListener::routeWindowMouse(in, window, message, wParam, lParam);
}

// The current camera of the scene root's scene renderer, under the instance mutex.
zu::gfw::zuCameraPiece* sceneCurrentCamera(tovInstanceData* in) {
  zu::sg::zuNode* root = in->m.sceneManager ? in->m.sceneManager->getRoot() : nullptr;
  zu::amf::zuSceneRendererPiece* sceneRenderer = root ? root->getPiece<zu::amf::zuSceneRendererPiece>() : nullptr;
  return sceneRenderer ? sceneRenderer->getCurrentCamera() : nullptr;
}

// Without the listener: the camera jack and the debug keys. The jack is made, fed and ended under
// the instance mutex, as the render thread uses it in each frame under the same mutex.
bool viewerRoute(tovInstanceData* in, win::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  tovInstanceData::Members& m = in->m;
  if (isKeyMessage(message)) {
    switch (wParam) {
      case win::kVkEscape: {
        std::lock_guard<tovFrameLock> frame(m.frameLock);
        if (!m.cameraJack) return false;
        // A drag ended by the key lets the mouse go with it.
        if (m.cameraJack->isDragging() && window && win::mouseCaptureWindow() == window) win::releaseMouseCapture();
        m.cameraJack.reset();
        return true;
      }
      case win::kVkF2:
        return tweakPanelKey(in, message);
      case win::kVkF3:
        return sceneDumpKey(in, message);
      default:
        return false;
    }
  }
  if (isDoubleClick(message)) {
    std::lock_guard<tovFrameLock> frame(m.frameLock);
    return m.cameraJack != nullptr;
  }
  const bool buttonDown = isButtonDown(message), buttonUp = isButtonUp(message);
  if (!buttonDown && !buttonUp && message != win::kMsgMouseMove && message != win::kMsgMouseWheel) return false;

  const tov::MouseEvent event = tovMouseEventFromMessage(window, wParam, lParam);
  std::lock_guard<tovFrameLock> frame(m.frameLock);
  if (buttonDown) {
    const bool viewing = (event.buttons & kModifierBits) == tov::MouseEvent::kAlt;
    if (!m.cameraJack && viewing)
      if (zu::gfw::zuCameraPiece* camera = sceneCurrentCamera(in))
        m.cameraJack = std::make_unique<tov::CameraJack>(tov::CameraWrapper(camera));
    if (!m.cameraJack || !(viewing || m.cameraJack->isDragging())) return false;
    m.cameraJack->onButton(event);
    return true;
  }
  if (!m.cameraJack) return false;
  if (buttonUp) {
    if (!m.cameraJack->isDragging()) return false;
    m.cameraJack->onButton(event);
    return true;
  }
  if (message == win::kMsgMouseMove) {
    m.cameraJack->onMove(event);
    return m.cameraJack->isDragging();
  }
  m.cameraJack->onWheel(event);
  return true;
}

}  // namespace

tov::MouseEvent tovMouseEventFromMessage(win::Window* window, uint64_t wParam, int64_t lParam) {
  tov::MouseEvent event;
  event.window = window;
  event.x = win::signedLowWord(uint64_t(lParam));
  event.y = win::signedHighWord(uint64_t(lParam));
  if (wParam & win::kMkLButton) event.buttons |= tov::MouseEvent::kLeft;
  if (wParam & win::kMkRButton) event.buttons |= tov::MouseEvent::kRight;
  if (wParam & win::kMkMButton) event.buttons |= tov::MouseEvent::kMiddle;
  if (wParam & win::kMkControl) event.buttons |= tov::MouseEvent::kCtrl;
  if (wParam & win::kMkShift) event.buttons |= tov::MouseEvent::kShift;
  if (window && window->isKeyDown(win::kVkMenu)) event.buttons |= tov::MouseEvent::kAlt;
  const int32_t wheel = win::signedHighWord(wParam);
  event.wheel = wheel * wheel < win::kWheelDelta * win::kWheelDelta ? 0 : wheel;
  if (window) {
    uint32_t w = 0, h = 0;
    window->publishedClientSize(w, h);
    event.width = int32_t(w);
    event.height = int32_t(h);
  }
  return event;
}

void tovPostWindowEvent(tovInstanceData* in, std::function<void()> work) {
  std::lock_guard<std::mutex> hold(in->m.windowEventMutex);
  in->m.windowEvents.push_back(std::move(work));
}

void tovRunWindowEvents(tovInstanceData* in) {
  std::vector<std::function<void()>> events;
  {
    std::lock_guard<std::mutex> hold(in->m.windowEventMutex);
    events.swap(in->m.windowEvents);
  }
  for (std::function<void()>& event : events) event();
}

bool tovWindowProc(tovInstanceData* in, win::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (!in || window != in->m.hwnd) return false;
  tovInstanceData::Members& m = in->m;
  switch (message) {
    case win::kMsgSize:
    case win::kMsgSizing:
      return m.sizeMoving.load(std::memory_order_relaxed) != 0;
    case win::kMsgEnterSizeMove:
      m.sizeMoving.store(1, std::memory_order_relaxed);
      return false;
    case win::kMsgExitSizeMove: {
      m.sizeMoving.store(0, std::memory_order_relaxed);
      if (window) {
        uint32_t w = 0, h = 0;
        window->size(w, h);
        window->postMessage(win::kMsgSize, win::kSizeRestored, win::makeLParam(w, h));
      }
      return false;
    }
    default:
      if (!m.createArgs.debugMode) return false;
      return withListener(in) ? listenerRoute(in, window, message, wParam, lParam)
                              : viewerRoute(in, window, message, wParam, lParam);
  }
}
