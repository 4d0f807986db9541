/*
 * Turns one layer element tree into live widgets, fits them to the screen and runs them each
 * frame. load() reads the resolution first, because fit() and draw() do nothing without one;
 * setup() then fits, adds the optional back and front widgets, and ends with a forced update. From
 * there update() turns the placement fields into worldMatrix and passes the frame to the node
 * trees, and draw() paints what that left behind. The setters only store values and raise dirty
 * marks, so a change reaches the nodes at the next update that runs. The back and front widgets
 * are kept apart from the file's widgets, and operations differ in which of the three groups they
 * touch.
 */
#include "gui/nodes/guilayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/core/generalcomponentmanager.h"
#include "gui/core/guibuiltinids.h"
#include "gui/core/guifitting.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/menu/guiresourceloader.h"
#include "gui/nodes/guiobjectfactory.h"
#include "gui/nodes/guiplacement.h"
#include "gui/nodes/widgetnode.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/widgets/guibuttonbehavior.h"
#include "gui/widgets/guicollision.h"

namespace mk::gui {

namespace {

// An empty id matches every node, which is how callers address all widgets at once.
bool tagged(IGuiNode* node, const nutmeg::NmQID& id) { return id.isEmpty() || *node->getTag() == id; }

void setShown(GuiNode* node, bool shown) {
  if (shown)
    node->show();
  else
    node->hide();
}

// Every node below `node` finds its image assets again.
void resolveAssetsBelow(GuiNode* node) {
  // Goes down depth first; `node` itself is not resolved, only what hangs below it.
  for (GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
    child->resolveAssets();
    resolveAssetsBelow(child);
  }
}

// An odd size grows by one, so 1081 becomes 1082 and 1080 stays.
int32_t evenUp(int32_t value) { return (value & 1) != 0 ? value + 1 : value; }

// Takes the id from the manager's table through the member pointer, and builds it from `text` when
// there is no manager or no table, so a layer without a manager still gets names.
nutmeg::NmQID builtin(const GuiManager* manager, nutmeg::NmQID GuiBuiltinIds::*field, const char* text) {
  GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  return ids != nullptr ? ids->*field : nutmeg::NmQID(text);
}

}  // namespace

GuiLayer::GuiLayer(const nutmeg::NmQID& id) : imageAssets(new GuiImageAssetTable), id_(id) {}

GuiLayer::~GuiLayer() {
  if (manager != nullptr) {
    // Runs first, while the layer's list of noted component files still exists. The manager is
    // dereferenced here, so it has to outlive its layers.
    if (GeneralComponentManager* components = manager->getComponentManager())
      components->releaseLayerComponents(this);
  }
  imageAssets.release();
  delete timeline;
  timeline = nullptr;
  delete frontWidget_;
  delete backWidget_;
  frontWidget_ = backWidget_ = nullptr;
  // Only the pointer is cleared: the collision was made as a child of the front widget and is not
  // deleted separately.
  frontCollision_ = nullptr;
  for (WidgetNode* widget : widgets_) delete widget;
  widgets_.clear();
}

// A layer without a manager depends on `visible` alone.
bool GuiLayer::isDrawable() const { return visible && (manager == nullptr || manager->isPointerTarget() != 0); }

bool GuiLayer::isHidden() const { return !isDrawable() || alpha <= 0.0f; }

bool GuiLayer::hasResolution() const { return resolution[0] > 0.0f && resolution[1] > 0.0f; }

bool GuiLayer::load(const GuiElement* root, bool loadOnly) {
  // A null root counts as success with nothing read; the resolution then keeps its earlier value.
  if (root == nullptr) return true;
  const GuiElement* width = root->findChild("ResolutionWidth");
  // The height counts only after the width.
  const GuiElement* height = width != nullptr ? width->findNextSibling("ResolutionHeight") : nullptr;
  // Both values are checked before any member is written, so a refused layer keeps its previous
  // state. An element that is absent is skipped here and becomes 0 below; one that is present with
  // 0 is refused.
  for (const GuiElement* given : {width, height}) {
    if (given == nullptr) continue;
    const float value = given->getFloat(0.0f);
    if (std::isfinite(value) && value > 0.0f) continue;
    const GuiResourceLoader* loader = manager != nullptr ? manager->getResourceLoader() : nullptr;
    const char* text = given->getText();
    nutmeg::NmLogError("[mkgui] %s: layer %s: %s <%s> is not a finite number above 0: the layer is refused",
                       loader != nullptr ? loader->fileBeingRead().c_str() : "", id_.text, given->name(),
                       text != nullptr ? text : "");
    return false;
  }
  resolution = {width != nullptr ? width->getFloat(0.0f) : 0.0f, height != nullptr ? height->getFloat(0.0f) : 0.0f};
  const std::array<float, 2> aspect = manager != nullptr ? manager->aspectPair() : std::array<float, 2>{16.0f, 9.0f};
  // Uses the longer side, so both orientations give the same result: at 16:9, 1280 x 720 and 720 x
  // 1280 both yield 1280 / 16 * 9 = 720.
  resolutionScale = std::max(resolution[0], resolution[1]) / aspect[0] * aspect[1];
  if (!hasResolution())
    nutmeg::NmLogWarn("[mkgui] layer %s: resolution %g x %g, the layer is neither fitted nor drawn", id_.text,
                      double(resolution[0]), double(resolution[1]));
  // The assets are read before the widgets, so that image nodes can find them while they load.
  if (const GuiElement* assets = root->findChild("ImageAssets")) readImageAssets(assets, loadOnly);
  if (const GuiElement* element = root->findChild("TimeLine")) {
    // A second load replaces the timeline instead of leaking the first one.
    delete timeline;
    timeline = new KeyFrameTimeline;
    timeline->read(element, nullptr, nullptr, manager != nullptr && manager->getHashLongIds() != 0);
  }
  if (const GuiElement* list = root->findChild("Widgets")) readWidgets(list);
  // Nodes that missed their asset during reading raised this mark. The table has been filled by
  // now, so one walk over the trees looks the assets up again.
  if (assetsPending) {
    nutmeg::NmLogInfo("[mkgui] assignImageAsset");
    for (WidgetNode* widget : widgets_) resolveAssetsBelow(widget);
    assetsPending = false;
  }
  return true;
}

// Image assets (owned by the picture nodes' side): each child is one asset, a label the table holds
// already is skipped.
void GuiLayer::readImageAssets(const GuiElement* assets, bool loadOnly) {
  GuiImageAssetTable* table = imageAssets.get();
  if (table == nullptr) return;
  // The table needs its manager before entries are added; one that is already set is kept.
  if (table->manager() == nullptr) table->setManager(manager);
  table->addEach(assets, loadOnly);
}

void GuiLayer::readWidgets(const GuiElement* list) {
  // A first pass counts the children so that both vectors are sized once, and a second pass builds
  // the widgets.
  size_t count = 0;
  for (const GuiElement* child = list->findChild(nullptr); child != nullptr; child = child->findNextSibling(nullptr))
    ++count;
  widgets_.reserve(count);
  drawList_.reserve(count);
  int32_t index = 0;
  for (const GuiElement* child = list->findChild(nullptr); child != nullptr; child = child->findNextSibling(nullptr)) {
    WidgetNode* widget = new WidgetNode(this, nullptr);
    widget->load(child);
    // Set after load(), so the file position decides the initial order: 0 for the first widget, 1
    // for the second, and so on.
    widget->setDrawOrder(index++);
    widgets_.push_back(widget);
  }
}

// Null passes straight through, so the create methods can hand over a factory result unchecked.
GuiNode* GuiLayer::placed(GuiNode* node, float x, float y, float width, float height) {
  if (node == nullptr) return nullptr;
  node->setPosition(x, y);
  node->setSize(width, height);
  return node;
}

WidgetNode* GuiLayer::createWidget(float x, float y, float width, float height) {
  GuiObjectFactory* factory = GuiSystem::objectFactory();
  GuiNode* node = factory != nullptr ? factory->createWidgetNode(this, nullptr) : nullptr;
  // The factory returns a plain node. One that is not a widget is deleted here, which is what
  // makes the static_cast below valid.
  if (node != nullptr && node->asWidgetNode() == nullptr) {
    delete node;
    return nullptr;
  }
  return static_cast<WidgetNode*>(placed(node, x, y, width, height));
}

GuiNode* GuiLayer::createCollision(GuiNode* parent, float x, float y, float width, float height) {
  GuiObjectFactory* factory = GuiSystem::objectFactory();
  return placed(factory != nullptr ? factory->createCollisionNode(this, parent) : nullptr, x, y, width, height);
}

GuiNode* GuiLayer::createComponent(GuiNode* parent, float x, float y, float width, float height) {
  GuiObjectFactory* factory = GuiSystem::objectFactory();
  return placed(factory != nullptr ? factory->createComponentNode(this, parent) : nullptr, x, y, width, height);
}

void GuiLayer::setDefinitionOffset(float x, float y) {
  // An unchanged value leaves the mark alone, so setting the same offset every frame does not
  // rebuild the matrix.
  if (definitionOffset == std::array<float, 2>{x, y}) return;
  definitionOffset = {x, y};
  transformDirty = 1;
}

void GuiLayer::setSlideOffset(float x, float y) {
  if (slideOffset == std::array<float, 2>{x, y}) return;
  slideOffset = {x, y};
  transformDirty = 1;
}

void GuiLayer::setRotation(float turn, float tilt1, float tilt2) {
  if (rotation == std::array<float, 3>{turn, tilt1, tilt2}) return;
  rotation = {turn, tilt1, tilt2};
  transformDirty = 1;
  // The two tilts decide whether the layer counts as 3-D, so the flag has to be worked out again
  // as well as the transform.
  threeDDirty = true;
}

void GuiLayer::setScale(float x, float y) {
  if (scale == std::array<float, 2>{x, y}) return;
  scale = {x, y};
  transformDirty = 1;
}

void GuiLayer::setAim3D(float x, float y) {
  aim = {x, y};
  // An explicit point and an alignment exclude each other: this marks the point as given, and
  // setAimAlignment3D() takes the mark back.
  aimGiven = true;
  threeDDirty = true;
}

void GuiLayer::setEye3D(float x, float y, float z) {
  eye = {x, y, z};
  threeDDirty = true;
}

void GuiLayer::setAimAlignment3D(int32_t alignment) {
  aimAlignment = alignment;
  aimGiven = false;
  threeDDirty = true;
}

void GuiLayer::setAlpha(float value) {
  if (alpha == value) return;
  alpha = value;
  colorDirty = 1;
}

// Visits back, file widgets, then front, which is also the order of painting before draw orders
// are applied. The callback must not add or remove file widgets, since the vector is being
// iterated.
template <typename F>
void GuiLayer::forTopNodes(F&& f) {
  if (backWidget_ != nullptr) f(backWidget_);
  for (WidgetNode* widget : widgets_) f(widget);
  if (frontWidget_ != nullptr) f(frontWidget_);
}

void GuiLayer::setup(int32_t newOrientation, bool wantFront, bool wantBack, bool backThrough) {
  orientation = newOrientation;
  // Comes before any widget is set up, so the nodes meet the final scale and matrices.
  fit();
  if (timeline != nullptr) timeline->start();
  const float w = resolution[0], h = resolution[1];
  // Built at most once: a later setup() reuses the widget, and passing false later does not remove
  // it. The same holds for the front widget.
  if (backWidget_ == nullptr && wantBack) {
    backWidget_ = createWidget(0.0f, 0.0f, w, h);
    if (backWidget_ != nullptr) {
      const nutmeg::NmQID name = builtin(manager, &GuiBuiltinIds::backW, "ravov_back_w");
      backWidget_->setName(name);
      backWidget_->setTag(name);
      // The back button, named and tagged "ravov_back_b", acting "ravov_back".
      if (GuiNode* button = backWidget_->createButtonChild(backThrough, 0.0f, 0.0f, w, h)) {
        const nutmeg::NmQID buttonName = builtin(manager, &GuiBuiltinIds::backB, "ravov_back_b");
        button->setName(buttonName);
        button->setTag(buttonName);
        if (IButtonComponentNode* facet = button->queryButtonComponentNode())
          facet->setActionParam(builtin(manager, &GuiBuiltinIds::back, "ravov_back"));
      }
    }
  }
  if (backWidget_ != nullptr) backWidget_->setup();
  if (frontWidget_ == nullptr && wantFront) {
    frontWidget_ = createWidget(0.0f, 0.0f, w, h);
    if (frontWidget_ != nullptr) {
      frontWidget_->setName(builtin(manager, &GuiBuiltinIds::frontW, "ravov_front_w"));
      // The see-through collision the controllers listen to.
      frontCollision_ = frontWidget_->createCollisionChild(0.0f, 0.0f, w, h);
      if (frontCollision_ != nullptr) {
        frontCollision_->setName(builtin(manager, &GuiBuiltinIds::frontC, "ravov_front_c"));
        // Without this the collision, which covers the whole design, would not be marked
        // see-through.
        if (IGuiCollision* collision = frontCollision_->queryCollision()) collision->setSeeThrough(true);
      }
    }
  }
  if (frontWidget_ != nullptr) frontWidget_->setup();
  for (WidgetNode* widget : widgets_) widget->setup();
  // Forced with zero time, so even an invisible layer gets its world matrix and its nodes a first
  // pass without the timelines advancing.
  update(0.0f, true);
}

// Works out the scale, centring, crop and scissor from the screen size and the two aspect limits.
// The limits are short sides for a long side of 1280, so 720 stands for 1280:720. Without a
// manager or resolution, everything keeps its earlier value.
void GuiLayer::fit() {
  if (manager == nullptr || !hasResolution()) return;
  const float a = manager->aspectPair()[0], b = manager->aspectPair()[1];
  const int32_t limit1 = manager->aspectLimits()[0], limit2 = manager->aspectLimits()[1];
  const float l1 = float(limit1), l2 = float(limit2);
  const int32_t screenW = manager->width(), screenH = manager->height();
  float wr = resolution[0], hr = resolution[1];
  // Any orientation other than 0 and 1 keeps the current screenSize and skips the limits.
  if (orientation == 0) {
    // The manager keeps the portrait pair as (shorter, longer); it stays so on a landscape screen.
    screenSize = {evenUp(manager->portraitSize()[0]), evenUp(manager->portraitSize()[1])};
    if (screenSize[0] > screenSize[1]) std::swap(screenSize[0], screenSize[1]);
    referenceShortSide = float(screenSize[1]) / a * b;
  } else if (orientation == 1) {
    screenSize = {evenUp(manager->landscapeSize()[0]), evenUp(manager->landscapeSize()[1])};
    if (screenSize[0] < screenSize[1]) std::swap(screenSize[0], screenSize[1]);
    referenceShortSide = float(screenSize[0]) / a * b;
  }
  // From here sw and sh are the whole screen, fw and fh the part of it to fill, and gx and gy the
  // design units cropped from the near edge.
  const float sw = float(screenSize[0]), sh = float(screenSize[1]);
  float fw = sw, fh = sh, gx = 0.0f, gy = 0.0f;
  letterboxed = false;
  scissorEnabled = false;
  if (orientation == 0 || orientation == 1) {
    const bool portrait = orientation == 0;
    // The used length along the long axis of the orientation, and the design cropped across it.
    float u = portrait ? fh : fw;
    float& cropped = portrait ? wr : hr;
    float& shift = portrait ? gx : gy;
    const float along = portrait ? hr : wr;
    const float ratio = portrait ? sh / sw : sw / sh;
    const float across = portrait ? sw : sh;
    if (limit1 > 0 || limit2 > 0) {
      if (limit2 > 0) {
        // The design is cut evenly on both sides to the second limit. With limit 800 and a 1280 x
        // 960 design, t = 800, so 80 units go from the top and 80 from the bottom.
        const float t = float(int32_t(l2 * along / 1280.0f));
        if (t < cropped) {
          shift = (cropped - t) / 2.0f;
          cropped = t;
        }
      }
      // The screen is longer than the first limit allows, so its used length shrinks. With limit
      // 720 on 2400 x 1080, the ratio 2.22 exceeds 1.78 and the used length becomes 1.78 * 1080 =
      // 1920.
      if (limit1 > 0 && ratio > 1280.0f / l1) {
        scissorEnabled = true;
        u = float(int32_t(1280.0f / l1 * across + 0.5f));
      }
      (portrait ? fh : fw) = u;
      // The screen is shorter than the second limit allows, so the used short side shrinks
      // instead. With limit 800 on 1280 x 960, 1.33 is below 1.6 and the height used is 1280 / 1.6
      // = 800. It applies only if the first limit did not.
      if (!scissorEnabled && limit2 > 0 && limit1 <= limit2 && ratio < 1280.0f / l2) {
        scissorEnabled = true;
        (portrait ? fw : fh) = float(int32_t(u / (1280.0f / l2) + 0.5f));
      }
    }
    usedShortSide = u / a * b;
  }
  fittedSize = {int32_t(fw), int32_t(fh)};
  // The larger ratio makes the design cover the fitted area with no gaps. A 1280 x 800 design in
  // 1920 x 1080 gives max(1.5, 1.35) = 1.5, hence 1200 pixels of height with 60 over each edge.
  const float s = std::max(float(fittedSize[0]) / wr, float(fittedSize[1]) / hr);
  fitScale = s;
  // The last row centres the scaled design on the whole screen, not on the fitted part. In the
  // 2400 x 1080 case with a 1280 x 720 design, x is -(1.5 * 1280 - 2400) / 2 = 240.
  baseMatrix = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, -(s * wr - sw) / 2.0f, -(s * hr - sh) / 2.0f, 0, 1};
  worldMatrix = baseMatrix;
  // Kept in design units and added to the placement in update(), so the middle of a cropped design
  // lands on the fitted area. The 160-unit crop above gives y = -80.
  fitOffset = {-gx, -gy};
  transformDirty = 1;
  const float corners[4][2] = {{0, 0}, {0, hr}, {wr, 0}, {wr, hr}};
  for (int32_t i = 0; i < 4; ++i) {
    const float x = corners[i][0] * s + baseMatrix[12], y = corners[i][1] * s + baseMatrix[13];
    if (i == 0) {
      // The first corner seeds the box; starting from zeros would wrongly pull the screen origin
      // into it.
      visibleBounds = {x, y, x, y};
      continue;
    }
    visibleBounds = {std::min(visibleBounds[0], x), std::min(visibleBounds[1], y), std::max(visibleBounds[2], x),
                     std::max(visibleBounds[3], y)};
  }
  // Remembers that a limit applied, even if the check below switches the scissor off.
  letterboxed = scissorEnabled;
  if (manager->getLetterboxCheck() != 0) {
    const bool landscape = manager->isLandscape() != 0;
    const int32_t single = manager->orientationLock();
    const bool kept = (landscape && single == 2) || (!landscape && single == 1) ||
                      (landscape && single == 1 && (limit2 == 0 || (screenH != 0 && 1280.0f / l2 > float(screenW) / float(screenH))));
    // Only the clipping is dropped; the scale and position computed under the limits stay.
    if (!kept) scissorEnabled = false;
  }
  // Holds corners, not a size: the 2400 x 1080 case gives 240, 0, 2160, 1080.
  scissor = scissorEnabled ? std::array<int32_t, 4>{int32_t(visibleBounds[0]), int32_t(visibleBounds[1]),
                                                    int32_t(visibleBounds[2]), int32_t(visibleBounds[3])}
                           : std::array<int32_t, 4>{};
}

