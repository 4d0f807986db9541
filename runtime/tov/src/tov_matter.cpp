// The scene-graph classes of the host interface over the engine's matters, nodes and pieces, and the
// kinds a host tests them for. The TOV_RODUVA build knows 21 kinds: no mesh, and kind 18 stands for
// the collision piece itself.
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "runtime/tov/src/tov_userbehavior.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/amf/textureresource.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfx/mesh.h"
#include "zu/pack/packapi.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/tml/timelineplayer.h"

#include <cstring>

using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;

// At each node from this one up: its joint's world matrix, else its transform's.
zu::sg::zuMatrix tovNodeWorldMatrix(zuNode* node) {
  for (zuNode* n = node; n; n = n->parent()) {
    if (auto* j = n->getPiece<zu::amf::zuJointPiece>()) return j->worldMatrix();
    if (auto* t = n->getPiece<zu::sg::zuTransformPiece>()) return t->worldMatrix();
  }
  return zu::sg::zuMatrix::identity();
}

namespace tov {

namespace {

zuMatter* matterOf(Matter* m) { return reinterpret_cast<zuMatter*>(m); }
zuNode* nodeOf(Node* n) { return static_cast<zuNode*>(reinterpret_cast<zuMatter*>(n)); }
zuPiece* pieceOf(Piece* p) { return static_cast<zuPiece*>(reinterpret_cast<zuMatter*>(p)); }
Node* hostNode(zuNode* n) { return reinterpret_cast<Node*>(static_cast<zuMatter*>(n)); }
Piece* hostPiece(zuPiece* p) { return reinterpret_cast<Piece*>(static_cast<zuMatter*>(p)); }

#ifdef TOV_RODUVA
constexpr int kKindCount = 21;
#else
constexpr int kKindCount = 22;
#endif

// The engine class of each kind; null for a class that has not come to the engine yet.
const zuMatter::TypeInfo* kindInfo(int kind) {
  static const zuMatter::TypeInfo* const table[kKindCount] = {
      zuMatter::getTypeInfoStatic(),        // MATTER
      zuNode::getTypeInfoStatic(),          // NODE
      zuPiece::getTypeInfoStatic(),         // PIECE
      zuUserBehavior::getTypeInfoStatic(),  // USER_BEHAVIOR
      zu::gfw::zuCameraPiece::getTypeInfoStatic(),         // CAMERA_PIECE
      zu::amf::zuPostEffectPiece::getTypeInfoStatic(),     // POST_EFFECT_PIECE
      zu::amf::zuSceneRendererPiece::getTypeInfoStatic(),  // SCENE_RENDERER_PIECE
      zu::amf::zuLightPiece::getTypeInfoStatic(),          // LIGHT_PIECE
      zu::sg::zuTransformPiece::getTypeInfoStatic(),       // TRANSFORM_PIECE
      zu::amf::zuJointPiece::getTypeInfoStatic(),          // JOINT_PIECE
      zu::amf::zuAnimator::getTypeInfoStatic(),            // ANIMATOR
      zu::amf::zuActorPiece::getTypeInfoStatic(),          // ACTOR_PIECE
      nullptr,                                             // 12: no class
      zu::amf::zuTextureResource::getTypeInfoStatic(),     // TEXTURE_RESOURCE
      nullptr,                                             // sprite
      nullptr,                                             // sprite renderer
      nullptr,                                             // effect
      zu::amf::zuCollisionPiece::getTypeInfoStatic(),      // COLLISION_PIECE
#ifdef TOV_RODUVA
      zu::amf::zuCollisionPiece::getTypeInfoStatic(),      // RIGID_BODY_PIECE: the game's build has no other
#else
      zu::amf::zuRigidBodyPiece::getTypeInfoStatic(),      // RIGID_BODY_PIECE
#endif
      zu::tml::zuTimelinePlayer::getTypeInfoStatic(),      // TIMELINE_PLAYER
      nullptr,                                             // cut-scene
#ifndef TOV_RODUVA
      zu::gfx::scene::zuMesh::getTypeInfoStatic(),         // MESH
#endif
  };
  return table[kind];
}

// The live instance's frame lock, for changes of the tree made from a host thread.
struct SceneGuard : tovFrameLockGuard {
  SceneGuard() : tovFrameLockGuard(tovLiveInstance()) {}
};

}  // namespace

Key::Key(const char* t) : text(t), crc(t && *t ? zuCrc32(t, std::strlen(t)) : 0) {}

void Matter::grab() { matterOf(this)->grab(); }
void Matter::release() { matterOf(this)->release(); }
const char* Matter::typeName() { return matterOf(this)->getTypeInfo()->name(); }

namespace {

// The class of a kind: null for -1 (silently), for a kind out of range (logged) and for a class the
// engine does not have yet.
const zuMatter::TypeInfo* classOfKind(MatterType type) {
  if (type == NO_KIND) return nullptr;
  if (type < 0 || type >= kKindCount) {
    zuLogError("<tovMatter_isKindOf()> typeが範囲外(%d)。値が壊れているかtovのバージョン不整合の可能性があります。",
               int(type));
    return nullptr;
  }
  return kindInfo(type);
}

}  // namespace

bool Matter::_isKindOf(Matter* matter, MatterType type) {
  const zuMatter::TypeInfo* info = classOfKind(type);
  return matter && info && zu::sg::zuIsKindOf(matterOf(matter), info);
}

Memory* Matter::_getPropertyValue(Matter* matter, const Key& key) {
  if (!matter) return nullptr;
  zuPackVar v = matterOf(matter)->getProperty(zuKey::withHash(key.text, key.crc));
  if (!v.cursor()) return nullptr;
  // A value that is the whole pack of its block is handed out with the block; any other gets a block
  // of its own, ending in the end marker as a pack does.
  if (!tovIsWholePack(v)) return tovPackBlock(v);
  zuMemoryBuffer* block = v.buffer();
  block->grab();
  return reinterpret_cast<Memory*>(block);
}

bool Matter::_setPropertyValue(Matter* matter, const Key& key, const void* cursor) {
  if (!matter) return false;
  zuPackVar value;
  if (const zuPackVar at = tovRawPackValue(cursor); at.cursor()) {
    // A copy of exactly the value, so the engine reads within known bounds.
    const uint8_t* after = pack_skip_value(at.cursor(), at.end());
    if (!after) return false;
    value = zuPackVar::copyOf(at.cursor(), size_t(after - at.cursor()));
  }
  return matterOf(matter)->setProperty(zuKey::withHash(key.text, key.crc), value);
}

PackVar Matter::dump(DumpLevel depth) { return tovHostValue(zuMatter::dumpToPack(matterOf(this), int(depth))); }
PackVar Matter::toPointer() { return tovHostValue(zu::sg::zuMatterRefValue(matterOf(this))); }

const char* Piece::name() { return pieceOf(this)->name().str(); }
Node* Piece::owner() { return hostNode(pieceOf(this)->owner()); }
String Piece::path() { return String(pieceOf(this)->path().str()); }
void Piece::setOwner(Node* owner) {
  SceneGuard guard;
  pieceOf(this)->setOwner(owner ? nodeOf(owner) : nullptr);
}
void Piece::destroy() {
  SceneGuard guard;
  pieceOf(this)->destroy();
}

Node* Node::createEmptyNode(Instance* instance, Node* parent) {
  zuGrab<zuNode> node = zuNode::create();
  node->setName(zuInternedString("node"));
  if (parent) {
    SceneGuard guard;
    node->setParent(nodeOf(parent));
  } else if (instance) {
    instance->addNodeToSceneRoot(hostNode(node.get()));
  } else {
    // No holder at all: the caller receives the one reference.
    return hostNode(node.detach());
  }
  return hostNode(node.get());
}

void Node::destroy() {
  SceneGuard guard;
  nodeOf(this)->destroy();
}
bool Node::empty() { return !nodeOf(this)->firstChild() && !nodeOf(this)->firstPiece(); }
const char* Node::name() { return nodeOf(this)->name().str(); }
void Node::setName(const char* name) {
  nodeOf(this)->setName(name && name[0] ? zuInternedString(name) : zuInternedString());
}
bool Node::isActive() { return nodeOf(this)->isActive(); }
void Node::setActive(bool active) { nodeOf(this)->setActive(active); }
bool Node::isActiveInHierarchy() { return nodeOf(this)->activeInHierarchy(); }
void Node::setParent(Node* parent) {
  SceneGuard guard;
  nodeOf(this)->setParent(parent ? nodeOf(parent) : nullptr);
}
Node* Node::parent() { return hostNode(nodeOf(this)->parent()); }
String Node::path() { return String(nodeOf(this)->path().str()); }
Node* Node::getNode(const char* name) { return hostNode(nodeOf(this)->getNode(zuKey(name))); }
Node* Node::getNodeByPath(const char* path) { return path ? hostNode(nodeOf(this)->getNodeByPath(path)) : nullptr; }
Piece* Node::getPiece(const char* name) { return hostPiece(nodeOf(this)->getPiece(zuKey(name))); }
Piece* Node::getPieceByPath(const char* path) {
  return path ? hostPiece(nodeOf(this)->getPieceByPath(path)) : nullptr;
}
Piece* Node::getPieceByTypeName(const char* name) {
  return name ? hostPiece(nodeOf(this)->getPieceByType(zuKey(name))) : nullptr;
}

Matrix Node::worldMatrix() {
  Matrix out;
  const zu::sg::zuMatrix w = tovNodeWorldMatrix(nodeOf(this));
  std::memcpy(out.m, w.m, sizeof out.m);
  return out;
}

Piece* Node::_getPieceByTypeImpl(MatterType type) {
  const zuMatter::TypeInfo* info = classOfKind(type);
  if (!info) return nullptr;
  for (zuPiece* p = nodeOf(this)->firstPiece(); p; p = p->next())
    if (zu::sg::zuIsKindOf(p, info)) return hostPiece(p);
  return nullptr;
}

// ---- links and transforms -----------------------------------------------------------------------

Node* _NodePieceLinker::child(Node* node) { return node ? hostNode(nodeOf(node)->firstChild()) : nullptr; }
Node* _NodePieceLinker::next(Node* node) { return node ? hostNode(nodeOf(node)->nextSibling()) : nullptr; }
Piece* _NodePieceLinker::piece(Node* node) { return node ? hostPiece(nodeOf(node)->firstPiece()) : nullptr; }
Node* _NodePieceLinker::parent(Node* node) { return node ? hostNode(nodeOf(node)->parent()) : nullptr; }
Piece* _NodePieceLinker::next(Piece* piece) { return piece ? hostPiece(pieceOf(piece)->next()) : nullptr; }

namespace {

using zu::sg::zuTransformPiece;
static_assert(sizeof(Matrix) == sizeof(zu::sg::zuMatrix) && alignof(Matrix) == alignof(zu::sg::zuMatrix));

zuTransformPiece* transformOf(Transform* t) { return static_cast<zuTransformPiece*>(pieceOf(t)); }
const Matrix& hostMatrix(const zu::sg::zuMatrix& m) { return *reinterpret_cast<const Matrix*>(&m); }
zu::sg::zuMatrix engineMatrix(const Matrix& m) {
  zu::sg::zuMatrix out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

}  // namespace

#ifndef TOV_RODUVA
Transform* Transform::createTransform(Node* owner) {
  zuGrab<zuTransformPiece> piece = zuTransformPiece::create();
  if (owner) {
    SceneGuard guard;
    piece->setOwner(nodeOf(owner));
    return reinterpret_cast<Transform*>(hostPiece(piece.get()));
  }
  return reinterpret_cast<Transform*>(hostPiece(piece.detach()));   // no holder: the caller's reference
}
#endif

const Matrix& Transform::localMatrix() { return hostMatrix(transformOf(this)->localMatrix()); }
const Matrix& Transform::worldMatrix() { return hostMatrix(transformOf(this)->worldMatrix()); }
void Transform::setLocalMatrix(const Matrix& m) { transformOf(this)->setLocalMatrix(engineMatrix(m)); }
void Transform::setWorldMatrix(const Matrix& m) { transformOf(this)->setWorldMatrix(engineMatrix(m)); }

// ---- tov::Instance ----------------------------------------------------------------------------

void Instance::addNodeToSceneRoot(Node* node) {
  tovInstanceData* in = handle();
  if (!node) return;
  tovFrameLockGuard guard(in);
  if (in->m.sceneManager) in->m.sceneManager->addNode(nodeOf(node));
}

}  // namespace tov
