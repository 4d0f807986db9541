#pragma once

// A windowless debug-mode instance with its debug listener on a free loopback port, frames running,
// and the clients a tool uses: HTTP POST with JSON text, and the raw-frame client with binary packs.
// A behaviour node counts the frames that update and the ticks they advance. The same in both
// builds (TOV_RODUVA has the same listener).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/foundation/tests/jsonrpc_test_util.h"
#include "runtime/tov/src/tov_rpclistener.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/log.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/instance.h"
#include "zu/zvk/drawqueue.h"

namespace tovrpctest {

// What the frames did: updates, ticks advanced by frames that moved time, and whether an update
// ever ran while a probe (a method inside its hold) was busy.
struct FrameProbe {
  std::atomic<int> updates{0};
  std::atomic<int> steppedFrames{0};   // frames whose delta was the fixed step
  std::atomic<int> probesInside{0};
  std::atomic<bool> inUpdate{false};
  std::atomic<bool> overlap{false};
};

// The log lines of one level and above, kept while the guard lives (the earlier sink still gets them).
class LogCapture {
public:
  explicit LogCapture(int level = 0) : saved_(zuGetLogSink()), savedThreshold_(zuLogLevelThreshold()) {
    zuLogSetLevelThreshold(level);
    zuSetLogSink(zuLogSink([this](int, const char* text) {
      std::lock_guard<std::mutex> hold(mutex_);
      lines_.emplace_back(text);
    }));
  }
  ~LogCapture() {
    zuSetLogSink(saved_);
    zuLogSetLevelThreshold(savedThreshold_);
  }
  bool contains(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }

private:
  zuLogSink saved_;
  int savedThreshold_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class ListenerInstance : public tovtest::RuntimeTest {
protected:
  // `recording`: the renderer that records its calls (no GPU, no image files).
  void startInstance(bool recording = false, uint16_t w = 64, uint16_t h = 64) {
    if (recording) useRecordingRenderer();
    tovCreateInstanceArgs a = args(w, h);
    a.debugMode = 1;
    a.enableRpc = 1;
    a.asyncLoaderWorkers = loaderWorkers_;
    ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
    instance_ = tov::Instance::castTo(in_);
    instance_->setClearColor(tovColor{10, 20, 30, 255});
    addProbeNode();
    ASSERT_TRUE(tovtest::waitFor([&] { return (port_ = instance_->getRPCServerPort()) != 0; }));
    ASSERT_TRUE(tovtest::waitFor([&] { return probe_.updates.load() >= 2; }));
  }
  void TearDown() override {
    if (in_) tovDestroyInstance(in_);
    in_ = nullptr;
    tovtest::RuntimeTest::TearDown();
  }

  // A node named "probe" whose behaviour counts the frames; its post-draw step draws a red strip
  // 16 pixels wide for each frame that advanced by the fixed step since the counters were reset.
  void addProbeNode() {
    tovFrameLockGuard guard(in_);
    zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
    node->setName(zuInternedString("probe"));
    zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
    FrameProbe* probe = &probe_;
    b->setOnUpdate([probe](int32_t delta) {
      probe->inUpdate = true;
      if (probe->probesInside.load() > 0) probe->overlap = true;
      if (delta == 2000) ++probe->steppedFrames;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      probe->inUpdate = false;
      ++probe->updates;
    });
    tovInstanceData* in = in_;
    b->setOnPostDraw([in, probe] {
      zvk::DrawQueue* queue = tovGetDrawQueue(in);
      const int stepped = probe->steppedFrames.load();
      if (!queue || stepped == 0) return;
      queue->setCullMode(zvkCullMode::NONE);
      const zvkColor red{1, 0, 0, 1};
      const float right = float(16 * stepped);
      const zvk::DrawQueue::Vertex strip[4] = {
          {0, 0, 0, 0, 0, red}, {right, 0, 0, 0, 0, red}, {0, 16, 0, 0, 0, red}, {right, 16, 0, 0, 0, red}};
      queue->drawTriStrip(strip, 4, nullptr);
    });
    b->setOwner(node.get());
    in_->m.sceneManager->addNode(node.get());
  }

  // The listener's own scene: changed only between frames.
  template <class F>
  void withScene(F&& change) {
    tovFrameLockGuard guard(in_);
    change(in_->m.sceneManager->getRoot());
  }

  // The reply body of a JSON-RPC request sent as an HTTP POST (extra header lines after the Host).
  std::string post(const std::string& body, const std::string& headers = "Host: localhost\r\n") {
    return jsonrpc_test::httpBody(jsonrpc_test::exchange(
        port_, "POST / HTTP/1.1\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
  }
  // The whole HTTP reply.
  std::string postRaw(const std::string& body, const std::string& headers) {
    return jsonrpc_test::exchange(
        port_, "POST / HTTP/1.1\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // The "result" (or "error") member of the reply to `method` with the params' JSON text ("" for
  // none), as JSON text.
  std::string call(const std::string& method, const std::string& params = "") {
    std::string request = R"({"jsonrpc":"2.0","id":1,"method":")" + method + "\"";
    if (!params.empty()) request += ",\"params\":" + params;
    request += "}";
    const std::string body = post(request);
    const std::string prefix = R"({"jsonrpc":"2.0","id":1,)";
    if (body.compare(0, prefix.size(), prefix) != 0 || body.back() != '}') return "<reply: " + body + ">";
    return body.substr(prefix.size(), body.size() - prefix.size() - 1);
  }
  // The same call through the raw-frame client: binary packs both ways. The result's JSON text, or
  // "error <code>".
  std::string callBinary(const char* method, const zuPackVar* params) {
    zuMemoryBuffer::Handle reply;
    const int code = zuJsonRpc::call(&reply, jsonrpc_test::loopbackAddress(), port_, method, params);
    if (code != 0) return "error " + std::to_string(code);
    return reply ? jsonrpc_test::jsonOf(zuPackVar::fromBuffer(reply.get())) : "null";
  }

  tov::RpcListener* listener() { return in_->debugListener; }

  tovInstanceData* in_ = nullptr;
  tov::Instance* instance_ = nullptr;
  int port_ = 0;
  int32_t loaderWorkers_ = 0;   // 0: loads run on the render thread between frames
  FrameProbe probe_;
};

// The result dictionaries of a method that passed its checks.
inline std::string okResult(const std::string& value) {
  return R"("result":{"value":)" + value + R"(,"status":0,"message":""})";
}
inline const char* kInvalidParamsError = R"("error":{"code":-32602,"message":"method is failed."})";

}  // namespace tovrpctest
