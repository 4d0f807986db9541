#pragma once

// The instance's debug listener: the scene-graph and frame-control methods that an outside tool
// calls over the instance's JSON-RPC server in debug mode, and the frame hold that lets one of them
// work on the scene between two frames. Methods run on the server's workers; the render thread
// creates the listener, wakes it at the start of every frame and deletes it after the server has
// stopped. Both builds have the same listener.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "zu/foundation/reference.h"

class zuPackStream;
class zuPackVar;
class zuPackWriter;
struct tovInstanceData;
namespace zu::sg {
class zuNode;
class zuPiece;
struct zuPropertyDescriptor;
}  // namespace zu::sg

namespace tov {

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

  tovInstanceData* instance_;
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
