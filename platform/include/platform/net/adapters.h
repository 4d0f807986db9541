#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

// One unicast address of a network adapter.
struct AdapterAddress {
  int family = 0;           // AF_INET or AF_INET6
  uint8_t bytes[16] = {};   // network order; IPv4 in the first four
  int prefixLength = 0;
  uint32_t flags = 0;       // the kernel's IFA_F_* flags of the address (0 when it did not say)
};

// One network interface with what the kernel tells of it.
struct AdapterInfo {
  std::string name;         // the interface name ("eth0")
  std::string driver;       // the device's driver ("e1000e"; empty for virtual interfaces)
  uint32_t index = 0;       // if_nametoindex
  bool up = false;          // IFF_UP
  bool running = false;     // IFF_RUNNING
  int hardwareType = -1;    // /sys/class/net/<name>/type (ARPHRD_*), -1 when unreadable
  bool wireless = false;    // /sys/class/net/<name>/wireless exists
  std::vector<AdapterAddress> addresses;
};

// Every interface of the machine with its IPv4 and IPv6 unicast addresses, in the kernel's order.
// Empty when the interfaces cannot be read.
std::vector<AdapterInfo> networkAdapters();

}  // namespace platform::net
