#pragma once

// The components shared by the layers of one manager: a component file is built once, counted for
// each layer that asks for it and destroyed when the last of those layers goes (or with the manager's
// component manager).

#include <map>
#include <set>
#include <string>

#include "gui/nutmeg/nmmemory.h"

namespace mk::gui {

class ComponentNode;
class GuiLayer;
class GuiManager;

class GeneralComponentManager : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GeneralComponentManager(GuiManager* manager) : manager_(manager) {}
  // Destroys every held component, whatever its count of users.
  virtual ~GeneralComponentManager();

  // The component of that name, loaded on its first request; one more user is counted, and a given
  // layer notes the name (also when the load failed). Null when it cannot be loaded.
  ComponentNode* getComponent(const char* name, GuiLayer* layer);
  // Loads and holds the component (a name held already gives the held one); a failure is logged and
  // holds nothing, so the next request reads the file again. A request for a component that is being
  // loaded (a file that refers to itself) fails.
  ComponentNode* loadComponentFile(const char* name, GuiLayer* layer);
  // One user less for every name the layer noted; a component without users is destroyed.
  void releaseLayerComponents(GuiLayer* layer);
  // Logs the held components.
  void dump();

  size_t componentCount() const { return components_.size(); }
  // The held component of that name, or null.
  ComponentNode* findComponent(const std::string& name) const;

protected:
  // The component read from its file through the manager's resource loader, or null.
  virtual ComponentNode* buildComponent(const char* name, GuiLayer* layer);

  GuiManager* manager_;

private:
  std::map<std::string, ComponentNode*> components_;
  std::set<std::string> loading_;
};

}  // namespace mk::gui
