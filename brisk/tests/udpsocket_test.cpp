#include "brisk/fw/util/udpsocket.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace brisk::fw {
namespace {

SocketAddress ipv6(std::array<unsigned, 8> groups) {
  SocketAddress address;
  address.family = SocketAddress::kFamilyIPv6;
  for (int i = 0; i < 8; ++i) {
    address.address[2 * i] = uint8_t(groups[size_t(i)] >> 8);
    address.address[2 * i + 1] = uint8_t(groups[size_t(i)]);
  }
  return address;
}

TEST(SocketAddress, TextOfEveryFamily) {
  struct Row {
    SocketAddress address;
    const char* scope;
    const char* text;
  };
  SocketAddress v4;
  v4.family = SocketAddress::kFamilyIPv4;
  const uint8_t bytes[4] = {192, 168, 0, 255};
  std::memcpy(v4.address, bytes, 4);
  const Row rows[] = {
      {SocketAddress{}, nullptr, ""},
      {v4, nullptr, "192.168.0.255"},
      {ipv6({0xfe80, 0, 0, 0, 1, 2, 3, 4}), nullptr, "fe80::1:2:3:4"},
      {ipv6({0, 0, 0, 0, 0, 0, 0, 1}), nullptr, "::1"},
      {ipv6({1, 0, 0, 0, 0, 0, 0, 0}), nullptr, "1::"},
      {ipv6({0, 0, 0, 0, 0, 0, 0, 0}), nullptr, "::"},
      {ipv6({1, 0, 2, 3, 4, 5, 6, 7}), nullptr, "1:0:2:3:4:5:6:7"},  // one zero group stays
      {ipv6({1, 0, 0, 2, 0, 0, 3, 4}), nullptr, "1::2:0:0:3:4"},      // first of equal runs
      {ipv6({1, 0, 0, 2, 0, 0, 0, 4}), nullptr, "1:0:0:2::4"},        // longest run
      {ipv6({0, 0, 0, 0, 0, 0xffff, 0x7f00, 1}), nullptr, "::ffff:7f00:1"},
      {ipv6({0x2001, 0xdb8, 0xabcd, 0x12, 0, 0, 0, 0xff}), nullptr, "2001:db8:abcd:12::ff"},
      {ipv6({0xfe80, 0, 0, 0, 0xa, 0xb, 0xc, 0xd}), "eth0", "fe80::a:b:c:d%eth0"},
      {ipv6({0xfe80, 0, 0, 0, 0xa, 0xb, 0xc, 0xd}), "", "fe80::a:b:c:d"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.address.toString(row.scope), row.text);
}

TEST(SocketAddress, ResolvesNumericAddressesOfBothFamilies) {
  SocketAddress address;
  ASSERT_EQ(gethostbyname_l("127.0.0.1", &address), 0);
  EXPECT_EQ(address.family, SocketAddress::kFamilyIPv4);
  EXPECT_EQ(address.toString(), "127.0.0.1");
  ASSERT_EQ(gethostbyname_l("::1", &address), 0);
  EXPECT_EQ(address.family, SocketAddress::kFamilyIPv6);
  EXPECT_EQ(address.toString(), "::1");
  EXPECT_LT(gethostbyname_l("no-such-host.invalid", &address), 0);
}

// A bound loopback pair: `receiver` listens on `port`.
class UdpPair : public ::testing::Test {
 protected:
  void SetUp() override {
    receiver = createsocket_l(false);
    sender = createsocket_l(false);
    ASSERT_GE(receiver, 0);
    ASSERT_GE(sender, 0);
    ASSERT_EQ(bind_l(receiver, 0), 0);
    ASSERT_EQ(bind_l(sender, 0), 0);
    SocketAddress local;
    ASSERT_EQ(getsockname_l(receiver, &local, &port), 0);
    ASSERT_GT(port, 0);
    ASSERT_EQ(gethostbyname_l("127.0.0.1", &loopback), 0);
  }
  void TearDown() override {
    closesocket_l(receiver);
    closesocket_l(sender);
  }

  int receiver = -1;
  int sender = -1;
  int port = 0;
  SocketAddress loopback;
};

TEST_F(UdpPair, DatagramArrivesWithItsSender) {
  ASSERT_EQ(sendto_l(sender, "hello", 5, loopback, port), 5);
  ASSERT_EQ(waitRecv_l(receiver), 0);
  std::vector<char> buffer(kMaxDatagramBytes);
  SocketAddress from;
  int fromPort = -1;
  ASSERT_EQ(recvfrom_l(receiver, buffer.data(), &from, &fromPort), 5);
  EXPECT_EQ(std::string(buffer.data(), 5), "hello");
  EXPECT_EQ(from.toString(), "127.0.0.1");
  SocketAddress senderLocal;
  int senderPort = 0;
  ASSERT_EQ(getsockname_l(sender, &senderLocal, &senderPort), 0);
  EXPECT_EQ(fromPort, senderPort);
}

TEST_F(UdpPair, DatagramSizeLimit) {
  std::vector<char> payload(kMaxDatagramBytes + 1, 'x');
  std::vector<char> buffer(kMaxDatagramBytes);
  SocketAddress from;
  int fromPort = 0;
  ASSERT_EQ(sendto_l(sender, payload.data(), int(payload.size()), loopback, port), int(payload.size()));
  ASSERT_EQ(waitRecv_l(receiver), 0);
  EXPECT_EQ(recvfrom_l(receiver, buffer.data(), &from, &fromPort), kErrorMessageTooLong);
  EXPECT_EQ(from.family, SocketAddress::kFamilyNone);
  // The oversized datagram is gone; the next one of the full size arrives whole.
  ASSERT_EQ(sendto_l(sender, payload.data(), int(kMaxDatagramBytes), loopback, port), int(kMaxDatagramBytes));
  ASSERT_EQ(waitRecv_l(receiver), 0);
  EXPECT_EQ(recvfrom_l(receiver, buffer.data(), &from, &fromPort), int(kMaxDatagramBytes));
}

TEST_F(UdpPair, AddressOfFamilyNoneSendsNothing) {
  EXPECT_EQ(sendto_l(sender, "x", 1, SocketAddress{}, port), -1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waitRecv_l(receiver), kErrorWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST(UdpSocket, InvalidSocketIsRefused) {
  SocketAddress address;
  address.family = SocketAddress::kFamilyIPv4;
  int port = 0;
  char buffer[kMaxDatagramBytes];
  EXPECT_EQ(bind_l(-1, 0), kErrorInvalidSocket);
  EXPECT_EQ(getsockname_l(-1, &address, &port), kErrorInvalidSocket);
  EXPECT_EQ(sendto_l(-1, "x", 1, address, 1), kErrorInvalidSocket);
  EXPECT_EQ(waitRecv_l(-1), kErrorInvalidSocket);
  EXPECT_EQ(recvfrom_l(-1, buffer, &address, &port), kErrorInvalidSocket);
  EXPECT_EQ(address.family, SocketAddress::kFamilyNone);
}

TEST(UdpSocket, IPv6AddressOnIPv4SocketGivesTheMappedError) {
  int socket = createsocket_l(false);
  ASSERT_GE(socket, 0);
  SocketAddress address;
  ASSERT_EQ(gethostbyname_l("::1", &address), 0);
  EXPECT_EQ(sendto_l(socket, "x", 1, address, 9), -11002);  // address family not supported
  closesocket_l(socket);
}

}  // namespace
}  // namespace brisk::fw
