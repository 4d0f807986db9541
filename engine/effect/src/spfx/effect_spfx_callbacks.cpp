// The calls the kit makes back into the engine: collision queries answered by a physics ray cast,
// the scene's fog, sound cues, and whole-file reads.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/effect/src/spfx/effect_spfx_module.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/fs/fileprovider.h"
#include "zu/phy/world.h"

namespace zu::fx::spfx::detail {

namespace {

using sprite_particles::CollisionQuery;
using sprite_particles::CollisionResult;

// A hit moves towards the segment's start by this much when the surface faces that way, so a
// particle set on it is outside the body.
constexpr float kPushOut = 0.1f;

void writeHit(CollisionResult& record, const zuVector& start, const zuVector& end, const zuVector& point,
              const zuVector& normal) {
  // d points from the end of the segment back to its start, the direction in which a hit is pushed
  // out.
  float d[3] = {start.x - end.x, start.y - end.y, start.z - end.z};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A segment of zero length keeps d at zero instead of dividing by it.
  if (length > 0.0f)
    for (float& c : d) c /= length;
  float position[3] = {point.x, point.y, point.z};
  // For a segment from (0, 10, 0) to (0, 0, 0) hitting at (0, 4, 0) with normal (0, 1, 0), d is
  // (0, 1, 0), the dot product is 1 and the position becomes (0, 4.1, 0). A surface facing away
  // keeps the exact point.
  if (d[0] * normal.x + d[1] * normal.y + d[2] * normal.z > 0.0f)
    for (int i = 0; i < 3; ++i) position[i] += kPushOut * d[i];
  std::memcpy(record.position, position, sizeof(position));
  record.normal[0] = normal.x, record.normal[1] = normal.y, record.normal[2] = normal.z;
  record.state = CollisionResult::kAnswered;
  record.hit = 1;
}

}  // namespace

// Destroys the records handed out by collisionCallback, so their pointers must no longer be in use
// when this runs.
void clearCollisionResults() {
  ModuleState& m = module();
  std::lock_guard<std::mutex> hold(m.lock);
  m.collisions.clear();
}

CollisionResult* collisionCallback(const CollisionQuery& query, CollisionResult** result, CollisionResult**) {
  ModuleState& m = module();
  CollisionResult* record;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    // The lock covers only the insertion. The record is filled in afterwards through this pointer,
    // so the container has to keep its elements in place while other threads add more.
    record = &m.collisions.emplace_back();
  }
  if (result) *result = record;
  const zuVector start{query.start[0], query.start[1], query.start[2], 1.0f};
  const zuVector end{query.end[0], query.end[1], query.end[2], 1.0f};
  const float dx = start.x - end.x, dy = start.y - end.y, dz = start.z - end.z;
  // The record starts as an answered miss; only a reported hit changes it.
  record->state = CollisionResult::kAnswered;
  record->hit = 0;
  // A segment with practically no length has no direction to cast along and counts as a miss.
  if (dx * dx + dy * dy + dz * dz <= std::numeric_limits<float>::min()) return record;
  zuPhyRaycastParam ray;
  ray.from = start;
  ray.to = end;
  ray.group = -1;
  ray.mask = query.mask;
  // The lambda captures locals by reference, so it may only be called before zuPhyRaycast returns.
  // Should it be called more than once, the last hit stays.
  zuPhyRaycast(ray, [&](const zuPhyHitResult& hit) { writeHit(*record, start, end, hit.point, hit.normal); });
  return record;
}

void collisionNotice(void*) {}

void fogCallback(float output[4], const float centre[3], const float second[3], const float matrix[16]) {
  ModuleState& m = module();
  FogQuery query;
  {
    std::lock_guard<std::mutex> hold(m.fogLock);
    // Copied under the lock and called after its release, so a slow query doesn't block whoever
    // sets a new one.
    query = m.fogQuery;
  }
  if (!query || !output) return;
  // The query writes to a zeroed local, so components it leaves alone come out as 0. Without a
  // query, output isn't touched at all.
  float answer[4] = {};
  query(answer, centre, second, matrix);
  std::memcpy(output, answer, sizeof(answer));
}

int32_t playSoundCallback(void*, void*, void*, const char* soundName, int32_t value, const float* position) {
  if (PlaySoundProc procedure = module().playSound) procedure(soundName, value, position);
  return 0;
}

bool loadFileCallback(const char* path, void** bytes, uint32_t* size) {
  // Both outputs are cleared first, so each failure below leaves null and 0.
  if (bytes) *bytes = nullptr;
  if (size) *size = 0;
  zuMemoryBuffer::Handle file;
  if (path) zuFileProvider::open(file, path, 0, 16);
  if (!file || file->size() == 0) return false;
  // The caller gets its own copy, because the file's buffer may go away with the handle at the end
  // of this function. The block comes from zuMemoryAllocate and is the caller's to release.
  void* copy = zuMemoryAllocate(file->size(), 16);
  if (!copy) return false;
  std::memcpy(copy, file->data(), file->size());
  if (bytes) {
    *bytes = copy;
  } else {
    // With nowhere to store the pointer, the copy would leak. The call still succeeds and reports
    // the size.
    zuMemoryRelease(copy);
  }
  if (size) *size = file->size();
  return true;
}

bool loadEffectFileCallback(const char* name, void** bytes, uint32_t* size, const char* folder) {
  if (!name) return loadFileCallback(nullptr, bytes, size);
  char path[512];
  const int n = folder ? std::snprintf(path, sizeof(path), "%s/%s.%s.vfxt", folder, name, "desktop")
                       : std::snprintf(path, sizeof(path), "%s.%s.vfxt", name, "desktop");
  // snprintf returns the length the full text needs, so 512 or more means the path was cut off.
  // Passing null on clears the outputs and returns false rather than opening a file under a
  // shortened name.
  if (n < 0 || size_t(n) >= sizeof(path)) return loadFileCallback(nullptr, bytes, size);
  return loadFileCallback(path, bytes, size);
}

void* passFirstArgument(void* first, void*) { return first; }
void* ignoreThreeArguments(void*, void*, void*) { return nullptr; }
void* ignoreFourArguments(void*, void*, void*, void*) { return nullptr; }

}  // namespace zu::fx::spfx::detail
