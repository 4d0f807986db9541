#pragma once

// The base of every node of a GUI layout: identity, place in a tree, a 2-D transform, alpha and
// colour, anchoring and fit flags, visibility, input lock and cull state, screen bounds and clip, and
// an optional key-frame timeline driven by the parent's (or, for a root node, the layer's) timeline.

#include <array>
#include <cstdint>
#include <vector>

#include "gui/nodes/guinodefacets.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class AttachmentListComponentNode;
class AutoScrollListComponentNode;
class ButtonComponentNode;
class ButtonSetComponentNode;
class CollisionNode;
class ComponentNode;
class GaugeComponentNode;
class IGaugeComponentNode;
class IconComponentNode;
class InputTextComponentNode;
class ListComponentNode;
class ListItemComponentNode;
class LogComponentNode;
class MagneticSliderComponentNode;
class ScrollbarComponentNode;
class ScrollviewComponentNode;
class SliderBarComponentNode;
class TabComponentNode;
class WidgetNode;
class WindowComponentNode;
class GuiLayer;
class IButtonComponentNode;
class IGuiAttachmentList;
class IGuiCollision;
class IGuiSliderBar;
class IListComponentNode;
class ILogComponentNode;
class IScrollbarComponentNode;
class IScrollviewComponentNode;
class ImageNode;
class NineGridNode;
class NumericalNode;
class TextNode;
class GuiManager;
class PropertyReader;
struct GuiElement;

using GuiNodeMatrix = std::array<float, 16>;

// The root of the GUI's object classes: identity, visibility and the class casts, with defaults.
class GuiObject : public GuiAnimTarget {
public:
  virtual GuiObject* getObject() { return this; }
  // The facet of a widget node; null for every other class.
  virtual IGuiFacet* queryWidgetNode() { return nullptr; }
  // The facets of a button, a collision node and an attachment list; null for every other class.
  virtual IButtonComponentNode* queryButtonComponentNode() { return nullptr; }
  virtual IGuiCollision* queryCollision() { return nullptr; }
  virtual IGuiAttachmentList* queryAttachmentList() { return nullptr; }
  // The slider face of a slider bar; null for every other class.
  virtual IGuiSliderBar* querySliderBar() { return nullptr; }
  virtual IGaugeComponentNode* queryGaugeComponentNode() { return nullptr; }
  // The facets of a list, a scroll view and a scroll bar; null for every other class.
  virtual IListComponentNode* queryListComponentNode() { return nullptr; }
  // The facet of a log; null for every other class.
  virtual ILogComponentNode* queryLogComponentNode() { return nullptr; }
  virtual IScrollviewComponentNode* queryScrollviewComponentNode() { return nullptr; }
  virtual IScrollbarComponentNode* queryScrollbarComponentNode() { return nullptr; }
  virtual const nutmeg::NmQID* getLayerName() const = 0;
  virtual int32_t getType() const { return 0; }
  virtual void setName(const nutmeg::NmQID& /*name*/) {}
  virtual bool isVisible() const { return false; }
  virtual void show() {}
  virtual void hide() {}
  virtual const GuiElement* load(const GuiElement* element) = 0;
  virtual GuiNode* asNode() { return nullptr; }
  virtual ImageNode* asImageNode() { return nullptr; }
  virtual NumericalNode* asNumericalNode() { return nullptr; }
  virtual NineGridNode* asNineGridNode() { return nullptr; }
  virtual TextNode* asTextNode() { return nullptr; }
  virtual ComponentNode* asComponentNode() { return nullptr; }
  // The class casts: the object itself when it is of that class (or derives from it), else null.
  virtual WidgetNode* asWidgetNode() { return nullptr; }
  virtual ButtonComponentNode* asButtonComponentNode() { return nullptr; }
  virtual CollisionNode* asCollisionNode() { return nullptr; }
  virtual GaugeComponentNode* asGaugeComponentNode() { return nullptr; }
  virtual IconComponentNode* asIconComponentNode() { return nullptr; }
  virtual AttachmentListComponentNode* asAttachmentListComponentNode() { return nullptr; }
  virtual ListItemComponentNode* asListItemComponentNode() { return nullptr; }
  virtual ListComponentNode* asListComponentNode() { return nullptr; }
  virtual ScrollbarComponentNode* asScrollbarComponentNode() { return nullptr; }
  virtual ScrollviewComponentNode* asScrollviewComponentNode() { return nullptr; }
  virtual WindowComponentNode* asWindowComponentNode() { return nullptr; }
  virtual SliderBarComponentNode* asSliderBarComponentNode() { return nullptr; }
  virtual ButtonSetComponentNode* asButtonSetComponentNode() { return nullptr; }
  virtual TabComponentNode* asTabComponentNode() { return nullptr; }
  virtual MagneticSliderComponentNode* asMagneticSliderComponentNode() { return nullptr; }
  virtual AutoScrollListComponentNode* asAutoScrollListComponentNode() { return nullptr; }
  virtual InputTextComponentNode* asInputTextComponentNode() { return nullptr; }
  virtual LogComponentNode* asLogComponentNode() { return nullptr; }
};

