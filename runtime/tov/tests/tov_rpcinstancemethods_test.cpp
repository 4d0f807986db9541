// The instance's "tov:" methods over loopback against a running debug-mode instance: matter pointers
// sent back in binary packs by the raw-frame client, per family a table of calls (answers, -1 and -2
// failures), the setters, grab and release counted per matter, forged and freed addresses, the scene
// listings, "tov:shutdown" closing the host's offscreen window, the server's refusals before
// dispatch, and which methods each build has (TOV_RODUVA: 21 "tov:" methods, no "zvk:" methods).
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/amf/actorpiece.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"

namespace {

namespace win = platform::window;
using tovrpctest::ListenerInstance;
using tovrpctest::LogCapture;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;

// How parameter 0 of a call is given.
enum class RpcSelf { NONE, NODE, PIECE, NULL_VALUE, FORGED, BASE_TAG };

// Fixture for calls over a real port. Order matters: startInstance first, then buildScene, which
// fills names_; pointerText, addressText, expand and the "@name" targets read that map. A typical
// check runs paramsOf, callPack and callWith to get the answer as text, and compares it with
// expected text that expand has filled with this run's addresses.
class InstanceRpcMethods : public ListenerInstance {
protected:
  // /stage with the pieces "xf" (a transform) and "tag", the children box (with lid, which has the
  // piece "cap") and one without a name.
  void buildScene() {
    // The zuGrab locals drop their references when the callback returns. What keeps the matters
    // alive afterwards is the setParent and setOwner links, so a node or piece left unattached
    // here would leave a dangling entry in names_.
    withScene([&](zuNode* root) {
      zuGrab<zuNode> stage = zuNode::create();
      stage->setName(zuInternedString("stage"));
      zuGrab<zu::sg::zuTransformPiece> xf = zu::sg::zuTransformPiece::create();
      xf->setName(zuInternedString("xf"));
      // The Node table compares whole lists, so the order of attaching is part of the expected
      // answers: [@xf,@tag] for the stage's pieces and [@box,@anon] for its children.
      xf->setOwner(stage.get(), true);
      zuGrab<zuPiece> tag(new zuPiece());
      tag->setName(zuInternedString("tag"));
      tag->setOwner(stage.get(), true);
      zuGrab<zuNode> box = zuNode::create();
      box->setName(zuInternedString("box"));
      box->setParent(stage.get());
      zuGrab<zuNode> lid = zuNode::create();
      lid->setName(zuInternedString("lid"));
      lid->setParent(box.get());
      zuGrab<zuPiece> cap(new zuPiece());
      cap->setName(zuInternedString("cap"));
      cap->setOwner(lid.get());
      zuGrab<zuNode> anonymous = zuNode::create();
      // The empty name is what the GetNodeWithoutName case finds: getNode called without a name
      // answers @anon. No path leads to this node by name, so tests reach it through "@anon".
      anonymous->setName(zuInternedString());
      anonymous->setParent(stage.get(), true);
      stage->setParent(root, true);
      // The whole map is replaced, with raw pointers that hold no reference. The leading "@" keeps
      // these names apart from paths, which is how paramsOf tells the two kinds of target apart.
      names_ = {{"@root", root},      {"@probe", root->getNode(zuKey("probe"))},      {"@stage", stage.get()}, {"@xf", xf.get()},
                {"@tag", tag.get()},  {"@box", box.get()},     {"@lid", lid.get()},
                {"@cap", cap.get()},  {"@anon", anonymous.get()}};
    });
  }

