#pragma once

// The piece that ties one object of the physics world to a node of the scene graph. It follows a
// target on its node (the first joint there, else the first transform): the world reads the target's
// world matrix to place the object and writes it back when it moves a simulated rigid body. It is the
// object's owner in the world, receives its contact reports and hands each to the callbacks that user
// code registered, as a contact record of kind 1 (began), 2 (continues, every step while touching) or
// 3 (ended). It also keeps what the collision's author attached: a target label and an extra-data
// pack. The piece is named "collision".
//
// Contact reports arrive on the render thread inside the physics world's step, while the world holds
// its lock. A callback may destroy its own node or others, and may make new collision nodes (actors
// loaded there included): their objects wait in the world's queue and enter at its next frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/vector.h"
#include "zu/pack/packvar.h"
#include "zu/phy/object.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"

namespace zu::gfw {
struct zuModelCollision;
}

namespace zu::amf {
class zuCollisionPiece;
class zuJointPiece;
}  // namespace zu::amf

namespace tov {

// What a contact callback receives. The points are the averaged contact positions on each object in
// world space (w = 1); the other collision is null when the other object has no collision piece.
struct tovContactResult {
  uint16_t kind = 0;   // 1 began, 2 continues, 3 ended
  zu::amf::zuCollisionPiece* thisCollision = nullptr;
  zu::amf::zuCollisionPiece* otherCollision = nullptr;
  zuVector pointOnThis{0, 0, 0, 0};
  zuVector pointOnOther{0, 0, 0, 0};
};

}  // namespace tov

namespace zu::amf {

class zuCollisionPiece : public zu::sg::zuMatterTrait<zuCollisionPiece, zu::sg::zuPiece>, public zuPhyObjectListener {
public:
  using Callback = std::function<void(const tov::tovContactResult&)>;

  zuCollisionPiece();
  ~zuCollisionPiece() override;
  static zuGrab<zuCollisionPiece> create();

  // A physics object made from the record, and its piece at the head of the node's pieces (a rigid
  // body's piece is a zuRigidBodyPiece, except in the game's build). Without a node, a new transform
  // node carries it. Without a physics world, or for a kind the world does not build, the node comes
  // back without a collision piece. Callers find the piece as the node's first collision piece.
  static zuGrab<zu::sg::zuNode> createCollisionNode(const zuPhyCreateObjectArgs& args, zu::sg::zuNode* node);
  // One collision of a model on the node of the joint that carries it: a collision object with the
  // definition's shapes (sizes times `scale`; each offset turned by its own shape's rotation, not
  // scaled), name, group and mask bits, target label, extra data and active state. Null without a
  // physics world.
  static zuCollisionPiece* createFromDefinition(zu::sg::zuNode* node, const zu::gfw::zuModelCollision& definition,
                                                float scale);

  // The bit of the collision group `name` in the configuration's "collisionGroup" table (its
  // "groupIndex", 0 to 31), read again on every call; 0 with a warning for a null or empty name, a
  // name the table lacks, an index missing, negative or above 31, or no table.
  static int32_t getCollisionGroupBitset(const char* name);

  // Releases the target, lets the physics object go (the world stops calling the piece), drops the
  // callbacks and the extra data, then leaves the node.
  void destroy() override;

  // The first joint of the piece's node, else its first transform; found again once the cached one is
  // no longer on the piece's node. Null when there is neither.
  zu::sg::zuPiece* target();
  // The target when it is a joint.
  zuJointPiece* getJoint();
  // The target's world matrix (the identity without a target).
  zu::sg::zuMatrix worldMatrix();
  // Writes the target's world matrix (nothing without a target).
  void setWorldMatrix(const zu::sg::zuMatrix& world) override;

  // Callbacks run in the order they were added; the same key may be added more than once. Removing a
  // key removes every entry of it; asked for during a contact report, the removal waits for the
  // report's end (the entries still run for that contact).
  void addCallback(const void* key, Callback callback);
  void removeCallback(const void* key);
  size_t callbackCount() const { return callbacks_.size(); }

  // The physics object's. Without an object (after destroy): the empty box, null, 0, false, nothing.
  zuAABB aabb() const;
  zuPhyShape* getShape() const;
  int32_t getGroup() const;
  int32_t getMask() const;
  void setGroup(int32_t group);
  void setMask(int32_t mask);
  bool isActive() const;
  void setActive(bool active);
  void* getUserData() const;
  void setUserData(void* data);
  zuGrab<zuPhyShape> addShape(const zuPhyCreateShapeArgs& args);
  zuGrab<zuPhyShape> addModelShape(const tovCreateModelShapeArgs& args);
  zuPhyObject* object() const { return object_.get(); }

  const std::string& targetLabel() const { return targetLabel_; }
  void setTargetLabel(std::string label) { targetLabel_ = std::move(label); }
  // Keeps a reference to the block (a pack, with or without its file header); another block replaces
  // it, the same one changes nothing, null drops it.
  void setExtraData(zuMemoryBuffer* block);
  zuMemoryBuffer* extraDataBlock() const { return extraData_.get(); }
  // The root of the block's pack, holding the block itself: it stays valid after the piece lets the
  // block go. An empty value without a block.
  zuPackVar extraData() const;

  // The physics world's calls (the object's owner).
  void resolveTarget() override;
  void onDetached() override {}
  void onContactBegin(const zuPhyContactInfo& info) override;
  void onContactStay(const zuPhyContactInfo& info) override;
  void onContactEnd(const zuPhyContactInfo& info) override;
  zu::sg::zuMatrix getWorldMatrix() override { return worldMatrix(); }

private:
  struct Entry {
    const void* key;
    Callback callback;
  };
  void dispatch_(uint16_t kind, const zuPhyContactInfo& info);
  void removeNow_(const void* key);

  zuGrab<zu::sg::zuPiece> target_;
  enum class TargetKind : uint8_t { NONE, JOINT, TRANSFORM };
  TargetKind targetKind_ = TargetKind::NONE;   // what target_ is
  zuGrab<zuPhyObject> object_;
  std::string targetLabel_;
  // Shared with the copies that running reports walk, so an entry removed or destroyed meanwhile
  // lives until its call returns.
  std::vector<std::shared_ptr<const Entry>> callbacks_;
  std::vector<std::shared_ptr<const Entry>> walk_;   // the running report's copy (storage kept)
  std::vector<const void*> pendingRemovals_;
  uint8_t dispatching_ = 0;
  zuMemoryBuffer::Handle extraData_;
};

#ifndef TOV_RODUVA
// A collision piece whose object is a rigid body: forces on top. (The game's build has none: its
// rigid bodies get plain collision pieces.)
class zuRigidBodyPiece : public zu::sg::zuMatterTrait<zuRigidBodyPiece, zuCollisionPiece> {
public:
  static zuGrab<zuRigidBodyPiece> create();

  // Forwarded to the body; nothing without one. A force lasts until the next step.
  void applyForce(const zuVector3& force, const zuVector3& relativePosition);
  void applyCentralForce(const zuVector3& force);
  void clearForce();
};
#endif

}  // namespace zu::amf
