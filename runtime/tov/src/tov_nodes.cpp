// Handles of existing scene objects for the host: finding nodes, the kind test, references, and the
// flat property functions over what a handle names.
#include <cstring>
#include <mutex>

#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_nodes.h"
#include "runtime/tov/src/tov_propertykeys.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/gfw/camerapiece.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/log.h"
#include "zu/sg/node.h"
#include "zu/sg/traverser.h"
#include "zu/tov/instance.h"

using zu::sg::zuMatter;
using zu::sg::zuNode;
namespace flag = tovResourceFlags;
namespace kind = tovResourceKind;

namespace {

// Under the handle's lock: whether the host may reach the handle's object (logged when not).
bool accessible(tovHandleData* h) {
  const int32_t flags = h->flags.load();
  if ((flags & flag::SETTLED) && !(flags & flag::LOADING)) return true;
  zuLogWarn("まだリソースにアクセスできない <Resource(0x%p)>", static_cast<void*>(h));
  return false;
}

// Resolves the key under the handle's lock; an empty accessor when the handle is not ready.
zu::sg::zuPropertyAccessor resolve(tovHandleData* h, const char* key) {
  tovHandleLock hold(h);
  if (!accessible(h)) return {};
  return tovResolveProperty(h->instance, h->target, key);
}

// The kind a found object is given for the kind asked for; 0 when it fits none.
int32_t kindFor(zuMatter* object, int32_t asked) {
  const bool any = asked == kind::AUTOMATIC;
  for (int32_t k : {kind::CAMERA, kind::ACTOR, kind::TEXTURE})
    if ((any || asked == k) && tovIsResourceOfKind(object, k)) return k;
  return 0;
}

}  // namespace

void tovCreateInstanceHandle(tovInstanceData* in) {
  if (!in->m.instanceHandle) in->m.instanceHandle = new tovHandleData(in, zuFileKey{}, flag::SETTLED | flag::OWNED);
}

// Host threads read the instance handle under the frame lock (tovGetNode), so it is taken away
// under it too; the loop's own reference is dropped after.
void tovReleaseInstanceHandle(tovInstanceData* in) {
  tovHandleData* h = nullptr;
  {
    std::lock_guard<tovFrameLock> hold(in->m.frameLock);
    h = in->m.instanceHandle;
    in->m.instanceHandle = nullptr;
  }
  tovHandleRelease(h);
}

tovInstanceData* tovGetInstance(tovHandleData* handle) { return handle ? handle->instance : nullptr; }

void tovGrabReference(tovHandleData* handle) { tovHandleGrab(handle); }
void tovReleaseReference(tovHandleData* handle) { tovHandleRelease(handle); }

tov::Node* tovHandle_node(tovHandleData* handle) {
  if (!handle) return nullptr;
  tovHandleLock hold(handle);
  if (!accessible(handle)) return nullptr;
  return reinterpret_cast<tov::Node*>(zuMatter::cast<zuNode>(handle->target));
}

bool tovIsKindOfResource(tovHandleData* handle, int32_t k) {
  if (!handle) return false;
  tovHandleLock hold(handle);
  return tovIsResourceOfKind(handle->target, k);
}

tovStatus tovGetNode(tovInstanceData* in, const tovResourceArgs* args, tovHandleData** out) {
  if (!args) return tovERROR_INVALID_ARGS;
  // Version 1301 is the same record without its last field.
  if (args->version != 1301 && args->version != tovRESOURCE_ARGS_VERSION) {
    zuLogError("tovERROR_VERSION_MISMATCH except:%d != args:%d", int(tovRESOURCE_ARGS_VERSION), int(args->version));
    return tovERROR_VERSION_MISMATCH;
  }
  const char* path = args->path;
  const int32_t asked = args->kind;
  void* address = args->addr;
  if (!out || !in) return tovERROR_INVALID_ARGS;
  *out = nullptr;
  tovFrameLockGuard frame(in);
  if (!in->m.sceneManager) return tovERROR_NOT_FOUND;
  if (address) {
    if (path) {
      zuLogError("<tovGetNode(%s,%p)> path/addrの両方は指定できません", path, address);
      return tovERROR_INVALID_ARGS;
    }
    // Only a live object of the scene graph is looked at; any other address is refused untouched.
    zuGrab<zuMatter> object = zuMatter::resolveLive(reinterpret_cast<uint64_t>(address));
    if (!object) return tovERROR_INVALID_DATA;
    const int32_t k = kindFor(object.get(), asked);
    if (!k) return tovERROR_NOT_FOUND;
    *out = tovHandleOf(in, k, object.get(), false);
    return *out ? tovSUCCESS : tovERROR_NOT_FOUND;
  }
  if (path) return tovERROR_NOT_FOUND;   // nodes are not looked up by path
  if (!in->m.instanceHandle) return tovERROR_NOT_FOUND;
  tovHandleGrab(in->m.instanceHandle);
  *out = in->m.instanceHandle;
  return tovSUCCESS;
}

