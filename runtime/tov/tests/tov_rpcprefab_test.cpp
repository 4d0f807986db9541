// The debug listener's prefab methods and the curve edits of the take that plays on the animation
// preview node "/animation", called over loopback on a running debug-mode instance. Both builds
// (TOV_RODUVA has the same methods).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/amf/prefabpiece.h"
#include "zu/amf/timelinepiece.h"
#include "zu/gfw/motionsource.h"
#include "zu/sg/node.h"

namespace {

using tovrpctest::kInvalidParamsError;
using tovrpctest::ListenerInstance;
using tovrpctest::LogCapture;
using tovrpctest::okResult;
using zu::amf::zuPrefabPiece;
using zu::sg::zuNode;

// The curve methods answer success with no "value" member, unlike okResult, so they need their own
// text. Replies are compared as exact text, member order included.
const char* const kPrefabOk = R"("result":{"status":0,"message":""})";

// The scene: /crate with /crate/lid, and /barrel; the preview's take copied into the workspace.
class RpcPrefabMethods : public ListenerInstance {
protected:
  // The order matters: the take files are in the workspace before the instance starts, and the
  // nodes are added only once startInstance has seen the listener's port and running frames. Each
  // test therefore starts with these three nodes, no prefab piece on them and no "/animation"
  // node.
  void SetUp() override {
    ListenerInstance::SetUp();
    std::filesystem::create_directories(workspace_ / "motions");
    // Both names get the same content, so the two takes differ only by file name. A refusal to
    // edit "other" can then come only from which take the preview plays, not from a missing or
    // different file.
    for (const char* name : {"bend.editMA.take", "other.editMA.take"})
      std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "skinned_bar_bend.take",
                                 workspace_ / "motions" / name);
    startInstance(true);
    withScene([](zuNode* root) {
      // The local grab ends with the lambda, so the bare pointer it returns relies on the parent
      // holding the node. That is why setParent comes before the return.
      auto child = [](zuNode* parent, const char* name) {
        zuGrab<zuNode> n = zuNode::create();
        n->setName(zuInternedString(name));
        n->setParent(parent, true);
        return n.get();
      };
      // The inner call runs first and returns the crate, which then becomes the parent of the lid.
      child(child(root, "crate"), "lid");
      child(root, "barrel");
    });
  }
  // Null stands for a missing node as well as for a node without the piece. The lookup runs under
  // the frame lock, but the pointer outlives it, so a caller may dereference it only until a call
  // takes the piece off.
  zuPrefabPiece* prefabOf(const char* path) {
    zuPrefabPiece* found = nullptr;
    withScene([&](zuNode* root) {
      zuNode* n = tov::RpcListener::resolvePath(root, path);
      found = n ? n->getPiece<zuPrefabPiece>() : nullptr;
    });
    return found;
  }
  // The preview node made as the tool makes it: a timeline piece of a single motion file.
  zu::gfw::zuMotionSource* makePreview(const char* file = "ws://motions/bend.editMA") {
    // An EXPECT, since an ASSERT can't be used in a function that returns a value; callers assert
    // on the returned pointer instead. The file name is pasted into the JSON unescaped, so it must
    // hold no quote or backslash.
    EXPECT_EQ(call("scenegraph.createNodeActor", std::string(R"(["animation", ")") + file + "\"]"),
              okResult(R"("/animation")"));
    zu::gfw::zuMotionSource* motion = nullptr;
    withScene([&](zuNode* root) {
      zuNode* preview = root->getNodeByPath("/animation");
      zu::amf::zuTimelinePiece* timeline = preview ? preview->getPiece<zu::amf::zuTimelinePiece>() : nullptr;
      // Each missing link (node, timeline piece, single clip) leaves the result null. The pointer
      // handed out is bare and doesn't keep the motion alive, so it is for use while the preview
      // node exists.
      if (timeline && timeline->singleMotionClip()) motion = timeline->singleMotionClip()->motion.get();
    });
    return motion;
  }
  // Looks at the motion under the frame lock, so no frame updates meanwhile. The motion must not
  // be null, which the tests assert right after makePreview.
  bool hasCurve(zu::gfw::zuMotionSource* motion, const char* name) {
    bool has = false;
    withScene([&](zuNode*) { has = motion->hasCurveData(name); });
    return has;
  }
};

