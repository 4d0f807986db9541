#pragma once

// The instance's debug listener: the scene-graph and frame-control methods that an outside tool
// calls over the instance's JSON-RPC server in debug mode, and the frame hold that lets one of them
// work on the scene between two frames. Methods run on the server's workers; the render thread
// creates the listener, wakes it at the start of every frame and deletes it after the server has
// stopped. Both builds have the same listener.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/tov/src/tov_viewermousecamera.h"
#include "zu/foundation/internedstring.h"
#include "zu/foundation/reference.h"

class zuPackStream;
class zuPackVar;
class zuPackWriter;
struct tovInstanceData;
namespace platform::window {
class Window;
}
namespace zu::gfw {
class zuCameraPiece;
}
namespace zu::sg {
class zuNode;
class zuPiece;
struct zuPropertyDescriptor;
}  // namespace zu::sg

namespace tov {

class CameraWrapper;
class RpcSelection;
class ViewerCamera;

// The request's "params" as the listener reads them: a list, or no parameters at all. Readers look
// through anchors and tags and give their default for a missing element or one of another type.
class RpcParams {
public:
  explicit RpcParams(const zuPackVar& params);
  int64_t count() const { return count_; }
  zuPackVar at(int64_t index) const;
  const char* text(int64_t index) const;  // "" unless a string
  int64_t integer(int64_t index) const;    // 0 unless an integer
  bool boolean(int64_t index, bool fallback) const;
  bool isString(int64_t index) const;
  bool isList(int64_t index) const;
  bool isDict(int64_t index) const;
  bool isBool(int64_t index) const;

private:
  const zuPackVar* params_;
  int64_t count_ = 0;
};

class RpcListener : public zuMemoryAllocatable<RpcListener> {
public:
  // Status codes of the result dictionary; 4 reports a method that could not finish (the instance
  // shutting down, or a frame that did not come within the bound).
  enum Status : int32_t { OK = 0, NODE_NOT_FOUND = 1, PIECE_NOT_FOUND = 2, NODE_NOT_CREATED = 3, FAILED = 4 };
  // The JSON-RPC error code of a failed parameter check.
  static constexpr int kInvalidParams = -32602;
  // How long "runtime.frameForward" waits for its stepped frame.
  static constexpr int kFrameForwardTimeoutMs = 30000;
  // How long "scenegraph.createNodeActor" waits for the resource it loads.
  static constexpr int kCreateNodeTimeoutMs = 30000;

  // Registers the methods on the instance's server (which need not run yet).
  explicit RpcListener(tovInstanceData* instance);
  ~RpcListener();
  RpcListener(const RpcListener&) = delete;
  RpcListener& operator=(const RpcListener&) = delete;

  // Starts the instance's server thread on its port settings (nothing when it runs already).
  void startServer();

  // The viewer tools, made by the render thread once the listener is made: a camera piece on the
  // scene root that the viewer camera moves (the paused frame is drawn through it), and the viewer
  // camera over it and the selection.
  void createViewerCamera();
  void attachViewerCamera(zu::gfw::zuCameraPiece* camera);
  // Deletes the viewer camera, its access and the selection.
  void releaseTools();
  // Replaces the selection (an empty list clears it) and clears the tool highlight; a single node
  // selected while paused makes its camera piece the one the paused frame is drawn through. Called
  // with the scene held.
  void select(const std::vector<zu::sg::zuNode*>& nodes);
  // No node selected: what deleting nodes does first.
  void clearSelection();
  // The viewer camera's operate mode, 0 without a viewer camera; the selected nodes (empty when
  // none). The render thread reads both to draw the manipulator.
  int32_t operateMode() const;
  std::vector<zu::sg::zuNode*> selectedNodes() const;
  // The camera the paused frame is drawn through: the camera piece at the selected camera path, else
  // the root's first camera piece; null when none.
  zu::gfw::zuCameraPiece* pausedCamera(zu::sg::zuNode* root) const;
  ViewerCamera* viewerCamera() const { return viewerCamera_.get(); }