void GuiLayer::refit() {
  // Refreshes the matrices and sizes first, so that the relayout of each tree works from the new
  // fit.
  fit();
  forTopNodes([](WidgetNode* widget) { widget->relayoutTree(); });
}

void GuiLayer::setPivotAlignment(int32_t alignment) {
  // Alignments 0 to 8 pick a point on the design; any other value gives the origin. The point
  // depends on the resolution, so it has to be set after load().
  const std::array<float, 2> point =
      alignment >= 0 && alignment <= 8 ? WidgetNode::pivotOf(alignment, resolution[0], resolution[1], 0.0f, 0.0f)
                                       : std::array<float, 2>{};
  if (point == pivot) return;
  pivot = point;
  transformDirty = 1;
}

void GuiLayer::updateThreeDFlag() {
  if (!threeDDirty) return;
  // An aim alignment of 4 and zeros elsewhere are the flat defaults. The in-plane turn,
  // rotation[0], is left out because it does not take the layer out of the screen plane.
  threeD = rotation[1] != 0.0f || rotation[2] != 0.0f || aimAlignment != 4 || aim[0] != 0.0f || aim[1] != 0.0f ||
           eye[0] != 0.0f || eye[1] != 0.0f || eye[2] != 0.0f;
}

void GuiLayer::setShadow(float offsetX, float offsetY, float r, float g, float b, float shadowAlpha,
                         bool withOffset) {
  shadowEnabled = shadowAlpha > 0.0f;
  // Switching the shadow off leaves both matrices as they were. With `withOffset` false the
  // earlier translation also stays, and only the colour changes.
  if (!shadowEnabled) return;
  if (withOffset) shadowOffsetMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, offsetX, offsetY, 0, 1};
  shadowColorMatrix = {r, 0, 0, 0, 0, g, 0, 0, 0, 0, b, 0, 0, 0, 0, shadowAlpha};
}

