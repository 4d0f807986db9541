// The debug listener's scene-graph edits: nodes made from resource files (models and cut-scenes
// through the resource loader, images as quads, timelines and curves as timeline pieces), empty
// nodes, deleting one node or every node, and piece properties written by the keys that the
// parameter listing gives. Each holds the frame for its whole run. Built per engine build: the
// instance record's headers differ under TOV_RODUVA.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "runtime/tov/src/tov_constraintpiece.h"
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_rpclistener.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/meshquadpiece.h"
#include "zu/amf/prefabpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/timelinepiece.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/matter.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"
#include "zu/tov/tov.h"

using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;
using zu::sg::zuPropertyDescriptor;
using zu::sg::zuTraverser;

namespace tov {

namespace {

constexpr const char* kCreateNodeActor = "tov::RpcListener::method_scenegraph_createNodeActor_";
constexpr const char* kCreateNodeEmpty = "tov::RpcListener::method_scenegraph_createNodeEmpty_";
constexpr const char* kDeleteNode = "tov::RpcListener::method_scenegraph_deleteNode_";
constexpr const char* kSetParameter = "tov::RpcListener::method_scenegraph_setParameter_";

// How "scenegraph.createNodeActor" makes a node of a file, by its lower-cased extension.
enum class ResourceClass { LOADED, IMAGE, TIMELINE, NONE };

ResourceClass resourceClassOf(const std::string& path) {
  const char* extension = zuPath::extension(path.c_str());
  std::string lower = extension ? extension : "";
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static const char* const loaded[] = {".fbx", ".ma", ".zucutscene", ".zusequence", ".zus", ".lua"};
  static const char* const images[] = {".bmp", ".txb", ".dds", ".gif", ".hdr", ".jpeg",
                                       ".jpg", ".png", ".psd", ".tga", ".tif", ".tiff"};
  static const char* const timelines[] = {".zutimeline", ".editma", ".zucurve"};
  for (const char* e : loaded)
    if (lower == e) return ResourceClass::LOADED;
  for (const char* e : images)
    if (lower == e) return ResourceClass::IMAGE;
  for (const char* e : timelines)
    if (lower == e) return ResourceClass::TIMELINE;
  return ResourceClass::NONE;
}

// The text after the last '/', or the whole text.
std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A loaded node belongs to the scene graph from now on: its handle lets go of it without tearing it
// down (the handle's last release would otherwise destroy the node with it).
void releaseHandleKeepingNode(tovHandleData* handle) {
  {
    tovHandleLock hold(handle);
    handle->flags.fetch_and(~tovResourceFlags::OWNED);
  }
  tovHandleRelease(handle);
}

}  // namespace

std::string RpcListener::makeUniquePath(zuNode* root, const std::string& path) {
  if (!resolvePath(root, path.c_str())) return path;
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string last = lastComponent(path);
  for (uint64_t n = 2;; ++n) {
    std::string candidate = directory + last + "_" + std::to_string(n);
    if (!resolvePath(root, candidate.c_str())) return candidate;
  }
}

zuPiece* RpcListener::resolvePiecePath(zuNode* root, const char* text) {
  if (!root || !text) return nullptr;
  if (const char* slash = std::strchr(text, '/')) return root->getPieceByPath(slash + 1);
  if (const char* colon = std::strchr(text, ':')) return root->getPiece(zuKey(colon + 1));
  return nullptr;
}

bool RpcListener::setParameterEntry(zuNode* root, const char* key, const zuPackVar& value, bool mark) {
  const char* dot = key ? std::strrchr(key, '.') : nullptr;
  if (!dot) return false;
  const std::string piecePath(key, size_t(dot - key));
  zuPiece* piece = resolvePiecePath(root, piecePath.c_str());
  if (!piece) return false;
  const zuKey property(dot + 1);
  // A method takes its argument as the caller's own data (an address to write through, for one):
  // nothing from outside the process is handed to it.
  const zuPropertyDescriptor* d = piece->findPropertyDescription(property);
  if (d && (d->type == zu::sg::zuPropertyType::METHOD || d->method)) {
    zuLogError("%s >> %s is a method, not a value: not written", kSetParameter, key);
    return false;
  }
  piece->setProperty(property, value);
  if (mark) {
    zuNode* owner = piece->owner();
    zu::amf::zuPrefabPiece* prefab = owner ? owner->getPiece<zu::amf::zuPrefabPiece>() : nullptr;
    if (prefab && prefab != piece) prefab->addModified(zuInternedString(key));
  }
  return true;
}

zuGrab<zuNode> RpcListener::createNodeFromResource(const std::string& path, int32_t* status, std::string* detail) {
  *status = NODE_NOT_CREATED;
  *detail = path;
  switch (resourceClassOf(path)) {
    case ResourceClass::IMAGE:
      *status = OK;
      return zu::amf::zuMeshQuadPiece::createQuadNode(instance_->m.renderer, path.c_str());
    case ResourceClass::TIMELINE: {
      zuGrab<zuNode> node = zu::amf::zuTimelinePiece::loadFromFile(path.c_str());
      if (node) *status = OK;
      return node;
    }
    case ResourceClass::NONE:
      return nullptr;
    case ResourceClass::LOADED:
      break;
  }
  tovResourceArgs args{tovRESOURCE_ARGS_VERSION, path.c_str(), -2, nullptr, nullptr};
  tovHandleData* handle = nullptr;
  if (tovLoadResource(instance_, &args, &handle) != tovSUCCESS || !handle) return nullptr;
  // The loader's job takes the instance mutex to put its node into the scene: the wait lets go of
  // it (the frame stays held). It ends when the load does, when the instance is going, or at the
  // bound.
  const int depth = instance_->m.frameLock.releaseAll();
  const auto start = std::chrono::steady_clock::now();
  tovStatus waited = tovERROR_NOT_READY;
  for (;;) {
    waited = tovWaitResource(handle, 0);
    if (waited != tovERROR_NOT_READY) break;
    // The instance going away ends the wait: the render thread may itself be running the load.
    if (isShuttingDown() || instance_->m.running.load() == 0) {
      *status = FAILED;
      *detail = "the instance is shutting down";
      break;
    }
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kCreateNodeTimeoutMs)) {
      *status = FAILED;
      *detail = "no resource loaded within " + std::to_string(kCreateNodeTimeoutMs) + " ms: " + path;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  instance_->m.frameLock.retake(depth);
  if (waited != tovSUCCESS) {
    // Still loading: the loader's job keeps the handle, and the node (if any) goes with its release.
    tovHandleRelease(handle);
    return nullptr;
  }
  zuGrab<zuNode> node;
  {
    tovHandleLock hold(handle);
    node = zuGrab<zuNode>(zuMatter::cast<zuNode>(handle->target));
  }
  if (!node) {
    tovHandleRelease(handle);
    return nullptr;
  }
  releaseHandleKeepingNode(handle);
  if (zu::cs::zuCutScenePiece* cut = node->getPiece<zu::cs::zuCutScenePiece>()) {
    node->setActive(true);
    cut->setPaused(false);
  }
  if (zu::amf::zuActorPiece* actor = node->getPiece<zu::amf::zuActorPiece>()) actor->setHide(false);
  node->setParent(nullptr);
  *status = OK;
  return node;
}

int RpcListener::method_scenegraph_createNodeActor_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 2) return refuseParams("%s >> invalid number of parameters", kCreateNodeActor);
  const std::string name = p.text(0);
  // Tool paths are UTF-8, which is also the text the loaders read: the path is loaded as given.
  const std::string path = p.text(1);
  const std::string parentPath = p.text(2);
  const std::string uid = p.text(3);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* root = scene.root();
  int32_t status = NODE_NOT_CREATED;
  std::string detail;
  zuGrab<zuNode> node = createNodeFromResource(path, &status, &detail);
  if (!node || !root) {
    writeStatus(w, status == OK ? NODE_NOT_CREATED : status, "%s", detail.c_str());
    w.end();
    return 0;
  }
  if (node->getPiece<zu::amf::zuActorPiece>()) zuConstraintPiece::findOrCreate(node.get());
  if (!uid.empty()) node->setUid(zuInternedString(uid.c_str()));
  zuNode* parent = p.count() > 2 ? resolvePath(root, parentPath.c_str()) : nullptr;
  if (!parent) parent = root;
  const std::string base = name.substr(0, name.find('.'));
  const std::string wanted = (parent == root ? std::string() : std::string(parent->path().str())) + "/" + base;
  const std::string unique = makeUniquePath(root, wanted);
  node->setName(zuInternedString(lastComponent(unique).c_str()));
  node->setParent(parent);
  writeValueString(w, node->path().str());
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_createNodeEmpty_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseParams("%s >> invalid number of parameters", kCreateNodeEmpty);
  const std::string name = p.text(0);
  const std::string parentPath = p.text(1);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* root = scene.root();
  zuGrab<zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
  zuNode* parent = p.count() > 1 ? resolvePath(root, parentPath.c_str()) : nullptr;
  if (!parent) parent = root;
  if (!node || !parent) {
    writeStatus(w, NODE_NOT_CREATED, "%s", name.c_str());
    w.end();
    return 0;
  }
  // Below the root the wanted path starts with "//", which names what "/" would.
  const std::string wanted = std::string(parent->path().str()) + "/" + name;
  const std::string unique = makeUniquePath(root, wanted);
  node->setName(zuInternedString(lastComponent(unique).c_str()));
  node->setParent(parent);
  writeValueString(w, node->path().str());
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_deleteAllNodes_(zuPackWriter& w, const RpcParams&) {
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  clearSelection();
  if (zuNode* root = scene.root()) {
    while (zuNode* child = root->firstChild()) {
      const zuGrab<zuNode> held(child);
      child->setParent(nullptr);
    }
  }
  w.writeKey(zuKey("value"));
  w.writeBool(true);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_deleteNode_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseParams("%s >> invalid number of parameters", kDeleteNode);
  const char* path = p.text(0);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* node = resolvePath(scene.root(), path);
  if (!node) {
    writeStatus(w, NODE_NOT_FOUND, "%s", path);
    w.end();
    return 0;
  }
  clearSelection();
  {
    // The tree lives on as long as others hold it; the scene lets go of it.
    const zuGrab<zuNode> held(node);
    node->setParent(nullptr);
  }
  w.writeKey(zuKey("value"));
  w.writeBool(true);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_setParameter_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 2) return refuseParams("%s >> Rinvalid number of parameters", kSetParameter);
  if (!p.isDict(0)) return refuseParams("%s >> parameter #0 must be a dictionary", kSetParameter);
  if (!p.isBool(1)) return refuseParams("%s >> parameter #1 must be a bool", kSetParameter);
  const bool mark = p.boolean(1, false);
  // Key order, bytewise (a key that starts another comes first); a key given twice keeps its later
  // value.
  std::map<std::string, zuPackVar> items;
  for (zuPackVar item = p.at(0).begin(); item.isok(); ++item) {
    const zuKey key = item.key();
    if (!key.text) continue;
    items[key.text] = item.isItem() ? item.value() : item;
  }
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* root = scene.root();
  for (const auto& [key, value] : items) setParameterEntry(root, key.c_str(), value, mark);
  if (root) {
    zuTraverser walk(root);
    while (zu::amf::zuActorPiece* actor = walk.nextPiece<zu::amf::zuActorPiece>()) actor->updateHierarchyNodeTransforms();
  }
  writeStatus(w, OK);
  w.end();
  return 0;
}

}  // namespace tov
