#include "brisk/fw/debug/debugmenutop.h"

#include <string>

#include "brisk/fw/frame/debugprint.h"
#include "brisk/fw/frame/logoutput.h"

namespace brisk::fw::debug {

DebugMenuTop::DebugMenuTop(const DebugMenuEnvironment* environment, int16_t x, int16_t y)
    : DebugWindowBase(environment, x, y) {
  auto* list = new DebugWindowList(environment, int16_t(x + 32), int16_t(y + 32));
  adoptChild(list);
  if (list) {
    for (const char* item : kItems) list->addItem(item);
    list->centre();
    list->fitWidths();
  }
  collectAddresses();
}

void DebugMenuTop::collectAddresses() {
  ipTexts_.clear();
  const net::IfAdapterSource source = environment_ ? environment_->adapters : net::IfAdapterSource{};
  static const char* const kSlotLines[net::IfAdapter::kSlotCount] = {
      "    IP(v4): %s (%s)", "    IP(v6): %s (%s)", "    IP(v6-Temporary): %s (%s)", "    IP(v6-LinkLocal): %s (%s)"};
  for (const auto& adapter : net::getIfAdapters(source)) {
    logPrintf("Adapter<%s>[%d](%s) %s: %s", net::adapterKindText(adapter->kind), adapter->number,
              net::adapterStatusText(adapter->status), adapter->friendlyName.c_str(), adapter->description.c_str());
    if (adapter->status != net::kAdapterUp) continue;
    for (int slot = 0; slot < net::IfAdapter::kSlotCount; ++slot) {
      const net::IfAdapterAddress& address = adapter->addresses[slot];
      if (!address.present) continue;
      logPrintf(kSlotLines[slot], address.toString(true).c_str(), net::addressOriginText(address.origin));
    }
    // KRV reaches the game over the machine's own networks, never over a tunnel or the loopback.
    const bool reachable = adapter->kind == net::kAdapterEthernet || adapter->kind == net::kAdapterPpp ||
                           adapter->kind == net::kAdapterWifi || adapter->kind == net::kAdapterOther;
    const net::IfAdapterAddress& v4 = adapter->addresses[net::IfAdapter::kIPv4];
    if (!reachable || !v4.present) continue;
    std::string text = v4.toString(false);
    if (text != "127.0.0.1") ipTexts_.push_back(std::move(text));
  }
}

int DebugMenuTop::update() {
  for (DebugWindowBase* window = child_; window; window = window->child()) window->update();
  DebugWindowList* menu = list();
  if (!menu) return 0;
  menu->centre();
  menu->fitWidths();

  const DebugScreen s = screen();
  if (s.width * 2 > s.height * 3) {  // landscape: beside the list
    linkX_ = menu->x() + kCharacterWidth * int32_t(std::char_traits<char>::length(DebugWindowList::kTitle)) + 80;
    linkY_ = menu->y();
  } else {  // below it
    DebugWindowBase* last = innermost();
    linkX_ = last->x() - 20;
    linkY_ = last->y() + kPartHeight * last->getRowCount() + 82;
  }
  const int port = environment_ && environment_->directPort ? environment_->directPort() : 0;
  if (port > 0) {
    debugfont::printText(linkX_ + 30, linkY_, kLinkColour, 0, "= KRV DIRECT =");
    debugfont::printText(linkX_, linkY_ + 26, kLinkColour, 0, "PORT:%d", port);
    int32_t lineY = linkY_ + 52;
    for (const std::string& ip : ipTexts_) {
      debugfont::printText(linkX_, lineY, kLinkColour, 0, "IP:%s", ip.c_str());
      lineY += 26;
    }
  }
  return menu->selected() > 0 ? menu->selected() : 0;
}

}  // namespace brisk::fw::debug
