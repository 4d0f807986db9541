/*
 * Drives the JSON-RPC server over real loopback sockets and compares its replies with exact text,
 * for raw size-prefixed frames, HTTP requests, batches and binary packs. Most tests share one
 * RunningServer per suite, with "test." methods registered at suite setup; tests that stop the
 * server, or measure its memory or descriptors, start their own. Tables pair request bytes with
 * the expected reply, and RequestFraming is also fed alone, without a socket. The request deadline
 * is shared by the whole process, so the tests that change it set it back to 10000.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/src/foundation_jsonrpc_internal.h"
#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/jsonrpc_test_util.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/thread.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

using namespace jsonrpc_test;

namespace {

// The reply for failures where no id is known, hence "id":null. The message is inserted without
// JSON escaping, so pass text that needs none.
std::string errorBody(int code, const char* message) {
  return std::string(R"({"jsonrpc":"2.0","id":null,"error":{"code":)") + std::to_string(code) + R"(,"message":")" +
         message + "\"}}";
}

class JsonRpcServerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Setup runs once per suite, so methods registered here stay for its later tests. A test that
    // registers a method capturing its own locals has to remove it again.
    server_ = new RunningServer();
    // Methods the error table calls.
    server_->server().registerMethod("test.fail", zuJsonRpcMethod([](zuPackStream& out, const zuPackVar&) {
      zuPackWriter(out).writeInt(1);
      return -32602;
    }));
    // Succeeds without writing, which the SilentMethod row expects to be answered with a null
    // result.
    server_->server().registerMethod("test.silent",
                                     zuJsonRpcMethod([](zuPackStream&, const zuPackVar&) { return 0; }));
    // Reports success but writes a lone END with no open container, so the output is no valid
    // value. The BrokenOutput row expects this to become error -32603.
    server_->server().registerMethod("test.garbage", zuJsonRpcMethod([](zuPackStream& out, const zuPackVar&) {
      const uint8_t end = zuPackCode::END;
      out.write(&end, 1);
      return 0;
    }));
    // Leaves a trace of having run, so that a test can tell a refused request from one that was
    // carried out and then answered with an error.
    server_->server().registerMethod("test.touch", zuJsonRpcMethod([](zuPackStream&, const zuPackVar&) {
      ++touches_;
      return 0;
    }));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A fatal failure in SetUp skips the test body, so a missing port is reported once instead of as
  // a string of connection errors.
  void SetUp() override { ASSERT_NE(0, port()) << "no port could be opened"; }
  static int port() { return server_->port(); }
  static zuJsonRpcServer& server() { return server_->server(); }
  // Sends the payload as one frame and returns the text of the reply frame. A reply of size 0
  // shows up as "<empty>", which is what notifications get.
  static std::string raw(const std::string& payload) { return frameText(exchange(port(), frame(payload))); }

  static RunningServer* server_;
  // Atomic because the server's threads increment it while the test's thread reads it.
  static std::atomic<int> touches_;  // calls of "test.touch"
};
RunningServer* JsonRpcServerTest::server_ = nullptr;
std::atomic<int> JsonRpcServerTest::touches_{0};

TEST_F(JsonRpcServerTest, RawFrameEchoIsAnsweredWithZeroTerminatedFrame) {
  const std::string reply =
      exchange(port(), frame(R"({"jsonrpc":"2.0","id":1,"method":"system.echo","params":[1,2]})"));
  ASSERT_GE(reply.size(), 5u);
  uint32_t size = 0;
  // The cast to uint8_t comes first because a plain char of 0x80 or more may be negative and would
  // set the upper bits. Here the text has 39 bytes, so the size with its terminating zero is 40
  // and the first byte is 0x28.
  for (int i = 0; i < 4; ++i) size |= uint32_t(uint8_t(reply[size_t(i)])) << (8 * i);
  const std::string text = R"({"jsonrpc":"2.0","id":1,"result":[1,2]})";
  EXPECT_EQ(text.size() + 1, size);
  EXPECT_EQ(text, frameText(reply));
}

// Request strings hold up to 2,041 bytes: a longer one makes the request unreadable ("parse error."),
// and the loader's line saying why is in the log.
TEST_F(JsonRpcServerTest, AStringOver2041BytesIsAParseErrorWithTheLoadersLine) {
  // The two lengths sit on either side of the limit: 2041 is echoed back whole, 2042 is refused
  // and logged exactly once.
  for (const size_t length : {size_t(2041), size_t(2042)}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'p');
    CapturedLog log;
    const std::string reply = raw(R"({"jsonrpc":"2.0","id":1,"method":"system.echo","params":[")" + text + "\"]}");
    int tooLong = 0;
    // The empty prefix matches every captured line; the loop then counts the error lines that hold
    // the loader's text, the comparison adding 0 or 1.
    for (const auto& [level, line] : log.startingWith(""))
      tooLong += level == zuLOG_ERROR && line.find("^ string is too long!!") != std::string::npos;
    if (length == 2041) {
      EXPECT_EQ(reply, R"({"jsonrpc":"2.0","id":1,"result":[")" + text + "\"]}");
      EXPECT_EQ(tooLong, 0);
    } else {
      EXPECT_EQ(reply, errorBody(-32700, "parse error."));
      EXPECT_EQ(tooLong, 1);
    }
  }
}

TEST_F(JsonRpcServerTest, ZeroSizeFrameIsClosedWithoutReply) {
  EXPECT_EQ("", exchange(port(), std::string(4, '\0')));
}

TEST_F(JsonRpcServerTest, ConnectionClosedBeforeSizeGetsPacketSizeError) {
  // Two of the four size bytes arrive, so there is no size to act on. Unlike a frame of size 0,
  // which is closed in silence, this gets an error reply.
  EXPECT_EQ(errorBody(-32600, "invalid request. (socekt error: packet size)"),
            frameText(exchange(port(), std::string("\x05\x00", 2), true)));
}

TEST_F(JsonRpcServerTest, HttpPostIsAnsweredWithJsonBody) {
  const std::string body = R"({"jsonrpc":"2.0","id":3,"method":"system.echo","params":{"a":"b"}})";
  const std::string reply = exchange(port(), httpRequest("POST", "/", body));
  EXPECT_NE(std::string::npos, reply.find("Content-Type: text/plain; charset=utf-8\n"));
  EXPECT_EQ(R"({"jsonrpc":"2.0","id":3,"result":{"a":"b"}})", httpBody(reply));
}

// How a row's client talks: sends everything and reads to the close; sends the header, waits for
// "100 Continue" and only then the body (curl with a large body); or reads the reply by its
// Content-Length and goes on as a keep-alive client (Python's http.client).
enum class Client { ONE_SHOT, WAITS_FOR_CONTINUE, KEEPS_ALIVE };

// One row of the HTTP table. wholeReply decides whether expected is matched against the headers
// too or just against the body; body is used by WAITS_FOR_CONTINUE rows alone.
struct HttpCase {
  const char* name;
  std::string request;
  std::string expected;  // the whole reply, or the body of a 200 reply
  bool wholeReply;
  Client client = Client::ONE_SHOT;
  std::string body = "";  // sent after "100 Continue"
};

class JsonRpcHttpTable : public JsonRpcServerTest, public ::testing::WithParamInterface<HttpCase> {};

// The header that the server sends first, ending with its blank line; waits at most 3 s.
std::string readHeader(const platform::net::Socket& s) {
  platform::net::setReceiveTimeout(s, 3000);
  std::string header;
  char byte;
  // Reading single bytes stops exactly behind the blank line, so the body stays in the socket for
  // the caller. Both endings are needed: "100 Continue" ends its lines with CR LF, the final
  // replies with a bare LF.
  while (header.find("\r\n\r\n") == std::string::npos && header.find("\n\n") == std::string::npos &&
         platform::net::receiveSome(s, &byte, 1) == 1)
    header += byte;
  return header;
}

// Failures come back as text in angle brackets instead of an assertion, so the comparison in the
// calling test prints what went wrong.
std::string exchangeAfterContinue(int port, const std::string& header, const std::string& body) {
  std::optional<platform::net::Socket> s = connectTo(port);
  if (!s) return "<no connection>";
  platform::net::sendAll(*s, header.data(), header.size());
  // The body has to wait for this interim reply. Sending it earlier would let the test pass even
  // if the server never answered the Expect header.
  const std::string interim = readHeader(*s);
  if (interim != "HTTP/1.1 100 Continue\r\n\r\n") return "<no 100 Continue: " + interim + ">";
  platform::net::sendAll(*s, body.data(), body.size());
  return readToClose(*s);
}

// One reply read by its Content-Length. After "Connection: close" the server must end the connection
// cleanly; otherwise the request goes again on the same connection and must get a second answer.
std::string keepAliveExchange(int port, const std::string& request) {
  std::optional<platform::net::Socket> s = connectTo(port);
  if (!s) return "<no connection>";
  platform::net::sendAll(*s, request.data(), request.size());
  std::string reply = readHeader(*s);
  const size_t at = reply.find("Content-Length: ");
  if (at == std::string::npos) return "<no length: " + reply + ">";
  // 16 is the length of "Content-Length: ", so atoll starts at the digits and stops at the line's
  // end. The value sizes the buffer that the loop below must fill completely.
  std::string body(size_t(std::atoll(reply.c_str() + at + 16)), '\0');
  size_t got = 0;
  while (got < body.size()) {
    const ptrdiff_t n = platform::net::receiveSome(*s, body.data() + got, body.size() - got);
    if (n <= 0) return "<body cut: " + reply + ">";
    got += size_t(n);
  }
  reply += body;
  if (reply.find("\nConnection: close\n") != std::string::npos) {
    char byte;
    // With the body read, an orderly close gives 0. A positive count would be stray bytes after
    // the announced length, a negative one a reset or a timeout.
    const ptrdiff_t n = platform::net::receiveSome(*s, &byte, 1);
    return n == 0 ? reply : reply + "<not closed cleanly>";
  }
  if (!platform::net::sendAll(*s, request.data(), request.size())) return reply + "<second request refused>";
  const std::string second = readToClose(*s);
  return second.empty() ? reply + "<no second answer>" : reply + second;
}

TEST_P(JsonRpcHttpTable, Replies) {
  const HttpCase& c = GetParam();
  // Taken before the request is sent, because the counter is shared by the suite and rows that ran
  // earlier may have raised it.
  const int touchesBefore = touches_.load();
  std::string reply;
  switch (c.client) {
    case Client::ONE_SHOT: reply = exchange(port(), c.request); break;
    case Client::WAITS_FOR_CONTINUE: reply = exchangeAfterContinue(port(), c.request, c.body); break;
    case Client::KEEPS_ALIVE: reply = keepAliveExchange(port(), c.request); break;
  }
  EXPECT_EQ(c.expected, c.wholeReply ? reply : httpBody(reply));
  // A KEEPS_ALIVE reply was already measured by its Content-Length, and the text may carry a
  // marker or a second answer behind the first, so the framing check is left out for it.
  if (c.client != Client::KEEPS_ALIVE) {
    EXPECT_EQ("", httpFramingFault(reply));
  }
  // A refused request runs nothing.
  if (reply.rfind("HTTP/1.1 4", 0) == 0) {
    // This tells something for the rows that call test.touch, such as TwoHosts: a 403 or 400 sent
    // after the method had run would show here as a raised count.
    EXPECT_EQ(touchesBefore, touches_.load());
  }
}

const char kJsonrpcServerNotFound[] =
    "HTTP/1.1 404 Not Found\nContent-Type: text/plain; charset=utf-8\nContent-Length: 13\nConnection: close\n\n"
    "404 Not Found";
const char kForbidden[] =
    "HTTP/1.1 403 Forbidden\nContent-Type: text/plain; charset=utf-8\nContent-Length: 13\nConnection: close\n\n"
    "403 Forbidden";
const char kBadRequest[] =
    "HTTP/1.1 400 Bad Request\nContent-Type: text/plain; charset=utf-8\nContent-Length: 15\nConnection: close\n\n"
    "400 Bad Request";
// The answer to a query without an id: a notification has no result to report, so the body is the
// two bytes "ok".
const char kEmpty[] =
    "HTTP/1.1 200 OK\nContent-Length: 2\nContent-Type: text/plain; charset=utf-8\nConnection: close\n\nok";
// The id is the string "1" and not a number, since ids taken from a query stay text.
const char kTouched[] = R"({"jsonrpc":"2.0","id":"1","result":null})";
const std::string kTouch = "/?method=test.touch&id=1";
// An image or top-level load from another site's page, as a browser sends it.
const std::string kFromPage = "Host: 127.0.0.1\r\nUser-Agent: Mozilla/5.0\r\nAccept: image/avif,image/webp,*/*\r\n";
// A large POST as curl sends it: it asks before sending the body.
const std::string kCurlBody =
    R"({"jsonrpc":"2.0","id":5,"method":"system.echo","params":[1]})" + std::string(1536 * 1024, ' ');
