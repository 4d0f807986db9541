// The editor link from end to end: a client on the loopback sends a frame on the data line of the
// wrapper's listener, and the running kit's next update replaces the named effect's data.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "spark/sprite_particles/tests/kit_test_doubles.h"
#include "spark/sprite_particles/src/editor_link.h"
#include "spark/spfxengine/src/engine/listenner/communicator_listenner.h"
#include "platform/net/socket.h"

namespace {

namespace net = platform::net;
namespace kt = sprite_particles::kit_test;

// A base port whose three line ports are free on the loopback now.
uint16_t spfxEditorLinkKitFreeBase() {
  for (uint16_t base = 52000 + uint16_t(::getpid() % 300) * 40; base < 65000; base += 11) {
    bool free = true;
    for (int32_t line = 0; line < 3 && free; ++line)
      free = net::listenTcp(net::SocketAddress::loopback(SPFXEngine::CommunicatorListenner::linePort(base, line)))
                 .has_value();
    if (free) return base;
  }
  return 0;
}

TEST(SpfxEditorLinkKit, AFrameFromALoopbackClientReplacesTheEffectAtTheNextUpdate) {
  kt::KitSetUp kit;
  ASSERT_TRUE(kit.start());
  const sprite_particles::KitDataHandle data = kt::makeData(kt::effectOf("live", {kt::straightEmitter(2, 1.0f)}));
  ASSERT_NE(data, 0u);
  const sprite_particles::KitInstanceHandle instance = sprite_particles::createInstance(data, nullptr);
  sprite_particles::playInstance(instance, 1.0f, 0);
  kt::updateFrames(1.0f);
  ASSERT_EQ(kt::frameSprites().size(), 2u);

  const uint16_t base = spfxEditorLinkKitFreeBase();
  ASSERT_NE(base, 0);
  SPFXEngine::CommunicatorListenner* listener = SPFXEngine::CommunicatorListenner::create(base);
  ASSERT_NE(listener, nullptr);
  sprite_particles::EditorLinkRecord record;
  record.listener = listener;
  ASSERT_TRUE(sprite_particles::startCommunicator(record));

  std::optional<net::Socket> client;
  for (int tries = 0; tries < 200 && !client; ++tries) {
    client = net::connectTcp(net::SocketAddress::loopback(base), 2000);
    if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(client.has_value());
  sprite_particles::EmitterDescription wide = kt::straightEmitter(7, 1.0f);
  wide.drawLayer = 5;
  const std::vector<uint8_t> frame = sprite_particles::writeEditorFrame(
      "live", sprite_particles::writeEffectFile(kt::effectOf("live", {kt::straightEmitter(2, 1.0f), wide})));
  ASSERT_TRUE(net::sendAll(*client, frame.data(), frame.size()));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kt::frameSprites(0, 1u << 5).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kt::updateFrames(1.0f);
  }
  EXPECT_EQ(kt::frameSprites(0, 1u << 5).size(), 7u);
  EXPECT_EQ(listener->statusText(0), "Connected");
  EXPECT_EQ(listener->peerAddress(0), "127.0.0.1");

  // The client leaves; the kit's finalize stops the communicator and lets the listener go.
  client->close();
  sprite_particles::finalize();
  EXPECT_EQ(listener->count(), 1);
  EXPECT_EQ(listener->statusText(0), "------");
  EXPECT_EQ(listener->release(), 0);
}

}  // namespace
