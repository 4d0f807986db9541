/*
 * Lists the network interfaces of the machine with their state, hardware type, driver and IP
 * addresses. networkAdapters walks the getifaddrs list, in which an interface can occur several
 * times, and folds entries of the same name into one AdapterInfo. That list carries no per-address
 * flags, so addressFlags asks the kernel for them over netlink before the walk, and the two
 * sources are joined on the key that keyOf builds. The remaining details are read from sysfs. When
 * netlink or sysfs gives nothing, the adapter is still listed; only a failing getifaddrs gives an
 * empty result.
 */
#include "platform/net/adapters.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>

namespace platform::net {
namespace {

using AddressKey = std::tuple<uint32_t, int, std::string>;  // index, family, address bytes

AddressKey keyOf(uint32_t index, int family, const void* bytes) {
  const size_t size = family == AF_INET ? 4 : 16;
  return {index, family, std::string(static_cast<const char*>(bytes), size)};
}

// The flags of every address, from one RTM_GETADDR dump. Empty when netlink cannot be asked.
std::map<AddressKey, uint32_t> addressFlags() {
  std::map<AddressKey, uint32_t> flags;
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return flags;
  struct {
    nlmsghdr header;
    ifaddrmsg message;
  } request{};
  // Header plus payload without trailing padding; sendto below sends exactly this many bytes.
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  request.header.nlmsg_type = RTM_GETADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.message.ifa_family = AF_UNSPEC;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    close(fd);
    return flags;
  }
  // Aligned because the bytes are read in place as nlmsghdr. A dump may take several datagrams,
  // each holding whole messages, hence the outer receive loop.
  alignas(nlmsghdr) char buffer[16384];
  bool done = false;
  while (!done) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    // An error ends the dump early; the flags gathered so far are still returned.
    if (got <= 0) break;
    size_t left = static_cast<size_t>(got);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
        // The break leaves only the inner loop. Without `done` the next recv would wait for an
        // answer that never comes, since the dump is over.
        done = true;
        break;
      }
      if (header->nlmsg_type != RTM_NEWADDR) continue;
      auto* message = static_cast<ifaddrmsg*>(NLMSG_DATA(header));
      if (message->ifa_family != AF_INET && message->ifa_family != AF_INET6) continue;
      // The header's flag field has only 8 bits. Where the kernel also sends IFA_FLAGS, its 32-bit
      // value replaces this one, so flags from 0x100 upwards are kept.
      uint32_t value = message->ifa_flags;
      const void* address = nullptr;
      const void* local = nullptr;
      int length = static_cast<int>(IFA_PAYLOAD(header));
      for (auto* attribute = IFA_RTA(message); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == IFA_ADDRESS) address = RTA_DATA(attribute);
        if (attribute->rta_type == IFA_LOCAL) local = RTA_DATA(attribute);
        if (attribute->rta_type == IFA_FLAGS && RTA_PAYLOAD(attribute) >= sizeof(uint32_t))
          std::memcpy(&value, RTA_DATA(attribute), sizeof value);
      }
      // IPv4 names the interface's own address in IFA_LOCAL (IFA_ADDRESS is the peer on a
      // point-to-point link), as getifaddrs does.
      const void* own = local != nullptr ? local : address;
      if (own != nullptr) flags[keyOf(message->ifa_index, message->ifa_family, own)] = value;
    }
  }
  close(fd);
  return flags;
}

int prefixLengthOf(const sockaddr* mask) {
  if (mask == nullptr) return 0;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  if (mask->sa_family == AF_INET) {
    bytes = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(mask)->sin_addr);
    size = 4;
  } else if (mask->sa_family == AF_INET6) {
    bytes = reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr.s6_addr;
    size = 16;
  }
  int bits = 0;
  for (size_t i = 0; i < size; ++i) bits += __builtin_popcount(bytes[i]);
  return bits;
}

std::string sysfsPath(const std::string& name, const char* leaf) { return "/sys/class/net/" + name + "/" + leaf; }

// Gives -1 when the file cannot be opened or does not start with a number.
int readHardwareType(const std::string& name) {
  std::ifstream in(sysfsPath(name, "type"));
  int type = -1;
  if (!(in >> type)) return -1;
  return type;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The driver's name is the last component of the link's target. An interface with no device behind
// it, such as loopback, has no such link and gives an empty string.
std::string readDriver(const std::string& name) {
  char target[PATH_MAX];
  // readlink writes no terminator, so one byte is kept back for it.
  const ssize_t size = readlink(sysfsPath(name, "device/driver").c_str(), target, sizeof target - 1);
  if (size <= 0) return "";
  target[size] = '\0';
  const char* slash = std::strrchr(target, '/');
  return slash != nullptr ? slash + 1 : target;
}

}  // namespace

std::vector<AdapterInfo> networkAdapters() {
  std::vector<AdapterInfo> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  const std::map<AddressKey, uint32_t> flags = addressFlags();
  std::map<std::string, size_t> byName;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    // adapters.size() is the index a new adapter is about to get; for a known name try_emplace
    // ignores it and returns the old slot. The map holds indexes, not pointers, because push_back
    // may move the elements.
    auto [slot, fresh] = byName.try_emplace(entry->ifa_name, adapters.size());
    if (fresh) {
      AdapterInfo info;
      info.name = entry->ifa_name;
      info.index = if_nametoindex(entry->ifa_name);
      info.up = (entry->ifa_flags & IFF_UP) != 0;
      info.running = (entry->ifa_flags & IFF_RUNNING) != 0;
      info.hardwareType = readHardwareType(info.name);
      info.wireless = exists(sysfsPath(info.name, "wireless"));
      info.driver = readDriver(info.name);
      adapters.push_back(std::move(info));
    }
    AdapterInfo& info = adapters[slot->second];
    // Checked only after the adapter was added, so an interface without any address is still
    // listed.
    if (entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    AdapterAddress address;
    address.family = family;
    const void* bytes = family == AF_INET
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr)
                            : static_cast<const void*>(reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr.s6_addr);
    std::memcpy(address.bytes, bytes, family == AF_INET ? 4 : 16);
    address.prefixLength = prefixLengthOf(entry->ifa_netmask);
    // An address the dump did not contain, say one added in between, keeps the default flags.
    if (auto found = flags.find(keyOf(info.index, family, bytes)); found != flags.end()) address.flags = found->second;
    info.addresses.push_back(address);
  }
  freeifaddrs(list);
  return adapters;
}

}  // namespace platform::net
