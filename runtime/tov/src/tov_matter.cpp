// The scene-graph classes of the host interface over the engine's matters, nodes and pieces, and the
// kinds a host tests them for. The TOV_RODUVA build knows 21 kinds: no mesh, and kind 18 stands for
// the collision piece itself.
#include "tov_instance.h"
#include "tov_userbehavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"

#include <cstring>

using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;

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
      nullptr, nullptr, nullptr, nullptr,   // camera, post-effect, scene renderer, light
      zu::sg::zuTransformPiece::getTypeInfoStatic(),   // TRANSFORM_PIECE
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

const char* Piece::name() { return pieceOf(this)->name().str(); }
Node* Piece::owner() { return hostNode(pieceOf(this)->owner()); }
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
Node* Node::getNode(const char* name) { return hostNode(nodeOf(this)->getNode(zuKey(name))); }
Piece* Node::getPiece(const char* name) { return hostPiece(nodeOf(this)->getPiece(zuKey(name))); }

Piece* Node::_getPieceByTypeImpl(MatterType type) {
  const zuMatter::TypeInfo* info = classOfKind(type);
  if (!info) return nullptr;
  for (zuPiece* p = nodeOf(this)->firstPiece(); p; p = p->next())
    if (zu::sg::zuIsKindOf(p, info)) return hostPiece(p);
  return nullptr;
}

// ---- tov::Instance ----------------------------------------------------------------------------

void Instance::addNodeToSceneRoot(Node* node) {
  tovInstanceData* in = handle();
  if (!node) return;
  tovFrameLockGuard guard(in);
  if (in->m.sceneManager) in->m.sceneManager->addNode(nodeOf(node));
}

}  // namespace tov
