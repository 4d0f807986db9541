#pragma once

// The scene-graph handle of one node of a loaded model's hierarchy (a bone or a transform node). It
// keeps no transform of its own: it reads and writes the hierarchy node's matrices, SRT, visibility
// and joint group, and converts between model space and the world through the actor above it, whose
// axes are 100 times the model's (the world matrix is H x P with the axis rows times 100; a write
// takes the actor's matrix out again through its affine inverse and scales the axis rows by 0.01).
//
// Matrices are four rows of four floats, rows X, Y, Z and the translation; points are row vectors
// (A x B applies A first).

#include <cstdint>

#include "zu/foundation/internedstring.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"

namespace zu::gfx::scene {
class zuHierarchyNode;
}

namespace zu::amf {

class zuActorPiece;

class zuJointPiece : public zu::sg::zuMatterTrait<zuJointPiece, zu::sg::zuPiece> {
public:
  zuJointPiece();
  ~zuJointPiece() override;

  // A node named after the hierarchy node with a joint bound to it at the head of its pieces, and
  // below it the same for each child, in the hierarchy node's child order. The caller holds the count.
  static zuGrab<zu::sg::zuNode> createJointNodeTree(zu::gfx::scene::zuHierarchyNode* node);

  zu::gfx::scene::zuHierarchyNode* hierarchyNode() const { return node_; }
  // The first actor on the ancestors of the joint's node (its parent first); null when none.
  zuActorPiece* findActor() const;

  // H x P with the axis rows times 100; H unscaled without an actor; the identity when unbound.
  zu::sg::zuMatrix worldMatrix() const;
  // Nothing when unbound, without an actor, or when the actor's matrix has no inverse (logged).
  void setWorldMatrix(const zu::sg::zuMatrix& world);
  const zu::sg::zuMatrix& localMatrix() const;
  // The local matrix stands until an SRT component is written again; with `propagate` the world
  // matrices of the node and its subtree follow at once.
  void setLocalMatrix(const zu::sg::zuMatrix& local, bool propagate);
  // The name of the node's joint group in the actor's model; the empty string when there is none.
  const zuInternedString& getJointGroup() const;
  int32_t jointGroupIndex() const;
  int32_t uid() const;

  // The node's own visibility; with `propagate` the effective visibility of it and its subtree
  // follows from the parent's (1 without a parent).
  bool visibility() const;
  void setVisibility(bool visible, bool propagate);
  // What the "visibility" property does with a written value: the full build stores the own
  // visibility alone, the game's build propagates it at once.
  void setVisibilityProperty(bool visible);
  // Recomputes the world matrices of the node and its subtree.
  void updateHierarchyTransforms();

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  zu::gfx::scene::zuHierarchyNode* node_ = nullptr;   // the model unit keeps it alive
};

}  // namespace zu::amf