  // The JSON text of a pointer to the named matter as this build's JSON writer shows it (no tag; the
  // TOV_RODUVA writer spells large unsigned numbers in their typed form).
  std::string pointerText(const std::string& name) {
    // The instance runs in the test's own process, so the address the server sends is the very
    // address held here. at() throws for a name buildScene did not register.
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(names_.at(name)));
    return jsonrpc_test::jsonOf(zuPackVar::fromWriter([&](zuPackWriter& w) {
      w.beginDict();
      w.writeKey(zuKey("this"));
      w.writeUInt(address);
      w.end();
    }));
  }
  std::string addressText(const std::string& name) {
    // Cuts the bare number out of the pointer text: the prefix {"this": is 8 characters and the
    // closing brace is 1. For {"this":4096}, 13 characters long, this takes substr(8, 4), which is
    // 4096.
    const std::string pointer = pointerText(name);
    return pointer.substr(8, pointer.size() - 9);
  }
  // `text` with every "@name" replaced by the JSON text of that matter's pointer.
  std::string expand(std::string text) {
    // Handles one name at a time over the whole text, so a name may occur several times and in any
    // order. Text without an "@name" comes back unchanged.
    for (const auto& [name, matter] : names_) {
      (void)matter;
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
        const size_t end = at + name.size();
        // A match counts only if the name ends there. In "[@box,@anon]" the character after "@box"
        // is a comma, so it is replaced; in "@boxes" it is 'e', so the search moves on. The cast
        // to uint8_t is needed because std::isalnum is undefined for negative char values.
        if (end < text.size() && (std::isalnum(uint8_t(text[end])) || text[end] == '_')) {
          at = end;
          continue;
        }
        const std::string pointer = pointerText(name);
        text.replace(at, name.size(), pointer);
        // Continues behind the inserted text, so the search does not run over what was just
        // written.
        at += pointer.size();
      }
    }
    return text;
  }

  // The raw-frame client with binary packs (the engine's own client sends JSON text, which has no
  // tags): the request is written as a binary pack, header first, and sent as one raw frame; the
  // server answers in binary tokens. The result value, or null with the error's code in `code`.
  zuPackVar callPack(const char* method, const zuPackVar* params, int* code = nullptr) {
    // The nested scopes set the order: the pack writer ends before header.finish(), and the header
    // writer ends before the stream's bytes are taken for the request.
    zuPackWriterInline<1024, 16> stream;
    {
      zuPackFileHeaderWriter header(stream);
      {
        zuPackWriter w(stream);
        w.beginDict();
        w.writeKey("jsonrpc");
        w.writeString("2.0");
        w.writeKey("id");
        // A fixed id is enough because each exchange carries one request. The reply is checked
        // against the same 7 below.
        w.writeInt(7);
        w.writeKey("method");
        w.writeString(method);
        // With null params the key is left out altogether, which is how tov:pieces and tov:actors
        // are called. An empty list from paramsOf is a different request: the key is there and
        // holds no elements.
        if (params) {
          w.writeKey("params");
          w.writePackVar(*params);
        }
        w.end();
      }
      header.finish();
    }
    const std::string request(reinterpret_cast<const char*>(stream.data()), size_t(stream.tell()));
    const std::string reply = jsonrpc_test::exchange(port_, jsonrpc_test::frame(request));
    int ignored = 0;
    int& outcome = code ? *code : ignored;
    // Starts as a failure, -32603 being JSON-RPC's internal error, and becomes 0 only once a
    // result is found. A lost, short or mismatched reply therefore shows up as "error -32603" in
    // callWith and cannot pass for a null answer.
    outcome = -32603;
    // The first 4 bytes of the reply are the frame's prefix, skipped on the next line; a reply no
    // longer than that has no payload.
    if (reply.size() <= 4) return zuPackVar();
    // A copy, not a view: reply is a local string that ends with this function, while the result
    // found inside it is handed to the caller.
    const zuPackVar response = zuPackVar::copyOf(reply.data() + 4, reply.size() - 4);
    // A missing or non-numeric id reads as -1 and is turned down like a wrong one.
    if (response.findValue(zuKey("id")).toInt(-1) != 7) return zuPackVar();
    // The cursor tells whether the key is present at all. An error without a readable code still
    // counts as a failure, since the fallback is -32603 and not 0.
    if (const zuPackVar error = response.findValue(zuKey("error")); error.cursor()) {
      outcome = int(error.findValue(zuKey("code")).toInt(-32603));
      return zuPackVar();
    }
    const zuPackVar result = response.findValue(zuKey("result"));
    // A result that is present but null has a cursor too, so it counts as success. That is the
    // difference between the table answers "null" and "error -1".
    if (result.cursor()) outcome = 0;
    return result;
  }

  // A pointer as the instance returns it, found from the root over RPC.
  zuPackVar pointerTo(const std::string& path) {
    // The colon decides the method: "/stage:xf" goes to getPieceByPath, "/stage/box" to
    // getNodeByPath. The null written as the first parameter makes the lookup start at the root.
    const bool piece = path.find(':') != std::string::npos;
    const zuPackVar params = zuPackVar::fromWriter([&](zuPackWriter& w) {
      w.beginList();
      w.writeNull();
      w.writeString(path.c_str());
      w.end();
    });
    // A failed lookup is not reported here. The caller gets a null value, which then goes out as
    // parameter 0 and shows up in the answer of the method under test.
    return callPack(piece ? "tov:Node.getPieceByPath" : "tov:Node.getNodeByPath", &params);
  }

  // Parameter 0 in the form asked, then the elements of the JSON list `rest`.
  zuPackVar paramsOf(RpcSelf self, const std::string& target, const std::string& rest) {
    // A path is looked up over RPC; "@name" is the pointer the instance would return for that matter.
    zuPackVar pointer;
    // This lookup is a complete call of its own and is finished before the list for the real call
    // is written.
    if ((self == RpcSelf::NODE || self == RpcSelf::PIECE) && target[0] != '@') pointer = pointerTo(target);
    // Needed for matters no path can name, such as "@anon". The pointer is built in the test and
    // carries its class tag, without a request to the server.
    if ((self == RpcSelf::NODE || self == RpcSelf::PIECE) && target[0] == '@')
      pointer = zuMatter::referenceToPack(names_.at(target));
    // Used by BASE_TAG alone. The count() check lets targets that are paths or empty pass through
    // without the exception at() would throw.
    zuMatter* matter = names_.count(target) ? names_.at(target) : nullptr;
    // An empty rest adds no parameters, and text that is not a JSON list adds none either, because
    // the elements are copied only if tail is a list.
    zuMemoryBuffer::Handle extra = rest.empty() ? zuMemoryBuffer::Handle()
                                                : zuPackJsonSerializer::load(rest.c_str(), int64_t(rest.size()), false);
    const zuPackVar tail = extra ? zuPackVar::fromBuffer(extra.get()) : zuPackVar();
    // Example: NODE with "/stage" and ["box/lid"] gives a list of two, the tagged pointer and the
    // string "box/lid". NONE with an empty rest gives an empty list, which the ByPathWithoutStart
    // case expects to fail with -1.
    return zuPackVar::fromWriter([&](zuPackWriter& w) {
      w.beginList();
      switch (self) {
        case RpcSelf::NONE:
          break;
        case RpcSelf::NODE:
        case RpcSelf::PIECE:
          w.writePackVar(pointer);
          break;
        case RpcSelf::NULL_VALUE:
          w.writeNull();
          break;
        case RpcSelf::FORGED:
          // An address inside a live node, tagged as a node: no matter starts there.
          w.setTag(zuKey("Node"));
          w.beginDict();
          w.writeKey(zuKey("this"));
          // The target is ignored for this form; the address is taken from @stage whatever the
          // case says, so buildScene must have run.
          w.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(names_.at("@stage"))) + 8);
          w.end();
          break;
        case RpcSelf::BASE_TAG:
          // A live matter's address under the tag of its base class.
          w.setTag(zuKey("Matter"));
          w.beginDict();
          w.writeKey(zuKey("this"));
          w.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(matter)));
          w.end();
          break;
      }
      if (tail.isList())
        for (zuPackVar it = tail.begin(); it.isok(); ++it) w.writePackVar(it);
      w.end();
    });
  }

  // A binary call's result as JSON text, or "error <code>".
  std::string callWith(const char* method, RpcSelf self, const std::string& target, const std::string& rest = "") {
    // When the target is a path, this step already talks to the server once, so callWith makes two
    // calls: the lookup and the method itself.
    const zuPackVar params = paramsOf(self, target, rest);
    int code = 0;
    const zuPackVar result = callPack(method, &params, &code);
    // Failures are turned into text so that one string comparison covers answers and errors alike.
    // The code alone is kept, not the message.
    if (code != 0) return "error " + std::to_string(code);
    return result.cursor() ? jsonrpc_test::jsonOf(result) : "null";
  }

  // callWith with the target placed before the method, for tests that write and read back: with
  // rest the call sets a value, without it the same method returns the present one.
  std::string nodeText(RpcSelf self, const std::string& path, const char* method, const std::string& rest = "") {
    return callWith(method, self, path, rest);
  }

  // Holds no references, so an entry is good only as long as something else keeps its matter
  // alive. Tests that destroy a matter must not dereference its entry afterwards.
  std::map<std::string, zuMatter*> names_;
};

