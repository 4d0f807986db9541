// Where the library built without the effects kit keeps the older server behaviour.
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/tests/jsonrpc_test_util.h"
#include "zu/pack/packstream.h"

using namespace jsonrpc_test;

namespace {

TEST(JsonRpcVariant, OnlyGetAndPostAreHttp) {
  RunningServer running;
  ASSERT_NE(0, running.port());
  const std::string reply = exchange(running.port(), "PUT / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
#ifdef TOV_RODUVA
  // "PUT " is the size of a raw frame, far beyond what is accepted.
  EXPECT_NE(std::string::npos, frameText(reply).find("packet too large")) << reply;
#else
  EXPECT_NE(std::string::npos, httpBody(reply).find("http method is not supported")) << reply;
#endif
}

TEST(JsonRpcVariant, UnreadableMethodOutput) {
  RunningServer running;
  ASSERT_NE(0, running.port());
  running.server().registerMethod("test.end", zuJsonRpcMethod([](zuPackStream& out, const zuPackVar&) {
                                    const uint8_t end = zuPackCode::END;
                                    out.write(&end, 1);
                                    return 0;
                                  }));
  const std::string body = httpBody(exchange(running.port(), httpRequest("POST", "/", R"({"id":1,"method":"test.end"})")));
#ifdef TOV_RODUVA
  // The older form reports no error; the unreadable bytes read as null.
  EXPECT_EQ(R"({"jsonrpc":"2.0","id":1,"result":null})", body);
#else
  EXPECT_NE(std::string::npos, body.find("-32603")) << body;
#endif
}

}  // namespace
