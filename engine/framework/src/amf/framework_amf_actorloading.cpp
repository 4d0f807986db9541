// Actors from model files: the node tree an actor's model gets in the scene graph, the element IDs
// that name points on it, and the collision pieces made of the model's collision definitions.

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zu/amf/actorpiece.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/geometrycachepiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/amf/moviedecoderpiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/singleton.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modellight.h"
#include "zu/gfx/modelresource.h"
#include "zu/sg/traverser.h"

using zu::gfx::scene::zuHierarchyNode;
using zu::gfx::scene::zuModel;
using zu::sg::zuMatrix;
using zu::sg::zuNode;

namespace zu::amf {

namespace {

// Numbers the meshes of every loaded actor; loader jobs and the render thread take numbers at once.
std::atomic<uint32_t> gObjectIdCounter{1};
constexpr uint32_t kObjectIdCounterLimit = 0x1fffffff;

// The next number (the counter starts again at 1 once it reaches the limit), and the counter past it.
uint32_t takeObjectNumber() {
  uint32_t seen = gObjectIdCounter.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t number = seen >= kObjectIdCounterLimit ? 1 : seen;
    if (gObjectIdCounter.compare_exchange_weak(seen, number + 1, std::memory_order_relaxed)) return number;
  }
}

// The file name up to its first '.'.
std::string baseNameOf(const std::string& path) {
  const std::string file = zuPath::fileName(path.c_str());
  return file.substr(0, file.find('.'));
}

// The scene file a model name stands for: the name as an absolute path with ".scn" after it. False
// (logged) for a name the path layer cannot resolve or that comes out longer than a file path may be.
bool modelPathOf(const char* name, std::string* out) {
  char resolved[zuPath::kCapacity];
  if (!zuPath::absolute(resolved, name, sizeof resolved) ||
      std::strlen(resolved) + std::strlen(".scn") >= zuPath::kCapacity) {
    zuLogError("<zuActorPiece::createActorNode()> '%s' は読み込めるファイルの名前になりません", name ? name : "");
    return false;
  }
  *out = std::string(resolved) + ".scn";
  return true;
}

// The first joint below `node`, depth first, bound to the hierarchy node.
zuJointPiece* jointOf(zuNode* node, const zuHierarchyNode* h) {
  if (!node || !h) return nullptr;
  zu::sg::zuTraverser walk(node);
  while (zuJointPiece* joint = walk.nextPiece<zuJointPiece>())
    if (joint->hierarchyNode() == h) return joint;
  return nullptr;
}

zuJointPiece* jointOfId(zuNode* node, const zuModel& model, uint32_t id) {
  return jointOf(node, model.findHierarchyNodeById(id));
}

// The first node below `base`, depth first, whose name has the CRC-32 `hash` (and, with `withJoint`,
// that carries a joint).
zuNode* nodeByNameHash(zuNode* base, uint32_t hash, bool withJoint) {
  zu::sg::zuTraverser walk(base);
  while (zuNode* n = walk.next())
    if (n->name().hash() == hash && (!withJoint || n->getPiece<zuJointPiece>())) return n;
  return nullptr;
}

// What a model says of one of its cameras, in the form the camera pieces are made from. The entries
// point into the model's parameters, which outlive the call that uses them.
struct CameraDescriptionOf {
  explicit CameraDescriptionOf(const zu::gfx::scene::zuModelCamera& camera) {
    if (const zuCameraElement* e = camera.element) {
      description.vfov = e->fov;
      description.znear = e->nearClip;
      description.zfar = e->farClip;
      description.aimTargetJoint = int32_t(e->targetID);   // 0xFFFFFFFF (none) reads -1
    }
    description.cullingMask = uint32_t(camera.layerMask);
    for (const zu::gfx::scene::zuPostEffectNodeParam* p : camera.params) {
      zu::gfw::zuCameraDescriptionParameter entry;
      entry.keyCrc = p->nameKey;
      entry.valueType = int32_t(p->type);
      if (entry.valueType == zu::gfw::zuCameraDescriptionParameter::STRING) {
        // Only a text that ends inside its value.
        if (p->value.empty() || p->value.back() != 0) continue;
        entry.text = reinterpret_cast<const char*>(p->value.data());
      } else if (p->value.size() >= sizeof entry.bits) {
        std::memcpy(&entry.bits, p->value.data(), sizeof entry.bits);
      } else {
        continue;
      }
      parameters.push_back(entry);
    }
    description.parameters = parameters.data();
    description.parameterCount = uint32_t(parameters.size());
  }
  zu::gfw::zuCameraDescription description;
  std::vector<zu::gfw::zuCameraDescriptionParameter> parameters;
};

// Rx x Ry x Rz, with each angle that is not 0, in row-vector form (A x B applies A first).
zuMatrix rotationOf(const float rotation[3], bool skipZeros) {
  zuMatrix m = zuMatrix::identity();
  const float angle[3] = {rotation[0], rotation[1], rotation[2]};
  // Z first, then Y, then X, each multiplied on the left.
  for (int axis = 2; axis >= 0; --axis) {
    if (skipZeros && angle[axis] == 0.0f) continue;
    const float c = std::cos(angle[axis]), s = std::sin(angle[axis]);
    zuMatrix r = zuMatrix::identity();
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;   // the plane the axis turns
    r.at(a, a) = c;
    r.at(a, b) = s;
    r.at(b, a) = -s;
    r.at(b, b) = c;
    m = zu::sg::zuMatrixMultiply(r, m);
  }
  return m;
}

}  // namespace