// Needs kCurlBody above it, because objects of one source file are initialized from top to bottom
// and the length is read here. The spaces that pad the body to more than 1.5 MiB are plain JSON
// whitespace, so the request stays valid.
const std::string kCurlHeader = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(kCurlBody.size()) + "\r\nExpect: 100-continue\r\n\r\n";
// A POST as Python's http.client sends it.
const std::string kPythonPost = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: identity\r\n"
                                "Content-Length: 58\r\nContent-Type: application/json\r\n\r\n"
                                R"({"jsonrpc":"2.0","id":6,"method":"system.echo","params":2})";

// Several rows come in pairs around a limit or an order: a token of 511 bytes is echoed and one of
// 512 gives -31980, while a positional value after a named one gives -31978 and the reverse
// -31979. Query values are parsed, so a=1 becomes the number 1 and b=x a string. 17825792 is 17 *
// 1024 * 1024. KeepAliveClient's length of 35 counts the JSON text alone, since HTTP bodies carry
// no terminating zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRpcHttpTable,
    ::testing::Values(
        HttpCase{"NamedQuery", httpRequest("GET", "/?method=system.echo&id=7&a=1&b=x"),
                 R"({"jsonrpc":"2.0","id":"7","result":{"a":1,"b":"x"}})", false},
        HttpCase{"PositionalQuery", httpRequest("GET", "/?method=system.echo&id=2&1&true"),
                 R"({"jsonrpc":"2.0","id":"2","result":[1,true]})", false},
        HttpCase{"EscapedQuery", httpRequest("GET", "/?method=system%2eecho&id=1&a%20b"),
                 R"({"jsonrpc":"2.0","id":"1","result":["a b"]})", false},
        HttpCase{"QueryWithoutIdIsNotification", httpRequest("GET", "/?method=system.echo&1"), kEmpty, true},
        HttpCase{"PositionalAfterNamed", httpRequest("GET", "/?method=x&a=1&2"),
                 errorBody(-31978, "server error. (url parse error)"), false},
        HttpCase{"NamedAfterPositional", httpRequest("GET", "/?method=x&1&a=2"),
                 errorBody(-31979, "server error. (url parse error)"), false},
        HttpCase{"QueryWithoutMethod", httpRequest("GET", "/?a=1"),
                 errorBody(-32601, "server error. (url parse error)"), false},
        HttpCase{"TokenOf512", httpRequest("GET", "/?method=x&" + std::string(512, 'a')),
                 errorBody(-31980, "server error. (url parse error)"), false},
        HttpCase{"TokenOf511", httpRequest("GET", "/?method=system.echo&id=1&" + std::string(511, 'a')),
                 R"({"jsonrpc":"2.0","id":"1","result":[")" + std::string(511, 'a') + "\"]}", false},
        HttpCase{"EscapedZeroByte", httpRequest("GET", "/?method=x&a%00"),
                 errorBody(-31980, "server error. (url parse error)"), false},
        HttpCase{"GetRoot", httpRequest("GET", "/"), errorBody(-32601, "server error. (url parse error)"), false},
        HttpCase{"PostWithoutLength", httpRequest("POST", "/"),
                 errorBody(-32600, "invalid request. (socket error: packet size)"), false},
        HttpCase{"PostElsewhere", httpRequest("POST", "/x", "{}"), kJsonrpcServerNotFound, true},
        HttpCase{"Put", httpRequest("PUT", "/", "{}"),
                 errorBody(-32600, "invalid request. (socket error: http method is not supported)"), false},
        // Refused before allocation: 2^64 + 1 wraps in 64 bits, 17 MiB passes the cap.
        HttpCase{"HugeContentLength",
                 "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 18446744073709551617\r\n\r\n",
                 errorBody(-32600, "invalid request. (socket error: packet too large)"), false},
        HttpCase{"ContentLengthOverCap", "POST / HTTP/1.1\r\nContent-Length: 17825792\r\n\r\n{}",
                 errorBody(-32600, "invalid request. (socket error: packet too large)"), false},
        HttpCase{"HeaderOverCap", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n",
                 errorBody(-32600, "invalid request. (socket error: header too large)"), false},
        HttpCase{"ForeignHost", httpRequest("GET", "/?method=system.echo&id=1", "", "Host: attacker.example\r\n"),
                 kForbidden, true},
        HttpCase{"ForeignHostOnPost",
                 httpRequest("POST", "/", R"({"id":1,"method":"system.echo"})", "Host: 10.0.0.1:80\r\n"), kForbidden,
                 true},
        HttpCase{"ForeignOrigin",
                 httpRequest("GET", "/?method=system.echo&id=1", "",
                             "Host: localhost\r\nOrigin: http://evil.example\r\n"),
                 kForbidden, true},
        HttpCase{"NullOrigin",
                 httpRequest("GET", "/?method=system.echo&id=1", "", "Host: localhost\r\nOrigin: null\r\n"),
                 kForbidden, true},
        HttpCase{"NoHostHeader", httpRequest("GET", "/?method=system.echo&id=1&5", "", ""),
                 R"({"jsonrpc":"2.0","id":"1","result":[5]})", false},
        HttpCase{"LocalhostWithPort", httpRequest("GET", "/?method=system.echo&id=1&5", "", "Host: LOCALHOST:1\r\n"),
                 R"({"jsonrpc":"2.0","id":"1","result":[5]})", false},
        // Browsers send no Origin on image loads and navigations; Sec-Fetch-Site and Referer tell.
        HttpCase{"ImageFromAnotherSite",
                 httpRequest("GET", kTouch, "",
                             kFromPage + "Sec-Fetch-Dest: image\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Site: "
                                         "cross-site\r\nReferer: https://evil.example/page.html\r\n"),
                 kForbidden, true},
        HttpCase{"NavigationFromSameSite",
                 httpRequest("GET", kTouch, "", kFromPage + "Sec-Fetch-Site: same-site\r\n"), kForbidden, true},
        HttpCase{"OldBrowserWithForeignReferer",
                 httpRequest("GET", kTouch, "", kFromPage + "Referer: http://evil.example/\r\n"), kForbidden, true},
        HttpCase{"RefererWithoutHost", httpRequest("GET", kTouch, "", kFromPage + "Referer: evil\r\n"), kForbidden,
                 true},
        HttpCase{"TypedIntoTheAddressBar", httpRequest("GET", kTouch, "", kFromPage + "Sec-Fetch-Site: none\r\n"),
                 kTouched, false},
        HttpCase{"OwnPage",
                 httpRequest("GET", kTouch, "",
                             kFromPage + "Sec-Fetch-Site: same-origin\r\nReferer: http://localhost:9/wsroot/\r\n"),
                 kTouched, false},
        // The last Host would pass the check; two are refused.
        HttpCase{"TwoHosts", httpRequest("GET", kTouch, "", "Host: evil.example\r\nHost: 127.0.0.1\r\n"),
                 kBadRequest, true},
        HttpCase{"TwoOrigins",
                 httpRequest("POST", "/", R"({"id":1,"method":"test.touch"})",
                             "Host: 127.0.0.1\r\nOrigin: http://evil.example\r\nOrigin: null\r\n"),
                 kBadRequest, true},
        HttpCase{"CurlLargePost", kCurlHeader, R"({"jsonrpc":"2.0","id":5,"result":[1]})", false,
                 Client::WAITS_FOR_CONTINUE, kCurlBody},
        HttpCase{"KeepAliveClient", kPythonPost,
                 "HTTP/1.1 200 OK\nContent-Length: 35\nContent-Type: text/plain; charset=utf-8\nConnection: close\n\n"
                 R"({"jsonrpc":"2.0","id":6,"result":2})",
                 true, Client::KEEPS_ALIVE}),
    [](const ::testing::TestParamInfo<HttpCase>& info) { return std::string(info.param.name); });

