// The debug listener's life, its method table, the frame hold and the conventions every method
// shares: parameter reading, the result dictionary and its status texts, path resolution. Built per
// engine build: the instance record's headers differ under TOV_RODUVA.
#include "runtime/tov/src/tov_rpclistener.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_rpc.h"
#include "runtime/tov/src/tov_camerawrapper.h"
#include "runtime/tov/src/tov_rpcselection.h"
#include "runtime/tov/src/tov_viewermousecamera.h"
#include "zu/fx/spfx.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/log.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"

namespace tov {

// ---- parameters -----------------------------------------------------------------------------------

RpcParams::RpcParams(const zuPackVar& params) : params_(&params) {
  count_ = params.isList() ? params.size() : 0;
}

zuPackVar RpcParams::at(int64_t index) const {
  if (index < 0 || index >= count_) return zuPackVar();
  return params_->at(index);
}

const char* RpcParams::text(int64_t index) const {
  const zuPackVar v = at(index);
  const char* s = v.isString() ? v.toString("") : "";
  return s ? s : "";
}

int64_t RpcParams::integer(int64_t index) const {
  const zuPackVar v = at(index);
  return v.isFixed() ? v.toInt(0) : 0;
}

bool RpcParams::boolean(int64_t index, bool fallback) const {
  const zuPackVar v = at(index);
  return v.isBool() ? v.toBool(fallback) : fallback;
}

bool RpcParams::isString(int64_t index) const { return at(index).isString(); }
bool RpcParams::isList(int64_t index) const { return at(index).isList(); }
bool RpcParams::isDict(int64_t index) const { return at(index).isDict(); }
bool RpcParams::isBool(int64_t index) const { return at(index).isBool(); }

// ---- the method table -------------------------------------------------------------------------------

// Registration order; the names go on the wire exactly as written here.
const RpcListener::MethodEntry RpcListener::kMethods[] = {
    {"deubg.sceneDump", &RpcListener::method_deubg_sceneDump_},
    {"mouse.getAxisMode", &RpcListener::method_mouse_getAxisMode_},
    {"mouse.getOperateMode", &RpcListener::method_mouse_getOperateMode_},
    {"mouse.operate", &RpcListener::method_mouse_operate_},
    {"mouse.setAxisMode", &RpcListener::method_mouse_setAxisMode_},
    {"mouse.setOperateMode", &RpcListener::method_mouse_setOperateMode_},
    {"prefab.setReference", &RpcListener::method_prefab_setReference_},
    {"prefab.clear", &RpcListener::method_prefab_clear_},
    {"prefab.getInstanceNodes", &RpcListener::method_prefab_getInstanceNodes_},
    {"prefab.getModifiedParams", &RpcListener::method_prefab_getModifiedParams_},
    {"runtime.active", &RpcListener::method_runtime_active_},
    {"runtime.frameForward", &RpcListener::method_runtime_frameForward_},
    {"runtime.isPause", &RpcListener::method_runtime_isPause_},
    {"runtime.pause", &RpcListener::method_runtime_pause_},
    {"runtime.resize", &RpcListener::method_runtime_resize_},
    {"runtime.renderParam", &RpcListener::method_runtime_renderParam_},
    {"runtime.setRenderParam", &RpcListener::method_runtime_setRenderParam_},
    {"runtime.waveout", &RpcListener::method_runtime_waveOut_},
    {"scenegraph.createNodeActor", &RpcListener::method_scenegraph_createNodeActor_},
    {"scenegraph.createNodeEmpty", &RpcListener::method_scenegraph_createNodeEmpty_},
    {"scenegraph.deleteAllNodes", &RpcListener::method_scenegraph_deleteAllNodes_},
    {"scenegraph.deleteNode", &RpcListener::method_scenegraph_deleteNode_},
    {"scenegraph.focusNode", &RpcListener::method_scenegraph_focusNode_},
    {"scenegraph.getAllNodes", &RpcListener::method_scenegraph_getAllNodes_},
    {"scenegraph.getAncestorsByPieceType", &RpcListener::method_scenegraph_getAncestorsByPieceType_},
    {"scenegraph.getChildren", &RpcListener::method_scenegraph_getChildren_},
    {"scenegraph.getNode", &RpcListener::method_scenegraph_getNode_},
    {"scenegraph.getNodesByPieceType", &RpcListener::method_scenegraph_getNodesByPieceType_},
    {"scenegraph.getPiecesFromNode", &RpcListener::method_scenegraph_getPiecesFromNode_},
    {"scenegraph.getPieceUISpecs", &RpcListener::method_scenegraph_getPieceUISpecs_},
    {"scenegraph.getSelectedNode", &RpcListener::method_scenegraph_getSelectedNode_},
    {"scenegraph.selectNode", &RpcListener::method_scenegraph_selectNode_},
    {"scenegraph.setParameter", &RpcListener::method_scenegraph_setParameter_},
    {"resource.destroyAnimationCurve", &RpcListener::method_resource_destroyAnimationCurve_},
    {"resource.updateAnimationCurve", &RpcListener::method_resource_updateAnimationCurve_},
};

RpcListener::RpcListener(tovInstanceData* instance) : instance_(instance) {
  zuJsonRpcServer* server = instance ? instance->rpcServer : nullptr;
  if (!server) return;
  for (const MethodEntry& entry : kMethods) {
    const Handler handler = entry.handler;
    server->registerMethod(zuInternedString(entry.name),
                           zuJsonRpcMethod([this, handler](zuPackStream& output, const zuPackVar& params) -> int {
                             zuPackWriter w(&output);
                             const RpcParams p(params);
                             return (this->*handler)(w, p);
                           }));
  }
  zu::fx::spfx::registerDebugMethods(server);
}

// The server has stopped before (its methods never run on a deleted listener); the names stay
// registered and unreachable.
RpcListener::~RpcListener() { releaseTools(); }

void RpcListener::startServer() { tovStartRpcServerThread(instance_); }

// ---- frame hold ---------------------------------------------------------------------------------------

bool RpcListener::onFrameStart(bool singleStepPending) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++frameStarts_;
  frameCondition_.notify_all();
  return !hold_ && (isActive() || singleStepPending);
}

