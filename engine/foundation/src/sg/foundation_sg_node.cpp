/*
 * Keeps a tree of nodes, with a list of pieces per node, and finds nodes, pieces and property
 * values from text paths. Children and pieces are singly linked chains of zuGrab references that
 * start at child_ and piece_, while parent_ only points back. setParent relinks a node and tells
 * the nearest root piece above it; destroy detaches a node and then takes its subtree apart. The
 * path lookups share resolvePath, and the functions at the end offer the same calls as reflected
 * properties and methods.
 */
#include "zu/sg/node.h"

#include <cstring>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/rootpiece.h"
#include "zu/sg/traverser.h"

namespace zu::sg {

namespace {
// Path text uses several of these as separators: '/' between nodes, '[' and ']' around a uid, ':'
// before a piece and '.' before a property. A piece lookup could not tell a name holding one of
// them from two path steps.
constexpr const char* kForbidden = "[]/.:\\|";
}

zuNode::zuNode() {
  ensurePropertyTable<zuNode>();
  setName(zuInternedString("node"));
}

zuNode::~zuNode() {
  // A node has to be unlinked before its last reference goes, normally through destroy(). These
  // assertions catch one that still has a parent, sibling, child or piece.
  zuDEBUG_ASSERT(!parent_);
  zuDEBUG_ASSERT(!next_);
  zuDEBUG_ASSERT(!child_);
  zuDEBUG_ASSERT(!piece_);
  piece_.reset();
  child_.reset();
  next_.reset();
  uid_ = zuInternedString();
  name_ = zuInternedString();
}

zuGrab<zuNode> zuNode::create() { return zuGrab<zuNode>(new zuNode()); }

// Shared by setName and setUid. One forbidden character refuses the whole value: the field keeps
// its old content and the result is false. A value that tests false skips the scan and is stored
// as it is.
bool zuNode::setNameField_(zuInternedString& field, const zuInternedString& value, bool isUid) {
  if (value) {
    for (const char* c = value.str(); *c; ++c) {
      if (std::strchr(kForbidden, *c)) {
        if (isUid) {
          zuLogError("uidに使用できない文字(%s)が使われたので処理をキャンセルします", kForbidden);
        } else {
          zuLogError("<zuNode::setName('%s')> 名前に使用できない文字(%s)が使われたので処理をキャンセルします",
                     value.str(), kForbidden);
        }
        return false;
      }
    }
  }
  field = value;
  return true;
}

bool zuNode::setName(const zuInternedString& name) { return setNameField_(name_, name, false); }
bool zuNode::setUid(const zuInternedString& uid) { return setNameField_(uid_, uid, true); }

// The search begins at the parent, so a root piece on this node itself is not found and a node
// without a parent gets null. If several ancestors carry one, the nearest wins.
zuRootPiece* zuNode::findRootPiece() const {
  for (zuNode* r = parent_; r; r = r->parent_)
    for (zuPiece* p = r->piece_.get(); p; p = p->next())
      if (zuRootPiece* root = zuMatter::cast<zuRootPiece>(p)) return root;
  return nullptr;
}

// Moves the node under parent, or just detaches it when parent is null. Passing the current parent
// is allowed: the node is unlinked and put back, and the root piece hears of a removal and an
// addition. With children a and b, adding c gives c, a, b at the head and a, b, c at the tail.
bool zuNode::setParent(zuNode* parent, bool atTail) {
  // Meeting this node on the way up means the move would close a loop, and upward walks such as
  // top() would never end. The check comes before any change, so a refusal leaves the tree as it
  // was.
  for (zuNode* a = parent; a; a = a->parent_) {
    if (a == this) {
      zuLogError("<zuNode::setParent()> refused: the new parent is the node itself or one of its descendants <%s>",
                 path().str());
      return false;
    }
  }
  // The parent's list may hold the last reference, so this one keeps the node alive while it is
  // between lists.
  zuGrab<zuNode> keep(this);
  if (zuNode* old = parent_) {
    // This must run while parent_ is still set, because findRootPiece starts there. The root piece
    // is told before the node leaves the list.
    if (zuRootPiece* root = findRootPiece()) root->onNodeRemoved(this);
    // link addresses the reference itself, either child_ or a sibling's next_, so removing the
    // first child needs no special case.
    zuGrab<zuNode>* link = &old->child_;
    while (*link && link->get() != this) link = &(*link)->next_;
    if (*link) {
      zuGrab<zuNode> after = next_;
      *link = after;
    } else {
      zuAssertionFailure("curs", __FILE__, __LINE__);
    }
    parent_ = nullptr;
    // Without this, a node added at the tail would drag its old following siblings into the new
    // list.
    next_.reset();
  }
  if (parent) {
    if (atTail) {
      zuGrab<zuNode>* link = &parent->child_;
      while (*link) link = &(*link)->next_;
      *link = this;
    } else {
      // The old head is saved first; in the reverse order the node would become its own next
      // sibling.
      next_ = parent->child_;
      parent->child_ = this;
    }
    parent_ = parent;
    // Called after linking, so that the lookup can start from the new parent and the root piece
    // sees the node in place.
    if (zuRootPiece* root = findRootPiece()) root->onNodeAdded(this);
  }
  return true;
}

// This detaches the node, then destroys its children and pieces and clears its strings. The root
// piece is told of this node's removal but not of each descendant's, because children are cut
// loose before their own destroy() runs.
void zuNode::destroy() {
  // Detaching can drop the last other reference. keep holds the node until the function ends,
  // since the steps below still use its members.
  zuGrab<zuNode> keep;
  if (parent_) {
    keep = this;
    setParent(nullptr);
  }
  // Each child and piece is held while its turn lasts, so one that nobody else holds is destroyed
  // right after it, before the next one.
  zuGrab<zuNode> curs = std::move(child_);
  while (curs) {
    if (!zuASSERT(this == curs->parent_)) break;
    // With parent_ cleared, the child's destroy() skips setParent, which would look for the child
    // in a list that has already been moved away and run into the assertion there.
    curs->parent_ = nullptr;
    zuGrab<zuNode> following = std::move(curs->next_);
    curs->destroy();
    curs = std::move(following);
  }
  zuGrab<zuPiece> pieceCurs = std::move(piece_);
  while (pieceCurs) {
    zuPiece* curs = pieceCurs.get();
    if (!zuASSERT(this == curs->owner_)) break;
    // As with the children, a cleared owner_ makes zuPiece::destroy() skip setOwner, so no
    // onPiecesChanged is sent from there.
    curs->owner_ = nullptr;
    zuGrab<zuPiece> following = std::move(curs->next_);
    curs->destroy();
    pieceCurs = std::move(following);
  }
  name_ = zuInternedString();
  uid_ = zuInternedString();
}

// The node's own flag counts as well as those of its ancestors; one inactive node on the way to
// the top is enough for false.
bool zuNode::activeInHierarchy() const {
  for (const zuNode* n = this; n; n = n->parent_)
    if (!(n->flags_ & kActive)) return false;
  return true;
}

bool zuNode::visibleInHierarchy() const {
  for (const zuNode* n = this; n; n = n->parent_)
    if (!(n->flags_ & kVisible)) return false;
  return true;
}

// The uid, parent, pieces and children keys are left out when there is nothing to write, so
// readers must allow for missing keys. Parents and children refer to each other, so related
// matters are requested at depth 0 instead of passing depth on.
void zuNode::dump(zuPackWriter& writer, int depth) {
  zuMatter::dump(writer, depth);
  writer.writeKey(zuKey("name"));
  writer.writeString(name_.str());
  if (uid_) {
    writer.writeKey(zuKey("uid"));
    writer.writeString(uid_.str());
  }
  writer.writeKey(zuKey("active"));
  writer.writeBool(isActive());
  writer.writeKey(zuKey("activeInHierarchy"));
  writer.writeBool(activeInHierarchy());
  writer.writeKey(zuKey("path"));
  writer.writeString(path().str());
  if (parent_) {
    writer.writeKey(zuKey("parent"));
    writer.writePackVar(zuMatter::dumpToPack(parent_, 0));
  }
  if (piece_) {
    writer.writeKey(zuKey("pieces"));
    writer.beginList();
    for (zuPiece* p = piece_.get(); p; p = p->next()) writer.writePackVar(zuMatter::dumpToPack(p, 0));
    writer.end();
  }
  if (child_) {
    writer.writeKey(zuKey("children"));
    writer.beginList();
    for (zuNode* c = child_.get(); c; c = c->next_.get()) writer.writePackVar(zuMatter::dumpToPack(c, 0));
    writer.end();
  }
}

// ---- Paths and lookup -------------------------------------------------------------------------

zuNode* zuNode::top() {
  zuNode* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

// Collects names from this node upward, then reverses them. The top node's name is left out: its
// path is "/", and a node arm with uid L under body under the top gives "/body/arm[L]".
zuInternedString zuNode::path() const {
  if (!parent_) return zuInternedString("/");
  std::vector<zuInternedString> parts;
  for (const zuNode* c = this; c->parent_; c = c->parent_) {
    parts.push_back(c->uid_ ? c->name_ + "[" + c->uid_ + "]" : c->name_);
  }
  // This blank part comes first after the reversal, so that join puts a slash before the first
  // name.
  parts.emplace_back();
  std::vector<zuInternedString> ordered(parts.rbegin(), parts.rend());
  return zuInternedString::join("/", ordered.data(), int(ordered.size()));
}

// Looks at direct children and compares hashes, not text. A uid hash of 0 means that no uid was
// asked for, so the first child with the name matches whatever its uid is.
zuNode* zuNode::getNode(const zuKey& name, const zuKey& uid) const {
  for (zuNode* c = child_.get(); c; c = c->next_.get()) {
    if (c->name_.hash() != name.hash) continue;
    if (uid.hash != 0 && c->uid_.hash() != uid.hash) continue;
    return c;
  }
  return nullptr;
}

// Follows text from start up to end, which is the terminating null or the ':' before a piece name.
// A leading '/' begins at the top and leading ".." steps climb, but ".." after a name is looked up
// as an ordinary child name. A null start or text, a bad bracket, a missing node or a climb above
// the top gives null.
zuNode* zuNode::resolvePath(zuNode* start, const char* text, const char* end) {
  zuNode* n = start;
  if (!n || !text) return nullptr;
  const char* s = text;
  if (!*s) return n;
  const char* p = s;
  if (s[0] == '/') {
    n = n->top();
    p = s + 1;
    if (!*p) return n;
  } else if (s[0] == '.') {
    if (s[1] == '\0') return n;
    if (s[1] == '/') {
      p = s + 2;
    } else if (s[1] == '.' && (s[2] == '/' || s[2] == '\0')) {
      n = n->parent_;
      if (!n) return nullptr;
      p = s + 2;
      // For "../../enemy[2]/gun" the first ".." leaves p at "/../enemy[2]/gun"; this loop climbs
      // once more and leaves "/enemy[2]/gun", whose slash is then skipped. Testing p[3] keeps a
      // name that merely starts with two dots from counting as a climb.
      while (p[0] == '/' && p[1] == '.' && p[2] == '.' && (p[3] == '/' || p[3] == '\0')) {
        n = n->parent_;
        if (!n) return nullptr;
        p += 3;
      }
      if (*p == '/') ++p;
    }
  }
  if (!*p) return n;
  while (p < end) {
    const char* open = nullptr;
    const char* close = nullptr;
    const char* q = p;
    // Finds the end of one step. In "enemy[2]/gun" the scan stops at the slash with open and close
    // on the brackets, giving name enemy and uid 2. A slash inside brackets that are still open
    // does not end the step.
    for (; q < end && *q; ++q) {
      if (*q == '[') {
        open = q;
        close = nullptr;
      } else if (*q == ']') {
        if (!open) {
          zuLogError("<zuNode::getNode()> ノードパスの構文が不正（名前に角括弧が含まれる） <%s>", text);
          return nullptr;
        }
        close = q;
      } else if (*q == '/' && (!open || close)) {
        break;
      }
    }
    if (open && !close) {
      zuLogError("<zuNode::getNode()> ノードパスの構文が不正（角括弧が閉じていない） <%s>", text);
      return nullptr;
    }
    const char* nameEnd = open ? open : q;
    const zuKey name(nameEnd > p ? p : nullptr, size_t(nameEnd - p));
    zuKey uid;
    // Empty brackets, as in "enemy[]", leave uid untouched, the same as writing no brackets.
    if (open && close > open + 1) uid = zuKey(open + 1, size_t(close - open - 1));
    n = n->getNode(zuKey::fromHash(name.hash), zuKey::fromHash(uid.hash));
    if (!n) return nullptr;
    p = q;
    // A trailing slash is accepted, so "a/" resolves to a. If the step ended at the ':' of a piece
    // path, p is now past end and the loop stops.
    if (*p) ++p;
    if (!*p) return n;
  }
  return n;
}

zuNode* zuNode::getNodeByPath(const char* text) {
  if (!text) return nullptr;
  return resolvePath(this, text, text + std::strlen(text));
}

zuPiece* zuNode::getPiece(const zuKey& name) const {
  for (zuPiece* p = piece_.get(); p; p = p->next())
    if (p->name().hash() == name.hash) return p;
  return nullptr;
}

// Everything after the first colon is the piece name: "/body:hud" finds hud on body, and ":hud"
// finds it on this node. Text without a colon gives null.
zuPiece* zuNode::getPieceByPath(const char* text) {
  if (!text) return nullptr;
  const char* colon = std::strchr(text, ':');
  if (!colon) return nullptr;
  zuNode* n = resolvePath(this, text, colon);
  if (!n) return nullptr;
  return n->getPiece(zuKey(colon + 1));
}

// An unknown type name gives null. Otherwise the first piece in list order that zuIsKindOf accepts
// is returned.
zuPiece* zuNode::getPieceByType(const zuKey& typeName) const {
  const TypeInfo* info = TypeInfo::find(typeName);
  if (!info) return nullptr;
  for (zuPiece* p = piece_.get(); p; p = p->next())
    if (zuIsKindOf(p, info)) return p;
  return nullptr;
}

// Reads "node path:piece.property.property". For "arm:grip.owner.name" it resolves node arm, takes
// its piece grip, reads owner to reach a matter, and returns that matter's name. Without a colon
// the search starts on this node, and a step that leads nowhere gives an empty value.
zuPackVar zuNode::getPropertyByPath(const char* text) {
  if (!text) return zuPackVar();
  zuMatter* m = this;
  zuGrab<zuMatter> held;  // keeps a matter resolved from a value alive while it is read
  const char* s = text;
  if (const char* colon = std::strchr(s, ':')) {
    zuNode* n = resolvePath(this, s, colon);
    if (!n) return zuPackVar();
    m = n;
    s = colon + 1;
  }
  if (const char* dot = std::strchr(s, '.')) {
    // The word before the first dot is a piece name, not a property, so "parent.name" looks for a
    // piece called parent. The cast holds because m is this node or one from resolvePath.
    zuPiece* piece = static_cast<zuNode*>(m)->getPiece(zuKey(s, size_t(dot - s)));
    if (!piece) return zuPackVar();
    m = piece;
    s = dot + 1;
  }
  while (const char* dot = std::strchr(s, '.')) {
    const zuPackVar v = m->getProperty(zuKey(s, size_t(dot - s)));
    // Intermediate values may be a debug form or a MATTER property's reference dictionary.
    zuGrab<zuMatter> next = zuMatter::fromPackVar(v);
    if (!next && zuMatter::fromPack(v, &next) != 0) next.reset();
    if (!next) return zuPackVar();
    held = std::move(next);
    m = held.get();
    s = dot + 1;
  }
  return m->getProperty(zuKey(s));
}

// ---- Reflected properties ---------------------------------------------------------------------

namespace {

zuNode* asNode(zuMatter* m) { return zuMatter::cast<zuNode>(m); }

zuPackVar refList(const std::vector<zuMatter*>& items) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.beginList();
    for (zuMatter* m : items) zuWriteMatterRef(w, m);
    w.end();
  });
}

