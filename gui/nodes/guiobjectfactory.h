#pragma once

// The process-wide creator of menus, layers and nodes: one operation per class, each constructing a
// new object with the given layer and parent (menus and layers with their id). It only allocates and
// constructs; the element generator has the new node read its layout element.
//
// A node class joins the factory by having its operation construct it (in guiobjectfactory.cpp).
// Until then the operation answers null, and the element generator logs the class's type names as
// unsupported, as it does for a name it does not know. Node operations answer the node as a
// `GuiNode`; the class casts (`asButtonComponentNode` ...) give the class.

#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiLayer;
class GuiMenu;
class GuiNode;

class GuiObjectFactory : public nutmeg::NmMemoryObjectAttr {
public:
  virtual ~GuiObjectFactory() = default;
  virtual GuiMenu* createMenu(const nutmeg::NmQID& id);
  virtual GuiLayer* createLayer(const nutmeg::NmQID& id);
  virtual GuiNode* createNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createCollisionNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createImageNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createNineGridNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createNumericalNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createTextNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createWidgetNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createAttachmentListComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createAutoScrollListComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createButtonComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createButtonSetComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createGaugeComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createIconComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createInputTextComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createListComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createListItemComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createMagneticSliderComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createScrollbarComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createScrollviewComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createSliderBarComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createTabComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createWindowComponentNode(GuiLayer* layer, GuiNode* parent);
  virtual GuiNode* createLogComponentNode(GuiLayer* layer, GuiNode* parent);
};

}  // namespace mk::gui
