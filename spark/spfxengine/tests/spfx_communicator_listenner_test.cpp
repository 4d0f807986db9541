// The editor link's listener: three loopback TCP lines at base + 0, + 1 and + 5, their status texts
// and peer addresses through open, accept, send, receive, close and reset; and the kit's
// communicator running over it with a loopback client on each line.

#include "spark/spfxengine/src/engine/listenner/communicator_listenner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "spark/sprite_particles/src/editor_link.h"
#include "platform/net/socket.h"
#include "platform/os/thread.h"
#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "sprite_particles/allocator.h"
#include "sprite_particles/kit.h"

namespace {

namespace net = platform::net;
using SPFXEngine::CommunicatorListenner;

// A base port whose three line ports are free on the loopback now.
uint16_t spfxCommunicatorFreeBase() {
  // The process id picks the starting base, so test processes running side by side tend to probe
  // different ports: pid 1234 gives 1234 % 400 = 34 and a start of 41000 + 34 * 40 = 42360. The
  // highest start is 41000 + 399 * 40 = 56960, and no base reaches 65000, so neither the step of 7
  // nor the offset of 5 can overflow 16 bits.
  for (uint16_t base = 41000 + uint16_t(::getpid() % 400) * 40; base < 65000; base += 7) {
    bool free = true;
    for (int32_t line = 0; line < 3 && free; ++line) {
      auto probe = net::listenTcp(net::SocketAddress::loopback(CommunicatorListenner::linePort(base, line)));
      free = probe.has_value();
    }
    // The ports were only probed, not reserved, so another process could still take one before the
    // listener opens it.
    if (free) return base;
  }
  // Zero stands for "no base found"; callers must check for it before they create a listener.
  return 0;
}

// TCP completes the connection as soon as the port listens, before the server calls accept. A test
// can therefore connect first and accept afterwards on the same thread without blocking itself.
// The optional is empty when nobody listens.
std::optional<net::Socket> spfxCommunicatorConnect(uint16_t base, int32_t line) {
  return net::connectTcp(net::SocketAddress::loopback(CommunicatorListenner::linePort(base, line)), 2000);
}

// Reads exactly `size` bytes from a client socket; false when the server closed first.
bool spfxCommunicatorReadAll(const net::Socket& socket, void* buffer, size_t size) {
  // The timeout applies to every receive, so a server that stays silent also ends the read with
  // false instead of hanging the test.
  net::setReceiveTimeout(socket, 5000);
  auto* at = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // TCP may hand over fewer bytes than asked for: 5 bytes arriving as 2 and 3 take two passes,
    // with size going 5, 3, 0.
    const ptrdiff_t n = net::receiveSome(socket, at, size);
    if (n <= 0) return false;
    at += n;
    size -= size_t(n);
  }
  return true;
}

// The kit's allocator exists only between SetUp and TearDown, so a test must drop the last
// reference to its listener before it ends.
class SpfxCommunicatorListennerTest : public testing::Test {
protected:
  void SetUp() override {
    sprite_particles::MemoryRecord record;
    record.allocate = spfxHostAllocate;
    record.release = spfxHostRelease;
    ASSERT_TRUE(sprite_particles::setUpAllocator(record));
  }
  void TearDown() override { sprite_particles::releaseAllocator(); }
};

TEST_F(SpfxCommunicatorListennerTest, TheLinesListenAtBasePlusZeroOneAndFiveAndBasesPast65530AreRefused) {
  struct Case {
    uint16_t base;
    uint16_t ports[3];
  };
  // The middle row crosses 32767, where a signed 16-bit port would turn negative. The last row
  // ends exactly at 65535, the largest port.
  for (const Case& c : {Case{40000, {40000, 40001, 40005}}, Case{32767, {32767, 32768, 32772}},
                        Case{65530, {65530, 65531, 65535}}}) {
    for (int32_t line = 0; line < 3; ++line) EXPECT_EQ(CommunicatorListenner::linePort(c.base, line), c.ports[line]);
  }
  // Line numbers run from 0 to 2; outside them the port is 0 and the name is null.
  EXPECT_EQ(CommunicatorListenner::linePort(40000, 3), 0);
  EXPECT_STREQ(CommunicatorListenner::lineName(0), "ConnectionType_Data");
  EXPECT_STREQ(CommunicatorListenner::lineName(1), "ConnectionType_Shader");
  EXPECT_STREQ(CommunicatorListenner::lineName(2), "ConnectionType_Profiler");
  EXPECT_EQ(CommunicatorListenner::lineName(-1), nullptr);

  testing::internal::CaptureStderr();
  // 65531 + 5 is 65536, one more than a port can hold, so create refuses the base as a whole even
  // though its first two lines would fit.
  EXPECT_EQ(CommunicatorListenner::create(65531), nullptr);
  EXPECT_EQ(CommunicatorListenner::create(65535), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("base port 65531 refused"), std::string::npos);
  CommunicatorListenner* highest = CommunicatorListenner::create(65530);
  ASSERT_NE(highest, nullptr);
  EXPECT_EQ(highest->basePort(), 65530);
  EXPECT_EQ(highest->release(), 0);
}

