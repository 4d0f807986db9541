#pragma once

// The runtime's attach constraint: a behaviour piece that makes the node it sits on follow another
// object every frame, either a target node (through a fixed offset matrix) or a named element of a
// target actor. It does its work in the late-update pass (execution order 1000), so what the host's
// behaviours moved during the update pass is followed in the same frame. A node carries at most one;
// the actor and effect attach operations find, make and remove it through the functions at the end.
//
// Everything here runs on the render thread inside the frame, or under the instance's frame lock.

#include "zu/amf/behavior.h"
#include "zu/foundation/internedstring.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/tov.h"

namespace zu::amf {
class zuActorPiece;
}

namespace tov {

class zuConstraintPiece : public zu::sg::zuMatterTrait<zuConstraintPiece, zu::amf::zuBehavior> {
public:
  zuConstraintPiece();
  ~zuConstraintPiece() override;

  // Follows the matrix of the actor's element (an empty or null name: none). Without keep-scale only
  // the element's rotation and translation pass. Starts with a reset.
  void attachToElement(zu::amf::zuActorPiece* actor, const char* element, bool keepScale);
  // Follows the node's world matrix through the offset (W = offset x M). Starts with a reset, so the
  // keep-scale flag is true again. A null node leaves the piece without a target.
  void attachToNode(zu::sg::zuNode* node, const zu::sg::zuMatrix& offset);
  // Drops the targets: identity offset, no node, no actor, no element, keep-scale true.
  void reset();
  // The follow step: the owner node (its actor, else its transform) takes the target's matrix. A
  // target node that has left the scene graph (it has no parent), or no target at all, resets the
  // piece instead; the follower keeps the last matrix it was given.
  void follow();

  zu::sg::zuNode* targetNode() const { return targetNode_.get(); }
  zu::amf::zuActorPiece* targetActor() const { return targetActor_.get(); }
  const zuInternedString& element() const { return element_; }
  const zu::sg::zuMatrix& offset() const { return offset_; }
  bool keepScale() const { return keepScale_; }

  static void registerProperties(zu::sg::zuPropertyTable* table);

  // The node's constraint: the first piece that is one, else null.
  static zuConstraintPiece* find(zu::sg::zuNode* node);
  // The node's constraint, made (and held by the node) when it has none.
  static zuConstraintPiece* findOrCreate(zu::sg::zuNode* node);
  // Takes the node's constraint off the node; nothing without one.
  static void remove(zu::sg::zuNode* node);

private:
  zu::sg::zuMatrix offset_ = zu::sg::zuMatrix::identity();
  zuGrab<zu::sg::zuNode> targetNode_;
  zuGrab<zu::amf::zuActorPiece> targetActor_;
  zuInternedString element_;
  bool keepScale_ = true;
};

// The attach operations of the class API over host addresses. The follower's constraint (made when
// missing) follows the target; a target address that is no live object of the kind is refused with
// -98 and changes nothing; a null follower or target gives -100.
tovStatus tovConstraintAttachToNode(zu::sg::zuNode* follower, const void* target, const zu::sg::zuMatrix& offset);
tovStatus tovConstraintAttachToElement(zu::sg::zuNode* follower, const void* actor, const char* element, bool keepScale);

}  // namespace tov
