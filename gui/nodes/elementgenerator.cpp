/*
 * Builds nodes from layout elements through a table of type names, filled once in the constructor
 * with one closure per row. GenerateElement looks a name up and runs its closure, which either
 * makes and loads a fresh node or finds a template component, copies it and reloads the element
 * over the copy. generateChildren does this for each child of an element and links the results
 * into the parent. Since ComponentNode::load calls generateChildren again, a nested layout is
 * built by recursion, depth first.
 */
#include "gui/nodes/elementgenerator.h"

#include <cstring>

#include "gui/core/generalcomponentmanager.h"
#include "gui/core/guicrc32.h"
#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/guiobjectfactory.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

using Make = GuiNode* (GuiObjectFactory::*)(GuiLayer*, GuiNode*);
using IsOfClass = bool (*)(GuiObject*);

// Wraps a GuiObject cast method as a plain function, so that a table row can hold the class test
// as a constant pointer. The object must not be null, because the cast is called through it.
template <auto Cast>
bool isOf(GuiObject* object) {
  // The casts answer null for an object of another class, so no RTTI is needed. ComponentNode
  // answers asComponentNode with itself, which lets the plain component rows accept a template of
  // a derived widget class too.
  return (object->*Cast)() != nullptr;
}

// Selects which closure the constructor registers for a row: load directly, copy from the parent
// widget's library, or copy from another layout file.
enum class Kind { Plain, WidgetReference, FileReference };

// One layout type name and how its node is made. Rows live in a constant table with static
// storage, so the closures may keep pointers to them for as long as the program runs.
struct TypeRow {
  // Matched exactly against the layout's text, so a changed spelling here stops existing layouts
  // from finding their creator.
  const char* name;
  // Also decides in copyOfTemplate whether the copy changes layer.
  Kind kind;
  // For a reference row this makes the empty node that receives the copy, so it has to create the
  // same class that isOfClass tests for.
  Make make;
  // Null in plain rows, which never reach copyOfTemplate, the one place that calls it.
  IsOfClass isOfClass;  // references: the class the referenced component must have
  // Used only in the error line for a template of the wrong class.
  const char* creator;  // references: the creator's name in its line
};

using F = GuiObjectFactory;
using O = GuiObject;

