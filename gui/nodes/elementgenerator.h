#pragma once

// Turns the type names of layout files (an element's name, or the value of its "xsi:type") into live
// nodes. Every manager has one. Its table holds the layout type names, misspellings included, each
// with the way its node is made:
//   - a plain name ("ImageNode") asks the object factory for a node of its class, which then reads the
//     element;
//   - a widget reference ("ButtonComponentRefNodeOfComponentReferenceWidget") copies the component its
//     parent widget holds under the element's "Reference"/"Label", then reads the element over it;
//   - a file reference ("...RefNodeOfComponentReferenceFile", two of them spelled "Flie") copies the
//     shared component of the file named by "Reference"/"FilePath", loaded once per manager by its
//     component manager, moves the copy into the requesting layer and reads the element over it.
// A name the table lacks, and a name whose class the object factory cannot make yet, logs
// "GenerateElement::未対応 <name>" and makes nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "gui/nutmeg/nmmemory.h"

namespace mk::gui {

class ComponentNode;
class GuiLayer;
class GuiManager;
class GuiNode;
class KeyFrameTimeline;
struct GuiElement;

class ElementGenerator : public nutmeg::NmMemoryObjectAttr {
public:
  // Makes the node of a registered name from its element, for a layer, under a parent (not yet linked
  // into the parent's children); null when it cannot.
  using Creator = std::function<GuiNode*(const GuiElement* element, GuiLayer* layer, GuiNode* parent)>;

  // Registers the layout type names.
  explicit ElementGenerator(GuiManager* manager);
  virtual ~ElementGenerator();
  ElementGenerator(const ElementGenerator&) = delete;
  ElementGenerator& operator=(const ElementGenerator&) = delete;

  GuiManager* manager() const { return manager_; }

  // The node of the type name built from its element (names are case-sensitive). Null, with the
  // unsupported line, for a name without a creator or whose class cannot be made yet.
  GuiNode* GenerateElement(const char* typeName, const GuiElement* element, GuiLayer* layer, GuiNode* parent);
  // A node for every child element of `element` (each named by its element name), appended to the
  // parent's children in order; a child that cannot be made is skipped. False when the element has no
  // children (or is null).
  bool generateChildren(const GuiElement* element, GuiNode* parent);

  // The component that the widget `parent` holds under the element's "Reference"/"Label"; null, with
  // its line, when the element names none or the parent holds none of that label.
  ComponentNode* findRefComponentNodeFromWidget(const GuiElement* element, GuiNode* parent, bool hashLongIds);
  // The shared component of the file the element's "Reference"/"FilePath" names (without its ".gut",
  // ".gutb" or ".xml"), asked of the manager's component manager for the layer, which counts one more
  // user; null, with its line, when the element names none or the file cannot be loaded.
  ComponentNode* findRefComponentNodeFromFile(const GuiElement* element, GuiLayer* layer);

  // Registers a type name; a name registered already is logged and its creator replaced.
  void registerCreator(std::string_view typeName, Creator creator);
  bool isRegistered(std::string_view typeName) const { return creators_.count(typeName) != 0; }
  size_t registeredCount() const { return creators_.size(); }

private:
  GuiManager* manager_;
  std::map<std::string, Creator, std::less<>> creators_;
};

// A layer's own timeline from its "TimeLine" element (null for none), with no target and no driver.
KeyFrameTimeline* readLayerTimeLine(const GuiElement* element, bool hashLongIds);

}  // namespace mk::gui