// One call: the method, how parameter 0 is given (a node or piece path found over RPC, or a name of
// the scene for the forged forms), the further parameters as a JSON list, and the answer with "@name"
// standing for that matter's pointer.
struct InstanceRpcCase {
  // Becomes the last part of the test's name, so within one INSTANTIATE block it must be unique
  // and made of characters GoogleTest accepts. The blocks have their own prefixes, which is why
  // Node and Piece can both have a case called "Name".
  const char* name;
  const char* method;
  RpcSelf self;
  // Left empty for the forms that ignore it: NULL_VALUE, NONE and FORGED.
  const char* target;
  const char* rest;
  // Kept with its "@name" parts unexpanded because the table is built before an instance exists;
  // addresses are known only after buildScene.
  const char* expected;
};

// GoogleTest makes a new fixture object for each case, so each one starts its own instance and
// scene and cannot see changes made by another.
class InstanceRpcTable : public InstanceRpcMethods, public ::testing::WithParamInterface<InstanceRpcCase> {};

// Both sides of the comparison need names_, so buildScene has to come before either of them.
TEST_P(InstanceRpcTable, AnswersAsItsFamilySays) {
  startInstance(true);
  buildScene();
  const InstanceRpcCase& c = GetParam();
  EXPECT_EQ(callWith(c.method, c.self, c.target, c.rest), expand(c.expected));
}

std::string instanceRpcCaseName(const ::testing::TestParamInfo<InstanceRpcCase>& info) { return info.param.name; }

constexpr RpcSelf kNode = RpcSelf::NODE;
constexpr RpcSelf kPiece = RpcSelf::PIECE;

// Parameter 0 is judged before the others: isKindOf with a forged pointer and an unknown type
// answers false, while the same type on a live node is error -1. When nothing is named, isok and
// isKindOf answer false, and typeName, grab, release and dump answer null without an error. A live
// address is not enough: under the tag "Matter" the stage is not accepted either.
INSTANTIATE_TEST_SUITE_P(
    Matter, InstanceRpcTable,
    ::testing::Values(
        InstanceRpcCase{"IsOkNode", "tov:Matter.isok", kNode, "/stage", "", "true"},
        InstanceRpcCase{"IsOkPiece", "tov:Matter.isok", kPiece, "/stage:xf", "", "true"},
        InstanceRpcCase{"IsOkNull", "tov:Matter.isok", RpcSelf::NULL_VALUE, "", "", "false"},
        InstanceRpcCase{"IsOkNone", "tov:Matter.isok", RpcSelf::NONE, "", "", "false"},
        InstanceRpcCase{"IsOkForged", "tov:Matter.isok", RpcSelf::FORGED, "", "", "false"},
        InstanceRpcCase{"IsOkBaseTag", "tov:Matter.isok", RpcSelf::BASE_TAG, "@stage", "", "false"},
        InstanceRpcCase{"TypeNameNode", "tov:Matter.typeName", kNode, "/stage", "", R"("Node")"},
        InstanceRpcCase{"TypeNamePiece", "tov:Matter.typeName", kPiece, "/stage:xf", "", R"("TransformPiece")"},
        InstanceRpcCase{"TypeNameForged", "tov:Matter.typeName", RpcSelf::FORGED, "", "", "null"},
        InstanceRpcCase{"GrabForged", "tov:Matter.grab", RpcSelf::FORGED, "", "", "null"},
        InstanceRpcCase{"ReleaseBaseTag", "tov:Matter.release", RpcSelf::BASE_TAG, "@stage", "", "null"},
        InstanceRpcCase{"DumpForged", "tov:Matter.dump", RpcSelf::FORGED, "", "", "null"},
        InstanceRpcCase{"KindOfOwnType", "tov:Matter.isKindOf", kPiece, "/stage:xf", R"(["TransformPiece"])", "true"},
        InstanceRpcCase{"KindOfBase", "tov:Matter.isKindOf", kPiece, "/stage:xf", R"(["Piece"])", "true"},
        InstanceRpcCase{"KindOfRoot", "tov:Matter.isKindOf", kNode, "/stage", R"(["Matter"])", "true"},
        InstanceRpcCase{"KindOfOther", "tov:Matter.isKindOf", kNode, "/stage", R"(["Piece"])", "false"},
        InstanceRpcCase{"KindOfNoSuchType", "tov:Matter.isKindOf", kNode, "/stage", R"(["NoSuchType"])", "error -1"},
        InstanceRpcCase{"KindOfNoType", "tov:Matter.isKindOf", kNode, "/stage", "", "error -1"},
        InstanceRpcCase{"KindOfNoMatter", "tov:Matter.isKindOf", RpcSelf::FORGED, "", R"(["NoSuchType"])", "false"}),
    instanceRpcCaseName);

