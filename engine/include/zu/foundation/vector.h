#pragma once

// Small maths value types of the engine's interfaces: a four-component vector, a three-component
// vector and an angle in radians. Matrices are zu::sg::zuMatrix (rows of four floats, points as
// row vectors, translation in row 3).

struct zuVector {
  float x, y, z, w;
};

struct zuVector3 {
  float x, y, z;
};

struct zuRadian {
  float value;
};

// An axis-aligned box: its minimum and maximum corners (w is 1 in both).
struct zuAABB {
  zuVector min, max;

  // The box nothing has grown yet (min above max), so that any point grows it correctly.
  static const zuAABB& empty() {
    static const zuAABB box{{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 1.0f},
                            {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 1.0f}};
    return box;
  }
};
