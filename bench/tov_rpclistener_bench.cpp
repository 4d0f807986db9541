// Loopback round trips to the debug listener of a running debug-mode instance (windowless, no GPU,
// unpaced frames), one HTTP POST per call as a tool sends them: "runtime.isPause" (no hold) and
// "scenegraph.getNode" (holds the frame: two frame starts) against the server's own "system.echo";
// p50 and p99 in microseconds as counters. The instance's "tov:Node.children" on a node of eight
// children: in a binary pack sent as a raw frame (the only form that can name the node: a tagged
// matter pointer) against "system.echo" in the same form, and over HTTP with JSON, where no matter
// can be named and the method answers its -1 failure at once. Then the unpaced frame's cost, quiet
// (argument 0) and while a client calls "runtime.isPause" in a loop (1). TOV_RODUVA: built against
// the full engine's interface.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/tov/src/tov_instance.h"
#include "bench/loopback_round_trip.h"
#include "platform/net/socket.h"
#include "zu/foundation/log.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/gfw/rendererwithoutpass.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/matter.h"
#include "zu/sg/node.h"
#include "zu/tov/instance.h"

namespace {

struct ListenerInstance {
  tovInstanceData* in = nullptr;
  int port = 0;
  zu::sg::zuNode* stage = nullptr;
  ListenerInstance() {
    zuLogSetLevelThreshold(400);
    tovSetRendererFactoryForTesting([]() -> zu::gfw::zuIRenderer* { return new zu::gfw::zuRendererWithoutPass(); });
    tovCreateInstanceArgs a{};
    a.version = 1013;
    a.width = 64;
    a.height = 64;
    a.asyncLoaderWorkers = 0;
    a.asyncLoaderQueueCapacity = 16;
    a.debugMode = 1;
    a.enableRpc = 1;
    if (tovCreateInstance(&a, &in) != tovSUCCESS) return;
    in->m.targetFramerate.store(10000);
    {
      tovFrameLockGuard guard(in);
      zuGrab<zu::sg::zuNode> stage = zu::sg::zuNode::create();
      stage->setName(zuInternedString("stage"));
      for (int i = 0; i < 8; ++i) {
        zuGrab<zu::sg::zuNode> child = zu::sg::zuNode::create();
        child->setName(zuInternedString(("c" + std::to_string(i)).c_str()));
        child->setParent(stage.get(), true);
      }
      stage->setParent(in->m.sceneManager->getRoot(), true);
      this->stage = stage.get();
    }
    for (int i = 0; i < 5000 && port == 0; ++i) {
      port = tov::Instance::castTo(in)->getRPCServerPort();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

ListenerInstance& running() {
  static ListenerInstance* s = new ListenerInstance();
  return *s;
}


// Sends `request` once per iteration and reports its round trips' p50 and p99 in microseconds.
void timedRoundTrips(benchmark::State& state, int port, const std::string& request) {
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!loopbackRoundTrip(port, request)) {
      state.SkipWithError("round trip failed");
      return;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void roundTrips(benchmark::State& state, const char* body) {
  ListenerInstance& li = running();
  if (li.port == 0) {
    state.SkipWithError("no debug server");
    return;
  }
  const std::string text(body);
  const std::string request = "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(text.size()) +
                              "\r\n\r\n" + text;
  timedRoundTrips(state, li.port, request);
}

// One raw frame holding the request as a binary pack (header first), params written by `params`.
template <class Params>
std::string binaryFrame(const char* method, Params&& params) {
  zuPackWriterInline<512, 16> stream;
  {
    zuPackFileHeaderWriter header(stream);
    {
      zuPackWriter w(stream);
      w.beginDict();
      w.writeKey(zuKey("jsonrpc"));
      w.writeString("2.0");
      w.writeKey(zuKey("id"));
      w.writeInt(1);
      w.writeKey(zuKey("method"));
      w.writeString(method);
      w.writeKey(zuKey("params"));
      params(w);
      w.end();
    }
    header.finish();
  }
  const uint32_t n = uint32_t(stream.tell());
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[size_t(i)] = char(uint8_t(n >> (8 * i)));
  return out + std::string(reinterpret_cast<const char*>(stream.data()), n);
}

void frameRoundTrips(benchmark::State& state, const std::string& frame) {
  ListenerInstance& li = running();
  if (li.port == 0) {
    state.SkipWithError("no debug server");
    return;
  }
  timedRoundTrips(state, li.port, frame);
}

void BM_RpcEchoBinary(benchmark::State& state) {
  frameRoundTrips(state, binaryFrame("system.echo", [](zuPackWriter& w) {
                    w.beginList();
                    w.writeInt(1);
                    w.end();
                  }));
}
void BM_RpcNodeChildrenBinary(benchmark::State& state) {
  ListenerInstance& li = running();
  zu::sg::zuNode* stage = li.stage;
  auto params = [stage](zuPackWriter& w) {
    w.beginList();
    if (stage) zu::sg::zuMatter::writeReference(w, stage);
    w.end();
  };
  // The pointer names the node: the answer is the list of its eight children, not the failure.
  if (li.in && li.in->rpcServer) {
    const zuPackVar request = zuPackVar::fromWriter([&](zuPackWriter& w) {
      w.beginDict();
      w.writeKey(zuKey("id"));
      w.writeInt(1);
      w.writeKey(zuKey("method"));
      w.writeString("tov:Node.children");
      w.writeKey(zuKey("params"));
      params(w);
      w.end();
    });
    zuPackWriterInline<1024, 16> replyStream;
    {
      zuPackWriter reply(replyStream);
      li.in->rpcServer->dispatch_(reply, request);
    }
    const zuPackVar result = zuPackVar(replyStream.data(), replyStream.data() + replyStream.tell()).findValue(zuKey("result"));
    if (!result.isList() || result.size() != 8) {
      state.SkipWithError("tov:Node.children did not list the node's children");
      return;
    }
  }
  frameRoundTrips(state, binaryFrame("tov:Node.children", params));
}
void BM_RpcNodeChildrenJson(benchmark::State& state) {
  roundTrips(state, R"({"jsonrpc":"2.0","id":1,"method":"tov:Node.children","params":[{"this":1}]})");
}

void BM_RpcEcho(benchmark::State& state) {
  roundTrips(state, R"({"jsonrpc":"2.0","id":1,"method":"system.echo","params":[1]})");
}
void BM_RpcIsPause(benchmark::State& state) {
  roundTrips(state, R"({"jsonrpc":"2.0","id":1,"method":"runtime.isPause"})");
}
void BM_RpcGetNodeHolding(benchmark::State& state) {
  roundTrips(state, R"({"jsonrpc":"2.0","id":1,"method":"scenegraph.getNode","params":["/"]})");
}

// Frames the instance runs in half a second, with or without a client calling a method that does not
// hold the frame, as nanoseconds per frame.
void BM_RpcFrameCostUnderCalls(benchmark::State& state) {
  ListenerInstance& li = running();
  if (li.port == 0) {
    state.SkipWithError("no debug server");
    return;
  }
  const bool calling = state.range(0) != 0;
  const std::string text = R"({"jsonrpc":"2.0","id":1,"method":"runtime.isPause"})";
  const std::string request = "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(text.size()) +
                              "\r\n\r\n" + text;
  double frames = 0, seconds = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::thread client;
    if (calling)
      client = std::thread([&] {
        while (!stop.load())
          if (loopbackRoundTrip(li.port, request)) ++calls;
      });
    const uint32_t f0 = li.in->m.frameCounter.load();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint32_t f1 = li.in->m.frameCounter.load();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    frames += double(f1 - f0);
    stop = true;
    if (client.joinable()) client.join();
  }
  state.counters["ns_per_frame"] = frames > 0 ? seconds * 1e9 / frames : 0;
  state.counters["calls"] = double(calls);
}

BENCHMARK(BM_RpcEcho)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcIsPause)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcGetNodeHolding)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcEchoBinary)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcNodeChildrenBinary)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcNodeChildrenJson)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RpcFrameCostUnderCalls)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

// The instance goes before the process ends, so its memory report shows what the calls left.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (tovInstanceData* in = running().in) tovDestroyInstance(in);
  tovSetRendererFactoryForTesting({});
  return 0;
}
