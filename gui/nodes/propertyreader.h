#pragma once

#include <cstdint>
#include <unordered_map>

#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiNode;
struct GuiElement;

// The node classes whose layout keys a manager reads through its own reader, in the manager's order.
enum class GuiPropertyReaderKind : int32_t {
  Node,
  Text,
  Image,
  NineGrid,
  Numerical,
  Button,
  Gauge,
  List,
  Log,
  Scrollbar,
  Scrollview,
};

inline constexpr int32_t kGuiPropertyReaderCount = 11;

// The layout keys of one node class: handlers keyed by the CRC-32 of the key's name. The keys every
// node reads ("NodeData") and those of the picture nodes are registered so far.
class PropertyReader : public nutmeg::NmMemoryObjectAttr {
public:
  // Reads one key into the node; false stops the walk at that element.
  using Handler = bool (*)(GuiNode* node, const GuiElement* element);

  explicit PropertyReader(GuiPropertyReaderKind kind);
  GuiPropertyReaderKind kind() const { return kind_; }
  // The class's name in the reader's log lines.
  const char* familyName() const;

  // Registers a key; a key whose CRC-32 is already taken is logged and the later handler wins.
  void add(const char* key, Handler handler);
  // Walks the sibling chain from `start`, handing each known key to its handler (unknown keys are
  // skipped); returns the element whose handler stopped the walk, null when the chain ended.
  const GuiElement* read(const GuiElement* start, GuiNode* node) const;
  size_t keyCount() const { return handlers_.size(); }

private:
  GuiPropertyReaderKind kind_;
  std::unordered_map<uint32_t, Handler> handlers_;
};

// The id a key's text names, made as "Name" makes it (hashed beyond 15 characters under the manager's
// hash-long-ids option); the null id for a key without text.
nutmeg::NmQID readLayoutId(const GuiNode* node, const GuiElement* element);

// A handler for the keys of one node class: hands the node, as the class cast `Cast` gives it, and the
// element to `read` (a lambda without captures) when the node is of that class; the walk goes on.
template <auto Cast, typename F>
PropertyReader::Handler classKey(F /*read*/) {
  return [](GuiNode* node, const GuiElement* element) {
    if (auto* typed = (node->*Cast)()) F()(typed, element);
    return true;
  };
}

}  // namespace mk::gui