  // Mouse input from the instance window or "mouse.operate", with the scene held (or on the render
  // thread between frames). A press without Alt picks: a manipulator handle under the picker starts
  // its operation; else the actor under it is selected (or nothing). Nothing without a viewer camera.
  void onMouseButtonDown(const MouseEvent& event);
  void onMouseButtonUp(const MouseEvent& event);
  void onMouseMove(const MouseEvent& event);
  void onMouseWheel(const MouseEvent& event);
  // The operation code of a picked handle (1 x, 2 y, 4 z, 3 x-y, 5 x-z, 6 y-z, 7 all) in an operate
  // mode (2 move, 3 rotate, 4 scale) and an axis mode (0 local, else world); 0 for none.
  static int32_t manipulatorOperation(int32_t operateMode, uint32_t handle, int32_t axisMode);
  // The instance window's mouse messages in debug mode with a listener: the event is built on the
  // calling (window) thread and handed to the render thread for the next frame start. Answers false
  // (the message is not consumed).
  static bool routeWindowMouse(tovInstanceData* instance, platform::window::Window* window, uint32_t message,
                               uint64_t wParam, int64_t lParam);
  // The render thread at a frame start, under the instance mutex: the window's mouse events since
  // the last one, unless a method holds the scene (they then wait for the next frame).
  void runWindowMouse();

  bool isActive() const { return active_.load(std::memory_order_relaxed) != 0; }
  int32_t viewportWidth() const { return viewportWidth_.load(std::memory_order_relaxed); }
  int32_t viewportHeight() const { return viewportHeight_.load(std::memory_order_relaxed); }

  // The render thread at the start of every frame: wakes the methods waiting for a frame start and
  // answers whether this frame updates and draws (no hold, and active or stepping once).
  bool onFrameStart(bool singleStepPending);
  // Sets (or clears) the hold and returns just after the next frame start: a frame that starts while
  // the hold is set skips its update and draw. One method holds at a time: holdFrame(true) waits
  // while another owns the hold, and every holdFrame(true) is paired with a holdFrame(false). False
  // once the listener is shutting down (the wait ended without a frame; the scene is not to be
  // touched).
  bool holdFrame(bool on);
  // Before the server stops: every wait for a frame ends at once, and none starts again.
  void shutdown();
  bool isShuttingDown() const;

  // A node path given by the tool, from the scene root: the part after its first '/' as a node path,
  // or the root itself for a text without '/' that is the root's name.
  static zu::sg::zuNode* resolvePath(zu::sg::zuNode* root, const char* text);
  // "status" and "message" of the result dictionary; with a format the message is the status text,
  // ": " and the detail.
  static void writeStatus(zuPackWriter& w, int32_t code, const char* format = nullptr, ...)
      __attribute__((format(printf, 3, 4)));
  static void writeValueString(zuPackWriter& w, const char* text);
  // "value": true.
  static void writeValueTrue(zuPackWriter& w);
  // A refused call's parameters: logs the line (`format` names the method through `logName`) and
  // answers the invalid-parameters code.
  static int refuseParams(const char* format, const char* logName);
  static int refuseCount(const char* logName) { return refuseParams("%s >> invalid number of parameters", logName); }
  // The properties that the parameter listings show: "class" and "name", and every other one with a
  // getter that is not hidden.
  static bool isListedProperty(const zu::sg::zuPropertyDescriptor* descriptor);
  // One item per listed property, keyed by the piece's path, "." and the property's name; scene
  // object references become node paths ("" for another object, null for none).
  static void writePieceParameters(zuPackWriter& w, zu::sg::zuPiece* piece);
  static void writePieceUISpecs(zuPackWriter& w, zu::sg::zuPiece* piece);
  // The path, or the first of path_2, path_3, ... (the number appended to the last component) that
  // names no node.
  static std::string makeUniquePath(zu::sg::zuNode* root, const std::string& path);
  // The piece that a piece path names: a node path, ":" and the piece's name, or "x:name" for the
  // root's own piece called name. Null when it names none.
  static zu::sg::zuPiece* resolvePiecePath(zu::sg::zuNode* root, const char* text);
  // One item of "scenegraph.setParameter": the key's piece (text before the last '.') gets the
  // property (text after it); with `mark`, the owner node's prefab piece records the key. False when
  // the key names no piece or the property is a method (never written from outside).
  static bool setParameterEntry(zu::sg::zuNode* root, const char* key, const zuPackVar& value, bool mark);

private:
  using Handler = int (RpcListener::*)(zuPackWriter& w, const RpcParams& params);
  struct MethodEntry {
    const char* name;
    Handler handler;
  };
  static const MethodEntry kMethods[];

