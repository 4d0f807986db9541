#include "menu/guimenu.h"

#include "core/guibehavior.h"
#include "core/guimanager.h"
#include "menu/guilayerdefinition.h"

namespace mk::gui {

void GuiLayerDefinition::load(GuiManager* manager, bool loadOnly) {
  layer = manager->loadLayer(name.c_str(), folder.c_str(), loadOnly);
}

GuiMenu::~GuiMenu() {
  delete portraitDefinition;
  delete landscapeDefinition;
}

void GuiMenu::setup(bool loadOnly) {
  if (landscapeDefinition != nullptr) landscapeDefinition->load(manager, loadOnly);
  if (portraitDefinition != nullptr) portraitDefinition->load(manager, loadOnly);
  selectCurrentDefinition();
  if (IGuiBehavior* behavior = manager->getBehavior()) behavior->onMenuSetup(this);
}

void GuiMenu::selectCurrentDefinition() {
  const bool landscape = manager->isLandscape() != 0;
  GuiLayerDefinition* preferred = landscape ? landscapeDefinition : portraitDefinition;
  GuiLayerDefinition* other = landscape ? portraitDefinition : landscapeDefinition;
  currentDefinition = preferred != nullptr ? preferred : other;
}

void GuiMenu::update(float seconds) {
  if (paused != 0) return;
  IGuiBehavior* behavior = manager->getBehavior();
  if (behavior != nullptr) behavior->onMenuUpdateStart(this);
  lastFrameTime = seconds * speed;
  updated = 1;
  if (behavior != nullptr) behavior->onMenuUpdateEnd(this);
}

GuiLayer* GuiMenu::currentLayer() const { return currentDefinition != nullptr ? currentDefinition->layer : nullptr; }

}  // namespace mk::gui
