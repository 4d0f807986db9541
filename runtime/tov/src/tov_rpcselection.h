#pragma once

// The debug listener's viewer tools: the selection that the viewer camera's object operations move
// (the nodes a tool selected, held so that none dangles, each moved through its transform or, on a
// model's node, its joint).

#include <vector>

#include "runtime/tov/src/tov_viewerobjectoperations.h"
#include "zu/foundation/reference.h"

namespace zu::sg {
class zuNode;
}

namespace tov {

class RpcSelection final : public ManipulationTarget {
public:
  // The nodes in the order given, keeping only those that are not null and have a parent (the
  // scene root and detached nodes are dropped). Each is held while selected.
  explicit RpcSelection(const std::vector<zu::sg::zuNode*>& nodes);

  // The first transform piece's matrices, else the joint piece's, else the identity.
  zu::sg::zuMatrix localMatrix(int32_t index) const override;
  zu::sg::zuMatrix worldMatrix(int32_t index) const override;
  // Through the first transform piece, else the joint piece (propagating), else nothing; a world
  // matrix written also brings an actor's model below the node into place.
  void setLocalMatrix(int32_t index, const zu::sg::zuMatrix& matrix) override;
  void setWorldMatrix(int32_t index, const zu::sg::zuMatrix& matrix) override;
  const std::vector<zu::sg::zuNode*>& nodes() const override { return nodes_; }
  int32_t count() const override { return int32_t(nodes_.size()); }

  // Drops the nodes that no longer hang below `root` (removed from the scene elsewhere); true when
  // any went.
  bool dropNodesOutside(zu::sg::zuNode* root);

private:
  zu::sg::zuNode* at(int32_t index) const;

  std::vector<zuGrab<zu::sg::zuNode>> held_;
  std::vector<zu::sg::zuNode*> nodes_;
};

}  // namespace tov
