#include "input/guifocusmanager.h"

#include "core/guicursor.h"
#include "core/guimanager.h"

namespace mk::gui {

bool GuiFocusManager::preUpdate(bool earlier) {
  flags = earlier ? flags | kSuspended : flags & ~kSuspended;
  return isPointerMode();
}

void GuiFocusManager::update(float /*seconds*/) {}

void GuiFocusManager::postUpdate() { flags &= ~kFocusChanged; }

void GuiFocusManager::resetFocus() { current = {}; }

void GuiFocusManager::setFocus(const GuiFocusEntry& entry) {
  current = entry;
  flags |= kFocusChanged;
}

void GuiFocusManager::popFocus() {
  if (isPointerMode()) return;
  if (focusStack.empty()) {
    current = {};
    return;
  }
  current = focusStack.back();
  focusStack.pop_back();
}

void GuiFocusManager::pushWidget(IGuiWidget* widget) {
  if (widget != nullptr) widgetStack.push_back(widget);
}

void GuiFocusManager::removeWidget(IGuiNode* /*node*/) {}

void GuiFocusManager::enterPointerMode(const GuiPointerRecord& record) {
  if (!manager_->isCursorEnabled()) return;
  savedFlags = flags;
  if (GuiCursor* cursor = manager_->getCursor().get()) {
    const float point[2] = {record.x, record.y};
    cursor->setPosition(point);
  }
}

}  // namespace mk::gui