TEST_F(SpfxCommunicatorListennerTest, ALineGoesFromIdleToListeningToConnectedAndBack) {
  const uint16_t base = spfxCommunicatorFreeBase();
  ASSERT_NE(base, 0);
  CommunicatorListenner* listener = CommunicatorListenner::create(base);
  ASSERT_NE(listener, nullptr);
  // The creator holds the first reference. Both addReference and release answer the count after
  // the change, hence 2 and then 1.
  EXPECT_EQ(listener->count(), 1);
  EXPECT_EQ(listener->addReference(), 2);
  EXPECT_EQ(listener->release(), 1);
  for (int32_t line = 0; line < 3; ++line) {
    EXPECT_EQ(listener->statusText(line), "------");
    EXPECT_EQ(listener->peerAddress(line), "xxx.xxx.xxx.xxx");
    EXPECT_FALSE(listener->isConnected(line));
  }
  EXPECT_FALSE(listener->open(3));
  EXPECT_EQ(listener->statusText(3), "");

  const int32_t line = 2;
  ASSERT_TRUE(listener->open(line));
  EXPECT_EQ(listener->statusText(line), "Waiting... [accept]");
  auto client = spfxCommunicatorConnect(base, line);
  ASSERT_TRUE(client.has_value());
  // The client is already waiting in the port's backlog, so this accept returns without another
  // thread's help.
  ASSERT_TRUE(listener->accept(line));
  EXPECT_EQ(listener->statusText(line), "Connected");
  EXPECT_EQ(listener->peerAddress(line), "127.0.0.1");
  EXPECT_TRUE(listener->isConnected(line));

  // Both ways, and a send of nothing answers true.
  ASSERT_TRUE(listener->send(line, "hello", 5));
  EXPECT_TRUE(listener->send(line, nullptr, 0));
  char hello[5];
  ASSERT_TRUE(spfxCommunicatorReadAll(*client, hello, 5));
  EXPECT_EQ(std::string(hello, 5), "hello");
  ASSERT_TRUE(net::sendAll(*client, "abcdef", 6));
  char received[6] = {};
  // The six bytes went out in one send and are taken as 4 and 2: receive fills exactly the size
  // asked for, and the rest stays in the stream for the next call.
  ASSERT_TRUE(listener->receive(line, received, 4));
  ASSERT_TRUE(listener->receive(line, received + 4, 2));
  EXPECT_EQ(std::string(received, 6), "abcdef");

  // The peer leaves: the receive fails, the client is closed and the line listens again.
  client->close();
  char byte;
  EXPECT_FALSE(listener->receive(line, &byte, 1));
  EXPECT_FALSE(listener->isConnected(line));
  EXPECT_EQ(listener->statusText(line), "Waiting... [accept]");
  EXPECT_EQ(listener->peerAddress(line), "0.0.0.0");
  EXPECT_FALSE(listener->send(line, "x", 1));
  // Only the client's socket was closed, so the line takes a new peer through accept alone,
  // without a second open.
  auto again = spfxCommunicatorConnect(base, line);
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE(listener->accept(line));
  EXPECT_EQ(listener->statusText(line), "Connected");

  // Reset closes both sockets: the client sees its end, and nobody listens any more.
  listener->resetLine(line);
  EXPECT_EQ(listener->statusText(line), "------");
  EXPECT_EQ(listener->peerAddress(line), "0.0.0.0");
  EXPECT_FALSE(listener->isConnected(line));
  // The read ends with false because the server's side of the connection is gone; no byte was ever
  // sent on it.
  EXPECT_FALSE(spfxCommunicatorReadAll(*again, &byte, 1));
  EXPECT_FALSE(spfxCommunicatorConnect(base, line).has_value());
  // Accept does not open a line by itself. After a reset there is no listening socket, which shows
  // as EBADF in the status until open is called again.
  EXPECT_FALSE(listener->accept(line));
  EXPECT_EQ(listener->statusText(line), "ERROR in [accept] " + std::to_string(EBADF));

  // A line that never opened only has its texts reset.
  listener->resetLine(0);
  EXPECT_EQ(listener->statusText(0), "------");
  EXPECT_EQ(listener->peerAddress(0), "0.0.0.0");
  EXPECT_EQ(listener->release(), 0);
}

