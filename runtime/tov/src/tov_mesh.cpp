// tov::Mesh over the engine's mesh piece: bounds, visibility, placement through the joint of its
// node, material parameters, and the rigid body its model's "Obstacle" extra data describes. The full
// engine's only: the TOV_RODUVA build compiles none of it.
#if !defined(TOV_RODUVA)

#include "runtime/tov/src/tov_mesh.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/tov/src/tov_packcursor.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/meshelement.h"
#include "zu/pack/packapi.h"
#include "zu/sg/node.h"
#include "zu/tov/mesh.h"
#include "zu/tov/physics.h"

using zu::amf::zuRigidBodyPiece;
using zu::gfx::scene::zuMesh;
using zu::sg::zuMatter;
using zu::sg::zuNode;

namespace {

constexpr float kModelUnit = 0.01f;   // metres per model unit

// The host's pointer is the address of the zuMatter base, so the cast passes through that type
// before going down to zuMesh.
zuMesh* meshOf(const tov::Mesh* m) { return static_cast<zuMesh*>(reinterpret_cast<zuMatter*>(const_cast<tov::Mesh*>(m))); }
tov::RigidBody* hostBody(zuRigidBodyPiece* b) {
  return b ? reinterpret_cast<tov::RigidBody*>(static_cast<zuMatter*>(b)) : nullptr;
}

// Null when the mesh has no owner or its node has no joint; both placement methods below have to
// allow for that.
zu::amf::zuJointPiece* meshJointOf(const tov::Mesh* m) {
  zuNode* node = meshOf(m)->owner();
  return node ? node->getPiece<zu::amf::zuJointPiece>() : nullptr;
}

// The name is read from the start of the element's bytes, over 256 bytes at most, so a missing
// terminator cannot lead the scan further. Lengths must agree before the bytes are compared:
// "skin" does not match "skin2".
bool materialNamed(const zu::gfx::scene::zuMaterialBase* material, const char* name) {
  const zuMaterialElement* element = material->getElement();
  if (!element) return false;
  const char* text = reinterpret_cast<const char*>(element->bytes);
  const size_t length = strnlen(text, 256);
  return length == std::strlen(name) && std::memcmp(text, name, length) == 0;
}

float floatOf(const zuPackVar& entry, const zuKey& key, float fallback) { return entry.find(key).toFloat(fallback); }

// A copy of exactly the value at the host's cursor, so the engine reads within known bounds; no value
// for none or for bytes that hold no whole value.
zuPackVar engineCopy(const tov::PackVar& value) {
  const zuPackVar at = tovRawPackValue(value.cursor());
  if (!at.cursor()) return zuPackVar();
  const uint8_t* after = pack_skip_value(at.cursor(), at.end());
  return after ? zuPackVar::copyOf(at.cursor(), size_t(after - at.cursor())) : zuPackVar();
}

// The mesh's entry in the extra data of the nearest actor above its node.
zuPackVar obstacleOf(const zuMesh* mesh) {
  zuNode* node = mesh->owner();
  if (!node) return zuPackVar();
  const zu::amf::zuActorPiece* actor = nullptr;
  // The climb starts at the parent, so an actor on the mesh's own node is not considered. It ends
  // at the first actor found; if that one has no entry for the node, actors higher up are not
  // tried.
  for (zuNode* up = node->parent(); up && !actor; up = up->parent()) actor = up->getPiece<zu::amf::zuActorPiece>();
  if (!actor) return zuPackVar();
  return tovFindObstacle(actor->extradata(), node->name().str() ? node->name().str() : "");
}

}  // namespace

zuPackVar tovFindObstacle(const zuPackVar& extradata, const char* nodeName) {
  if (!extradata.isDict() || !nodeName) return zuPackVar();
  const uint32_t obstacleTag = zuKey("Obstacle").hash;
  for (zuPackVar item = extradata.begin(); item.isok(); ++item) {
    const zuPackVar value = item.value();
    // Items are chosen by the tag on their value and not by their key in the dictionary, so
    // several entries can stand side by side, one for each node.
    if (value.tag().hash != obstacleTag || !value.isDict()) continue;
    const char* named = value.find(zuKey::fromHash(kTovObstacleNodeKey)).toString(nullptr);
    if (named && std::strcmp(named, nodeName) == 0) return value;
  }
  return zuPackVar();
}