TEST_F(JsonRpcServerTest, OwnOriginIsAccepted) {
  // The origin names the port the server really got, which is known only at run time, so this case
  // cannot be a row of the table.
  const std::string origin = "Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:" + std::to_string(port()) + "\r\n";
  EXPECT_EQ(R"({"jsonrpc":"2.0","id":"1","result":[5]})",
            httpBody(exchange(port(), httpRequest("GET", "/?method=system.echo&id=1&5", "", origin))));
}

TEST_F(JsonRpcServerTest, BatchAnswersRequestsAndFailuresInOrder) {
  // Three entries give two answers: the call is answered, the notification without an id leaves no
  // entry, and the 5, being no request at all, gets an error with a null id.
  const std::string text = raw(R"([{"jsonrpc":"2.0","id":1,"method":"system.echo","params":[1]},)"
                               R"({"jsonrpc":"2.0","method":"system.echo"},5])");
  EXPECT_EQ(R"([{"jsonrpc":"2.0","id":1,"result":[1]},)"
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request."}}])",
            text);
}

struct ErrorCase {
  const char* name;
  std::string payload;
  std::string expected;
};

class JsonRpcErrorTable : public JsonRpcServerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(JsonRpcErrorTable, RawFrameReplies) { EXPECT_EQ(GetParam().expected, raw(GetParam().payload)); }

