#pragma once

// The prefab piece: marks a node as the root of an instance of a prefab that a connected tool placed
// in the running scene. It records the prefab's name ("filename") and the text given with it
// ("source"), both read-only as properties, and the set of parameters changed since ("modified"),
// which property writes only add to. The runtime reads no prefab files; the tool builds the nodes
// through the debug interface and uses the recorded set to tell its overrides from prefab values.

#include <set>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/reference.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"

namespace zu::amf {

class zuPrefabPiece : public zu::sg::zuMatterTrait<zuPrefabPiece, zu::sg::zuPiece> {
public:
  zuPrefabPiece();
  ~zuPrefabPiece() override;

  static zuGrab<zuPrefabPiece> create();
  // The node's first prefab piece; without one, a new one at the head of the node's pieces (the
  // node holds it; returned borrowed). Null without a node.
  static zuPrefabPiece* findOrCreate(zu::sg::zuNode* node);

  const zuInternedString& filename() const { return filename_; }
  const zuInternedString& source() const { return source_; }
  void setFilename(const zuInternedString& text) { filename_ = text; }
  void setSource(const zuInternedString& text) { source_ = text; }

  // Adds the text unless it is null or already there.
  void addModified(const zuInternedString& text);
  void clearModified() { modified_.clear(); }

  // Byte-wise order, a text that is the start of another first.
  struct TextOrder {
    bool operator()(const zuInternedString& a, const zuInternedString& b) const;
  };
  const std::set<zuInternedString, TextOrder>& modified() const { return modified_; }

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  zuInternedString filename_;
  zuInternedString source_;
  std::set<zuInternedString, TextOrder> modified_;
};

}  // namespace zu::amf
