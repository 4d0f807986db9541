// The debug listener's conventions over loopback against a running debug-mode instance: parameter
// lists and their checks, the result dictionary, the server's refusals before dispatch, the frame
// hold (one holder at a time, never beside an update) and the shutdown that ends waiting methods.
// Both builds (TOV_RODUVA has the same listener).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/propertydatabase.h"

namespace {

using tovrpctest::kInvalidParamsError;
using tovrpctest::ListenerInstance;
using tovrpctest::LogCapture;
using tovrpctest::okResult;

// A piece whose "busy" property is read by "scenegraph.getPiecesFromNode" inside the hold: it
// counts the readers inside at once and notes an update that runs meanwhile.
class RpcHoldProbePiece : public zu::sg::zuMatterTrait<RpcHoldProbePiece, zu::sg::zuPiece> {
public:
  RpcHoldProbePiece() { ensurePropertyTable<RpcHoldProbePiece>(); }
  static void registerProperties(zu::sg::zuPropertyTable* table) {
    table->add(zu::sg::zuPropertyDescriptor(
        "busy", zu::sg::zuPropertyType::INT,
        [](zu::sg::zuMatter* m, const zu::sg::zuPropertyDescriptor*) {
          auto* self = static_cast<RpcHoldProbePiece*>(m);
          tovrpctest::FrameProbe* probe = self->probe;
          const int inside = ++probe->probesInside;
          if (inside > 1) self->concurrent = true;
          if (probe->inUpdate) probe->overlap = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (probe->inUpdate) probe->overlap = true;
          --probe->probesInside;
          ++self->reads;
          if (self->gate) self->gate();
          return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(1); });
        },
        nullptr));
  }
  tovrpctest::FrameProbe* probe = nullptr;
  std::atomic<bool> concurrent{false};
  std::atomic<int> reads{0};
  std::function<void()> gate;   // runs inside the hold after each read
};

class RpcListenerConventions : public ListenerInstance {};

struct RpcConventionCase {
  const char* name;
  const char* method;
  const char* params;   // JSON, "" for none
  std::string expected;
  const char* logLine;  // "" for none
};

class RpcListenerParamTable : public ListenerInstance, public ::testing::WithParamInterface<RpcConventionCase> {};

TEST_P(RpcListenerParamTable, AnswersAsTheConventionsSay) {
  startInstance(true);
  const RpcConventionCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(call(c.method, c.params), c.expected);
  if (c.logLine[0]) {
    EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
  }
}

const std::string kListenerTrue = okResult("true");

INSTANTIATE_TEST_SUITE_P(
    Cases, RpcListenerParamTable,
    ::testing::Values(
        RpcConventionCase{"ParamsAsObjectCountAsNone", "runtime.pause", R"({"a":true})", kInvalidParamsError,
                          "tov::RpcListener::method_runtime_pause_ >> invalid number of parameters"},
        RpcConventionCase{"NoParamsCountAsNone", "scenegraph.getNode", "", kInvalidParamsError,
                          "tov::RpcListener::method_scenegraph_getNode_ >> invalid number of parameters"},
        RpcConventionCase{"NullParamsCountAsNone", "runtime.waveout", "null", kInvalidParamsError,
                          "tov::RpcListener::method_runtime_waveOut_ >> invalid number of parameters"},
        RpcConventionCase{"ExtraParamsAreIgnored", "runtime.waveout", "[1,2,3,4]", kListenerTrue, ""},
        RpcConventionCase{"NotFoundIsAStatusNotAnError", "scenegraph.getNode", R"(["/stage/box"])",
                          R"("result":{"status":1,"message":"Node not found: /stage/box"})", ""},
        RpcConventionCase{"MethodsWithoutChecksTakeAnything", "runtime.isPause", R"({"x":1})",
                          okResult("false"), ""},
        RpcConventionCase{"UnknownNameIsTheServers", "scenegraph.nothing", "[]",
                          R"("error":{"code":-32601,"message":"<scenegraph.nothing>method is not found."})", ""}),
    [](const ::testing::TestParamInfo<RpcConventionCase>& info) { return std::string(info.param.name); });