void GuiLayer::update(float dt, bool force) {
  // Returning here keeps the dirty marks, so changes made while the layer is invisible are picked
  // up by the next update that runs.
  if (!visible && !force) return;
  // The key frames move before the nodes are updated, so the nodes see this frame's values.
  if (timeline != nullptr) {
    timeline->update(dt);
    timeline->applyLists();
  }
  if (transformDirty != 0) {
    GuiPlacement placement;
    placement.pivot = pivot;
    placement.scale = scale;
    placement.tiltX = rotation[2];
    placement.tiltY = rotation[1];
    placement.turn = rotation[0];
    // The three offsets have separate owners and are summed here, so a running transition does not
    // overwrite the layer's defined position or the crop.
    placement.translation = {definitionOffset[0] + slideOffset[0] + fitOffset[0],
                             definitionOffset[1] + slideOffset[1] + fitOffset[1]};
    worldMatrix = multiplyMatrix(placementMatrix(placement), baseMatrix);
  }
  forTopNodes([&](WidgetNode* widget) { widget->update(dt, force); });
  // A second pass that starts only after every top node has finished update().
  forTopNodes([&](WidgetNode* widget) { widget->refresh(dt, force); });
  // Cleared only after both passes, because the root nodes inherit these marks; clearing them
  // earlier would hide the change from them.
  transformDirty = 0;
  colorDirty = 0;
}

