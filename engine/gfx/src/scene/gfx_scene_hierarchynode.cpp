/*
 * Builds a tree of transform nodes from resource headers and turns their scale, rotation and
 * translation into world matrices. A node takes its values from a header in init, is linked by
 * setParent, which also derives its path hash and scale compensation from the chain above, and
 * gets its world matrix from updateWorldMatrices, which finishes a parent before its children read
 * it. A changed transform reaches the descendants at the next such walk. Visibility travels
 * separately, multiplied down the tree into a cached value per node.
 */
#include "zu/gfx/hierarchynode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/gfw/layertable.h"
#include "zu/pack/packwriter.h"

namespace zu::gfx::scene {

namespace {

zuPackVar alphaGetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  zuHierarchyNode* n = zu::sg::zuMatter::cast<zuHierarchyNode>(o);
  if (!n) return zuPackVar();
  const float a = n->alpha();
  return zuPackVar::fromWriter([a](zuPackWriter& w) { w.writeFloat(a); });
}

void alphaSetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*, const zuPackVar& value) {
  if (zuHierarchyNode* n = zu::sg::zuMatter::cast<zuHierarchyNode>(o)) n->setAlpha(value.toFloat(n->alpha()));
}

const char* nameOf(const zuNodeHeader* h) {
  const char* text = h ? h->text(h->name) : nullptr;
  return text ? text : "";
}

}  // namespace

const zu::sg::zuMatter::TypeInfo* zuHierarchyNode::getTypeInfoStatic() {
  static const TypeInfo info(zu::sg::zuMatter::getTypeInfoStatic(), "HierarchyNode");
  return &info;
}

void zuHierarchyNode::registerProperties(zu::sg::zuPropertyTable* table) {
  table->add(zu::sg::zuPropertyDescriptor("zuNODE_ALPHA", zu::sg::zuPropertyType::FLOAT, alphaGetter, alphaSetter));
}

zuHierarchyNode::zuHierarchyNode() { ensurePropertyTable<zuHierarchyNode>(); }

zuHierarchyNode::~zuHierarchyNode() = default;

// Has to run before setParent, which reads header_ for the path and the compensation flag. A null
// header clears the flags and leaves the rest of the node as it was.
void zuHierarchyNode::init(const zuNodeHeader* header, int32_t jointGroup) {
  header_ = header;
  renderFlags_ = header ? header->flags : 0;
  if (!header) return;
  alpha_ = header->nodeAlpha;
  zuSRT& t = transform_;
  std::memcpy(t.scale, header->localScaling, sizeof t.scale);
  t.pivotsDirty = true;
  t.setRotationEuler(header->localRotation[0], header->localRotation[1], header->localRotation[2]);
  std::memcpy(t.translation, header->localTranslation, sizeof t.translation);
  std::memcpy(t.jointOrient, header->jointOrient, sizeof t.jointOrient);
  t.rotationOrder = uint8_t(header->rotationOrder & 0xFF);
  std::memcpy(t.scalePivot, header->scalePivot, sizeof t.scalePivot);
  std::memcpy(t.scaleOffset, header->scaleOffset, sizeof t.scaleOffset);
  std::memcpy(t.rotatePivot, header->rotatePivot, sizeof t.rotatePivot);
  std::memcpy(t.rotateOffset, header->rotateOffset, sizeof t.rotateOffset);
  t.pivotsDirty = true;
  localMatrix_ = t.computeMatrix();
  localDirty_ = 0;
  // Both values start from the node's own flag; a hidden ancestor counts once visibility is
  // propagated from above.
  visibility_ = visibleInHierarchy_ = (header->flags & kVisibility) ? 1 : 0;
  jointGroup_ = jointGroup;
  if (t.rotationOrder != zuRotationOrder::XYZ) zuLogWarn("骨の回転順序はXYZにしかちゃんと対応できていません<%s>", nameOf(header));
  if (zu::gfw::zuLayerTable* layers = zuStonPtr<zu::gfw::zuLayerTable>::slot()) {
    if (const char* layer = header->text(header->layer)) {
      const int32_t index = layers->indexOf(zuKey(layer));
      if (index >= 0) layerIndex_ = index;
    }
    if (const char* cull = header->text(header->cullMask)) {
      const uint32_t mask = layers->getLayerMask(cull);
      if (mask != 0) layerMask_ = int32_t(mask);
    }
  }
}

