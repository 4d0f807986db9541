#pragma once

// The top-level unit of a layer: a node tree with its own draw order, a library of component
// templates that reference nodes copy, the animated show and hide of menu actions, an observer, and an
// optional perspective: the widget can be drawn through its own look-at camera, tilted in 3-D, with a
// drop shadow, and, when its tree clips, rendered flat into a texture of the screen's size that is then
// drawn in perspective.

#include <array>
#include <cstdint>
#include <vector>

#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/guicollisionlistener.h"
#include "gui/nodes/guinode.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/nutmeg/nmtexture.h"

namespace mk::gui {

class CollisionNode;
class ComponentNode;
class DrawerState;
class WidgetNode;

// What the application hears of a widget. Not owned by the widget.
class IGuiWidgetObserver {
public:
  // The widget's drawer moved; `openRatio` 0 shut to 1 open.
  virtual void onDrawerMoved(WidgetNode* /*widget*/, float /*openRatio*/, int32_t /*always0*/, bool /*finished*/) {}
  // The widget was laid out again for a new screen.
  virtual void onRelayout(WidgetNode* /*widget*/) {}
  virtual ~IGuiWidgetObserver() = default;
};

// The widget facet.
class IGuiWidget : public virtual IGuiFacet {
public:
  // Sets the observer when none is set; returns the one set before (null when there was none).
  virtual IGuiWidgetObserver* setObserver(IGuiWidgetObserver* observer) = 0;
  // Clears the observer when it is `observer`.
  virtual void clearObserver(IGuiWidgetObserver* observer) = 0;
  virtual void setDrawOrder(int32_t order) = 0;

  // ---- drawer ----
  // Turns the widget into a drawer: 1 swipes between -w, 0 and w; 2 opens at 0 and closes to the left
  // (-w); 3 opens at 0 and closes to the right (w); 0 none. Nodes of the tree tagged `targetTag` are
  // hidden while the drawer is fully shut; the touch area reaches `grabWidth` (at least 32) beyond
  // both sides. The same mode again changes nothing.
  virtual void setDrawerMode(int32_t mode, const nutmeg::NmQID& targetTag, float grabWidth) = 0;
  // The drawer's touch area takes touches while the widget is disabled, and carries the exclusive
  // mark (without becoming the collision manager's exclusive node).
  virtual void setDrawerExclusive(bool on) = 0;
  // Leaves the widget where it is: a running slide stops, a press is forgotten, the capture given back.
  virtual void resetDrawer() = 0;
  // The sum of the positions and position offsets of `node` and its parents up to and including the
  // first widget (with the widgets' anchor offsets when asked); 0, 0 for no node.
  virtual void getAccumulatedOffset(IGuiFacet* node, float* x, float* y, bool withAnchor) = 0;
  // ---- end of drawer ----
};

// How a widget is drawn in perspective: its camera (eye and aim), its tilt and placement, and its drop
// shadow. Angles in degrees.
struct PerspectiveSettings : public nutmeg::NmMemoryObjectAttr {
  explicit PerspectiveSettings(WidgetNode* widget) : owner(widget) {}

  // Only the camera and the tilts make a widget perspective: the screen-plane rotation, the scale,
  // the offsets, the pivot and the shadow alone do not.
  bool isActive() const;
  // Every value but the owner.
  void copyValues(const PerspectiveSettings& other);

  WidgetNode* owner;
  GuiNodeMatrix viewProjection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t aimAlignment = 4;
  int32_t pivotAlignment = 4;
  std::array<float, 2> aim{};
  std::array<float, 3> eye{};
  std::array<float, 2> offset{};
  // Screen-plane rotation, tilt about the vertical axis, tilt about the horizontal axis.
  std::array<float, 3> rotation{};
  std::array<float, 2> scale{1.0f, 1.0f};
  std::array<float, 2> shadowOffset{};
  std::array<float, 3> shadowColor{};
  float shadowAlpha = 0.0f;
  bool aimSet = false;
  bool matrixCached = false;
};

class WidgetNode : public GuiNode, public IGuiWidget, public KeyFrameListener, public IGuiCollisionListener {
public:
  static constexpr int32_t kType = 8;
  // The disable-mask bit a hidden widget sets so that its tree takes no input.
  static constexpr uint16_t kHiddenByRequest = 0x08;

  explicit WidgetNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Leaves the focus manager and its timeline, deletes the component library, the perspective
  // settings and the offscreen matrices, and lets the offscreen texture go.
  ~WidgetNode() override;

  // Facets and class.
  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  IGuiFacet* queryWidgetNode() override { return static_cast<IGuiWidget*>(this); }
  WidgetNode* asWidgetNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The node keys and the node timeline; the component library, the anchoring switches and the
  // perspective elements beside "Children"; then the child nodes, and the perspective decision.
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;

  void show() override;
  void hide() override;
  void showWithLabel(const nutmeg::NmQID& label) override;
  void hideWithLabel(const nutmeg::NmQID& label) override;
  // As showWithLabel and hideWithLabel, the children then playing "com_in" ("com_out") on their
  // subtrees.
  void showAnimated(const nutmeg::NmQID& label);
  void hideAnimated(const nutmeg::NmQID& label);

