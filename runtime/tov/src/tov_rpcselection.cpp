/*
 * Keeps two parallel lists of the same nodes, one of counted references and one of plain pointers,
 * so that an index names the same node in both. Matrix calls look the node up by a checked index,
 * so an index out of range reads as the identity and writes nothing. Dropping nodes shifts the
 * later ones down, so an index taken before a drop may name another node after it.
 */
#include "runtime/tov/src/tov_rpcselection.h"

#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"

using zu::sg::zuMatrix;
using zu::sg::zuNode;

namespace tov {

RpcSelection::RpcSelection(const std::vector<zuNode*>& nodes) {
  for (zuNode* node : nodes) {
    if (!node || !node->parent()) continue;
    held_.emplace_back(node);
    nodes_.push_back(node);
  }
}

zuNode* RpcSelection::at(int32_t index) const {
  return index >= 0 && size_t(index) < nodes_.size() ? nodes_[size_t(index)] : nullptr;
}

zuMatrix RpcSelection::localMatrix(int32_t index) const {
  zuNode* node = at(index);
  if (!node) return zuMatrix::identity();
  if (auto* transform = node->getPiece<zu::sg::zuTransformPiece>()) return transform->localMatrix();
  if (auto* joint = node->getPiece<zu::amf::zuJointPiece>()) return joint->localMatrix();
  return zuMatrix::identity();
}

zuMatrix RpcSelection::worldMatrix(int32_t index) const {
  zuNode* node = at(index);
  if (!node) return zuMatrix::identity();
  if (auto* transform = node->getPiece<zu::sg::zuTransformPiece>()) return transform->worldMatrix();
  if (auto* joint = node->getPiece<zu::amf::zuJointPiece>()) return joint->worldMatrix();
  return zuMatrix::identity();
}

void RpcSelection::setLocalMatrix(int32_t index, const zuMatrix& matrix) {
  zuNode* node = at(index);
  if (!node) return;
  if (auto* transform = node->getPiece<zu::sg::zuTransformPiece>()) {
    transform->setLocalMatrix(matrix);
  } else if (auto* joint = node->getPiece<zu::amf::zuJointPiece>()) {
    joint->setLocalMatrix(matrix, true);
  }
}

void RpcSelection::setWorldMatrix(int32_t index, const zuMatrix& matrix) {
  zuNode* node = at(index);
  if (!node) return;
  if (auto* transform = node->getPiece<zu::sg::zuTransformPiece>()) {
    transform->setWorldMatrix(matrix);
  } else if (auto* joint = node->getPiece<zu::amf::zuJointPiece>()) {
    joint->setWorldMatrix(matrix);
  } else {
    return;
  }
  zu::sg::zuTraverser walk(node);
  // The walk starts at the moved node, and only the first actor it meets is refreshed.
  if (zu::amf::zuActorPiece* actor = walk.nextPiece<zu::amf::zuActorPiece>()) actor->updateHierarchyNodeTransforms();
}

bool RpcSelection::dropNodesOutside(zuNode* root) {
  bool dropped = false;
  // Runs from the back so that an erase shifts only entries already checked: with three nodes and
  // index 1 erased, old index 2 becomes 1 and the loop goes on at 0.
  for (size_t i = nodes_.size(); i-- > 0;) {
    zuNode* top = nodes_[i];
    while (top->parent()) top = top->parent();
    // The root climbs to itself, so the second test is what drops it.
    if (top == root && nodes_[i] != root) continue;
    nodes_.erase(nodes_.begin() + ptrdiff_t(i));
    held_.erase(held_.begin() + ptrdiff_t(i));
    dropped = true;
  }
  return dropped;
}

}  // namespace tov
