// The scene-graph queries of the debug listener, called over loopback on a running debug-mode
// instance with a small scene: node entries, children, the tree, nodes by piece type, piece
// parameters with scene-object references as paths, UI descriptions, the log listing, and trees
// 300 deep and 300 wide. Both builds (TOV_RODUVA has the same methods).
#include <gtest/gtest.h>

#include <string>

#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/gfw/camerapiece.h"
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
namespace zuPropertyType = zu::sg::zuPropertyType;
namespace zuPropertyFlags = zu::sg::zuPropertyFlags;

zuPackVar rpcSceneSpec(zuMatter*, const zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) {
    w.beginDict();
    w.writeKey(zuKey("widget"));
    w.writeString("ref");
    w.end();
  });
}

// A piece with a property of every shape the parameter listing converts. Its references name the
// node and the piece it is given.
class RpcSceneProbePiece : public zu::sg::zuMatterTrait<RpcSceneProbePiece, zuPiece> {
public:
  RpcSceneProbePiece() { ensurePropertyTable<RpcSceneProbePiece>(); }
  static void registerProperties(zuPropertyTable* table) {
    auto self = [](zuMatter* m) { return static_cast<RpcSceneProbePiece*>(m); };
    table->add(zuPropertyDescriptor("count", zuPropertyType::INT, [](zuMatter*, const zuPropertyDescriptor*) {
      return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(7); });
    }, nullptr));
    table->add(zuPropertyDescriptor("label", zuPropertyType::STRING, [](zuMatter*, const zuPropertyDescriptor*) {
      return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("crate"); });
    }, nullptr));
    zuPropertyDescriptor secret("secret", zuPropertyType::INT, [](zuMatter*, const zuPropertyDescriptor*) {
      return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(1); });
    }, nullptr);
    secret.flags |= zuPropertyFlags::HIDDEN;
    table->add(secret);
    auto reference = [&](const char* name, zu::sg::zuPropertyGetterFn getter) {
      zuPropertyDescriptor d(name, zuPropertyType::MATTER, getter, nullptr);
      d.uiSpec = rpcSceneSpec;
      table->add(d);
    };
    reference("target", [](zuMatter* m, const zuPropertyDescriptor*) {
      return zu::sg::zuMatterRefValue(static_cast<RpcSceneProbePiece*>(m)->targetNode);
    });
    reference("partner", [](zuMatter* m, const zuPropertyDescriptor*) {
      return zu::sg::zuMatterRefValue(static_cast<RpcSceneProbePiece*>(m)->partnerPiece);
    });
    reference("nothing", [](zuMatter*, const zuPropertyDescriptor*) { return zu::sg::zuMatterRefValue(nullptr); });
    reference("gone", [](zuMatter*, const zuPropertyDescriptor*) {
      // An address that names no live matter.
      return zuPackVar::fromWriter([](zuPackWriter& w) {
        w.beginDict();
        w.writeKey(zuKey("type"));
        w.writeString("MATTER");
        w.writeKey(zuKey("addr"));
        w.writeUInt(0x10);
        w.end();
      });
    });
    reference("group", [](zuMatter* m, const zuPropertyDescriptor*) {
      RpcSceneProbePiece* p = static_cast<RpcSceneProbePiece*>(m);
      return zuPackVar::fromWriter([p](zuPackWriter& w) {
        w.beginList();
        zu::sg::zuWriteMatterRef(w, p->targetNode);
        zu::sg::zuWriteMatterRef(w, p->owner());
        w.end();
      });
    });
    reference("single", [](zuMatter* m, const zuPropertyDescriptor*) {
      RpcSceneProbePiece* p = static_cast<RpcSceneProbePiece*>(m);
      return zuPackVar::fromWriter([p](zuPackWriter& w) {
        w.beginList();
        zu::sg::zuWriteMatterRef(w, p->targetNode);
        w.end();
      });
    });
    (void)self;
  }
  zuNode* targetNode = nullptr;
  zuPiece* partnerPiece = nullptr;
};