// The hash and the compensation are worked out from the chain above, and for this node alone, so a
// tree has to be linked from the root downwards. Passing the present parent moves the node to the
// end of its child list.
void zuHierarchyNode::setParent(zuHierarchyNode* parent) {
  if (parent_) {
    auto& siblings = parent_->children_;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) siblings.erase(it);
  }
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
  updatePathId();
  // Kept in the node: the header may be the resource's, shared by every model made from it.
  scaleFactorCompensate_ = header_ && (header_->flags & kSegmentScaleCompensate) && parent_ && parent_->parent_ &&
                           !parent_->parent_->parent_;
}

zuInternedString zuHierarchyNode::name() const {
  const char* text = nameOf(header_);
  return *text ? zuInternedString(text) : zuInternedString();
}

// Collects the chain up to the root and joins the names in reverse. A top node named RootNode is
// dropped unless it is the node asked about: RootNode, hips, spine gives hips/spine, while the
// root itself gives RootNode.
zuInternedString zuHierarchyNode::path() const {
  std::vector<const zuHierarchyNode*> chain;
  for (const zuHierarchyNode* n = this; n; n = n->parent_) chain.push_back(n);
  std::string text;
  bool first = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const char* name = nameOf((*it)->header_);
    if (*it != this && !(*it)->parent_ && std::strcmp(name, "RootNode") == 0) continue;
    if (!first) text += '/';
    text += name;
    first = false;
  }
  return zuInternedString(text.c_str());
}

void zuHierarchyNode::updatePathId() {
  const zuInternedString p = path();
  pathId_ = p.length() ? zuCrc32(p.str(), size_t(p.length())) : 0;
}

namespace {

// A stack entry of the world update: the children of one node still to visit (`next` up to `end` in
// its child array).
struct Entry {
  zuHierarchyNode* const* next;
  zuHierarchyNode* const* end;
};

}  // namespace

namespace {

// out = a x b for row vectors, four floats at a time.
typedef float Row __attribute__((vector_size(16)));

// b is copied before anything is written, and row i of out depends on row i of a alone, so out may
// be the same matrix as a or b.
inline void multiplyInto(const zuMatrix& a, const zuMatrix& b, zuMatrix& out) {
  Row r[4];
  std::memcpy(r, b.m, sizeof r);
  for (int i = 0; i < 4; ++i) {
    const float* x = a.m + 4 * i;
    // Summed as two pairs: a chain of nodes waits on each parent's rows, and the pairs halve the
    // additions on that path.
    const Row v = (x[0] * r[0] + x[1] * r[1]) + (x[2] * r[2] + x[3] * r[3]);
    std::memcpy(out.m + 4 * i, &v, sizeof v);
  }
}

}  // namespace

__attribute__((always_inline)) inline void zuHierarchyNode::updateOne_() {
  if (localDirty_) {
    localMatrix_ = transform_.computeMatrix();
    localDirty_ = 0;
  }
  if (!parent_) {
    worldMatrix_ = localMatrix_;
    return;
  }
  if (!header_ || !(header_->flags & kSegmentScaleCompensate)) {
    multiplyInto(localMatrix_, parent_->worldMatrix_, worldMatrix_);
    return;
  }
  // A copy, because localMatrix_ has to keep the uncompensated value that the children measure
  // their parent's scale from.
  zuMatrix local = localMatrix_;
  const zuMatrix& p = parent_->localMatrix_;
  const float k = scaleFactorCompensate_ ? 0.01f : 1.0f;
  float factor[3];
  // The length of row i in the parent's local matrix is its scale on axis i. Dividing column i of
  // the child's upper three rows by it cancels that scale in advance: a parent scaled by 2 on x
  // gives factor 0.5, which the parent's world matrix brings back to 1. The translation row is
  // left alone, so the child's offset still follows the parent's scale. FLT_MIN keeps a zero scale
  // from dividing by zero.
  for (int i = 0; i < 3; ++i) {
    const float length = std::sqrt(p.at(i, 0) * p.at(i, 0) + p.at(i, 1) * p.at(i, 1) + p.at(i, 2) * p.at(i, 2));
    factor[i] = k / std::max(length, FLT_MIN);
  }
  for (int row = 0; row < 3; ++row) {
    for (int j = 0; j < 3; ++j) local.at(row, j) *= factor[j];
    local.at(row, 3) *= k;
  }
  multiplyInto(local, parent_->worldMatrix_, worldMatrix_);
}

