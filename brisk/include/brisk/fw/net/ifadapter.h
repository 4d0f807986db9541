#pragma once

// The machine's network adapters with their addresses, for the boot menu's log and its KRV lines.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/util/udpsocket.h"
#include "platform/net/adapters.h"

namespace brisk::fw::net {

enum IfAdapterKind : int {
  kAdapterEthernet = 0,
  kAdapterPpp = 1,
  kAdapterWifi = 2,
  kAdapterTokenRing = 3,
  kAdapterAtm = 4,
  kAdapterTunnel = 5,
  kAdapterIeee1394 = 6,
  kAdapterLoopback = 7,
  kAdapterOther = 8,
};

enum IfAdapterStatus : int { kAdapterUp = 0, kAdapterDown = 1 };

enum IfAddressOrigin : int {
  kOriginManual = 0,
  kOriginDhcp = 1,
  kOriginWellKnown = 2,
  kOriginAnonymous = 3,
  kOriginLinkLocal = 4,
  kOriginTemporary = 5,
  kOriginOther = 6,
};

// Texts of the tables; "?" for a value outside them.
const char* adapterKindText(int kind);
const char* adapterStatusText(int status);
const char* addressOriginText(int origin);

struct IfAdapter;

// One address slot of an adapter.
struct IfAdapterAddress {
  bool present = false;
  int family = SocketAddress::kFamilyIPv4;  // 0 IPv4, 1 IPv6
  int origin = kOriginOther;
  SocketAddress address;
  int prefixLength = 0;
  const IfAdapter* adapter = nullptr;  // the adapter holding this slot

  // The address ("%scope" after a link-local IPv6 one: the adapter number, or its name when the
  // number is negative), with "/prefix" when asked.
  std::string toString(bool withPrefix) const;
};

struct IfAdapter {
  enum Slot { kIPv4 = 0, kIPv6 = 1, kIPv6Temporary = 2, kIPv6LinkLocal = 3, kSlotCount = 4 };

  IfAdapter() = default;
  IfAdapter(const IfAdapter&) = delete;  // the slots point back at their adapter
  IfAdapter& operator=(const IfAdapter&) = delete;

  int32_t number = 0;  // the system's interface index
  int kind = kAdapterOther;
  int status = kAdapterDown;
  std::string friendlyName;
  std::string description;
  IfAdapterAddress addresses[kSlotCount];
};

// Where the adapters come from: the platform's query unless a test hands its own records.
using IfAdapterSource = std::function<std::vector<platform::net::AdapterInfo>()>;

// The adapter records of the source's interfaces, sorted by status (up first), kind and number.
std::vector<std::shared_ptr<IfAdapter>> getIfAdapters(const IfAdapterSource& source = platform::net::networkAdapters);

}  // namespace brisk::fw::net
