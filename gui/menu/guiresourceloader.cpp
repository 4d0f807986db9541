/*
 * Turns names into files under the manager's data root, parses them and builds menus, layers and
 * components from the records. Menus and layers go through loadTree(), which caches parsed trees
 * and answers with a tree even when loading failed, so callers test elementCount() and not the
 * pointer. Components are parsed afresh for each request. While a layer or component is being
 * built, a ReadingScope holds its file name for messages. The caller gets null when something
 * cannot be read or built.
 */
#include "gui/menu/guiresourceloader.h"

#include <cstring>
#include <vector>

#include "gui/core/guifile.h"
#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/guiobjectfactory.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

// The first record named `name` among the root and its following siblings.
const GuiElement* findTopLevel(const GuiLayoutFile& tree, const char* name) {
  // findNextSibling() looks past the record it is called on, so the root's own name is tested
  // first.
  const GuiElement* record = tree.elements();
  if (record == nullptr) return nullptr;
  if (const char* own = record->name(); own != nullptr && std::strcmp(own, name) == 0) return record;
  return record->findNextSibling(name);
}

}  // namespace

GuiResourceLoader::GuiResourceLoader(GuiManager* manager) : manager_(manager) {}

GuiResourceLoader::~GuiResourceLoader() = default;

std::string GuiResourceLoader::cacheKey(const char* path, bool gutbAsGut) const {
  // The given path stays the key when the file access has no full path for it.
  std::string key = path;
  // Room for any full path the access makes of it: paths are never cut.
  std::vector<char> full(key.size() + 4096);
  if (GuiFileLayer::access()->fullPath(full.data(), path, int32_t(full.size())) != nullptr) key = full.data();
  const size_t dot = key.rfind('.');
  // Dropping the last letter turns "a/top.gutb" into "a/top.gut", so both spellings meet in one
  // entry.
  if (gutbAsGut && dot != std::string::npos && key.compare(dot, std::string::npos, ".gutb") == 0) key.pop_back();
  return key;
}

std::shared_ptr<GuiLayoutFile> GuiResourceLoader::loadTree(const char* path, bool logErrors, bool exactName) {
  if (path == nullptr) path = "";
  const std::string key = cacheKey(path, true);
  // A hit returns whatever the first load left, a failed one included; logErrors and exactName
  // then have no effect.
  auto found = cache_.find(key);
  if (found != cache_.end()) return found->second;
  auto tree = std::make_shared<GuiLayoutFile>();
  const int32_t result = tree->load(path, exactName);
  if (result != GuiLayoutFile::kOk && logErrors) nutmeg::NmLogDebug("[mkgui] loadGutFromError : %d", result);
  // Stored on failure too, which spares repeated attempts at a file that is not there. The shared
  // pointer keeps a tree alive for its users after the cache has dropped it.
  cache_.emplace(key, tree);
  return tree;
}

void GuiResourceLoader::evictTree(const char* path) {
  if (path != nullptr) cache_.erase(cacheKey(path, false));
}

void GuiResourceLoader::clearCache() { cache_.clear(); }

std::string GuiResourceLoader::menuPath(const std::string& name, bool atlasFolder) const {
  return manager_->getRootPath() + (atlasFolder ? "/frame_atlas/" : "/frame/") + name + ".xml";
}

// A folder shorter than two characters counts as none. The folder "menu" and the name "top" give
// "/layers/menu/top.gut" under the root, so the folder comes without a slash at its end.
std::string GuiResourceLoader::layerPath(const std::string& name, const std::string& folder) const {
  return manager_->getRootPath() + "/layers/" + (folder.size() >= 2 ? folder + "/" : "") + name + ".gut";
}

std::string GuiResourceLoader::componentPath(const std::string& name) const {
  return manager_->getRootPath() + "/components/" + name + ".gut";
}

void GuiResourceLoader::countTree(const GuiLayoutFile& tree) {
  // Kind 1 is the text form and kind 2 the binary one; another kind raises neither counter. Once
  // both are above zero, each further call logs the line again.
  if (tree.kind() == 1) ++textTreeCount_;
  if (tree.kind() == 2) ++binaryTreeCount_;
  if (textTreeCount_ != 0 && binaryTreeCount_ != 0)
    nutmeg::NmLogDebug("[mkgui] DbgGutFileCheckWarning : xml=%d, bin=%d", textTreeCount_, binaryTreeCount_);
}