// The id is inserted as JSON text, so a string id has to bring its own quotes, as "\"a\"" does,
// and a missing one is written null.
std::string errorWithId(const char* id, int code, const std::string& message) {
  return std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"error":{"code":)" + std::to_string(code) +
         R"(,"message":")" + message + "\"}}";
}

// 4294967297 is 2^32 + 1, so its low 32 bits are 1 and the reply carries id 1. A negative id is
// refused but still sent back, whereas a float id is replaced by null. FailingNotification names
// an unknown method and still gets an empty reply, since a notification has no id to report an
// error to.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRpcErrorTable,
    ::testing::Values(
        ErrorCase{"ParseError", "{\"id\":1,", errorWithId("null", -32700, "parse error.")},
        ErrorCase{"RootNotContainer", "5", errorWithId("null", -32600, "invalid request.")},
        ErrorCase{"NegativeId", R"({"id":-1,"method":"system.echo"})",
                  errorWithId("-1", -32600, "invalid request. (must id >= 0)")},
        ErrorCase{"WideIdKeepsLow32Bits", R"({"id":4294967297,"method":"system.echo"})",
                  R"({"jsonrpc":"2.0","id":1,"result":null})"},
        ErrorCase{"FloatId", R"({"id":1.5,"method":"system.echo"})",
                  errorWithId("null", -32600, "invalid request. <must be isinstance(id, (int, str, None))>")},
        ErrorCase{"NullId", R"({"id":null,"method":"system.echo","params":"x"})",
                  R"({"jsonrpc":"2.0","id":null,"result":"x"})"},
        ErrorCase{"MissingMethod", R"({"id":"a"})",
                  errorWithId("\"a\"", -32601, "method not found. (must method != '')")},
        ErrorCase{"UnknownMethod", R"({"id":2,"method":"no.such"})",
                  errorWithId("2", -32601, "<no.such>method is not found.")},
        ErrorCase{"FailingMethod", R"({"id":2,"method":"test.fail"})",
                  errorWithId("2", -32602, "method is failed.")},
        ErrorCase{"SilentMethod", R"({"id":2,"method":"test.silent"})", R"({"jsonrpc":"2.0","id":2,"result":null})"},
        ErrorCase{"BrokenOutput", R"({"id":2,"method":"test.garbage"})",
                  errorWithId("2", -32603, "RPCメソッド(test.garbage)が不正値を返しました")},
        ErrorCase{"FailingNotification", R"({"method":"no.such"})", "<empty>"},
        ErrorCase{"TrailingZeroBytes", std::string(R"({"id":4,"method":"system.echo"})") + std::string(2, '\0'),
                  R"({"jsonrpc":"2.0","id":4,"result":null})"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(JsonRpcServerTest, RegistrationRules) {
  CapturedLog log;
  // The capital S shows that the reserved prefix is matched without regard to case.
  EXPECT_EQ(-2, server().registerMethod("System.Foo", zuJsonRpcMethod([](zuPackStream&, const zuPackVar&) { return 0; })));
  EXPECT_EQ(1, log.count(zuLOG_ERROR, "Can not register method starts with \"system.\""));
  // An empty method stands for removal, and a name that was never registered gives -1.
  EXPECT_EQ(-1, server().registerMethod("not.registered", zuJsonRpcMethod()));
}

TEST(JsonRpcServerAlone, ListMethodsOnFreshServerNamesTheBuiltIns) {
  zuJsonRpcServer server;
  zuPackWriterInline<256, 16> out;
  // Calls the method directly, with no listener or socket, so the names come from a server nobody
  // has added to. Their order is not fixed, so both orders are accepted.
  ASSERT_EQ(0, server.invoke_(out, "system.listMethods", zuPackVar()));
  const std::string names = jsonOf(zuPackVar::fromBytes(out.data(), size_t(out.tell())));
  EXPECT_TRUE(names == R"(["system.echo","system.listMethods"])" || names == R"(["system.listMethods","system.echo"])")
      << names;
}

TEST(JsonRpcServerAlone, StartRefusesNonLoopbackAddress) {
  zuJsonRpcServer server;
  in_addr address{};
  inet_pton(AF_INET, "0.0.0.0", &address);
  EXPECT_EQ(-1, server.start(address.s_addr, basePort()));
  EXPECT_FALSE(server.isRunning());
}

TEST_F(JsonRpcServerTest, BinaryPackRequestGetsBinaryTokens) {
  zuPackWriterInline<256, 16> stream;
  {
    // The pack is a file header followed by one value. The writer lives in an inner block, so the
    // value is complete before header.finish() is called.
    zuPackFileHeaderWriter header(stream);
    {
      zuPackWriter w(stream);
      // The count given here must match the three key and value pairs that follow.
      w.beginDict(3);
      w.writeKey("id");
      w.writeInt(9);
      w.writeKey("method");
      w.writeString("system.echo");
      w.writeKey("params");
      w.writeInt(42);
      w.end();
    }
    header.finish();
  }
  const std::string payload(reinterpret_cast<const char*>(stream.data()), size_t(stream.tell()));
  const std::string reply = exchange(port(), frame(payload));
  ASSERT_GT(reply.size(), 4u);
  // The first 4 bytes are the frame size. Behind them come bare tokens without the "ZPK" file
  // header, although the request had one, so fromBytes can decode them directly.
  EXPECT_NE(0, std::memcmp(reply.data() + 4, "ZPK", 3));
  const std::string tokens = reply.substr(4);
  EXPECT_EQ(R"({"jsonrpc":"2.0","id":9,"result":42})", jsonOf(zuPackVar::fromBytes(tokens.data(), tokens.size())));
}

TEST_F(JsonRpcServerTest, MalformedBinaryPackIsParseError) {
  zuPackWriterInline<256, 16> stream;
  {
    zuPackFileHeaderWriter header(stream);
    {
      zuPackWriter w(stream);
      w.beginList(2);
      w.writeInt(1);
      w.writeInt(2);
      w.end();
    }
    header.finish();
  }
  // Cut inside the list: the header still points at it.
  std::string payload(reinterpret_cast<const char*>(stream.data()), size_t(stream.tell()));
  // The header was finished before the cut, so it describes more bytes than are left. The reader
  // has to notice this and answer with a parse error.
  payload.resize(payload.size() - 2);
  EXPECT_EQ(errorWithId("null", -32700, "parse error."), raw(payload));
}

TEST_F(JsonRpcServerTest, RawFrameOverCapIsRefusedBeforeReading) {
  // A size of 0xffffffff, nearly 4 GiB, has to be judged from the four size bytes alone, before a
  // buffer for it is made.
  const std::string huge("\xff\xff\xff\xff", 4);
  EXPECT_EQ(errorWithId("null", -32600, "invalid request. (socket error: packet too large)"),
            frameText(exchange(port(), huge + "{}")));
}

TEST_F(JsonRpcServerTest, ShortPayloadIsRecvPacketError) {
  // The frame announces 0x10 = 16 bytes but just 2 follow. The size itself was readable, so the
  // error names the packet and not the packet size.
  EXPECT_EQ(errorWithId("null", -32600, "invalid request. (socket error: recv packet)"),
            frameText(exchange(port(), std::string("\x10\0\0\0{}", 6), true)));
}

TEST_F(JsonRpcServerTest, OnlyFirstFrameOfConnectionIsAnswered) {
  const std::string one = frame(R"({"id":1,"method":"system.echo","params":1})");
  const std::string two = frame(R"({"id":2,"method":"system.echo","params":2})");
  EXPECT_EQ(R"({"jsonrpc":"2.0","id":1,"result":1})", frameText(exchange(port(), one + two)));
}

TEST_F(JsonRpcServerTest, NotificationRunsAfterEmptyReply) {
  std::atomic<int> calls{0};
  server().registerMethod("test.count", zuJsonRpcMethod([&calls](zuPackStream&, const zuPackVar&) {
                            ++calls;
                            return 0;
                          }));
  EXPECT_EQ("<empty>", raw(R"({"method":"test.count"})"));
  // The empty reply is sent before the method runs, so the count may still be 0 when raw()
  // returns. The loop waits for up to 200 * 5 ms = 1 s and leaves early once the call was made.
  for (int i = 0; i < 200 && calls.load() == 0; ++i) zuThread::sleepMilliseconds(5);
  EXPECT_EQ(1, calls.load());
  // The lambda holds a reference to the local counter and the server outlives this test, so the
  // method has to be removed before calls goes out of scope.
  server().registerMethod("test.count", zuJsonRpcMethod());
}

}  // namespace

TEST(JsonRpcListener, TakenPortMakesItTryTheNextOne) {
  // The port this test takes itself: the first free one from its process's own range (another test
  // process, whose range overlaps this one, can hold a port of it).
  const auto listenAt = [](int port) {
    return platform::net::listenTcp(platform::net::SocketAddress::loopback(uint16_t(port)));
  };
  int first = basePort() + 200;
  // This socket stays open to the end of the test; both listeners below depend on the port being
  // taken.
  std::optional<platform::net::Socket> taken = listenAt(first);
  for (int tries = 1; tries < 50 && !taken; ++tries) taken = listenAt(++first);
  ASSERT_TRUE(taken.has_value());
  zuJsonRpcServer server;
  {
    // The block ends the listener's life, and the check behind it expects the server to have
    // stopped by then, so the second listener starts from a stopped server.
    zuJsonRpcListener listener(server);
    ASSERT_TRUE(listener.start(first, false));
    // The next free one: first + 1 unless another test process holds that too.
    const int port = listener.waitForPort(5000);
    EXPECT_GT(port, first);
    EXPECT_LT(port, first + zuJsonRpcListener::kPortAttempts);
    EXPECT_FALSE(listener.start(first, false)) << "started twice";
  }
  EXPECT_FALSE(server.isRunning());
  zuJsonRpcListener forced(server);
  // With true the listener must keep to the given port. start() still returns true, and the
  // failure to open the taken port shows only as port 0 from waitForPort.
  ASSERT_TRUE(forced.start(first, true));
  EXPECT_EQ(0, forced.waitForPort(5000));
}

TEST(JsonRpcListener, StopClosesConnectionsStillQueued) {
  RunningServer running;
  ASSERT_NE(0, running.port());
  std::mutex mutex;
  std::condition_variable changed;
  int blocked = 0;
  bool release = false;
  // Keeps a worker busy until the test sets release. Waiting gives up the mutex, so the other
  // calls can enter and be counted too. The limit of 10 s lets a failed test end instead of
  // hanging.
  running.server().registerMethod("test.block", zuJsonRpcMethod([&](zuPackStream&, const zuPackVar&) {
                                    std::unique_lock<std::mutex> lock(mutex);
                                    ++blocked;
                                    changed.notify_all();
                                    changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
                                    return 0;
                                  }));
  // Four calls hold the four workers; the fifth connection waits in the queue.
  std::vector<platform::net::Socket> busy;
  for (int i = 0; i < 4; ++i) {
    std::optional<platform::net::Socket> s = connectTo(running.port());
    ASSERT_TRUE(s.has_value());
    const std::string request = frame(R"({"id":1,"method":"test.block"})");
    platform::net::sendAll(*s, request.data(), request.size());
    busy.push_back(std::move(*s));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The fifth connection may come only when all four calls are inside the method; otherwise a
    // free worker could take it and it would never be queued.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return blocked == 4; }));
  }
  std::optional<platform::net::Socket> queued = connectTo(running.port());
  ASSERT_TRUE(queued.has_value());
  zuThread::sleepMilliseconds(600);  // accepted by the loop and queued

  // stop() runs in its own thread because the workers are still held by test.block, and release is
  // set further down in this one. Calling it here could leave both sides waiting for each other.
  std::thread stopper([&] { running.listener().stop(); });
  // A listening port of 0 shows that stopping is under way. If the workers were released sooner,
  // one of them could pick up the queued connection as normal work.
  for (int i = 0; i < 200 && running.server().listeningPort() != 0; ++i) zuThread::sleepMilliseconds(5);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex, so a worker cannot check the flag, find it false and then miss the
    // notification.
    release = true;
  }
  changed.notify_all();
  stopper.join();
  // Closed by the server, not left open: the read ends at once with no reply.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ("", readToClose(*queued));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  // Calls that were already running when the stop began are still finished and answered.
  for (platform::net::Socket& s : busy)
    EXPECT_EQ(R"({"jsonrpc":"2.0","id":1,"result":null})", frameText(readToClose(s)));
}