// Error -1 means parameter 0 was not usable, -2 an unknown type name, and null that nothing was
// found. A null start means the root for the path lookups, but a missing one is -1. traverse goes
// parent before children and leaves out the start: from /stage it gives box, lid, anon, and for
// type "Piece" just @cap, since xf and tag belong to the stage itself. getPieceByType also matches
// derived types, so "Piece" finds the transform @xf first.
INSTANTIATE_TEST_SUITE_P(
    Node, InstanceRpcTable,
    ::testing::Values(
        InstanceRpcCase{"Name", "tov:Node.name", kNode, "/stage/box", "", R"("box")"},
        InstanceRpcCase{"NameUnnamed", "tov:Node.name", kNode, "@anon", "", R"("")"},
        InstanceRpcCase{"NameOfAPiece", "tov:Node.name", kPiece, "/stage:xf", "", "error -1"},
        InstanceRpcCase{"NameForged", "tov:Node.name", RpcSelf::FORGED, "", "", "error -1"},
        InstanceRpcCase{"Path", "tov:Node.path", kNode, "/stage/box/lid", "", R"("/stage/box/lid")"},
        InstanceRpcCase{"PathBaseTag", "tov:Node.path", RpcSelf::BASE_TAG, "@stage", "", "error -1"},
        InstanceRpcCase{"Parent", "tov:Node.parent", kNode, "/stage/box", "", "@stage"},
        InstanceRpcCase{"ParentOfTheRoot", "tov:Node.parent", kNode, "/", "", "null"},
        InstanceRpcCase{"Children", "tov:Node.children", kNode, "/stage", "", "[@box,@anon]"},
        InstanceRpcCase{"ChildrenOfALeaf", "tov:Node.children", kNode, "/stage/box/lid", "", "[]"},
        InstanceRpcCase{"Pieces", "tov:Node.pieces", kNode, "/stage", "", "[@xf,@tag]"},
        InstanceRpcCase{"PiecesOfAType", "tov:Node.pieces", kNode, "/stage", R"(["TransformPiece"])", "[@xf]"},
        InstanceRpcCase{"PiecesOfNoSuchType", "tov:Node.pieces", kNode, "/stage", R"(["Nope"])", "error -2"},
        InstanceRpcCase{"Traverse", "tov:Node.traverse", kNode, "/stage", "", "[@box,@lid,@anon]"},
        InstanceRpcCase{"TraverseTheRoot", "tov:Node.traverse", kNode, "/", "", "[@probe,@stage,@box,@lid,@anon]"},
        InstanceRpcCase{"TraverseALeaf", "tov:Node.traverse", kNode, "/stage/box/lid", "", "[]"},
        InstanceRpcCase{"TraverseByName", "tov:Node.traverse", kNode, "/stage", R"([{"name":"lid"}])", "[@lid]"},
        InstanceRpcCase{"TraversePieces", "tov:Node.traverse", kNode, "/stage", R"([{"type":"Piece"}])", "[@cap]"},
        InstanceRpcCase{"TraversePiecesByName", "tov:Node.traverse", kNode, "/", R"([{"type":"Piece","name":"cap"}])",
                        "[@cap]"},
        InstanceRpcCase{"TraverseANodeTypeByNameOnly", "tov:Node.traverse", kNode, "/stage",
                        R"([{"type":"Node","name":"box"}])", "[@box]"},
        InstanceRpcCase{"TraverseMatter", "tov:Node.traverse", kNode, "/stage", R"([{"type":"Matter"}])", "[]"},
        InstanceRpcCase{"TraverseNoSuchType", "tov:Node.traverse", kNode, "/stage", R"([{"type":"Nope"}])",
                        "error -2"},
        InstanceRpcCase{"ByPathFromTheRoot", "tov:Node.getNodeByPath", RpcSelf::NULL_VALUE, "", R"(["stage/box"])",
                        "@box"},
        InstanceRpcCase{"ByPathFromANode", "tov:Node.getNodeByPath", kNode, "/stage", R"(["box/lid"])", "@lid"},
        InstanceRpcCase{"ByPathNotFound", "tov:Node.getNodeByPath", kNode, "/stage", R"(["nothing"])", "null"},
        InstanceRpcCase{"ByPathWithoutPath", "tov:Node.getNodeByPath", RpcSelf::NULL_VALUE, "", "", "null"},
        InstanceRpcCase{"ByPathWithoutStart", "tov:Node.getNodeByPath", RpcSelf::NONE, "", "", "error -1"},
        InstanceRpcCase{"PieceByPath", "tov:Node.getPieceByPath", RpcSelf::NULL_VALUE, "", R"(["/stage:xf"])", "@xf"},
        InstanceRpcCase{"PieceByPathWithoutColon", "tov:Node.getPieceByPath", RpcSelf::NULL_VALUE, "",
                        R"(["/stage"])", "null"},
        InstanceRpcCase{"PieceByPathWithoutPath", "tov:Node.getPieceByPath", RpcSelf::NULL_VALUE, "", "", "null"},
        InstanceRpcCase{"GetNode", "tov:Node.getNode", kNode, "/stage", R"(["box"])", "@box"},
        InstanceRpcCase{"GetNodeWithoutName", "tov:Node.getNode", kNode, "/stage", "", "@anon"},
        InstanceRpcCase{"GetNodeNotFound", "tov:Node.getNode", kNode, "/stage", R"(["zz"])", "null"},
        InstanceRpcCase{"GetPiece", "tov:Node.getPiece", kNode, "/stage", R"(["tag"])", "@tag"},
        InstanceRpcCase{"GetPieceNotFound", "tov:Node.getPiece", kNode, "/stage", R"(["zz"])", "null"},
        InstanceRpcCase{"GetPieceByBaseType", "tov:Node.getPieceByType", kNode, "/stage", R"(["Piece"])", "@xf"},
        InstanceRpcCase{"GetPieceByTypeNone", "tov:Node.getPieceByType", kNode, "/stage/box", R"(["Piece"])", "null"},
        InstanceRpcCase{"GetPieceByTypeWithoutType", "tov:Node.getPieceByType", kNode, "/stage", "", "null"},
        InstanceRpcCase{"GetPieceByNoSuchType", "tov:Node.getPieceByType", kNode, "/stage", R"(["Nope"])",
                        "error -2"}),
    instanceRpcCaseName);

// A piece's path is its owner's path, a colon and its own name, as in /stage/box/lid:cap. A node
// passed to a piece method is error -1, and so is a live piece whose pointer carries the tag
// "Matter".
INSTANTIATE_TEST_SUITE_P(
    Piece, InstanceRpcTable,
    ::testing::Values(
        InstanceRpcCase{"Name", "tov:Piece.name", kPiece, "/stage:tag", "", R"("tag")"},
        InstanceRpcCase{"Path", "tov:Piece.path", kPiece, "/stage/box/lid:cap", "", R"("/stage/box/lid:cap")"},
        InstanceRpcCase{"Owner", "tov:Piece.owner", kPiece, "/stage/box/lid:cap", "", "@lid"},
        InstanceRpcCase{"OwnerOfANode", "tov:Piece.owner", kNode, "/stage", "", "error -1"},
        InstanceRpcCase{"PathForged", "tov:Piece.path", RpcSelf::FORGED, "", "", "error -1"},
        InstanceRpcCase{"NameBaseTag", "tov:Piece.name", RpcSelf::BASE_TAG, "@xf", "", "error -1"}),
    instanceRpcCaseName);

#ifndef TOV_RODUVA
// Compiled only where these methods are registered; in a TOV_RODUVA build the calls would be
// answered with "method is not found". The scene is new, so both flags read true.
INSTANTIATE_TEST_SUITE_P(
    Active, InstanceRpcTable,
    ::testing::Values(
        InstanceRpcCase{"Active", "tov:Node.active", kNode, "/stage/box", "", "true"},
        InstanceRpcCase{"ActiveInHierarchy", "tov:Node.isActiveInHierarchy", kNode, "/stage/box/lid", "", "true"},
        InstanceRpcCase{"ActiveOfAPiece", "tov:Node.active", kPiece, "/stage:xf", "", "error -1"}),
    instanceRpcCaseName);
