// The deferred pass's registry of render paths. Path 0 (id 0) is made by initialize and stays for the
// pass's life: the motion-blur task is built on its velocity map at every set-up and resize, so
// removing it is refused. Added paths get ids from an atomic counter, never reused, and take the
// first empty entry of the table (a removed path leaves one); the current path is an entry index.

#include <algorithm>

#include "zu/foundation/log.h"
#include "zu/gfx/pbrrenderingpass.h"

int32_t zuPBRRenderingPass::addRenderPath(zuDevice* device, bool ssrEnabled, bool velocityEnabled) {
  const int32_t id = renderPathIdCounter_.fetch_add(1) + 1;
  auto path = std::make_unique<zuPBRRenderPath>(ssrEnabled, velocityEnabled, id);
  size_t index = 0;
  while (index < renderPaths_.size() && renderPaths_[index]) ++index;
  if (index < renderPaths_.size()) {
    renderPaths_[index] = std::move(path);
  } else {
    if (renderPaths_.size() == renderPaths_.capacity())
      renderPaths_.reserve(std::max<size_t>(8, 2 * renderPaths_.capacity()));
    renderPaths_.push_back(std::move(path));
  }
  setupRenderPathResources_(device, index);
  resetRenderPathDefaults_(index);
  return id;
}

bool zuPBRRenderingPass::removeRenderPath(int32_t id) {
  for (size_t i = 0; i < renderPaths_.size(); ++i) {
    std::unique_ptr<zuPBRRenderPath>& path = renderPaths_[i];
    if (!path || path->id_ != id) continue;
    if (i == 0) {
      zuLogError("<removeRenderPath> render path 0 stays for the pass's life and cannot be removed.");
      return false;
    }
    releaseRenderPathResources_(path.get());
    path.reset();
    return true;
  }
  zuLogError("<DEBUG_ASSERT> found");
  return false;
}

bool zuPBRRenderingPass::selectRenderPath(zuDevice* device, int32_t id) {
  for (size_t i = 0; i < renderPaths_.size(); ++i) {
    const zuPBRRenderPath* path = renderPaths_[i].get();
    if (!path || path->id_ != id) continue;
    currentRenderPath_ = int32_t(i);
    if (path->width_ != 0 && path->height_ != 0) setRenderSize(device, path->width_, path->height_);
    return true;
  }
  zuLogError("<DEBUG_ASSERT> false && \"設定した描画パスIDは存在しません\"");
  return false;
}