  const GuiNodeMatrix* getColorMatrix() const override { return &colorMatrix_; }
  void setColorMatrix(const GuiNodeMatrix& matrix) override { colorMatrix_ = matrix; }
  float* getColorRecord() override { return colorRecord_.data(); }
  float* getExtraOffset() override { return anchorOffset_.data(); }

  void onSetup() override;
  void onMenuOpenStart() override;
  void onMenuCloseStart() override;
  void onUpdate(float dt) override;
  void onRelayout() override;
  void updateTransform() override;
  void draw() override;
  void drawEnd() override;
  void drawShadow() override;
  void drawShadowEnd() override;

  // The widget facet.
  IGuiWidgetObserver* setObserver(IGuiWidgetObserver* observer) override;
  void clearObserver(IGuiWidgetObserver* observer) override;
  void setDrawOrder(int32_t order) override { drawOrder_ = order; }

  // The drawer (see IGuiWidget).
  void setDrawerMode(int32_t mode, const nutmeg::NmQID& targetTag, float grabWidth) override;
  void setDrawerExclusive(bool on) override;
  void resetDrawer() override;
  void getAccumulatedOffset(IGuiFacet* node, float* x, float* y, bool withAnchor) override;
  // What the drawer's collision node reports.
  void onPress(CollisionNode* node, int32_t x, int32_t y) override;
  void onMoveInside(CollisionNode* node, int32_t x, int32_t y) override;
  void onTouchEnd(CollisionNode* node) override;
  int32_t drawerMode() const { return drawerMode_; }
  DrawerState* drawer() const { return drawer_; }

  // The timeline's label ended.
  void onSegmentEnd(GuiAnimTarget* node, const nutmeg::NmQID& label) override;

  // A collision node (a button) made through the factory under this widget, placed, sized and
  // appended as a child; null when the factory cannot make one.
  GuiNode* createCollisionChild(float x, float y, float width, float height);
  GuiNode* createButtonChild(bool seeThrough, float x, float y, float width, float height);
  // A widget reference's template: the first component of the library with that label key.
  ComponentNode* findLibraryComponent(uint32_t labelKey) override { return findComponent(labelKey); }

  // The component library: templates by the key of their "Label". A component whose key is already
  // held is not added (false; the caller keeps it).
  bool addComponent(ComponentNode* component);
  ComponentNode* findComponent(uint32_t labelKey) const;
  const std::vector<ComponentNode*>& components() const { return components_; }

  int32_t drawOrder() const { return drawOrder_; }
  IGuiWidgetObserver* observer() const { return observer_; }
  const PerspectiveSettings* perspectiveSettings() const { return settings_; }
  bool isPerspective() const { return perspective_; }
  bool isOffscreen() const { return offscreen_; }
  const GuiNodeMatrix* offscreenTextureMatrix() const { return offscreenTextureMatrix_; }
  const GuiNodeMatrix* offscreenShadowMatrix() const { return offscreenShadowMatrix_; }
  nutmeg::dw::NmTexture* offscreenTexture() const { return offscreenTexture_.get(); }
  const nutmeg::NmQID& pendingInLabel() const { return pendingIn_; }
  const nutmeg::NmQID& pendingOutLabel() const { return pendingOut_; }

  // The point an alignment (0-8) names over a size: from the top left (the pivot), or from the centre
  // (the aim). The pivot of any other alignment is (cx, cy).
  static std::array<float, 2> pivotOf(int32_t alignment, float w, float h, float cx, float cy);
  static std::array<float, 2> aimOf(int32_t alignment, float w, float h);

private:
  void readPerspective(const GuiElement* stop);
  void decidePerspective();
  void ensureViewProjection();
  // The perspective placement: pivot, scale, the three rotations and the translation.
  GuiNodeMatrix perspectiveLocal(float shiftX, float shiftY) const;
  void resetToDefaultProjection();
  void beginOffscreen();
  void endOffscreen(const GuiNodeMatrix* matrix);
  // showWithLabel: true when the label plays.
  bool showLabelled(const nutmeg::NmQID& label);
  void tellFocusManager();
  void setVisibleBit(bool on);
  // Clears the visible bit and sends the change when the widget was visible.
  void hideNow();
  // The drawer's collision node leaves the tree and goes, with the drawer.
  void removeDrawer();

  IGuiWidgetObserver* observer_ = nullptr;
  GuiNodeMatrix colorMatrix_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GuiNodeMatrix* offscreenTextureMatrix_ = nullptr;
  GuiNodeMatrix* offscreenShadowMatrix_ = nullptr;
  std::array<float, 6> colorRecord_{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  std::vector<ComponentNode*> components_;
  nutmeg::NmQID pendingIn_;
  nutmeg::NmQID pendingOut_;
  std::array<float, 2> anchorOffset_{};
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> offscreenTexture_;
  int32_t drawOrder_ = 0;
  PerspectiveSettings* settings_ = nullptr;
  DrawerState* drawer_ = nullptr;
  int32_t drawerMode_ = 0;
  bool perspective_ = false;
  bool offscreen_ = false;
  bool projectionFresh_ = false;
  bool listening_ = false;
};

}  // namespace mk::gui