TEST_F(RpcPrefabMethods, ReferencesAreSetMergedReadAndCleared) {
  // The names come unsorted and with an empty one, which must not show up in the merged list read
  // back below.
  EXPECT_EQ(call("prefab.setReference", R"(["/crate", "src", "props/crate.prefab", ["/crate:t.b", "/crate:t.a", ""]])"),
            okResult("true"));
  // A second call on the same node adds to the list instead of replacing it: b, a and "" followed
  // by c and a give a, b, c, with the repeated a kept once.
  EXPECT_EQ(call("prefab.setReference", R"(["/crate", "src", "props/crate.prefab", ["/crate:t.c", "/crate:t.a"]])"),
            okResult("true"));
  zuPrefabPiece* prefab = prefabOf("/crate");
  ASSERT_NE(prefab, nullptr);
  EXPECT_STREQ(prefab->source().str(), "src");
  EXPECT_STREQ(prefab->filename().str(), "props/crate.prefab");
  // The union of both lists, in byte order.
  EXPECT_EQ(call("prefab.getModifiedParams", R"(["/crate"])"), okResult(R"(["/crate:t.a","/crate:t.b","/crate:t.c"])"));
  // A fourth parameter that is not a list is accepted and counts as an empty one, as the read of
  // /crate/lid below shows. Leaving it out is refused, see SetWithThreeParams.
  EXPECT_EQ(call("prefab.setReference", R"(["/crate/lid", "src", "props/crate.prefab", "not a list"])"), okResult("true"));
  // This node refers to another file, so the instance query below has something to filter out.
  EXPECT_EQ(call("prefab.setReference", R"(["/barrel", "src", "props/barrel.prefab", []])"), okResult("true"));
  // The match is by prefab file name and finds nested nodes too. The text comparison also fixes
  // the order, parent before child.
  EXPECT_EQ(call("prefab.getInstanceNodes", R"(["props/crate.prefab"])"), okResult(R"(["/crate","/crate/lid"])"));
  // A file that no node refers to gives an empty list with status 0, not a "not found" status.
  EXPECT_EQ(call("prefab.getInstanceNodes", R"(["props/none.prefab"])"), okResult("[]"));
  EXPECT_EQ(call("prefab.getModifiedParams", R"(["/crate/lid"])"), okResult("[]"));

  EXPECT_EQ(call("prefab.clear", R"(["/crate"])"), okResult("true"));
  EXPECT_EQ(call("prefab.getModifiedParams", R"(["/crate"])"), okResult("[]"));
  // Comparing with the earlier pointer shows that the same piece was emptied, not removed and made
  // anew.
  EXPECT_EQ(prefabOf("/crate"), prefab);   // cleared, still there

  // An empty source or file name takes the piece off; on a node without one nothing changes.
  EXPECT_EQ(call("prefab.setReference", R"(["/crate", "", "props/crate.prefab", []])"), okResult("true"));
  EXPECT_EQ(prefabOf("/crate"), nullptr);
  EXPECT_EQ(call("prefab.setReference", R"(["/crate", "src", "", []])"), okResult("true"));
  EXPECT_EQ(prefabOf("/crate"), nullptr);
  // Taking the piece off /crate leaves the one on its child alone.
  EXPECT_EQ(call("prefab.getInstanceNodes", R"(["props/crate.prefab"])"), okResult(R"(["/crate/lid"])"));
}

// One call and its answer. `expected` is what call() returns: the "result" or "error" member
// without the JSON-RPC envelope around it.
struct RpcPrefabCase {
  const char* name;
  const char* method;
  // "" sends no params member at all, while "null" and "[]" are sent as written; the table expects
  // the same refusal for all three.
  const char* params;
  std::string expected;
  const char* logLine;   // "" for none
};

class RpcPrefabTable : public RpcPrefabMethods, public ::testing::WithParamInterface<RpcPrefabCase> {};

TEST_P(RpcPrefabTable, Answers) {
  const RpcPrefabCase& c = GetParam();
  // Made after the instance has started and before the call, so it holds the lines logged while
  // the request is served, from level 0 up.
  LogCapture log;
  EXPECT_EQ(call(c.method, c.params), c.expected);
  // An empty logLine means the log isn't checked, not that it must stay silent.
  if (c.logLine[0]) {
    EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
  }
}