void GuiLayer::drawWidget(WidgetNode* widget) {
  // Leaves before draw(), so draw() and drawEnd() stay paired around the children.
  if (widget == nullptr || widget->isHiddenForDraw()) return;
  widget->draw();
  for (GuiNode* child = widget->firstChild(); child != nullptr; child = child->nextSibling()) child->drawTree();
  widget->drawEnd();
}

void GuiLayer::draw() {
  if (!isDrawable() || alpha <= 0.0f || !hasResolution()) return;
  using nutmeg::NmDwApi;
  // Set in both cases, since a scissor left on by an earlier layer would otherwise clip this one.
  // The call takes a width and height, so corners 240, 0, 2160, 1080 become 240, 0, 1920, 1080.
  if (scissorEnabled)
    NmDwApi::setScissor(true, scissor[0], scissor[1], scissor[2] - scissor[0], scissor[3] - scissor[1]);
  else
    NmDwApi::setScissor(false, 0, 0, 0, 0);
  drawWidget(backWidget_);
  // Rebuilt on each draw, so a changed draw order shows at once and widgets_ keeps its file order.
  // The back and front widgets are not in the list: they are painted first and last whatever their
  // order.
  drawList_.assign(widgets_.begin(), widgets_.end());
  std::sort(drawList_.begin(), drawList_.end(),
            [](const WidgetNode* x, const WidgetNode* y) { return x->drawOrder() < y->drawOrder(); });
  // Has to run before `threeD` is read on the next line.
  updateThreeDFlag();
  const bool layerShadow = threeD && shadowEnabled;
  for (WidgetNode* widget : drawList_) {
    if (widget->isHiddenForDraw() || (widget->flags() & GuiNode::kShadow) == 0) continue;
    // A 3-D layer with a shadow casts it for each visible widget that has the shadow flag.
    // Otherwise the widget needs perspective settings of its own with a shadow alpha above 0.
    if (!layerShadow) {
      const PerspectiveSettings* settings = widget->perspectiveSettings();
      if (!widget->isPerspective() || settings == nullptr || !(settings->shadowAlpha > 0.0f)) continue;
    }
    widget->drawShadow();
    for (GuiNode* child = widget->firstChild(); child != nullptr; child = child->nextSibling())
      child->drawShadowTree();
    widget->drawShadowEnd();
  }
  // Starts after the whole shadow pass, so no widget's shadow falls over another file widget.
  for (WidgetNode* widget : drawList_) drawWidget(widget);
  drawWidget(frontWidget_);
}