#endif

// Full round trip: a pointer taken from one answer goes back unchanged as the parameter of the
// next call, without being rebuilt in the test.
TEST_F(InstanceRpcMethods, APointerSentBackNamesTheSameNode) {
  startInstance(true);
  buildScene();
  const zuPackVar stage = pointerTo("/stage");
  const zuPackVar params = zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.beginList();
    w.writePackVar(stage);
    w.end();
  });
  const zuPackVar children = callPack("tov:Node.children", &params);
  ASSERT_TRUE(children.isList());
  // ASSERT and not EXPECT, because at(0) below needs the element to exist.
  ASSERT_EQ(children.size(), 2);
  // The returned form: tagged with the class name, a dictionary holding only "this".
  const zuPackVar first = children.at(0);
  EXPECT_EQ(first.tag().hash, zuKey("Node").hash);
  ASSERT_TRUE(first.isDict());
  EXPECT_EQ(first.size(), 1);
  // Comparing with the raw address works because client and instance share one process.
  EXPECT_EQ(first.findValue(zuKey("this")).toUInt(), uint64_t(reinterpret_cast<uintptr_t>(names_.at("@box"))));
  const zuPackVar back = zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.beginList();
    w.writePackVar(first);
    w.end();
  });
  // The path confirms that the server resolved the pointer to the box and not merely accepted it.
  EXPECT_EQ(jsonrpc_test::jsonOf(callPack("tov:Node.path", &back)), R"("/stage/box")");
  // A tagged bare address is accepted too.
  const zuPackVar bare = zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.beginList();
    w.setTag(zuKey("Node"));
    w.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(names_.at("@box"))));
    w.end();
  });
  EXPECT_EQ(jsonrpc_test::jsonOf(callPack("tov:Node.path", &bare)), R"("/stage/box")");
}

TEST_F(InstanceRpcMethods, JsonRequestsCanNameNoMatterButReadPointersAsDictionaries) {
  startInstance(true);
  buildScene();
  // The answer can be read in JSON: the pointer arrives as a dictionary holding the address. What
  // is lost is the class tag, so it cannot be sent back.
  EXPECT_EQ(call("tov:Node.getNodeByPath", R"([null,"stage/box"])"), expand(R"("result":@box)"));
  // JSON has no tags: the dictionary sent back names nothing.
  EXPECT_EQ(call("tov:Node.path", "[" + pointerText("@box") + "]"),
            R"("error":{"code":-1,"message":"method is failed."})");
  // The same untagged dictionary gives false here and not an error, as isok does for whatever
  // names no matter.
  EXPECT_EQ(call("tov:Matter.isok", "[" + pointerText("@box") + "]"), R"("result":false)");
  // Not a list: no parameters at all.
  EXPECT_EQ(call("tov:Node.getNodeByPath", R"({"path":"stage"})"),
            R"("error":{"code":-1,"message":"method is failed."})");
}

TEST_F(InstanceRpcMethods, NodeNamesKeepTheirRulesAndPieceNamesGetTheSameCheck) {
  startInstance(true);
  buildScene();
  // The capture has to exist before the refused call, otherwise the message checked below would be
  // missed.
  LogCapture log;
  // A name a node refuses: the old one stays, the answer is still null.
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.name", R"(["a/b"])"), "null");
  // The setter answers null whether or not it took the name, so reading it back is the only way to
  // tell.
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.name"), R"("box")");
  EXPECT_TRUE(log.contains("名前に使用できない文字"));
  // Not a string: the name stays.
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.name", "[5]"), "null");
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.name"), R"("box")");
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.name", R"(["crate"])"), "null");
  // From here on the old path /stage/box leads nowhere; later calls must use the new name.
  EXPECT_EQ(nodeText(kNode, "/stage/crate", "tov:Node.name"), R"("crate")");

  // A piece name with a character node names refuse is refused the same way (piece paths are
  // split at ':' and '/'), and logged.
  EXPECT_EQ(nodeText(kPiece, "/stage:tag", "tov:Piece.name", R"(["a/b"])"), "null");
  EXPECT_EQ(nodeText(kPiece, "/stage:tag", "tov:Piece.name"), R"("tag")");
  EXPECT_TRUE(log.contains("<tov:Piece.name('a/b')>"));
  EXPECT_EQ(nodeText(kPiece, "/stage:tag", "tov:Piece.name", R"(["label"])"), "null");
  EXPECT_EQ(nodeText(kPiece, "/stage:label", "tov:Piece.path"), R"("/stage:label")");
  // Not a string: the piece is left without a name.
  EXPECT_EQ(nodeText(kPiece, "/stage:label", "tov:Piece.name", "[5]"), "null");
  // A piece without a name cannot be reached by a path, so it is read directly through names_.
  // This is where the two setters differ: for the same [5] the node kept "box", the piece lost
  // "label".
  withScene([&](zuNode*) { EXPECT_FALSE(static_cast<zuPiece*>(names_.at("@tag"))->name()); });
}

#ifndef TOV_RODUVA
// The steps build on one another, each reading the state the previous setter left.
TEST_F(InstanceRpcMethods, TheActiveFlagChangesOnlyOnTheNodeAndReadsThroughTheHierarchy) {
  startInstance(true);
  buildScene();
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.active", "[false]"), "null");
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.active"), "false");
  // The lid's own flag is untouched by switching off its parent. Only isActiveInHierarchy takes
  // the ancestors into account, so the next line reads false.
  EXPECT_EQ(nodeText(kNode, "/stage/box/lid", "tov:Node.active"), "true");
  EXPECT_EQ(nodeText(kNode, "/stage/box/lid", "tov:Node.isActiveInHierarchy"), "false");
  // A number other than 0 sets it; a string keeps it.
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.active", "[2]"), "null");
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.active"), "true");
  // The flag is already true from [2], so the read below shows that "off" was not taken as false.
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.active", R"(["off"])"), "null");
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.active"), "true");
  EXPECT_EQ(nodeText(kNode, "/stage/box/lid", "tov:Node.isActiveInHierarchy"), "true");
}
#endif