// In registration order. Names, the "Flie" rows and the scroll bar without a file reference included,
// are those of the layout files.
constexpr TypeRow kTypes[] = {
    {"WindowComponentNode", Kind::Plain, &F::createWindowComponentNode, nullptr, nullptr},
    {"ButtonComponentNode", Kind::Plain, &F::createButtonComponentNode, nullptr, nullptr},
    {"GaugeComponentNode", Kind::Plain, &F::createGaugeComponentNode, nullptr, nullptr},
    {"IconComponentNode", Kind::Plain, &F::createIconComponentNode, nullptr, nullptr},
    {"ScrollbarComponentNode", Kind::Plain, &F::createScrollbarComponentNode, nullptr, nullptr},
    {"ScrollviewComponentNode", Kind::Plain, &F::createScrollviewComponentNode, nullptr, nullptr},
    {"SliderBarComponentNode", Kind::Plain, &F::createSliderBarComponentNode, nullptr, nullptr},
    {"MagneticSliderComponentNode", Kind::Plain, &F::createMagneticSliderComponentNode, nullptr, nullptr},
    {"AttachmentListComponentNode", Kind::Plain, &F::createAttachmentListComponentNode, nullptr, nullptr},
    {"ListComponentNode", Kind::Plain, &F::createListComponentNode, nullptr, nullptr},
    {"ListItemComponentNode", Kind::Plain, &F::createListItemComponentNode, nullptr, nullptr},
    {"ButtonSetComponentNode", Kind::Plain, &F::createButtonSetComponentNode, nullptr, nullptr},
    {"TabComponentNode", Kind::Plain, &F::createTabComponentNode, nullptr, nullptr},
    {"AutoScrollListComponentNode", Kind::Plain, &F::createAutoScrollListComponentNode, nullptr, nullptr},
    {"InputTextComponentNode", Kind::Plain, &F::createInputTextComponentNode, nullptr, nullptr},
    {"LogComponentNode", Kind::Plain, &F::createLogComponentNode, nullptr, nullptr},
    {"ComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createComponentNode,
     &isOf<&O::asComponentNode>, "CreateComponentNodeReferenceWidget"},
    {"ButtonComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createButtonComponentNode,
     &isOf<&O::asButtonComponentNode>, "CreateButtonComponentNodeReferenceWidget"},
    {"WindowComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createWindowComponentNode,
     &isOf<&O::asWindowComponentNode>, "CreateWindowComponentNodeReferenceWidget"},
    {"GaugeComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createGaugeComponentNode,
     &isOf<&O::asGaugeComponentNode>, "CreateGaugeComponentNodeReferenceWidget"},
    {"ScrollviewComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference,
     &F::createScrollviewComponentNode, &isOf<&O::asScrollviewComponentNode>,
     "CreateScrollviewComponentNodeReferenceWidget"},
    {"ScrollbarComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createScrollbarComponentNode,
     &isOf<&O::asScrollbarComponentNode>, "CreateScrollbarComponentNodeReferenceWidget"},
    {"SliderBarComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createSliderBarComponentNode,
     &isOf<&O::asSliderBarComponentNode>, "CreateSliderComponentNodeReferenceWidget"},
    {"MagneticSliderComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference,
     &F::createMagneticSliderComponentNode, &isOf<&O::asMagneticSliderComponentNode>,
     "CreateMagneticSliderComponentNodeReferenceWidget"},
    {"ListComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createListComponentNode,
     &isOf<&O::asListComponentNode>, "CreateListComponentNodeReferenceWidget"},
    {"AttachmentListComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference,
     &F::createAttachmentListComponentNode, &isOf<&O::asAttachmentListComponentNode>,
     "CreateAttachmentListComponentNodeReferenceWidget"},
    {"IconComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createIconComponentNode,
     &isOf<&O::asIconComponentNode>, "CreateIconComponentNodeReferenceWidget"},
    {"ButtonSetComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createButtonSetComponentNode,
     &isOf<&O::asButtonSetComponentNode>, "CreateButtonSetComponentNodeReferenceWidget"},
    {"TabComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createTabComponentNode,
     &isOf<&O::asTabComponentNode>, "CreateTabComponentNodeReferenceWidget"},
    {"AutoScrollListComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference,
     &F::createAutoScrollListComponentNode, &isOf<&O::asAutoScrollListComponentNode>,
     "CreateAutoScrollListComponentNodeReferenceWidget"},
    {"InputTextComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference,
     &F::createInputTextComponentNode, &isOf<&O::asInputTextComponentNode>,
     "CreateInputTextComponentNodeReferenceWidget"},
    {"LogComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createLogComponentNode,
     &isOf<&O::asLogComponentNode>, "CreateLogComponentNodeReferenceWidget"},
    {"ListItemComponentRefNodeOfComponentReferenceWidget", Kind::WidgetReference, &F::createListItemComponentNode,
     &isOf<&O::asListItemComponentNode>, "CreateListItemComponentNodeReferenceWidget"},
    {"ComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createComponentNode,
     &isOf<&O::asComponentNode>, "CreateComponentNodeReferenceFile"},
    {"ButtonComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createButtonComponentNode,
     &isOf<&O::asButtonComponentNode>, "CreateButtonComponentNodeReferenceFile"},
    {"WindowComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createWindowComponentNode,
     &isOf<&O::asWindowComponentNode>, "CreateWindowComponentNodeReferenceFile"},
    {"GaugeComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createGaugeComponentNode,
     &isOf<&O::asGaugeComponentNode>, "CreateGaugeComponentNodeReferenceFile"},
    {"ScrollviewComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createScrollviewComponentNode,
     &isOf<&O::asScrollviewComponentNode>, "CreateScrollviewComponentNodeReferenceFile"},
    {"SliderBarComponentRefNodeOfComponentReferenceFlie", Kind::FileReference, &F::createSliderBarComponentNode,
     &isOf<&O::asSliderBarComponentNode>, "CreateSliderComponentNodeReferenceFile"},
    {"MagneticSliderBarComponentRefNodeOfComponentReferenceFlie", Kind::FileReference,
     &F::createMagneticSliderComponentNode, &isOf<&O::asMagneticSliderComponentNode>,
     "CreateMagneticSliderComponentNodeReferenceFile"},
    {"ListComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createListComponentNode,
     &isOf<&O::asListComponentNode>, "CreateListComponentNodeReferenceFile"},
    {"AttachmentListComponentRefNodeOfComponentReferenceFile", Kind::FileReference,
     &F::createAttachmentListComponentNode, &isOf<&O::asAttachmentListComponentNode>,
     "CreateAttachmentListComponentNodeReferenceFile"},
    {"IconComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createIconComponentNode,
     &isOf<&O::asIconComponentNode>, "CreateIconComponentNodeReferenceFile"},
    {"ButtonSetComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createButtonSetComponentNode,
     &isOf<&O::asButtonSetComponentNode>, "CreateButtonSetComponentNodeReferenceFile"},
    {"TabComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createTabComponentNode,
     &isOf<&O::asTabComponentNode>, "CreateTabComponentNodeReferenceFile"},
    {"AutoScrollListComponentRefNodeOfComponentReferenceFile", Kind::FileReference,
     &F::createAutoScrollListComponentNode, &isOf<&O::asAutoScrollListComponentNode>,
     "CreateAutoScrollListComponentNodeReferenceFile"},
    {"InputTextComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createInputTextComponentNode,
     &isOf<&O::asInputTextComponentNode>, "CreateInputTextComponentNodeReferenceFile"},
    {"LogComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createLogComponentNode,
     &isOf<&O::asLogComponentNode>, "CreateLogComponentNodeReferenceFile"},
    {"ListItemComponentRefNodeOfComponentReferenceFile", Kind::FileReference, &F::createListItemComponentNode,
     &isOf<&O::asListItemComponentNode>, "CreateListItemComponentNodeReferenceFile"},
    {"ComponentNode", Kind::Plain, &F::createComponentNode, nullptr, nullptr},
    {"NineGridNode", Kind::Plain, &F::createNineGridNode, nullptr, nullptr},
    {"CollisionNode", Kind::Plain, &F::createCollisionNode, nullptr, nullptr},
    {"ImageNode", Kind::Plain, &F::createImageNode, nullptr, nullptr},
    {"NumericalNode", Kind::Plain, &F::createNumericalNode, nullptr, nullptr},
    {"TextNode", Kind::Plain, &F::createTextNode, nullptr, nullptr},
    {"WidgetNode", Kind::Plain, &F::createWidgetNode, nullptr, nullptr},
};
// 16 plain widgets, 17 widget references, 16 file references and 7 further plain nodes make 56.
// Adding or removing a row means changing this number as well.
static_assert(std::size(kTypes) == 56);