void GuiLayer::setWidgetsVisible(bool shown, const nutmeg::NmQID& id) {
  if (backWidget_ != nullptr && tagged(backWidget_, id)) {
    setShown(backWidget_, shown);
    // A specific id that matches the back widget stops there, and file widgets with the same tag
    // are not touched; the empty id goes on to all of them. The front widget is not affected.
    if (!id.isEmpty()) return;
  }
  for (WidgetNode* widget : widgets_)
    if (tagged(widget, id)) setShown(widget, shown);
}

void GuiLayer::setWidgetsVisibleByName(bool shown, const nutmeg::NmQID& name) {
  // Compares names directly, so unlike with tags an empty name is not a wildcard.
  for (WidgetNode* widget : widgets_)
    if (*widget->getName() == name) setShown(widget, shown);
}

void GuiLayer::playWidgetsInOut(bool in, const nutmeg::NmQID& id, const nutmeg::NmQID& label) {
  for (WidgetNode* widget : widgets_) {
    // Only file widgets take part; the back and front widgets do not play these labels.
    if (!tagged(widget, id)) continue;
    if (in)
      widget->showWithLabel(label);
    else
      widget->hideWithLabel(label);
  }
}

void GuiLayer::showWidgetsAnimated(bool shown, const nutmeg::NmQID& id, const nutmeg::NmQID& label) {
  for (WidgetNode* widget : widgets_) {
    if (!tagged(widget, id)) continue;
    if (shown)
      widget->showAnimated(label);
    else
      widget->hideAnimated(label);
  }
}