// Matrices above the start node are used as they stand. The child lists must not change during the
// walk, since the stack holds pointers into them.
void zuHierarchyNode::updateWorldMatrices() {
  struct Walk {
    // The node, then its subtree depth first, pre-order. A node goes straight on to its first child;
    // the later children wait on a fixed stack of 32 entries, each the range of child pointers its
    // node has left. A node that finds the stack full walks its children itself, each as a new walk.
    static void run(zuHierarchyNode* start) {
      Entry stack[kStackDepth];
      int top = 0;
      zuHierarchyNode* n = start;
      for (;;) {
        n->updateOne_();
        const size_t count = n->children_.size();
        zuHierarchyNode* const* children = n->children_.data();
        if (count && top < kStackDepth) {
          // A single child needs no entry, so an unbranched chain uses no stack however long it
          // is.
          if (count > 1) stack[top++] = {children + 1, children + count};
          n = children[0];
        } else {
          if (count)
            for (size_t c = 0; c < count; ++c) run(children[c]);
          if (top == 0) return;
          // The entry is dropped as its last child is taken, freeing the slot for that child's own
          // subtree. With children B, C and D, B is visited at once, then the entry yields C and D
          // and goes.
          Entry& e = stack[top - 1];
          n = *e.next;
          if (++e.next == e.end) --top;
        }
        if (!n) {
          zuAssertionFailure("node", __FILE__, __LINE__);
          return;
        }
      }
    }
  };
  Walk::run(this);
}

// Solves world = local x parent world for local, so the parent's world matrix must be current. If
// that cannot be inverted, the new world matrix is kept but the local one and transform_ stay, and
// the next walk computes the world matrix from them again.
void zuHierarchyNode::setWorldMatrix(const zuMatrix& matrix) {
  worldMatrix_ = matrix;
  if (!parent_) {
    localMatrix_ = matrix;
  } else {
    zuMatrix inverse;
    if (!zu::sg::zuMatrixAffineInverse(parent_->worldMatrix_, &inverse)) {
      zuLogWarn("<zuHierarchyNode::setWorldMatrix> the parent of <%s> has a singular world matrix; the local matrix "
                "stays",
                nameOf(header_));
      return;
    }
    localMatrix_ = zu::sg::zuMatrixMultiply(matrix, inverse);
  }
  transform_.setFromMatrix(localMatrix_);
}

// Pivots, offsets and joint orientation stay, so the local matrix need not become the identity.
// The world matrix waits for the next walk.
void zuHierarchyNode::resetTransform() {
  transform_.scale[0] = transform_.scale[1] = transform_.scale[2] = 1.0f;
  transform_.setRotationQuaternion({0, 0, 0, 1});
  transform_.translation[0] = transform_.translation[1] = transform_.translation[2] = 0.0f;
  localMatrix_ = transform_.computeMatrix();
  localDirty_ = 0;
}

void zuHierarchyNode::setVisibility(bool visible, bool propagate) {
  visibility_ = visible ? 1 : 0;
  if (propagate) refreshVisibility();
}

void zuHierarchyNode::refreshVisibility() { propagateVisibility(parent_ ? parent_->visibleInHierarchy_ : 1); }

void zuHierarchyNode::propagateVisibility(int32_t value) {
  // Both factors are 0 or 1, so a single hidden node turns the value of its whole subtree to 0.
  visibleInHierarchy_ = value * visibility_;
  for (zuHierarchyNode* child : children_) child->propagateVisibility(visibleInHierarchy_);
}

}  // namespace zu::gfx::scene
