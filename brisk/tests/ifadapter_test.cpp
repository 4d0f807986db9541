#include <gtest/gtest.h>

#include <linux/if_addr.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "brisk/fw/net/ifadapter.h"

namespace brisk::fw::net {
namespace {

using platform::net::AdapterAddress;
using platform::net::AdapterInfo;

AdapterAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int prefix, uint32_t flags) {
  AdapterAddress address;
  address.family = AF_INET;
  address.bytes[0] = a, address.bytes[1] = b, address.bytes[2] = c, address.bytes[3] = d;
  address.prefixLength = prefix;
  address.flags = flags;
  return address;
}

AdapterAddress v6(std::vector<uint8_t> head, uint8_t last, int prefix, uint32_t flags) {
  AdapterAddress address;
  address.family = AF_INET6;
  for (size_t i = 0; i < head.size(); ++i) address.bytes[i] = head[i];
  address.bytes[15] = last;
  address.prefixLength = prefix;
  address.flags = flags;
  return address;
}

AdapterInfo adapter(std::string name, uint32_t index, int type, bool up = true, bool running = true) {
  AdapterInfo info;
  info.name = std::move(name);
  info.index = index;
  info.hardwareType = type;
  info.up = up;
  info.running = running;
  return info;
}

std::shared_ptr<IfAdapter> only(std::vector<AdapterInfo> infos) {
  auto adapters = getIfAdapters([&] { return infos; });
  EXPECT_EQ(adapters.size(), 1u);
  return adapters.empty() ? nullptr : adapters[0];
}

TEST(IfAdapterTest, KindComesFromTheHardwareType) {
  struct Row {
    int type;
    bool wireless;
    const char* kind;
  };
  const Row rows[] = {
      {1, false, "ETHERNET"}, {1, true, "WIFI"},      {512, false, "PPP"},     {772, false, "LOOPBACK"},
      {768, false, "TUNNEL"}, {769, false, "TUNNEL"}, {776, false, "TUNNEL"},  {778, false, "TUNNEL"},
      {65534, false, "TUNNEL"}, {24, false, "IEEE1394"}, {800, false, "TOKENRING"}, {19, false, "ATM"},
      {32, false, "OTHER"},   {-1, false, "OTHER"},
  };
  for (const Row& row : rows) {
    AdapterInfo info = adapter("if0", 3, row.type);
    info.wireless = row.wireless;
    auto made = only({info});
    ASSERT_TRUE(made);
    EXPECT_STREQ(adapterKindText(made->kind), row.kind) << row.type << " wireless " << row.wireless;
  }
  EXPECT_STREQ(adapterKindText(9), "?");
  EXPECT_STREQ(adapterKindText(-1), "?");
}

TEST(IfAdapterTest, UpNeedsBothUpAndRunning) {
  struct Row {
    bool up, running;
    const char* status;
  };
  for (const Row& row : {Row{true, true, "UP"}, Row{true, false, "DOWN"}, Row{false, true, "DOWN"}, Row{false, false, "DOWN"}}) {
    auto made = only({adapter("eth0", 2, 1, row.up, row.running)});
    ASSERT_TRUE(made);
    EXPECT_STREQ(adapterStatusText(made->status), row.status) << row.up << row.running;
  }
}

TEST(IfAdapterTest, NameIndexAndDriverAreKept) {
  AdapterInfo info = adapter("enp3s0", 7, 1);
  info.driver = "e1000e";
  auto made = only({info});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->number, 7);
  EXPECT_EQ(made->friendlyName, "enp3s0");
  EXPECT_EQ(made->description, "e1000e");
}

