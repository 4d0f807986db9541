#include "brisk/fw/util/conductor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/client/clientconnection.h"
#include "brisk/fw/util/bigendian.h"
#include "brisk/responder/responder.h"
#include "brisk/tests/client_test_application.h"
#include "brisk/tests/content_standin.h"
#include "brisk/tests/net_standin.h"
#include "brisk/tests/responder_standin.h"

namespace brisk::fw::util {
namespace {

using testing::ResponderStandin;

// The rows cover both edges: -12001 and -12023 pass unchanged, while their neighbours -12000 and
// -12024 become -12002, as do zero and positive codes.
TEST(ConductorErrorCode, ResponderRangeKeptEverythingElseShownAsOne) {
  const struct {
    int code;
    int shown;
  } rows[] = {{-12001, -12001}, {-12002, -12002}, {-12003, -12003}, {-12010, -12010}, {-12023, -12023},
              {-12024, -12002}, {-12025, -12002}, {-12026, -12002}, {-12000, -12002}, {-1, -12002},
              {0, -12002},      {1, -12002},      {-20404, -12002}};
  for (const auto& row : rows) EXPECT_EQ(conductorErrorCode(row.code), row.shown) << row.code;
}

// Only a body that starts with the exact upper-case prefix is an error, and its number ends at the
// first character that is not a digit, so "ERROR:-12010:more" gives -12010. A code that is not
// below zero, such as 7, -0 or a word, gives -12026, and one too large for 32 bits is held at
// INT32_MIN. The text ends at the first zero byte, so an error behind it goes unseen and the
// result is 1.
TEST(ConductorReply, BodiesGiveTheirResults) {
  const struct {
    std::string body;
    int result;
    std::string reply;
  } rows[] = {
      {"ERROR:-12010", -12010, "ERROR:-12010"},
      {"ERROR:-12010:more", -12010, "ERROR:-12010:more"},
      {"ERROR:-7 and text", -7, "ERROR:-7 and text"},
      {"ERROR:7", -12026, "ERROR:7"},
      {"ERROR:", -12026, "ERROR:"},
      {"ERROR:-0", -12026, "ERROR:-0"},
      {"ERROR:word", -12026, "ERROR:word"},
      {"ERROR:-99999999999999999999", INT32_MIN, "ERROR:-99999999999999999999"},
      {"error:-5", 1, "error:-5"},
      {"pt {\n  pm: ERROR:-1\n};\n", 1, "pt {\n  pm: ERROR:-1\n};\n"},
      {std::string("pt {};\0ERROR:-3", 15), 1, "pt {};"},
      {std::string("\0ERROR:-3", 9), 1, ""},
  };
  for (const auto& row : rows) {
    // A value left over from before shows that the reply is overwritten even when the new text is
    // empty.
    std::string reply = "stale";
    EXPECT_EQ(conductorReplyResult(reinterpret_cast<const uint8_t*>(row.body.data()), row.body.size(), &reply),
              row.result)
        << row.body;
    EXPECT_EQ(reply, row.reply);
  }
  std::string reply = "stale";
  // No bytes at all has a result of its own, unlike a body whose first byte is zero, which counts
  // as a good but empty reply.
  EXPECT_EQ(conductorReplyResult(nullptr, 0, &reply), kConductorEmptyReply);
  EXPECT_EQ(reply, "");
}

// Percent encoding matters because servers commonly read a bare '+' in a query string as a space,
// which would damage the Base64 text.
TEST(ConductorUrl, Base64OfTheTextAndAZeroBytePercentEncoded) {
  const std::string host = responder::responderSettings().conductorHost;
  // "ab~" and "ab?" end in the sextets 62 and 63: '+' and '/'; the zero byte brings "AA==".
  EXPECT_EQ(Conductor::queryUrl("ab~ab?"), "https://" + host + ":10443/php/conductor.php?c=YWJ%2BYWI%2FAA%3D%3D");
  // 32 characters and the zero byte are 33 bytes: 44 characters without padding.
  const std::string url = Conductor::queryUrl(std::string(32, 'f'));
  EXPECT_EQ(url.substr(url.find("?c=") + 3).size(), 44u);
  // An empty text still sends its zero byte, and that one byte becomes "AA==".
  EXPECT_EQ(Conductor::queryUrl(""), "https://" + host + ":10443/php/conductor.php?c=AA%3D%3D");
}

// The network stand-in's HTTPS server as the conductor server, a responder stand-in beside it, short
// waits, and a conductor whose transport switches are recorded.
class ConductorTest : public testing::NetServicesTest {
protected:
  void SetUp() override {
    NetServicesTest::SetUp();
    // Both settings are shared by the process, so they are saved here and put back in TearDown.
    savedResponder_ = responder::responderSettings();
    savedConductor_ = conductorSettings();
    responder::responderSettings().conductorHost = "localhost";
    responder::responderSettings().replyWaitMs = 40;
    responder::responderSettings().retryPauseMs = 10;
    conductorSettings().httpsPort = standin().httpsPort();
    // Replaces the default switch, which would change the process's content client, with one that
    // records its calls.
    conductor_.setTransportSwitch([this](bool tcp) { switches_.push_back(tcp); });
  }
  void TearDown() override {
    responder::destroyResponderContext(nullptr);
    responder::responderSettings() = savedResponder_;
    conductorSettings() = savedConductor_;
    NetServicesTest::TearDown();
  }

