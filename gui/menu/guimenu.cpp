#include "gui/menu/guimenu.h"

#include <tinyxml2.h>

#include "gui/core/guibehavior.h"
#include "gui/core/guimanager.h"
#include "gui/image/guiimageasset.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenucontroller.h"
#include "gui/menu/guitexturemanager.h"
#include "gui/widgets/guiattachmentlist.h"
#include "gui/widgets/guibuttonbehavior.h"
#include "gui/widgets/guicollision.h"

namespace mk::gui {

using nutmeg::NmQID;

std::vector<IButtonComponentNode*> guiLayerButtons(GuiLayer* layer) {
  std::vector<IButtonComponentNode*> buttons;
  if (layer != nullptr) layer->collect(buttons, NmQID(), &GuiObject::queryButtonComponentNode);
  return buttons;
}

void guiLayerListenToFront(GuiLayer* layer, IGuiCollisionListener* listener, bool listen) {
  GuiNode* front = layer != nullptr ? layer->frontCollision() : nullptr;
  IGuiCollision* collision = front != nullptr ? front->queryCollision() : nullptr;
  if (collision == nullptr) return;
  if (listen) {
    collision->addListener(listener);
  } else {
    collision->removeListener(listener);
  }
}

GuiMenu::~GuiMenu() {
  delete portraitDefinition;
  delete landscapeDefinition;
}

std::array<GuiLayer*, 2> GuiMenu::layersPortraitFirst() const {
  return {portraitDefinition != nullptr ? portraitDefinition->layer : nullptr,
          landscapeDefinition != nullptr ? landscapeDefinition->layer : nullptr};
}

std::array<GuiLayer*, 2> GuiMenu::layersLandscapeFirst() const {
  const std::array<GuiLayer*, 2> layers = layersPortraitFirst();
  return {layers[1], layers[0]};
}

GuiLayer* GuiMenu::currentLayer() const { return currentDefinition != nullptr ? currentDefinition->layer : nullptr; }

// ---- the game's operations ----

void GuiMenu::setEnabled(bool enabled) {
  for (GuiLayer* layer : layersLandscapeFirst()) {
    if (layer == nullptr) continue;
    uint32_t& word = layer->disableWord;
    word = enabled ? word & ~GuiLayer::kDisableMenu : word | GuiLayer::kDisableMenu;
  }
}

bool GuiMenu::isEnabled() const {
  const GuiLayer* layer = currentLayer();
  return layer != nullptr && layer->disableWord == 0;
}

void GuiMenu::setWidgetsVisible(bool visible, const NmQID& id) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->setWidgetsVisible(visible, id);
}

void GuiMenu::setWidgetsVisibleByName(bool visible, const NmQID& name) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->setWidgetsVisibleByName(visible, name);
}

void GuiMenu::playWidgetsInOut(bool in, const NmQID& id, const NmQID& label) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->playWidgetsInOut(in, id, label);
}

void GuiMenu::showWidgetsAnimated(bool show, const NmQID& id, const NmQID& label) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->showWidgetsAnimated(show, id, label);
}

void GuiMenu::setNodesVisible(bool visible, const NmQID& id) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->setNodesVisible(visible, id);
}

void GuiMenu::setWidgetsDrawOrder(int32_t order, const NmQID& id) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->setWidgetsDrawOrder(order, id);
}

void GuiMenu::setPriority(uint16_t value) {
  priority = value;
  bool attachmentLists = false;
  for (GuiLayer* layer : layersLandscapeFirst()) {
    if (layer == nullptr) continue;
    layer->setPriority(value);
    attachmentLists = attachmentLists || layer->attachmentLists;
  }
  std::vector<IGuiCollision*> collisions;
  collect(collisions, NmQID(), &GuiObject::queryCollision);
  for (IGuiCollision* collision : collisions) collision->setPriority(value);
  if (attachmentLists) {
    std::vector<IGuiAttachmentList*> lists;
    collect(lists, NmQID(), &GuiObject::queryAttachmentList);
    for (IGuiAttachmentList* list : lists) list->setItemTouchGroup(int32_t(value));
  }
  if (active != 0 && manager != nullptr) manager->logActiveMenus();
}

void GuiMenu::pause() {
  paused = 1;
  for (GuiLayer* layer : layersLandscapeFirst())
    if (layer != nullptr) layer->disableInput();
}

void GuiMenu::resume() {
  paused = 0;
  for (GuiLayer* layer : layersLandscapeFirst())
    if (layer != nullptr) layer->enableInput();
}

namespace {

// The image asset tables of both layers, portrait first.
template <typename F>
void forImageAssets(const std::array<GuiLayer*, 2>& layers, F&& call) {
  for (GuiLayer* layer : layers)
    if (layer != nullptr && layer->imageAssets.get() != nullptr) call(*layer->imageAssets.get());
}

}  // namespace