GuiMenu* GuiResourceLoader::loadMenu(const char* name, bool resident) {
  const std::string stripped = guiStripLayoutExtension(name != nullptr ? name : "");
  const nutmeg::NmQID id = manager_->makeId(stripped.c_str());
  // A miss in the atlas folder is an ordinary case and is not logged; the load from the second
  // folder does log.
  std::shared_ptr<GuiLayoutFile> tree = loadTree(menuPath(stripped, true).c_str(), false, true);
  if (tree->elementCount() == 0) {
    const std::string second = menuPath(stripped, false);
    tree = loadTree(second.c_str(), true, true);
    if (tree->elementCount() == 0) {
      nutmeg::NmLogError("\"%s\"を読み込めませんでした", second.c_str());
      return nullptr;
    }
  }
  const GuiElement* definition = tree->elements()->findChild("menu");
  if (definition == nullptr) return nullptr;
  // Tested before the factory runs, so a name already in use creates no menu object that would
  // have to be deleted.
  if (manager_->findMenu(id) != nullptr) {
    nutmeg::NmLogError("\"%s\"定義済みのメニュー名です。", id.text);
    return nullptr;
  }
  GuiObjectFactory* factory = GuiSystem::objectFactory();
  GuiMenu* menu = factory != nullptr ? factory->createMenu(id) : nullptr;
  if (menu == nullptr) return nullptr;
  // Set before the definition is read, so that code reading it can already reach the manager
  // through the menu.
  menu->manager = manager_;
  menu->resident = resident ? 1 : 0;
  // Only the text form carries a definition; a binary "menu" record gives a bare menu.
  menu->readDefinition(definition->xmlElement());
  return menu;
}

GuiLayer* GuiResourceLoader::loadLayer(const char* name, const char* folder, bool loadOnly) {
  const std::string stripped = guiStripLayoutExtension(name != nullptr ? name : "");
  const nutmeg::NmQID id = manager_->makeId(stripped.c_str());
  const std::string path = layerPath(stripped, folder != nullptr ? folder : "");
  // Holding the shared pointer keeps the tree alive through layer->load(), even if the cache is
  // emptied meanwhile.
  const std::shared_ptr<GuiLayoutFile> tree = loadTree(path.c_str(), true, false);
  if (tree->elementCount() == 0) {
    nutmeg::NmLogError("\"%s\"を読み込めませんでした", path.c_str());
    return nullptr;
  }
  countTree(*tree);
  GuiObjectFactory* factory = GuiSystem::objectFactory();
  GuiLayer* layer = factory != nullptr ? factory->createLayer(id) : nullptr;
  if (layer == nullptr) return nullptr;
  layer->manager = manager_;
  if (layer->imageAssets.get() != nullptr) layer->imageAssets->setManager(manager_);
  // A binary tree is reported under its own name: "top.gut" becomes "top.gutb". The scope has to
  // exist before load() so that the readers can name the file in their messages.
  const ReadingScope reading(reading_, tree->kind() == 2 ? path + "b" : path);
  if (!layer->load(tree->elements(), loadOnly)) {
    // Refused whole, as a file that cannot be read is.
    delete layer;
    return nullptr;
  }
  return layer;
}

ComponentNode* GuiResourceLoader::loadComponent(const char* name, GuiLayer* layer) {
  const std::string path = componentPath(name != nullptr ? name : "");
  // A local tree, gone when the method returns: asking twice for a component parses its file
  // twice.
  GuiLayoutFile tree;
  if (tree.load(path.c_str(), false) != GuiLayoutFile::kOk) return nullptr;
  const GuiElement* component = findTopLevel(tree, "ComponentNode");
  if (component == nullptr) return nullptr;
  countTree(tree);
  // The component's image assets join the requesting layer's table, their textures loaded.
  const GuiElement* list = component->findChild("ImageAssetList");
  const GuiElement* assets = list != nullptr ? list->findChild("ImageAssets") : nullptr;
  if (assets != nullptr && layer != nullptr && layer->imageAssets.get() != nullptr) {
    // A manager the table already has is kept.
    if (layer->imageAssets->manager() == nullptr) layer->imageAssets->setManager(manager_);
    layer->imageAssets->addEach(assets, false);
  }
  ElementGenerator* generator = manager_->getElementGenerator();
  if (generator == nullptr) return nullptr;
  // When a component is read inside a layer's load, this replaces the layer's file name and puts
  // it back on return.
  const ReadingScope reading(reading_, tree.kind() == 2 ? path + "b" : path);
  const bool hasFilePath = component->findChild("FilePath") != nullptr;
  // The type named by "xsi:type" is tried first. An unresolved or refused one does not end the
  // search: the remaining attributes are looked at, then the plain "ComponentNode" type below.
  for (const GuiElementAttribute* attribute = component->attributes; attribute; attribute = attribute->next) {
    if (std::strcmp(attribute->name(), "xsi:type") != 0) continue;
    const char* typeName = attribute->value() != nullptr ? attribute->value() : "";
    GuiNode* node = generator->GenerateElement(typeName, component, layer, nullptr);
    if (node == nullptr) {
      nutmeg::NmLogError("未解決のアトリビュート : %s %s ='%s'", path.c_str(), attribute->name(), typeName);
      continue;
    }
    // A component without "FilePath" is not one the layer may use; nor is a node of no component class.
    if (hasFilePath && node->asComponentNode() != nullptr) return node->asComponentNode();
    // The node belongs to this method until it is returned, so a refused one is deleted here.
    delete node;
  }
  // Reached when no "xsi:type" gave a usable component. Deleting null does nothing, so a failed
  // generation needs no test of its own.
  GuiNode* node = generator->GenerateElement("ComponentNode", component, layer, nullptr);
  if (node != nullptr && hasFilePath && node->asComponentNode() != nullptr) return node->asComponentNode();
  delete node;
  return nullptr;
}

}  // namespace mk::gui
