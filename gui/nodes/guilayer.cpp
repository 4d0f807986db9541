#include "nodes/guilayer.h"

#include "core/generalcomponentmanager.h"
#include "core/guimanager.h"

namespace mk::gui {

GuiLayer::~GuiLayer() {
  if (manager == nullptr) return;
  if (GeneralComponentManager* components = manager->getComponentManager()) components->releaseLayerComponents(this);
}

bool GuiLayer::isDrawable() const { return visible && (manager == nullptr || manager->isPointerTarget() != 0); }

bool GuiLayer::isHidden() const { return !isDrawable() || alpha <= 0.0f; }

}  // namespace mk::gui
