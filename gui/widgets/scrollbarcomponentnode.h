#pragma once

// The bar a scroll view shows beside its content: a track with a collision area and a draggable knob
// button. The view tells the bar its sizes and where the content stands; the bar sizes and places its
// knob, fades in while the view scrolls and out afterwards, and tells its listeners (the view) when
// the knob is dragged or, on a bar that is always visible, the track is clicked beside the knob.

#include <array>
#include <cstdint>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/nodes/guicollisionlistener.h"
#include "gui/widgets/guibuttonbehavior.h"
#include "gui/widgets/guiscrollview.h"

namespace mk::gui {

class ButtonComponentNode;
class CollisionNode;
class PropertyReader;

class ScrollbarComponentNode : public ComponentNode,
                               public IScrollbarComponentNode,
                               public IGuiCollisionListener,
                               public IGuiButtonBehavior,
                               public IScrollviewListener {
public:
  static constexpr int32_t kType = 15;

  // Fade states.
  static constexpr int32_t kFadeIdle = -1;
  static constexpr int32_t kFadeInRequested = 0;
  static constexpr int32_t kFadeOutRequested = 1;
  static constexpr int32_t kFadingIn = 2;
  static constexpr int32_t kFadingOut = 3;
  static constexpr int32_t kHeld = 4;
  // Seconds of a fade, and of the hold after set-up under the manager's scroll option.
  static constexpr float kFadeTime = 0.3f;
  static constexpr float kHoldTime = 2.4f;

  explicit ScrollbarComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Leaves its collision and its knob.
  ~ScrollbarComponentNode() override;

  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  IScrollbarComponentNode* queryScrollbarComponentNode() override { return this; }
  ScrollbarComponentNode* asScrollbarComponentNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then the bar keys from "CollisionName" on.
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  void onSetup() override;
  // The fade.
  void onUpdate(float dt) override;

  // The facet.
  void addListener(IScrollbarListener* listener) override;
  void removeListener(IScrollbarListener* listener) override;
  bool isVertical() const override { return vertical_ != 0; }
  // Written by the scroll view that owns the bar.
  void setVertical(bool vertical) { vertical_ = vertical ? 1 : 0; }

  // What the scroll view tells.
  void onContentsSizeChanged(ScrollviewComponentNode* view, float viewWidth, float viewHeight, float contentWidth,
                             float contentHeight) override;
  void onScrollPositionChanged(ScrollviewComponentNode* view, float ratioX, float ratioY) override;
  void onScrollBegin(ScrollviewComponentNode* view) override;
  void onScrollEnd(ScrollviewComponentNode* view) override;
  // What the knob tells.
  void onButtonDown(GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;
  void onButtonMove(GuiNode* button, int32_t x, int32_t y) override;
  void onButtonTouchEnd(GuiNode* button) override;
  // A click on the track.
  void onClick(CollisionNode* node, int32_t x, int32_t y) override;

  // Moves the knob along the bar by `delta` within the bar; the listeners hear the new ratio.
  void moveKnob(float delta);
  // The alpha of the fade at `timer` seconds: 0 at 0, 1 at the end of the fade.
  static float fadeAlpha(float timer);

  ButtonComponentNode* knob() const { return knob_; }
  CollisionNode* collision() const { return collision_; }
  int32_t fadeState() const { return fadeState_; }
  float fadeTimer() const { return fadeTimer_; }
  bool isAlwaysVisible() const { return alwaysVisible_ != 0; }

private:
  friend class ScrollbarProperties;

  // Length along the axis of a node's size, and its position on the axis.
  float along(float w, float h) const { return vertical_ != 0 ? h : w; }

  std::vector<IScrollbarListener*> listeners_;
  CollisionNode* collision_ = nullptr;
  ButtonComponentNode* knob_ = nullptr;
  float fadeTimer_ = 0.0f;
  std::array<float, 2> lastDrag_{};
  int32_t fadeState_ = kFadeIdle;
  uint8_t alwaysVisible_ = 0;
  uint8_t vertical_ = 1;
};

}  // namespace mk::gui