// Refused parameters give error -32602 and a log line, a missing node gives status 1 and a missing
// piece status 2. The parameter checks come before the scene lookup: the refusal cases for the
// curve methods get -32602 although there is no preview node either. Texts that contain )" use the
// ~ delimiter, because that pair would end a plain raw string early.
INSTANTIATE_TEST_SUITE_P(
    Cases, RpcPrefabTable,
    ::testing::Values(
        RpcPrefabCase{"SetWithThreeParams", "prefab.setReference", R"(["/crate","s","f"])", kInvalidParamsError,
                      "tov::RpcListener::method_prefab_setReference_ >> invalid number of parameters"},
        RpcPrefabCase{"SetOnAMissingNode", "prefab.setReference", R"(["/none","s","f",[]])",
                      R"("result":{"status":1,"message":"Node not found: /none"})", ""},
        RpcPrefabCase{"ClearWithoutParams", "prefab.clear", "[]", kInvalidParamsError,
                      "tov::RpcListener::method_prefab_clear_ >> invalid number of parameters"},
        RpcPrefabCase{"ClearWithoutAPrefab", "prefab.clear", R"(["/crate"])",
                      R"("result":{"status":2,"message":"Piece not found: /crate <Prefab>"})", ""},
        RpcPrefabCase{"ClearOnAMissingNode", "prefab.clear", R"(["/none"])",
                      R"("result":{"status":1,"message":"Node not found: /none"})", ""},
        RpcPrefabCase{"InstancesWithoutParams", "prefab.getInstanceNodes", "", kInvalidParamsError,
                      "tov::RpcListener::method_prefab_getInstanceNodes_ >> invalid number of parameters"},
        RpcPrefabCase{"ModifiedWithoutParams", "prefab.getModifiedParams", "null", kInvalidParamsError,
                      "tov::RpcListener::method_prefab_getModifiedParams_ >> invalid number of parameters"},
        RpcPrefabCase{"ModifiedWithoutAPrefab", "prefab.getModifiedParams", R"(["/barrel"])",
                      R"("result":{"status":2,"message":"Piece not found: /barrel <Prefab>"})", ""},
        RpcPrefabCase{"UpdateWithThreeParams", "resource.updateAnimationCurve", R"(["p","a:b.c",[1]])",
                      kInvalidParamsError,
                      "tov::RpcListener::method_resource_updateAnimationCurve_ >> invalid number of parameters"},
        RpcPrefabCase{"UpdatePathNotAString", "resource.updateAnimationCurve", R"([1,"a:b.c",[1],"float"])",
                      kInvalidParamsError,
                      "tov::RpcListener::method_resource_updateAnimationCurve_ >> parameter #0 must be a string"},
        RpcPrefabCase{"UpdateTargetNotAString", "resource.updateAnimationCurve", R"(["p",2,[1],"float"])",
                      kInvalidParamsError,
                      "tov::RpcListener::method_resource_updateAnimationCurve_ >> parameter #1 must be a string"},
        RpcPrefabCase{"UpdateDataNotAList", "resource.updateAnimationCurve", R"(["p","a:b.c",{},"float"])",
                      kInvalidParamsError,
                      "tov::RpcListener::method_resource_updateAnimationCurve_ >> parameter #2 must be a list"},
        RpcPrefabCase{"UpdateTypeNotAString", "resource.updateAnimationCurve", R"(["p","a:b.c",[1],true])",
                      kInvalidParamsError,
                      "tov::RpcListener::method_resource_updateAnimationCurve_ >> parameter #3 must be a string"},
        RpcPrefabCase{"UpdateWithoutPreview", "resource.updateAnimationCurve", R"(["p","a:b.c",[1],"float"])",
                      R"~("result":{"status":1,"message":"Node not found: (animation preview node)"})~", ""},
        RpcPrefabCase{"DestroyWithOneParam", "resource.destroyAnimationCurve", R"(["p"])", kInvalidParamsError,
                      "tov::RpcListener::method_resource_destroyAnimationCurve_ >> invalid number of parameters"},
        RpcPrefabCase{"DestroyPathNotAString", "resource.destroyAnimationCurve", R"([null,[]])", kInvalidParamsError,
                      "tov::RpcListener::method_resource_destroyAnimationCurve_ >> parameter #0 must be a string"},
        RpcPrefabCase{"DestroyNamesNotAList", "resource.destroyAnimationCurve", R"(["p","a"])", kInvalidParamsError,
                      "tov::RpcListener::method_resource_destroyAnimationCurve_ >> parameter #1 must be a list"},
        RpcPrefabCase{"DestroyWithoutPreview", "resource.destroyAnimationCurve", R"(["p",[]])",
                      R"~("result":{"status":1,"message":"Node not found: (animation preview node)"})~", ""}),
    [](const ::testing::TestParamInfo<RpcPrefabCase>& info) { return std::string(info.param.name); });

