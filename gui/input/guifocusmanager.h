#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "nutmeg/nmmemory.h"

namespace mk::gui {

class GuiManager;
class IGuiNode;
class IGuiWidget;
class WidgetNode;

// The pointer position handed to the GUI on a mouse hover: x, y and three flags (the third: the
// point is in screen pixels).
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

// The pad and keyboard cursor of one manager. Until focus candidates exist it holds no focus: it only
// keeps its flags and places the manager's cursor where the pointer hovers.
class GuiFocusManager : public nutmeg::NmMemoryObjectAttr {
public:
  static constexpr uint32_t kCursorShown = 0x01;
  static constexpr uint32_t kCursorMoving = 0x02;
  static constexpr uint32_t kFocusChanged = 0x04;
  static constexpr uint32_t kEnabled = 0x08;
  static constexpr uint32_t kSuspended = 0x10;
  static constexpr uint32_t kPointerMode = 0x20;

  explicit GuiFocusManager(GuiManager* manager) : manager_(manager) {}

  // The step before the manager's update: `earlier` tells that an earlier manager holds the focus;
  // true when this manager holds it.
  bool preUpdate(bool earlier);
  void update(float seconds);
  void postUpdate();

  bool isSuspended() const { return (flags & kSuspended) != 0; }
  bool isEnabled() const { return (flags & kEnabled) != 0; }
  void setEnabled(bool enabled) { flags = enabled ? flags | kEnabled : flags & ~kEnabled; }
  bool isPointerMode() const { return (flags & kPointerMode) != 0; }
  bool isSliderState() const { return false; }
  bool isWidgetStackEmpty() const { return widgetStack.empty(); }
  bool hasFocus() const { return current.target != nullptr; }
  // Whether the focused node still qualifies for the focus.
  bool isFocusedNodeFocusable() const { return false; }

  void resetFocus();
  void setFocus(const GuiFocusEntry& entry);
  void popFocus();
  void pushWidget(IGuiWidget* widget);
  void removeWidget(IGuiNode* node);
  void leaveWidgetState() {}
  // A widget that was shown asks for the focus (taken with the pad's focus handling).
  void focusWidget(WidgetNode* /*widget*/) {}
  // Places the cursor on the hovered point while the manager's cursor is on.
  void enterPointerMode(const GuiPointerRecord& record);
  void restoreFlags() { flags = savedFlags; }
  // The default focus of the current layers, when the focused node no longer qualifies.
  void pickDefaultFocus() {}

  uint32_t flags = kEnabled;
  uint32_t savedFlags = kEnabled;
  GuiFocusEntry current;
  std::vector<GuiFocusEntry> focusStack;
  std::vector<IGuiWidget*> widgetStack;
  std::vector<IGuiNode*> systemCandidates;
  std::vector<IGuiNode*> userCandidates;
  // Where the cursor goes: a 4 x 4 transform.
  std::array<float, 16> cursorTarget{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

private:
  GuiManager* manager_;
};

}  // namespace mk::gui
