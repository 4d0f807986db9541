// A debug-mode instance on the software GPU: its JSON-RPC server on a free loopback port, host
// methods between frames, and the host's 2-D drawing in the screenshot. TOV_RODUVA: the game's
// build registers no host methods, and its frame flushes the draw queue itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/foundation/tests/jsonrpc_test_util.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"
#include "zu/zvk/drawqueue.h"

namespace {

using tovtest::RuntimeTest;
using tovtest::waitFor;
using namespace std::chrono_literals;


// What the host's behaviour does each frame: an update that takes a little while, and a red strip
// drawn into the draw queue after the draw.
struct HostFrames {
  // Each side raises its own flag before it reads the other's. With sequentially consistent
  // atomics, an update and a method that overlap cannot both miss each other. overlap is never
  // reset, so one collision anywhere in the test stays visible.
  std::atomic<bool> inUpdate{false}, inMethod{false}, overlap{false};
  // Raised at the end of an update, so it counts finished updates, not finished draws.
  std::atomic<int> frames{0};
};

// Frames may already be running, so the node joins the scene under the frame lock. The callbacks
// keep the raw in and host pointers, so host must outlive the instance's last frame.
void attachHost(tovInstanceData* in, HostFrames* host) {
  tovFrameLockGuard guard(in);
  zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
  zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
  b->setOnUpdate([host](int32_t) {
    host->inUpdate = true;
    if (host->inMethod) host->overlap = true;
    // Widens the time in which a host method running alongside would be noticed.
    std::this_thread::sleep_for(1ms);
    host->inUpdate = false;
    ++host->frames;
  });
  b->setOnPostDraw([in] {
    zvk::DrawQueue* queue = tovGetDrawQueue(in);
    if (!queue) return;
    // Without culling, the winding of the strip's triangles does not matter.
    queue->setCullMode(zvkCullMode::NONE);
    const zvkColor red{1, 0, 0, 1};
    // The corners go in zigzag order, as a triangle strip needs, and cover x 0 to 32 and y 0 to
    // 16.
    const zvk::DrawQueue::Vertex strip[4] = {
        {0, 0, 0, 0, 0, red}, {32, 0, 0, 0, 0, red}, {0, 16, 0, 0, 0, red}, {32, 16, 0, 0, 0, red}};
    queue->drawTriStrip(strip, 4, nullptr);
  });
  b->setOwner(node.get());
  in->m.sceneManager->addNode(node.get());
}

class DebugModeInstance : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    tovCreateInstanceArgs a = args(64, 64);
    a.debugMode = 1;
    a.enableRpc = 1;
    ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
    instance_ = tov::Instance::castTo(in_);
    instance_->setClearColor(tovColor{10, 20, 30, 255});
    // Attached last, when creation is known to have succeeded, since attachHost uses in_ at once.
    attachHost(in_, &host_);
  }
  void TearDown() override {
    // The instance goes first, while host_ still exists for a callback in progress and the
    // workspace is still there.
    tovDestroyInstance(in_);
    RuntimeTest::TearDown();
  }
  tovInstanceData* in_ = nullptr;
  tov::Instance* instance_ = nullptr;
  HostFrames host_;
};

TEST_F(DebugModeInstance, TheHostsStripIsInTheScreenshotOverTheClearColour) {
  const std::string shot = (workspace_ / "strip.png").string();
  // The count rises in the update, ahead of that frame's drawing, so waiting for two lets a frame
  // with the strip go by first.
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= 2; }));
  ASSERT_EQ(tovSaveScreenShot(in_, shot.c_str()), tovSUCCESS);
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(shot) && host_.frames.load() >= 6; }));
  const tovtest::Picture png = tovtest::readPng(shot);
  ASSERT_EQ(png.width, 64u);
  ASSERT_EQ(png.height, 64u);
  // Pixel (4, 4) lies inside the 32 by 16 strip. Pixel (48, 40) further down is past it in both
  // directions and shows the clear colour from SetUp.
  const uint8_t* inside = png.at(4, 4);
  EXPECT_EQ(inside[0], 255);
  EXPECT_EQ(inside[1], 0);
  EXPECT_EQ(inside[2], 0);
  const uint8_t* outside = png.at(48, 40);
  EXPECT_EQ(outside[0], 10);
  EXPECT_EQ(outside[1], 20);
  EXPECT_EQ(outside[2], 30);
}

