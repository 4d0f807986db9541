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