uint32_t zuActorPiece::objectIdCounter() { return gObjectIdCounter.load(std::memory_order_relaxed); }
void zuActorPiece::setObjectIdCounter(uint32_t value) { gObjectIdCounter.store(value, std::memory_order_relaxed); }

// ---- Loading ------------------------------------------------------------------------------------

zuGrab<zuNode> zuActorPiece::createActorNode(const char* name) {
  zu::gfw::zuIModelResourceCache* cache = zuStonPtr<zu::gfw::zuIModelResourceCache>::slot();
  if (!cache) return {};
  std::string path;
  if (!modelPathOf(name, &path)) return {};
  zuFileKey key;
  zuFileProvider::findEntry(key, path.c_str());

  zuGrab<zu::gfw::zuModelUnit> unit;
  // A cached resource is shared; the file is read only when the cache has none (or lost it meanwhile).
  for (int attempt = 0; attempt < 2 && !unit; ++attempt) {
    zuGrab<zu::gfw::zuModelResourceHolder> holder;
    const bool cached = attempt == 0 && cache->isModelResourceLoaded(key, path.c_str());
    if (!cached) {
      zuMemoryBuffer::Handle data;
      zuFileProvider::open(data, path.c_str(), 0, 16);
      if (!data || !data->size()) {
        zuLogError("<failed to load actor> '%s'", path.c_str());
        return {};
      }
      char directory[zuPath::kCapacity];
      zuPath::directory(directory, path.c_str(), sizeof directory);
      holder = cache->loadModelResource(key, zuPackVar::fromBuffer(data.get()), directory, path.c_str());
    }
    unit = cache->createModelUnit(key, path.c_str());
    if (!cached) break;
  }
  if (!unit) return {};

  if (zuModel* model = unit->model()) {
    model->setVisible(false);
    for (uint32_t i = 0; i < model->getMeshCount(); ++i) model->getMesh(i)->setObjectId(takeObjectNumber() * 8);
  }

  zuGrab<zuActorPiece> actor = create();
  actor->setModelUnit(unit);
  if (name && *name) actor->setFilename(zuInternedString(name));
  zuGrab<zuNode> node = loadFromFile(actor.get());
  const std::string baseName = baseNameOf(path);
  node->setName(baseName.empty() ? zuInternedString() : zuInternedString(baseName.c_str()));

#if !defined(TOV_RODUVA)
  // The element "CULLING_CENTER" on a joint places the model's bounds.
  if (const ElementID* centre = actor->findElementID("CULLING_CENTER")) {
    zuNode* target = actor->elementNode_(*centre);
    zuJointPiece* joint = target ? target->getPiece<zuJointPiece>() : nullptr;
    if (joint && joint->hierarchyNode() && actor->model()) actor->model()->setCullingCentre(joint->hierarchyNode());
  }
#endif

  actor->setCollisionData(unit->holder() ? unit->holder()->collisions() : std::vector<zu::gfw::zuModelCollision>());
  actor->rebuildCollisions();
  return node;
}

