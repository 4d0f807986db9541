/*
 * Records on a scene node which prefab it stands for and which texts are marked as modified.
 * findOrCreate gives a node its piece, and the property table publishes the filename, the source
 * and the modified list. Only the list can be written through the table, and writing adds to it.
 * Its entries are ordered by TextOrder.
 */
#include "zu/amf/prefabpiece.h"

#include <cstring>

#include "zu/pack/packwriter.h"

namespace zu::amf {

using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;

zuPrefabPiece::zuPrefabPiece() {
  ensurePropertyTable<zuPrefabPiece>();
  setName(zuInternedString("prefab"));
}

zuPrefabPiece::~zuPrefabPiece() {
  modified_.clear();
  source_ = zuInternedString();
  filename_ = zuInternedString();
}

zuGrab<zuPrefabPiece> zuPrefabPiece::create() { return zuGrab<zuPrefabPiece>(new zuPrefabPiece()); }

zuPrefabPiece* zuPrefabPiece::findOrCreate(zu::sg::zuNode* node) {
  if (!node) return nullptr;
  // Searching first keeps repeated calls from giving the node a second prefab piece; the first one
  // found wins.
  for (zu::sg::zuPiece* p = node->firstPiece(); p; p = p->next())
    if (zuPrefabPiece* prefab = zuMatter::cast<zuPrefabPiece>(p)) return prefab;
  zuGrab<zuPrefabPiece> piece = create();
  piece->setOwner(node, false);
  return piece.get();
}

// Compares the characters and not the interned handles, so the order depends on the text alone.
// Null counts as empty, which keeps strcmp from receiving a null pointer.
bool zuPrefabPiece::TextOrder::operator()(const zuInternedString& a, const zuInternedString& b) const {
  const char* x = a.str() ? a.str() : "";
  const char* y = b.str() ? b.str() : "";
  return std::strcmp(x, y) < 0;
}

void zuPrefabPiece::addModified(const zuInternedString& text) {
  if (text.str() && *text.str()) modified_.insert(text);
}

namespace {

zuPackVar textValue(const zuInternedString& text) {
  const char* s = text.str() ? text.str() : "";
  return zuPackVar::fromWriter([s](zuPackWriter& w) { w.writeString(s); });
}

zuPackVar filenameGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuPrefabPiece* p = zuMatter::cast<zuPrefabPiece>(m);
  return p ? textValue(p->filename()) : zuPackVar();
}

zuPackVar sourceGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuPrefabPiece* p = zuMatter::cast<zuPrefabPiece>(m);
  return p ? textValue(p->source()) : zuPackVar();
}

zuPackVar modifiedGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuPrefabPiece* p = zuMatter::cast<zuPrefabPiece>(m);
  if (!p) return zuPackVar();
  return zuPackVar::fromWriter([p](zuPackWriter& w) {
    w.beginList();
    // Written without the null fallback of textValue, because addModified turns away null and
    // empty texts.
    for (const zuInternedString& text : p->modified()) w.writeString(text.str());
    w.end();
  });
}

// Every element that is a text of at least one character is added; nothing is ever removed.
void modifiedSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& value) {
  zuPrefabPiece* p = zuMatter::cast<zuPrefabPiece>(m);
  if (!p || !(value.isList() || value.isArray())) return;
  // Merges into what is there: with "a" held, setting the list "b", "" leaves "a" and "b".
  for (zuPackVar it = value.begin(); it.isok(); ++it) {
    const char* text = it.toString(nullptr);
    if (text && *text) p->addModified(zuInternedString(text));
  }
}

}  // namespace

void zuPrefabPiece::registerProperties(zu::sg::zuPropertyTable* table) {
  // The filename and source are registered without a setter, so the table offers them for reading
  // only.
  table->add(zuPropertyDescriptor("filename", filenameGetter, nullptr));
  table->add(zuPropertyDescriptor("source", sourceGetter, nullptr));
  table->add(zuPropertyDescriptor("modified", modifiedGetter, modifiedSetter));
}

}  // namespace zu::amf