namespace {

// A client that sends its header one byte at a time, each within the receive timeout, cannot hold a
// worker past the request deadline.
TEST_F(JsonRpcServerTest, TrickledHeaderIsCutAtTheDeadline) {
  // Lowered before connecting so that the new connection is measured against 1 s.
  zu::jsonrpc::requestDeadlineMs().store(1000);
  std::optional<platform::net::Socket> s = connectTo(port());
  ASSERT_TRUE(s.has_value());
  const std::string request = "GET /?method=system.echo&id=1&" + std::string(100, 'a') + " HTTP/1.1\r\n\r\n";
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  // The request is 143 bytes long, so at 100 ms a byte it would take over 14 s. Ending within 4 s
  // is therefore possible only if the server cuts it off.
  for (size_t i = 0; i < request.size() && !closed; ++i) {
    if (!platform::net::sendAll(*s, &request[i], 1)) break;
    zuThread::sleepMilliseconds(100);
    // A wait of 0 just asks whether something can be read. While the request is incomplete, that
    // means the server has replied or closed.
    closed = platform::net::waitReadable(*s, 0) == 1;
  }
  zu::jsonrpc::requestDeadlineMs().store(10000);
  EXPECT_TRUE(closed) << "the server kept reading";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  // The cut is not silent: the client still receives an error reply for the part that had arrived.
  EXPECT_NE(std::string::npos, readToClose(*s).find("url parse error"));
}

}  // namespace

