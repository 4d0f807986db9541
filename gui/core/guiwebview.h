#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "nutmeg/nmmemory.h"

namespace mk::gui {

// The events of an open page: a code and the text that comes with it.
using GuiWebViewCallback = std::function<void(int32_t code, const std::string& text)>;

// The holder of the embedded web page. No browser is built into this program yet: opening a page
// shows nothing and no event arrives.
class GuiWebViewHolder : public nutmeg::NmMemoryObjectAttr {
public:
  void setCallback(const GuiWebViewCallback& callback) { callback_ = callback; }
  void open(const char* /*url*/) {}
  void close() {}
  void runScript(const std::string& /*script*/) {}

private:
  GuiWebViewCallback callback_;
};

}  // namespace mk::gui
