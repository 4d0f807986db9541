#pragma once

// Marks a node as the root of a scene and hears about tree changes below it; the base does nothing
// with them, subclasses drop what they cached about the scene.

#include "zu/sg/piece.h"

namespace zu::sg {

class zuRootPiece : public zuMatterTrait<zuRootPiece, zuPiece> {
public:
  zuRootPiece();
  // Before the node leaves its parent.
  virtual void onNodeRemoved(zuNode* node);
  // After the node was linked under its new parent.
  virtual void onNodeAdded(zuNode* node);
  // After the node's piece list changed.
  virtual void onPiecesChanged(zuNode* node);
};

}  // namespace zu::sg