namespace {

int32_t bitsOfItem(const zuPackVar& item) {
  // The shift is done unsigned so that bit 31 is well defined. Numbers wrap: 3 gives 8, 33 gives
  // bit 1 and so 2, and -1 gives bit 31.
  if (item.isFixed()) return int32_t(uint32_t(1) << (uint64_t(item.toInt(0)) & 31));
  if (item.isString()) return zu::amf::zuCollisionPiece::getCollisionGroupBitset(item.toString(""));
  return 0;
}

}  // namespace

int32_t tovObstacleBits(const zuPackVar& value) {
  // A lone 0 is no bits (an entry's "mask: 0" is refused); inside a list it is bit 0.
  if (value.isFixed() && value.toInt(0) == 0) return 0;
  // The list [0, 3] gives 1 | 8 = 9 and [0] gives 1, while an empty list gives 0, which
  // createRigidBody refuses as a group or a mask.
  if (!value.isList()) return bitsOfItem(value);
  int32_t bits = 0;
  // Items are plain values: a list inside a list gives nothing.
  for (zuPackVar item = value.begin(); item.isok(); ++item) bits |= bitsOfItem(item);
  return bits;
}

// Only reads the entry and does not judge it: a group or mask that is present but yields no bits
// stays 0 here, and createRigidBody turns it down. The defaults stand in for absent keys only.
zuPhyCreateRigidBodyArgs tovObstacleBodyArgs(const zuPackVar& entry) {
  zuPhyCreateRigidBodyArgs args;
  const zuPackVar group = entry.find(zuKey("group"));
  args.group = group.isok() ? tovObstacleBits(group) : 1;
  const zuPackVar mask = entry.find(zuKey("mask"));
  args.mask = mask.isok() ? tovObstacleBits(mask) : -1;
  // Filled beforehand, so a value that is neither an array nor a list leaves all three axes at 1.
  float factor[3] = {1, 1, 1};
  const zuPackVar angular = entry.find(zuKey("angularFactor"));
  if (angular.isArray() || angular.isList()) angular.copyTo(factor, 0, 3);
  args.angularFactor = {factor[0], factor[1], factor[2]};
  args.mass = floatOf(entry, zuKey("mass"), 0.0f);
  args.friction = floatOf(entry, zuKey("friction"), 0.5f);
  args.rollingFriction = floatOf(entry, zuKey("rollingFriction"), 0.5f);
  args.linearDamping = floatOf(entry, zuKey::fromHash(0x305F9EBB), 0.001f);
  args.angularDamping = floatOf(entry, zuKey::fromHash(0x09ED91DD), 0.001f);
  args.restitution = floatOf(entry, zuKey("restitution"), 0.3f);
  args.gravityScale = floatOf(entry, zuKey("gravityScale"), 1.0f);
  return args;
}

zuPhyCreateShapeArgs tovObstacleBox(const float min[3], const float max[3]) {
  zuPhyCreateShapeArgs box;
  box.kind = zuPHY_SHAPE_BOX;
  box.size = {(max[0] - min[0]) * kModelUnit, (max[1] - min[1]) * kModelUnit, (max[2] - min[2]) * kModelUnit, 1.0f};
  // The centre goes into elements (3, 0) to (3, 2) of the local transform. With x from -50 to 150
  // the size is 200 * 0.01 = 2 metres and the centre 100 * 0.5 * 0.01 = 0.5 metres.
  for (int i = 0; i < 3; ++i) box.localTransform.at(3, i) = (max[i] + min[i]) * 0.5f * kModelUnit;
  return box;
}

