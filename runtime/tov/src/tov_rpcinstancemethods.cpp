// The instance's "tov:" debug methods. Each one takes the instance mutex for its whole run, reads
// its positional parameters, resolves "this" through the live-matter registry (an address that
// names no live matter of exactly the tagged class names nothing and is never read), writes one
// value or nothing and returns 0, or writes its failure text, logs an ERROR line naming the
// parameter (the client sees only "method is failed.") and returns -1 or -2. Built per engine
// build: TOV_RODUVA registers 21 methods and no graphics-layer methods.
#include "runtime/tov/src/tov_rpcinstancemethods.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/log.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/matter.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/traverser.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "zu/tov/instance.h"

#ifndef TOV_RODUVA
#include "engine/zvk/src/zvk_rpc.h"
#endif

using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;

namespace {

using TypeInfo = zuMatter::TypeInfo;

constexpr int kNotThis = -1;
constexpr int kNoSuchType = -2;
constexpr const char* kNotThisText = "thisは不正です";
constexpr const char* kNoSuchTypeText = "指定された型が存在しない";
// The characters a node name may not hold; piece names set over RPC are held to the same rule.
constexpr const char* kNameForbidden = "[]/.:\\|";

// The request's positional parameters: a list, or none at all.
class InstanceRpcParams {
public:
  explicit InstanceRpcParams(const zuPackVar& params) : params_(params) {}
  zuPackVar at(int64_t index) const { return params_.isList() ? params_.at(index) : zuPackVar(); }
  bool has(int64_t index) const {
    const zuPackVar v = at(index);
    return v.cursor() && v.type() != zuPackTypes::END;
  }
  // Null for an absent parameter, one that is not a string, or the empty text.
  const char* text(int64_t index) const {
    const char* t = at(index).toString(nullptr);
    return t && *t ? t : nullptr;
  }

private:
  const zuPackVar& params_;
};

bool derivesFrom(const TypeInfo* type, const TypeInfo* base) {
  for (const TypeInfo* t = type; t; t = t->base())
    if (t == base) return true;
  return false;
}

// A type named by a parameter: `given` says whether a name was there at all; a given name that no
// registered type has gives null.
const TypeInfo* typeNamed(const char* text, bool* given) {
  *given = text != nullptr;
  return text ? TypeInfo::find(zuKey(text)) : nullptr;
}

int fail(zuPackWriter& w, int code) {
  w.writeString(code == kNoSuchType ? kNoSuchTypeText : kNotThisText);
  return code;
}

// A matter pointer, or a null value.
void writePointer(zuPackWriter& w, zuMatter* matter) {
  if (matter) {
    zuMatter::writeReference(w, matter);
  } else {
    w.writeNull();
  }
}

zuNode* asNode(zuMatter* m) { return zuMatter::cast<zuNode>(m); }
zuPiece* asPiece(zuMatter* m) { return zuMatter::cast<zuPiece>(m); }

struct MethodCall {
  MethodCall(tovInstanceRpcContext& c, zuPackStream& o, const InstanceRpcParams& p) : context(c), output(o), params(p) {}
  // The writer of the one value; made only when a value is written (a writer that writes nothing
  // still ends the stream with an end marker, which is no value).
  zuPackWriter& w() {
    if (!writer) writer.emplace(output);
    return *writer;
  }

