/*
 * Drives the client calls zuJsonRpc::call and zuJsonRpc::request from two sides. The fixture tests
 * talk to one RunningServer shared by the suite, while the plain tests mostly talk to a FakeServer
 * whose lambda makes up the exact reply bytes, so that reordered, mismatched or cut answers can be
 * produced on demand. The client runs in the test's own thread and the fake answers from a second
 * one. Outcomes come back through the return value, the id and code fields of the request structs
 * and the result handles, which resultJson and resultText turn into comparable text.
 */
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/jsonrpc_test_util.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/pack/packvar.h"

using namespace jsonrpc_test;

namespace {

// A one-connection server that reads the request frame and answers what `reply` makes of its text.
class FakeServer {
public:
  // The listener is opened before the thread starts, so a client can connect as soon as the
  // constructor returns. Port 0 asks the system for a free port, which localAddress then reports.
  // If listening fails, the port stays 0 and serve() returns at once.
  explicit FakeServer(std::function<std::string(const std::string&)> reply) : reply_(std::move(reply)) {
    listener_ = platform::net::listenTcp(platform::net::SocketAddress::loopback(0));
    port_ = listener_ ? platform::net::localAddress(*listener_)->port() : 0;
    thread_ = std::thread([this] { serve(); });
  }
  // A std::thread destroyed while still joinable terminates the program, so the destructor waits
  // for serve() to end. Without a client that wait lasts as long as the accept limit.
  ~FakeServer() { thread_.join(); }
  int port() const { return port_; }
  // serve() stores the text before it sends the reply, so read it after the client call has
  // returned. It is empty if the frame never arrived whole.
  const std::string& request() const { return request_; }

private:
  void serve() {
    if (!listener_) return;
    std::optional<platform::net::Socket> s = platform::net::acceptConnection(*listener_, 5000);
    if (!s) return;
    platform::net::setReceiveTimeout(*s, 2000);
    uint8_t size[4];
    if (platform::net::receiveSome(*s, size, 4) != 4) return;
    // The size is little-endian: bytes 06 00 00 00 give 6. Widening to uint32_t before the shift
    // keeps a high top byte from overflowing a signed int.
    const uint32_t n = uint32_t(size[0]) | uint32_t(size[1]) << 8 | uint32_t(size[2]) << 16 | uint32_t(size[3]) << 24;
    std::string text(n, '\0');
    size_t got = 0;
    // A stream may deliver the payload in pieces, so reading goes on until n bytes are in. A close
    // or a timeout part way ends the thread without a reply.
    while (got < n) {
      const ptrdiff_t r = platform::net::receiveSome(*s, text.data() + got, n - got);
      if (r <= 0) return;
      got += size_t(r);
    }
    request_ = text;
    const std::string out = reply_(text);
    // An empty reply sends no bytes; the client then just sees the connection end when s goes out
    // of scope.
    platform::net::sendAll(*s, out.data(), out.size());
  }

  std::function<std::string(const std::string&)> reply_;
  std::optional<platform::net::Socket> listener_;
  int port_ = 0;
  // Started in the constructor's body, when request_ has been constructed as well, although it is
  // declared further down.
  std::thread thread_;
  std::string request_;
};

// A frame holding the text and its terminating zero.
std::string textFrame(const std::string& text) { return frame(text + std::string(1, '\0')); }

std::string resultJson(const zuMemoryBuffer::Handle& h) {
  if (!h) return "<null>";
  return jsonOf(zuPackVar::fromBytes(h->data(), h->size()));
}

// Error messages arrive as text instead of tokens. The size is tested first because size() - 1
// would wrap on an empty buffer, and the last byte is tested before std::string(p) reads up to a
// zero. "bad" is 4 bytes with p[3] zero.
std::string resultText(const zuMemoryBuffer::Handle& h) {
  if (!h || h->size() == 0) return "<null>";
  const char* p = static_cast<const char*>(h->data());
  return p[h->size() - 1] == '\0' ? std::string(p) : "<no terminating zero>";
}

class JsonRpcClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server_ = new RunningServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static RunningServer* server_;
};
RunningServer* JsonRpcClientTest::server_ = nullptr;

