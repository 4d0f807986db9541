/*
 * Each operation makes one object with new and returns it as a raw pointer; the factory keeps no
 * record of it, so whoever asked must see to its lifetime. Menus and layers come back under their
 * own type and take an id, while nodes take a layer and a parent and come back as GuiNode whatever
 * their class. No operation reads or changes state of the factory, so the calls need no order
 * among themselves. A new node still lacks its layout properties, which reach it through a later
 * load of its element.
 */
#include "gui/nodes/guiobjectfactory.h"

#include "gui/menu/guimenu.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/ninegridnode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nodes/textnode.h"
#include "gui/nodes/widgetnode.h"
#include "gui/widgets/attachmentlistcomponentnode.h"
#include "gui/widgets/autoscrolllistcomponentnode.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/buttonsetcomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/iconcomponentnode.h"
#include "gui/widgets/inputtextcomponentnode.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/logcomponentnode.h"
#include "gui/widgets/magneticslidercomponentnode.h"
#include "gui/widgets/scrollbarcomponentnode.h"
#include "gui/widgets/scrollviewcomponentnode.h"
#include "gui/widgets/sliderbarcomponentnode.h"
#include "gui/widgets/tabcomponentnode.h"
#include "gui/widgets/windowcomponentnode.h"

namespace mk::gui {

// Nothing here looks for a menu already made under this id: two calls with the same id give two
// separate menus.
GuiMenu* GuiObjectFactory::createMenu(const nutmeg::NmQID& id) { return new GuiMenu(id); }
GuiLayer* GuiObjectFactory::createLayer(const nutmeg::NmQID& id) { return new GuiLayer(id); }

// Layer and parent go to the constructor as they come, with no check for null here. ImageNode, for
// one, defaults both to null, so a node class can be built without either.
GuiNode* GuiObjectFactory::createNode(GuiLayer* layer, GuiNode* parent) { return new GuiNode(layer, parent); }
GuiNode* GuiObjectFactory::createComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new ComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createWidgetNode(GuiLayer* layer, GuiNode* parent) { return new WidgetNode(layer, parent); }
GuiNode* GuiObjectFactory::createCollisionNode(GuiLayer* layer, GuiNode* parent) {
  return new CollisionNode(layer, parent);
}
// The class named after new fixes which overrides later calls through the GuiNode pointer reach,
// so replacing it changes loading, cloning and drawing for the nodes made here, with no change for
// the callers.
GuiNode* GuiObjectFactory::createButtonComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new ButtonComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createGaugeComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new GaugeComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createListItemComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new ListItemComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createLogComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new LogComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createListComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new ListComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createScrollbarComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new ScrollbarComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createScrollviewComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new ScrollviewComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createButtonSetComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new ButtonSetComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createMagneticSliderComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new MagneticSliderComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createSliderBarComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new SliderBarComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createTabComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new TabComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createWindowComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new WindowComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createAttachmentListComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new AttachmentListComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createAutoScrollListComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new AutoScrollListComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createIconComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new IconComponentNode(layer, parent);
}
GuiNode* GuiObjectFactory::createInputTextComponentNode(GuiLayer* layer, GuiNode* parent) {
  return new InputTextComponentNode(layer, parent);
}

// The conversion to GuiNode needs the complete class, hence the class headers at the top.
// ImageNode has several bases, so get back to it with asImageNode() or queryImageNode() and not by
// reinterpreting the pointer, whose address may differ between bases.
GuiNode* GuiObjectFactory::createImageNode(GuiLayer* layer, GuiNode* parent) { return new ImageNode(layer, parent); }
GuiNode* GuiObjectFactory::createNineGridNode(GuiLayer* layer, GuiNode* parent) {
  return new NineGridNode(layer, parent);
}
GuiNode* GuiObjectFactory::createNumericalNode(GuiLayer* layer, GuiNode* parent) {
  return new NumericalNode(layer, parent);
}
GuiNode* GuiObjectFactory::createTextNode(GuiLayer* layer, GuiNode* parent) { return new TextNode(layer, parent); }

}  // namespace mk::gui