void GuiLayer::setNodesVisible(bool shown, const nutmeg::NmQID& id) {
  std::vector<IGuiNode*> nodes;
  // Searches whole trees and includes the front widget, which collectNodes() leaves out. The
  // matches are gathered before any of them is shown or hidden.
  forTopNodes([&](WidgetNode* widget) { widget->collectByTag(nodes, id); });
  for (IGuiNode* node : nodes)
    if (GuiNode* asNode = node->getObject()->asNode()) setShown(asNode, shown);
}

void GuiLayer::setWidgetsDrawOrder(int32_t order, const nutmeg::NmQID& id) {
  // Gives every match the same number, and the sort in draw() promises no particular order between
  // equal ones.
  for (WidgetNode* widget : widgets_)
    if (tagged(widget, id)) widget->setDrawOrder(order);
}

void GuiLayer::enableInput() {
  // Widgets hear only real changes. Input starts out active, so calling this on a new layer does
  // nothing until disableInput() has run.
  if (inputActive) return;
  inputActive = true;
  for (WidgetNode* widget : widgets_) widget->onMenuResumed();
}

void GuiLayer::disableInput() {
  if (!inputActive) return;
  inputActive = false;
  for (WidgetNode* widget : widgets_) widget->onMenuPaused();
}

void GuiLayer::pauseTimelines(bool paused) {
  const auto pause = [paused](WidgetNode* widget) {
    // Widgets that are not visible keep their current pause state, for pausing and resuming alike.
    // The layer's own timeline is not touched here.
    if (widget != nullptr && widget->isVisible()) widget->setTimelinePausedWithChildren(paused);
  };
  for (WidgetNode* widget : widgets_) pause(widget);
  pause(frontWidget_);
  pause(backWidget_);
}