void GuiMenu::setImageAsset(const NmQID& label, const char* path, bool keepOnRelease, bool absolutePath) {
  forImageAssets(layersPortraitFirst(),
                 [&](GuiImageAssetTable& assets) { assets.set(label, path, keepOnRelease, absolutePath); });
}

void GuiMenu::loadImageTextures() {
  forImageAssets(layersPortraitFirst(), [](GuiImageAssetTable& assets) { assets.loadAll(); });
}

void GuiMenu::releaseImageTextures() {
  if (resident != 0) return;
  forImageAssets(layersPortraitFirst(), [](GuiImageAssetTable& assets) { assets.releaseAll(false); });
}

void GuiMenu::loadImageTexture(const NmQID& label) {
  forImageAssets(layersPortraitFirst(), [&label](GuiImageAssetTable& assets) { assets.load(label); });
}

void GuiMenu::releaseImageTexture(const NmQID& label) {
  forImageAssets(layersPortraitFirst(), [&label](GuiImageAssetTable& assets) { assets.release(label); });
}

int32_t GuiMenu::imageTextureState(const NmQID& label) const {
  const std::array<GuiLayer*, 2> layers = layersPortraitFirst();
  int32_t state = 0;
  forImageAssets({layers[0], nullptr}, [&](GuiImageAssetTable& assets) { state |= assets.isLoaded(label) ? 2 : 0; });
  forImageAssets({nullptr, layers[1]}, [&](GuiImageAssetTable& assets) { state |= assets.isLoaded(label) ? 1 : 0; });
  return state;
}

void GuiMenu::resumeTimelines() {
  if (GuiLayer* layer = currentLayer()) layer->pauseTimelines(false);
}

void GuiMenu::pauseTimelines() {
  if (GuiLayer* layer = currentLayer()) layer->pauseTimelines(true);
}

void GuiMenu::setRotation(float turn, float tilt1, float tilt2) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->setRotation(turn, tilt1, tilt2);
}

void GuiMenu::setAlignment(int32_t alignment) {
  if (GuiLayer* layer = currentLayer()) layer->setPivotAlignment(alignment);
}

void GuiMenu::setOffset(float x, float y) {
  if (GuiLayer* layer = currentLayer()) layer->setDefinitionOffset(x, y);
}

void GuiMenu::setScale(float x, float y) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->setScale(x, y);
}

void GuiMenu::setCoordinates(float x, float y) {
  if (GuiLayer* layer = currentLayer()) layer->setAim3D(x, y);
}

void GuiMenu::setCenter(int32_t alignment) {
  if (GuiLayer* layer = currentLayer()) layer->setAimAlignment3D(alignment);
}

void GuiMenu::setShadow(float offsetX, float offsetY, float r, float g, float b, float alpha) {
  if (GuiLayer* layer = currentLayer()) layer->setShadow(offsetX, offsetY, r, g, b, alpha, true);
}

void GuiMenu::setLookAt(float x, float y, float z) {
  if (GuiLayer* layer = currentLayer()) layer->setEye3D(x, y, z);
}

void GuiMenu::collectNodes(std::vector<IGuiNode*>& out, const NmQID& id) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->collectNodes(out, id);
}

void GuiMenu::collectWidgets(std::vector<IGuiWidget*>& out, const NmQID& id) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->collectWidgets(out, id);
}

void GuiMenu::addWidgetObserver(IGuiWidgetObserver* observer, const NmQID& id) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->addWidgetObserver(observer, id);
}

void GuiMenu::removeWidgetObserver(IGuiWidgetObserver* observer, const NmQID& id) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->removeWidgetObserver(observer, id);
}

void GuiMenu::addTimelineListener(KeyFrameListener* listener, const NmQID& id) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->addTimelineListener(listener, id);
}

void GuiMenu::removeTimelineListener(KeyFrameListener* listener, const NmQID& id) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->removeTimelineListener(listener, id);
}

// ---- the manager's and the transitions' operations ----

void GuiMenu::setup(bool loadOnly) {
  if (landscapeDefinition != nullptr) landscapeDefinition->load(1, loadOnly);
  if (portraitDefinition != nullptr) portraitDefinition->load(0, loadOnly);
  selectCurrentDefinition();
  if (IGuiBehavior* behavior = manager->getBehavior()) behavior->onMenuSetup(this);
}

void GuiMenu::selectCurrentDefinition() {
  const int32_t landscape = manager->isLandscape();
  if (landscape == 1) {
    currentDefinition = landscapeDefinition != nullptr ? landscapeDefinition : portraitDefinition;
  } else if (landscape == 0) {
    currentDefinition = portraitDefinition != nullptr ? portraitDefinition : landscapeDefinition;
  }
}