namespace {

// bytes may run on past the end of the request; wholeAt then shows that the surplus is left alone.
struct FramingCase {
  const char* name;
  std::string bytes;
  size_t wholeAt;        // the byte count at which the request is whole
  size_t continueFrom;   // the byte count from which the client waits for "100 Continue"; 0 never
};

class JsonRpcRequestFraming : public ::testing::TestWithParam<FramingCase> {};

// Fed one byte at a time, a request is whole exactly where the server's reader would stop reading.
TEST_P(JsonRpcRequestFraming, IsWholeWhereTheReaderStops) {
  const FramingCase& c = GetParam();
  zu::jsonrpc::RequestFraming framing;
  size_t wholeAt = 0, continueFrom = 0;
  for (size_t i = 0; i < c.bytes.size() && !wholeAt; ++i) {
    // add() returns true once the request is whole, and the loop ends there, so what follows is
    // never fed.
    if (framing.add(&c.bytes[i], 1)) wholeAt = i + 1;
    if (framing.wantsContinue() && !continueFrom) continueFrom = i + 1;
  }
  EXPECT_EQ(c.wholeAt, wholeAt);
  EXPECT_EQ(c.continueFrom, continueFrom);
  // Once the body is in there is nothing left to ask for, even for a request that did ask to
  // continue.
  EXPECT_FALSE(framing.wantsContinue());
  EXPECT_EQ(c.bytes.substr(0, wholeAt), framing.bytes());
}

// Has no blank line at its end, so a row can add further headers before closing the header itself.
const std::string kPostHeader = "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n";

// The counts follow from the text. Get is 16 + 9 + 2 = 27 bytes, and RawFrame is 4 size bytes plus
// 2. PostAsksToContinue adds 22 bytes of Expect line and a 2-byte blank line, so the client waits
// from +24 and the 2-byte body makes it whole at +26. In LastLengthCounts the second length, 1,
// wins over the 2 in kPostHeader. Requests over a cap are whole as soon as that is known, since
// reading on would serve no purpose.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRpcRequestFraming,
    ::testing::Values(
        FramingCase{"RawFrame", frame("{}") + "tail", 6, 0},
        FramingCase{"ZeroFrame", std::string(4, '\0') + "tail", 4, 0},
        FramingCase{"RawFrameOverCap", "\xff\xff\xff\x7f{}", 4, 0},
        FramingCase{"Get", "GET / HTTP/1.1\r\nHost: x\r\n\r\ntail", 27, 0},
        FramingCase{"BareLineFeeds", "GET / HTTP/1.1\nHost: x\n\ntail", 24, 0},
        FramingCase{"GetBodyIsNotWaitedFor", "GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde", 37, 0},
        FramingCase{"Post", kPostHeader + "\r\n{}tail", kPostHeader.size() + 4, 0},
        FramingCase{"PostAsksToContinue", kPostHeader + "Expect: 100-Continue\r\n\r\n{}",
                    kPostHeader.size() + 26, kPostHeader.size() + 24},
        FramingCase{"LastLengthCounts", kPostHeader + "Content-Length: 1\r\n\r\n{}", kPostHeader.size() + 22, 0},
        FramingCase{"PostOverCap", "POST / HTTP/1.1\r\nContent-Length: 17825792\r\n\r\n{}", 45, 0},
        FramingCase{"HeaderOverCap", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'x'), 16386, 0}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

// Connections that trickle a request byte by byte (each byte well within the receive timeout) or
// send nothing outnumber the workers; a normal call is still answered, long before their deadlines.
TEST_F(JsonRpcServerTest, SlowAndSilentConnectionsHoldNoWorker) {
  std::vector<platform::net::Socket> slow;
  // Sixteen connections against four workers: if an unfinished request occupied a worker, none
  // would be left for the normal call below.
  for (int i = 0; i < 16; ++i) {
    std::optional<platform::net::Socket> s = connectTo(port());
    ASSERT_TRUE(s.has_value());
    slow.push_back(std::move(*s));
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string request = "GET /?method=system.echo&id=1&" + std::string(200, 'a') + " HTTP/1.1\r\n\r\n";
    for (size_t at = 0; at < request.size() && !done.load(); ++at) {
      // The step of 2 feeds the connections with even index and leaves the eight others silent.
      // The result of sendAll is ignored because the server may close one of them at any time.
      for (size_t i = 0; i < slow.size(); i += 2) platform::net::sendAll(slow[i], &request[at], 1);
      zuThread::sleepMilliseconds(100);
    }
  });
  zuThread::sleepMilliseconds(300);  // every slow connection accepted and under way
  EXPECT_EQ(R"({"jsonrpc":"2.0","id":"1","result":[5]})",
            httpBody(exchange(port(), httpRequest("GET", "/?method=system.echo&id=1&5"))));
  // The flag ends the trickle early, as 243 bytes at 100 ms each would take over 24 s. The join
  // must come before slow is destroyed, because the thread uses it by reference.
  done.store(true);
  trickle.join();
}

}  // namespace

