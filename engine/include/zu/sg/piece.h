#pragma once

// The component of the scene graph: a node owns an ordered list of pieces, and every behaviour of a
// node is a piece subclass. A piece holds its name, its owner (no reference) and a counted link to the
// next piece of the same owner.

#include "zu/foundation/internedstring.h"
#include "zu/sg/matter.h"

namespace zu::sg {

class zuNode;

class zuPiece : public zuMatterTrait<zuPiece, zuMatter> {
public:
  zuPiece();
  ~zuPiece() override;

  void dump(zuPackWriter& writer, int depth) override;
  // Leaves the owner (which is told) and drops the name.
  virtual void destroy();

  // Moves the piece to the head (or the tail) of another node's list, or detaches it (null). A piece
  // that nobody else holds is destroyed when it is detached.
  void setOwner(zuNode* owner, bool atTail = false);
  zuNode* owner() const { return owner_; }
  zuPiece* next() const { return next_.get(); }
  const zuInternedString& name() const { return name_; }
  void setName(const zuInternedString& name) { name_ = name; }
  // The owner's path, ":" and the name.
  zuInternedString path() const;

  static void registerProperties(zuPropertyTable* table);

private:
  friend class zuNode;
  zuInternedString name_;
  zuNode* owner_ = nullptr;
  zuGrab<zuPiece> next_;
};

}  // namespace zu::sg