// A refusal of its parameters reaches the client only as "method is failed.": every method the
// server lists (the listener's, the instance's "tov:" methods, the tweak panel's "tweakui" and its
// panels) that refuses a dictionary where it reads positional parameters or an action writes an
// ERROR line naming the parameter. The scene's delete comes last; the close request is not sent.
TEST_F(RpcListenerConventions, EveryMethodThatRefusesItsParametersNamesThemInTheLog) {
  startInstance(true);
  const std::string listing = post(R"({"jsonrpc":"2.0","id":1,"method":"system.listMethods"})");
  zuMemoryBuffer::Handle parsed = zuPackJsonSerializer::load(listing.c_str(), int64_t(listing.size()), false);
  ASSERT_TRUE(parsed);
  const zuPackVar names = zuPackVar::fromBuffer(parsed.get()).findValue(zuKey("result"));
  ASSERT_TRUE(names.isList());
  std::vector<std::string> methods;
  for (zuPackVar n = names.begin(); n.cursor() && n.type() != zuPackTypes::END; n = n.next()) {
    const std::string name = n.toString("");
    if (name.rfind("system.", 0) == 0 || name == "tov:shutdown" || name == "scenegraph.deleteAllNodes") continue;
    methods.push_back(name);
  }
  methods.push_back("scenegraph.deleteAllNodes");
  int refused = 0;
  bool sawTweakUI = false, sawInstanceMethod = false;
  for (const std::string& method : methods) {
    SCOPED_TRACE(method);
    LogCapture log(zuLOG_ERROR);
    const std::string reply = call(method, R"({"command":"decl"})");
    if (reply.rfind(R"("error")", 0) != 0) continue;
    ++refused;
    sawTweakUI |= method == "tweakui";
    sawInstanceMethod |= method.rfind("tov:", 0) == 0;
    bool named = false;
    for (const std::string& line : log.lines())
      named |= line.find(" >> ") != std::string::npos && line.find("parameter") != std::string::npos;
    EXPECT_TRUE(named) << reply;
  }
  EXPECT_GE(refused, 40);
  EXPECT_TRUE(sawTweakUI);
  EXPECT_TRUE(sawInstanceMethod);
}

TEST_F(RpcListenerConventions, AStatusDetailIsNotCutShort) {
  startInstance(true);
  const std::string path = "/" + std::string(700, 'n');
  EXPECT_EQ(call("scenegraph.getNode", "[\"" + path + "\"]"),
            R"("result":{"status":1,"message":"Node not found: )" + path + "\"}");
}

TEST_F(RpcListenerConventions, TheListenerIsMadeOnlyWithRpcAskedFor) {
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  a.debugMode = 1;
  a.enableRpc = 0;
  ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
  ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= 2; }));
  EXPECT_EQ(in_->debugListener, nullptr);
  // The server still runs on the port setting (for the tweak panel), without the listener's methods.
  ASSERT_TRUE(tovtest::waitFor([&] { return (port_ = tov::Instance::castTo(in_)->getRPCServerPort()) != 0; }));
  EXPECT_EQ(call("runtime.isPause"),
            R"("error":{"code":-32601,"message":"<runtime.isPause>method is not found."})");
}

// Each family's refusals: the server answers before any method runs, and nothing changes.
struct RpcRefusalCase {
  const char* name;
  const char* headers;
  const char* status;
};

class RpcListenerRefusals : public ListenerInstance, public ::testing::WithParamInterface<RpcRefusalCase> {};

