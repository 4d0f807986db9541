/*
 * Runs the socket functions against the real network stack, almost entirely over loopback, and
 * checks the results that callers must tell apart. Listeners ask for port 0 and read back the port
 * the system chose, so tests do not depend on a fixed number. TCP tests connect a client, accept
 * its peer and then use the pair; others cover datagrams, address parsing and the machine's
 * interfaces. In the receive functions a positive result is a byte count, 0 is a closed peer and a
 * negative result means that no data was received.
 */
#include "platform/net/socket.h"
#include "platform/net/adapters.h"

#include <linux/if_addr.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace net = platform::net;

// A listener on a free loopback port.
struct Listener {
  net::Socket socket;
  uint16_t port = 0;
  // On failure the constructor returns early and port stays 0, which is what tests compare
  // against.
  Listener() {
    auto listening = net::listenTcp(net::SocketAddress::loopback(0));
    if (!listening) return;
    // The request named port 0, so the real number is known only by asking the bound socket. It is
    // read before the socket is moved away.
    port = net::localAddress(*listening)->port();
    socket = std::move(*listening);
  }
};

TEST(Socket, TcpRoundTripOverLoopback) {
  Listener listener;
  ASSERT_NE(listener.port, 0);
  // The thread uses the listener by reference, so it is joined before the test ends. An ASSERT in
  // here leaves only the lambda, not the test.
  std::thread server([&] {
    net::SocketAddress peer;
    auto connection = net::acceptConnection(listener.socket, 5000, &peer);
    ASSERT_TRUE(connection.has_value());
    EXPECT_TRUE(peer.isLoopback());
    char buffer[64];
    ptrdiff_t n = net::receiveSome(*connection, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    std::string reply = "echo:" + std::string(buffer, size_t(n));
    EXPECT_TRUE(net::sendAll(*connection, reply.data(), reply.size()));
  });
  // It does not matter whether the server thread is already accepting: the listener exists, so the
  // system queues the connection.
  auto client = net::connectTcp(net::SocketAddress::loopback(listener.port), 5000);
  ASSERT_TRUE(client.has_value());
  ASSERT_TRUE(net::sendAll(*client, "ping", 4));
  // TCP keeps no message borders and the reply may come in pieces, so they are collected until the
  // server's connection closes at the end of its lambda.
  std::string received;
  char buffer[64];
  ptrdiff_t n;
  while ((n = net::receiveSome(*client, buffer, sizeof buffer)) > 0) received.append(buffer, size_t(n));
  server.join();
  EXPECT_EQ(received, "echo:ping");
}

TEST(Socket, TakenPortIsRefused) {
  Listener first;
  ASSERT_NE(first.port, 0);
  EXPECT_FALSE(net::listenTcp(net::SocketAddress::loopback(first.port)).has_value());
}

TEST(Socket, ListeningStepByStepTellsWhichStepFailed) {
  Listener first;
  std::optional<net::Socket> second = net::openTcp();
  ASSERT_TRUE(second.has_value());
  // Cleared so that the check below cannot be met by an older error.
  errno = 0;
  EXPECT_FALSE(net::bindTo(*second, net::SocketAddress::loopback(first.port)));
  EXPECT_EQ(errno, EADDRINUSE);

  std::optional<net::Socket> third = net::openTcp();
  ASSERT_TRUE(third.has_value());
  ASSERT_TRUE(net::bindTo(*third, net::SocketAddress::loopback(0)));
  // Binding only reserves the address; connections are taken from this step on.
  ASSERT_TRUE(net::startListening(*third, SOMAXCONN));
  const uint16_t port = net::localAddress(*third)->port();
  auto client = net::connectTcp(net::SocketAddress::loopback(port), 2000);
  ASSERT_TRUE(client.has_value());
  auto accepted = net::acceptConnection(*third, 2000);
  ASSERT_TRUE(accepted.has_value());
  // Shutting both ways down ends the peer's reads at once.
  net::shutdownBoth(*accepted);
  char byte;
  // 0 is the end of the stream, not an error, although the accepted socket object still exists.
  EXPECT_EQ(net::receiveSome(*client, &byte, 1), 0);
  EXPECT_FALSE(net::openTcp(-1).has_value());
}

TEST(Socket, SendingToAClosedPeerFailsWithoutSignal) {
  Listener listener;
  auto client = net::connectTcp(net::SocketAddress::loopback(listener.port), 5000);
  ASSERT_TRUE(client.has_value());
  auto accepted = net::acceptConnection(listener.socket, 5000);
  ASSERT_TRUE(accepted.has_value());
  accepted->close();
  // The first send may still be taken; a later one meets the reset. No SIGPIPE ends the test.
  std::string block(65536, 'x');
  bool failed = false;
  // Stops at the first failed send. The limit of 100 blocks, about 6.5 MB, keeps the test finite
  // if no send fails.
  for (int i = 0; i < 100 && !failed; ++i) failed = !net::sendAll(*client, block.data(), block.size());
  EXPECT_TRUE(failed);
}

TEST(Socket, ReceiveTimeoutAndPoll) {
  Listener listener;
  auto client = net::connectTcp(net::SocketAddress::loopback(listener.port), 5000);
  ASSERT_TRUE(client.has_value());
  auto accepted = net::acceptConnection(listener.socket, 5000);
  ASSERT_TRUE(accepted.has_value());
  // 0 says that the time ran out with nothing to read.
  EXPECT_EQ(net::waitReadable(*accepted, 10), 0);
  ASSERT_TRUE(net::setReceiveTimeout(*accepted, 20));
  char byte;
  // A time-out gives -1 so that it cannot be taken for a closed peer, which gives 0.
  EXPECT_EQ(net::receiveSome(*accepted, &byte, 1), -1) << "timed out";
  ASSERT_TRUE(net::sendAll(*client, "z", 1));
  // Waiting first makes sure the byte has arrived, since the short receive timeout is still set on
  // this socket.
  EXPECT_EQ(net::waitReadable(*accepted, 5000), 1);
  EXPECT_EQ(net::receiveSome(*accepted, &byte, 1), 1);
  EXPECT_EQ(byte, 'z');
  EXPECT_FALSE(net::acceptConnection(listener.socket, 10).has_value()) << "no one else is waiting";
}

// A thread waiting for a datagram on an unconnected socket wakes when receiving is shut down,
// instead of waiting out its time; nothing is received afterwards.
TEST(Socket, ShuttingDownReceivingWakesADatagramWaiter) {
  auto socket = net::openUdp();
  ASSERT_TRUE(socket.has_value());
  ASSERT_TRUE(net::bindWildcard(*socket, 0));
  // A value the test does not expect, so a wait that never stored its result would show. The
  // thread writes it and the test reads it only after the join, so the two never touch it
  // together.
  int waited = -2;
  std::thread waiter([&] { waited = net::waitReadableOrError(*socket, 60000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // inside the wait, most likely; a shut socket stays readable anyway
  net::shutdownReceiving(*socket);
  waiter.join();
  EXPECT_EQ(waited, 1) << "woken as readable, not timed out";
  char byte;
  net::SocketAddress from;
  // Either 0 or an error will do; what matters is that no datagram is delivered.
  EXPECT_LE(net::receiveDatagram(*socket, &byte, 1, &from), 0);
}

// Many sockets watched at once: only those with data or a closed peer are ready, and a receive that
// does not wait tells "nothing yet" from "closed".
TEST(Socket, WaitOnManyAndReceiveWithoutWaiting) {
  Listener listener;
  std::vector<net::Socket> clients, accepted;
  for (int i = 0; i < 3; ++i) {
    auto client = net::connectTcp(net::SocketAddress::loopback(listener.port), 5000);
    ASSERT_TRUE(client.has_value());
    auto server = net::acceptConnection(listener.socket, 5000);
    ASSERT_TRUE(server.has_value());
    // Both vectors grow together, so clients[i] is the other end of accepted[i].
    clients.push_back(std::move(*client));
    accepted.push_back(std::move(*server));
  }
  // Taken only after the vectors are complete, because growing a vector moves its elements and
  // would leave these pointers dangling.
  const net::Socket* watched[3] = {&accepted[0], &accepted[1], &accepted[2]};
  // Starts as true to show that the call also clears the entries that are not ready.
  bool ready[3] = {true, true, true};
  EXPECT_EQ(net::waitReadableAny(watched, 3, ready, 10), 0);
  EXPECT_FALSE(ready[0] || ready[1] || ready[2]);
  char byte = 0;
  // -2 is "nothing yet"; below, the same call gives 1 for a received byte and 0 for a closed peer.
  EXPECT_EQ(net::receiveWaiting(accepted[0], &byte, 1), -2) << "nothing has arrived";
  ASSERT_TRUE(net::sendAll(clients[1], "q", 1));
  clients[2].close();
  // The byte and the close may become visible at different moments, so the wait is repeated until
  // one call reports both. Nothing is read in between, so a socket that is ready stays ready.
  for (int i = 0; i < 100 && !(ready[1] && ready[2]); ++i) ASSERT_GE(net::waitReadableAny(watched, 3, ready, 50), 0);
  EXPECT_FALSE(ready[0]);
  EXPECT_TRUE(ready[1]);
  EXPECT_TRUE(ready[2]);
  EXPECT_EQ(net::receiveWaiting(accepted[1], &byte, 1), 1);
  EXPECT_EQ(byte, 'q');
  EXPECT_EQ(net::receiveWaiting(accepted[2], &byte, 1), 0) << "closed";
}

// A send that never waits: what the system takes at once, -1 once the peer's buffers are full (rather
// than waiting for the peer to read) and -1 for a peer that has reset the connection.
TEST(Socket, SendWithoutWaiting) {
  Listener listener;
  auto client = net::connectTcp(net::SocketAddress::loopback(listener.port), 5000);
  ASSERT_TRUE(client.has_value());
  auto server = net::acceptConnection(listener.socket, 5000);
  ASSERT_TRUE(server.has_value());
  EXPECT_EQ(net::sendWaiting(*server, "ab", 2), 2);
  char got[2] = {};
  ASSERT_EQ(net::receiveSome(*client, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "ab");
  const std::string piece(65536, 'x');
  ptrdiff_t last = 0;
  // The client no longer reads, so the buffers fill up. A call that takes only part of the piece
  // still returns a positive count and the loop goes on; only -1 ends it early.
  for (int i = 0; i < 10000 && last >= 0; ++i) last = net::sendWaiting(*server, piece.data(), piece.size());
  EXPECT_EQ(last, -1) << "full";

  auto other = net::connectTcp(net::SocketAddress::loopback(listener.port), 5000);
  ASSERT_TRUE(other.has_value());
  auto gone = net::acceptConnection(listener.socket, 5000);
  ASSERT_TRUE(gone.has_value());
  // Lingering switched on with a time of zero makes close drop the connection with a reset instead
  // of ending it in order.
  const linger abort{1, 0};
  ASSERT_EQ(setsockopt(other->fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  other->close();
  // A reset also makes the socket readable, so this wait makes sure it has arrived before the send
  // is tried.
  ASSERT_EQ(net::waitReadable(*gone, 5000), 1);
  EXPECT_EQ(net::sendWaiting(*gone, "ab", 2), -1) << "reset";
}

TEST(Socket, ConnectToAClosedPortFails) {
  uint16_t port;
  {
    // Lives only for this block: the system picks a free port, and once the listener is gone
    // nobody listens there.
    Listener gone;
    port = gone.port;
  }
  EXPECT_FALSE(net::connectTcp(net::SocketAddress::loopback(port), 2000).has_value());
}

TEST(Socket, UdpDatagramArrives) {
  auto receiver = net::openUdp();
  ASSERT_TRUE(receiver.has_value());
  net::SocketAddress here = net::SocketAddress::loopback(0);
  // The structure is passed as raw storage with its own length, as bind needs the size that fits
  // the address family.
  ASSERT_EQ(bind(receiver->fd(), reinterpret_cast<const sockaddr*>(&here.storage), here.length), 0);
  uint16_t port = net::localAddress(*receiver)->port();
  auto sender = net::openUdp();
  ASSERT_TRUE(sender.has_value());
  ASSERT_TRUE(net::sendDatagram(*sender, net::SocketAddress::loopback(port), "record", 6));
  ASSERT_EQ(net::waitReadable(*receiver, 5000), 1);
  char buffer[16];
  // A datagram is received whole, so one call gives all 6 bytes although the buffer has room for
  // 16.
  EXPECT_EQ(net::receiveSome(*receiver, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "record");
}

TEST(Socket, AddressesResolveAndClassify) {
  struct {
    const char* host;
    bool loopback;
    const char* text;
  } table[] = {{"127.0.0.1", true, "127.0.0.1"},
               {"127.8.9.10", true, "127.8.9.10"},
               {"::1", true, "::1"},
               {"::ffff:127.0.0.1", true, "::ffff:127.0.0.1"},
               {"10.1.2.3", false, "10.1.2.3"},
               {"::ffff:10.0.0.1", false, "::ffff:10.0.0.1"}};
  for (const auto& row : table) {
    auto address = net::SocketAddress::resolve(row.host, 4000);
    ASSERT_TRUE(address.has_value()) << row.host;
    EXPECT_EQ(address->isLoopback(), row.loopback) << row.host;
    EXPECT_EQ(address->hostText(), row.text);
    EXPECT_EQ(address->port(), 4000);
  }
  EXPECT_FALSE(net::SocketAddress::resolve("", 1).has_value());
  auto local = net::SocketAddress::resolve("localhost", 80);
  ASSERT_TRUE(local.has_value());
  EXPECT_TRUE(local->isLoopback());
}

TEST(Socket, InterfacesIncludeLoopback) {
  auto interfaces = net::interfaceAddresses();
  EXPECT_TRUE(std::any_of(interfaces.begin(), interfaces.end(), [](const net::InterfaceAddress& a) {
    return a.loopback && a.up && a.family == AF_INET && a.address == "127.0.0.1";
  }));
}

TEST(Socket, AdaptersNameTheLoopbackWithItsKernelFacts) {
  auto adapters = net::networkAdapters();
  // Found by its hardware type rather than by name; the name is then checked through the index the
  // kernel gives for it.
  auto lo = std::find_if(adapters.begin(), adapters.end(), [](const net::AdapterInfo& a) { return a.hardwareType == 772; });
  ASSERT_NE(lo, adapters.end());
  EXPECT_EQ(lo->index, if_nametoindex(lo->name.c_str()));
  EXPECT_TRUE(lo->up && lo->running);
  EXPECT_FALSE(lo->wireless);
  EXPECT_EQ(lo->driver, "") << "a virtual interface has no device";
  auto v4 = std::find_if(lo->addresses.begin(), lo->addresses.end(), [](const net::AdapterAddress& a) { return a.family == AF_INET; });
  ASSERT_NE(v4, lo->addresses.end());
  // The bytes are in network order, so 127 comes first. Only the first four are compared, as an
  // IPv4 address has no more.
  EXPECT_EQ(std::vector<int>(v4->bytes, v4->bytes + 4), (std::vector<int>{127, 0, 0, 1}));
  EXPECT_EQ(v4->prefixLength, 8);
  EXPECT_NE(v4->flags & IFA_F_PERMANENT, 0u) << "the kernel's flags joined from the address dump";
}

}  // namespace