zuPackVar nameGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuNode* n = asNode(m);
  return n ? zuInternedValue(n->name()) : zuPackVar();
}
void nameSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& v) {
  // A refused name leaves the old one in place; setName's result is not passed on.
  if (zuNode* n = asNode(m)) n->setName(zuInternedString(v.toString()));
}
zuPackVar uidGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuNode* n = asNode(m);
  return n ? zuInternedValue(n->uid()) : zuPackVar();
}
void uidSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuNode* n = asNode(m)) n->setUid(zuInternedString(v.toString()));
}
zuPackVar pathGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuNode* n = asNode(m);
  if (!n) return zuPackVar();
  const zuInternedString path = n->path();
  // The path is a local built for this call, unlike the stored name, so it is written out instead
  // of going through zuInternedValue.
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeString(path.str()); });
}
zuPackVar parentGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuNode* n = asNode(m);
  return n ? zuMatterRefValue(n->parent()) : zuPackVar();
}
void parentSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuNode* n = asNode(m);
  if (!n) return;
  zuGrab<zuMatter> target;
  const int rc = zuMatter::fromPack(v, &target);
  // A refused address leaves the parent unchanged. Other failures, and a matter that is not a
  // node, end in setParent(nullptr) below and detach the node.
  if (rc == zuMatter::kRefusedAddress) {
    zuLogWarn("<zuNode.parent> refused a reference to an address that is no live matter");
    return;
  }
  n->setParent(rc == 0 ? zuMatter::cast<zuNode>(target.get()) : nullptr);
}
zuPackVar childrenGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuNode* n = asNode(m);
  if (!n) return zuPackVar();
  std::vector<zuMatter*> items;
  for (zuNode* c = n->firstChild(); c; c = c->nextSibling()) items.push_back(c);
  return refList(items);
}
zuPackVar allChildrenGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuNode* n = asNode(m);
  if (!n) return zuPackVar();
  std::vector<zuMatter*> items;
  zuTraverser walk(n);
  while (zuNode* c = walk.next()) items.push_back(c);
  return refList(items);
}
zuPackVar piecesGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuNode* n = asNode(m);
  if (!n) return zuPackVar();
  std::vector<zuMatter*> items;
  for (zuPiece* p = n->firstPiece(); p; p = p->next()) items.push_back(p);
  return refList(items);
}

