#pragma once

// One loaded layer file: a screen-sized sheet of a menu designed at a fixed resolution, with its layer
// timeline and its top-level widgets in file order. The layer fits the design to the screen (a uniform
// scale, centring, letterboxing within the manager's aspect limits and a scissor), builds its own
// placement transform, updates its node trees every frame and draws them by draw order, perspective
// shadows first. Shared through its reference count by every menu that names it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/image/guiimageasset.h"
#include "gui/nodes/guinode.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiManager;
class GuiMenu;
class IGuiWidget;
class IGuiWidgetObserver;
class KeyFrameListener;
class KeyFrameTimeline;
class WidgetNode;
struct GuiElement;

class GuiLayer : public nutmeg::NmRefCountedAttr {
public:
  // Bits of the disable word that root nodes inherit.
  static constexpr uint32_t kDisableHidden = 0x80;
  static constexpr uint32_t kDisableOthers = 0x02;
  static constexpr uint32_t kDisableTransition = 0x20;
  static constexpr uint32_t kDisableMenu = 0x40;
  // An input text's dialog is open.
  static constexpr uint32_t kDisableTextEntry = 0x04;

  explicit GuiLayer(const nutmeg::NmQID& id);
  // Releases the shared components the layer asked for, then deletes the timeline, the front, back
  // and file widgets.
  ~GuiLayer() override;
  GuiLayer(const GuiLayer&) = delete;
  GuiLayer& operator=(const GuiLayer&) = delete;

  const nutmeg::NmQID& getId() const { return id_; }

  // Reading: the resolution, the image assets, the layer timeline and the widgets. A resolution the
  // file gives that is not a finite number above 0 refuses the layer (a level-400 line names the file,
  // the layer and the element): false, and nothing else is read. A resolution the file leaves out (or
  // a height before the width, which is not read) is 0: logged, and such a layer is neither fitted nor
  // drawn.
  bool load(const GuiElement* root, bool loadOnly);
  // Notes a shared component the layer asked for (also when it could not be loaded); the component
  // manager releases one use per noted name when the layer goes.
  void addComponentFile(const char* name) { componentFiles.emplace_back(name != nullptr ? name : ""); }
  // Nodes of the layer made through the object factory, placed and sized, not attached to anything.
  WidgetNode* createWidget(float x, float y, float width, float height);
  GuiNode* createCollision(GuiNode* parent, float x, float y, float width, float height);
  GuiNode* createComponent(GuiNode* parent, float x, float y, float width, float height);
  // A node placed at (x, y) with that size; null stays null.
  static GuiNode* placed(GuiNode* node, float x, float y, float width, float height);
  // The textures of the layer's image assets go.
  void releaseChips() {
    if (imageAssets.get() != nullptr) imageAssets->releaseAll(false);
  }

  // Drawable while visible and the manager takes the pointer; hidden when not drawable or transparent.
  bool isDrawable() const;
  bool isHidden() const;
  bool hasResolution() const;

  // Placement by the layer definition and the transitions; a change marks the transform dirty (a
  // rotation, aim, eye or aim alignment also the 3-D state).
  void setDefinitionOffset(float x, float y);
  void setSlideOffset(float x, float y);
  void setRotation(float turn, float tilt1, float tilt2);
  void setScale(float x, float y);
  // The 3-D camera of the layer: the aim point (given), or the alignment that places it.
  void setAim3D(float x, float y);
  void setEye3D(float x, float y, float z);
  void setAimAlignment3D(int32_t alignment);
  // The alpha transitions' value; a change marks the colours of the root nodes dirty.
  void setAlpha(float value);
  // The menu's priority, which collision nodes made for the layer take.
  void setPriority(uint16_t value) { priority = value; }

  // Set-up, fit and the frame.
  void setup(int32_t orientation, bool wantFront, bool wantBack, bool backThrough);
  void fit();
  void refit();
  void setPivotAlignment(int32_t alignment);
  void updateThreeDFlag();
  void setShadow(float offsetX, float offsetY, float r, float g, float b, float alpha, bool withOffset);
  void update(float dt, bool force);
  void draw();

  // Operations on the nodes tagged `id` (the null id: all of them). The top nodes are the back widget,
  // the widgets and the front widget.
  void setWidgetsVisible(bool visible, const nutmeg::NmQID& id);
  void setWidgetsVisibleByName(bool visible, const nutmeg::NmQID& name);
  void playWidgetsInOut(bool in, const nutmeg::NmQID& id, const nutmeg::NmQID& label);
  void showWidgetsAnimated(bool show, const nutmeg::NmQID& id, const nutmeg::NmQID& label);
  void setNodesVisible(bool visible, const nutmeg::NmQID& id);
  void setWidgetsDrawOrder(int32_t order, const nutmeg::NmQID& id);
  void enableInput();
  void disableInput();
  void pauseTimelines(bool paused);
  // Every node of the back widget's tree and of each widget's tree (not the front widget's).
  void collectNodes(std::vector<IGuiNode*>& out, const nutmeg::NmQID& id);
  // The same nodes of one class, by the class's cast.
  template <typename T>
  void collect(std::vector<T*>& out, const nutmeg::NmQID& id, T* (GuiObject::*cast)()) {
    std::vector<IGuiNode*> nodes;
    collectNodes(nodes, id);
    for (IGuiNode* node : nodes)
      if (T* typed = (node->getObject()->*cast)()) out.push_back(typed);
  }
  // The back widget and the widgets themselves.
  void collectWidgets(std::vector<IGuiWidget*>& out, const nutmeg::NmQID& id);
  void addWidgetObserver(IGuiWidgetObserver* observer, const nutmeg::NmQID& id);
  void removeWidgetObserver(IGuiWidgetObserver* observer, const nutmeg::NmQID& id);
  // On the timelines of the collected nodes (nodes without one are skipped).
  void addTimelineListener(KeyFrameListener* listener, const nutmeg::NmQID& id);
  void removeTimelineListener(KeyFrameListener* listener, const nutmeg::NmQID& id);