void GuiLayer::collectNodes(std::vector<IGuiNode*>& out, const nutmeg::NmQID& id) {
  // Results come with the back widget's tree first, then the file widgets in file order.
  if (backWidget_ != nullptr) backWidget_->collectByTag(out, id);
  for (WidgetNode* widget : widgets_) widget->collectByTag(out, id);
}

void GuiLayer::collectWidgets(std::vector<IGuiWidget*>& out, const nutmeg::NmQID& id) {
  if (backWidget_ != nullptr && tagged(backWidget_, id)) out.push_back(backWidget_);
  for (WidgetNode* widget : widgets_)
    if (tagged(widget, id)) out.push_back(widget);
}

void GuiLayer::addWidgetObserver(IGuiWidgetObserver* observer, const nutmeg::NmQID& id) {
  std::vector<IGuiWidget*> found;
  // Matches top-level widgets only; tagged nodes deeper in a tree are not reached.
  collectWidgets(found, id);
  for (IGuiWidget* widget : found) widget->setObserver(observer);
}

void GuiLayer::removeWidgetObserver(IGuiWidgetObserver* observer, const nutmeg::NmQID& id) {
  std::vector<IGuiWidget*> found;
  collectWidgets(found, id);
  for (IGuiWidget* widget : found) widget->clearObserver(observer);
}

