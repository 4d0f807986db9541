#pragma once

// A widget turned into a horizontal drawer or a swipe pager. The widget owns a wide see-through
// collision node reaching beyond both its sides; the drawer follows the horizontal drags it reports,
// moves the widget with the finger within the mode's range, and when the finger lets go snaps it to a
// rest position with an eased 0.8-second slide, or lets it glide on and slow down. Nodes of the
// widget's tree with the target tag are hidden while the drawer is fully shut, and the widget's
// observer hears the open ratio x / w at every move.

#include <array>
#include <cstdint>
#include <vector>

#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class CollisionNode;
class IGuiNode;
class WidgetNode;

class DrawerState : public nutmeg::NmMemoryObjectAttr {
public:
  // Modes; 0 is none.
  static constexpr int32_t kSwipe = 1;
  static constexpr int32_t kClosesLeft = 2;
  static constexpr int32_t kClosesRight = 3;
  // Phases.
  static constexpr int32_t kIdle = -1;
  static constexpr int32_t kSettling = 0;
  static constexpr int32_t kDragging = 1;
  static constexpr int32_t kGliding = 2;
  // The narrowest grab margin beyond each side of the widget.
  static constexpr float kMinGrabWidth = 32.0f;
  static constexpr float kSettleTime = 0.8f;

  // The drawer of `widget` in `mode` with the collision node it follows (a child of the widget).
  DrawerState(WidgetNode* widget, int32_t mode, const nutmeg::NmQID& targetTag, CollisionNode* collision);
  DrawerState(const DrawerState&) = delete;
  DrawerState& operator=(const DrawerState&) = delete;

  // What the drawer's collision node reports.
  void onPress();
  void onMoveInside();
  void onTouchEnd();
  // The widget's frame step: the phase's work.
  void update(float dt);
  // Back to rest where the widget is: the slide stops, a held capture is given back.
  void reset();
  // Shows or hides the tagged nodes for the widget's place (modes 2 and 3 start shut).
  void showTargets(bool shown);

  // Moves the widget by dx within the range; -1 when that left it where it was, else 1.
  int32_t moveBy(float dx, float dy);

  CollisionNode* collision() const { return collision_; }
  int32_t mode() const { return mode_; }
  int32_t phase() const { return phase_; }
  float settleTarget() const { return settleTarget_; }
  bool isSettling() const { return settling_; }
  bool isSnapPending() const { return snapPending_; }
  bool isTouchActive() const { return touchActive_; }
  bool isCaptured() const { return captured_; }
  float releaseSpeed() const { return releaseSpeed_; }

private:
  float widgetX() const;
  float widgetWidth() const;
  void setWidgetX(float x);
  float fitScale() const;
  // The widget's range: x within [w - span, lo].
  void range(float& lo, float& span) const;
  // The velocity as a direction in the widget's local space.
  void setLocalVelocity(float x, float y, float w);
  // The drag step of the velocity: -1 blocked, 1 moved, 0 nothing to do.
  int32_t dragStep();
  // Where the widget goes after a release; false when there is nothing to do.
  bool snap();
  void notify(bool finished);
  void endSettle();

  WidgetNode* widget_;
  CollisionNode* collision_;
  // The collision nodes of buttons under the press, checked again before they are touched.
  std::vector<CollisionNode*> buttonCollisions_;
  std::vector<IGuiNode*> tagged_;
  std::array<float, 4> velocity_{};
  nutmeg::NmQID targetTag_;
  float releaseSpeed_ = 0.0f;
  float speedLimitFactor_ = 50.0f;
  float decelerationFactor_ = -70.0f;
  float settleTime_ = 0.0f;
  float settleTarget_ = 0.0f;
  std::array<float, 2> pressPosition_{};
  int32_t mode_;
  int32_t phase_ = kIdle;
  std::array<int16_t, 2> pressPoint_{};
  bool touchActive_ = false;
  bool captured_ = false;
  bool moved_ = false;
  bool snapPending_ = false;
  bool settling_ = false;
};

}  // namespace mk::gui
