#pragma once

// The game-pad and keyboard cursor of one GUI manager. It keeps a current focus (a collision node),
// moves it with the pad's direction bits to the best-placed neighbour on screen, presses and clicks
// the focused node with the decide bit, runs modes of its own for sliders, lists and attachment
// lists, keeps a stack of earlier focuses, and slides the manager's cursor over the focused node.
// While the mouse hovers the GUI it is in pointer mode: the cursor sits at the pointer and the pad
// does nothing.

#include <array>
#include <cstdint>
#include <vector>

#include "gui/nutmeg/nmmemory.h"

namespace mk::gui {

class CollisionNode;
class GuiManager;
class GuiNode;
class IGuiFacet;
class IGuiNode;
class ListScrollViewComponentNode;
class WidgetNode;

// The pointer position handed to the GUI on a mouse hover: x, y and three flags (jump to the point,
// no slide, the point is in screen pixels). The focus manager reads the first (set: the cursor does not
// slide to the point) and the third (set: x, y are screen pixels, else the 1280 x 960 design space).
struct GuiPointerRecord {
  float x = 0.0f;
  float y = 0.0f;
  uint8_t flags[3] = {};
};

// A place the pad focus can go: a collision node (through its node facet) and whether navigation
// stays inside that node's layer (1) or not (0).
struct GuiFocusEntry {
  IGuiNode* target = nullptr;
  int32_t mode = 0;
};

class GuiFocusManager : public nutmeg::NmMemoryObjectAttr {
public:
  // Flag bits.
  static constexpr uint32_t kCursorShown = 0x01;
  static constexpr uint32_t kCursorMoving = 0x02;
  static constexpr uint32_t kFocusChanged = 0x04;
  static constexpr uint32_t kEnabled = 0x08;
  static constexpr uint32_t kSuspended = 0x10;
  static constexpr uint32_t kPointerMode = 0x20;

  // Pad bits.
  static constexpr uint32_t kPadUp = 0x01;
  static constexpr uint32_t kPadRight = 0x02;
  static constexpr uint32_t kPadDown = 0x04;
  static constexpr uint32_t kPadLeft = 0x08;
  static constexpr uint32_t kPadRowEnd = 0x10;
  static constexpr uint32_t kPadDecide = 0x20;
  static constexpr uint32_t kPadCancel = 0x40;
  static constexpr uint32_t kPadPage = 0x80;

  // What the focused collision node belongs to, which picks the state decide enters.
  enum Kind : int32_t {
    kPlain = 0,
    kButton = 1,
    kSlider = 2,
    kScrollView = 3,
    kListEntry = 4,
    kAttachmentList = 5,
  };
  enum class State { Navigate, Slider, List, Attachment, Widget };

  // The cursor's steps are at most this many pixels a frame.
  static constexpr float kCursorStep = 128.0f;
  // How long a focused node that stopped qualifying is waited for.
  static constexpr float kPendingSeconds = 0.5f;

  explicit GuiFocusManager(GuiManager* manager);
  virtual ~GuiFocusManager();
  GuiFocusManager(const GuiFocusManager&) = delete;
  GuiFocusManager& operator=(const GuiFocusManager&) = delete;

  // The step before the manager's update: `earlier` tells that an earlier manager holds the focus
  // (this one is suspended for the frame); true when this manager is in pointer mode or has a
  // focusable candidate.
  bool preUpdate(bool earlier);
  void update(float seconds);
  void postUpdate();

  // The collision node joins the pad candidates: a button's own collision node, or the visible
  // collision node of a scroll view, list scroll view or list item. Only while the manager's cursor is
  // on.
  void registerCandidate(CollisionNode* node);
  // Its first entry leaves the candidates (the node unregistered); it stays focused and on the stacks.
  void unregisterCandidate(CollisionNode* node);
  // The node is being destroyed: it leaves every list, and when it was focused the focus stack's top
  // (or nothing) becomes current.
  void forgetNode(CollisionNode* node);
  // A shown widget asks for the focus.
  void focusWidget(WidgetNode* widget);

  bool isSuspended() const { return (flags & kSuspended) != 0; }
  bool isEnabled() const { return (flags & kEnabled) != 0; }
  void setEnabled(bool enabled) { flags = enabled ? flags | kEnabled : flags & ~kEnabled; }
  bool isPointerMode() const { return (flags & kPointerMode) != 0; }
  bool isSliderState() const { return state_ == State::Slider; }
  bool isAttachmentState() const { return state_ == State::Attachment; }
  bool isWidgetStackEmpty() const { return widgetStack.empty(); }
  bool hasFocus() const { return focused_ != nullptr; }
  // The focused collision node is focusable (false without one).
  bool isFocusedNodeFocusable() const;

  void resetFocus();
  void setFocus(const GuiFocusEntry& entry);
  // The current focus goes on the stack unless the focus changed in this frame already, then the entry
  // becomes current. Nothing for an entry without a target or in pointer mode.
  void pushFocus(const GuiFocusEntry& entry);
  void popFocus();
  // A widget (or, for one that is no collision node, the first collision node of its tree) takes over
  // the pad.
  void pushWidget(IGuiFacet* widget);
  void removeWidget(IGuiNode* node);
  void leaveWidgetState();
  void enterPointerMode(const GuiPointerRecord& record);
  // Leaves pointer mode: the flags saved when it began come back; without a focus the stack's top (or
  // the default) becomes current.
  void restoreFlags();
  // Appends a collision node to the user candidates (no duplicate check); nothing for another node or
  // while the manager's cursor is off.
  void addUserCandidate(IGuiNode* node);
  // The default focus when the focused node no longer qualifies (the screen turned).
  void pickDefaultFocus();

