/*
 * Sends a running server an id-less echo call with a trailing zero byte, then a client
 * notification, and prints the reply size and result.
 */
#include <gtest/gtest.h>
#include "jsonrpc_test_util.h"
#include <cstdio>
using namespace jsonrpc_test;
TEST(RpcProbe, P) {
  RunningServer s;
  printf("port=%d\n", s.port());
  std::string t = "{\"jsonrpc\":\"2.0\",\"method\":\"system.echo\"}";
  std::string r = exchange(s.port(), frame(t + std::string(1, '\0')));
  printf("reply size=%zu\n", r.size());
  zuJsonRpc::Request q; q.method = "system.echo"; q.notification = true;
  printf("rc=%d\n", zuJsonRpc::request(loopbackAddress(), s.port(), &q, 1));
}