TEST_F(JsonRpcClientTest, EchoLeavesResultTokensInHandle) {
  const zuPackVar params = zuPackVar::format("[i i]", 1, 2);
  zuMemoryBuffer::Handle result;
  EXPECT_EQ(0, zuJsonRpc::call(&result, loopbackAddress(), server_->port(), "system.echo", &params));
  EXPECT_EQ("[1,2]", resultJson(result));
}

TEST_F(JsonRpcClientTest, UnknownMethodGivesCodeAndMessage) {
  CapturedLog log;
  zuMemoryBuffer::Handle result;
  zuJsonRpc::Request r;
  r.result = &result;
  r.method = "no.such";
  EXPECT_EQ(-32601, zuJsonRpc::request(loopbackAddress(), server_->port(), &r, 1));
  EXPECT_EQ(-32601, r.code);
  EXPECT_EQ("<no.such>method is not found.", resultText(result));
  // The id is assigned during the call, so the expected log line can be built only afterwards.
  EXPECT_EQ(1, log.count(zuLOG_ERROR, "<zuJsonRpc::request(id=" + std::to_string(r.id) + ")> <no.such>method is not found."));
}

TEST_F(JsonRpcClientTest, IdsAdvanceByOneAndNotificationsTakeNone) {
  zuJsonRpc::Request requests[3];
  requests[0].method = "system.echo";
  requests[1].method = "system.echo";
  requests[1].notification = true;
  requests[2].method = "system.echo";
  EXPECT_EQ(0, zuJsonRpc::request(loopbackAddress(), server_->port(), requests, 3));
  EXPECT_GE(requests[0].id, 1000);
  // A notification keeps id -1 and uses up no number: if the first request gets 1000, the third
  // gets 1001.
  EXPECT_EQ(-1, requests[1].id);
  EXPECT_EQ(requests[0].id + 1, requests[2].id);
}

TEST_F(JsonRpcClientTest, SingleNotificationWithEmptyReplyReturnsZero) {
  zuJsonRpc::Request r;
  r.method = "system.echo";
  r.notification = true;
  EXPECT_EQ(0, zuJsonRpc::request(loopbackAddress(), server_->port(), &r, 1));
  EXPECT_EQ(-1, r.id);
}

TEST(JsonRpcClient, NoServerIsConnectionError) {
  // A port that was just free: nothing listens there.
  int port = 0;
  {
    // The block's end closes the probe, which frees the port again before the request is made.
    std::optional<platform::net::Socket> probe = platform::net::listenTcp(platform::net::SocketAddress::loopback(0));
    ASSERT_TRUE(probe.has_value());
    port = platform::net::localAddress(*probe)->port();
  }
  zuJsonRpc::Request r;
  r.method = "system.echo";
  EXPECT_EQ(-32099, zuJsonRpc::request(loopbackAddress(), port, &r, 1));
  EXPECT_EQ(-32099, r.code);
}

TEST(JsonRpcClient, RequestTextIsTypedJsonWithTerminatingZero) {
  // Four zero bytes are a frame of size 0, the empty reply a notification expects. The same bytes
  // count as broken for a request with an id, as the EmptyForRequest case shows.
  FakeServer fake([](const std::string&) { return std::string(4, '\0'); });
  const zuPackVar params = zuPackVar::format("{'a':I}", 5u);
  zuJsonRpc::Request r;
  r.method = "m";
  r.params = &params;
  r.notification = true;
  EXPECT_EQ(0, zuJsonRpc::request(loopbackAddress(), fake.port(), &r, 1));
  const std::string& sent = fake.request();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ('\0', sent.back());
  EXPECT_EQ(std::string::npos, sent.find("\"id\""));
  EXPECT_NE(std::string::npos, sent.find("\"method\":\"m\""));
}

