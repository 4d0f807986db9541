#include "brisk/responder/responder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "brisk/fw/util/md5.h"
#include "platform/os/clock.h"
#include "brisk/tests/responder_standin.h"

namespace {

using brisk::fw::testing::ResponderStandin;
using namespace responder;

std::string hex(const uint8_t* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::string md5Hex(const uint8_t* bytes, size_t length) {
  brisk::fw::util::Md5 md5;
  brisk::fw::util::md5UpdateAll(md5, bytes, length);
  uint8_t digest[16];
  md5.final(digest);
  return hex(digest, 16);
}

// A packet of the command with a recognisable payload and a fixed stamp.
void fillPacket(uint8_t* packet, uint32_t command, int32_t status) {
  std::memset(packet, 0, kPacketBufferBytes);
  setPacketCommand(packet, command);
  setPacketStatus(packet, status);
  for (size_t i = 0; i < payloadLength(command); ++i) packet[kHeaderBytes + i] = uint8_t(i * 7 + 1);
  for (size_t i = 0; i < 16; ++i) packet[kStampOffset + i] = uint8_t(0xA0 + i);
}

TEST(ResponderPacket, SealThenOpenRestoresEveryCommand) {
  // Lengths 1302 and 512 and 96: the first is not a multiple of 8, so its last 6 bytes stay out of
  // the block pass.
  struct Case {
    uint32_t command;
    size_t length;
  };
  for (const Case c : {Case{3, 1302}, Case{4, 1302}, Case{1, 512}, Case{2, 512}, Case{0, 96}, Case{99, 96}}) {
    SCOPED_TRACE(c.command);
    uint8_t packet[kPacketBufferBytes];
    fillPacket(packet, c.command, -7);
    uint8_t original[kPacketBufferBytes];
    std::memcpy(original, packet, sizeof packet);
    ASSERT_EQ(sealResponderPacket(packet), c.length);
    if (c.length > kHeaderBytes) {
      EXPECT_NE(std::memcmp(packet + kHeaderBytes, original + kHeaderBytes, c.length - kHeaderBytes), 0);
    }
    ASSERT_EQ(openResponderPacket(packet, c.length), 0);
    EXPECT_EQ(packetCommand(packet), c.command);
    EXPECT_EQ(packetStatus(packet), -7);
    EXPECT_EQ(packet[45], 6);
    EXPECT_EQ(packet[46], 3);
    EXPECT_EQ(std::memcmp(packet + kHeaderBytes, original + kHeaderBytes, c.length - kHeaderBytes), 0);
  }
}

TEST(ResponderPacket, TwoSealsOfOneTextDiffer) {
  uint8_t first[kPacketBufferBytes] = {};
  uint8_t second[kPacketBufferBytes] = {};
  for (uint8_t* packet : {first, second}) {
    setPacketCommand(packet, kCommandTextQuery);
    std::memcpy(packet + kHeaderBytes, "same text", 9);
    stampResponderPacket(packet);
    sealResponderPacket(packet);
    std::this_thread::sleep_for(std::chrono::microseconds(5));
  }
  EXPECT_NE(std::memcmp(first, second, kMaxPacketBytes), 0);
  ASSERT_EQ(openResponderPacket(first, kMaxPacketBytes), 0);
  ASSERT_EQ(openResponderPacket(second, kMaxPacketBytes), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(first + kHeaderBytes), "same text");
  EXPECT_STREQ(reinterpret_cast<char*>(second + kHeaderBytes), "same text");
  EXPECT_NE(std::memcmp(first + kStampOffset, second + kStampOffset, 16), 0);
}

// Under the built-in constants these bytes never change: a server made with them reads our packets.
TEST(ResponderPacket, KnownAnswersUnderTheBuiltInConstants) {
  uint8_t key[16];
  responderLengthKey(1302, key);
  EXPECT_EQ(hex(key, 16), "84e521743ba3a7cf786fb15bebcc6e68");
  uint8_t data[21];
  for (size_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(i);
  const uint8_t fixedKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  responderEncryptBuffer(fixedKey, data, sizeof data);
  EXPECT_EQ(hex(data, sizeof data), "a0cd5aa18b4dd64f586a4380342bcdcdbb4e7ab25f");
  responderDecryptBuffer(fixedKey, data, sizeof data);
  for (size_t i = 0; i < sizeof data; ++i) EXPECT_EQ(data[i], i);

  uint8_t packet[kPacketBufferBytes];
  fillPacket(packet, kCommandTextQuery, 0);
  const size_t length = sealResponderPacket(packet);
  EXPECT_EQ(md5Hex(packet, length), "16268abb3418e3af7e0abc5e016d24ed");
}

TEST(ResponderPacket, TamperedPacketsDoNotOpen) {
  uint8_t sealed[kPacketBufferBytes];
  fillPacket(sealed, kCommandTextReply, 0);
  const size_t length = sealResponderPacket(sealed);
  struct Case {
    const char* what;
    size_t flip;      // byte to flip, or SIZE_MAX
    size_t received;  // bytes handed to open
    int expected;
  };
  const Case cases[] = {
      {"one byte too many", SIZE_MAX, kMaxPacketBytes + 1, kOpenTooLong},
      {"one byte short", SIZE_MAX, kMaxPacketBytes - 1, kOpenLengthMismatch},
      {"length field changed", 36, length, kOpenLengthMismatch},
      {"byte 48 flipped", 48, length, kOpenDigestMismatch},
      {"payload byte flipped", 700, length, kOpenDigestMismatch},
      {"last byte flipped", length - 1, length, kOpenDigestMismatch},
      {"digest flipped", 20, length, kOpenDigestMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t packet[kPacketBufferBytes + 8] = {};
    std::memcpy(packet, sealed, kPacketBufferBytes);
    if (c.flip != SIZE_MAX) {
      // Flip the byte in the clear: decipher, change, encipher again, as a peer would send it.
      uint8_t key[16];
      responderLengthKey(length, key);
      responderDecryptBuffer(key, packet, length);
      packet[c.flip] ^= 0x40;
      responderEncryptBuffer(key, packet, length);
    }
    EXPECT_EQ(openResponderPacket(packet, c.received), c.expected);
  }

  // A packet that names its own short length gets past the length check and is too short.
  uint8_t shortPacket[48] = {};
  shortPacket[kLengthOffset + 3] = 48;
  uint8_t key[16];
  responderLengthKey(48, key);
  responderEncryptBuffer(key, shortPacket, sizeof shortPacket);
  EXPECT_EQ(openResponderPacket(shortPacket, sizeof shortPacket), kOpenTooShort);
}

// Steps the query as the frame would until it ends.
int runQuery(Context* context, const char* text, std::string* reply) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < giveUp) {
    const int result = responderQuery(context, text, reply);
    if (result != 0) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

class ResponderQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = responderSettings();
    responderSettings().replyWaitMs = 150;
    responderSettings().retryPauseMs = 50;
  }
  void TearDown() override {
    destroyResponderContext(nullptr);
    responderSettings() = saved_;
  }
  Context* contextFor(const ResponderStandin& server, const std::string& host = "127.0.0.1") {
    responderSettings().conductorHost = host;
    responderSettings().firstPort = server.firstPort();
    responderSettings().lastPort = server.lastPort();
    return client_.createContext();
  }

  ResponderSettings saved_;
  ResponderClient client_;
};

TEST_F(ResponderQueryTest, AnswerArrivesAndLongTextsAreCut) {
  ResponderStandin server(ResponderStandin::Behaviour::Answer);
  ASSERT_TRUE(server.ready());
  Context* context = contextFor(server, "localhost");
  std::string reply;
  EXPECT_EQ(runQuery(context, "where is the patch", &reply), 1);
  EXPECT_EQ(reply, "answer:where is the patch");

  const std::string longText(1500, 'q');
  EXPECT_EQ(runQuery(context, longText.c_str(), &reply), 1);
  const auto arrivals = server.arrivals();
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_EQ(arrivals[1].textBytes, kTextBytes);
  // The reply's text fills the payload and has no NUL: it is read up to the payload's last byte.
  EXPECT_EQ(reply, ("answer:" + longText).substr(0, kTextBytes - 1));
}

TEST_F(ResponderQueryTest, QueriesSpreadOverThePorts) {
  ResponderStandin server(ResponderStandin::Behaviour::Answer);
  ASSERT_TRUE(server.ready());
  Context* context = contextFor(server);
  std::string reply;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(runQuery(context, "spread", &reply), 1);
  std::set<uint16_t> ports;
  for (const auto& arrival : server.arrivals()) {
    EXPECT_GE(arrival.port, server.firstPort());
    EXPECT_LE(arrival.port, server.lastPort());
    ports.insert(arrival.port);
  }
  EXPECT_GE(ports.size(), 2u);
}

TEST_F(ResponderQueryTest, SilenceGivesFourSendsThenNoReply) {
  ResponderStandin server(ResponderStandin::Behaviour::Silent);
  ASSERT_TRUE(server.ready());
  Context* context = contextFor(server);
  std::string reply = "untouched";
  EXPECT_EQ(runQuery(context, "anyone?", &reply), kErrorNoReply);
  EXPECT_EQ(reply, "untouched");
  const auto arrivals = server.arrivals();
  ASSERT_EQ(arrivals.size(), 4u);
  for (size_t i = 1; i < arrivals.size(); ++i) {
    // Each send waits out its reply time, then the pause. The stand-in stamps a datagram when its
    // thread reads it, which on a loaded machine lags the send by a few milliseconds, more for one
    // datagram than another (22 ms was seen at a load of 40); 40 ms of slack still tells a client that
    // skips either wait (a gap of 150 or 50 ms) from one that waits both.
    const int64_t gapMs = (arrivals[i].counter - arrivals[i - 1].counter) / 1000000;
    EXPECT_GE(gapMs, 150 + 50 - 40) << i;
  }
}

TEST_F(ResponderQueryTest, ServerErrorStatusIsReturnedAfterFourTries) {
  ResponderStandin server(ResponderStandin::Behaviour::ErrorStatus, -12345);
  ASSERT_TRUE(server.ready());
  Context* context = contextFor(server);
  std::string reply;
  EXPECT_EQ(runQuery(context, "fail", &reply), -12345);
  EXPECT_EQ(server.arrivals().size(), 4u);
}

// Replies that are not the answer to this query, or that come from elsewhere, are passed over.
TEST_F(ResponderQueryTest, WrongCommandAndForeignPortArePassedOver) {
  for (const auto behaviour :
       {ResponderStandin::Behaviour::WrongCommandFirst, ResponderStandin::Behaviour::ForeignPortFirst}) {
    ResponderStandin server(behaviour);
    ASSERT_TRUE(server.ready());
    Context* context = contextFor(server);
    std::string reply;
    EXPECT_EQ(runQuery(context, "who", &reply), 1);
    EXPECT_EQ(reply, "answer:who");
    EXPECT_EQ(server.arrivals().size(), 1u);
    destroyResponderContext(context);
  }
}

TEST_F(ResponderQueryTest, UnresolvableHostFails) {
  ResponderStandin server(ResponderStandin::Behaviour::Answer);
  ASSERT_TRUE(server.ready());
  Context* context = contextFor(server, "no-such-host.invalid");
  std::string reply;
  EXPECT_EQ(runQuery(context, "lost", &reply), kErrorResolve);
  EXPECT_TRUE(server.arrivals().empty());
}

TEST_F(ResponderQueryTest, ContextsLiveUntilDestroyed) {
  ResponderCommon common;
  const ServerAddress address = common.getServerAddress();
  EXPECT_EQ(address.host, "localhost");
  EXPECT_EQ(address.firstPort, 51515);
  EXPECT_EQ(address.lastPort, 51522);
  EXPECT_EQ(saved_.firstPort, 65105);
  EXPECT_EQ(saved_.lastPort, 65109);

  Context* first = common.createContext();
  Context* second = client_.createContext();
  client_.createContext();
  EXPECT_EQ(liveResponderContexts(), 3u);
  destroyResponderContext(second);
  EXPECT_EQ(liveResponderContexts(), 2u);
  destroyResponderContext(second);  // no longer live: nothing happens
  EXPECT_EQ(liveResponderContexts(), 2u);
  destroyResponderContext(nullptr);
  EXPECT_EQ(liveResponderContexts(), 0u);
  (void)first;
  EXPECT_EQ(responderQuery(nullptr, "x", nullptr), kErrorResolve);
}

}  // namespace
