// The mesh's world box, as the bounding-box collector gathers it.

#include "zu/gfx/mesh.h"

namespace zu::gfx::scene {

bool zuMesh::cameraInsideBounds_(const float*) const { return false; }

}  // namespace zu::gfx::scene