  tovInstanceRpcContext& context;
  zuPackStream& output;
  const InstanceRpcParams& params;
  zuGrab<zuMatter> self;   // parameter 0 as a live matter, held while the method runs
  std::optional<zuPackWriter> writer;
};

using MethodBody = int (*)(MethodCall& call);

// ---- the host window ---------------------------------------------------------------------------

int shutdownMethod(MethodCall& c) {
  // The window's own thread handles the close; nothing waits for it.
  if (c.context.window) c.context.window->postMessage(platform::window::kMsgClose, 0, 0);
  return 0;
}

// ---- any matter -------------------------------------------------------------------------------

int matterIsOk(MethodCall& c) {
  c.w().writeBool(c.self.get() != nullptr);
  return 0;
}

int matterGrab(MethodCall& c) {
  if (!c.self) return 0;
  c.self->grab();
  ++c.context.clientReferences[c.self.get()];
  c.w().writeBool(true);
  return 0;
}

int matterRelease(MethodCall& c) {
  if (!c.self) return 0;
  // Only what a client took over RPC is given back: the scene's own references are not the client's.
  auto it = c.context.clientReferences.find(c.self.get());
  if (it == c.context.clientReferences.end()) {
    zuLogWarn("<tov:Matter.release> refused: no reference to %s %p was taken with tov:Matter.grab",
              c.self->getTypeInfo()->name(), static_cast<void*>(c.self.get()));
    c.w().writeBool(false);
    return 0;
  }
  if (--it->second == 0) c.context.clientReferences.erase(it);
  // The count this method holds keeps the matter until the method ends; a matter that nobody else
  // holds is destroyed then, still under the instance mutex.
  c.self->release();
  c.w().writeBool(true);
  return 0;
}

int matterDump(MethodCall& c) {
  if (c.self) zuMatter::writeToPack(c.w(), c.self.get(), 2);
  return 0;
}

int matterTypeName(MethodCall& c) {
  if (c.self) c.w().writeString(c.self->getTypeInfo()->name());
  return 0;
}

int matterIsKindOf(MethodCall& c) {
  if (!c.self) {
    c.w().writeBool(false);
    return 0;
  }
  bool given = false;
  const TypeInfo* type = typeNamed(c.params.text(1), &given);
  if (!type) {
    c.w().writeString(kNoSuchTypeText);
    return kNotThis;
  }
  c.w().writeBool(zu::sg::zuIsKindOf(c.self.get(), type));
  return 0;
}

// ---- nodes ------------------------------------------------------------------------------------

int nodeName(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  if (c.params.has(1)) {
    // A value that is not a string keeps the name; the empty text takes it away; a name with a
    // forbidden character is refused (and logged) by the node.
    const char* text = c.params.at(1).toString(node->name().str());
    node->setName(text && *text ? zuInternedString(text) : zuInternedString());
    return 0;
  }
  c.w().writeString(node->name().str());
  return 0;
}

int nodePath(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  c.w().writeString(node->path().str());
  return 0;
}

#ifndef TOV_RODUVA
int nodeActive(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  if (c.params.has(1)) {
    node->setActive(c.params.at(1).toBool(node->isActive()));
    return 0;
  }
  c.w().writeBool(node->isActive());
  return 0;
}

int nodeIsActiveInHierarchy(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  c.w().writeBool(node->activeInHierarchy());
  return 0;
}
#endif

int nodeParent(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  writePointer(c.w(), node->parent());
  return 0;
}

int nodeChildren(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  c.w().beginList();
  for (zuNode* child = node->firstChild(); child; child = child->nextSibling()) zuMatter::writeReference(c.w(), child);
  c.w().end();
  return 0;
}

int nodePieces(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  bool given = false;
  const TypeInfo* type = typeNamed(c.params.text(1), &given);
  if (given && !type) return fail(c.w(), kNoSuchType);
  c.w().beginList();
  for (zuPiece* piece = node->firstPiece(); piece; piece = piece->next())
    if (!type || zu::sg::zuIsKindOf(piece, type)) zuMatter::writeReference(c.w(), piece);
  c.w().end();
  return 0;
}

int nodeTraverse(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  const zuPackVar filter = c.params.at(1);
  uint32_t nameHash = 0;
  const TypeInfo* type = nullptr;
  if (filter.isDict()) {
    nameHash = zuKey(filter.findValue(zuKey("name")).toString(nullptr)).hash;
    const char* typeText = filter.findValue(zuKey("type")).toString(nullptr);
    bool given = false;
    type = typeNamed(typeText && *typeText ? typeText : nullptr, &given);
    if (given && !type) return fail(c.w(), kNoSuchType);
  }
  zu::sg::zuTraverser walk(node);
  c.w().beginList();
  if (type && derivesFrom(type, zuPiece::getTypeInfoStatic())) {
    while (zuPiece* piece = walk.nextPiece<zuPiece>())
      if (zu::sg::zuIsKindOf(piece, type) && (!nameHash || piece->name().hash() == nameHash))
        zuMatter::writeReference(c.w(), piece);
  } else if (!type || derivesFrom(type, zuNode::getTypeInfoStatic())) {
    // Nodes are filtered by name only, whatever node type was asked.
    while (zuNode* n = walk.next())
      if (!nameHash || n->name().hash() == nameHash) zuMatter::writeReference(c.w(), n);
  }
  c.w().end();
  return 0;
}

// Parameter 0 of the path lookups: a node, or a null value for the scene root.
zuNode* lookupStart(MethodCall& c) {
  if (c.params.has(0) && c.params.at(0).isNull()) return c.context.root;
  return asNode(c.self.get());
}

int nodeGetNodeByPath(MethodCall& c) {
  zuNode* start = lookupStart(c);
  if (!start) return fail(c.w(), kNotThis);
  const char* path = c.params.at(1).toString(nullptr);
  writePointer(c.w(), path ? start->getNodeByPath(path) : nullptr);
  return 0;
}

int nodeGetPieceByPath(MethodCall& c) {
  zuNode* start = lookupStart(c);
  if (!start) return fail(c.w(), kNotThis);
  const char* path = c.params.at(1).toString(nullptr);
  writePointer(c.w(), path ? start->getPieceByPath(path) : nullptr);
  return 0;
}

int nodeGetNode(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  // No name or the empty text has hash 0, which is the hash of a child without a name.
  writePointer(c.w(), node->getNode(zuKey(c.params.text(1))));
  return 0;
}

int nodeGetPiece(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  writePointer(c.w(), node->getPiece(zuKey(c.params.text(1))));
  return 0;
}

int nodeGetPieceByType(MethodCall& c) {
  zuNode* node = asNode(c.self.get());
  if (!node) return fail(c.w(), kNotThis);
  bool given = false;
  const TypeInfo* type = typeNamed(c.params.text(1), &given);
  if (!given) {
    c.w().writeNull();
    return 0;
  }
  if (!type) return fail(c.w(), kNoSuchType);
  zuPiece* found = nullptr;
  for (zuPiece* piece = node->firstPiece(); piece && !found; piece = piece->next())
    if (zu::sg::zuIsKindOf(piece, type)) found = piece;
  writePointer(c.w(), found);
  return 0;
}

// ---- pieces -----------------------------------------------------------------------------------

int pieceName(MethodCall& c) {
  zuPiece* piece = asPiece(c.self.get());
  if (!piece) return fail(c.w(), kNotThis);
  if (c.params.has(1)) {
    // A value that is not a string, or the empty text, leaves the piece without a name. A name that
    // a node would refuse is refused here too: piece paths are read back with ':' and '/'.
    const char* text = c.params.at(1).toString(nullptr);
    if (text && std::strpbrk(text, kNameForbidden)) {
      zuLogError("<tov:Piece.name('%s')> 名前に使用できない文字(%s)が使われたので処理をキャンセルします", text,
                 kNameForbidden);
      return 0;
    }
    piece->setName(text && *text ? zuInternedString(text) : zuInternedString());
    return 0;
  }
  c.w().writeString(piece->name().str());
  return 0;
}

int piecePath(MethodCall& c) {
  zuPiece* piece = asPiece(c.self.get());
  if (!piece) return fail(c.w(), kNotThis);
  c.w().writeString(piece->path().str());
  return 0;
}

int pieceOwner(MethodCall& c) {
  zuPiece* piece = asPiece(c.self.get());
  if (!piece) return fail(c.w(), kNotThis);
  writePointer(c.w(), piece->owner());
  return 0;
}

// ---- scene listings ---------------------------------------------------------------------------

#ifndef TOV_RODUVA
template <class T>
int listPieces(MethodCall& c) {
  c.w().beginList();
  if (zuNode* root = c.context.root) {
    zu::sg::zuTraverser walk(root);
    while (T* piece = walk.nextPiece<T>()) zuMatter::writeToPack(c.w(), piece, 2);
  }
  c.w().end();
  return 0;
}
#endif

struct MethodEntry {
  const char* name;
  MethodBody body;
  // What parameter 0 must name for the method to answer (the error line of a -1); the -2 of a type
  // name that no type has is parameter 1's.
  const char* needs;
};

constexpr const char* kNeedsNode = "parameter #0 must be a node";
constexpr const char* kNeedsStart = "parameter #0 must be a node or null (the scene root)";
constexpr const char* kNeedsPiece = "parameter #0 must be a piece";
constexpr const char* kNeedsType = "parameter #1 must name a type";
constexpr const char* kNeedsNothing = "";

// In registration order.
constexpr MethodEntry kInstanceRpcMethods[] = {
    {"tov:shutdown", shutdownMethod, kNeedsNothing},
    {"tov:Matter.isok", matterIsOk, kNeedsNothing},
    {"tov:Matter.grab", matterGrab, kNeedsNothing},
    {"tov:Matter.dump", matterDump, kNeedsNothing},
    {"tov:Matter.release", matterRelease, kNeedsNothing},
    {"tov:Matter.typeName", matterTypeName, kNeedsNothing},
    {"tov:Matter.isKindOf", matterIsKindOf, kNeedsType},
    {"tov:Node.name", nodeName, kNeedsNode},
    {"tov:Node.path", nodePath, kNeedsNode},
#ifndef TOV_RODUVA
    {"tov:Node.active", nodeActive, kNeedsNode},
    {"tov:Node.isActiveInHierarchy", nodeIsActiveInHierarchy, kNeedsNode},
#endif
    {"tov:Node.parent", nodeParent, kNeedsNode},
    {"tov:Node.children", nodeChildren, kNeedsNode},
    {"tov:Node.pieces", nodePieces, kNeedsNode},
    {"tov:Node.traverse", nodeTraverse, kNeedsNode},
    {"tov:Node.getNodeByPath", nodeGetNodeByPath, kNeedsStart},
    {"tov:Node.getPieceByPath", nodeGetPieceByPath, kNeedsStart},
    {"tov:Node.getNode", nodeGetNode, kNeedsNode},
    {"tov:Node.getPiece", nodeGetPiece, kNeedsNode},
    {"tov:Node.getPieceByType", nodeGetPieceByType, kNeedsNode},
    {"tov:Piece.name", pieceName, kNeedsPiece},
    {"tov:Piece.path", piecePath, kNeedsPiece},
    {"tov:Piece.owner", pieceOwner, kNeedsPiece},
#ifndef TOV_RODUVA
    {"tov:pieces", listPieces<zuPiece>, kNeedsNothing},
    {"tov:actors", listPieces<zu::amf::zuActorPiece>, kNeedsNothing},
#endif
};

int runMethod(const std::shared_ptr<tovInstanceRpcContext>& context, const MethodEntry& entry, zuPackStream& output,
              const zuPackVar& params) {
  std::lock_guard<tovFrameLock> hold(context->instance->m.frameLock);
  const InstanceRpcParams positional(params);
  MethodCall call(*context, output, positional);
  // Once closed, no scene is reachable: every parameter names nothing.
  if (context->root) call.self = zuMatter::fromPackVar(positional.at(0));
  const int code = entry.body(call);
  // The reply says only "method is failed.": the log names the parameter.
  if (code == kNoSuchType) zuLogError("%s >> %s", entry.name, kNeedsType);
  else if (code < 0) zuLogError("%s >> %s", entry.name, *entry.needs ? entry.needs : "parameter #0 is refused");
  call.writer.reset();
  // The matter goes before the lock: a release that dropped the last reference destroys it here.
  call.self.reset();
  return code;
}

}  // namespace