TEST_F(InstanceRpcMethods, ReleaseGivesBackOnlyWhatGrabTook) {
  startInstance(true);
  buildScene();
  zuMatter* box = names_.at("@box");
  int32_t count = 0;
  // The count held by the scene itself is taken as the base, so the test does not depend on how
  // many references a node in the tree has.
  withScene([&](zuNode*) { count = box->referenceCount(); });
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Matter.grab"), "true");
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Matter.grab"), "true");
  // Two grabs give exactly count + 2, so grabs of the same matter add up and need as many
  // releases.
  withScene([&](zuNode*) { EXPECT_EQ(box->referenceCount(), count + 2); });
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Matter.release"), "true");
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Matter.release"), "true");
  // The scene's own references are not the client's to drop.
  LogCapture log;
  // The two grabs are used up, so a third release is refused. The stage below was never grabbed
  // and is refused on its first.
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Matter.release"), "false");
  EXPECT_EQ(nodeText(kNode, "/stage", "tov:Matter.release"), "false");
  EXPECT_TRUE(log.contains("<tov:Matter.release> refused"));
  // Back at the starting count: the refused release took nothing away, and the box is still found
  // in the scene.
  withScene([&](zuNode*) { EXPECT_EQ(box->referenceCount(), count); });
  EXPECT_EQ(nodeText(kNode, "/stage/box", "tov:Node.path"), R"("/stage/box")");
}

TEST_F(InstanceRpcMethods, TheLastReleaseDestroysAMatterAndItsPointerThenNamesNothing) {
  startInstance(true);
  buildScene();
  // Taken while the path still leads to the lid. The list built from it is used for the rest of
  // the test, after the node has left the scene.
  const zuPackVar lid = pointerTo("/stage/box/lid");
  const zuPackVar self = zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.beginList();
    w.writePackVar(lid);
    w.end();
  });
  // The grab must come before setParent(nullptr) below; without it the parent's reference would be
  // the last one and the node would be gone at once.
  EXPECT_EQ(jsonrpc_test::jsonOf(callPack("tov:Matter.grab", &self)), "true");
  // The host takes the node out of the scene: the client's reference is the only one left.
  withScene([&](zuNode*) {
    auto* node = static_cast<zuNode*>(names_.at("@lid"));
    node->setParent(nullptr);
    EXPECT_EQ(node->referenceCount(), 1);
  });
  // A node at the top of its own tree.
  EXPECT_EQ(jsonrpc_test::jsonOf(callPack("tov:Node.path", &self)), R"("/")");
  // Drops the count from 1 to 0 and destroys the lid. The entry in names_ now dangles and must not
  // be used again.
  EXPECT_EQ(jsonrpc_test::jsonOf(callPack("tov:Matter.release", &self)), "true");
  EXPECT_EQ(jsonrpc_test::jsonOf(callPack("tov:Matter.isok", &self)), "false");
  int code = 0;
  callPack("tov:Node.name", &self, &code);
  // A node method reports the dead pointer as -1, while the Matter methods around it answer false
  // or null.
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(callPack("tov:Matter.release", &self).isNull());
}

TEST_F(InstanceRpcMethods, AFreedNodesPointerNamesNothing) {
  startInstance(true);
  buildScene();
  // Built from the address because this node has no name to look up. No grab follows, so the
  // pointer keeps nothing alive.
  const zuPackVar anon = zuMatter::referenceToPack(names_.at("@anon"));
  const zuPackVar self = zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.beginList();
    w.writePackVar(anon);
    w.end();
  });
  EXPECT_EQ(jsonrpc_test::jsonOf(callPack("tov:Matter.isok", &self)), "true");
  // The host destroys the node while the client still holds its pointer; isok answered true just
  // before, so the change comes from this step.
  withScene([&](zuNode*) { static_cast<zuNode*>(names_.at("@anon"))->destroy(); });
  // Takes the dangling pointer out of the map, so no later expand or "@anon" target can pick it
  // up.
  names_.erase("@anon");
  EXPECT_EQ(jsonrpc_test::jsonOf(callPack("tov:Matter.isok", &self)), "false");
  EXPECT_TRUE(callPack("tov:Matter.dump", &self).isNull());
  int code = 0;
  callPack("tov:Node.children", &self, &code);
  EXPECT_EQ(code, -1);
}

TEST_F(InstanceRpcMethods, ReferencesClientsKeepAreDroppedWhenTheInstanceGoes) {
  startInstance(true);
  buildScene();
  const zuPackVar lid = pointerTo("/stage/box/lid");
  const zuPackVar self = zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.beginList();
    w.writePackVar(lid);
    w.end();
  });
  EXPECT_EQ(jsonrpc_test::jsonOf(callPack("tov:Matter.grab", &self)), "true");
  // Kept as a plain address, since isLive is asked about it again after the node is gone.
  const void* address = names_.at("@lid");
  // Once out of the tree, the lid no longer depends on the scene. The client's grab alone keeps it
  // alive, as the next line shows, so its end below must come from the instance dropping that
  // grab.
  withScene([&](zuNode*) { static_cast<zuNode*>(names_.at("@lid"))->setParent(nullptr); });
  EXPECT_TRUE(zuMatter::isLive(address));
  tovDestroyInstance(in_);
  // Cleared at once so that nothing later uses the destroyed instance.
  in_ = nullptr;
  EXPECT_FALSE(zuMatter::isLive(address));
}

TEST_F(InstanceRpcMethods, DumpsAreTheObjectsOwnAtDepthTwo) {
  startInstance(true);
  buildScene();
  // The parameters are built separately because callWith would return text, and the tag of the
  // dump has to be checked on the value itself.
  const zuPackVar params = paramsOf(kPiece, "/stage/box/lid:cap", "");
  const zuPackVar dump = callPack("tov:Matter.dump", &params);
  EXPECT_EQ(dump.tag().hash, zuKey("Piece").hash);
  // The piece is written in full, its owner just as "this" and "path". addressText is used here
  // because the address stands among other keys and not in a pointer dictionary of its own.
  EXPECT_EQ(jsonrpc_test::jsonOf(dump),
            R"({"this":)" + addressText("@cap") + R"(,"name":"cap","path":"/stage/box/lid:cap","owner":{"this":)" +
                addressText("@lid") + R"(,"path":"/stage/box/lid"}})");
  const zuPackVar nodeParams = paramsOf(kNode, "/stage/box", "");
  // Only some keys of the node's dump are compared, so further ones do not break the test.
  const zuPackVar nodeDump = callPack("tov:Matter.dump", &nodeParams);
  ASSERT_TRUE(nodeDump.isDict());
  EXPECT_STREQ(nodeDump.findValue(zuKey("name")).toString(), "box");
  EXPECT_STREQ(nodeDump.findValue(zuKey("path")).toString(), "/stage/box");
  EXPECT_TRUE(nodeDump.findValue(zuKey("children")).isList());
}