  // The ports go into the settings before the context is created, since createContext takes no
  // arguments. A failed ASSERT leaves only this function, not the calling test.
  void useResponder(ResponderStandin::Behaviour behaviour) {
    responder_.emplace(behaviour);
    ASSERT_TRUE(responder_->ready());
    responder::responderSettings().firstPort = responder_->firstPort();
    responder::responderSettings().lastPort = responder_->lastPort();
    conductor_.setResponderContext(client_.createContext());
  }

  // Steps the query as the frame would until it ends; notes whether the HTTPS pool ever ran.
  int run(const std::string& text, std::string* reply) { return run(conductor_, text, reply); }
  // Returns the first result that is not 0, or 0 after 60 seconds, so a query that never ends
  // fails the caller's comparison instead of hanging the run.
  int run(Conductor& conductor, const std::string& text, std::string* reply) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
      const int result = conductor.query(text.c_str(), reply);
      // Once true this stays true, because the pool may have stopped again by the time the query
      // ends. A test that runs a second query and checks it has to clear the flag in between.
      poolRan_ = poolRan_ || conductor.poolRunning();
      if (result != 0) return result;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
  }

  Conductor conductor_;
  std::vector<bool> switches_;
  bool poolRan_ = false;
  std::optional<ResponderStandin> responder_;

private:
  responder::ResponderClient client_;
  responder::ResponderSettings savedResponder_;
  ConductorSettings savedConductor_;
};

TEST_F(ConductorTest, ResponderAnswerStartsNoPoolAndTurnsTheTransportUdp) {
  useResponder(ResponderStandin::Behaviour::Answer);
  std::string reply;
  EXPECT_EQ(run("version query", &reply), 1);
  EXPECT_EQ(reply, "answer:version query");
  EXPECT_FALSE(poolRan_);
  EXPECT_EQ(switches_, std::vector<bool>{false});
  EXPECT_EQ(conductor_.state(), 0);

  // The next query starts afresh from state 0 with its own text.
  EXPECT_EQ(run("second", &reply), 1);
  EXPECT_EQ(reply, "answer:second");
  // The switch is called for every answered query, even if the transport stays the same.
  EXPECT_EQ(switches_, (std::vector<bool>{false, false}));
}

TEST_F(ConductorTest, SilentResponderFallsBackToHttpsAndTurnsTheTransportTcp) {
  useResponder(ResponderStandin::Behaviour::Silent);
  const std::string text = "0123456789abcdef0123456789ABCDEF";
  std::string reply;
  EXPECT_EQ(run(text, &reply), 1);
  EXPECT_TRUE(poolRan_);
  // The pool has already stopped when the result is returned.
  EXPECT_FALSE(conductor_.poolRunning());
  // 32 characters arrive as 44 Base64 characters holding the text and its zero byte.
  EXPECT_EQ(reply, "pt {\n  tm: 00000000000000ff\n};\nseen {\n  c: MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlBQkNERUYA\n"
                   "  zero: 1\n  text: " + text + "\n};\n");
  EXPECT_EQ(switches_, std::vector<bool>{true});
  // Four requests reach the silent responder before the query gives up on it.
  EXPECT_EQ(responder_->arrivals().size(), 4u);

  // After an HTTPS query the next responder answer turns the transport back to UDP.
  responder_.reset();
  responder::destroyResponderContext(nullptr);
  useResponder(ResponderStandin::Behaviour::Answer);
  // run() only ever sets this flag, so the value from the HTTPS query has to be cleared.
  poolRan_ = false;
  EXPECT_EQ(run("again", &reply), 1);
  EXPECT_FALSE(poolRan_);
  EXPECT_EQ(switches_, (std::vector<bool>{true, false}));
}

TEST_F(ConductorTest, HttpsRepliesGiveTheirResults) {
  // An error status from the responder sends every row on to HTTPS. There the "say:" prefix makes
  // the server return the rest of the text as its body, so "say:" alone gives an empty body and
  // -12025, not the -12026 of a malformed error.
  useResponder(ResponderStandin::Behaviour::ErrorStatus);
  const struct {
    std::string query;
    int result;
    std::string reply;
  } rows[] = {
      {"say:ERROR:-12010", -12010, "ERROR:-12010"},
      {"say:ERROR:3", -12026, "ERROR:3"},
      {"say:ERROR:", -12026, "ERROR:"},
      {"say:", -12025, ""},
      {"say:gm {\n  pm: ERROR:-1\n};\n", 1, "gm {\n  pm: ERROR:-1\n};\n"},
      // '+' and '/' in the Base64 text reach the server as they were sent.
      {"ab~ab?", 1, "pt {\n  tm: 00000000000000ff\n};\nseen {\n  c: YWJ+YWI/AA==\n  zero: 1\n  text: ab~ab?\n};\n"},
  };
  for (const auto& row : rows) {
    std::string reply = "stale";
    EXPECT_EQ(run(row.query, &reply), row.result) << row.query;
    EXPECT_EQ(reply, row.reply) << row.query;
  }
  // One true per row: replies that carry an error switch the transport as well.
  EXPECT_EQ(switches_, std::vector<bool>(std::size(rows), true));
}

TEST_F(ConductorTest, FailedRequestIsReportedAndStillTurnsTheTransportTcp) {
  useResponder(ResponderStandin::Behaviour::Silent);
  // The plain HTTP port does not speak TLS.
  conductorSettings().httpsPort = standin().httpPort();
  std::string reply = "stale";
  EXPECT_EQ(run("query", &reply), kConductorRequestFailed);
  EXPECT_EQ(reply, "");
  // The switch follows the route taken, not the success of the request.
  EXPECT_EQ(switches_, std::vector<bool>{true});
}

TEST_F(ConductorTest, WithoutResponderContextTheQueryGoesToHttps) {
  // useResponder is not called here, so the conductor has no context and there is nothing to wait
  // for before HTTPS.
  std::string reply;
  EXPECT_EQ(run("say:pt {};", &reply), 1);
  EXPECT_EQ(reply, "pt {};");
  EXPECT_TRUE(poolRan_);
}

TEST_F(ConductorTest, ByDefaultTheProcessContentClientFollows) {
  useResponder(ResponderStandin::Behaviour::Answer);
  std::string reply;
  // Starting from TCP makes the check below meaningful: the false can only come from the query.
  client::setTransport(true);
  // A local conductor is used because the fixture's own has a recording switch and would leave the
  // process's client alone.
  Conductor answered;
  answered.setResponderContext(conductor_.responderContext());
  EXPECT_EQ(run(answered, "query", &reply), 1);
  EXPECT_FALSE(client::processClientConnection().tcpMode());

  Conductor withoutResponder;
  EXPECT_EQ(run(withoutResponder, "say:pt {};", &reply), 1);
  EXPECT_TRUE(client::processClientConnection().tcpMode());
  client::setTransport(false);  // as the process starts
}

// A content client connection switched by the conductor: the content server sees its requests come
// over TCP after a query that went to HTTPS and over UDP after a responder answer.
TEST_F(ConductorTest, ContentServerSeesTheTransportTheQueryChose) {
  testing::ContentStandin content;
  ASSERT_TRUE(content.ready());
  std::filesystem::create_directories(folder_ / "user" / "system");
  testing::FolderApplication application((folder_ / "user").string());
  application.server = content.serverSetting();
  client::ClientConnection connection;
  connection.setApplication(&application);
  connection.setInitialised(true);
  // The lambda refers to a local connection, but conductor_ belongs to the fixture and outlives
  // it, so no query may run once this test body has ended.
  conductor_.setTransportSwitch([&connection](bool tcp) { connection.setTransport(tcp); });
  // The server check (command 0); the first request also fetches the account key.
  const auto check = [&connection] {
    // The packet is built by hand in the connection's own buffer: cleared headers, the command in
    // big-endian order, then a zeroed payload of the length that belongs to command 0.
    connection.clearHeaders();
    putBig32(connection.sendBuffer() + client::kPacketCommand, 0);
    std::memset(connection.sendBuffer() + client::kPacketHeaderBytes, 0, client::packetPayloadLength(0));
    return connection.exchangeRequest(1);
  };
  // Lists the transport of the arrivals from the given index on, so that a later phase can be
  // judged without the earlier requests.
  const auto transports = [&content](size_t from) {
    std::vector<bool> tcp;
    const auto arrivals = content.arrivals();
    for (size_t i = from; i < arrivals.size(); ++i) tcp.push_back(arrivals[i].tcp);
    return tcp;
  };

  std::string reply;
  useResponder(ResponderStandin::Behaviour::Silent);
  // The query has to finish before the check, since its end is what sets the connection's
  // transport.
  ASSERT_EQ(run("query", &reply), 1);
  ASSERT_EQ(check(), 1);
  const size_t afterHttps = content.arrivals().size();
  EXPECT_EQ(transports(0), std::vector<bool>(afterHttps, true));
  EXPECT_GE(afterHttps, 2u);  // the key request and the check

  responder::destroyResponderContext(nullptr);
  useResponder(ResponderStandin::Behaviour::Answer);
  ASSERT_EQ(run("query", &reply), 1);
  ASSERT_EQ(check(), 1);
  // Exactly one new arrival: the account key was fetched in the first phase, so this time only the
  // check itself is sent, over UDP.
  EXPECT_EQ(transports(afterHttps), std::vector<bool>{false});
}

}  // namespace
}  // namespace brisk::fw::util
