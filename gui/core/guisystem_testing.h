#pragma once

// For tests only: a stand-in for the process-wide object factory.

namespace mk::gui {
class GuiObjectFactory;
}

namespace mk::gui::testing {

// The factory menus, layers and nodes are made by from now on; the system deletes it at its
// finalize. Null deletes the current one.
void setGuiObjectFactory(GuiObjectFactory* factory);

}  // namespace mk::gui::testing