// Says that the component was not found. It is logged both when a lookup fails and when the
// component found is of the wrong class.
constexpr char kNotFound[] = "コンポーネントが見つかりませんでした。";

// The Japanese word means "not supported". The name is printed with %s, so it must be a
// terminated, non-null string.
void logUnsupported(const char* typeName) { nutmeg::NmLogWarn("GenerateElement::未対応 %s", typeName); }

// A node of the row's class from the object factory; null (with the unsupported line) when the
// factory cannot make that class yet.
GuiNode* makeNode(const TypeRow& row, GuiLayer* layer, GuiNode* parent) {
  // Asked for at each call rather than kept, so the generator can be constructed before a factory
  // is set.
  GuiObjectFactory* factory = GuiSystem::objectFactory();
  // row.make is a pointer to a member function, hence the call through the factory object. A
  // missing factory ends the same way as a class it cannot make: null and one log line.
  GuiNode* node = factory != nullptr ? (factory->*row.make)(layer, parent) : nullptr;
  if (node == nullptr) logUnsupported(row.name);
  return node;
}

// Steps down two levels, from the element to "Reference" and then to the named child, and gives
// null as soon as either is absent. Both template lookups use it, one with "Label" and the other
// with "FilePath".
const GuiElement* referenceChild(const GuiElement* element, const char* name) {
  const GuiElement* reference = element != nullptr ? element->findChild("Reference") : nullptr;
  return reference != nullptr ? reference->findChild(name) : nullptr;
}

