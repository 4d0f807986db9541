// The debug listener's viewer tools: the selection, the viewer camera placed on the scene root, the
// mouse input that reaches them from the instance window and from "mouse.operate" (with picking of
// manipulator handles and of actors), and the selection, focus and mode methods. Built per engine
// build: the instance record's headers differ under TOV_RODUVA.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/window/keys.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_rpclistener.h"
#include "runtime/tov/src/tov_camerawrapper.h"
#include "runtime/tov/src/tov_rpcselection.h"
#include "runtime/tov/src/tov_viewermousecamera.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/log.h"
#include "zu/gfw/camerapiece.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace win = platform::window;
using zu::gfw::zuCameraPiece;
using zu::sg::zuNode;

namespace tov {

namespace {

// The caller must have its dictionary open and closes it afterwards.
void writeTrueAndOk(zuPackWriter& w) {
  RpcListener::writeValueTrue(w);
  RpcListener::writeStatus(w, RpcListener::OK);
}

zuCameraPiece* firstCameraOf(zuNode* node) { return node ? node->getPiece<zuCameraPiece>() : nullptr; }

// The window's client size, else (windowless) the frame size the instance draws at.
void viewSize(tovInstanceData* in, int32_t& width, int32_t& height) {
  tovInstanceData::Members& m = in->m;
  if (m.hwnd) {
    uint32_t w = 0, h = 0;
    m.hwnd->publishedClientSize(w, h);
    width = int32_t(w), height = int32_t(h);
    return;
  }
  // Both numbers are read under one lock so that width and height belong to the same size.
  std::lock_guard<std::mutex> hold(m.sizeMutex);
  width = m.appliedSize[0], height = m.appliedSize[1];
}

// The manipulator part (1 to 7) of a raw tool-handle picking value, 0 for none.
uint32_t toolHandleOf(uint32_t raw) { return (raw & 0x80000000u) ? (raw & 0x7FFFFFFFu) : 0u; }

}  // namespace

// ---- set-up -------------------------------------------------------------------------------------------

void RpcListener::createViewerCamera() {
  tovInstanceData::Members& m = instance_->m;
  zuNode* root = m.sceneManager ? m.sceneManager->getRoot() : nullptr;
  // Without a scene root no viewer camera is made, and the mouse handlers then ignore their
  // events.
  if (!root) return;
  zuCameraPiece* camera = zu::gfw::createCameraPieces(root, nullptr);
  if (!camera) return;
  camera->setEye({0.0f, 0.0f, 100.0f, 1.0f});
  camera->setAim({0.0f, 0.0f, 0.0f, 1.0f});
  camera->setUpVector({0.0f, 1.0f, 0.0f, 1.0f});
  // A quarter of pi, so 45 degrees in radians; focusNode takes the tangent of half this angle.
  camera->setVFov(0.7853982f);
  camera->setZNear(0.1f);
  camera->setZFar(10000.0f);
  attachViewerCamera(camera);
}

// The viewer camera is handed plain pointers to the wrapper and the selection, so the old one is
// destroyed before the wrapper it was given is replaced. The current selection, which may be null,
// carries over to the new camera.
void RpcListener::attachViewerCamera(zuCameraPiece* camera) {
  viewerCamera_.reset();
  cameraWrapper_ = std::make_unique<CameraWrapper>(camera);
  viewerCamera_ = std::make_unique<ViewerCamera>(cameraWrapper_.get(), selection_.get());
}

// Goes from user to used: the viewer camera first, then the wrapper and the selection whose
// addresses it was given.
void RpcListener::releaseTools() {
  viewerCamera_.reset();
  cameraWrapper_.reset();
  selection_.reset();
}

// ---- selection ----------------------------------------------------------------------------------------

void RpcListener::select(const std::vector<zuNode*>& nodes) {
  tovInstanceData::Members& m = instance_->m;
  if (!nodes.empty()) {
    // Picking the single node that is already selected keeps the existing selection object and its
    // target. A selection of several nodes is rebuilt even when the list is the same.
    const bool same = selection_ && selection_->count() == 1 && nodes.size() == 1 && selection_->nodes()[0] == nodes[0];
    if (!same) {
      // The assignment frees the old selection, whose address the viewer camera may still have, so
      // setTarget must follow before the camera is used again.
      selection_ = std::make_unique<RpcSelection>(nodes);
      if (viewerCamera_) viewerCamera_->setTarget(selection_.get());
      // Only a single node chosen while paused changes the camera that pausedCamera looks up. A
      // node without a camera, or the root, stores an empty path, which leads back to the root's
      // camera.
      if (m.paused.load(std::memory_order_relaxed) && nodes.size() == 1) {
        zuNode* root = m.sceneManager ? m.sceneManager->getRoot() : nullptr;
        zuInternedString cameraPath;
        if (nodes[0] && nodes[0] != root)
          if (zuCameraPiece* camera = firstCameraOf(nodes[0])) cameraPath = camera->path();
        std::lock_guard<std::mutex> lock(mutex_);
        selectedCameraPath_ = cameraPath;
      }
    }
  } else {
    // The target is cleared before the selection is freed, so the viewer camera is not left with
    // its address.
    if (viewerCamera_) viewerCamera_->setTarget(nullptr);
    selection_.reset();
  }
  // Runs on each path, also when the same node was picked again, so a lit manipulator part goes
  // dark on any selection call.
  m.toolHighlight.store(0, std::memory_order_relaxed);
}

void RpcListener::clearSelection() { select({}); }

void RpcListener::dropDeadSelection(zuNode* root) {
  // The selection is edited in place, so nothing more is needed unless a node really went. A null
  // root matches no node's top, which empties the selection.
  if (!selection_ || !selection_->dropNodesOutside(root)) return;
  if (selection_->count() == 0) {
    if (viewerCamera_) viewerCamera_->setTarget(nullptr);
    selection_.reset();
    return;
  }
  // The object is the same but holds fewer nodes now, so the viewer camera is given it afresh.
  if (viewerCamera_) viewerCamera_->setTarget(selection_.get());
}

int32_t RpcListener::operateMode() const { return viewerCamera_ ? viewerCamera_->operateMode() : 0; }

std::vector<zuNode*> RpcListener::selectedNodes() const {
  return selection_ ? selection_->nodes() : std::vector<zuNode*>();
}

// Finds the camera again by its path each time instead of keeping a pointer, so a camera removed
// since it was selected gives a failed lookup and not a dangling pointer.
zuCameraPiece* RpcListener::pausedCamera(zuNode* root) const {
  if (!root) return nullptr;
  zuInternedString path;
  {
    // The lock covers just the copy of the path; the scene lookup runs without it.
    std::lock_guard<std::mutex> lock(mutex_);
    path = selectedCameraPath_;
  }
  // When the path leads nowhere, or to a piece that is not a camera, the root's camera is used.
  if (path)
    if (zuCameraPiece* camera = zu::sg::zuMatter::cast<zuCameraPiece>(root->getPieceByPath(path.str()))) return camera;
  return firstCameraOf(root);
}

// ---- mouse --------------------------------------------------------------------------------------------

int32_t RpcListener::manipulatorOperation(int32_t operateMode, uint32_t handle, int32_t axisMode) {
  const bool world = axisMode != 0;
  // Turns the picked handle into the code that selectOperation takes, with 0 for no operation. For
  // example, handle 2 in move mode gives 6 with axis mode 0 and 9 with any other axis mode.
  switch (operateMode) {
    // Each world code is its local one plus 3, except for handle 7, which gives 4 in both.
    case ViewerCamera::kMove:
      switch (handle) {
        case 1: return world ? 8 : 5;
        case 2: return world ? 9 : 6;
        case 4: return world ? 10 : 7;
        case 3: return world ? 16 : 13;
        case 5: return world ? 15 : 12;
        case 6: return world ? 14 : 11;
        case 7: return 4;
        default: return 0;
      }
    // Handles 3, 5 and 6 have no rotation and give 0; handle 7 differs by 1 between the axis
    // modes, not by 3.
    case ViewerCamera::kRotate:
      switch (handle) {
        case 1: return world ? 21 : 18;
        case 2: return world ? 22 : 19;
        case 4: return world ? 23 : 20;
        case 7: return world ? 25 : 24;
        default: return 0;
      }
    // Scaling has one set of codes, whatever the axis mode.
    case ViewerCamera::kScale:
      switch (handle) {
        case 1: return 27;
        case 2: return 28;
        case 4: return 29;
        case 7: return 30;
        default: return 0;
      }
    default:
      return 0;
  }
}

namespace {
// An event of a window without a client area has no position: it is dropped.
bool hasViewport(const MouseEvent& event) { return event.width > 0 && event.height > 0; }
}  // namespace

void RpcListener::onMouseButtonDown(const MouseEvent& event) {
  if (!viewerCamera_ || !hasViewport(event)) return;
  tovInstanceData::Members& m = instance_->m;
  zuNode* root = m.sceneManager ? m.sceneManager->getRoot() : nullptr;
  // Nodes may have left the scene since the last event, so they are dropped before the viewer
  // camera can act on them.
  dropDeadSelection(root);
  // With Alt held, picking is skipped: the selection stays and the press goes straight to the
  // viewer camera.
  if (!(event.buttons & MouseEvent::kAlt)) {
    const uint32_t id = tovGetPickedObjID(instance_);
    Instance* instance = Instance::castTo(instance_);
    const uint32_t handle = instance->pickedToolHandle();
    // A manipulator handle wins over an actor under the pointer. The press ends here, so the
    // selection stays and onButton does not see it.
    if (handle != 0) {
      const int32_t code = manipulatorOperation(viewerCamera_->operateMode(), handle, instance->axisMode());
      // A handle without an operation in this mode, such as 3 while rotating, leaves the current
      // operation as it was.
      if (code != 0) viewerCamera_->selectOperation(code);
      // The highlight takes the raw picking value with its top bit, not the stripped handle:
      // 0x80000004 is stored where the handle is 4.
      m.toolHighlight.store(m.pickedToolValue.load(std::memory_order_relaxed), std::memory_order_relaxed);
      return;
    }
    zuNode* picked = nullptr;
    // Id 0 stands for nothing picked, so the scene is not walked and the press clears the
    // selection.
    if (root && id != 0) {
      zu::sg::zuTraverser walk(root);
      while (zu::amf::zuActorPiece* actor = walk.nextPiece<zu::amf::zuActorPiece>()) {
        // The first actor that claims the id ends the walk, and the node that owns it becomes the
        // selection.
        if (actor->hasObjID(id)) {
          picked = actor->owner();
          break;
        }
      }
    }
    if (picked)
      select({picked});
    else
      select({});
  }
  // Comes after the selection change, so the viewer camera handles the press with its new target.
  viewerCamera_->onButton(event);
}

void RpcListener::onMouseButtonUp(const MouseEvent& event) {
  if (viewerCamera_ && hasViewport(event)) viewerCamera_->onButton(event);
}

void RpcListener::onMouseMove(const MouseEvent& event) {
  if (!viewerCamera_ || !hasViewport(event)) return;
  // The position goes in as a fraction of the client area: x 480 in a width of 1920 gives 0.25.
  // The viewport check above keeps the divisions from meeting a zero size.
  tovSetPickerUV(instance_, float(event.x) / float(event.width), float(event.y) / float(event.height));
  tovInstanceData::Members& m = instance_->m;
  dropDeadSelection(m.sceneManager ? m.sceneManager->getRoot() : nullptr);
  viewerCamera_->onMove(event);
}

void RpcListener::onMouseWheel(const MouseEvent& event) {
  if (viewerCamera_ && hasViewport(event)) viewerCamera_->onWheel(event);
}

// ---- the instance window's route ----------------------------------------------------------------------

bool RpcListener::routeWindowMouse(tovInstanceData* in, win::Window* window, uint32_t message, uint64_t wParam,
                                   int64_t lParam) {
  QueuedMouseEvent::Kind kind;
  switch (message) {
    case win::kMsgLButtonDown:
    case win::kMsgRButtonDown:
    case win::kMsgMButtonDown:
      kind = QueuedMouseEvent::kDown;
      break;
    case win::kMsgLButtonUp:
    case win::kMsgRButtonUp:
    case win::kMsgMButtonUp:
      kind = QueuedMouseEvent::kUp;
      break;
    case win::kMsgMouseMove:
      kind = QueuedMouseEvent::kMove;
      break;
    case win::kMsgMouseWheel:
      kind = QueuedMouseEvent::kWheel;
      break;
    default:
      return false;
  }
  // The window thread never touches the listener (the render thread makes and deletes it): the
  // event waits in the instance.
  if (!in || !in->m.createArgs.debugMode || !in->m.createArgs.enableRpc) return false;
  MouseEvent e;
  e.window = window;
  // The low 16 bits are read as signed, so a position left of the client area stays negative:
  // 0xFFFF gives -1, not 65535. The next 16 bits give y in the same way.
  e.x = int16_t(uint16_t(uint64_t(lParam) & 0xFFFF));
  e.y = int16_t(uint16_t((uint64_t(lParam) >> 16) & 0xFFFF));
  if (wParam & win::kMkLButton) e.buttons |= MouseEvent::kLeft;
  if (wParam & win::kMkRButton) e.buttons |= MouseEvent::kRight;
  if (wParam & win::kMkMButton) e.buttons |= MouseEvent::kMiddle;
  if (wParam & win::kMkControl) e.buttons |= MouseEvent::kCtrl;
  if (wParam & win::kMkShift) e.buttons |= MouseEvent::kShift;
  // The button and key flags in wParam have none for Alt, so its state is asked of the window.
  if (window && window->isKeyDown(win::kVkMenu)) e.buttons |= MouseEvent::kAlt;
  if (kind == QueuedMouseEvent::kWheel) {
    const int32_t wheel = int16_t(uint16_t((wParam >> 16) & 0xFFFF));
    // 14400 is 120 squared, so a turn of less than one standard notch in either direction becomes
    // 0: 119 gives 14161 and is dropped, while -120 passes. A 16-bit value squared still fits in
    // 32 bits.
    e.wheel = wheel * wheel < 14400 ? 0 : wheel;
  }
  if (window) {
    uint32_t w = 0, h = 0;
    window->publishedClientSize(w, h);
    e.width = int32_t(w), e.height = int32_t(h);
  }
  e.manipulate = 0;
  {
    tovInstanceData::Members& m = in->m;
    std::lock_guard<std::mutex> lock(m.listenerMouseMutex);
    // At the limit the oldest event makes room for the newest, so the queue stays bounded when no
    // frame drains it.
    if (m.listenerMouse.size() >= kWindowMouseQueueLimit) m.listenerMouse.erase(m.listenerMouse.begin());
    m.listenerMouse.push_back({kind, e});
  }
  // The instance's own handling of the message goes on.
  return false;
}

void RpcListener::runWindowMouse() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hold_) return;  // a method has the scene: the events wait for a frame of their own
  }
  std::vector<QueuedMouseEvent> events;
  {
    tovInstanceData::Members& m = instance_->m;
    std::lock_guard<std::mutex> lock(m.listenerMouseMutex);
    // The swap empties the queue in one short step, so the window thread can go on adding events
    // while these are handled without the lock.
    events.swap(m.listenerMouse);
  }
  // Events run in the order they arrived, so a press takes effect before the moves and the release
  // that follow it.
  for (const QueuedMouseEvent& e : events) {
    switch (e.kind) {
      case QueuedMouseEvent::kDown: onMouseButtonDown(e.event); break;
      case QueuedMouseEvent::kUp: onMouseButtonUp(e.event); break;
      case QueuedMouseEvent::kMove: onMouseMove(e.event); break;
      case QueuedMouseEvent::kWheel: onMouseWheel(e.event); break;
    }
  }
}

