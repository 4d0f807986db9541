// What a mesh asks of its geometry cache: its manager opens and destroys it, its player's buffers are
// what the mesh draws, its clock is what the status property reads and writes.

#include "zu/foundation/log.h"
#include "zu/foundation/singleton.h"
#include "zu/gfx/geometrycache.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/drawcontext.h"

namespace zu::gfx::scene {

bool zuMesh::openGeometryCache_(zuDevice*, const char* path) {
  zuGeometryCacheManager* manager = zuStonPtr<zuGeometryCacheManager>().get();
  if (!manager) {
    zuLogError("ジオメトリキャッシュをサポートしていません");
    return false;
  }
  // The mesh keeps the manager's pointer and hands it back in releaseGeometryCache_. If this fails
  // it stays null, and the accessors below then answer false, 0 or null.
  geometryCache_ = manager->createGeometryCache(path);
  if (!geometryCache_) {
    zuLogError("ジオメトリキャッシュが読み込めませんでした %s", path);
    return false;
  }
  return true;
}

void zuMesh::releaseGeometryCache_() {
  if (geometryCache_)
    if (zuGeometryCacheManager* manager = zuStonPtr<zuGeometryCacheManager>().get())
      manager->destroyGeometryCache(geometryCache_);
  // Cleared even when the manager is already gone, so a second release does nothing.
  geometryCache_ = nullptr;
}

bool zuMesh::geometryCacheHalf_() const { return geometryCache_ && geometryCache_->smallVertices(); }

uint32_t zuMesh::geometryCacheStride_() const { return geometryCache_ ? geometryCache_->vertexStride() : 0; }

uint32_t zuMesh::geometryCacheIndexCount_() const { return geometryCache_ ? geometryCache_->indexCount() : 0; }

zuBuffer* zuMesh::geometryCacheVertexBuffer_() const { return geometryCache_ ? geometryCache_->vertexBuffer() : nullptr; }

// geometryCache_ must be set before this call, since it is used here without a test. An index
// count of 0 still binds both buffers and clears transformDirty_, but draws nothing and adds
// nothing to the totals.
void zuMesh::drawGeometryCache_(zuDrawContext& arg) {
  zuGeometryCachePlayer* cache = geometryCache_;
  arg.context->bindIndexBuffer(cache->indexBuffer(), zvkFormat::R32_UINT, 0);
  arg.context->bindVertexBuffer(0, cache->vertexBuffer(), 0);
  if (cache->indexCount() != 0) {
    arg.context->drawIndexed(cache->indexCount(), 0, 0);
    arg.totalIndices += cache->indexCount();
  }
  transformDirty_ = false;
}

int32_t zuMesh::getGeometryCacheStatus() const {
  if (!geometryCache_) {
    zuLogDebug("<zuMesh::getGeometryCacheStatus> geometryCache_ == nullptr");
    return 1;
  }
  // Every state other than playing reads as 1, the same answer as having no cache.
  return geometryCache_->state() == zuGeometryCachePlayer::STATE_PLAYING ? 0 : 1;
}

void zuMesh::setGeometryCacheStatus(int32_t status) {
  if (!geometryCache_) {
    zuLogDebug("<zuMesh::setGeometryCacheStatus> geometryCache_ == nullptr");
    return;
  }
  switch (status) {
  case 0: geometryCache_->setState(zuGeometryCachePlayer::STATE_PLAYING); break;
  case 1: geometryCache_->setState(zuGeometryCachePlayer::STATE_STOPPED); break;
  case 2:
    // Rewinds to the start frame before playing. fps is widened to 64 bits first so that the
    // product does not overflow 32 bits, and the fraction is dropped: fps 30 with start 5000 gives
    // 150000 / 60000 = 2.
    geometryCache_->setCurrentFrame(int32_t(int64_t(geometryCache_->fps()) * geometryCache_->start() / 60000));
    geometryCache_->setRestart(true);
    geometryCache_->setState(zuGeometryCachePlayer::STATE_PLAYING);
    break;
  // Any other status leaves the player as it was.
  default: break;
  }
}

void zuMesh::setGeometryCacheVisible(bool visible) {
  if (geometryCache_) geometryCache_->setActive(visible);
}

}  // namespace zu::gfx::scene