  // The menu's transitions: each top node's tree hears them, children first.
  void notifyOpenStart();
  void notifyOpened();
  void notifyCloseStart();
  void notifyClosed();

  // The fitted content rectangle on the screen (x0, y0, x1, y1): the scissor, all 0 when none.
  const std::array<int32_t, 4>& screenRect() const { return scissor; }
  const std::vector<WidgetNode*>& widgets() const { return widgets_; }
  WidgetNode* backWidget() const { return backWidget_; }
  WidgetNode* frontWidget() const { return frontWidget_; }
  GuiNode* frontCollision() const { return frontCollision_; }
  // The widgets in the order of the last draw.
  const std::vector<WidgetNode*>& drawList() const { return drawList_; }

  // The fit (design space to screen), the layer's world matrix (base x own placement) and the shadow
  // pass's translation and colour.
  GuiNodeMatrix baseMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GuiNodeMatrix worldMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GuiNodeMatrix shadowOffsetMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GuiNodeMatrix shadowColorMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<std::string> componentFiles;
  // The image assets the layer's nodes draw from (the manager is the loader's to set).
  nutmeg::NmRefCounted<GuiImageAssetTable> imageAssets;
  // Screen-plane rotation, tilt 1, tilt 2 (degrees).
  std::array<float, 3> rotation{};
  std::array<float, 2> slideOffset{};
  std::array<float, 2> definitionOffset{};
  std::array<float, 2> fitOffset{};
  std::array<float, 2> pivot{};
  std::array<float, 2> scale{1.0f, 1.0f};
  // The fitted design on the screen: min x, min y, max x, max y.
  std::array<float, 4> visibleBounds{};
  // x0, y0, x1, y1; all 0 while the scissor is off.
  std::array<int32_t, 4> scissor{};
  GuiManager* manager = nullptr;
  GuiMenu* menu = nullptr;
  // Owned: the layer's own key frames, which drive its root nodes' timelines.
  KeyFrameTimeline* timeline = nullptr;
  // 0 portrait, 1 landscape.
  int32_t orientation = 1;
  int32_t aimAlignment = 4;
  // OR-ed into the disable mask of the root nodes.
  uint32_t disableWord = 0;
  // The screen in the layer's orientation, each side rounded up to even, and the used part of it.
  std::array<int32_t, 2> screenSize{};
  std::array<int32_t, 2> fittedSize{};
  // What the short side of the screen would be at the reference aspect, before and after the limits.
  float referenceShortSide = 0.0f;
  float usedShortSide = 0.0f;
  std::array<float, 2> resolution{};
  float alpha = 1.0f;
  // Screen pixels per design unit.
  float fitScale = 1.0f;
  // The longer resolution side at the manager's reference aspect.
  float resolutionScale = 0.0f;
  std::array<float, 2> aim{};
  std::array<float, 3> eye{};
  uint16_t priority = 0;
  bool visible = true;
  // Dirty bytes the root nodes inherit (transform, colour); cleared by the next update that runs.
  uint8_t transformDirty = 1;
  uint8_t colorDirty = 1;
  bool opened = false;
  bool inputActive = true;
  bool attachmentLists = false;
  bool scissorEnabled = false;
  bool letterboxed = false;
  bool aimGiven = false;
  bool shadowEnabled = false;
  // Set by image nodes that did not find their asset while the layer was read.
  bool assetsPending = false;
  bool threeDDirty = false;
  bool threeD = false;

private:
  // The file's "ImageAssets" join the layer's image asset table here (skipped until the table exists).
  void readImageAssets(const GuiElement* assets, bool loadOnly);
  void readWidgets(const GuiElement* list);
  // The back widget, the widgets and the front widget, those that exist.
  template <typename F>
  void forTopNodes(F&& f);
  void drawWidget(WidgetNode* widget);

  nutmeg::NmQID id_;
  std::vector<WidgetNode*> widgets_;
  std::vector<WidgetNode*> drawList_;
  WidgetNode* frontWidget_ = nullptr;
  WidgetNode* backWidget_ = nullptr;
  GuiNode* frontCollision_ = nullptr;
};

}  // namespace mk::gui
