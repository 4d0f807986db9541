#include "brisk/fw/net/ifadapter.h"

#include <linux/if_addr.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace brisk::fw::net {
namespace {

// Hardware types of /sys/class/net/<name>/type (the kernel's ARPHRD_* numbers).
int kindOf(const platform::net::AdapterInfo& info) {
  switch (info.hardwareType) {
    case 1: return info.wireless ? kAdapterWifi : kAdapterEthernet;
    case 512: return kAdapterPpp;
    case 772: return kAdapterLoopback;
    case 768:    // IP in IP
    case 769:    // IPv6 in IPv6
    case 776:    // IPv6 in IPv4
    case 778:    // GRE
    case 65534:  // no hardware header (tun, wireguard)
      return kAdapterTunnel;
    case 24: return kAdapterIeee1394;
    case 800: return kAdapterTokenRing;
    case 19: return kAdapterAtm;
    default: return kAdapterOther;
  }
}

bool isLinkLocalV6(const uint8_t* bytes) { return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80; }

int originOf(const platform::net::AdapterAddress& address) {
  if (address.flags & IFA_F_TEMPORARY) return kOriginTemporary;
  if (address.family == AF_INET6 && isLinkLocalV6(address.bytes)) return kOriginLinkLocal;
  if (address.flags & IFA_F_PERMANENT) return kOriginManual;
  return address.family == AF_INET ? kOriginDhcp : kOriginAnonymous;
}

}  // namespace

const char* adapterKindText(int kind) {
  static const char* const kTexts[] = {"ETHERNET", "PPP",      "WIFI",     "TOKENRING", "ATM",
                                       "TUNNEL",   "IEEE1394", "LOOPBACK", "OTHER"};
  return kind >= 0 && kind <= kAdapterOther ? kTexts[kind] : "?";
}

const char* adapterStatusText(int status) {
  return status == kAdapterUp ? "UP" : status == kAdapterDown ? "DOWN" : "?";
}

const char* addressOriginText(int origin) {
  static const char* const kTexts[] = {"MANUAL", "DHCP", "WELL_KNOWN", "ANONYMOUS", "LINK_LOCAL", "TEMPORARY", "OTHER"};
  return origin >= 0 && origin <= kOriginOther ? kTexts[origin] : "?";
}

std::string IfAdapterAddress::toString(bool withPrefix) const {
  std::string text;
  if (family == SocketAddress::kFamilyIPv6 && origin == kOriginLinkLocal && adapter != nullptr) {
    const std::string scope = adapter->number < 0 ? adapter->friendlyName : std::to_string(adapter->number);
    text = address.toString(scope.c_str());
  } else {
    text = address.toString();
  }
  if (withPrefix) text += "/" + std::to_string(prefixLength);
  return text;
}

std::vector<std::shared_ptr<IfAdapter>> getIfAdapters(const IfAdapterSource& source) {
  std::vector<std::shared_ptr<IfAdapter>> adapters;
  if (!source) return adapters;
  for (const platform::net::AdapterInfo& info : source()) {
    auto adapter = std::make_shared<IfAdapter>();
    adapter->number = static_cast<int32_t>(info.index);
    adapter->kind = kindOf(info);
    adapter->status = info.up && info.running ? kAdapterUp : kAdapterDown;
    adapter->friendlyName = info.name;
    adapter->description = info.driver;
    for (const platform::net::AdapterAddress& from : info.addresses) {
      if (from.family != AF_INET && from.family != AF_INET6) continue;
      IfAdapterAddress address;
      address.present = true;
      address.origin = originOf(from);
      address.prefixLength = from.prefixLength;
      address.adapter = adapter.get();
      int slot = IfAdapter::kIPv4;
      if (from.family == AF_INET) {
        address.family = SocketAddress::kFamilyIPv4;
        address.address.family = SocketAddress::kFamilyIPv4;
        std::memcpy(address.address.address, from.bytes, 4);
      } else {
        address.family = SocketAddress::kFamilyIPv6;
        address.address.family = SocketAddress::kFamilyIPv6;
        std::memcpy(address.address.address, from.bytes, 16);
        slot = address.origin == kOriginTemporary   ? IfAdapter::kIPv6Temporary
               : address.origin == kOriginLinkLocal ? IfAdapter::kIPv6LinkLocal
                                                    : IfAdapter::kIPv6;
      }
      adapter->addresses[slot] = address;  // a later address of the slot replaces an earlier one
    }
    adapters.push_back(std::move(adapter));
  }
  std::stable_sort(adapters.begin(), adapters.end(), [](const auto& a, const auto& b) {
    return std::tie(a->status, a->kind, a->number) < std::tie(b->status, b->kind, b->number);
  });
  return adapters;
}

}  // namespace brisk::fw::net
