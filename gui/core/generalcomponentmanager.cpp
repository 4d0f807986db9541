/*
 * Keeps one built component per file name in a map that owns it, and counts its users. Layers ask
 * through getComponent, which loads on a miss, and give their share back through
 * releaseLayerComponents. Names under construction sit in loading_ until their build returns,
 * which stops endless recursion.
 */
#include "gui/core/generalcomponentmanager.h"

#include "gui/core/guimanager.h"
#include "gui/menu/guiresourceloader.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guilayer.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

GeneralComponentManager::~GeneralComponentManager() {
  for (auto& [name, component] : components_) delete component;
}

ComponentNode* GeneralComponentManager::findComponent(const std::string& name) const {
  auto found = components_.find(name);
  return found != components_.end() ? found->second : nullptr;
}

ComponentNode* GeneralComponentManager::getComponent(const char* name, GuiLayer* layer) {
  // A std::string must not be built from a null pointer, so null is treated as the empty name.
  if (name == nullptr) name = "";
  ComponentNode* component = findComponent(name);
  if (component == nullptr) {
    component = loadComponentFile(name, layer);
  } else if (layer != nullptr) {
    // A component already held was built for an earlier request, so its assets still have to be
    // registered with this layer.
    component->registerAssets(layer);
  }
  if (layer != nullptr) layer->addComponentFile(name);
  if (component != nullptr) ++component->userCount;
  return component;
}

ComponentNode* GeneralComponentManager::buildComponent(const char* name, GuiLayer* layer) {
  GuiResourceLoader* loader = manager_ != nullptr ? manager_->getResourceLoader() : nullptr;
  return loader != nullptr ? loader->loadComponent(name, layer) : nullptr;
}

ComponentNode* GeneralComponentManager::loadComponentFile(const char* name, GuiLayer* layer) {
  if (name == nullptr) name = "";
  if (ComponentNode* held = findComponent(name)) return held;
  // A component that refers to itself, directly or through others, would be loaded without end: the
  // inner reference fails instead.
  ComponentNode* component = nullptr;
  // The insert reports false when the name is already being built. If a builds b and b asks for a
  // again, that inner request skips the build and returns null.
  if (loading_.insert(name).second) {
    component = buildComponent(name, layer);
    // Erased after a failure as well, or every later request for this name would be refused.
    loading_.erase(name);
  }
  if (component == nullptr) {
    nutmeg::NmLogWarn("GeneralComponentManager::loadComponentFile(%s) コンポーネントファイルの読み込みに失敗", name);
    return nullptr;
  }
  // No entry of this name can exist here: the lookup above found none and loading_ blocks a nested
  // load of it, so no owned pointer is overwritten.
  components_[name] = component;
  return component;
}

// With two users counted, the first release takes the count from 2 to 1 and keeps the component;
// the second takes it to 0, deletes it and drops the map entry.
void GeneralComponentManager::releaseLayerComponents(GuiLayer* layer) {
  if (layer == nullptr) return;
  for (const std::string& name : layer->componentFiles) {
    if (name.empty()) continue;
    auto found = components_.find(name);
    if (found == components_.end()) continue;
    ComponentNode* component = found->second;
    // A component that only loadComponentFile loaded has had no user counted by this class, hence
    // the test before the decrement.
    if (component->userCount > 0) --component->userCount;
    if (component->userCount != 0) continue;
    // The component goes with the last layer that used it.
    component->setLayerRecursive(layer);
    delete component;
    components_.erase(found);
  }
}

void GeneralComponentManager::dump() {
  nutmeg::NmLogInfo("general component count %d", int(components_.size()));
  for (const auto& [name, component] : components_) nutmeg::NmLogInfo("general component : %s", name.c_str());
}

}  // namespace mk::gui