class GuiNode : public nutmeg::NmMemoryObjectAttrT<GuiObject>, public IGuiNode {
public:
  // Flag word bits.
  enum : uint32_t {
    kAnchorTop = 1u << 0,
    kAnchorBottom = 1u << 1,
    kAnchorLeft = 1u << 2,
    kAnchorRight = 1u << 3,
    kVisible = 1u << 8,
    kTransformDirty = 1u << 9,
    kColorDirty = 1u << 10,
    kFit = 1u << 11,
    kChildMask = 1u << 12,
    kCulled = 1u << 13,
    kAnchorPending = 1u << 14,
    kEdgeOffset = 1u << 15,
    kExcludedFromContents = 1u << 16,
    kNoCull = 1u << 17,
    kCullExempt = 1u << 18,
    kShadow = 1u << 19,
    kUserFlag = 1u << 20,
    kFitScale = 1u << 21,
    kFitSize = 1u << 22,
    kNoAspect = 1u << 23,
    kHighReso = 1u << 24,
    kAdditive = 1u << 25,
    kCursorAnchorDisabled = 1u << 26,
    kOffscreenTested = 1u << 27,
  };
  static constexpr uint32_t kInitialFlags =
      kAnchorTop | kAnchorLeft | kVisible | kTransformDirty | kColorDirty | kShadow;
  // The node's own "disabled" bit of the disable mask.
  static constexpr uint16_t kDisabledBit = 0x40;

  GuiNode(GuiLayer* layer, GuiNode* parent);
  // Deletes the children (and their subtrees) and the offscreen matrix. The node is not unlinked from
  // its parent: the caller removes it first or destroys the whole tree from its root.
  ~GuiNode() override;
  GuiNode(const GuiNode&) = delete;
  GuiNode& operator=(const GuiNode&) = delete;

  // The layout keys every node reads, registered into the manager's node reader.
  static void registerProperties(PropertyReader& reader);

  // Object operations.
  GuiObject* getObject() override { return this; }
  IGuiNode* queryNode() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  const nutmeg::NmQID* getName() const override { return &name_; }
  const nutmeg::NmQID* getLayerName() const override;
  int32_t getType() const override { return 2; }
  void setName(const nutmeg::NmQID& name) override { name_ = name; }
  bool isVisible() const override { return (flags_ & kVisible) != 0; }
  void show() override;
  void hide() override;
  // Reads the common keys from the element's "Name" on; returns the element at which reading stopped
  // ("Children", or the first key a handler refused), null when it ran to the end or found no "Name".
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* asNode() override { return this; }

  const std::array<float, 2>* getSizePointer() const { return &size_; }
  const GuiNodeMatrix* getWorldMatrix() const { return &worldMatrix_; }
  virtual const GuiNodeMatrix* getColorMatrix() const { return nullptr; }
  virtual void setColorMatrix(const GuiNodeMatrix& /*matrix*/) {}
  const GuiNodeMatrix* getOffscreenMatrix() const { return offscreenMatrix_; }
  const std::array<float, 4>* getBounds() const { return &bounds_; }
  const std::array<int32_t, 4>* getClipRect() const { return &clipRect_; }
  // Additive r, g, b then multiplicative r, g, b; null when the node type has no colour record.
  virtual float* getColorRecord() { return nullptr; }
  const float* getColorRecord() const { return const_cast<GuiNode*>(this)->getColorRecord(); }
  virtual float* getExtraOffset() { return nullptr; }
  // Reads the keys again over a reset node (a component reference over its template).
  virtual const GuiElement* reload(const GuiElement* element);
  // A deep copy of this node under `parent`, of the same class and layer.
  virtual GuiNode* clone(GuiNode* parent);
  virtual void copyFrom(GuiObject* source);
  // A widget's component library: its first component whose label key is `labelKey`; null for a node
  // without a library. Widget references of the element generator look their template up here.
  virtual ComponentNode* findLibraryComponent(uint32_t /*labelKey*/) { return nullptr; }
  // Whether the drag of `collision`, a collision node this node owns, ends at once when a second finger
  // cancels the touches (the manager's multi-touch cancellation). No by default: scroll views may ask.
  virtual bool cancelsDragOnMultiTouch(const CollisionNode* /*collision*/) const { return false; }

