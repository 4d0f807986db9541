/*
 * Links a piece into the list of the node that owns it, and gives it a name, a path and reflected
 * properties. The owner's list holds the references, through piece_ and then next_, while owner_
 * points back. setOwner does all relinking and reports changes to the root piece above the node;
 * destroy and the owner property both go through it.
 */
#include "zu/sg/piece.h"

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/rootpiece.h"

namespace zu::sg {

zuPiece::zuPiece() {
  ensurePropertyTable<zuPiece>();
  name_ = zuInternedString("piece");
}

zuPiece::~zuPiece() {
  // The piece must have left its owner by now, through setOwner(nullptr), destroy() or the owner's
  // own destroy().
  zuASSERT(!owner_);
  next_.reset();
  name_ = zuInternedString();
}

void zuPiece::destroy() {
  // The owner's list may hold the last reference, and name_ is still written after the piece has
  // left it.
  zuGrab<zuPiece> keep;
  if (owner_) {
    keep = this;
    setOwner(nullptr);
  }
  name_ = zuInternedString();
}

// Detaches from the old owner, then joins the new one if there is one. Passing the current owner
// moves the piece to the head or tail of the same list and reports the change twice.
void zuPiece::setOwner(zuNode* owner, bool atTail) {
  zuGrab<zuPiece> keep(this);
  if (zuNode* old = owner_) {
    zuGrab<zuPiece>* link = &old->piece_;
    while (*link && link->get() != this) link = &(*link)->next_;
    if (*link) {
      zuGrab<zuPiece> after = next_;
      *link = after;  // the link drops its reference on this piece
      next_.reset();
    } else {
      zuAssertionFailure("!\"【実装バグ】既存オーナーに自分自身が含まれていない\"", __FILE__, __LINE__);
    }
    // The list no longer contains the piece at this point, though owner_ still names the old node.
    // The lookup starts at that node's parent, so a root piece on the node itself is not told.
    if (zuRootPiece* root = old->findRootPiece()) root->onPiecesChanged(old);
    owner_ = nullptr;
  }
  if (owner) {
    owner_ = owner;
    if (atTail) {
      zuGrab<zuPiece>* link = &owner->piece_;
      while (*link) link = &(*link)->next_;
      *link = this;
    } else {
      next_ = owner->piece_;
      owner->piece_ = this;
    }
    // Reported after linking, so that the root piece finds the new piece in the owner's list.
    if (zuRootPiece* root = owner->findRootPiece()) root->onPiecesChanged(owner);
  }
}

// Piece hud on node body below the top gives "/body:hud", a form that getPieceByPath can read
// back.
zuInternedString zuPiece::path() const {
  zuInternedString parts[2] = {owner_ ? owner_->path() : zuInternedString(), name_};
  return zuInternedString::join(":", parts, 2);
}

void zuPiece::dump(zuPackWriter& writer, int depth) {
  zuMatter::dump(writer, depth);
  writer.writeKey(zuKey("name"));
  writer.writeString(name_.str());
  if (!owner_) return;
  writer.writeKey(zuKey("path"));
  writer.writeString(path().str());
  writer.writeKey(zuKey("owner"));
  writer.writePackVar(zuMatter::dumpToPack(owner_, 0));
}

namespace {

zuPiece* asPiece(zuMatter* m) { return zuMatter::cast<zuPiece>(m); }

zuPackVar pieceNameGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuPiece* p = asPiece(m);
  // Valid while the piece keeps the name.
  return p ? zuInternedValue(p->name()) : zuPackVar();
}
void pieceNameSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuPiece* p = asPiece(m)) p->setName(zuInternedString(v.toString()));
}
zuPackVar piecePathGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuPiece* p = asPiece(m);
  if (!p) return zuPackVar();
  const zuInternedString path = p->path();
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeString(path.str()); });
}
zuPackVar ownerGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuPiece* p = asPiece(m);
  return p ? zuMatterRefValue(p->owner()) : zuPackVar();
}
void ownerSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuPiece* p = asPiece(m);
  if (!p) return;
  zuGrab<zuMatter> target;
  const int rc = zuMatter::fromPack(v, &target);
  // The owner stays as it was for a refused address. Other failures, or a matter that is not a
  // node, detach the piece.
  if (rc == zuMatter::kRefusedAddress) {
    zuLogWarn("<zuPiece.owner> refused a reference to an address that is no live matter");
    return;
  }
  p->setOwner(rc == 0 ? zuMatter::cast<zuNode>(target.get()) : nullptr);
}

}  // namespace

void zuPiece::registerProperties(zuPropertyTable* table) {
  zuPropertyDescriptor name("name", zuPropertyType::STRING, pieceNameGetter, pieceNameSetter);
  // HIDDEN has to be set before add(), which would otherwise give this string property a default
  // editor.
  name.flags |= zuPropertyFlags::HIDDEN;
  table->add(name);
  zuPropertyDescriptor path("path", zuPropertyType::STRING, piecePathGetter, nullptr);
  path.flags |= zuPropertyFlags::HIDDEN;
  table->add(path);
  table->add(zuPropertyDescriptor("owner", zuPropertyType::MATTER, ownerGetter, ownerSetter));
}

}  // namespace zu::sg
