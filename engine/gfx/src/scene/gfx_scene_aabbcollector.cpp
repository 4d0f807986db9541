/*
 * Collects boxes with their matrices and merges them into one axis-aligned box in the space the
 * matrices lead to. add only queues an entry; result_ changes when compute runs, which places each
 * box with transformAABB and widens a common box around it. With no entries the result is the box
 * from -1 to 1.
 */
#include "zu/gfx/aabbcollector.h"

#include <algorithm>

namespace zu::gfx::scene {

namespace {

void grow(zuAABB& box, float x, float y, float z) {
  box.min.x = std::min(box.min.x, x);
  box.min.y = std::min(box.min.y, y);
  box.min.z = std::min(box.min.z, z);
  box.max.x = std::max(box.max.x, x);
  box.max.y = std::max(box.max.y, y);
  box.max.z = std::max(box.max.z, z);
  box.min.w = box.max.w = 1.0f;
}

}  // namespace

const zuAABB& zuAABBCollector::defaultUnitBox() {
  static const zuAABB box{{-1.0f, -1.0f, -1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  return box;
}

zuAABBCollector::zuAABBCollector() : result_(defaultUnitBox()) { entries_.reserve(128); }

zuAABBCollector::~zuAABBCollector() { result_ = defaultUnitBox(); }

void zuAABBCollector::clear() {
  result_ = defaultUnitBox();
  entries_.clear();
}

void zuAABBCollector::add(const zuAABB& box, const zu::sg::zuMatrix& matrix) { entries_.push_back({matrix, box}); }

zuAABB zuAABBCollector::transformAABB(const zuAABB& box, const zu::sg::zuMatrix& m) {
  zuAABB out = zuAABB::empty();
  // Each bit of corner picks max over min for one axis: corner 5 (binary 101) is max x, min y, max
  // z. All eight are needed, because a rotation can make any of them the outermost.
  for (int corner = 0; corner < 8; ++corner) {
    const float x = corner & 1 ? box.max.x : box.min.x;
    const float y = corner & 2 ? box.max.y : box.min.y;
    const float z = corner & 4 ? box.max.z : box.min.z;
    // p x M with p = (x, y, z, 1): rows scaled by the coordinates, then the translation row.
    grow(out, x * m.at(0, 0) + y * m.at(1, 0) + z * m.at(2, 0) + m.at(3, 0),
         x * m.at(0, 1) + y * m.at(1, 1) + z * m.at(2, 1) + m.at(3, 1),
         x * m.at(0, 2) + y * m.at(1, 2) + z * m.at(2, 2) + m.at(3, 2));
  }
  return out;
}

void zuAABBCollector::compute() {
  if (entries_.empty()) {
    result_ = defaultUnitBox();
    return;
  }
  zuAABB merged = zuAABB::empty();
  for (const Entry& e : entries_) {
    const zuAABB placed = transformAABB(e.box, e.matrix);
    // Two opposite corners are enough here, since the placed box is already aligned to the axes.
    grow(merged, placed.min.x, placed.min.y, placed.min.z);
    grow(merged, placed.max.x, placed.max.y, placed.max.z);
  }
  result_ = merged;
}

}  // namespace zu::gfx::scene