  // Events, in the order a menu and the frame raise them.
  virtual void onSetup() {}
  virtual void onMenuOpenStart() {}
  virtual void onMenuOpened() {}
  virtual void onMenuCloseStart() {}
  virtual void onMenuClosed() {}
  virtual void onAttached();
  virtual void onDetached();
  virtual void onMenuResumed();
  virtual void onMenuPaused();
  virtual void onVisibilityChanged(bool visible);
  virtual void onRelayout() {}
  virtual void onDuplicated() {}
  virtual void resolveAssets() {}
  virtual void registerAssets(GuiLayer* layer);
  virtual uint16_t getDisableMask() const;
  virtual bool isHiddenForUpdate() const { return !isVisible(); }
  virtual bool isHiddenForDraw() const;
  virtual bool isCursorAnchorDisabled() const { return (flags_ & kCursorAnchorDisabled) != 0; }
  virtual void setCursorAnchorDisabled(bool on) { setFlag(kCursorAnchorDisabled, on); }

  // Tree.
  void addChild(GuiNode* child);
  bool removeChild(GuiNode* child);
  void detachAllChildren();
  void setLayerRecursive(GuiLayer* layer);
  GuiNode* findByName(const nutmeg::NmQID& name);
  // The first direct child of that name; null when none.
  GuiNode* findChildByName(const nutmeg::NmQID& name) const;
  bool containsNode(IGuiFacet* node);
  bool isVisibleInTree() const;
  bool isShownInTree() const;
  bool hasChildMaskInTree() const;
  // Rewinds the timeline, notes the parent's height, marks the subtree anchoring-pending and calls
  // onSetup bottom-up.
  void setup();
  void notifyMenuOpenStart();
  void notifyMenuOpened();
  void notifyMenuCloseStart();
  void notifyMenuClosed();
  void notifyDuplicatedTree();
  // The layer's or else the parent's manager; null for a node without either.
  GuiManager* getManager() const;
  bool hasLabel(const nutmeg::NmQID& label) const;
  // Name, tag, geometry, alpha, colours and flags back to their defaults; the children, the disable
  // mask and the other state bits stay.
  void resetProperties();

  GuiLayer* getLayer() const { return layer_; }
  GuiNode* firstChild() const { return firstChild_; }
  GuiNode* nextSibling() const { return nextSibling_; }
  GuiNode* prevSibling() const { return prevSibling_; }
  uint32_t flags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  uint16_t ownDisableMask() const { return disableMask_; }
  void setDisableMask(uint16_t mask) { disableMask_ = mask; }
  const std::array<float, 2>& designSize() const { return designSize_; }
  uint32_t lastParentHeight() const { return lastParentHeight_; }
  void setTag(const nutmeg::NmQID& tag) { tag_ = tag; }

  // Inverse of an affine row-vector matrix (a singular matrix is not detected).
  static void invertAffineMatrix(const GuiNodeMatrix& in, GuiNodeMatrix& out);

  // The node facet.
  void getRect(float& x0, float& y0, float& x1, float& y1) const override;
  void getRotation(float& z, float& y) const override;
  void getPosition(float& x, float& y) const override;
  void getCenter(float& x, float& y) const override;
  void getScale(float& x, float& y) const override;
  void getSize(float& w, float& h) const override;
  void setPositionClamped(float x, float y, float margin) override;
  float getLayerScale() const override;
  void setRotation(float z, float y) override;
  void setPosition(float x, float y) override;
  void setScale(float x, float y) override;
  void setSize(float w, float h) override;
  void setPositionOffset(float x, float y) override;
  void getPositionOffset(float& x, float& y) const override;
  void setScreenPosition(float x, float y) override;
  void getBoundsOrigin(float& x0, float& y0) const override;
  float getBoundsSize(float& w, float& h) const override;
  void setPixelPosition(float x, float y) override;
  void getAddColor(float& r, float& g, float& b) const override;
  void getMulColor(float& r, float& g, float& b) const override;
  float getAlpha() const override { return alpha_; }
  float* setAddColor(float r, float g, float b) override;
  float* setMulColor(float r, float g, float b) override;
  void setAlpha(float alpha) override;
  void setExcludedFromContentsSize(bool excluded) override { setFlag(kExcludedFromContents, excluded); }
  void setFitScale() override;
  void setFitSize() override;
  void setAnchor(uint8_t anchorBits, bool edgeMode) override;
  void setEnabled(bool enabled) override;
  bool isEnabled() const override { return getDisableMask() == 0; }
  GuiNode* getParent() const override { return parent_; }
  KeyFrameTimeline* getTimeline() const override { return timeline_; }
  bool playLabel(const nutmeg::NmQID& label) override;
  bool playLabelRecursive(const nutmeg::NmQID& label) override;
  void playLabelOnTagged(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) override;
  void setTimelinePaused(bool paused) override;
  void setTimelinePausedWithChildren(bool paused) override;
  void setUserFlag(bool on) override { setFlag(kUserFlag, on); }
  bool getUserFlag() const override { return (flags_ & kUserFlag) != 0; }
  void setTimelineSpeed(float speed) override;
  void setTimelineSpeedRecursive(float speed) override;
  bool hitTest(int32_t x, int32_t y) const override;
  void showWithLabel(const nutmeg::NmQID& /*label*/) override {}
  void hideWithLabel(const nutmeg::NmQID& /*label*/) override {}
  const nutmeg::NmQID* getTag() const override { return &tag_; }
  void collectByTag(std::vector<IGuiNode*>& list, const nutmeg::NmQID& tag) override;
  void collectChildrenByTag(std::vector<IGuiNode*>& list, const nutmeg::NmQID& tag) override;
  void setEdgeOffsetMode(bool on) override;
  void getContentsSize(float& w, float& h) const override;
  void updateTransformNow() override;
  bool playLabelAlias(const nutmeg::NmQID& label) override { return playLabel(label); }
  bool playLabelOnTaggedResult(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) override;
  void moveToLast() override;
  void moveToFirst() override;
  void setNoCull(bool on) override { setFlag(kNoCull, on); }
  IGuiNode* duplicateAsChild(IGuiFacet* source, const nutmeg::NmQID& tag) override;
  bool removeDuplicatedChild(IGuiNode** child) override;
  bool removeChildrenByTag(const nutmeg::NmQID& tag) override;