namespace {

// Twenty clients announce 15 MiB bodies at once. The requests together may hold 64 MiB: those that
// fit are read and answered, the others are refused with 503 before their bodies are read, and a
// normal call made while the large ones hold their bytes is answered.
TEST(JsonRpcServerAlone, LargeBodiesTogetherStayUnderTheHeldBytesCap) {
  // Room for a slow build (the sanitizers) to take in and parse 60 MiB.
  zu::jsonrpc::requestDeadlineMs().store(60000);
  // Restores the deadline from a destructor because a failing ASSERT returns from the middle of
  // the test. It is declared before the server, so it runs after the server has gone.
  struct RestoreDeadline {
    ~RestoreDeadline() { zu::jsonrpc::requestDeadlineMs().store(10000); }
  } restoreDeadline;
  RunningServer running;
  ASSERT_NE(0, running.port());
  constexpr int kClients = 20;
  std::string body = R"({"jsonrpc":"2.0","id":1,"method":"system.echo","params":[1]})";
  // 15u << 20 is 15728640 bytes. The padding is JSON whitespace, so the request stays a plain echo
  // of [1].
  body.resize(15u << 20, ' ');
  const std::string header = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n";
  // The headers go out alone first, so the server has to decide on the announced 20 * 15 = 300 MiB
  // before a byte of the bodies arrives. Four of them make 60 MiB; a fifth would pass 64.
  std::vector<platform::net::Socket> clients;
  for (int i = 0; i < kClients; ++i) {
    std::optional<platform::net::Socket> s = connectTo(running.port());
    ASSERT_TRUE(s.has_value());
    ASSERT_TRUE(platform::net::sendAll(*s, header.data(), header.size()));
    clients.push_back(std::move(*s));
  }
  zuThread::sleepMilliseconds(200);  // every header read and judged
  EXPECT_EQ(R"({"jsonrpc":"2.0","id":"1","result":[5]})",
            httpBody(exchange(running.port(), httpRequest("GET", "/?method=system.echo&id=1&5"))));

  std::vector<std::string> replies(kClients);
  std::vector<std::thread> senders;
  // One thread per client, so a send that blocks does not hold up the others. Each thread writes
  // only its own slot of replies, which already has its full size, so no lock is needed.
  for (int i = 0; i < kClients; ++i)
    senders.emplace_back([&, i] {
      platform::net::sendAll(clients[size_t(i)], body.data(), body.size());  // fails once refused
      replies[size_t(i)] = readToClose(clients[size_t(i)], 60000);
    });
  for (std::thread& t : senders) t.join();

  int served = 0, refused = 0;
  for (const std::string& reply : replies) {
    if (reply.rfind("HTTP/1.1 200", 0) == 0) {
      EXPECT_EQ(R"({"jsonrpc":"2.0","id":1,"result":[1]})", httpBody(reply));
      ++served;
    } else {
      // Refused: the 503, or a reset when the body was still arriving as the server closed.
      if (!reply.empty()) {
        EXPECT_EQ(zu::jsonrpc::kUnavailableReply, reply);
      }
      ++refused;
    }
  }
  // How many are served depends on timing, because bytes given back by a finished request make
  // room for a later one. So only at least one of each kind is required.
  EXPECT_GE(served, 1);
  EXPECT_GE(refused, 1);
  // More than 3 * 15 MiB shows that several large bodies really were held at the same time;
  // without this the upper limit below could be met by serving them one after another.
  EXPECT_GT(running.server().heldBytesPeak(), 3 * body.size());
  EXPECT_LE(running.server().heldBytesPeak(), zuJsonRpcServer::kMaxHeldBytes);
  EXPECT_EQ(R"({"jsonrpc":"2.0","id":"1","result":[7]})",
            httpBody(exchange(running.port(), httpRequest("GET", "/?method=system.echo&id=1&7"))));
}

}  // namespace

