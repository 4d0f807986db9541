#include "brisk/fw/debug/vadelmanager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <set>

#include "platform/net/socket.h"
#include "platform/os/clock.h"
#include "brisk/tests/vadel_fixture.h"

namespace brisk::fw::testing {
namespace {

using debug::VadelManager;
using debug::VadelPacket;
using Kind = VadelManager::LinkKind;

// Polls `done` every millisecond until it holds or `milliseconds` pass.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000) {
  // The steady clock keeps the limit right when the wall clock is set during a test. The condition
  // is looked at before the deadline, so one that already holds succeeds even with a limit of 0.
  // Nothing here updates a link, which `LowerSequenceEmptiesTheReceivedList` depends on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Counts datagrams, not distinct requests: a request sent three times under one sequence number
// counts as 3.
int countNamed(const std::vector<KrvStandin::Datagram>& datagrams, const std::string& name) {
  int count = 0;
  for (const auto& d : datagrams) count += d.name == name ? 1 : 0;
  return count;
}

TEST_F(VadelLinkTest, HandshakeRunsAcrossTheFlushPortsThroughEveryConnectState) {
  krv_.setAnsweringFlushPorts(1);  // only base + 0
  VadelManager link;
  std::set<int> states;
  // 1 is also the result when nothing was started, so it alone does not mean connected; the state,
  // still 0, tells the two apart.
  EXPECT_EQ(link.connect("", kSerial), 1);  // an empty host name starts nothing
  EXPECT_EQ(link.hostState(), 0);
  ASSERT_TRUE(pump(link, [&] {
    // The state is sampled on both sides of `connect`, because a state entered by the call and one
    // entered between two calls both have to end up in the set.
    states.insert(link.hostState());
    const int connected = link.connect("127.0.0.1", kSerial);
    states.insert(link.hostState());
    return connected == 1;
  }));
  EXPECT_EQ(states, (std::set<int>{0, 1, 2, 3, 4}));
  const std::vector<int> flushes = krv_.flushArrivals();
  const int base = krv_.basePort();
  ASSERT_GE(flushes.size(), 4u);
  // The search starts at base + 2 and comes to base last, so with only base answering, all four
  // ports have to be tried before the handshake can go on. More flushes may follow, hence only the
  // first four are compared.
  EXPECT_EQ(std::vector<int>(flushes.begin(), flushes.begin() + 4), (std::vector<int>{base + 2, base + 4, base + 6, base}));
  EXPECT_EQ(krv_.packetPort(), base);
  // The log port is the one right above the packet port that answered.
  EXPECT_EQ(link.logPort(), base + 1);
  EXPECT_EQ(link.serial(), kSerial);
  EXPECT_EQ(countNamed(krv_.hostRequests(), "_connected"), 1);
  EXPECT_TRUE(logHas("[vadel] connected."));
  closeLink(link);
}

TEST_F(VadelLinkTest, LogLinesReachTheLogPortWithTheirCounterOnlyAfterTheHandshake) {
  VadelManager link;
  // Sent before the handshake, this line is dropped and uses up no number: the first line to
  // arrive below is still 0001.
  link.sendLog("too early");
  ASSERT_TRUE(connectHost(link));
  link.sendLog("first");
  link.sendLog("second \xE3\x81\x82");
  ASSERT_TRUE(pump(link, [&] { return krv_.logLines().size() >= 2; }));
  // The counter is four digits wide and starts at 1. The three bytes of the UTF-8 character must
  // come through unchanged.
  EXPECT_EQ(krv_.logLines(), (std::vector<std::string>{"[0001] first", "[0002] second \xE3\x81\x82"}));
  closeLink(link);
}

TEST_F(VadelLinkTest, PingsGoBothWaysAndADuplicateIsAnsweredOnceWithTheStoredReply) {
  VadelManager link;
  ASSERT_TRUE(connectHost(link));
  // Frame time drives the game's pings: one a second.
  ASSERT_TRUE(pump(link, [&] { return link.pingsAnswered() >= 2; }, 0.3f));
  EXPECT_GE(countNamed(krv_.hostRequests(), "_ping"), 2);

  // The first answer is awaited before the same number goes out again, so the second datagram
  // meets a request that is already answered, not one still pending.
  krv_.sendHostRequest("_ping", 7, {});
  ASSERT_TRUE(pump(link, [&] { return krv_.hostAcks().size() == 1; }));
  krv_.sendHostRequest("_ping", 7, {});
  ASSERT_TRUE(pump(link, [&] { return krv_.hostAcks().size() == 2; }));
  // Two datagrams with sequence 7 and two acknowledgements, but one ping counted: the repeat got
  // its answer without the request being handled again.
  EXPECT_EQ(link.pingsReceived(), 1);
  for (const auto& ack : krv_.hostAcks()) {
    EXPECT_EQ(ack.sequence, 7);
    EXPECT_EQ(ack.body, bytesOf("hage", true));
  }
  EXPECT_TRUE(logHas("ping from server cnt = 1"));
  closeLink(link);
}

TEST_F(VadelLinkTest, UnacknowledgedRequestIsSentAgainAfterItsLooksAndCompletesLate) {
  // Shortening the wait makes three sendings quick to reach: 50 looks in 100 ms is 2 ms a look.
  debug::vadelSettings().acknowledgementLooks = 50;  // 100 ms of looks
  VadelManager link;
  ASSERT_TRUE(connectHost(link));
  krv_.setAcknowledging(false);
  std::vector<std::string> replies;
  link.send("REQ", "abc", 3, [&](const std::string& name, const uint8_t*, int size) { replies.push_back(name + ":" + std::to_string(size)); });
  // Three arrivals mean the first sending and at least two repeats.
  ASSERT_TRUE(pump(link, [&] { return countNamed(krv_.hostRequests(), "REQ") >= 3; }));
  std::set<int32_t> sequences;
  for (const auto& d : krv_.hostRequests())
    if (d.name == "REQ") sequences.insert(d.sequence);
  EXPECT_EQ(sequences.size(), 1u);  // the same request each time
  EXPECT_TRUE(replies.empty());
  krv_.setAcknowledging(true);
  ASSERT_TRUE(pump(link, [&] { return !replies.empty(); }));
  // One entry shows that the callback ran once although the request went out several times. The
  // size 0 is that of the acknowledgement's body, not of the 3 bytes sent.
  EXPECT_EQ(replies, (std::vector<std::string>{"_ack:0"}));
  closeLink(link);
}

TEST_F(VadelLinkTest, SixtyFourthRequestOverflowsTheRingAndDropsTheLink) {
  VadelManager link;
  ASSERT_TRUE(connectHost(link));
  krv_.setAcknowledging(false);
  link.send("FIRST", nullptr, 0, {});  // taken by the send loop, which then waits for its answer
  // Filling must not start until FIRST has arrived at the peer. From then on the unanswered
  // request holds up the send loop, so the number of requests the ring takes is exact.
  ASSERT_TRUE(pump(link, [&] { return countNamed(krv_.hostRequests(), "FIRST") >= 1; }));
  // These 63 still fit, and the link stays up; the next one, OVER, is the 64th after FIRST.
  for (int i = 0; i < 63; ++i) link.send("FILL", nullptr, 0, {});
  EXPECT_FALSE(link.hostOverflowed());
  EXPECT_TRUE(link.connected());
  link.send("OVER", nullptr, 0, {});
  // The overflow takes effect inside `send`: the flag, the lost connection and state 1 are all
  // visible before another update runs. The log line is checked only after two updates.
  EXPECT_TRUE(link.hostOverflowed());
  EXPECT_FALSE(link.connected());
  EXPECT_EQ(link.hostState(), 1);
  link.update(0.0f);
  link.update(0.0f);
  EXPECT_TRUE(logHas("[vadel] disconnected"));
  closeLink(link);
}

TEST_F(VadelLinkTest, HostLinkTakesRequestsOnlyFromKrvsAddress) {
  VadelManager link;
  ASSERT_TRUE(connectHost(link));
  // Another address of this machine, with the right serial.
  auto stranger = platform::net::openUdp(AF_INET);
  ASSERT_TRUE(stranger);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
  ASSERT_EQ(::bind(stranger->fd(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  const auto ping = KrvStandin::encode(kSerial, "_ping", 3, {});
  platform::net::sendDatagram(*stranger, platform::net::SocketAddress::loopback(uint16_t(link.hostLocalPort())), ping.data(),
                              ping.size());
  // A refused datagram leaves no event to wait for, so the link gets 150 ms in which a wrongly
  // accepted ping would be counted.
  pump(link, [] { return false; }, 0.0f, 150);
  EXPECT_EQ(link.pingsReceived(), 0);
  krv_.sendHostRequest("_ping", 4, {});
  ASSERT_TRUE(pump(link, [&] { return krv_.hostAcks().size() >= 1; }));
  EXPECT_EQ(link.pingsReceived(), 1);
  // Exactly one acknowledgement, for number 4, confirms that the stranger's ping 3 was neither
  // answered at once nor kept for later.
  ASSERT_EQ(krv_.hostAcks().size(), 1u);
  EXPECT_EQ(krv_.hostAcks()[0].sequence, 4);
  closeLink(link);
}

TEST_F(VadelLinkTest, DirectSocketListensOnTheLoopbackOnly) {
  VadelManager link;
  ASSERT_TRUE(startDirect(link));
  EXPECT_EQ(link.directLocalAddress().toString(), "127.0.0.1");
  EXPECT_GT(link.directPort(), 0);
  closeLink(link);
}

TEST_F(VadelLinkTest, ReleaseEnvironmentOpensNoDirectSocket) {
  debug::VadelHost host;
  host.release = true;
  VadelManager link(host);
  // The call returns 1 here too, so the result does not tell whether a socket exists. The port and
  // the address family do, after a pause that would let a socket opened in the background appear.
  EXPECT_EQ(link.startDirect(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(link.directPort(), 0);
  EXPECT_EQ(link.directLocalAddress().family, SocketAddress::kFamilyNone);
  closeLink(link);
}

class VadelDirectTest : public VadelLinkTest {
protected:
  void SetUp() override {
    VadelLinkTest::SetUp();
    link_ = std::make_unique<VadelManager>();
    // The handler captures the fixture and writes to `probes_`, so the link must not outlive the
    // fixture. It copies the body, which it gets only as a pointer and a size.
    link_->addCommand(Kind::Direct, "PROBE", [this](const std::string&, const uint8_t* body, int size, std::vector<uint8_t>& reply) {
      probes_.emplace_back(body, body + size);
      reply = bytesOf("seen", true);
    });
    ASSERT_TRUE(startDirect(*link_));
  }
  void TearDown() override {
    // The link is closed and destroyed before the base class tears down its part. Left to the
    // destructor, `link_` would go after `probes_`, as members are destroyed in reverse order of
    // declaration, and its handler could then refer to a dead vector.
    closeLink(*link_);
    link_.reset();
    VadelLinkTest::TearDown();
  }
  // The count covers all acknowledgements since the test began, so callers pass a running total.
  // More than `count` also satisfies it; a test that needs an exact number checks the size
  // afterwards.
  bool acksReach(size_t count) {
    return pump(*link_, [&] { return krv_.directAcks().size() >= count; });
  }

  std::unique_ptr<VadelManager> link_;
  std::vector<std::vector<uint8_t>> probes_;
};

TEST_F(VadelDirectTest, RequestsWithBodiesArriveWholeInTheirWireForm) {
  // The wire form is 1088 bytes and then as many zero bytes as the body is long: 2112 at most.
  const std::vector<uint8_t> full(1024, 0x5A);
  // One at a time: a request with a higher number prunes the lower ones not yet answered.
  krv_.sendDirect(link_->directPort(), "PROBE", 1, bytesOf("short"));
  ASSERT_TRUE(acksReach(1));
  krv_.sendDirect(link_->directPort(), "PROBE", 2, full);
  ASSERT_TRUE(acksReach(2));
  ASSERT_EQ(probes_.size(), 2u);
  EXPECT_EQ(probes_[0], bytesOf("short"));
  EXPECT_EQ(probes_[1], full);
  // The handler's reply travels back as the body of the acknowledgement.
  EXPECT_EQ(krv_.directAcks()[1].body, bytesOf("seen", true));
}

TEST_F(VadelDirectTest, MalformedDatagramsAreIgnored) {
  const int port = link_->directPort();
  std::vector<uint8_t> oversized = KrvStandin::encode("#VADEL-DIRECT#", "PROBE", 1, {});
  // The body size is a big-endian number in bytes 36 to 39: 0x00000401 is 1025, one more than the
  // 1024 allowed.
  oversized[36] = 0, oversized[37] = 0, oversized[38] = 0x04, oversized[39] = 0x01;  // body size 1025
  std::vector<uint8_t> pastEnd = KrvStandin::encode("#VADEL-DIRECT#", "PROBE", 2, {});
  pastEnd.resize(100);
  // The header takes 64 bytes, so a datagram cut to 100 has room for 36 of body. The three higher
  // size bytes are 0 already, as the packet was encoded with an empty body.
  pastEnd[39] = 200;  // 200 body bytes announced, 36 came
  std::vector<uint8_t> shortOne = KrvStandin::encode("#VADEL-DIRECT#", "PROBE", 3, {});
  // One byte less than the 64-byte header.
  shortOne.resize(63);
  // Each is given time to be answered, so one taken by mistake would show.
  for (const auto& bytes : {oversized, pastEnd, shortOne, KrvStandin::encode("#VADEL-OTHER#", "PROBE", 4, {})}) {
    krv_.sendDirectRaw(port, bytes);
    pump(*link_, [] { return false; }, 0.0f, 50);
  }
  EXPECT_TRUE(probes_.empty());
  // A good request ends the test, to show that the link still works and that the silence before
  // was not a dead socket.
  krv_.sendDirect(port, "PROBE", 5, bytesOf("good"));
  ASSERT_TRUE(acksReach(1));
  ASSERT_EQ(krv_.directAcks().size(), 1u);
  EXPECT_EQ(krv_.directAcks()[0].sequence, 5);
  ASSERT_EQ(probes_.size(), 1u);
  EXPECT_EQ(probes_[0], bytesOf("good"));
}

TEST_F(VadelDirectTest, LowerSequenceEmptiesTheReceivedList) {
  const int port = link_->directPort();
  krv_.sendDirect(port, "PROBE", 1, bytesOf("warm"));  // KRV's address becomes known
  ASSERT_TRUE(acksReach(1));
  // Both are taken, in this order, before the next update: 5 is below every pending number, so 10
  // is dropped.
  const int taken = link_->datagramsTaken(Kind::Direct);
  krv_.sendDirect(port, "PROBE", 10, bytesOf("ten"));
  // `waitUntil` rather than `pump`: the link must take the datagram without being updated, or 10
  // would be answered before 5 arrives.
  ASSERT_TRUE(waitUntil([&] { return link_->datagramsTaken(Kind::Direct) == taken + 1; }));
  krv_.sendDirect(port, "PROBE", 5, bytesOf("five"));
  ASSERT_TRUE(waitUntil([&] { return link_->datagramsTaken(Kind::Direct) == taken + 2; }));
  ASSERT_TRUE(acksReach(2));
  // Time for a late answer to 10, which would make the acknowledgements three.
  pump(*link_, [] { return false; }, 0.0f, 100);
  ASSERT_EQ(krv_.directAcks().size(), 2u);
  EXPECT_EQ(krv_.directAcks()[1].sequence, 5);
  EXPECT_EQ(probes_.back(), bytesOf("five"));
  EXPECT_EQ(probes_.size(), 2u);
}

// The process's resident memory in bytes.
size_t residentBytes() {
  // The file gives sizes in pages, the total first and the resident part second, hence the
  // multiplication by the page size. A failure to open or parse it yields 0.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &pages, &resident);
  std::fclose(f);
  return read == 2 ? size_t(resident) * size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// Acknowledgements nobody asked for, from any sender, are not kept: 100,000 of them (each one is
// taken by the link before the next burst goes) leave the memory flat, and a request the game sends
// afterwards still completes with its own acknowledgement.
TEST_F(VadelDirectTest, FloodOfUnaskedAcknowledgementsLeavesMemoryFlat) {
  const int port = link_->directPort();
  krv_.sendDirect(port, "PROBE", 1, {});  // KRV's direct address becomes known
  ASSERT_TRUE(acksReach(1));
  constexpr int kFlood = 100000;
  constexpr int kBurst = 50;  // well within a socket's receive buffer
  const int takenBefore = link_->datagramsTaken(Kind::Direct);
  const size_t residentBefore = residentBytes();
  // The numbers start at 1000 and never repeat, so no acknowledgement can be set aside as a
  // duplicate. They come from sender 1, not from the address the link knows as its peer.
  for (int sent = 0; sent < kFlood;) {
    for (int i = 0; i < kBurst; ++i, ++sent)
      krv_.sendDirectRaw(port, KrvStandin::encode(VadelManager::kDirectMarker, "_ack", 1000 + sent, {}), 1);
    waitUntil([&] { return link_->datagramsTaken(Kind::Direct) - takenBefore >= sent; }, 1000);
  }
  const int taken = link_->datagramsTaken(Kind::Direct) - takenBefore;
  const size_t residentAfter = residentBytes();
  // UDP may lose datagrams even on loopback, so 90,000 of the 100,000 are enough.
  EXPECT_GE(taken, kFlood * 9 / 10);  // the flood did reach the link
  // Each kept acknowledgement would cost over 2 KiB: 200 MB for the flood.
  EXPECT_LT(residentAfter, residentBefore + (8u << 20)) << residentBefore << " -> " << residentAfter;

  std::vector<std::string> replies;
  link_->sendDirect("ASK", nullptr, 0, [&](const std::string& name, const uint8_t* b, int size) {
    replies.push_back(name + ":" + std::string(reinterpret_cast<const char*>(b), size_t(size)));
  });
  ASSERT_TRUE(pump(*link_, [&] { return !replies.empty(); }));
  // The expected body is 3 bytes long, "ok" with its terminating zero, which is why the string is
  // built with an explicit length.
  EXPECT_EQ(replies, (std::vector<std::string>{"_ack:" + std::string("ok", 3)}));
}

TEST_F(VadelDirectTest, DirectRequestFromANewSenderDropsTheHostLink) {
  krv_.sendDirect(link_->directPort(), "PROBE", 1, {}, 0);
  ASSERT_TRUE(acksReach(1));
  ASSERT_TRUE(connectHost(*link_));
  krv_.sendDirect(link_->directPort(), "PROBE", 2, {}, 0);  // the same sender
  ASSERT_TRUE(acksReach(2));
  // Sender 0 is already known, so its request leaves the host link in state 4, the connected one.
  EXPECT_EQ(link_->hostState(), 4);
  krv_.sendDirect(link_->directPort(), "PROBE", 3, {}, 1);  // another port
  ASSERT_TRUE(acksReach(3));
  // The request from the new sender is still answered; only the host link falls back to state 1.
  EXPECT_EQ(link_->hostState(), 1);
  EXPECT_FALSE(link_->connected());
}

TEST_F(VadelDirectTest, BodiesUpTo1024BytesAreSent) {
  krv_.sendDirect(link_->directPort(), "PROBE", 1, {});  // KRV's direct address becomes known
  ASSERT_TRUE(acksReach(1));
  const std::vector<uint8_t> body(1024, 0x33);
  int replies = 0;
  link_->sendDirect("BIG", body.data(), 1024, [&](const std::string&, const uint8_t*, int) { ++replies; });
  link_->sendDirect("BIGGER", body.data(), 1025, [&](const std::string&, const uint8_t*, int) { ++replies; });
  ASSERT_TRUE(pump(*link_, [&] { return replies == 1; }));
  // The 1025-byte request is refused without its callback being run. The extra 100 ms would show a
  // late datagram or a second reply.
  pump(*link_, [] { return false; }, 0.0f, 100);
  const auto requests = krv_.directRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].name, "BIG");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].wireBytes, 2112u);
  EXPECT_EQ(replies, 1);
}

TEST_F(VadelLinkTest, CloseDoesNotWaitOutAnAcknowledgementWait) {
  debug::vadelSettings().acknowledgementLookMs = 20;  // 250 looks: 5 s
  VadelManager link;
  ASSERT_TRUE(connectHost(link));
  krv_.setAcknowledging(false);
  link.send("PENDING", nullptr, 0, {});
  ASSERT_TRUE(pump(link, [&] { return countNamed(krv_.hostRequests(), "PENDING") >= 1; }));
  const int64_t start = platform::os::performanceCounter();
  closeLink(link);
  // The full wait would be 250 looks of 20 ms, 5 s. With the counter in nanoseconds the limit is 3
  // s, which a close that sat out the wait would miss.
  EXPECT_LT(platform::os::performanceCounter() - start, int64_t(3) * 1000000000);
}

TEST(VadelPacketTest, BuildAndAcceptanceLimits) {
  uint8_t marker[16] = "#VADEL-DIRECT#";
  const std::vector<uint8_t> body(1024, 1);
  auto packet = VadelPacket::build(marker, "NAME", -5, body.data(), 1024);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->name(), "NAME");
  // A negative sequence number has to survive the conversion to wire form and back.
  EXPECT_EQ(packet->sequence(), -5);
  EXPECT_EQ(packet->wireLength(), 2112);
  EXPECT_FALSE(VadelPacket::build(marker, "NAME", 1, body.data(), 1025));
  struct Row {
    int received;
    bool accepted;
  };
  // 1024 body bytes lie within the first 1088 of any datagram of 1088 bytes or more.
  for (const Row& row : {Row{2112, true}, Row{1088, true}, Row{1087, false}, Row{64, false}, Row{63, false}})
    EXPECT_EQ(debug::acceptDatagram(*packet, row.received, marker), row.accepted) << row.received;
  // Without the closing '#' this is a prefix of the right marker; it must fail, so matching a
  // prefix is not enough.
  uint8_t other[16] = "#VADEL-DIRECT";
  EXPECT_FALSE(debug::acceptDatagram(*packet, 2112, other));
}

}  // namespace
}  // namespace brisk::fw::testing
