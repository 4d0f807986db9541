// The scene-graph edits of the debug listener, called over loopback on a running debug-mode
// instance: unique node names, nodes made from a baked model, an image and timeline files, deletes,
// property writes with prefab marking (and methods never written), parameter checks, the server's
// refusals, and a shutdown that ends a load wait. Both builds (TOV_RODUVA has the same methods).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/tov/src/tov_constraintpiece.h"
#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/meshquadpiece.h"
#include "zu/amf/prefabpiece.h"
#include "zu/amf/timelinepiece.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/sg/matter.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/propertydatabase.h"

namespace {

using tovrpctest::kInvalidParamsError;
using tovrpctest::ListenerInstance;
using tovrpctest::LogCapture;
using tovrpctest::okResult;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;
using zu::sg::zuPropertyDescriptor;
using zu::sg::zuPropertyTable;

// A piece whose writable properties note the order they were written in, and a method that notes
// being called (a write over the debug interface must never reach it).
class RpcEditProbePiece : public zu::sg::zuMatterTrait<RpcEditProbePiece, zuPiece> {
public:
  RpcEditProbePiece() { ensurePropertyTable<RpcEditProbePiece>(); }
  static void registerProperties(zuPropertyTable* table) {
    auto value = [](const char* name) {
      return zuPropertyDescriptor(
          name, zu::sg::zuPropertyType::INT,
          [](zuMatter* m, const zuPropertyDescriptor* d) {
            const int64_t v = static_cast<RpcEditProbePiece*>(m)->valueOf(d->name.str());
            return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
          },
          [](zuMatter* m, const zuPropertyDescriptor* d, const zuPackVar& v) {
            static_cast<RpcEditProbePiece*>(m)->written.emplace_back(d->name.str(), v.toInt(-1));
          });
    };
    table->add(value("a"));
    table->add(value("ab"));
    table->add(value("b"));
    table->add(zuPropertyDescriptor("poke", [](zuMatter* m, const zuPropertyDescriptor*, const zuPackVar&) {
      ++static_cast<RpcEditProbePiece*>(m)->pokes;
      return zuPackVar();
    }));
  }
  // Keys without a descriptor of their own, as a host behaviour takes them.
  bool setPropertyFallback(const zuKey& key, const zuPackVar&) override {
    fallbackKeys.emplace_back(key.text ? key.text : "");
    return true;
  }
  int64_t valueOf(const std::string& name) const {
    int64_t v = 0;
    for (const auto& [n, x] : written)
      if (n == name) v = x;
    return v;
  }
  std::vector<std::pair<std::string, int64_t>> written;
  std::vector<std::string> fallbackKeys;
  int pokes = 0;
};

class RpcSceneEdits : public ListenerInstance {
protected:
  void SetUp() override {
    ListenerInstance::SetUp();
    startInstance(true);
  }
  // The answer's "value" text for a call that should create a node.
  std::string createdPath(const std::string& method, const std::string& params) {
    const std::string answer = call(method, params);
    const std::string prefix = R"("result":{"value":")";
    const std::string suffix = R"(","status":0,"message":""})";
    if (answer.compare(0, prefix.size(), prefix) != 0 || answer.size() < prefix.size() + suffix.size() ||
        answer.compare(answer.size() - suffix.size(), suffix.size(), suffix) != 0)
      return "<" + answer + ">";
    return answer.substr(prefix.size(), answer.size() - prefix.size() - suffix.size());
  }
  std::vector<std::string> childNames(const char* path) {
    std::vector<std::string> names;
    withScene([&](zuNode* root) {
      zuNode* node = tov::RpcListener::resolvePath(root, path);
      for (zuNode* c = node ? node->firstChild() : nullptr; c; c = c->nextSibling())
        names.emplace_back(c->name().str() ? c->name().str() : "");
    });
    return names;
  }
  zuNode* node(const char* path) {
    zuNode* found = nullptr;
    withScene([&](zuNode* root) { found = tov::RpcListener::resolvePath(root, path); });
    return found;
  }
};