namespace {

// Counts the open descriptors of this process, which include the server's, as it runs in the same
// process. The entries "." and ".." and the one opendir itself uses are counted too, but equally
// on each call, so two results can be compared. Without /proc the result is 0.
size_t openDescriptors() {
  size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Idle connections that a client opens and then closes all at once, or resets, or closes part way
// into a frame, are answered and closed at once: a call made right after them is answered within a
// second, the server has given their descriptors back by then, and its replies to clients that have
// gone are no errors of its own.
TEST(JsonRpcServerAlone, ManyIdleConnectionsClosedTogetherAreAnsweredAndClosedAtOnce) {
  // reset chooses how the client closes, and sent is what it writes beforehand. The last case
  // sends 6 bytes: the 4 of the size and 2 of the 7 that it announces.
  struct Case {
    const char* name;
    bool reset;
    int count;
    std::string sent;
  } cases[] = {{"closed", false, 1000, ""},
               {"reset", true, 200, ""},
               {"closed in a frame", false, 200, frame(R"({"a":1})").substr(0, 6)}};
  for (const Case& c : cases) {
    const bool reset = c.reset;
    SCOPED_TRACE(c.name);
    RunningServer running;
    ASSERT_NE(0, running.port());
    // Taken with the server already running, so its listening socket is part of the baseline and
    // is not mistaken for a leftover.
    const size_t before = openDescriptors();
    std::vector<platform::net::Socket> idle;
    idle.reserve(size_t(c.count));
    for (int i = 0; i < c.count; ++i) {
      std::optional<platform::net::Socket> s = connectTo(running.port());
      ASSERT_TRUE(s.has_value()) << i;
      if (reset) {
        // Lingering switched on with a time of 0 makes close() send a reset instead of an orderly
        // end.
        const linger abort{1, 0};
        ::setsockopt(s->fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      if (!c.sent.empty()) platform::net::sendAll(*s, c.sent.data(), c.sent.size());
      idle.push_back(std::move(*s));
      // In steps the accept loop keeps up with, so no attempt waits for the system's retry.
      if (i % 32 == 31) zuThread::sleepMilliseconds(2);
    }
    zuThread::sleepMilliseconds(1000);
    EXPECT_EQ(R"({"jsonrpc":"2.0","id":"1","result":[1]})",
              httpBody(exchange(running.port(), httpRequest("GET", "/?method=system.echo&id=1&1"))));
    // Starts here so that the check at the end sees just what is logged from the mass close
    // onwards.
    CapturedLog log;
    // Destroying the sockets closes them in one go; the clock starts right after that.
    idle.clear();
    const auto closed = std::chrono::steady_clock::now();
    const std::string reply = exchange(running.port(), httpRequest("GET", "/?method=system.echo&id=2&2"));
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(R"({"jsonrpc":"2.0","id":"2","result":[2]})", httpBody(reply));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answered - closed).count(), 1000);
    // The server closes its ends in its own threads, so the count is polled until it is back at
    // the baseline or a second has passed since the close.
    while (openDescriptors() > before && std::chrono::steady_clock::now() < closed + std::chrono::seconds(1))
      zuThread::sleepMilliseconds(5);
    EXPECT_LE(openDescriptors(), before);
    EXPECT_EQ(log.startingWith("<send_packet_with_size>").size(), 0u);
  }
}

}  // namespace
