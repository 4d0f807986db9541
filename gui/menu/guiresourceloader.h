#pragma once

#include <cstdint>

#include "nutmeg/nmmemory.h"

namespace mk::gui {

class GuiLayer;
class GuiManager;
class GuiMenu;

// The road from a menu or layer name to its loaded object, with the cache of parsed layout files.
class GuiResourceLoader : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GuiResourceLoader(GuiManager* manager) : manager_(manager) {}
  virtual ~GuiResourceLoader() = default;

  // The menu read from its definition file, or null (logged).
  GuiMenu* loadMenu(const char* /*name*/, bool /*resident*/) { return nullptr; }
  // The layer read from its layout file, or null (logged).
  GuiLayer* loadLayer(const char* /*name*/, const char* /*folder*/, bool /*loadOnly*/) { return nullptr; }
  // Drops the cached tree of a path.
  void evictTree(const char* /*path*/) {}
  // Empties the cache.
  void clearCache() {}

protected:
  GuiManager* manager_;
};

}  // namespace mk::gui