TEST_F(RpcSceneEdits, NamesAreMadeUniqueByANumberedSuffix) {
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["box"])"), "/box");
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["box"])"), "/box_2");
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["box"])"), "/box_3");
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["lid", "/box_2"])"), "/box_2/lid");
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["lid", "/box_2"])"), "/box_2/lid_2");
  // A parent that names nothing: below the root.
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["lid", "/nowhere"])"), "/lid");
  // "/" names the root itself, so an empty name gets the first number.
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", R"([""])"), "/_2");
  // A name the node refuses leaves it called "transform".
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["a.b"])"), "/transform");
  zuNode* box = node("/box");
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->getPiece<zu::sg::zuTransformPiece>(), nullptr);
  // Paths past any fixed buffer are made unique whole.
  const std::string longName(400, 'q');
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", "[\"" + longName + "\"]"), "/" + longName);
  EXPECT_EQ(createdPath("scenegraph.createNodeEmpty", "[\"" + longName + "\"]"), "/" + longName + "_2");
}

TEST_F(RpcSceneEdits, UniquePathsFollowTheLastComponent) {
  withScene([](zuNode* root) {
    EXPECT_EQ(tov::RpcListener::makeUniquePath(root, "/probe"), "/probe_2");
    EXPECT_EQ(tov::RpcListener::makeUniquePath(root, "/free"), "/free");
    EXPECT_EQ(tov::RpcListener::makeUniquePath(root, "node"), "node_2");   // the root's own name
    EXPECT_EQ(tov::RpcListener::makeUniquePath(root, "x/probe"), "x/probe_2");
  });
}

TEST_F(RpcSceneEdits, DeletesTakeNodesOutOfTheScene) {
  ASSERT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["crate"])"), "/crate");
  ASSERT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["lid", "/crate"])"), "/crate/lid");
  zuGrab<zuNode> held(node("/crate"));
  EXPECT_EQ(call("scenegraph.deleteNode", R"(["/crate"])"), okResult("true"));
  EXPECT_EQ(node("/crate"), nullptr);
  // Another holder keeps the tree alive, out of the scene.
  EXPECT_EQ(held->parent(), nullptr);
  ASSERT_NE(held->firstChild(), nullptr);
  EXPECT_STREQ(held->firstChild()->name().str(), "lid");
  EXPECT_EQ(call("scenegraph.deleteNode", R"(["/crate"])"),
            R"("result":{"status":1,"message":"Node not found: /crate"})");

  ASSERT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["a"])"), "/a");
  ASSERT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["b"])"), "/b");
  EXPECT_EQ(childNames("/").size(), 3u);   // with the fixture's probe
  EXPECT_EQ(call("scenegraph.deleteAllNodes"), okResult("true"));
  EXPECT_TRUE(childNames("/").empty());
  EXPECT_NE(node("/"), nullptr);   // the root stays
  EXPECT_EQ(call("scenegraph.deleteAllNodes"), okResult("true"));
}

