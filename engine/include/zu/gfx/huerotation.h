#pragma once

// The hue-rotation matrix the colour tasks share: a rotation of the colour's hue about the grey axis
// by an angle in degrees, with the luminance weights (0.213, 0.715, 0.072), so that a grey stays
// grey. Stored as four rows of four floats; a colour's channel k is the dot product of the colour
// (all four components) with row k. The fourth column is zero and the fourth row (0, 0, 0, 1).
// An angle of 0, or one that is not a number, gives exactly the identity; any other angle the
// formula, in single precision (so 360 degrees is close to the identity but not exactly it).

namespace zu::gfx {

void hueRotationMatrix(float degrees, float out[16]);

}  // namespace zu::gfx