// A reference node: a node of the row's class made a copy of the template it found (null: not found,
// already logged), with its own element read over the copy. A copy of a shared component is moved into
// the asking layer first: the component belongs to the layer that loaded it.
GuiNode* copyOfTemplate(const TypeRow& row, ComponentNode* component, const GuiElement* element, GuiLayer* layer,
                        GuiNode* parent) {
  // Has to come before the class test, which calls a method on the component.
  if (component == nullptr) return nullptr;
  // Tested before anything is allocated. A button reference whose label names a gauge, for
  // example, ends here with the error line and no node.
  if (!row.isOfClass(component)) {
    nutmeg::NmLogError("%s: %s", row.creator, kNotFound);
    return nullptr;
  }
  // From here on the template is only read; the node returned is a separate object that the caller
  // has to link or delete.
  GuiNode* node = makeNode(row, layer, parent);
  if (node == nullptr) return nullptr;
  // The copy must precede the reload: the template supplies the defaults and the element then
  // overrides them. In the other order the template would overwrite the element's own values.
  node->copyFrom(component);
  // Recursive because the children copied along with the component need the new layer too. Done
  // before the reload, so that the element is read with the node already in its final layer.
  if (row.kind == Kind::FileReference) node->setLayerRecursive(layer);
  // reload rather than load: ComponentNode::load would also run the child generator on this
  // element, while a reference gets its content from the template.
  node->reload(element);
  return node;
}

}  // namespace

// The manager is only stored here and is first used when a creator runs, so it need not be fully
// set up yet.
ElementGenerator::ElementGenerator(GuiManager* manager) : manager_(manager) {
  for (const TypeRow& type : kTypes) {
    // The closures capture this pointer by value; it points into the static table and stays valid
    // after the loop.
    const TypeRow* row = &type;
    switch (row->kind) {
      case Kind::Plain:
        registerCreator(row->name, [row](const GuiElement* element, GuiLayer* layer, GuiNode* parent) -> GuiNode* {
          GuiNode* node = makeNode(*row, layer, parent);
          // The node already has its layer and parent when it reads the element. For a component
          // this call also builds the whole subtree below it before returning.
          if (node != nullptr) node->load(element);
          return node;
        });
        break;
      case Kind::WidgetReference:
        // Capturing this ties the closure to this one generator, which works because the class
        // cannot be copied.
        registerCreator(row->name, [this, row](const GuiElement* element, GuiLayer* layer, GuiNode* parent) -> GuiNode* {
          // Read when the node is made, not at registration, so a later change of the manager's
          // setting takes effect. It must equal the setting under which the parent's library
          // labels were hashed, or the keys differ.
          const bool hashLongIds = manager_ != nullptr && manager_->getHashLongIds() != 0;
          return copyOfTemplate(*row, findRefComponentNodeFromWidget(element, parent, hashLongIds), element, layer,
                                parent);
        });
        break;
      case Kind::FileReference:
        // The lookup takes the layer instead of the parent, since the template comes from another
        // layout file and not from the widget around the element.
        registerCreator(row->name, [this, row](const GuiElement* element, GuiLayer* layer, GuiNode* parent) -> GuiNode* {
          return copyOfTemplate(*row, findRefComponentNodeFromFile(element, layer), element, layer, parent);
        });
        break;
    }
  }
}

// Frees the creator table only; the manager is not owned.
ElementGenerator::~ElementGenerator() = default;

// The last registration of a name wins, so a caller can replace a built-in creator at the cost of
// an error line. The number of registered names then stays the same.
void ElementGenerator::registerCreator(std::string_view typeName, Creator creator) {
  // The map's transparent comparison takes the view as it is; a std::string is built only when a
  // new entry is added.
  auto found = creators_.find(typeName);
  if (found != creators_.end()) {
    // The length is passed along because a string_view need not be terminated.
    nutmeg::NmLogError("ElementGenerator key already exits [%.*s]", int(typeName.size()), typeName.data());
    found->second = std::move(creator);
    return;
  }
  creators_.emplace(std::string(typeName), std::move(creator));
}