TEST_F(SpfxCommunicatorListennerTest, OpenOnAPortInUseFailsInBindAndSaysSoOnStandardError) {
  const uint16_t base = spfxCommunicatorFreeBase();
  ASSERT_NE(base, 0);
  auto taken = net::listenTcp(net::SocketAddress::loopback(CommunicatorListenner::linePort(base, 1)));
  ASSERT_TRUE(taken.has_value());
  CommunicatorListenner* listener = CommunicatorListenner::create(base);
  ASSERT_NE(listener, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(listener->open(1));
  const std::string err = testing::internal::GetCapturedStderr();
  // The bind status ends with a line break, unlike the accept status in the other tests.
  EXPECT_EQ(listener->statusText(1), "ERROR in [bind] " + std::to_string(EADDRINUSE) + "\n");
  EXPECT_NE(err.find(std::string("bind: ") + std::strerror(EADDRINUSE)), std::string::npos) << err;
  EXPECT_FALSE(listener->isConnected(1));
  EXPECT_FALSE(listener->accept(1));
  // The other lines are not touched by it.
  EXPECT_TRUE(listener->open(0));
  EXPECT_EQ(listener->release(), 0);
}

TEST_F(SpfxCommunicatorListennerTest, TheLinesListenOnTheLoopbackOnly) {
  const uint16_t base = spfxCommunicatorFreeBase();
  ASSERT_NE(base, 0);
  CommunicatorListenner* listener = CommunicatorListenner::create(base);
  ASSERT_NE(listener, nullptr);
  ASSERT_TRUE(listener->open(0));
  // Any other address of this machine finds no listener on the port.
  for (const net::InterfaceAddress& address : net::interfaceAddresses()) {
    if (address.family != AF_INET || address.loopback) continue;
    SCOPED_TRACE(address.address);
    auto to = net::SocketAddress::resolve(address.address, base);
    ASSERT_TRUE(to.has_value());
    EXPECT_FALSE(net::connectTcp(*to, 1000).has_value());
  }
  // A loopback client still gets in, so the refusals above come from the address and not from a
  // line that had stopped listening.
  EXPECT_TRUE(spfxCommunicatorConnect(base, 0).has_value());
  EXPECT_EQ(listener->release(), 0);
}

TEST_F(SpfxCommunicatorListennerTest, AnInterruptedLineGivesUpItsWaitAndRefusesUntilReset) {
  const uint16_t base = spfxCommunicatorFreeBase();
  ASSERT_NE(base, 0);
  CommunicatorListenner* listener = CommunicatorListenner::create(base);
  ASSERT_NE(listener, nullptr);
  ASSERT_TRUE(listener->open(0));
  // -1 means accept has not returned yet, 0 that it gave up and 1 that it took a peer.
  std::atomic<int> answer{-1};
  std::thread waiting([&] { answer = listener->accept(0) ? 1 : 0; });
  // The pause gives the thread time to reach its blocking accept, so the interrupt meets a line
  // that is really waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(answer, -1);  // still waiting for a peer
  listener->interruptLine(0);
  waiting.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(listener->statusText(0), "ERROR in [accept] " + std::to_string(EINTR));
  // The interruption outlasts the accept it ended: open keeps failing until resetLine clears it.
  EXPECT_FALSE(listener->open(0));
  listener->resetLine(0);
  EXPECT_TRUE(listener->open(0));
  EXPECT_EQ(listener->release(), 0);
}

// The kit's communicator over the listener: a loopback client on each of the three lines.
TEST_F(SpfxCommunicatorListennerTest, TheKitsCommunicatorServesALoopbackClientOnEachLine) {
  const uint16_t base = spfxCommunicatorFreeBase();
  ASSERT_NE(base, 0);
  CommunicatorListenner* listener = CommunicatorListenner::create(base);
  ASSERT_NE(listener, nullptr);
  sprite_particles::EditorLinkRecord record;
  record.listener = listener;
  ASSERT_TRUE(sprite_particles::startCommunicator(record));
  // The communicator holds its own reference beside the test's, so the listener outlives whichever
  // of the two lets go first.
  EXPECT_EQ(listener->count(), 2);

  // The lines' threads open their lines; connect to each once it listens.
  auto connectWhenListening = [&](int32_t line) {
    std::optional<net::Socket> socket;
    // Up to 200 tries with pauses of 10 ms give a line's thread about two seconds to open its
    // port; a refused connection just means it has not got there yet.
    for (int tries = 0; tries < 200 && !socket; ++tries) {
      socket = spfxCommunicatorConnect(base, line);
      if (!socket) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return socket;
  };
  auto data = connectWhenListening(0);
  auto shader = connectWhenListening(1);
  auto profiler = connectWhenListening(2);
  ASSERT_TRUE(data && shader && profiler);

  // A data frame arrives queued, whole.
  std::vector<uint8_t> effect(100000);
  // The values wrap at 256, so byte 37 is 259 - 256 = 3. The changing pattern makes lost or
  // shifted bytes show up in the comparison.
  for (size_t i = 0; i < effect.size(); ++i) effect[i] = uint8_t(i * 7);
  const std::vector<uint8_t> frame = sprite_particles::writeEditorFrame("smoke", effect);
  ASSERT_TRUE(net::sendAll(*data, frame.data(), frame.size()));
  std::vector<sprite_particles::EditorReplacement> taken;
  // The frame is read on the line's own thread, so the test polls. Taking empties the queue, and
  // the loop must stop at the first result or it would overwrite it.
  for (int tries = 0; tries < 300 && taken.empty(); ++tries) {
    taken = sprite_particles::takeEditorReplacements();
    if (taken.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].name, "smoke");
  EXPECT_EQ(taken[0].bytes, effect);

  // The other lines take what they are sent.
  ASSERT_TRUE(net::sendAll(*shader, "shader", 6));
  ASSERT_TRUE(net::sendAll(*profiler, "profile", 7));

  // A frame announcing more than 16 MiB is refused and the connection closed; the line accepts the
  // next client.
  const uint8_t oversized[] = {1, 0, 0, 0, 'a', 1, 0, 0, 1};
  testing::internal::CaptureStderr();
  ASSERT_TRUE(net::sendAll(*data, oversized, sizeof oversized));
  char byte;
  EXPECT_FALSE(spfxCommunicatorReadAll(*data, &byte, 1));
  // The client may see its connection close before the line's thread has finished with it, so the
  // test waits for the status before it ends the capture and connects again.
  for (int tries = 0; tries < 200 && listener->statusText(0) != "Server Running"; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("data of 16777217 bytes (at most 16777216)"),
            std::string::npos);
  EXPECT_TRUE(sprite_particles::takeEditorReplacements().empty());
  auto next = connectWhenListening(0);
  ASSERT_TRUE(next.has_value());
  const std::vector<uint8_t> small = sprite_particles::writeEditorFrame("spark", std::vector<uint8_t>{1, 2, 3});
  ASSERT_TRUE(net::sendAll(*next, small.data(), small.size()));
  // Without this the earlier "smoke" entry would end the next loop at once and be taken for the
  // new frame.
  taken.clear();
  for (int tries = 0; tries < 300 && taken.empty(); ++tries) {
    taken = sprite_particles::takeEditorReplacements();
    if (taken.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].name, "spark");

  // Stopping ends the lines with clients still connected, resets them and drops the reference.
  sprite_particles::stopCommunicator();
  EXPECT_EQ(listener->count(), 1);
  for (int32_t line = 0; line < 3; ++line) EXPECT_EQ(listener->statusText(line), "------") << line;
  // This client never closed its socket, so the end it sees comes from the stop.
  EXPECT_FALSE(spfxCommunicatorReadAll(*shader, &byte, 1));
  EXPECT_FALSE(spfxCommunicatorConnect(base, 0).has_value());
  EXPECT_EQ(listener->release(), 0);
}

}  // namespace
