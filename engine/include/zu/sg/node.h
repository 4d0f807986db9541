#pragma once

// The element of the scene-graph tree: name and optional uid, one parent (no reference), a counted
// list of children and a counted list of pieces.

#include "zu/foundation/internedstring.h"
#include "zu/sg/matter.h"
#include "zu/sg/piece.h"

namespace zu::sg {

class zuRootPiece;

class zuNode : public zuMatterTrait<zuNode, zuMatter> {
public:
  enum : uint32_t { kActive = 0x1, kVisible = 0x2 };

  zuNode();
  ~zuNode() override;
  static zuGrab<zuNode> create();

  void dump(zuPackWriter& writer, int depth) override;
  // Tears the subtree down: leaves the parent (which is told), destroys children and pieces that
  // nobody else holds, drops name and uid.
  void destroy();

  // Refused (logged, value kept) when the text holds one of "[]/.:\|". Null clears.
  bool setName(const zuInternedString& name);
  bool setUid(const zuInternedString& uid);
  const zuInternedString& name() const { return name_; }
  const zuInternedString& uid() const { return uid_; }

  // Moves the node to the head (or tail) of the new parent's children, or detaches it (null).
  // Refused (logged, false) when the new parent is the node itself or one of its descendants.
  bool setParent(zuNode* parent, bool atTail = false);
  zuNode* parent() const { return parent_; }
  zuNode* firstChild() const { return child_.get(); }
  zuNode* nextSibling() const { return next_.get(); }
  zuPiece* firstPiece() const { return piece_.get(); }
  // The first root piece on the parent, else on the grand-parent and so on; never the node's own.
  zuRootPiece* findRootPiece() const;

  uint32_t flags() const { return flags_; }
  bool isActive() const { return flags_ & kActive; }
  void setActive(bool on) { flags_ = on ? (flags_ | kActive) : (flags_ & ~kActive); }
  bool isVisible() const { return flags_ & kVisible; }
  void setVisible(bool on) { flags_ = on ? (flags_ | kVisible) : (flags_ & ~kVisible); }
  bool activeInHierarchy() const;
  bool visibleInHierarchy() const;

  template <class T>
  T* getPiece() const {
    for (zuPiece* p = piece_.get(); p; p = p->next())
      if (T* t = zuMatter::cast<T>(p)) return t;
    return nullptr;
  }

  // Paths and lookup.
  zuInternedString path() const;
  static zuNode* resolvePath(zuNode* start, const char* text, const char* end);
  zuNode* getNodeByPath(const char* text);
  zuNode* getNode(const zuKey& name, const zuKey& uid = zuKey()) const;
  zuPiece* getPiece(const zuKey& name) const;
  zuPiece* getPieceByPath(const char* text);
  zuPiece* getPieceByType(const zuKey& typeName) const;
  zuPackVar getPropertyByPath(const char* text);
  zuNode* top();

  static void registerProperties(zuPropertyTable* table);

private:
  friend class zuPiece;
  bool setNameField_(zuInternedString& field, const zuInternedString& value, bool isUid);

  zuInternedString name_;
  zuInternedString uid_;
  zuNode* parent_ = nullptr;
  zuGrab<zuNode> next_;
  zuGrab<zuNode> child_;
  zuGrab<zuPiece> piece_;
  uint32_t flags_ = kActive | kVisible;
};

}  // namespace zu::sg
