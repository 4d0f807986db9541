#include "gui/core/guiwebview.h"

#include "platform/os/open_url.h"

namespace mk::gui {

void GuiWebView::open(const std::string& url) {
  if (pending_) return;
  pending_ = true;
  // Whatever the hand-over gives (opened, refused scheme, failed opener), the caller is told the
  // page closed: the page itself stays out of the game's sight.
  platform::os::openUrl(url);
}

void GuiWebView::pump() {
  if (!pending_) return;
  pending_ = false;
  // A copy: the callback may open another page, which replaces the callback.
  const GuiWebViewCallback callback = callback_;
  if (callback) callback(kGuiWebViewClosed, std::string());
}

}  // namespace mk::gui