// A piece whose "uispecs" value is fixed by the test.
class RpcSceneSpecsPiece : public zu::sg::zuMatterTrait<RpcSceneSpecsPiece, zuPiece> {
public:
  RpcSceneSpecsPiece() { ensurePropertyTable<RpcSceneSpecsPiece>(); }
  static void registerProperties(zuPropertyTable* table) {
    zuPropertyDescriptor specs("uispecs", zuPropertyType::COMPOUND, [](zuMatter* m, const zuPropertyDescriptor*) {
      return static_cast<RpcSceneSpecsPiece*>(m)->specs;
    }, nullptr);
    specs.flags |= zuPropertyFlags::HIDDEN;
    table->add(specs);
  }
  zuPackVar specs;
};

zuPackVar rpcSceneJson(const char* text) {
  zuMemoryBuffer::Handle buffer = zuPackJsonSerializer::load(text, int64_t(std::strlen(text)), false);
  return zuPackVar::fromBuffer(buffer.get()).copyToMemory();
}

// The scene below the root (after the fixture's /probe):
//   /stage                 /stage/box (a probe piece "props", a specs piece "lists" and "dict")
//   /stage/<no name>/kid   /lamp (a camera)
class RpcSceneQueries : public ListenerInstance {
protected:
  void SetUp() override {
    ListenerInstance::SetUp();
    startInstance(true);
    withScene([&](zuNode* root) {
      auto child = [](zuNode* parent, const char* name) {
        zuGrab<zuNode> n = zuNode::create();
        n->setName(name ? zuInternedString(name) : zuInternedString());
        n->setParent(parent, true);
        return n.get();
      };
      zuNode* stage = child(root, "stage");
      zuNode* box = child(stage, "box");
      zuNode* unnamed = child(stage, nullptr);
      child(unnamed, "kid");
      zuGrab<zuNode> lamp = zu::gfw::createCameraNode("lamp");
      lamp->setParent(root, true);

      zuGrab<RpcSceneProbePiece> props(new RpcSceneProbePiece);
      props->setName(zuInternedString("props"));
      props->setOwner(box, true);
      props->targetNode = stage;
      zuGrab<RpcSceneSpecsPiece> lists(new RpcSceneSpecsPiece);
      lists->setName(zuInternedString("lists"));
      lists->specs = rpcSceneJson(R"([{"a":1},5,{"b":2}])");
      lists->setOwner(box, true);
      zuGrab<RpcSceneSpecsPiece> dict(new RpcSceneSpecsPiece);
      dict->setName(zuInternedString("dict"));
      dict->specs = rpcSceneJson(R"({"a":1})");
      dict->setOwner(box, true);
      props->partnerPiece = lists.get();
    });
  }
};

std::string rpcEntry(const char* path, const char* parent, const char* type = "Node") {
  std::string e = std::string(R"({"path":")") + path + R"(","type":")" + type + "\"";
  if (parent) e += std::string(R"(,"parent":")") + parent + "\"";
  return e + "}";
}

const std::string kSceneStage = rpcEntry("/stage", "/"), kSceneBox = rpcEntry("/stage/box", "/stage"),
                  kSceneUnnamed = rpcEntry("/stage/", "/stage"), kSceneKid = rpcEntry("/stage//kid", "/stage/"),
                  kSceneLamp = rpcEntry("/lamp", "/"), kSceneProbe = rpcEntry("/probe", "/"), kSceneRoot = rpcEntry("/", nullptr);

struct RpcSceneCase {
  const char* name;
  const char* method;
  const char* params;
  std::string expected;
};

class RpcSceneQueryTable : public RpcSceneQueries, public ::testing::WithParamInterface<RpcSceneCase> {};

