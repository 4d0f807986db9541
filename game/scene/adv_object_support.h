#pragma once

#include <new>
#include <utility>

#include "game/scene/draw/adv_geometry.h"
#include "game/script/adv_types.h"

namespace brisk::game {

// Handles of the scene's counted objects (scene objects, drawers, effects, emitters ...): a plain
// pointer that owns one reference. The objects carry an atomic count (AdvCounted); the release that
// brings it to zero destroys the object on the releasing thread.

// A new object holding one reference; null when it could not be allocated.
template <typename T, typename... Args>
T* makeHandle(Args&&... args) {
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  if (object) object->grab();
  return object;
}

// Drops the handle's reference (nothing for null); the handle is null afterwards.
template <typename T>
void releaseHandle(T*& handle) {
  if (handle) std::exchange(handle, nullptr)->release();
}

// The target shares the source's object; nothing happens when both hold the same one.
template <typename T>
void assignHandle(T*& target, T* source) {
  if (target == source) return;
  if (source) source->grab();
  releaseHandle(target);
  target = source;
}

// The target takes the source's reference; the source is null afterwards.
template <typename T>
void moveHandle(T*& target, T*& source) {
  T* taken = std::exchange(source, nullptr);
  releaseHandle(target);
  target = taken;
}

// The y of the cubic timing segment p0, p1, p2, p3 (x the input axis, y the output) at x, found by
// interpolating between 40 samples of the curve's parameter. An x before the segment gives p0's y, one
// after it p3's y; a curve that turns back so that no sample pair brackets x gives 0.
float evaluateBezierSegment(const AdvVec2& p0, const AdvVec2& p1, const AdvVec2& p2, const AdvVec2& p3, float x);

// m with a rotation by the angle (radians) about the axis acting before it. A zero axis names no
// rotation: m comes back unchanged.
AdvMat4 rotateMatrix(const AdvMat4& m, float angle, const AdvVec3& axis);

}  // namespace brisk::game
