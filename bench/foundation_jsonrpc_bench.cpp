// "system.echo" round trips against the debug server on loopback, one connection per call as the
// server's clients work: a hand-made raw frame, the engine's own client, and an HTTP POST; and raw
// frames while 200 silent and 16 trickling connections are open (the slowest call is reported as
// worst_ms, which should stay under 100).
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/loopback_round_trip.h"
#include "platform/net/socket.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/pack/packvar.h"

namespace {

const char kRequest[] = R"({"jsonrpc":"2.0","id":1,"method":"system.echo","params":[1,2,"three"]})";

struct Server {
  zuJsonRpcServer server;
  zuJsonRpcListener listener{server};
  int port = 0;
  Server() {
    listener.start(30000 + int(::getpid() % 20000), false);
    port = listener.waitForPort(5000);
  }
};

Server& running() {
  static Server* s = new Server();
  return *s;
}


std::string rawFrame() {
  std::string bytes(4, '\0');
  const uint32_t n = uint32_t(sizeof kRequest);  // with the terminating zero, as the client sends it
  for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(uint8_t(n >> (8 * i)));
  bytes.append(kRequest, sizeof kRequest);
  return bytes;
}

void BM_JsonRpcEchoRawFrame(benchmark::State& state) {
  const int port = running().port;
  const std::string bytes = rawFrame();
  for (auto _ : state)
    if (!loopbackRoundTrip(port, bytes)) state.SkipWithError("round trip failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonRpcEchoRawFrame)->UseRealTime();

// Connections that send nothing, and connections that send an HTTP request one byte every 0.4 s,
// kept open while they live: one the server ends (at its request deadline) is opened again.
class SlowClients {
public:
  SlowClients(int port, int silent, int trickling) : port_(port), trickling_(size_t(trickling)) {
    for (int i = 0; i < silent + trickling; ++i) connections_.push_back(Slow{open(), 0});
    thread_ = std::thread([this] { run(); });
  }
  ~SlowClients() {
    done_.store(true);
    thread_.join();
  }

private:
  struct Slow {
    std::optional<platform::net::Socket> socket;
    size_t sent;
  };
  std::optional<platform::net::Socket> open() const {
    return platform::net::connectTcp(platform::net::SocketAddress::loopback(uint16_t(port_)), 2000);
  }
  void run() {
    const std::string request = "GET /?method=system.echo&id=1&" + std::string(400, 'a') + " HTTP/1.1\r\n\r\n";
    while (!done_.load()) {
      for (size_t i = 0; i < connections_.size(); ++i) {
        Slow& c = connections_[i];
        if (!c.socket || platform::net::waitReadable(*c.socket, 0) != 0 || c.sent == request.size()) {
          c.socket = open();
          c.sent = 0;
        }
        if (i < trickling_ && c.socket) platform::net::sendAll(*c.socket, &request[c.sent++], 1);
      }
      for (int step = 0; step < 8 && !done_.load(); ++step) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  int port_;
  size_t trickling_;  // the first ones trickle
  std::vector<Slow> connections_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

void BM_JsonRpcEchoBesideSlowClients(benchmark::State& state) {
  const int port = running().port;
  const std::string bytes = rawFrame();
  SlowClients slow(port, 200, 16);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all accepted, the tricklers under way
  double worstMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!loopbackRoundTrip(port, bytes)) state.SkipWithError("round trip failed");
    worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["worst_ms"] = worstMs;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonRpcEchoBesideSlowClients)->UseRealTime()->MinTime(3.0);

void BM_JsonRpcEchoClientCall(benchmark::State& state) {
  const int port = running().port;
  const zuPackVar params = zuPackVar::format("[i i 'three']", 1, 2);
  zuMemoryBuffer::Handle result;
  for (auto _ : state)
    if (zuJsonRpc::call(&result, htonl(INADDR_LOOPBACK), port, "system.echo", &params) != 0)
      state.SkipWithError("call failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonRpcEchoClientCall)->UseRealTime();

void BM_JsonRpcEchoHttpPost(benchmark::State& state) {
  const int port = running().port;
  const std::string body = kRequest;
  const std::string bytes = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
  for (auto _ : state)
    if (!loopbackRoundTrip(port, bytes)) state.SkipWithError("round trip failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonRpcEchoHttpPost)->UseRealTime();

void BM_JsonRpcEchoHttpGetQuery(benchmark::State& state) {
  const int port = running().port;
  const std::string bytes = "GET /?method=system.echo&id=1&1&2&three HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (auto _ : state)
    if (!loopbackRoundTrip(port, bytes)) state.SkipWithError("round trip failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonRpcEchoHttpGetQuery)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