TEST_F(RpcSceneEdits, ParametersAreWrittenInKeyOrderAndMarkedOnThePrefab) {
  RpcEditProbePiece *piece = nullptr, *rootPiece = nullptr;
  zu::amf::zuPrefabPiece* prefab = nullptr;
  withScene([&](zuNode* root) {
    zuGrab<zuNode> n = zuNode::create();
    n->setName(zuInternedString("crate"));
    n->setParent(root);
    zuGrab<RpcEditProbePiece> p(new RpcEditProbePiece);
    p->setName(zuInternedString("probe"));
    p->setOwner(n.get());
    piece = p.get();
    prefab = zu::amf::zuPrefabPiece::findOrCreate(n.get());
    zuGrab<RpcEditProbePiece> r(new RpcEditProbePiece);
    r->setName(zuInternedString("own"));
    r->setOwner(root);
    rootPiece = r.get();
  });
  LogCapture log;
  // Keys in byte order whatever order they came in; a key that names no piece is passed over.
  EXPECT_EQ(call("scenegraph.setParameter",
                 R"([{"/crate:probe.b":3,"/crate:probe.ab":2,"/crate:probe.a":1,"/crate:none.a":9,"/gone:probe.a":9,"nodot":1}, true])"),
            R"("result":{"status":0,"message":""})");
  EXPECT_EQ(piece->written, (std::vector<std::pair<std::string, int64_t>>{{"a", 1}, {"ab", 2}, {"b", 3}}));
  std::vector<std::string> marked;
  withScene([&](zuNode*) {
    for (const zuInternedString& key : prefab->modified()) marked.emplace_back(key.str());
  });
  EXPECT_EQ(marked, (std::vector<std::string>{"/crate:probe.a", "/crate:probe.ab", "/crate:probe.b"}));

  // Without the mark nothing is recorded; the root's own piece by "x:name"; the prefab's own
  // property is no change of the instance.
  EXPECT_EQ(call("scenegraph.setParameter", R"([{"/crate:probe.a":5,"x:own.b":7,"/crate:prefab.modified":["k"]}, false])"),
            R"("result":{"status":0,"message":""})");
  EXPECT_EQ(piece->valueOf("a"), 5);
  EXPECT_EQ(rootPiece->valueOf("b"), 7);
  EXPECT_EQ(call("scenegraph.setParameter", R"([{"/crate:prefab.modified":["j"]}, true])"),
            R"("result":{"status":0,"message":""})");
  marked.clear();
  withScene([&](zuNode*) {
    for (const zuInternedString& key : prefab->modified()) marked.emplace_back(key.str());
  });
  EXPECT_EQ(marked, (std::vector<std::string>{"/crate:probe.a", "/crate:probe.ab", "/crate:probe.b", "j", "k"}));

  // A method is never handed a value from outside, not even through the piece's own fallback for
  // keys it does not describe.
  EXPECT_EQ(call("scenegraph.setParameter", R"([{"/crate:probe.poke":1234,"/crate:probe.extra":1}, true])"),
            R"("result":{"status":0,"message":""})");
  EXPECT_EQ(piece->pokes, 0);
  EXPECT_EQ(piece->fallbackKeys, std::vector<std::string>{"extra"});
  EXPECT_TRUE(log.contains("tov::RpcListener::method_scenegraph_setParameter_ >> /crate:probe.poke is a method"));
}

TEST_F(RpcSceneEdits, MarkingANodeWithoutAPrefabRecordsNothing) {
  RpcEditProbePiece* piece = nullptr;
  withScene([&](zuNode* root) {
    zuGrab<zuNode> n = zuNode::create();
    n->setName(zuInternedString("plain"));
    n->setParent(root);
    zuGrab<RpcEditProbePiece> p(new RpcEditProbePiece);
    p->setName(zuInternedString("probe"));
    p->setOwner(n.get());
    piece = p.get();
  });
  EXPECT_EQ(call("scenegraph.setParameter", R"([{"/plain:probe.a":4}, true])"), R"("result":{"status":0,"message":""})");
  EXPECT_EQ(piece->valueOf("a"), 4);
  EXPECT_EQ(node("/plain")->getPiece<zu::amf::zuPrefabPiece>(), nullptr);
}

struct RpcEditCase {
  const char* name;
  const char* method;
  const char* params;
  std::string expected;
  const char* logLine;   // "" for none
};

class RpcSceneEditTable : public RpcSceneEdits, public ::testing::WithParamInterface<RpcEditCase> {};