zuGrab<zuNode> zuActorPiece::loadFromFile(zuActorPiece* actor) {
  zuGrab<zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
  node->setActive(false);
  if (!actor) return node;
  actor->setOwner(node.get());
  zuModel* model = actor->model();
  if (!model) return node;

  for (zu::gfx::scene::zuMoviePlayer* player : model->moviePlayers())
    zuMovieDecoderPiece::createOnNode(node.get(), player);
  for (uint32_t i = 0; i < model->getMeshCount(); ++i)
    if (zu::gfx::scene::zuGeometryCachePlayer* cache = model->getMesh(i)->geometryCache())
      zuGeometryCachePiece::attach(node.get(), cache);

  // The model's top nodes stand for the children of its root: each becomes a joint subtree, in order.
  for (uint32_t i = 0; i < model->getHierarchyNodeCount(); ++i) {
    zuHierarchyNode* top = model->getHierarchyNode(i);
    if (top->parent()) continue;
    if (zuGrab<zuNode> joints = zuJointPiece::createJointNodeTree(top)) joints->setParent(node.get(), true);
  }

  // The root-transform joint the model names.
  const zuInternedString rootName = model->resource() ? model->resource()->rootJoint() : zuInternedString();
  if (rootName.length()) {
    const ElementID* element = actor->findElementID(rootName.str());
    zuNode* elementTarget = element ? actor->elementNode_(*element) : nullptr;
    if (elementTarget) {
      actor->setRootTransformJoint(elementTarget->getPiece<zuJointPiece>());
    } else {
      zuNode* found = node->getNodeByPath(rootName.str());
      if (!found || !found->getPiece<zuJointPiece>()) found = nodeByNameHash(node.get(), rootName.hash(), true);
      if (found) {
        actor->setRootTransformJoint(found->getPiece<zuJointPiece>());
      } else {
        zuLogWarn("<zuActorPiece::loadFromFile()> .zumetaで指定されているrootJoint<%s>が見つかりません", rootName.str());
      }
    }
  }

  // Meshes go to the nodes of their joints.
  for (uint32_t i = 0; i < model->getMeshCount(); ++i) {
    zu::gfx::scene::zuMesh* mesh = model->getMesh(i);
    if (zuJointPiece* joint = jointOf(node.get(), mesh->node())) mesh->setOwner(joint->owner());
  }

  actor->cameras_.clear();
  for (uint32_t i = 0; i < model->getCameraCount(); ++i) {
    const zu::gfx::scene::zuModelCamera* camera = model->getCamera(i);
    zuJointPiece* joint = camera->element ? jointOfId(node.get(), *model, camera->element->id) : nullptr;
    if (!joint) continue;
    const CameraDescriptionOf made(*camera);
    actor->addCamera(zu::gfw::createCameraPieces(joint->owner(), &made.description));
  }

  for (uint32_t i = 0; i < model->getLightCount(); ++i) {
    const zu::gfx::scene::zuModelLight* light = model->getLight(i);
    if (zuJointPiece* joint = jointOfId(node.get(), *model, uint32_t(light->nodeID)))
      zuLightPiece::create(joint->owner(), light);
  }
  return node;
}

zuGrab<zuNode> zuActorPiece::createEmptyActorNode(const char* pieceName, const ElementRecord* elements, int count) {
  zuGrab<zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
  zuGrab<zuActorPiece> actor = create();
  actor->setOwner(node.get());
  if (pieceName) actor->setName(*pieceName ? zuInternedString(pieceName) : zuInternedString());
  for (int i = 0; elements && i < count; ++i) {
    const ElementRecord& e = elements[i];
    if (!node->getNode(zuKey(e.name.str() ? e.name.str() : ""))) {
      zuGrab<zuNode> child = zu::sg::zuTransformPiece::createTransformNode();
      child->setName(e.name);
      child->setParent(node.get());
    }
    actor->addElementID(e.name.str(), e.name.str(), e.offset, e.rotation);
  }
  return node;
}

// ---- Element IDs --------------------------------------------------------------------------------

void zuActorPiece::addElementID(const char* name, const char* target, const float offset[3], const float rotation[3]) {
  ElementID element;
  element.target = target && *target ? zuInternedString(target) : zuInternedString();
  for (int i = 0; i < 3; ++i) {
    element.offset[i] = offset ? offset[i] : 0.0f;
    element.rotation[i] = rotation ? rotation[i] : 0.0f;
  }
  const zuInternedString key = name && *name ? zuInternedString(name) : zuInternedString();
  std::lock_guard<std::mutex> hold(elementIDMutex_);
  elementIDMap_[key] = element;
}

const zuActorPiece::ElementID* zuActorPiece::findElementID(const char* name) const {
  {
    std::lock_guard<std::mutex> hold(elementIDMutex_);
    const auto found = elementIDMap_.find(name && *name ? zuInternedString(name) : zuInternedString());
    if (found != elementIDMap_.end()) return &found->second;
  }
  const zuModel* m = model();
  return m && m->resource() ? m->resource()->findElementID(name) : nullptr;
}

