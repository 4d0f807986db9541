#pragma once

// The marker an actor's node carries for each of its model's meshes that plays a geometry cache: it
// shows the cache in the scene graph under the name "geometryCache" and is counted in the scene's
// statistics. It has no properties and no behaviour; the mesh and the geometry-cache manager own and
// drive the cache, which the piece never touches.

#include "zu/sg/node.h"
#include "zu/sg/piece.h"

namespace zu::gfx::scene {
class zuGeometryCachePlayer;
}

namespace zu::amf {

class zuGeometryCachePiece : public zu::sg::zuMatterTrait<zuGeometryCachePiece, zu::sg::zuPiece> {
public:
  zuGeometryCachePiece();

  static zuGrab<zuGeometryCachePiece> create();
  // Makes a piece for the cache and puts it at the head of the node's pieces; the node holds the only
  // reference. The piece is returned borrowed.
  static zuGeometryCachePiece* attach(zu::sg::zuNode* node, zu::gfx::scene::zuGeometryCachePlayer* cache);

  zu::gfx::scene::zuGeometryCachePlayer* geometryCache() const { return geometryCache_; }

private:
  zu::gfx::scene::zuGeometryCachePlayer* geometryCache_ = nullptr;   // not owned
};

}  // namespace zu::amf