TEST(JsonRpcClient, MismatchedIdIsBrokenResponse) {
  CapturedLog log;
  // Client ids start at 1000 or above, so id 1 cannot match. The value 3 is dropped and the handle
  // stays empty.
  FakeServer fake([](const std::string&) { return textFrame(R"({"jsonrpc":"2.0","id":1,"result":3})"); });
  zuMemoryBuffer::Handle result;
  zuJsonRpc::Request r;
  r.result = &result;
  r.method = "system.echo";
  EXPECT_EQ(-32603, zuJsonRpc::request(loopbackAddress(), fake.port(), &r, 1));
  EXPECT_EQ(1, log.count(zuLOG_ERROR, "<zuJsonRpc::request(id=" + std::to_string(r.id) + ")> response is borken."));
  EXPECT_FALSE(result);
}

TEST(JsonRpcClient, BatchRepliesInReverseOrderAreMatchedById) {
  FakeServer fake([](const std::string& text) {
    // Ids are the two numbers after "id": in the request.
    const size_t a = text.find("\"id\":") + 5;
    // The 5 skips the characters of "id": so that atoi starts at the digits and stops at the
    // comma. Searching from a finds the second id instead of the first again.
    const size_t b = text.find("\"id\":", a) + 5;
    const std::string first = std::to_string(std::atoi(text.c_str() + a));
    const std::string second = std::to_string(std::atoi(text.c_str() + b));
    return textFrame("[{\"jsonrpc\":\"2.0\",\"id\":" + second + ",\"error\":{\"code\":-5,\"message\":\"bad\"}}," +
                     "{\"jsonrpc\":\"2.0\",\"id\":" + first + ",\"result\":\"one\"}]");
  });
  zuMemoryBuffer::Handle one, two;
  zuJsonRpc::Request requests[2];
  requests[0].result = &one;
  requests[0].method = "a";
  requests[1].result = &two;
  requests[1].method = "b";
  // The call returns the failing request's code although the other one succeeded; the code fields
  // keep the two outcomes apart.
  EXPECT_EQ(-5, zuJsonRpc::request(loopbackAddress(), fake.port(), requests, 2));
  EXPECT_EQ("\"one\"", resultJson(one));
  EXPECT_EQ(0, requests[0].code);
  EXPECT_EQ(-5, requests[1].code);
  EXPECT_EQ("bad", resultText(two));
}

// The reply holds raw bytes, size header included. It is a std::string because some cases contain
// zero bytes, which would end a C string early.
struct BrokenReplyCase {
  const char* name;
  std::string reply;
};

class JsonRpcClientBrokenReplies : public ::testing::TestWithParam<BrokenReplyCase> {};

// None of these may hang or allocate what the peer announces: each ends at once with -32603.
TEST_P(JsonRpcClientBrokenReplies, AreBrokenResponses) {
  CapturedLog log;
  const std::string reply = GetParam().reply;
  FakeServer replying([reply](const std::string&) { return reply; });
  zuJsonRpc::Request r;
  r.method = "system.echo";
  EXPECT_EQ(-32603, zuJsonRpc::request(loopbackAddress(), replying.port(), &r, 1));
  EXPECT_EQ(-32603, r.code);
}

// CutShort announces 0x20 = 32 bytes and delivers 5. Its explicit length of 9, 4 size bytes and 5
// of text, is needed because the literal holds zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRpcClientBrokenReplies,
    ::testing::Values(BrokenReplyCase{"ClosedWithoutReply", ""},
                      BrokenReplyCase{"SizeOverCap", std::string("\xff\xff\xff\xff", 4)},
                      BrokenReplyCase{"CutShort", std::string("\x20\0\0\0{\"id\"", 9)},
                      BrokenReplyCase{"EmptyForRequest", std::string(4, '\0')},
                      BrokenReplyCase{"NotJson", textFrame("{{{")},
                      BrokenReplyCase{"ErrorNotDictionary", textFrame(R"({"id":1000000,"error":5})")}),
    [](const ::testing::TestParamInfo<BrokenReplyCase>& info) { return std::string(info.param.name); });

}  // namespace