// The caller receives an unlinked node and must add it to a parent or delete it. The creator
// writes the log line for its own failures, so nothing more is logged here when it returns null.
GuiNode* ElementGenerator::GenerateElement(const char* typeName, const GuiElement* element, GuiLayer* layer,
                                           GuiNode* parent) {
  // Both the string_view constructor and the %s of the log line need a real string.
  if (typeName == nullptr) typeName = "";
  auto found = creators_.find(std::string_view(typeName));
  // A name can be registered with an empty function, and calling one would throw
  // std::bad_function_call.
  if (found == creators_.end() || !found->second) {
    logUnsupported(typeName);
    return nullptr;
  }
  return found->second(element, layer, parent);
}

// The result tells whether there were child elements, not whether nodes were made: an element with
// three unknown children logs three lines and still gives true.
bool ElementGenerator::generateChildren(const GuiElement* element, GuiNode* parent) {
  // A null name matches a child of any name, as it does for the siblings in the loop.
  const GuiElement* child = element != nullptr ? element->findChild(nullptr) : nullptr;
  if (child == nullptr) return false;
  // Children inherit the parent's layer. Without a parent it is null, and each node made below is
  // deleted again.
  GuiLayer* layer = parent != nullptr ? parent->getLayer() : nullptr;
  for (; child != nullptr; child = child->findNextSibling(nullptr)) {
    // The node is given its parent now but is linked only after its own subtree is complete.
    GuiNode* node = GenerateElement(child->name(), child, layer, parent);
    if (node == nullptr) continue;
    if (parent != nullptr && node->asNode() != nullptr) {
      parent->addChild(node->asNode());
    } else {
      delete node;  // nowhere to hang it
    }
  }
  return true;
}

// The key has to be computed just as ComponentNode computes labelKey_: the text becomes an id, and
// the CRC runs over the id's text up to its terminator or the end of the buffer. A change on one
// side alone would make every label lookup miss.
ComponentNode* ElementGenerator::findRefComponentNodeFromWidget(const GuiElement* element, GuiNode* parent,
                                                                bool hashLongIds) {
  ComponentNode* component = nullptr;
  const GuiElement* label = referenceChild(element, "Label");
  const char* text = label != nullptr ? label->getText() : nullptr;
  // Components without a label share the key of the empty text, so an empty reference must not be
  // looked up: it could match any of them.
  if (text != nullptr && *text != '\0' && parent != nullptr) {
    const nutmeg::NmQID id = guiMakeId(text, hashLongIds);
    if (!id.isEmpty())
      component = parent->findLibraryComponent(crc32Buffer(id.text, int32_t(strnlen(id.text, sizeof(id.text)))));
  }
  if (component == nullptr) nutmeg::NmLogError("findRefComponentNodeFromWidget: %s", kNotFound);
  return component;
}

// The component returned is shared with other users and stays with the component manager. Callers
// copy from it and must not delete or alter it.
ComponentNode* ElementGenerator::findRefComponentNodeFromFile(const GuiElement* element, GuiLayer* layer) {
  ComponentNode* component = nullptr;
  const GuiElement* path = referenceChild(element, "FilePath");
  if (path != nullptr && manager_ != nullptr) {
    const char* text = path->getText();
    // The extension is dropped so that "menu/title.gut" and "menu/title.gutb" both ask for the
    // component "menu/title".
    const std::string name = guiStripLayoutExtension(text != nullptr ? text : "");
    if (GeneralComponentManager* components = manager_->getComponentManager())
      component = components->getComponent(name.c_str(), layer);
  }
  if (component == nullptr) nutmeg::NmLogError("findRefComponentNodeFromFile: %s", kNotFound);
  return component;
}

// The timeline is newly allocated and nothing here keeps it, so it belongs to the caller.
KeyFrameTimeline* readLayerTimeLine(const GuiElement* element, bool hashLongIds) {
  if (element == nullptr) return nullptr;
  KeyFrameTimeline* timeline = new KeyFrameTimeline;
  // The two nulls are the missing target and driver.
  if (timeline != nullptr) timeline->read(element, nullptr, nullptr, hashLongIds);
  return timeline;
}

}  // namespace mk::gui