namespace tov {

// The element's own bounds scaled to metres, without the joint's world matrix applied; a mesh with
// no element gives the empty box.
zuAABB Mesh::boundingBox() const {
  const zuMeshElement* element = meshOf(this)->getMeshElement();
  if (!element) return zuAABB::empty();
  const float* lo = element->aabbMin();
  const float* hi = element->aabbMax();
  return zuAABB{{lo[0] * kModelUnit, lo[1] * kModelUnit, lo[2] * kModelUnit, 1.0f},
                {hi[0] * kModelUnit, hi[1] * kModelUnit, hi[2] * kModelUnit, 1.0f}};
}

// Asks for the visibility in the hierarchy, whereas setVisibility compares the node's own flag.
// The two can differ, so a value just set need not be the one read back here.
bool Mesh::visibility() const {
  const zu::gfx::scene::zuHierarchyNode* node = meshOf(this)->node();
  return node && node->visibleInHierarchy() != 0;
}

void Mesh::setVisibility(bool visible) {
  zu::gfx::scene::zuHierarchyNode* node = meshOf(this)->node();
  // Nothing is called when the node's own flag already has the wanted value.
  if (node && (node->ownVisibility() != 0) != visible) node->setVisibility(visible, true);
}

// The placement is that of the joint on the owner node, and identity without one, so a mesh that
// has no joint cannot be told from one at the origin.
Matrix Mesh::worldMatrix() const {
  const zu::amf::zuJointPiece* joint = meshJointOf(this);
  const zu::sg::zuMatrix m = joint ? joint->worldMatrix() : zu::sg::zuMatrix::identity();
  Matrix out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

// Moves the joint and not the mesh alone, so whatever else takes its placement from that joint
// moves too. Without a joint the call does nothing.
void Mesh::setWorldMatrix(const Matrix& m) {
  zu::amf::zuJointPiece* joint = meshJointOf(this);
  if (!joint) return;
  zu::sg::zuMatrix world;
  std::memcpy(world.m, m.m, sizeof world.m);
  joint->setWorldMatrix(world);
}

// A null or empty material name means every material of the mesh. The value is copied once, before
// the loop, and the same copy is given to each match.
void Mesh::setMaterialParameter(const char* material, const char* parameter, const PackVar& value) {
  if (!parameter) return;
  const zuMesh* mesh = meshOf(this);
  const bool every = !material || !*material;
  const zuKey key(parameter);
  const zuPackVar engineValue = engineCopy(value);
  std::vector<zu::gfx::scene::zuMaterialBase*> done;
  for (uint32_t batch = 0; batch < mesh->getMaterialCount(); ++batch) {
    zu::gfx::scene::zuMaterialBase* m = mesh->getMaterial(batch);
    if (!m || (!every && !materialNamed(m, material))) continue;
    // Batches may share one material; the list of those already done keeps it from being set
    // twice.
    if (std::find(done.begin(), done.end(), m) != done.end()) continue;
    done.push_back(m);
    m->setProperty(key, engineValue);
  }
}

PackVar Mesh::obstacle() const {
  const zuPackVar entry = obstacleOf(meshOf(this));
  return entry.isok() ? tovHostValue(entry) : PackVar();
}

RigidBody* Mesh::getRigidBody() {
  zuNode* node = meshOf(this)->owner();
  return node ? hostBody(node->getPiece<zuRigidBodyPiece>()) : nullptr;
}

// Makes the body once: later calls return the piece already on the node and do not read the entry
// again. The entry, group and mask are checked before anything is created, so those refusals leave
// the node as it was.
RigidBody* Mesh::createRigidBody() {
  zuMesh* mesh = meshOf(this);
  zuNode* node = mesh->owner();
  if (!node) return nullptr;
  if (zuRigidBodyPiece* made = node->getPiece<zuRigidBodyPiece>()) return hostBody(made);

  const zuPackVar entry = obstacleOf(mesh);
  if (!entry.isok()) {
    zuLogWarn("メタに合致する!Obstacleがありません(%s)", mesh->path().str());
    return nullptr;
  }
  const zuPhyCreateRigidBodyArgs args = tovObstacleBodyArgs(entry);
  if (args.group == 0) {
    zuLogWarn("!Obstacleのgroupが不正値です(%s)", mesh->path().str());
    return nullptr;
  }
  if (args.mask == 0) {
    zuLogWarn("!Obstacleのmaskが不正値です(%s)", mesh->path().str());
    return nullptr;
  }

  // The node passed in is expected back, with the body added to it as a piece; the two checks
  // below hold the engine to that, since getRigidBody looks on this same node.
  const zuGrab<zuNode> bodyNode = zu::amf::zuCollisionPiece::createCollisionNode(args, node);
  if (!zuDEBUG_ASSERT(bodyNode.get() == node && "仕様変わった？")) return nullptr;
  zuRigidBodyPiece* body = node->getPiece<zuRigidBodyPiece>();
  if (!zuDEBUG_ASSERT(body && "piece")) return nullptr;

  const zuMeshElement* element = mesh->getMeshElement();
  const float none[3] = {0, 0, 0};
  // The arguments carry no shape, so the box is added separately. A mesh without an element gets a
  // box of zero size at the node's origin.
  body->addShape(tovObstacleBox(element ? element->aabbMin() : none, element ? element->aabbMax() : none));
  body->setGroup(args.group);
  body->setMask(args.mask);
  body->setActive(true);
  return hostBody(body);
}

}  // namespace tov

#endif  // !TOV_RODUVA
