#pragma once

// Gathers the boxes of drawn meshes, each with the matrix that places it, and reduces them to one
// axis-aligned box around them all. No lock: a collector is used by one thread at a time.

#include <vector>

#include "zu/foundation/vector.h"
#include "zu/sg/transformpiece.h"

namespace zu::gfx::scene {

class zuAABBCollector {
public:
  struct Entry {
    zu::sg::zuMatrix matrix;   // places the box in the world
    zuAABB box;                // in the mesh's own space
  };

  // (-1, -1, -1) to (1, 1, 1): the result of a collector that holds no box.
  static const zuAABB& defaultUnitBox();

  zuAABBCollector();
  ~zuAABBCollector();

  // Drops the entries (keeping their storage); the result is the unit box again.
  void clear();
  void add(const zuAABB& box, const zu::sg::zuMatrix& matrix);
  // The result becomes the union of every entry's placed box (the unit box without entries).
  void compute();
  // The box around the eight placed corners.
  static zuAABB transformAABB(const zuAABB& box, const zu::sg::zuMatrix& matrix);

  const zuAABB& result() const { return result_; }
  const std::vector<Entry>& entries() const { return entries_; }

private:
  zuAABB result_;
  std::vector<Entry> entries_;
};

}  // namespace zu::gfx::scene