void GuiLayer::addTimelineListener(KeyFrameListener* listener, const nutmeg::NmQID& id) {
  std::vector<IGuiNode*> nodes;
  collectNodes(nodes, id);
  for (IGuiNode* node : nodes)
    if (KeyFrameTimeline* nodeTimeline = node->getTimeline()) nodeTimeline->addListener(listener);
}

void GuiLayer::removeTimelineListener(KeyFrameListener* listener, const nutmeg::NmQID& id) {
  std::vector<IGuiNode*> nodes;
  collectNodes(nodes, id);
  for (IGuiNode* node : nodes)
    if (KeyFrameTimeline* nodeTimeline = node->getTimeline()) nodeTimeline->removeListener(listener);
}

void GuiLayer::notifyOpenStart() {
  forTopNodes([](WidgetNode* widget) { widget->notifyMenuOpenStart(); });
}

void GuiLayer::notifyOpened() {
  // Set before the widgets are told, so a handler that looks at the layer already finds it open.
  opened = true;
  forTopNodes([](WidgetNode* widget) { widget->notifyMenuOpened(); });
}

void GuiLayer::notifyCloseStart() {
  // The layer stops counting as open when closing begins, not when it ends; notifyClosed() changes
  // no state here.
  opened = false;
  forTopNodes([](WidgetNode* widget) { widget->notifyMenuCloseStart(); });
}

void GuiLayer::notifyClosed() {
  forTopNodes([](WidgetNode* widget) { widget->notifyMenuClosed(); });
}

}  // namespace mk::gui
