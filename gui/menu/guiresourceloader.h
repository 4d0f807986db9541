#pragma once

// The road from a name, as the game or a layout file gives it, to a parsed layout file and from
// there to a loaded menu, layer or component. Parsed files are cached by their full path; every file
// is read through the GUI file layer.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gui/nutmeg/nmmemory.h"

namespace mk::gui {

class ComponentNode;
class GuiLayer;
class GuiLayoutFile;
class GuiManager;
class GuiMenu;

class GuiResourceLoader : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GuiResourceLoader(GuiManager* manager);
  virtual ~GuiResourceLoader();

  // The cached tree of the path, or the tree loaded now and cached whether or not it loaded (a failed
  // load stays cached, without records, until it is evicted or the cache is emptied). A path ending in
  // ".gutb" shares its entry with the same path ending in ".gut". With logErrors a failed load is
  // logged; with exactName the unchanged path is tried before the fallback names.
  std::shared_ptr<GuiLayoutFile> loadTree(const char* path, bool logErrors, bool exactName);
  // Drops the cached tree of a path.
  void evictTree(const char* path);
  // Empties the cache.
  void clearCache();

  // The menu read from its definition ("frame_atlas/<name>.xml", else "frame/<name>.xml"), or null
  // (logged when no definition is found or the menu is loaded already).
  GuiMenu* loadMenu(const char* name, bool resident);
  // The layer read from "layers/[<folder>/]<name>.gut" (or ".gutb"), or null (logged).
  GuiLayer* loadLayer(const char* name, const char* folder, bool loadOnly);
  // The component of "components/<name>.gut" (or ".gutb") for the layer that asks for it, or null.
  // Component files are not cached here.
  ComponentNode* loadComponent(const char* name, GuiLayer* layer);

  // The files the loader reads under the manager's data root.
  std::string menuPath(const std::string& name, bool atlasFolder) const;
  std::string layerPath(const std::string& name, const std::string& folder) const;
  std::string componentPath(const std::string& name) const;

  // The layer or component file whose nodes are being read (empty between reads), for the lines of
  // the readers that refuse a value.
  const std::string& fileBeingRead() const { return reading_; }

  size_t cachedTreeCount() const { return cache_.size(); }
  // Layer and component files read from each form so far.
  uint16_t textTreeCount() const { return textTreeCount_; }
  uint16_t binaryTreeCount() const { return binaryTreeCount_; }

private:
  // The full path of the path through the file access; with gutbAsGut a final ".gutb" reads ".gut".
  std::string cacheKey(const char* path, bool gutbAsGut) const;
  // Counts the form of a layer or component file and warns once both forms are in use.
  void countTree(const GuiLayoutFile& tree);

  // Names the file being read while it lives (a component read for a layer nests in the layer's).
  class ReadingScope {
  public:
    ReadingScope(std::string& slot, std::string file) : slot_(slot), previous_(std::move(slot)) { slot_ = std::move(file); }
    ~ReadingScope() { slot_ = std::move(previous_); }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

  private:
    std::string& slot_;
    std::string previous_;
  };

  GuiManager* manager_;
  std::string reading_;
  std::map<std::string, std::shared_ptr<GuiLayoutFile>> cache_;
  uint16_t textTreeCount_ = 0;
  uint16_t binaryTreeCount_ = 0;
};

}  // namespace mk::gui
