// The standby sub-frame over the real network services, end to end on loopback: the content client
// starts and the debug link connects to KRV; the conductor's query is answered by the responder and,
// once the responder is gone, over HTTPS, which turns the content client to TCP; the content server
// then answers the server check and the account list over TCP; KRV fetches brisk.config as a long
// message, sends a new one, and the main frame hears that its configuration changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/client/cliententry.h"
#include "brisk/fw/client/clientconnection.h"
#include "brisk/fw/client/clientfile.h"
#include "brisk/fw/client/contentclient.h"
#include "brisk/fw/debug/vadelmanager.h"
#include "brisk/fw/frame/framecallbacks.h"
#include "brisk/fw/frame/standby/subframestandby.h"
#include "brisk/fw/net/servicelibraries.h"
#include "brisk/fw/util/conductor.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/responder/responder.h"
#include "brisk/tests/content_standin.h"
#include "brisk/tests/krv_standin.h"
#include "brisk/tests/mainframe_test_support.h"
#include "brisk/tests/net_standin.h"
#include "brisk/tests/responder_standin.h"
#include "brisk/tests/vadel_fixture.h"

namespace brisk::fw::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSerial[] = "E2ESERIAL";
constexpr float kFrameTime = 1.0f / 60;

// Steps `step` once per frame, running `frame` first, until it answers non-zero or ten seconds pass;
// its answer (0 when it never came).
int everyFrame(const std::function<int()>& step, const std::function<void()>& frame = [] {}) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    frame();
    if (const int r = step(); r != 0) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every network setting the test points at its stand-ins, put back afterwards.
class StandbyEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    savedVadel_ = debug::vadelSettings();
    savedResponder_ = responder::responderSettings();
    savedConductor_ = util::conductorSettings();
    savedClient_ = client::clientSettings();
    // As a main frame's finalisation leaves things: an earlier test's frame in this process may not
    // have finalised.
    client::stopClient();
    frame::standby::SubFrameStandby::contentClientShutDown();
  }
  void TearDown() override {
    responder::destroyResponderContext(nullptr);
    client::stopClient();
    client::setTransport(false);
    debug::vadelSettings() = savedVadel_;
    responder::responderSettings() = savedResponder_;
    util::conductorSettings() = savedConductor_;
    client::clientSettings() = savedClient_;
  }

private:
  debug::VadelSettings savedVadel_;
  responder::ResponderSettings savedResponder_;
  util::ConductorSettings savedConductor_;
  client::ClientSettings savedClient_;
};