  // Frame passes, parents before children. update: timeline and onUpdate; refresh: inherited dirty
  // bits, colour, anchoring, transform, bounds, clip and cull, then onLateUpdate. A hidden node and its
  // subtree are skipped unless forced.
  void update(float dt, bool force);
  void refresh(float dt, bool force);
  void drawTree();
  void drawShadowTree();
  // After the layer re-fitted itself to a new screen size.
  void relayoutTree();
  void markAnchorPendingTree();
  void updateDirtyState();
  void updateClip();
  void applyAnchor();

  // The local transform times the parent's (or the layer's) world matrix.
  virtual void updateTransform();
  // The colour matrix composed with the parent's; only for nodes with a colour matrix.
  virtual void updateColor();
  // The screen box of the node's four corners.
  virtual void updateBounds();
  // IsFitScale and IsFitSize: grow over the letterbox bars of a letterboxed layer.
  void applyFit();
  // Moves an anchored node with an extra offset towards the real screen edges when the screen is
  // longer than the design's reference aspect or letterboxed (edge offset mode, or any widget node
  // under the manager's userFlagA).
  void applyScreenEdgeOffset();
  // With the manager's node-frame option, the outline of the node's size on the screen in its type's
  // colour.
  void drawDebugFrame();
  virtual void onUpdate(float /*dt*/) {}
  virtual void onLateUpdate(float /*dt*/) {}
  // The base draws the debug frame.
  virtual void draw() { drawDebugFrame(); }
  virtual void drawEnd() {}
  virtual void drawShadow() {}
  virtual void drawShadowEnd() {}

protected:
  void setWorldMatrix(const GuiNodeMatrix& matrix) { worldMatrix_ = matrix; }
  void setFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
  // Marks `bit` when any of the values changes (a NaN always counts as changed) and stores them.
  bool storeChanged(float* fields, const float* values, int32_t count, uint32_t bit);
  // The timeline that drives this node's: the parent's, or the layer's for a root node.
  KeyFrameTimeline* timeSource() const;

private:
  friend class GuiNodeProperties;

  GuiLayer* layer_;
  GuiNodeMatrix worldMatrix_;
  GuiNodeMatrix* offscreenMatrix_ = nullptr;
  nutmeg::NmQID name_;
  nutmeg::NmQID tag_;
  GuiNode* parent_;
  GuiNode* firstChild_ = nullptr;
  GuiNode* prevSibling_ = nullptr;
  GuiNode* nextSibling_ = nullptr;
  // Owned; driven by timeSource().
  KeyFrameTimeline* timeline_ = nullptr;
  std::array<float, 4> bounds_{0.0f, 0.0f, 1.0f, 1.0f};
  std::array<float, 2> position_{};
  std::array<float, 2> positionOffset_{};
  std::array<float, 2> scale_{1.0f, 1.0f};
  std::array<float, 2> rotation_{};
  std::array<float, 2> size_{};
  std::array<float, 2> designSize_{};
  std::array<int16_t, 2> center_{};
  std::array<int32_t, 4> clipRect_{};
  float alpha_ = 1.0f;
  uint32_t lastParentHeight_ = 0;
  uint32_t flags_ = kInitialFlags;
  uint16_t disableMask_ = 0;
};

}  // namespace mk::gui
