#pragma once

#include <cstdint>

#include "nutmeg/nmmemory.h"

namespace mk::gui {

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

// The layout keys of one node class. No key is registered yet.
class PropertyReader : public nutmeg::NmMemoryObjectAttr {
public:
  explicit PropertyReader(GuiPropertyReaderKind kind) : kind_(kind) {}
  GuiPropertyReaderKind kind() const { return kind_; }

private:
  GuiPropertyReaderKind kind_;
};

}  // namespace mk::gui
