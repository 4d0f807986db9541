#include "nodes/guilayer.h"

#include "core/generalcomponentmanager.h"
#include "core/guimanager.h"

namespace mk::gui {

GuiLayer::~GuiLayer() {
  if (manager == nullptr) return;
  if (GeneralComponentManager* components = manager->getComponentManager()) components->releaseLayerComponents(this);
}

}  // namespace mk::gui