TEST_F(RpcPrefabMethods, CurvesOfThePreviewTakeAreMadeReplacedAndDestroyed) {
  zu::gfw::zuMotionSource* motion = makePreview();
  ASSERT_NE(motion, nullptr);
  // Lines pile up over the whole test, so contains() is true if any call so far wrote the text.
  LogCapture log;
  const char* path = "ws://motions/bend.editMA";
  auto update = [&](const char* target, const char* data, const char* type) {
    return call("resource.updateAnimationCurve", std::string("[\"") + path + "\",\"" + target + "\"," + data + ",\"" + type + "\"]");
  };
  EXPECT_EQ(update("bar:joint.tx", "[1,2,3]", "FLOAT"), kPrefabOk);   // made (the type ignores case)
  EXPECT_TRUE(hasCurve(motion, "bar:joint.tx"));
  EXPECT_EQ(update("bar:joint.tx", "[4,5]", "float"), kPrefabOk);     // replaced
  // ty and tz are made for the destroy steps further down: ty goes in the first list, tz must
  // outlive that one and go in the second.
  EXPECT_EQ(update("bar:joint.ty", "[0]", "float"), kPrefabOk);
  EXPECT_EQ(update("bar:joint.tz", "[0]", "float"), kPrefabOk);
  EXPECT_TRUE(log.contains("-- resourcePath : ws://motions/bend.editMA"));
  EXPECT_TRUE(log.contains("-- target       : bar:joint.tx"));
  // Only the first value is logged, as a float, so this line comes from the [4,5] update and not
  // from [1,2,3].
  EXPECT_TRUE(log.contains("-- curveData    : 4.000000 ..."));
  EXPECT_TRUE(log.contains("-- curveType    : float"));

  // Failures after the checks are answered as failed, with what went wrong.
  EXPECT_EQ(update("bar:joint.tx", "[1]", "vector"),
            R"~("result":{"status":4,"message":"Operation failed: invalid animation curve type (vector)"})~");
  EXPECT_TRUE(log.contains("tov::RpcListener::method_resource_updateAnimationCurve_ >> invalid animation curve type (vector)"));
  // A target without a colon is still a string, so it passes the parameter checks and fails only
  // when the curve is to be made. The message says "create" here and "update" below, where the
  // curve already exists.
  EXPECT_EQ(update("nocolon", "[1]", "float"),
            R"~("result":{"status":4,"message":"Operation failed: failed to create animation curve (nocolon)"})~");
  EXPECT_EQ(update("bar:joint.tx", "[]", "float"),
            R"~("result":{"status":4,"message":"Operation failed: failed to update animation curve (bar:joint.tx)"})~");
  EXPECT_TRUE(hasCurve(motion, "bar:joint.tx"));   // a failed replacement keeps the curve

  // The names a, 5, b: both curves go, the element error is logged and reported.
  EXPECT_EQ(call("resource.destroyAnimationCurve", std::string("[\"") + path + R"(",["bar:joint.tx",5,"bar:joint.ty"]])"),
            R"~("result":{"status":4,"message":"Operation failed: element of parameter #1 must be a string (ws://motions/bend.editMA [1])"})~");
  // The [1] is the position in the list counted from 0, which is where the 5 stands.
  EXPECT_TRUE(log.contains(
      "tov::RpcListener::method_resource_destroyAnimationCurve_ >> element of parameter #1 must be a string (ws://motions/bend.editMA [1])"));
  EXPECT_FALSE(hasCurve(motion, "bar:joint.tx"));
  // ty comes after the bad element, so its absence shows that a non-string is skipped and the rest
  // of the list still handled.
  EXPECT_FALSE(hasCurve(motion, "bar:joint.ty"));
  EXPECT_TRUE(hasCurve(motion, "bar:joint.tz"));
  // A name that is not there stops the list; the curves before it are gone.
  EXPECT_EQ(call("resource.destroyAnimationCurve", std::string("[\"") + path + R"(",["bar:joint.tz","none:x.y","bar:joint.tx"]])"),
            R"~("result":{"status":4,"message":"Operation failed: failed to destroy animation curve (ws://motions/bend.editMA, none:x.y)"})~");
  // bar:joint.tx, last in that list, was already gone from the step before, yet the reply names
  // none:x.y: the first missing name is the one reported.
  EXPECT_FALSE(hasCurve(motion, "bar:joint.tz"));
  EXPECT_EQ(call("resource.destroyAnimationCurve", std::string("[\"") + path + R"(",[]])"), kPrefabOk);
}

TEST_F(RpcPrefabMethods, CurvesOfAnotherTakeAreLeftAlone) {
  zu::gfw::zuMotionSource* motion = makePreview();
  ASSERT_NE(motion, nullptr);
  LogCapture log;
  const std::string other =
      call("resource.updateAnimationCurve", R"(["ws://motions/other.editMA","bar:joint.tx",[1],"float"])");
  // rfind with position 0 tests for a prefix. The rest can't be compared as fixed text, since the
  // path of the playing take follows the open bracket and depends on the workspace.
  EXPECT_EQ(other.rfind(R"("result":{"status":4,"message":"Operation failed: the animation preview node plays another take ()", 0), 0u)
      << other;
  // The path ends with the file's full name, .take included, although the preview was made without
  // that extension.
  EXPECT_NE(other.find("bend.editMA.take)"), std::string::npos) << other;
  EXPECT_TRUE(log.contains("tov::RpcListener::method_resource_updateAnimationCurve_ >> failed to update animation curve."));
  // The refused edit must not have landed in the take that is playing.
  EXPECT_FALSE(hasCurve(motion, "bar:joint.tx"));
  const std::string destroyed = call("resource.destroyAnimationCurve", R"(["ws://motions/other.editMA",["x:y.z"]])");
  EXPECT_NE(destroyed.find(R"("status":4)"), std::string::npos) << destroyed;
  // Status 4 alone would also fit a curve name that doesn't exist, as x:y.z. This line names the
  // take asked for, which shows that the path was what failed.
  EXPECT_TRUE(log.contains(
      "tov::RpcListener::method_resource_destroyAnimationCurve_ >> failed to update animation curve (ws://motions/other.editMA)"));
  // The same take named with another case is the same file.
  EXPECT_EQ(call("resource.updateAnimationCurve", R"(["ws://motions/BEND.editma","bar:joint.tx",[1],"float"])"), kPrefabOk);
}

TEST_F(RpcPrefabMethods, APreviewWithoutASingleMotionIsAFailure) {
  // A preview node without a timeline piece, then one of a timeline pack (no single motion).
  ASSERT_EQ(call("scenegraph.createNodeEmpty", R"(["animation"])"), okResult(R"("/animation")"));
  // "p" names no take, yet the answer is about the piece: the timeline piece is looked up before
  // the path is compared.
  EXPECT_EQ(call("resource.updateAnimationCurve", R"(["p","a:b.c",[1],"float"])"),
            R"~("result":{"status":2,"message":"Piece not found: (animation preview node)"})~");
  EXPECT_EQ(call("resource.destroyAnimationCurve", R"(["p",[]])"),
            R"~("result":{"status":2,"message":"Piece not found: (animation preview node)"})~");
  // The curve methods work on the node at "/animation", so the empty one has to go before the next
  // is made under that name.
  ASSERT_EQ(call("scenegraph.deleteNode", R"(["/animation"])"), okResult("true"));
  std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "timeline_piece/bar.zutimeline.zpk",
                             workspace_ / "bar.zutimeline.zpk");
  ASSERT_EQ(call("scenegraph.createNodeActor", R"(["animation", "ws://bar.zutimeline"])"), okResult(R"("/animation")"));
  LogCapture log;
  EXPECT_EQ(call("resource.destroyAnimationCurve", R"(["ws://bar",["a:b.c"]])"),
            R"("result":{"status":4,"message":"Operation failed: the animation preview node plays no single motion"})");
  // The log has only this general line; the actual reason is in the reply.
  EXPECT_TRUE(log.contains("tov::RpcListener::method_resource_destroyAnimationCurve_ >> failed to update animation curve."));
}

}  // namespace
