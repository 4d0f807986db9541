#pragma once

// One node of a model's transform tree: its header's SRT with the cached local matrix, the world
// matrix relative to the model, alpha, own and inherited visibility, a path id to find it by name,
// and its render layer and layer mask from the layer table.

#include <cstdint>
#include <vector>

#include "zu/foundation/internedstring.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/srt.h"
#include "zu/sg/matter.h"

namespace zu::gfx::scene {

class zuHierarchyNode : public zu::sg::zuMatter {
public:
  // Header flag bits the node reads; the first two are the render flags a model may switch per node.
  static constexpr uint32_t kShadowCast = 1u << 0;
  static constexpr uint32_t kShadowReceive = 1u << 1;
  static constexpr uint32_t kSegmentScaleCompensate = 1u << 4;
  static constexpr uint32_t kVisibility = 1u << 6;
  static constexpr int kStackDepth = 32;

  zuHierarchyNode();
  ~zuHierarchyNode() override;

  static const TypeInfo* getTypeInfoStatic();
  const TypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static void registerProperties(zu::sg::zuPropertyTable* table);

  void init(const zuNodeHeader* header, int32_t jointGroup);
  // Moves the node under `parent` (null: detached) and works out its own scale-factor compensation:
  // on for a segment-compensated node whose parent is a child of the top-level node.
  void setParent(zuHierarchyNode* parent);
  zuInternedString path() const;
  void updatePathId();
  void updateWorldMatrices();
  // Sets the world matrix; the local matrix and the SRT follow from the parent's world matrix (a root's
  // local matrix is the matrix itself).
  void setWorldMatrix(const zuMatrix& matrix);
  // Sets the world matrix alone (the local matrix and the SRT stay); the next update recomputes it.
  void setWorldMatrixOnly(const zuMatrix& matrix) { worldMatrix_ = matrix; }
  void resetTransform();
  void setVisibility(bool visible, bool propagate);
  void refreshVisibility();
  void propagateVisibility(int32_t value);
  bool isVisible() const { return alpha_ > 0.0f && visibleInHierarchy_ != 0; }
  zuInternedString name() const;

  const zuMatrix& worldMatrix() const { return worldMatrix_; }
  const zuMatrix& localMatrix() const { return localMatrix_; }
  zuSRT& transform() { return transform_; }
  void markLocalDirty() { localDirty_ = 1; }
  // Stores the local matrix as it stands (no rebuild from the SRT until the SRT is marked again); the
  // world matrices follow at the next update.
  void setLocalMatrix(const zuMatrix& m) {
    localMatrix_ = m;
    localDirty_ = 0;
  }
  bool localDirty() const { return localDirty_ != 0; }
  const zuNodeHeader* header() const { return header_; }
  // The header's flags as loaded, with this node's own shadow cast and receive bits: the header is
  // shared by every model of the resource, so a switch on one model leaves the others as they are.
  uint32_t renderFlags() const { return renderFlags_; }
  void setRenderFlag(uint32_t bit, bool on) { renderFlags_ = on ? (renderFlags_ | bit) : (renderFlags_ & ~bit); }
  zuHierarchyNode* parent() const { return parent_; }
  const std::vector<zuHierarchyNode*>& children() const { return children_; }
  float alpha() const { return alpha_; }
  void setAlpha(float a) { alpha_ = a; }
  uint32_t pathId() const { return pathId_; }
  int32_t layerIndex() const { return layerIndex_; }
  int32_t layerMask() const { return layerMask_; }
  int32_t ownVisibility() const { return visibility_; }
  int32_t visibleInHierarchy() const { return visibleInHierarchy_; }
  int32_t jointGroupIndex() const { return jointGroup_; }
  bool scaleFactorCompensate() const { return scaleFactorCompensate_; }

private:
  // Brings the local matrix up to date and the world matrix from the parent's.
  inline void updateOne_();

  zuMatrix worldMatrix_ = zuMatrix::identity();
  zuMatrix localMatrix_ = zuMatrix::identity();
  const zuNodeHeader* header_ = nullptr;
  uint32_t renderFlags_ = 0;
  zuHierarchyNode* parent_ = nullptr;
  std::vector<zuHierarchyNode*> children_;
  float alpha_ = 0.0f;
  uint8_t localDirty_ = 0;
  bool scaleFactorCompensate_ = false;
  zuSRT transform_;
  uint32_t pathId_ = 0;
  int32_t layerIndex_ = 0;
  int32_t layerMask_ = -1;
  int32_t visibility_ = 1;
  int32_t visibleInHierarchy_ = 1;
  int32_t jointGroup_ = -1;
};

}  // namespace zu::gfx::scene
