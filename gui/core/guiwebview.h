#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/nutmeg/nmmemory.h"

namespace mk::gui {

// The events of an open page: a code and the text that comes with it.
using GuiWebViewCallback = std::function<void(int32_t code, const std::string& text)>;

// Event codes of the web view's callback.
enum GuiWebViewEvent : int32_t {
  kGuiWebViewLoaded = 0,
  kGuiWebViewNavigating = 1,
  kGuiWebViewTitle = 2,
  kGuiWebViewNewWindow = 3,
  kGuiWebViewClosed = 4,
  kGuiWebViewScriptResult = 5,
  kGuiWebViewFrameNewWindow = 6,
};

// A web page shown in the desktop's browser. The game cannot watch a page there: once the address
// is handed over (or refused, or the hand-over failed) the view reports "closed" once, at the next
// pump, so that its caller never waits for ever. Render thread only.
class GuiWebView {
public:
  // Hands a web address (http or https) to the desktop's browser, unless a page is still pending.
  void open(const std::string& url);
  // Nothing to close: the browser's window is the user's.
  void close() {}
  void setCallback(const GuiWebViewCallback& callback) { callback_ = callback; }
  // There is no page to run a script in: nothing happens and nothing is reported.
  void runScript(const std::string& /*script*/) {}
  // The pending "closed", reported once (the render thread's pump, after the frame's draw).
  void pump();
  bool isOpen() const { return pending_; }

private:
  GuiWebViewCallback callback_;
  bool pending_ = false;
};

// The process-wide owner of the web view, made and deleted with the GUI system.
class GuiWebViewHolder : public nutmeg::NmMemoryObjectAttr {
public:
  void setCallback(const GuiWebViewCallback& callback) { view_.setCallback(callback); }
  void open(const char* url) { view_.open(url != nullptr ? url : ""); }
  void close() { view_.close(); }
  void runScript(const std::string& script) { view_.runScript(script); }
  void pump() { view_.pump(); }
  GuiWebView& view() { return view_; }

private:
  GuiWebView view_;
};

}  // namespace mk::gui