void tovRegisterInstanceRpcMethods(tovInstanceData* in) {
  if (!in || !in->rpcServer || in->rpcMethods) return;
  auto context = std::make_shared<tovInstanceRpcContext>();
  context->instance = in;
  context->window = in->m.hwnd;
  context->root = in->m.sceneManager ? in->m.sceneManager->getRoot() : nullptr;
  in->rpcMethods = context;
  for (const MethodEntry& entry : kInstanceRpcMethods) {
    const MethodEntry* method = &entry;
    in->rpcServer->registerMethod(zuInternedString(entry.name),
                                  zuJsonRpcMethod([context, method](zuPackStream& output, const zuPackVar& params) {
                                    return runMethod(context, *method, output, params);
                                  }));
  }
#ifndef TOV_RODUVA
  if (zvkInstanceData* zvk = tovGetDrawHandle(in)) registerZvkRpcMethods(zvk, in->rpcServer);
#endif
}

void tovCloseInstanceRpcMethods(tovInstanceData* in) {
  if (!in || !in->rpcMethods) return;
  std::lock_guard<tovFrameLock> hold(in->m.frameLock);
  tovInstanceRpcContext& context = *in->rpcMethods;
  context.root = nullptr;
  context.window = nullptr;
  std::map<zuMatter*, int32_t> taken;
  taken.swap(context.clientReferences);
  for (auto& [matter, count] : taken)
    for (int32_t i = 0; i < count; ++i) matter->release();
}
