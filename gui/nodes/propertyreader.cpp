/*
 * Maps the names of layout elements to handlers that write the values into a node. A reader is
 * built for one kind, and its constructor has the matching node class register its keys through
 * add. After that, read walks a row of sibling elements and calls the handler found under the
 * CRC-32 of each name. The reader keeps no state of the node it fills, so one reader can serve
 * many nodes.
 */
#include "gui/nodes/propertyreader.h"

#include <cstring>

#include "gui/core/guicrc32.h"
#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/ninegridnode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nodes/textnode.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/logcomponentnode.h"
#include "gui/widgets/scrollbarcomponentnode.h"
#include "gui/widgets/scrollviewcomponentnode.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

// kind_ is set before any key is registered, because add reports duplicates through familyName.
PropertyReader::PropertyReader(GuiPropertyReaderKind kind) : kind_(kind) {
  switch (kind) {
    case GuiPropertyReaderKind::Node:
      GuiNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::Text:
      TextNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::Image:
      ImageNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::NineGrid:
      NineGridNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::Numerical:
      NumericalNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::Button:
      ButtonComponentNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::Gauge:
      GaugeComponentNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::List:
      ListComponentNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::Log:
      LogComponentNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::Scrollbar:
      ScrollbarComponentNode::registerProperties(*this);
      break;
    case GuiPropertyReaderKind::Scrollview:
      ScrollviewComponentNode::registerProperties(*this);
      break;
    // An unknown kind gives a reader without keys, which passes over every element.
    default:
      break;
  }
}

nutmeg::NmQID readLayoutId(const GuiNode* node, const GuiElement* element) {
  const char* text = element->getText();
  // An element without text gives an empty id. Otherwise the id follows the same manager setting
  // as image asset labels.
  if (text == nullptr) return {};
  GuiManager* manager = node->getManager();
  return guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0);
}

const char* PropertyReader::familyName() const {
  // Indexed by the enum value, so the order here must match GuiPropertyReaderKind. A new kind
  // needs its name here and its case in the constructor.
  static const char* const names[kGuiPropertyReaderCount] = {"NodeData",
                                                             "TextNode",
                                                             "ImageNode",
                                                             "NineGridNode",
                                                             "NumericalNode",
                                                             "ButtonComponentNode",
                                                             "GaugeComponentNode",
                                                             "ListComponentNode",
                                                             "LogComponentNode",
                                                             "ScrollbarComponentNode",
                                                             "ScrollviewComponentNode"};
  const int32_t index = int32_t(kind_);
  return index >= 0 && index < kGuiPropertyReaderCount ? names[index] : "";
}

void PropertyReader::add(const char* key, Handler handler) {
  // Only the hash is kept, so two different names with the same CRC would count as one key.
  const uint32_t crc = crc32Buffer(key, int32_t(std::strlen(key)));
  auto [found, inserted] = handlers_.emplace(crc, handler);
  if (inserted) return;
  nutmeg::NmLogError("%s key already exits [%s]", familyName(), key);
  // The later registration wins; emplace leaves an existing entry alone, so it has to be replaced
  // by hand.
  found->second = handler;
}

const GuiElement* PropertyReader::read(const GuiElement* start, GuiNode* node) const {
  for (const GuiElement* element = start; element != nullptr; element = element->findNextSibling(nullptr)) {
    const char* name = element->name();
    // Nameless elements are skipped without ending the walk.
    if (name == nullptr) continue;
    // Must hash exactly as add does, over the name without its terminator.
    auto found = handlers_.find(crc32Buffer(name, int32_t(std::strlen(name))));
    // Unknown names are no error, which lets keys for several readers stand side by side under one
    // element.
    if (found == handlers_.end()) continue;
    // A handler that returns false ends the walk, and the caller gets the element it stopped at;
    // null means the row was read to its end.
    if (!found->second(node, element)) return element;
  }
  return nullptr;
}

}  // namespace mk::gui