// ---- methods ------------------------------------------------------------------------------------------

int RpcListener::method_mouse_getAxisMode_(zuPackWriter& w, const RpcParams&) {
  w.beginDict();
  w.writeKey(zuKey("value"));
  w.writeInt(Instance::castTo(instance_)->axisMode());
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_mouse_setAxisMode_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseCount("tov::RpcListener::method_mouse_setAxisMode_");
  Instance* instance = Instance::castTo(instance_);
  instance->setToolHighlight(0);
  // The number is stored as given, without a range check; manipulatorOperation takes each value
  // other than 0 as world axes.
  instance->setAxisMode(int32_t(p.integer(0)));
  w.beginDict();
  writeTrueAndOk(w);
  w.end();
  return 0;
}

int RpcListener::method_mouse_getOperateMode_(zuPackWriter& w, const RpcParams&) {
  w.beginDict();
  w.writeKey(zuKey("value"));
  // Gives 0 when there is no viewer camera.
  w.writeInt(operateMode());
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_mouse_setOperateMode_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseCount("tov::RpcListener::method_mouse_setOperateMode_");
  Instance::castTo(instance_)->setToolHighlight(0);
  if (viewerCamera_) viewerCamera_->setOperateMode(int32_t(p.integer(0)));
  w.beginDict();
  writeTrueAndOk(w);
  w.end();
  return 0;
}

