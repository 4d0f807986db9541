#pragma once

#include <span>

#include "game/script/adv_types.h"

namespace brisk::game {

// Vectors and 4 x 4 matrices of the adventure scene. Points are row vectors: a point p (w = 1) is
// transformed as p x M, so the translation sits in row 3 and a product A x B applies A first.
struct AdvMat4 {
  float m[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  bool operator==(const AdvMat4&) const = default;
};

AdvVec3 vec3Make(float x, float y, float z);
AdvVec3 vec3Copy(const AdvVec3& v);
AdvVec3 vec3Add(const AdvVec3& a, const AdvVec3& b);
AdvVec3 vec3Sub(const AdvVec3& a, const AdvVec3& b);
AdvVec3 vec3Scale(const AdvVec3& v, float s);
AdvVec3 vec3Negate(const AdvVec3& v);

// B x A: transforms by B first, then by A.
AdvMat4 mat4Multiply(const AdvMat4& a, const AdvMat4& b);
AdvVec4 mat4TransformVec4(const AdvMat4& m, const AdvVec4& v);
// Scale first, then M.
AdvMat4 mat4Scale(const AdvMat4& m, const AdvVec3& s);
// Translate first, then M.
AdvMat4 mat4Translate(const AdvMat4& m, const AdvVec3& t);
// Rotation about z, then y, then x (degrees, right-handed).
AdvMat4 mat4EulerDegrees(const AdvVec3& angles);
// A point is scaled, then rotated, then translated.
AdvMat4 mat4FromScaleRotateTranslate(const AdvVec3& scale, const AdvVec3& angles, const AdvVec3& translation);
// A point is scaled, then translated, then rotated about the origin.
AdvMat4 mat4FromScaleTranslateRotate(const AdvVec3& scale, const AdvVec3& angles, const AdvVec3& translation);
// Right-handed perspective onto the -1..1 depth range, near plane 0.01, far plane 100000.
AdvMat4 mat4PerspectiveFocal(float focal, float width, float height);

// Animation rotation units (65536 or 4096 a turn, the first two axes swapped against the scene's) to
// degrees and back; each pair is an exact inverse.
AdvVec3 angle65536ToDegrees(const AdvVec3& v);
AdvVec3 angle4096ToDegrees(const AdvVec3& v);
AdvVec3 degreesToAngle65536(const AdvVec3& v);
AdvVec3 degreesToAngle4096(const AdvVec3& v);

// n! (1 for n of 0 or less).
float factorial(int n);
float bernstein(float t, int n, int i);
// The Bezier curve of degree count - 1 through the control points at t; (0, 0, 0) without points.
AdvVec3 bezierPoint(std::span<const AdvVec3> points, float t);
// The cubic from current to next at t, its handles drawn towards the neighbours by the tension; a
// missing previous (after-next) point gives a straight start (end). A missing current point is logged
// and next stands in for it.
AdvVec3 bezierSegment(const AdvVec3* previous, const AdvVec3* current, const AdvVec3& next, const AdvVec3* afterNext,
                      float tension, float t);

// The path's extension swapped for a suffix is the player's replaceExtension (player/adv_player.h).

}  // namespace brisk::game