zuNode* zuActorPiece::elementNode_(const ElementID& element) const {
  zuNode* base = owner();
  if (!base) return nullptr;
  const char* target = element.target.str() ? element.target.str() : "";
  if (zuNode* found = base->getNodeByPath(target)) return found;
  return nodeByNameHash(base, zuKey(zuPath::fileName(target)).hash, false);
}

zuNode* zuActorPiece::getElementIDNode(const char* name) const {
  const ElementID* element = findElementID(name);
  return element ? elementNode_(*element) : nullptr;
}

zuMatrix zuActorPiece::getElementIDMatrix(const char* name) const {
  const ElementID* element = findElementID(name);
  if (!element) return zuMatrix::identity();
  zuMatrix t = zuMatrix::identity();
  if (element->offset[0] != 0 || element->offset[1] != 0 || element->offset[2] != 0)
    for (int i = 0; i < 3; ++i) t.at(3, i) = element->offset[i];
  const zuMatrix m = zu::sg::zuMatrixMultiply(rotationOf(element->rotation, true), t);
  zuNode* n = elementNode_(*element);
  if (!n) return m;
  if (const zuJointPiece* joint = n->getPiece<zuJointPiece>()) return zu::sg::zuMatrixMultiply(m, joint->worldMatrix());
  if (const zu::sg::zuTransformPiece* transform = n->getPiece<zu::sg::zuTransformPiece>())
    return zu::sg::zuMatrixMultiply(m, transform->worldMatrix());
  return m;
}

// ---- Collisions ---------------------------------------------------------------------------------

void zuActorPiece::setCollisionData(std::vector<zu::gfw::zuModelCollision> definitions) {
  collisionData_ = std::move(definitions);
}

bool zuActorPiece::rebuildCollisions() {
  const zuPackVar extra = extradata();
  if (!extra.isok()) return false;
  const uint8_t* begin = extra.cursor();
  const uint8_t* end = extra.next().cursor();
  if (!end) end = extra.end();
  const uint32_t hash = zuCrc32(begin, uint64_t(end - begin));
  if (hash == collisionDataHash_) return false;
  collisionDataHash_ = hash;

  // What the user changed on the pieces being replaced: kept by name.
  struct Kept {
    void* userData;
    bool active;
  };
  std::map<std::string, Kept> kept;
  std::vector<zuGrab<zuCollisionPiece>> old;
  if (zuNode* node = owner()) {
    zu::sg::zuTraverser walk(node);
    while (zuCollisionPiece* c = walk.nextPiece<zuCollisionPiece>()) old.push_back(zuGrab<zuCollisionPiece>(c));
  }
  for (const zuGrab<zuCollisionPiece>& c : old) {
    kept[c->name().str() ? c->name().str() : ""] = Kept{c->getUserData(), c->isActive()};
    c->destroy();
  }

  const float scale = rootTransformJoint_ ? rootScale_ : 1.0f;
  const char* modelName = zuPath::fileName(filename_.str() ? filename_.str() : "");
  for (const zu::gfw::zuModelCollision& d : collisionData_) {
    zuJointPiece* joint = findJoint(d.attach.c_str());
    if (!joint) {
      zuLogWarn("モデル(%s)のコリジョン(%s)のアタッチ先(%s)が見つかりません", modelName, d.name.c_str(), d.attach.c_str());
      continue;
    }
    zuCollisionPiece* c = zuCollisionPiece::createFromDefinition(joint->owner(), d, scale);
    if (!c) continue;
    zuASSERT(c->owner() == joint->owner() && "phyNode.get() == joint->owner()");
    const auto found = kept.find(d.name);
    if (found != kept.end()) {
      c->setUserData(found->second.userData);
      c->setActive(found->second.active);
    }
  }
  return true;
}

void zuActorPiece::reloadCollisions() {
  zuNode* node = owner();
  if (!node || !node->isActive() || !modelUnit_ || !modelUnit_->holder()) return;
  modelUnit_->holder()->reloadCollisions(filename_.str() ? filename_.str() : "");
  setCollisionData(modelUnit_->holder()->collisions());
  if (!rebuildCollisions()) return;
  eachCollision([](zuCollisionPiece* c) { c->setActive(true); });
  zuLogNotice("モデル(%s)のコリジョンを再読込完了", zuPath::fileName(filename_.str() ? filename_.str() : ""));
}

}  // namespace zu::amf
