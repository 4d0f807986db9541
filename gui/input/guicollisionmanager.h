#pragma once

// The registry of a manager's collision nodes. Each update it hands every tracked touch to the nodes
// under it (the topmost opaque one and every see-through one above it), keeps the node that holds
// the capture and the one that alone takes touches, and presses the visible back button for the
// back key.

#include <cstdint>
#include <vector>

#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class CollisionNode;
class GuiManager;
class GuiTouchManager;

class GuiCollisionManager : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GuiCollisionManager(GuiManager* manager = nullptr, GuiTouchManager* touches = nullptr);
  // The nodes still registered forget the manager.
  virtual ~GuiCollisionManager();
  GuiCollisionManager(const GuiCollisionManager&) = delete;
  GuiCollisionManager& operator=(const GuiCollisionManager&) = delete;

  // Appends the node unless it is registered already; the focus manager decides whether it is a pad
  // candidate.
  void addNode(CollisionNode* node);
  // Removes it wherever it is; a node that held the capture or the exclusive mark gives them up.
  void removeNode(CollisionNode* node);
  bool isRegistered(const CollisionNode* node) const;
  // Every registered node forgets the manager; the list, the capture and the exclusive node go.
  void clearNodes();
  void copyNodes(std::vector<CollisionNode*>& out) const { out = nodes_; }
  const std::vector<CollisionNode*>& nodes() const { return nodes_; }
  int32_t nodeCount() const { return int32_t(nodes_.size()); }

  // The node takes the capture: every other node that is not capture-immune drops its touch (with a
  // cancel) and is marked captured-away until it registers again.
  void capture(CollisionNode* node);
  // The capture ends: no captured node, no captured-away mark.
  void releaseCapture();
  bool hasCapturedNode() const { return captured_ != nullptr; }
  CollisionNode* capturedNode() const { return captured_; }
  void setExclusive(CollisionNode* node) { exclusive_ = node; }
  CollisionNode* exclusiveNode() const { return exclusive_; }
  // Clears the exclusive node and its mark.
  void clearExclusive();

  // Hands each active touch to the nodes it hits at or above the priority threshold.
  void dispatchTouches();
  // 0: no enabled, uncovered back button; 1: one was tapped; 2: one with a button behaviour was
  // tapped (the back key is consumed).
  int32_t pressBackButton();

  // 1 or -1 as the GUI system sets it; 0 by default.
  int32_t mode = 0;
  // The stacking order the next collision node takes; reset every update.
  int32_t orderCounter = 0;
  // Records the tag of the widget around the node touched last when set.
  uint8_t idRecording = 0;
  nutmeg::NmQID pressedId;

private:
  // Raises the threshold by the node's priority unless a see-through node may not raise it.
  void raise(const CollisionNode* node, bool exclusiveMode, int64_t& threshold) const;

  GuiManager* manager_;
  GuiTouchManager* touches_;
  std::vector<CollisionNode*> nodes_;
  std::vector<CollisionNode*> hits_;
  std::vector<CollisionNode*> backHits_;
  CollisionNode* captured_ = nullptr;
  CollisionNode* exclusive_ = nullptr;
};

}  // namespace mk::gui