TEST_P(RpcSceneEditTable, Answers) {
  const RpcEditCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(call(c.method, c.params), c.expected);
  if (c.logLine[0]) {
    EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RpcSceneEditTable,
    ::testing::Values(
        RpcEditCase{"ActorWithOneParam", "scenegraph.createNodeActor", R"(["a"])", kInvalidParamsError,
                    "tov::RpcListener::method_scenegraph_createNodeActor_ >> invalid number of parameters"},
        RpcEditCase{"ActorOfASound", "scenegraph.createNodeActor", R"(["a", "ws://a.wav"])",
                    R"("result":{"status":3,"message":"Failed to create node: ws://a.wav"})", ""},
        RpcEditCase{"ActorOfAText", "scenegraph.createNodeActor", R"(["a", "ws://notes.TXT"])",
                    R"("result":{"status":3,"message":"Failed to create node: ws://notes.TXT"})", ""},
        RpcEditCase{"ActorOfAMissingModel", "scenegraph.createNodeActor", R"(["a", "ws://none.fbx"])",
                    R"("result":{"status":3,"message":"Failed to create node: ws://none.fbx"})", ""},
        RpcEditCase{"ActorOfAScript", "scenegraph.createNodeActor", R"(["a", "ws://run.lua"])",
                    R"("result":{"status":3,"message":"Failed to create node: ws://run.lua"})", ""},
        RpcEditCase{"EmptyWithoutParams", "scenegraph.createNodeEmpty", "[]", kInvalidParamsError,
                    "tov::RpcListener::method_scenegraph_createNodeEmpty_ >> invalid number of parameters"},
        RpcEditCase{"DeleteWithoutParams", "scenegraph.deleteNode", "", kInvalidParamsError,
                    "tov::RpcListener::method_scenegraph_deleteNode_ >> invalid number of parameters"},
        RpcEditCase{"DeleteMissing", "scenegraph.deleteNode", R"(["/missing"])",
                    R"("result":{"status":1,"message":"Node not found: /missing"})", ""},
        RpcEditCase{"DeleteAllTakesAnything", "scenegraph.deleteAllNodes", R"({"x":1})", okResult("true"), ""},
        RpcEditCase{"SetWithOneParam", "scenegraph.setParameter", R"([{}])", kInvalidParamsError,
                    "tov::RpcListener::method_scenegraph_setParameter_ >> Rinvalid number of parameters"},
        RpcEditCase{"SetWithAList", "scenegraph.setParameter", R"([[], true])", kInvalidParamsError,
                    "tov::RpcListener::method_scenegraph_setParameter_ >> parameter #0 must be a dictionary"},
        RpcEditCase{"SetMarkAsInteger", "scenegraph.setParameter", R"([{}, 1])", kInvalidParamsError,
                    "tov::RpcListener::method_scenegraph_setParameter_ >> parameter #1 must be a bool"},
        RpcEditCase{"SetNothing", "scenegraph.setParameter", R"([{}, false])", R"("result":{"status":0,"message":""})",
                    ""}),
    [](const ::testing::TestParamInfo<RpcEditCase>& info) { return std::string(info.param.name); });

// Each family's refusals: answered before dispatch, and the scene is as it was.
struct RpcEditRefusalCase {
  const char* name;
  const char* headers;
};

class RpcSceneEditRefusals : public RpcSceneEdits, public ::testing::WithParamInterface<RpcEditRefusalCase> {};

TEST_P(RpcSceneEditRefusals, ComeBeforeDispatchAndLeaveTheScene) {
  const RpcEditRefusalCase& c = GetParam();
  ASSERT_EQ(createdPath("scenegraph.createNodeEmpty", R"(["kept"])"), "/kept");
  const char* bodies[] = {
      R"({"jsonrpc":"2.0","id":1,"method":"scenegraph.createNodeEmpty","params":["intruder"]})",
      R"({"jsonrpc":"2.0","id":1,"method":"scenegraph.createNodeActor","params":["intruder","ws://x.png"]})",
      R"({"jsonrpc":"2.0","id":1,"method":"scenegraph.deleteNode","params":["/kept"]})",
      R"({"jsonrpc":"2.0","id":1,"method":"scenegraph.deleteAllNodes"})",
      R"({"jsonrpc":"2.0","id":1,"method":"scenegraph.setParameter","params":[{"/kept:transform.name":"x"},true]})",
      R"({"jsonrpc":"2.0","id":1,"method":"prefab.setReference","params":["/kept","s","f",["k"]]})",
      R"({"jsonrpc":"2.0","id":1,"method":"resource.updateAnimationCurve","params":["ws://m.editMA","a:b.c",[1],"float"]})",
  };
  for (const char* body : bodies) {
    const std::string reply = postRaw(body, c.headers);
    EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 403"), 0) << reply;
    EXPECT_EQ(reply.find("result"), std::string::npos) << reply;
  }
  EXPECT_EQ(childNames("/"), (std::vector<std::string>{"kept", "probe"}));
  EXPECT_EQ(node("/kept")->getPiece<zu::amf::zuPrefabPiece>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RpcSceneEditRefusals,
    ::testing::Values(RpcEditRefusalCase{"ForeignOrigin", "Host: localhost\r\nOrigin: http://evil.example\r\n"},
                      RpcEditRefusalCase{"NonLoopbackHost", "Host: evil.example\r\n"},
                      RpcEditRefusalCase{"CrossSiteFetch", "Host: localhost\r\nSec-Fetch-Site: cross-site\r\n"}),
    [](const ::testing::TestParamInfo<RpcEditRefusalCase>& info) { return std::string(info.param.name); });

// ---- nodes made from files -----------------------------------------------------------------------

class RpcSceneFiles : public ListenerInstance {
protected:
  void copyBaked(const std::string& from, const std::string& to) {
    std::filesystem::create_directories((workspace_ / to).parent_path());
    std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / from, workspace_ / to);
  }
  zuNode* node(const char* path) {
    zuNode* found = nullptr;
    withScene([&](zuNode* root) { found = tov::RpcListener::resolvePath(root, path); });
    return found;
  }
};

TEST_F(RpcSceneFiles, AnImageBecomesAQuadNode) {
  startInstance(true);
  copyBaked("src/cube.png", "img/cube.png");
  EXPECT_EQ(call("scenegraph.createNodeActor", R"(["logo.big", "ws://img/cube.png", "/probe", "u-7"])"),
            okResult(R"("/probe/logo[u-7]")"));   // a node's path shows its uid
  zuNode* quad = node("/probe/logo");
  ASSERT_NE(quad, nullptr);
  EXPECT_NE(quad->getPiece<zu::amf::zuMeshQuadPiece>(), nullptr);
  EXPECT_STREQ(quad->uid().str(), "u-7");
  EXPECT_EQ(tov::zuConstraintPiece::find(quad), nullptr);   // no actor, no constraint
  EXPECT_EQ(call("scenegraph.createNodeActor", R"(["logo", "ws://img/cube.PNG"])"), okResult(R"("/logo")"));
}

TEST_F(RpcSceneFiles, TimelineFilesBecomeTimelinePieces) {
  startInstance(true);
  copyBaked("timeline_piece/bar.zutimeline.zpk", "timelines/bar.zutimeline.zpk");
  copyBaked("skinned_bar_bend.take", "motions/bend.editMA.take");
  EXPECT_EQ(call("scenegraph.createNodeActor", R"(["bar.zutimeline", "ws://timelines/bar.zutimeline"])"),
            okResult(R"("/bar")"));
  EXPECT_EQ(call("scenegraph.createNodeActor", R"(["bar", "ws://timelines/bar.zutimeline"])"), okResult(R"("/bar_2")"));
  EXPECT_EQ(call("scenegraph.createNodeActor", R"(["bend", "ws://motions/bend.editMA"])"), okResult(R"("/bend")"));
  withScene([&](zuNode* root) {
    zu::amf::zuTimelinePiece* pack = tov::RpcListener::resolvePath(root, "/bar")->getPiece<zu::amf::zuTimelinePiece>();
    ASSERT_NE(pack, nullptr);
    EXPECT_GT(pack->trackCount(), 0u);
    EXPECT_EQ(pack->singleMotionClip(), nullptr);
    zu::amf::zuTimelinePiece* motion =
        tov::RpcListener::resolvePath(root, "/bend")->getPiece<zu::amf::zuTimelinePiece>();
    ASSERT_NE(motion, nullptr);
    ASSERT_NE(motion->singleMotionClip(), nullptr);
    EXPECT_NE(motion->singleMotionClip()->motion, nullptr);
  });
}

// A cut-scene comes in playing and active (its loader left it paused and inactive). The game's build
// loads no cut-scenes: the node is not made.
TEST_F(RpcSceneFiles, ACutSceneIsMadeActiveAndPlaying) {
  startInstance(true);
  copyBaked("cutscene/clamped.zucutscene.zpk", "opening.zucutscene.zpk");
#if defined(TOV_RODUVA)
  EXPECT_EQ(call("scenegraph.createNodeActor", R"(["opening", "ws://opening.zucutscene"])"),
            R"("result":{"status":3,"message":"Failed to create node: ws://opening.zucutscene"})");
#else
  // Renamed; the uid its loader gave it stays.
  EXPECT_EQ(call("scenegraph.createNodeActor", R"(["intro", "ws://opening.zucutscene"])"),
            okResult(R"("/intro[opening]")"));
  withScene([](zuNode* root) {
    zuNode* opening = tov::RpcListener::resolvePath(root, "/intro");
    ASSERT_NE(opening, nullptr);
    EXPECT_TRUE(opening->isActive());
    zu::cs::zuCutScenePiece* cut = opening->getPiece<zu::cs::zuCutScenePiece>();
    ASSERT_NE(cut, nullptr);
    EXPECT_FALSE(cut->isPaused());
    EXPECT_EQ(tov::zuConstraintPiece::find(opening), nullptr);
  });
#endif
}

#ifndef TOV_RODUVA
// The baked model through the resource loader, on the software GPU: shown, with a constraint, out of
// the loader's place and under the asked parent; its handle does not take it down afterwards.
TEST_F(RpcSceneFiles, ABakedModelBecomesAnActorNode) {
  copyBaked("hero.fbx.scn", "hero.fbx.scn");
  startInstance(false);
  instance_->enableRenderModule();
  EXPECT_EQ(call("scenegraph.createNodeEmpty", R"(["stage"])"), okResult(R"("/stage")"));
  EXPECT_EQ(call("scenegraph.createNodeActor", R"(["hero.fbx", "ws://hero.fbx", "/stage", "hero-1"])"),
            okResult(R"("/stage/hero[hero-1]")"));
  EXPECT_EQ(call("scenegraph.createNodeActor", R"(["hero.fbx", "ws://hero.fbx", "/stage"])"),
            okResult(R"("/stage/hero_2")"));
  withScene([&](zuNode* root) {
    zuNode* hero = tov::RpcListener::resolvePath(root, "/stage/hero");
    ASSERT_NE(hero, nullptr);
    zu::amf::zuActorPiece* actor = hero->getPiece<zu::amf::zuActorPiece>();
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(hero->isVisible());
    EXPECT_NE(tov::zuConstraintPiece::find(hero), nullptr);
    EXPECT_STREQ(hero->uid().str(), "hero-1");
    int atRoot = 0;
    for (zuNode* c = root->firstChild(); c; c = c->nextSibling()) atRoot += c->getPiece<zu::amf::zuActorPiece>() != nullptr;
    EXPECT_EQ(atRoot, 0);
  });
  // Frames run on with both actors in the scene.
  const int before = probe_.updates.load();
  ASSERT_TRUE(tovtest::waitFor([&] { return probe_.updates.load() > before + 2; }));
  EXPECT_NE(node("/stage/hero_2"), nullptr);
}
#endif

// A load that does not end (on a loader thread) while the instance goes away: the wait ends with a
// failed status, within its bound, and the teardown goes on.
TEST_F(RpcSceneFiles, ShutdownEndsTheLoadWaitWithAFailedStatus) {
  loaderWorkers_ = 1;
  startInstance(true);
  tovDebugLoadResourceStop(1);
  std::string answer;
  std::thread client([&] { answer = call("scenegraph.createNodeActor", R"(["slow", "ws://slow.fbx"])"); });
  ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.loadsInFlight.load() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  tovInstanceData* in = in_;
  in_ = nullptr;
  std::thread teardown([in] { tovDestroyInstance(in); });
  client.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The loader's job is let go only now: the answer came while it was still stalled.
  tovDebugLoadResourceStop(0);
  teardown.join();
  EXPECT_EQ(answer, R"("result":{"status":4,"message":"Operation failed: the instance is shutting down"})");
}

}  // namespace
