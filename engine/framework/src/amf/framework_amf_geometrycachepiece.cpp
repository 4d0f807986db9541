/*
 * Gives a node a piece named "geometryCache" that refers to a geometry cache player; attach() sets
 * the player before the owner and returns a pointer without a count.
 */
#include "zu/amf/geometrycachepiece.h"

namespace zu::amf {

zuGeometryCachePiece::zuGeometryCachePiece() { setName(zuInternedString("geometryCache")); }

zuGrab<zuGeometryCachePiece> zuGeometryCachePiece::create() {
  return zuGrab<zuGeometryCachePiece>(new zuGeometryCachePiece());
}

zuGeometryCachePiece* zuGeometryCachePiece::attach(zu::sg::zuNode* node, zu::gfx::scene::zuGeometryCachePlayer* cache) {
  zuGrab<zuGeometryCachePiece> piece = create();
  piece->geometryCache_ = cache;
  piece->setOwner(node, false);
  return piece.get();
}

}  // namespace zu::amf