void GuiMenu::activate() {
  active = 1;
  updated = 0;
  for (GuiLayer* layer : layersLandscapeFirst()) {
    if (layer == nullptr) continue;
    if (layer->alpha != 1.0f) {
      layer->alpha = 1.0f;
      layer->colorDirty = 1;
    }
    if (layer->slideOffset[0] != 0.0f || layer->slideOffset[1] != 0.0f) {
      layer->slideOffset = {0.0f, 0.0f};
      layer->transformDirty = 1;
    }
  }
}

template <typename F>
void GuiMenu::forControllers(F&& call) {
  if (currentDefinition == nullptr) return;
  GuiLayer* layer = currentDefinition->layer;
  for (const std::unique_ptr<MenuController>& controller : currentDefinition->controllers()) call(*controller, layer);
}

void GuiMenu::update(float seconds) {
  if (paused != 0) return;
  updated = 1;
  IGuiBehavior* behavior = manager->getBehavior();
  if (behavior != nullptr) behavior->onMenuUpdateStart(this);
  const float scaled = seconds * speed;
  if (currentDefinition != nullptr) {
    if (GuiLayer* layer = currentDefinition->layer) layer->update(scaled, false);
    forControllers([scaled](MenuController& controller, GuiLayer* layer) { controller.update(layer, scaled); });
  }
  if (behavior != nullptr) {
    lastFrameTime = scaled;
    behavior->onMenuUpdateEnd(this);
  }
}

void GuiMenu::onOpenStart() {
  const nutmeg::NmRefCounted<GuiMenu> self(this);  // a behaviour may unload the menu
  state = Opening;
  selectCurrentDefinition();
  if (GuiLayer* layer = currentLayer()) layer->notifyOpenStart();
  manager->queueActive(this);
  if (IGuiBehavior* behavior = manager->getBehavior()) behavior->onMenuOpenStart(this, manager);
}

void GuiMenu::onCloseStart() {
  const nutmeg::NmRefCounted<GuiMenu> self(this);  // a behaviour may unload the menu
  state = Closing;
  if (GuiLayer* layer = currentLayer()) layer->notifyCloseStart();
  forControllers([](MenuController& controller, GuiLayer* layer) { controller.onMenuCloseStart(layer); });
  if (IGuiBehavior* behavior = manager->getBehavior()) behavior->onMenuCloseStart(this);
}

void GuiMenu::onOpened() {
  const nutmeg::NmRefCounted<GuiMenu> self(this);  // a behaviour may unload the menu
  state = Opened;
  if (GuiLayer* layer = currentLayer()) layer->notifyOpened();
  forControllers([](MenuController& controller, GuiLayer* layer) { controller.onMenuOpened(layer); });
  if (IGuiBehavior* behavior = manager->getBehavior()) behavior->onMenuOpened(this);
}

void GuiMenu::onClosed() {
  const nutmeg::NmRefCounted<GuiMenu> self(this);  // a behaviour may unload the menu
  state = Closed;
  if (GuiLayer* layer = currentLayer()) layer->notifyClosed();
  forControllers([](MenuController& controller, GuiLayer* layer) { controller.onMenuClosed(layer); });
  manager->queueDeactive(this);
  if (IGuiBehavior* behavior = manager->getBehavior()) behavior->onMenuClosed(this, manager);
  pendingActionId = NmQID();
}

GuiLayerDefinition* GuiMenu::createDefinition(const char* layerName, const char* folder, bool landscape) {
  GuiLayerDefinition*& definition = landscape ? landscapeDefinition : portraitDefinition;
  delete definition;
  definition = new GuiLayerDefinition(this);
  definition->setLayerName(layerName != nullptr ? layerName : "", folder != nullptr ? folder : "");
  return definition;
}

void GuiMenu::readDefinition(const tinyxml2::XMLElement* menu) {
  if (menu == nullptr) return;
  if (const tinyxml2::XMLElement* atlas = menu->FirstChildElement("atlas"))
    manager->getTextureManager()->loadMenuAtlases(atlas, atlas->Attribute("path"), resident != 0);
  const auto readLayer = [this, menu](const char* key, GuiLayerDefinition*& definition) {
    const tinyxml2::XMLElement* element = menu->FirstChildElement(key);
    if (element == nullptr) return;
    delete definition;
    definition = new GuiLayerDefinition(this);
    definition->read(element);
  };
  readLayer("hLayer", landscapeDefinition);
  readLayer("vLayer", portraitDefinition);
  if (const tinyxml2::XMLElement* section = menu->FirstChildElement("section"))
    this->section = section->GetText() != nullptr ? std::atoi(section->GetText()) : 0;
}

}  // namespace mk::gui