TEST(IfAdapterTest, OriginAndSlotComeFromTheAddressFlags) {
  const std::vector<uint8_t> global{0x20, 0x01, 0x0d, 0xb8};
  const std::vector<uint8_t> linkLocal{0xfe, 0x80};
  const std::vector<uint8_t> linkLocalEdge{0xfe, 0xbf};  // still inside fe80::/10
  const std::vector<uint8_t> siteLocal{0xfe, 0xc0};      // outside it
  struct Row {
    AdapterAddress address;
    int slot;
    const char* origin;
    const char* text;
  };
  const Row rows[] = {
      {v4(192, 168, 1, 10, 24, 0), IfAdapter::kIPv4, "DHCP", "192.168.1.10/24"},
      {v4(10, 0, 0, 2, 8, IFA_F_PERMANENT), IfAdapter::kIPv4, "MANUAL", "10.0.0.2/8"},
      {v6(global, 1, 64, 0), IfAdapter::kIPv6, "ANONYMOUS", "2001:db8::1/64"},
      {v6(global, 2, 64, IFA_F_PERMANENT), IfAdapter::kIPv6, "MANUAL", "2001:db8::2/64"},
      {v6(global, 3, 64, IFA_F_TEMPORARY), IfAdapter::kIPv6Temporary, "TEMPORARY", "2001:db8::3/64"},
      {v6(linkLocal, 4, 64, IFA_F_PERMANENT), IfAdapter::kIPv6LinkLocal, "LINK_LOCAL", "fe80::4%12/64"},
      {v6(linkLocalEdge, 5, 64, 0), IfAdapter::kIPv6LinkLocal, "LINK_LOCAL", "febf::5%12/64"},
      {v6(siteLocal, 6, 10, 0), IfAdapter::kIPv6, "ANONYMOUS", "fec0::6/10"},
  };
  for (const Row& row : rows) {
    AdapterInfo info = adapter("eth0", 12, 1);
    info.addresses = {row.address};
    auto made = only({info});
    ASSERT_TRUE(made);
    for (int slot = 0; slot < IfAdapter::kSlotCount; ++slot)
      EXPECT_EQ(made->addresses[slot].present, slot == row.slot) << row.text << " slot " << slot;
    const IfAdapterAddress& address = made->addresses[row.slot];
    EXPECT_STREQ(addressOriginText(address.origin), row.origin) << row.text;
    EXPECT_EQ(address.toString(true), row.text);
    EXPECT_EQ(address.adapter, made.get());
  }
  EXPECT_STREQ(addressOriginText(7), "?");
}

TEST(IfAdapterTest, LinkLocalScopeWithoutPrefixAndLaterAddressesWin) {
  AdapterInfo info = adapter("wlan0", 12, 1);
  info.addresses = {v4(192, 168, 1, 10, 24, 0), v6({0xfe, 0x80}, 1, 64, 0), v4(192, 168, 1, 11, 16, 0)};
  auto made = only({info});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->addresses[IfAdapter::kIPv4].toString(false), "192.168.1.11");
  EXPECT_EQ(made->addresses[IfAdapter::kIPv4].prefixLength, 16);
  EXPECT_EQ(made->addresses[IfAdapter::kIPv6LinkLocal].toString(false), "fe80::1%12");
}

TEST(IfAdapterTest, SortedUpFirstThenByKindAndNumber) {
  std::vector<AdapterInfo> infos = {
      adapter("down-eth", 1, 1, true, false), adapter("lo", 1, 772), adapter("tun0", 9, 65534),
      adapter("eth1", 5, 1),                  adapter("eth0", 2, 1), adapter("ppp0", 3, 512),
  };
  std::vector<std::string> order;
  for (const auto& made : getIfAdapters([&] { return infos; })) order.push_back(made->friendlyName);
  EXPECT_EQ(order, (std::vector<std::string>{"eth0", "eth1", "ppp0", "tun0", "lo", "down-eth"}));
}

TEST(IfAdapterTest, AnEmptyOrMissingSourceGivesNoAdapters) {
  EXPECT_TRUE(getIfAdapters([] { return std::vector<AdapterInfo>{}; }).empty());
  EXPECT_TRUE(getIfAdapters(IfAdapterSource{}).empty());
}

}  // namespace
}  // namespace brisk::fw::net
