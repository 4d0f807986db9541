#pragma once

#include <cstdint>

#include "nutmeg/nmmemory.h"
#include "nutmeg/nmqid.h"

namespace mk::gui {

class GuiManager;

// The menu transitions of one manager. No transition runs yet: it is never busy.
class GuiTransitionManager : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GuiTransitionManager(GuiManager* manager) : manager_(manager) {}

  bool isBusy() const { return false; }
  void update(float /*seconds*/) {}
  // Drops every queued and running transition.
  void clear() {}
  void keepResidentMenusOnly() {}
  void cancelMenuTransitions(const nutmeg::NmQID& /*menuId*/) {}
  // Switches the active menus to the layers of the new orientation over `seconds`.
  void addOrientationTransition(float /*seconds*/) {}
  int32_t queueCount() const { return 0; }
  int32_t listCount() const { return 0; }
  GuiManager* manager() const { return manager_; }

private:
  GuiManager* manager_;
};

}  // namespace mk::gui