#ifndef TOV_RODUVA
TEST_F(InstanceRpcMethods, TheListingsDumpEveryPieceAndEveryActorBelowTheRoot) {
  startInstance(true);
  buildScene();
  // An actor piece (no model loaded) on a node of the lid.
  withScene([&](zuNode*) {
    // The hero is attached to the lid as the last step, with its actor already in place. The link
    // keeps both alive after the local grabs end.
    zuGrab<zuNode> hero = zuNode::create();
    hero->setName(zuInternedString("hero"));
    zuGrab<zu::amf::zuActorPiece> actor(new zu::amf::zuActorPiece());
    actor->setName(zuInternedString("actor"));
    actor->setOwner(hero.get());
    hero->setParent(static_cast<zuNode*>(names_.at("@lid")));
  });
  const zuPackVar pieces = callPack("tov:pieces", nullptr);
  ASSERT_TRUE(pieces.isList());
  std::vector<std::string> paths;
  // A dump without a path gives an empty string, which would show up as a mismatch in the list
  // below.
  for (zuPackVar it = pieces.begin(); it.isok(); ++it) paths.emplace_back(it.findValue(zuKey("path")).toString(""));
  // The probe's behaviour, then the stage's pieces, the lid's and the hero's, in traversal order; the
  // root's own pieces are not listed.
  EXPECT_EQ(paths, (std::vector<std::string>{"/probe:behavior", "/stage:xf", "/stage:tag", "/stage/box/lid:cap",
                                             "/stage/box/lid/hero:actor"}));
  // Of the five pieces listed above just one is an actor, so this shows that the listing filters
  // by type.
  const zuPackVar actors = callPack("tov:actors", nullptr);
  ASSERT_TRUE(actors.isList());
  ASSERT_EQ(actors.size(), 1);
  EXPECT_EQ(actors.at(0).tag().hash, zuKey("ActorPiece").hash);
  EXPECT_STREQ(actors.at(0).findValue(zuKey("path")).toString(""), "/stage/box/lid/hero:actor");
}
#endif

TEST_F(InstanceRpcMethods, ARootWithPiecesButNoChildrenListsNoPieces) {
  startInstance(true);
  // The loop ends because destroy takes each child out of the root's list. The probe node goes as
  // well, which leaves the root with the one piece added below.
  withScene([&](zuNode* root) {
    while (zuNode* child = root->firstChild()) child->destroy();
    zuGrab<zuPiece> own(new zuPiece());
    own->setOwner(root);
  });
#ifndef TOV_RODUVA
  EXPECT_EQ(call("tov:pieces"), R"("result":[])");
#else
  EXPECT_EQ(call("tov:pieces"), R"("error":{"code":-32601,"message":"<tov:pieces>method is not found."})");
#endif
  // A null start is not taken as the root here, unlike in getNodeByPath below, so the call fails
  // with -1.
  EXPECT_EQ(call("tov:Node.traverse", "[null]"), R"("error":{"code":-1,"message":"method is failed."})");
  // Compares just the first 17 characters, 9 for "result": and 8 for {"this":, because the root's
  // address is not in names_ without buildScene.
  EXPECT_EQ(call("tov:Node.getNodeByPath", R"([null,"/"])").substr(0, 17), R"("result":{"this":)");
}

// The methods come with debug mode, not with the listener: without RPC they are registered all the
// same (reachable once something starts the server).
TEST_F(InstanceRpcMethods, DebugModeRegistersTheMethodsWithoutTheListener) {
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  a.debugMode = 1;
  a.enableRpc = 0;
  ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
  // There is no port to wait for in this test, so two finished frames serve as the sign that the
  // instance is running.
  ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= 2; }));
  ASSERT_EQ(in_->debugListener, nullptr);
  zu::sg::zuNode* root = nullptr;
  // The root is stored outside the callback because the request below needs its address.
  withScene([&](zuNode* r) { root = r; });
  // The request has no "jsonrpc" key, yet the reply carries "2.0"; the id 3 is echoed.
  const zuPackVar request = zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.beginDict();
    w.writeKey(zuKey("id"));
    w.writeInt(3);
    w.writeKey(zuKey("method"));
    w.writeString("tov:Node.path");
    w.writeKey(zuKey("params"));
    w.beginList();
    // Writes the tagged pointer form straight into the list, the same form a client would have
    // received earlier.
    zuMatter::writeReference(w, root);
    w.end();
    w.end();
  });
  zuPackWriterInline<512, 16> stream;
  {
    zuPackWriter reply(stream);
    // Without a listener there is no connection, so the request goes directly to the server's
    // dispatch. The scope ends the reply writer before the stream is read.
    in_->rpcServer->dispatch_(reply, request);
  }
  EXPECT_EQ(jsonrpc_test::jsonOf(zuPackVar(stream.data(), stream.data() + stream.tell())),
            R"({"jsonrpc":"2.0","id":3,"result":"/"})");
}

