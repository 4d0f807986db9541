// The mesh's box in the world, as the bounding-box collector gathers it.

#include "zu/gfx/aabbcollector.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/meshelement.h"

namespace zu::gfx::scene {

namespace {

// Tested against the node's render flags, so a mesh with no node never counts as a shadow caster.
constexpr uint32_t kBoundsShadowCast = 1u << 0;

bool boundsBlendedType(uint8_t t) { return t >= 1 && t <= 3; }

}  // namespace

// Adds at most one box, the element's local one, together with the matrix that places it; the
// collector combines them later. A missing node passes the visibility test but fails the shadow
// test, because its flags then read as 0.
void zuMesh::collectBounds(zuAABBCollector& collector, bool onlyVisible, bool onlyShadowCasters) const {
  if (onlyVisible && node_ && node_->alpha() <= 0.0f) return;
  if (!element_) return;
  zu::sg::zuMatrix w;
  getBoundsMatrix(w, false);
  if (onlyShadowCasters) {
    const uint32_t flags = node_ ? node_->renderFlags() : 0;
    if (!(flags & kBoundsShadowCast)) return;
    bool found = false;
    for (uint32_t i = 0; i < getMaterialCount() && !found; ++i) {
      const zuMaterialBase* m = getMaterial(i);
      if (!m) continue;
      const uint8_t kind = m->shaderType();
      // One material that is neither blended nor of a kind from refraction to colour only is
      // enough to make the whole mesh a caster.
      found = !boundsBlendedType(m->alphaBlendType()) && !(kind >= zuSHADER_REFRACTION && kind <= zuSHADER_COLOR_ONLY);
    }
    if (!found) return;
  }
  zuAABB box;
  for (int k = 0; k < 4; ++k) {
    (&box.min.x)[k] = element_->aabbMin()[k];
    (&box.max.x)[k] = element_->aabbMax()[k];
  }
  collector.add(box, w);
}

bool zuMesh::cameraInsideBounds_(const float* eye) const {
  zuAABBCollector collector;
  collectBounds(collector, true, false);
  // Nothing is collected for a fully transparent mesh or one without an element, and then the eye
  // counts as outside.
  if (collector.entries().empty()) return false;
  collector.compute();
  const zuAABB& box = collector.result();
  return eye[0] >= box.min.x && eye[0] <= box.max.x && eye[1] >= box.min.y && eye[1] <= box.max.y &&
         eye[2] >= box.min.z && eye[2] <= box.max.z;
}

}  // namespace zu::gfx::scene