bool RpcListener::holdFrame(bool on) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (on) {
    // Holders leave promptly even while shutting down (their frame waits end at once).
    frameCondition_.wait(lock, [this] { return !holdOwned_; });
    holdOwned_ = true;
  }
  hold_ = on;
  const uint64_t seen = frameStarts_;
  frameCondition_.wait(lock, [&] { return frameStarts_ != seen || shuttingDown_; });
  const bool frameCame = !shuttingDown_;
  if (!on) {
    holdOwned_ = false;
    frameCondition_.notify_all();
  }
  return frameCame;
}

void RpcListener::shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  shuttingDown_ = true;
  frameCondition_.notify_all();
}

bool RpcListener::isShuttingDown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shuttingDown_;
}

RpcListener::SceneAccess::SceneAccess(RpcListener& listener) : listener_(listener) {
  held_ = listener_.holdFrame(true);
  // The host's threads reach the scene under the instance mutex: taken too, after the hold (the
  // render thread takes it only after its frame start, which the hold waited for).
  if (held_) listener_.instance_->m.frameLock.lock();
}

RpcListener::SceneAccess::~SceneAccess() {
  if (held_) listener_.instance_->m.frameLock.unlock();
  listener_.holdFrame(false);
}

zu::sg::zuNode* RpcListener::SceneAccess::root() const {
  tovInstanceData::Members& m = listener_.instance_->m;
  return held_ && m.sceneManager ? m.sceneManager->getRoot() : nullptr;
}

// ---- result dictionary --------------------------------------------------------------------------------

namespace {

const char* statusText(int32_t code) {
  switch (code) {
    case RpcListener::OK:
      return "";
    case RpcListener::NODE_NOT_FOUND:
      return "Node not found";
    case RpcListener::PIECE_NOT_FOUND:
      return "Piece not found";
    case RpcListener::NODE_NOT_CREATED:
      return "Failed to create node";
    case RpcListener::FAILED:
      return "Operation failed";
    default:
      return "";
  }
}

}  // namespace

void RpcListener::writeStatus(zuPackWriter& w, int32_t code, const char* format, ...) {
  w.writeKey(zuKey("status"));
  w.writeInt(code);
  w.writeKey(zuKey("message"));
  if (!format) {
    w.writeString(statusText(code));
    return;
  }
  // The detail grows with what it holds: a long path is reported whole.
  std::string message = statusText(code);
  message += ": ";
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    const size_t start = message.size();
    message.resize(start + size_t(length) + 1);
    std::vsnprintf(&message[start], size_t(length) + 1, format, again);
    message.resize(start + size_t(length));
  }
  va_end(again);
  w.writeString(message.c_str(), message.size(), zuPackEncoding::UTF8);
}

void RpcListener::writeValueString(zuPackWriter& w, const char* text) {
  w.writeKey(zuKey("value"));
  w.writeString(text ? text : "");
}

void RpcListener::writeValueTrue(zuPackWriter& w) {
  w.writeKey(zuKey("value"));
  w.writeBool(true);
}

int RpcListener::refuseParams(const char* format, const char* logName) {
  zuLogError(format, logName);
  return kInvalidParams;
}

void RpcListener::writeShutdownStatus(zuPackWriter& w) {
  writeStatus(w, FAILED, "the instance is shutting down");
  w.end();
}

// ---- paths --------------------------------------------------------------------------------------------

zu::sg::zuNode* RpcListener::resolvePath(zu::sg::zuNode* root, const char* text) {
  if (!root || !text) return nullptr;
  if (const char* slash = std::strchr(text, '/')) return root->getNodeByPath(slash + 1);
  return std::strcmp(text, root->name().str()) == 0 ? root : nullptr;
}

}  // namespace tov