// Which methods each build registers.
TEST_F(InstanceRpcMethods, EachBuildRegistersItsOwnSetOfMethods) {
  startInstance(false);
  const std::string list = call("system.listMethods");
  int tovMethods = 0;
  // The search includes the opening quote, so only names that begin with "tov:" are counted.
  // Starting again at at + 1 moves past the match just found.
  for (size_t at = list.find("\"tov:"); at != std::string::npos; at = list.find("\"tov:", at + 1)) ++tovMethods;
#ifndef TOV_RODUVA
  // Four more than the 21 of the TOV_RODUVA build, and the loop below names those four. A method
  // added to or removed from the "tov:" set has to be reflected in both counts.
  EXPECT_EQ(tovMethods, 25);
  for (const char* name : {"tov:Node.active", "tov:Node.isActiveInHierarchy", "tov:pieces", "tov:actors"})
    EXPECT_NE(list.find(std::string("\"") + name + "\""), std::string::npos) << name;
  // The graphics layer's methods answer for the instance's device.
  EXPECT_NE(call("zvk:checkformat").find(R"("result":{"textures":{)"), std::string::npos);
  // The 10 characters compared are "result":{ and show that a dictionary came back; its contents
  // are left open.
  EXPECT_EQ(call("zvk:dump").compare(0, 10, R"("result":{)"), 0);
#else
  EXPECT_EQ(tovMethods, 21);
  for (const char* name : {"tov:Node.active", "tov:Node.isActiveInHierarchy", "tov:pieces", "tov:actors"})
    EXPECT_EQ(list.find(std::string("\"") + name + "\""), std::string::npos) << name;
  EXPECT_EQ(list.find("\"zvk:"), std::string::npos);
  // Without the registration the call ends as JSON-RPC's -32601, like any unknown method.
  EXPECT_EQ(call("zvk:checkformat"),
            R"("error":{"code":-32601,"message":"<zvk:checkformat>method is not found."})");
#endif
}

// An instance on an offscreen host window.
class InstanceRpcWindowed : public InstanceRpcMethods {
protected:
  // The window must exist before the arguments are filled, since its pointer goes into hwnd. The
  // function returns void because the ASSERT macros leave it with a plain return.
  void startWindowed() {
    useRecordingRenderer();
    window_ = win::Window::create({"tov", 64, 64, true, false});
    ASSERT_TRUE(window_);
    tovCreateInstanceArgs a = args(64, 64);
    a.debugMode = 1;
    a.enableRpc = 1;
    a.hwnd = window_.get();
    ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
    instance_ = tov::Instance::castTo(in_);
    addProbeNode();
    // The port reads 0 until the server has one. The condition also stores it in port_, which
    // callPack uses for its exchanges.
    ASSERT_TRUE(tovtest::waitFor([&] { return (port_ = instance_->getRPCServerPort()) != 0; }));
    // Two updates of the probe show that the scene is being run before a test sends its first
    // call.
    ASSERT_TRUE(tovtest::waitFor([&] { return probe_.updates.load() >= 2; }));
  }
  // Whether a close request is among the window's queued messages (all of them are taken).
  bool closeWasPosted() {
    bool found = false;
    win::MessageRecord m;
    // The loop does not stop at the first close message but empties the queue, so a second call
    // reports only what was posted after the first.
    while (window_->takePostedMessage(m))
      if (m.message == win::kMsgClose) found = true;
    return found;
  }
  // Owns the window; the instance gets the bare pointer. The window therefore has to outlive the
  // instance.
  std::unique_ptr<win::Window> window_;
};

TEST_F(InstanceRpcWindowed, ShutdownAsksTheHostWindowToCloseAndWaitsForNothing) {
  startWindowed();
  // Shows that no close was waiting beforehand and empties the queue, so the one found after the
  // call comes from tov:shutdown.
  EXPECT_FALSE(closeWasPosted());
  // The test handles no window messages between this call and its answer, so the null can only
  // arrive if the method returns without waiting for the close.
  EXPECT_EQ(call("tov:shutdown"), R"("result":null)");
  EXPECT_TRUE(closeWasPosted());
  // The host handles the close as it would the close button: the instance goes, then the window.
  tovDestroyInstance(in_);
  in_ = nullptr;
  // Reset after the instance is destroyed, because the instance was given this window's pointer.
  window_.reset();
}

// Each family's refusals: the server answers before any method runs, and nothing changes.
struct InstanceRpcRefusalCase {
  const char* name;
  // Complete header lines, each ending in CRLF, handed to postRaw along with the body.
  const char* headers;
};

// Built on the windowed fixture so that a tov:shutdown that did get through would leave a close
// message to be found.
class InstanceRpcRefusals : public InstanceRpcWindowed, public ::testing::WithParamInterface<InstanceRpcRefusalCase> {};

TEST_P(InstanceRpcRefusals, ComeBeforeDispatchForEveryFamily) {
  startWindowed();
  buildScene();
  const InstanceRpcRefusalCase& c = GetParam();
  // One request per family. The same list serves both builds, although tov:pieces is not
  // registered under TOV_RODUVA: the expected answer is an HTTP 403, not a "method is not found"
  // from dispatch.
  const std::vector<std::string> bodies = {
      R"({"jsonrpc":"2.0","id":1,"method":"tov:shutdown"})",
      R"({"jsonrpc":"2.0","id":1,"method":"tov:Matter.isok","params":[null]})",
      R"({"jsonrpc":"2.0","id":1,"method":"tov:Node.getNodeByPath","params":[null,"stage"]})",
      R"({"jsonrpc":"2.0","id":1,"method":"tov:Piece.path","params":[null]})",
      R"({"jsonrpc":"2.0","id":1,"method":"tov:pieces"})",
      R"({"jsonrpc":"2.0","id":1,"method":"zvk:dump"})",
  };
  for (const std::string& body : bodies) {
    const std::string reply = postRaw(body, c.headers);
    EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 403"), 0) << reply;
    // Checks the whole reply, so an answer slipped into the body of a 403 would fail too.
    EXPECT_EQ(reply.find("result"), std::string::npos) << reply;
  }
  // The shutdown request was the first one sent, so an empty queue here shows it never reached its
  // method.
  EXPECT_FALSE(closeWasPosted());
  // The raw-frame client carries none of these headers and is still answered, with the stage's
  // children as buildScene left them.
  EXPECT_EQ(nodeText(kNode, "/stage", "tov:Node.children"), expand("[@box,@anon]"));
  // The same request from the tool's own page is served.
  EXPECT_EQ(call("tov:Node.getNodeByPath", R"([null,"stage"])"), expand(R"("result":@stage)"));
}

// Each case breaks one condition: a foreign Origin with a local Host, a Host that is not loopback,
// and a local Host with a fetch marked cross-site. The first and last show that a local Host does
// not suffice by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceRpcRefusals,
    ::testing::Values(InstanceRpcRefusalCase{"ForeignOrigin", "Host: localhost\r\nOrigin: http://evil.example\r\n"},
                      InstanceRpcRefusalCase{"NonLoopbackHost", "Host: evil.example\r\n"},
                      InstanceRpcRefusalCase{"CrossSiteFetch", "Host: localhost\r\nSec-Fetch-Site: cross-site\r\n"}),
    [](const ::testing::TestParamInfo<InstanceRpcRefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