  State state() const { return state_; }
  CollisionNode* focusedNode() const { return focused_; }
  int32_t kind() const { return kind_; }
  // The slider, scroll view, list entry or attachment list the focus belongs to; null for the others.
  GuiNode* kindWidget() const { return kindWidget_; }
  // The list around the focused node, null when none.
  GuiNode* enclosingList() const { return list_; }
  float pendingTime() const { return pendingTime_; }
  int32_t pointerX() const { return pointerX_; }
  int32_t pointerY() const { return pointerY_; }
  const std::array<float, 16>& cursorCurrent() const { return cursorCurrent_; }
  // The candidates as the pad sees them now: focusable, uncovered, by ascending stacking priority.
  const std::vector<CollisionNode*>& collectCandidates();

  uint32_t flags = kEnabled;
  uint32_t savedFlags = kEnabled;
  GuiFocusEntry current;
  std::vector<CollisionNode*> systemCandidates;
  std::vector<CollisionNode*> userCandidates;
  std::vector<GuiFocusEntry> focusStack;
  // Widgets that asked for the focus, oldest first.
  std::vector<WidgetNode*> focusWidgets;
  // Widgets that have taken over the pad, as their collision nodes (top = last).
  std::vector<CollisionNode*> widgetStack;
  // Where the cursor is to be drawn: a 4 x 4 transform (row vectors, translation in 12 and 13).
  std::array<float, 16> cursorTarget{};

private:
  struct Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t centerY() const;
    int32_t centerX() const;
  };

  static Rect rectOf(const GuiNode* node);
  static WidgetNode* widgetOf(GuiNode* node);
  static bool hasListItemAncestor(const GuiNode* node);
  static CollisionNode* firstCollisionIn(GuiNode* node);
  static CollisionNode* collisionOf(IGuiNode* node);

  bool cursorOn() const;
  // Focusable: the manager takes the pointer, the cursor anchor is on, the node is shown and enabled,
  // and, while the focus keeps to its layer, it lies in the focused node's layer. Can take focus: the
  // same without the layer.
  bool isFocusable(const CollisionNode* node) const;
  bool canTakeFocus(const CollisionNode* node) const;
  bool isCandidate(const CollisionNode* node) const;
  bool isHidden(const CollisionNode* node, const std::vector<CollisionNode*>& occluders) const;
  CollisionNode* defaultFocus();
  float focusScale() const;

  // The entry becomes current with its kind, widget and list; the state follows the kind.
  void makeCurrent(const GuiFocusEntry& entry, CollisionNode* node);
  void clearCurrent();
  void followKind();
  void computeKind();
  void recomputeCursorTarget(float scale);
  void startCursorMove();

  // The directional move; false when the focus stayed.
  bool navigate(uint32_t direction, uint32_t pressed);
  // Simulated touches on the focused node (or the collision node of its parent's tree under its centre).
  CollisionNode* touchTarget(CollisionNode* node);
  void press(CollisionNode* node);
  void click(CollisionNode* node);
  void tap(CollisionNode* node);
  void enter(CollisionNode* node);
  void leave(CollisionNode* node);

  void runState();
  void navigateState();
  void listState();
  // A move between the entries of the focused list; false when there is no entry that way.
  bool moveInList(uint32_t direction, uint32_t held);
  // Decide on a list's scroll view: the first entry shown (or the nearest before it) that can take the
  // focus takes it, and the list keeps the pad.
  void decideOnScrollView();
  // An entry collision: a visible collision node with alpha inside a list entry, every node between
  // them visible with alpha.
  static bool isEntryCollision(const CollisionNode* node);
  // The entry collisions of an entry's tree, in tree order, into `out`.
  void entryCollisions(GuiNode* entry, std::vector<CollisionNode*>& out);
  // The entry collision that stands at `at` in the current entry: that index, else the first (from
  // above or below) or the last.
  CollisionNode* entryCollisionAt(GuiNode* entry, size_t at, bool fromAbove);
  // Adds, for each entry of the list around `owner` (unless it holds the focus), its first entry
  // collision that can take the focus.
  void addListEntries(GuiNode* owner);
  // Scrolls the list so that the entry lies inside its window, at the nearer edge.
  static void bringIntoWindow(ListScrollViewComponentNode* view, GuiNode* entry);
  void sliderState();
  // The held knob is let go (its listeners hear a cancel and the touch's end).
  void releaseSlider();
  // The Slider state holds the focused knob, or the Attachment state the focused attachment list's touch
  // area: no candidate of its own, but the focus stays on it.
  bool holdsKnob() const;
  void attachmentState();
  void widgetState();
  void waitForFocusedNode(float seconds);
  CollisionNode* bestButtonCollision(WidgetNode* widget);

  GuiManager* manager_;
  State state_ = State::Navigate;
  CollisionNode* focused_ = nullptr;
  int32_t kind_ = kPlain;
  GuiNode* kindWidget_ = nullptr;
  // The knob's collision node while the Slider state holds it.
  CollisionNode* sliderNode_ = nullptr;
  GuiNode* list_ = nullptr;
  std::array<float, 16> cursorCurrent_{};
  float pendingTime_ = 0.0f;
  int32_t pointerX_ = 0;
  int32_t pointerY_ = 0;
  // Scratch lists, kept to spare the frame its allocations.
  std::vector<CollisionNode*> candidates_;
  std::vector<CollisionNode*> entries_;
  std::vector<IGuiNode*> collected_;
};

}  // namespace mk::gui