int RpcListener::method_mouse_operate_(zuPackWriter& w, const RpcParams& p) {
  static const char* kLogName = "tov::RpcListener::method_mouse_operate_";
  // Parameters are checked before the dictionary is begun, so a refused call has written nothing
  // to the answer.
  if (p.count() < 3) return refuseCount(kLogName);
  if (!p.isDict(1)) {
    zuLogError("%s >> parameter #1 must be a dictionary", kLogName);
    return kInvalidParams;
  }
  if (!p.isDict(2)) {
    zuLogError("%s >> parameter #2 must be a dictionary", kLogName);
    return kInvalidParams;
  }
  const zuPackVar buttons = p.at(1), modifiers = p.at(2);
  // A key that is missing or holds something other than a bool counts as not pressed.
  auto flag = [](const zuPackVar& dict, const char* key) {
    const zuPackVar v = dict.find(zuKey(key));
    return v.isBool() && v.toBool(false);
  };
  // A missing key or a value of another type reads as 0, so an event without x and y lands at the
  // corner.
  auto number = [](const zuPackVar& dict, const char* key) {
    const zuPackVar v = dict.find(zuKey(key));
    return v.isFixed() ? int32_t(v.toInt(0)) : 0;
  };
  tovInstanceData::Members& m = instance_->m;
  MouseEvent e;
  e.window = m.hwnd;
  e.width = viewportWidth();
  e.height = viewportHeight();
  // If either viewport number is unset, both are replaced, so width and height come from one
  // source.
  if (e.width <= 0 || e.height <= 0) viewSize(instance_, e.width, e.height);
  if (flag(buttons, "btnL")) e.buttons |= MouseEvent::kLeft;
  if (flag(buttons, "btnR")) e.buttons |= MouseEvent::kRight;
  if (flag(buttons, "btnM")) e.buttons |= MouseEvent::kMiddle;
  const int32_t wheel = number(buttons, "wheelDelta");
  // The same one-notch limit as for window messages, but this number comes from the caller and may
  // fill 32 bits, so it is squared in 64: 50000 squared is 2500000000, too large for an int32_t.
  e.wheel = int64_t(wheel) * wheel < 14400 ? 0 : wheel;
  e.x = number(buttons, "x");
  e.y = number(buttons, "y");
  if (flag(modifiers, "btnAlt")) e.buttons |= MouseEvent::kAlt;
  if (flag(modifiers, "btnShift")) e.buttons |= MouseEvent::kShift;
  if (flag(modifiers, "btnCtrl")) e.buttons |= MouseEvent::kCtrl;
  // Events sent through this method carry the paused state here, whereas those from the window
  // carry 0.
  e.manipulate = m.paused.load(std::memory_order_relaxed);
  const int64_t kind = p.integer(0);

  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  // A kind other than 1 to 4 does nothing and is still answered with true and OK.
  switch (kind) {
    case 1: onMouseButtonDown(e); break;
    case 2: onMouseButtonUp(e); break;
    case 3: onMouseMove(e); break;
    case 4: onMouseWheel(e); break;
    default: break;
  }
  writeTrueAndOk(w);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_selectNode_(zuPackWriter& w, const RpcParams& p) {
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* root = scene.root();
  std::vector<zuNode*> nodes;
  for (int64_t i = 0; i < p.count(); ++i) {
    const char* text = p.text(i);
    // Empty texts are skipped, so a call without parameters, or with empty ones only, reaches
    // select with no nodes and clears the selection.
    if (!text[0]) continue;
    zuNode* node = resolvePath(root, text);
    // The whole list is resolved before select is called, so one unknown path leaves the old
    // selection as it was.
    if (!node) {
      writeStatus(w, NODE_NOT_FOUND, "%s", text);
      w.end();
      return 0;
    }
    nodes.push_back(node);
  }
  select(nodes);
  writeTrueAndOk(w);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_getSelectedNode_(zuPackWriter& w, const RpcParams&) {
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  // Removed nodes go first, so the list holds only paths of nodes still below the root.
  dropDeadSelection(scene.root());
  w.writeKey(zuKey("value"));
  w.beginList();
  for (zuNode* node : selectedNodes()) w.writeString(node->path().str());
  // Closes the list; the dictionary stays open for the status.
  w.end();
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_focusNode_(zuPackWriter& w, const RpcParams&) {
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* root = scene.root();
  dropDeadSelection(root);
  // The camera moved is the one on the scene root, not a camera that happens to be selected.
  zuCameraPiece* camera = firstCameraOf(root);
  // A selection object can be empty, for instance when only the root was asked for, so the count
  // is tested before the first node is read.
  if (selection_ && selection_->count() > 0 && camera) {
    // With several nodes selected, only the first is brought into view.
    zuNode* node = selection_->nodes()[0];
    zuAABB box = zuAABB::empty();
    if (zu::amf::zuActorPiece* actor = node->getPiece<zu::amf::zuActorPiece>()) box = actor->aabb();
    zuVector centre{0.0f, 0.0f, 0.0f, 1.0f};
    float radius = 0.0f;
    // A flat box, with equal ends on an axis, still counts. An empty box fails the test, as for a
    // node without an actor, and the node's position is used.
    if (box.max.x >= box.min.x && box.max.y >= box.min.y && box.max.z >= box.min.z) {
      centre = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f, 1.0f};
      const float hx = (box.max.x - box.min.x) * 0.5f, hy = (box.max.y - box.min.y) * 0.5f,
                  hz = (box.max.z - box.min.z) * 0.5f;
      // Half the box's diagonal, the radius of a sphere around its centre that encloses the box
      // from any viewing direction.
      radius = std::sqrt(hx * hx + hy * hy + hz * hz);
    } else {
      // Without a box, the node's place: its transform's, else its joint's, else the origin.
      const zu::sg::zuMatrix world = selection_->worldMatrix(0);
      // Row 3 of the matrix holds the position. The radius stays 0, so the distance below falls to
      // its minimum.
      centre = {world.at(3, 0), world.at(3, 1), world.at(3, 2), 1.0f};
    }
    // Backs off until the sphere fits the vertical angle with a fifth to spare, but stays beyond
    // the near plane. At 45 degrees a radius of 10 gives 12 / 0.4142, about 29; a radius of 0 with
    // a near plane of 0.1 gives 0.2.
    const float distance = std::max(camera->znear() + 0.1f, radius * 1.2f / std::tan(camera->vfov() * 0.5f));
    const zuVector eye = camera->eye(), aim = camera->aim();
    // Points from the aim to the eye, so the camera keeps its viewing direction and only its place
    // and distance change.
    float dx = eye.x - aim.x, dy = eye.y - aim.y, dz = eye.z - aim.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A camera whose eye sits on its aim point keeps looking along its own -Z.
    if (length > 0.0f && std::isfinite(length)) {
      dx /= length, dy /= length, dz /= length;
    } else {
      dx = 0.0f, dy = 0.0f, dz = 1.0f;
    }
    // An infinite box or a zero field of view can make the distance infinite; the camera then
    // stays where it was.
    if (std::isfinite(distance)) {
      camera->setAim(centre);
      camera->setEye({centre.x + dx * distance, centre.y + dy * distance, centre.z + dz * distance, 1.0f});
    }
  }
  writeTrueAndOk(w);
  w.end();
  return 0;
}

}  // namespace tov

// ---- the instance's manipulator state --------------------------------------------------------------------

namespace tov {

int32_t Instance::axisMode() const {
  // The object's address is that of the instance record itself, so the cast reaches the record's
  // members.
  return reinterpret_cast<const tovInstanceData*>(this)->m.axisMode.load(std::memory_order_relaxed);
}

// These settings are single atomic numbers, so relaxed order is enough to read and write them
// whole; they order no other data between threads.
void Instance::setAxisMode(int32_t mode) { handle()->m.axisMode.store(mode, std::memory_order_relaxed); }

void Instance::setToolHighlight(uint32_t value) { handle()->m.toolHighlight.store(value, std::memory_order_relaxed); }

uint32_t Instance::pickedToolHandle() {
  // A raw value without the top bit is no handle: 0x80000003 gives 3, while 0x00000003 gives 0.
  return toolHandleOf(handle()->m.pickedToolValue.load(std::memory_order_relaxed));
}

}  // namespace tov