  // The scene between two frames: the frame held and the instance mutex taken, both released at the
  // end of the scope. The scene is reachable only while held() (false once shutting down).
  class SceneAccess {
  public:
    explicit SceneAccess(RpcListener& listener);
    ~SceneAccess();
    SceneAccess(const SceneAccess&) = delete;
    SceneAccess& operator=(const SceneAccess&) = delete;
    bool held() const { return held_; }
    zu::sg::zuNode* root() const;

  private:
    RpcListener& listener_;
    bool held_ = false;
  };

  int method_deubg_sceneDump_(zuPackWriter& w, const RpcParams& p);
  int method_mouse_getAxisMode_(zuPackWriter& w, const RpcParams& p);
  int method_mouse_getOperateMode_(zuPackWriter& w, const RpcParams& p);
  int method_mouse_operate_(zuPackWriter& w, const RpcParams& p);
  int method_mouse_setAxisMode_(zuPackWriter& w, const RpcParams& p);
  int method_mouse_setOperateMode_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_focusNode_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_getSelectedNode_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_selectNode_(zuPackWriter& w, const RpcParams& p);
  int method_runtime_active_(zuPackWriter& w, const RpcParams& p);
  int method_runtime_frameForward_(zuPackWriter& w, const RpcParams& p);
  int method_runtime_isPause_(zuPackWriter& w, const RpcParams& p);
  int method_runtime_pause_(zuPackWriter& w, const RpcParams& p);
  int method_runtime_resize_(zuPackWriter& w, const RpcParams& p);
  int method_runtime_renderParam_(zuPackWriter& w, const RpcParams& p);
  int method_runtime_setRenderParam_(zuPackWriter& w, const RpcParams& p);
  int method_runtime_waveOut_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_getAllNodes_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_getAncestorsByPieceType_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_getChildren_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_getNode_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_getNodesByPieceType_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_getPiecesFromNode_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_getPieceUISpecs_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_createNodeActor_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_createNodeEmpty_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_deleteAllNodes_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_deleteNode_(zuPackWriter& w, const RpcParams& p);
  int method_scenegraph_setParameter_(zuPackWriter& w, const RpcParams& p);
  int method_prefab_setReference_(zuPackWriter& w, const RpcParams& p);
  int method_prefab_clear_(zuPackWriter& w, const RpcParams& p);
  int method_prefab_getInstanceNodes_(zuPackWriter& w, const RpcParams& p);
  int method_prefab_getModifiedParams_(zuPackWriter& w, const RpcParams& p);
  int method_resource_destroyAnimationCurve_(zuPackWriter& w, const RpcParams& p);
  int method_resource_updateAnimationCurve_(zuPackWriter& w, const RpcParams& p);

  // The node that "scenegraph.createNodeActor" makes from a resource path (held, outside the scene),
  // or null with the status to answer in *status and its detail in *detail.
  // Called while the frame is held and the instance mutex taken.
  zuGrab<zu::sg::zuNode> createNodeFromResource(const std::string& path, int32_t* status, std::string* detail);

  // Answers an interrupted method: status FAILED with the reason, the dictionary closed.
  static void writeShutdownStatus(zuPackWriter& w);

  // Drops selected nodes that left the scene; the viewer camera then gets the rest (its drag ends).
  void dropDeadSelection(zu::sg::zuNode* root);

  // The window events kept for the render thread at most: a render thread that stopped taking them
  // keeps the newest.
  static constexpr size_t kWindowMouseQueueLimit = 256;

  tovInstanceData* instance_;
  // The viewer tools: the render thread's, used with the scene held or between frames.
  std::unique_ptr<ViewerCamera> viewerCamera_;
  std::unique_ptr<CameraWrapper> cameraWrapper_;
  std::unique_ptr<RpcSelection> selection_;
  zuInternedString selectedCameraPath_;   // under mutex_: the render thread reads it
  std::atomic<int32_t> viewportWidth_{0}, viewportHeight_{0};
  std::atomic<uint8_t> active_{1};

  // Guards the hold, its owner, the frame-start count and the shutdown flag.
  mutable std::mutex mutex_;
  std::condition_variable frameCondition_;
  uint64_t frameStarts_ = 0;
  bool hold_ = false;
  bool holdOwned_ = false;
  bool shuttingDown_ = false;
};

}  // namespace tov
