// What a mesh asks of its geometry cache. Until a geometry-cache manager exists a mesh whose element
// names a cache is not set up (its manager is what streams the cache's vertices).

#include "zu/foundation/log.h"
#include "zu/gfx/mesh.h"

namespace zu::gfx::scene {

bool zuMesh::openGeometryCache_(zuDevice*, const char*) {
  zuLogError("ジオメトリキャッシュをサポートしていません");
  return false;
}

void zuMesh::releaseGeometryCache_() { geometryCache_ = nullptr; }

bool zuMesh::geometryCacheHalf_() const { return false; }

uint32_t zuMesh::geometryCacheStride_() const { return 0; }

int32_t zuMesh::getGeometryCacheStatus() const {
  zuLogDebug("<zuMesh::getGeometryCacheStatus> geometryCache_ == nullptr");
  return 1;
}

void zuMesh::setGeometryCacheStatus(int32_t) { zuLogDebug("<zuMesh::setGeometryCacheStatus> geometryCache_ == nullptr"); }

void zuMesh::setGeometryCacheVisible(bool) {}

uint32_t zuMesh::geometryCacheIndexCount_() const { return 0; }

zuBuffer* zuMesh::geometryCacheVertexBuffer_() const { return nullptr; }

void zuMesh::drawGeometryCache_(zuRenderArgument&) { transformDirty_ = false; }

}  // namespace zu::gfx::scene