TEST_P(RpcSceneQueryTable, Answers) {
  const RpcSceneCase& c = GetParam();
  EXPECT_EQ(call(c.method, c.params), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RpcSceneQueryTable,
    ::testing::Values(
        RpcSceneCase{"NodeBySlash", "scenegraph.getNode", R"(["/"])", okResult(kSceneRoot)},
        RpcSceneCase{"NodeByRootName", "scenegraph.getNode", R"(["node"])", okResult(kSceneRoot)},
        RpcSceneCase{"NodeByPath", "scenegraph.getNode", R"(["/stage/box"])", okResult(kSceneBox)},
        RpcSceneCase{"NodeByDoubleSlash", "scenegraph.getNode", R"(["//stage/box"])", okResult(kSceneBox)},
        RpcSceneCase{"NodeByAnyPrefix", "scenegraph.getNode", R"(["x/stage/box"])", okResult(kSceneBox)},
        RpcSceneCase{"NodeByDot", "scenegraph.getNode", R"(["/./stage"])", okResult(kSceneStage)},
        RpcSceneCase{"NodeOtherName", "scenegraph.getNode", R"(["stage"])",
                     R"("result":{"status":1,"message":"Node not found: stage"})"},
        RpcSceneCase{"NodeNotAString", "scenegraph.getNode", R"([5])",
                     R"("result":{"status":1,"message":"Node not found: "})"},
        RpcSceneCase{"ChildrenDirect", "scenegraph.getChildren", R"(["/stage"])", okResult("[" + kSceneBox + "," + kSceneKid + "]")},
        RpcSceneCase{"ChildrenRecursive", "scenegraph.getChildren", R"(["/", true])",
                     okResult("[" + kSceneProbe + "," + kSceneStage + "," + kSceneBox + "," + kSceneKid + "," + kSceneLamp + "]")},
        RpcSceneCase{"ChildrenOfALeaf", "scenegraph.getChildren", R"(["/stage/box", true])", okResult("[]")},
        RpcSceneCase{"ChildrenWithoutParams", "scenegraph.getChildren", "[]", kInvalidParamsError},
        RpcSceneCase{"ChildrenNotFound", "scenegraph.getChildren", R"(["/none"])",
                     R"("result":{"status":1,"message":"Node not found: /none"})"},
        RpcSceneCase{"AllNodes", "scenegraph.getAllNodes", "",
                     okResult("[" + kSceneRoot + "," + kSceneProbe + "," + kSceneStage + "," + kSceneBox + "," + kSceneUnnamed + "," + kSceneKid + "," +
                              kSceneLamp + "]")},
        RpcSceneCase{"ByPieceType", "scenegraph.getNodesByPieceType", R"(["RpcSceneSpecsPiece"])",
                     okResult("[" + kSceneBox + "]")},
        RpcSceneCase{"ByBasePieceType", "scenegraph.getNodesByPieceType", R"(["Piece"])",
                     okResult("[" + kSceneRoot + "," + kSceneProbe + "," + kSceneBox + "," + kSceneLamp + "]")},
        RpcSceneCase{"ByUnknownType", "scenegraph.getNodesByPieceType", R"(["NoSuchPiece"])", okResult("[]")},
        RpcSceneCase{"ByTypeWithoutParams", "scenegraph.getNodesByPieceType", "", kInvalidParamsError},
        RpcSceneCase{"Ancestors", "scenegraph.getAncestorsByPieceType", R"(["/stage//kid", "Piece"])",
                     okResult("[" + kSceneRoot + "]")},
        RpcSceneCase{"AncestorsNotTheNodeItself", "scenegraph.getAncestorsByPieceType",
                     R"(["/stage/box", "RpcSceneSpecsPiece"])", okResult("[]")},
        RpcSceneCase{"AncestorsWithOneParam", "scenegraph.getAncestorsByPieceType", R"(["/stage/box"])",
                     kInvalidParamsError},
        RpcSceneCase{"PiecesOfAListSkipsMissing", "scenegraph.getPiecesFromNode", R"([["/stage//kid","/missing"]])",
                     okResult("{}")},
        RpcSceneCase{"PiecesNotFound", "scenegraph.getPiecesFromNode", R"(["/missing"])",
                     R"("result":{"value":{},"status":1,"message":"Node not found: /missing"})"},
        RpcSceneCase{"UISpecsNotFound", "scenegraph.getPieceUISpecs", R"(["/missing"])",
                     R"("result":{"status":1,"message":"Node not found: /missing"})"},
        RpcSceneCase{"SceneDump", "deubg.sceneDump", "", okResult("true")}),
    [](const ::testing::TestParamInfo<RpcSceneCase>& info) { return std::string(info.param.name); });

// The "value" of a result as a pack, for looking its items up by key.
zuPackVar rpcSceneValue(const std::string& member) {
  const std::string prefix = R"("result":)";
  if (member.compare(0, prefix.size(), prefix) != 0) return zuPackVar();
  const zuPackVar result = rpcSceneJson(member.c_str() + prefix.size());
  EXPECT_EQ(result.find(zuKey("status")).toInt(-1), 0) << member;
  return result.find(zuKey("value")).copyToMemory();
}

std::string rpcSceneItem(const zuPackVar& dict, const char* key) {
  const zuPackVar v = dict.find(zuKey(key));
  return v.isok() ? jsonrpc_test::jsonOf(v) : "<absent>";
}

TEST_F(RpcSceneQueries, PieceParametersTurnReferencesIntoPaths) {
  const zuPackVar value = rpcSceneValue(call("scenegraph.getPiecesFromNode", R"(["/stage/box"])"));
  ASSERT_TRUE(value.isDict());
  const struct {
    const char* key;
    const char* json;
  } items[] = {
      {"/stage/box:props.count", "7"},
      {"/stage/box:props.label", "\"crate\""},
      {"/stage/box:props.class", "\"RpcSceneProbePiece\""},
      {"/stage/box:props.name", "\"props\""},
      {"/stage/box:props.target", "\"/stage\""},           // a node: its path
      {"/stage/box:props.partner", "\"\""},                  // another object: ""
      {"/stage/box:props.gone", "null"},                     // names nothing live
      {"/stage/box:props.nothing", "<absent>"},              // a null value is left out
      {"/stage/box:props.group", "[\"/stage\",\"/stage/box\"]"},
      {"/stage/box:props.single", "\"/stage\""},           // a list of one: that reference alone
      {"/stage/box:props.secret", "<absent>"},               // hidden
      {"/stage/box:props.owner", "<absent>"},                // hidden (no editor form)
      {"/stage/box:props.uispecs", "<absent>"},
      {"/stage/box:lists.class", "\"RpcSceneSpecsPiece\""},
      {"/stage/box:dict.name", "\"dict\""},
  };
  for (const auto& item : items) EXPECT_EQ(rpcSceneItem(value, item.key), item.json) << item.key;
  EXPECT_EQ(value.size(), 13);
}

TEST_F(RpcSceneQueries, PieceParametersOfAListOfPaths) {
  const zuPackVar value = rpcSceneValue(call("scenegraph.getPiecesFromNode", R"([["/stage/box","/missing","/lamp"]])"));
  ASSERT_TRUE(value.isDict());
  EXPECT_EQ(rpcSceneItem(value, "/stage/box:props.count"), "7");
  int lampItems = 0;
  for (zuPackVar item = value.begin(); item.isok(); ++item)
    lampItems += std::string(item.key().text ? item.key().text : "").rfind("/lamp:", 0) == 0;
  EXPECT_GT(lampItems, 0);
}

TEST_F(RpcSceneQueries, UISpecsCopyTheDictionariesAPiecePublishes) {
  LogCapture log;
  const zuPackVar value = rpcSceneValue(call("scenegraph.getPieceUISpecs", R"(["/stage/box"])"));
  ASSERT_TRUE(value.isList());
  ASSERT_EQ(value.size(), 3);
  const zuPackVar props = value.at(0), lists = value.at(1), dict = value.at(2);
  EXPECT_EQ(rpcSceneItem(props, "path"), "\"/stage/box:props\"");
  EXPECT_EQ(rpcSceneItem(props, "type"), "\"RpcSceneProbePiece\"");
  EXPECT_EQ(rpcSceneItem(props, "name"), "\"props\"");
  EXPECT_GT(props.find(zuKey("specs")).size(), 0);
  EXPECT_EQ(rpcSceneItem(lists, "specs"), R"([{"a":1},{"b":2}])");
  EXPECT_EQ(rpcSceneItem(dict, "specs"), "[]");
  int notDict = 0, notList = 0;
  for (const std::string& line : log.lines()) {
    notDict += line.find("[Not Dict]zu::sg::editor::UISpecToJsonクラスで生成されていないJSONの可能性があります。") !=
               std::string::npos;
    notList += line.find("[Not List]zu::sg::editor::UISpecToJsonクラスで生成されていないJSONの可能性があります。") !=
               std::string::npos;
  }
  EXPECT_EQ(notDict, 1);
  EXPECT_EQ(notList, 1);
}

TEST_F(RpcSceneQueries, SceneDumpListsTheTreeInTheLog) {
  LogCapture log;
  ASSERT_EQ(call("deubg.sceneDump"), okResult("true"));
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : log.lines()) {
    if (line.find("=== SceneDump ===========") != std::string::npos) inside = true;
    if (inside) lines.push_back(line);
    if (inside && line.find("=========================") != std::string::npos && line.find("SceneDump") == std::string::npos)
      break;
  }
  ASSERT_GE(lines.size(), 3u);
  auto has = [&](const std::string& text) {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("[Node]/stage/box"));
  EXPECT_TRUE(has(" [Piece]/stage/box:props|[Type:RpcSceneProbePiece]"));
  EXPECT_TRUE(has("[Node]/lamp"));
  EXPECT_FALSE(has("[Node]/\n"));
  for (const std::string& line : lines) EXPECT_NE(line, "[Node]/");
}

// Trees past the traverser's 32 pending siblings, both ways.
TEST_F(RpcSceneQueries, DeepAndWideTreesAreWalkedWhole) {
  withScene([](zuNode* root) {
    zuNode* parent = root;
    for (int i = 0; i < 300; ++i) {
      zuGrab<zuNode> n = zuNode::create();
      n->setName(zuInternedString(("d" + std::to_string(i)).c_str()));
      n->setParent(parent, true);
      parent = n.get();
    }
    zuGrab<zuNode> wide = zuNode::create();
    wide->setName(zuInternedString("wide"));
    wide->setParent(root, true);
    for (int i = 0; i < 300; ++i) {
      zuGrab<zuNode> n = zuNode::create();
      n->setName(zuInternedString(("w" + std::to_string(i)).c_str()));
      // Each child with a child of its own keeps a sibling pending at every step.
      zuGrab<zuNode> leaf = zuNode::create();
      leaf->setName(zuInternedString("leaf"));
      leaf->setParent(n.get());
      n->setParent(wide.get(), true);
    }
  });
  const zuPackVar all = rpcSceneValue(call("scenegraph.getAllNodes"));
  EXPECT_EQ(all.size(), 7 + 300 + 1 + 600);
  const zuPackVar deep = rpcSceneValue(call("scenegraph.getChildren", R"(["/d0", true])"));
  EXPECT_EQ(deep.size(), 299);
  const zuPackVar wide = rpcSceneValue(call("scenegraph.getChildren", R"(["/wide"])"));
  ASSERT_EQ(wide.size(), 300);
  EXPECT_EQ(rpcSceneItem(wide.at(299), "path"), "\"/wide/w299\"");
  std::string parent = "/d0";
  for (int i = 1; i < 299; ++i) parent += "/d" + std::to_string(i);
  const std::string deepest = parent + "/d299";
  const zuPackVar node = rpcSceneValue(call("scenegraph.getNode", "[\"" + deepest + "\"]"));
  EXPECT_EQ(rpcSceneItem(node, "path"), "\"" + deepest + "\"");
  EXPECT_EQ(rpcSceneItem(node, "parent"), "\"" + parent + "\"");
}

}  // namespace