TEST_P(RpcListenerRefusals, ComeBeforeDispatchForEveryFamily) {
  startInstance(true);
  const RpcRefusalCase& c = GetParam();
  const std::string pause = R"({"jsonrpc":"2.0","id":1,"method":"runtime.pause","params":[true]})";
  const std::string inactive = R"({"jsonrpc":"2.0","id":1,"method":"runtime.active","params":[false]})";
  const std::string nodes = R"({"jsonrpc":"2.0","id":1,"method":"scenegraph.getAllNodes"})";
  const std::string tweak =
      R"({"jsonrpc":"2.0","id":1,"method":"tweakui","params":{"action":"set","tov_timescale":2}})";
  const float timeScale = in_->m.timeScale.load();
  for (const std::string* body : {&pause, &inactive, &nodes, &tweak}) {
    const std::string reply = postRaw(*body, c.headers);
    EXPECT_EQ(reply.compare(0, std::strlen(c.status), c.status), 0) << reply;
    EXPECT_EQ(reply.find("result"), std::string::npos) << reply;
  }
  EXPECT_EQ(in_->m.paused.load(), 0);
  EXPECT_TRUE(listener()->isActive());
  EXPECT_FLOAT_EQ(in_->m.timeScale.load(), timeScale);
  const int before = probe_.updates.load();
  EXPECT_TRUE(tovtest::waitFor([&] { return probe_.updates.load() > before + 1; }));
  // The same requests from the tool's own page are served.
  EXPECT_EQ(call("runtime.isPause"), okResult("false"));
  EXPECT_EQ(call("tweakui", R"({"action":"set","tov_timescale":2})"), R"("result":0)");
  EXPECT_FLOAT_EQ(in_->m.timeScale.load(), 2.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RpcListenerRefusals,
    ::testing::Values(
        RpcRefusalCase{"ForeignOrigin", "Host: localhost\r\nOrigin: http://evil.example\r\n", "HTTP/1.1 403"},
        RpcRefusalCase{"NonLoopbackHost", "Host: evil.example\r\n", "HTTP/1.1 403"},
        RpcRefusalCase{"CrossSiteFetch", "Host: localhost\r\nSec-Fetch-Site: cross-site\r\n", "HTTP/1.1 403"}),
    [](const ::testing::TestParamInfo<RpcRefusalCase>& info) { return std::string(info.param.name); });

class RpcListenerHold : public ListenerInstance {
protected:
  RpcHoldProbePiece* addHoldProbe() {
    RpcHoldProbePiece* piece = nullptr;
    withScene([&](zu::sg::zuNode* root) {
      zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
      node->setName(zuInternedString("held"));
      zuGrab<RpcHoldProbePiece> p(new RpcHoldProbePiece);
      p->probe = &probe_;
      p->setName(zuInternedString("probe"));
      p->setOwner(node.get());
      node->setParent(root);
      piece = p.get();
    });
    return piece;
  }
};

TEST_F(RpcListenerHold, FourWorkersHoldOneAtATimeAndNeverBesideAnUpdate) {
  startInstance(true);
  RpcHoldProbePiece* piece = addHoldProbe();
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t)
    clients.emplace_back([&] {
      for (int i = 0; i < 8; ++i)
        if (call("scenegraph.getPiecesFromNode", R"(["/held"])").find(R"("/held:probe.busy":1)") != std::string::npos)
          ++answered;
    });
  for (std::thread& c : clients) c.join();
  EXPECT_EQ(answered.load(), 32);
  EXPECT_EQ(piece->reads.load(), 32);
  EXPECT_FALSE(piece->concurrent.load());
  EXPECT_FALSE(probe_.overlap.load());
  // Frames update again once the holds are released.
  const int before = probe_.updates.load();
  EXPECT_TRUE(tovtest::waitFor([&] { return probe_.updates.load() > before; }));
}

TEST_F(RpcListenerHold, HeldFramesSkipTheirUpdateButKeepRunning) {
  startInstance(true);
  ASSERT_TRUE(listener()->holdFrame(true));
  const int updates = probe_.updates.load();
  const uint32_t frames = in_->m.frameCounter.load();
  ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= frames + 3; }));
  EXPECT_EQ(probe_.updates.load(), updates);
  EXPECT_TRUE(listener()->holdFrame(false));
  EXPECT_TRUE(tovtest::waitFor([&] { return probe_.updates.load() > updates; }));
}

// A method that waits for its stepped frame, while the instance goes away: the answer says so, and
// the teardown does not wait on it.
TEST_F(RpcListenerHold, ShutdownEndsTheStepWaitWithAFailedStatus) {
  startInstance(false);
  in_->m.targetFramerate.store(1);
  std::string answer;
  std::thread client([&] { answer = call("runtime.frameForward"); });
  ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.singleFrameStep.load() != 0; }));
  const auto start = std::chrono::steady_clock::now();
  tovDestroyInstance(in_);
  in_ = nullptr;
  client.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(answer, R"("result":{"status":4,"message":"Operation failed: the instance is shutting down"})");
}

TEST_F(RpcListenerHold, ShutdownEndsAWaitForTheHold) {
  startInstance(true);
  RpcHoldProbePiece* piece = addHoldProbe();
  // The first reader keeps the hold until the instance is going; a second method waits for it.
  std::atomic<bool> inside{false};
  tovInstanceData* in = in_;
  piece->gate = [&inside, in] {
    inside = true;
    while (in->m.running.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::string first, second;
  std::thread holder([&] { first = call("scenegraph.getPiecesFromNode", R"(["/held"])"); });
  ASSERT_TRUE(tovtest::waitFor([&] { return inside.load(); }));
  std::thread waiter([&] { second = call("scenegraph.getAllNodes"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The holder lets go once the teardown has begun; the teardown stops the server, which lets the
  // running methods finish.
  tovDestroyInstance(in_);
  in_ = nullptr;
  holder.join();
  waiter.join();
  EXPECT_NE(first.find(R"("/held:probe.busy":1)"), std::string::npos) << first;
  EXPECT_EQ(second, R"("result":{"status":4,"message":"Operation failed: the instance is shutting down"})");
}

}  // namespace