TEST_F(StandbyEndToEnd, ContentClientConductorFallbackAndKrvInTheStandbysOrder) {
  ProgramFolderWithLabel program("dev");  // the direct link never starts in "rel"
  KrvStandin krv(kSerial);
  std::optional<ResponderStandin> responder(std::in_place, ResponderStandin::Behaviour::Answer);
  ContentStandin content;
  ASSERT_TRUE(krv.ready() && responder->ready() && content.ready());

  pointLinkAt(krv);
  responder::ResponderSettings& responderSettings = responder::responderSettings();
  responderSettings.conductorHost = "localhost";
  responderSettings.firstPort = responder->firstPort();
  responderSettings.lastPort = responder->lastPort();
  responderSettings.replyWaitMs = 250;  // one send answered, even on a loaded machine or a sanitizer build
  responderSettings.retryPauseMs = 10;
  client::clientSettings().requestWaitMs = 1000;
  client::clientSettings().keyWaitMs = 1000;

  frame::MainFrameServices services = frame::programServices();
  auto* vadel = dynamic_cast<debug::VadelManager*>(services.vadel.get());
  ASSERT_NE(vadel, nullptr);
  MainFrameFixture fixture(std::move(services), 0, true);
  frame::MainFrame& frame = fixture.frame();
  int notified = 0;
  frame.input().addCallback<frame::CallbackList::kNotify>(0, true, [&] { ++notified; });
  // The HTTPS conductor answers with its test CA, which the main frame's network start-up finds in
  // the data folder.
  NetStandin https(net::ServiceLibraries::caFileFor(frame.getWorkDirectoryCStr()));
  ASSERT_TRUE(https.ready());
  util::conductorSettings().httpsPort = https.httpsPort();
  ASSERT_EQ(fixture.initialise(), 1);
  EXPECT_TRUE(net::ServiceLibraries::isInitialized());
  frame.setContentServerAddress("127.0.0.1", content.basePort());

  // More than one long-message part's worth of configuration, naming KRV as the debug link's host.
  const std::string configPath = frame.configFile().getPath();
  const std::string config = "brisk {\nvadel_serial: " + std::string(kSerial) +
                             "\nvadel_hostname: 127.0.0.1\n}\nnotes {\ntext: " + std::string(1500, 'n') + "\n}\n";
  std::filesystem::create_directories(std::filesystem::path(configPath).parent_path());
  std::ofstream(configPath, std::ios::binary) << config;
  ASSERT_TRUE(frame.configFile().loadTree());

  // The standby: the content client started with the main frame as its application, the direct
  // link started, the host link connected with the configured serial.
  frame::standby::SubFrameStandby standby(frame);
  ASSERT_EQ(everyFrame([&] { return standby.onInitialize(kFrameTime); }), 1);
  ASSERT_EQ(everyFrame([&] { return standby.onUpdate(kFrameTime); }, [&] { vadel->update(kFrameTime); }), 1)
      << "the standby did not get through its steps";
  EXPECT_TRUE(client::ContentClient::instance().started());
  EXPECT_EQ(client::processClientConnection().application(), &frame);
  EXPECT_EQ(client::clientFileMode(), frame.getFileMode());
  EXPECT_NE(vadel->directPort(), 0);
  EXPECT_NE(krv.packetPort(), 0) << "no handshake with KRV";
  bool announced = false;
  for (const KrvStandin::Datagram& request : krv.hostRequests()) announced = announced || request.name == "_connected";
  EXPECT_TRUE(announced);

  // The conductor's query: the responder answers, the content client stays on UDP.
  responder::ResponderClient responderClient;
  util::Conductor& conductor = frame.conductor();
  conductor.setResponderContext(responderClient.createContext());
  std::string reply;
  const auto query = [&](const char* text) { return everyFrame([&] { return conductor.query(text, &reply); }); };
  ASSERT_EQ(query("version query"), 1);
  EXPECT_EQ(reply, "answer:version query");
  EXPECT_EQ(responder->arrivals().size(), 1u);
  EXPECT_FALSE(conductor.poolRunning());
  EXPECT_FALSE(client::processClientConnection().tcpMode());

  // The responder stops: the next query falls back to HTTPS and the content client turns to TCP.
  responder.reset();
  ASSERT_EQ(query("second query"), 1);
  EXPECT_NE(reply.find("text: second query"), std::string::npos) << reply;
  EXPECT_TRUE(client::processClientConnection().tcpMode());

  const auto entry = [](const std::function<int()>& call) { return everyFrame(call); };
  EXPECT_EQ(entry([] { return client::checkServer(); }), 1);
  char texts[4][client::kEntryTextBytes] = {};
  EXPECT_EQ(entry([&] { return client::listLinkedAccounts(texts[0], texts[1], texts[2], texts[3]); }), 4);
  EXPECT_STREQ(texts[0], "first");
  EXPECT_STREQ(texts[3], "fourth");
  std::vector<uint32_t> tcpCommands;
  for (const ContentStandin::Arrival& arrival : content.arrivals()) {
    EXPECT_TRUE(arrival.tcp) << "command " << arrival.command << " came over UDP";
    tcpCommands.push_back(arrival.command);
  }
  EXPECT_EQ(tcpCommands, (std::vector<uint32_t>{6, 0, 76})) << "the key request, the check and the list";

  // KRV fetches brisk.config over the direct link: the file comes back as a long message.
  const auto pump = [&](const std::function<bool()>& done) {
    return everyFrame([&] { return done() ? 1 : 0; }, [&] { vadel->update(kFrameTime); }) == 1;
  };
  int32_t sequence = 0;
  const auto request = [&](const std::string& name, const std::vector<uint8_t>& body) {
    const size_t before = krv.directAcks().size();
    krv.sendDirect(vadel->directPort(), name, ++sequence, body);
    if (!pump([&] { return krv.directAcks().size() > before; })) return std::string("<no answer>");
    return textOf(krv.directAcks().back().body);
  };
  ASSERT_EQ(request("STDREQ_GetCfg", {}), "ok");
  debug::LongMessage fetched;
  size_t parts = 0;
  ASSERT_TRUE(pump([&] {
    const auto sent = krv.directRequests();
    while (parts < sent.size()) {
      const KrvStandin::Datagram& part = sent[parts++];
      if (fetched.feed(part.name, part.body.data(), int(part.body.size())) == debug::LongMessage::Feed::Complete)
        return true;
    }
    return false;
  })) << "the configuration did not arrive";
  EXPECT_EQ(parts, 2u);
  EXPECT_EQ(std::string(fetched.data.begin(), fetched.data.end()), config);
  EXPECT_EQ(notified, 0);

  // KRV sends a new one: it replaces the file and the main frame is notified.
  const std::string next = "brisk {\nproject: from_krv\n}\n";
  EXPECT_EQ(request("STDREQ_SendCfg", bytesOf(next)), "ok");
  EXPECT_EQ(fileText(configPath), next);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(frame.configFile().getString("brisk", "project"), "from_krv");

  // The main frame's finalisation stops the client, closes the link and then the network libraries.
  EXPECT_EQ(fixture.finalise(), 1);
  EXPECT_FALSE(client::ContentClient::instance().started());
  EXPECT_FALSE(net::ServiceLibraries::isInitialized());
}

}  // namespace
}  // namespace brisk::fw::testing