tovStatus tovCreateNode(tovInstanceData* in, int32_t type, tovHandleData** out) {
  if (out) *out = nullptr;
  if (!in || !out) return tovERROR_INVALID_ARGS;
  if (type != kind::CAMERA && type != kind::ACTOR) return tovERROR_INVALID_ARGS;
  tovFrameLockGuard frame(in);
  if (!in->m.sceneManager) return tovERROR_NO_INSTANCE;
  if (type == kind::ACTOR) {
    // An actor without a model, shown as soon as one is given to it.
    zuGrab<zuNode> node = zu::amf::zuActorPiece::createEmptyActorNode(nullptr, nullptr, 0);
    if (!node) return tovERROR_NO_OBJECT;
    in->m.sceneManager->addNode(node.get());
    *out = tovHandleOf(in, kind::ACTOR, node.get(), true);
    return tovSUCCESS;
  }
  zuGrab<zuNode> node = zu::gfw::createCameraNode("camera");
  if (!node) return tovERROR_NO_OBJECT;
  in->m.sceneManager->addNode(node.get());
  node->getPiece<zu::gfw::zuCameraPiece>()->setEye({0, 3, 5, 1});
  *out = tovHandleOf(in, kind::CAMERA, node.get(), true);
  return tovSUCCESS;
}

tovStatus tovGetPropertyValue(tovHandleData* handle, const char* key, tov::Memory** out) {
  if (!out) return tovERROR_INVALID_ARGS;
  *out = nullptr;
  if (!handle) return tovERROR_NOT_FOUND;
  // From a host thread the value is read between frames.
  tovFrameLockGuard frame(handle->instance);
  return tovReadProperty(resolve(handle, key), out);
}

tovStatus tovSetPropertyValue(tovHandleData* handle, const char* key, const void* packed) {
  if (!packed) return tovERROR_INVALID_ARGS;
  if (!handle) return tovERROR_NOT_FOUND;
  tovFrameLockGuard frame(handle->instance);
  return tovWriteProperty(resolve(handle, key), packed);
}

tovStatus tovCallPropertyMethod(tovHandleData* handle, const char* key, const void* packed, tov::Memory** out) {
  if (!out) return tovERROR_INVALID_ARGS;
  *out = nullptr;
  if (!handle) return tovERROR_NOT_FOUND;
  tovFrameLockGuard frame(handle->instance);
  return tovCallProperty(resolve(handle, key), packed, out);
}

tovStatus tovGetJointMatrix(tovHandleData* handle, const char* joint, float* matrix) {
  if (!handle || !matrix) return tovERROR_INVALID_ARGS;
  // The walk reads the scene, which the frame changes: a host thread waits for the frame lock, taken
  // before the handle's as every path that holds both takes them.
  tovFrameLockGuard frame(handle->instance);
  tovHandleLock hold(handle);
  zuNode* node = zuMatter::cast<zuNode>(handle->target);
  if (!node) return tovERROR_NOT_FOUND;
  // A joint is named by its piece or by its node (the model's joint name); an empty text names a
  // joint piece without name.
  const char* wanted = joint ? joint : "";
  zu::sg::zuTraverser walk(node);
  while (zuNode* n = walk.next()) {
    const zu::amf::zuJointPiece* piece = n->getPiece<zu::amf::zuJointPiece>();
    if (!piece) continue;
    const bool named = *wanted ? std::strcmp(piece->name().str(), wanted) == 0 || std::strcmp(n->name().str(), wanted) == 0
                               : piece->name().length() == 0;
    if (!named) continue;
    const zu::sg::zuMatrix world = piece->worldMatrix();
    std::memcpy(matrix, world.m, sizeof world.m);
    return tovSUCCESS;
  }
  return tovERROR_NOT_FOUND;
}