zuKey argKey(const zuPackVar& arg) { return zuKey(arg.toString()); }

zuPackVar getNodeMethod(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& arg) {
  zuNode* n = asNode(m);
  return n ? zuMatterRefValue(n->getNode(argKey(arg))) : zuPackVar();
}
zuPackVar getNodeByPathMethod(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& arg) {
  zuNode* n = asNode(m);
  return n ? zuMatterRefValue(n->getNodeByPath(arg.toString())) : zuPackVar();
}
zuPackVar getPieceMethod(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& arg) {
  zuNode* n = asNode(m);
  return n ? zuMatterRefValue(n->getPiece(argKey(arg))) : zuPackVar();
}
zuPackVar getPieceByPathMethod(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& arg) {
  zuNode* n = asNode(m);
  return n ? zuMatterRefValue(n->getPieceByPath(arg.toString())) : zuPackVar();
}
zuPackVar getPieceByTypeNameMethod(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& arg) {
  zuNode* n = asNode(m);
  return n ? zuMatterRefValue(n->getPieceByType(argKey(arg))) : zuPackVar();
}

}  // namespace

// Entries with a null setter are read-only. The last five use the method constructor and are
// reached through a call with one argument.
void zuNode::registerProperties(zuPropertyTable* table) {
  table->add(zuPropertyDescriptor("name", zuPropertyType::STRING, nameGetter, nameSetter));
  table->add(zuPropertyDescriptor("uid", zuPropertyType::STRING, uidGetter, uidSetter));
  table->add(zuPropertyDescriptor("path", zuPropertyType::STRING, pathGetter, nullptr));
  table->add(zuPropertyDescriptor("parent", zuPropertyType::MATTER, parentGetter, parentSetter));
  table->add(zuPropertyDescriptor("children", zuPropertyType::MATTER, childrenGetter, nullptr));
  table->add(zuPropertyDescriptor("allchildren", zuPropertyType::MATTER, allChildrenGetter, nullptr));
  table->add(zuPropertyDescriptor("pieces", zuPropertyType::MATTER, piecesGetter, nullptr));
  table->add(zuPropertyDescriptor("getNode", getNodeMethod));
  table->add(zuPropertyDescriptor("getNodeByPath", getNodeByPathMethod));
  table->add(zuPropertyDescriptor("getPiece", getPieceMethod));
  table->add(zuPropertyDescriptor("getPieceByPath", getPieceByPathMethod));
  table->add(zuPropertyDescriptor("getPieceByTypeName", getPieceByTypeNameMethod));
}

}  // namespace zu::sg