#ifndef TOV_RODUVA
// Sends one raw HTTP request and returns the body of the reply. Content-Length is the byte count
// of the body, which std::string::size gives for UTF-8 text too.
std::string post(int port, const std::string& body) {
  return jsonrpc_test::httpBody(jsonrpc_test::exchange(
      port, "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
}

// Makes a host method that returns a fixed integer and does its half of the overlap check. host is
// kept as a pointer and must outlive the registration.
tov::RpcMethod answering(HostFrames* host, int64_t answer) {
  return tov::RpcMethod([host, answer](tov::PackVar* result, const tov::PackVar&) {
    host->inMethod = true;
    if (host->inUpdate) host->overlap = true;
    std::this_thread::sleep_for(2ms);
    host->inMethod = false;
    *result = tovHostValue(zuPackVar::fromWriter([answer](zuPackWriter& w) { w.writeInt(answer); }));
    return 0;
  });
}

TEST_F(DebugModeInstance, HostMethodsAnswerBetweenFramesOnAFreePort) {
  int port = 0;
  // The port reads 0 until the server is listening; the lambda stores each reading, so port holds
  // the final one.
  ASSERT_TRUE(waitFor([&] { return (port = instance_->getRPCServerPort()) != 0; }));
  EXPECT_GE(port, 51126);
  // Updates must be running by now, or the overlap check at the end would pass without testing
  // anything.
  ASSERT_TRUE(waitFor([&] { return host_.frames.load() >= 2; })) << host_.frames.load();

  const std::string call = R"({"jsonrpc":"2.0","method":"host.answer","id":1})";
  instance_->registerRpcMethod("host.answer", answering(&host_, 42));
  // Ten calls of at least 2 ms, against updates of at least 1 ms, give a collision many chances to
  // happen.
  for (int i = 0; i < 10; ++i) EXPECT_NE(post(port, call).find("\"result\":42"), std::string::npos);
  // Registering a name again replaces its method, so the next call answers 43.
  instance_->registerRpcMethod("host.answer", answering(&host_, 43));
  EXPECT_NE(post(port, call).find("\"result\":43"), std::string::npos);
  // An empty method removes the name, and the call then gets -32601, JSON-RPC's code for an
  // unknown method.
  instance_->registerRpcMethod("host.answer", tov::RpcMethod());
  EXPECT_NE(post(port, call).find("-32601"), std::string::npos);
  EXPECT_FALSE(host_.overlap.load());
  EXPECT_GT(host_.frames.load(), 0);

  // The server's own methods are reached through the flat client.
  const tov::PackVar params = tovHostValue(zuPackVar::fromWriter([](zuPackWriter& w) {
    w.beginList();
    w.writeInt(7);
    w.writeString("seven");
    w.end();
  }));
  tov::PackVar result;
  // The echo sends the list back, so parameters and result both make the trip through the client
  // and the server.
  ASSERT_EQ(tovCallRpcMethod(&result, "localhost", port, "system.echo", &params), 0);
  std::string echoed;
  zuPackJsonSerializer::dumpToString(echoed, tovEngineValue(result), nullptr, false);
  EXPECT_EQ(echoed, "[7,\"seven\"]");

  // The debug display shows the port.
  std::lock_guard<tovFrameLock> frame(in_->m.frameLock);
  // Composed under the frame lock because frames are still running. The guard ends with the test
  // body, before TearDown destroys the instance.
  const std::vector<tovDebugRow> rows = tovComposeDebugDisplay(in_, 0);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_NE(rows[2].text.find(" RPC:" + std::to_string(port)), std::string::npos) << rows[2].text;
}
#endif

}  // namespace
