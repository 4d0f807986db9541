// The renderer's debug gizmos.
#include "zu/gfw/debuggizmos.h"

#include <cmath>

namespace zu::gfw {

namespace {

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
V3 normalised(V3 a) {
  const float l = length(a);
  return l > 0 ? a * (1.0f / l) : a;
}
V3 of(const zuVector3& v) { return {v.x, v.y, v.z}; }

// A view-space point in the world.
V3 toWorld(const zu::sg::zuMatrix& m, V3 p) {
  return {p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + m.at(3, 0),
          p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + m.at(3, 1),
          p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + m.at(3, 2)};
}
V3 row(const zu::sg::zuMatrix& m, int r) { return {m.at(r, 0), m.at(r, 1), m.at(r, 2)}; }

void line(zuDebugRenderer& out, V3 a, V3 b, uint32_t colour) {
  const float pa[4] = {a.x, a.y, a.z, 1}, pb[4] = {b.x, b.y, b.z, 1};
  out.addLineSegment(pa, pb, colour);
}

// A uniform scale at a point, as the rows of a placement.
void placement(float out[16], V3 at, float scale) {
  for (int i = 0; i < 16; ++i) out[i] = 0;
  out[0] = out[5] = out[10] = scale;
  out[12] = at.x;
  out[13] = at.y;
  out[14] = at.z;
  out[15] = 1;
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBright[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
constexpr uint32_t kDark[3] = {0xFF000080u, 0xFF008000u, 0xFF800000u};
constexpr V3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

}  // namespace

uint32_t zuGammaEncodedColour(const float linear[3], float scale) {
  uint32_t colour = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    const float c = linear[i] > 0 ? linear[i] : 0.0f;
    float v = scale * std::pow(c, 0.45454544f);
    if (v > 255.0f) v = 255.0f;
    colour |= uint32_t(v) << (8 * i);
  }
  return colour;
}

void zuDrawDebugGrid(zuDebugRenderer& out) {
  float pairs[66][2][4];
  int n = 0;
  for (float size : {10.0f, 100.0f, 1000.0f}) {
    for (int i = 0; i <= 10; ++i) {
      const float e = float(i - 5) * size * 0.1f;
      const float lines[2][2][3] = {{{e, 0, size / 2}, {e, 0, -size / 2}}, {{size / 2, 0, e}, {-size / 2, 0, e}}};
      for (const auto& l : lines) {
        for (int k = 0; k < 2; ++k) {
          pairs[n][k][0] = l[k][0];
          pairs[n][k][1] = l[k][1];
          pairs[n][k][2] = l[k][2];
          pairs[n][k][3] = 1;
        }
        ++n;
      }
    }
  }
  out.addLineSegments(pairs, uint32_t(n), kWhite);
}

void zuDrawDebugAxesGizmo(zuDebugRenderer& out, const zu::sg::zuMatrix& inverseView, float fov, float aspect,
                          float nearClip) {
  const float d = nearClip + 0.2f, t = std::tan(fov / 2);
  const V3 o = toWorld(inverseView, {-0.8f * aspect * t * d, -0.8f * t * d, -d});
  const float s = 0.8f * t * d * 0.2f;
  for (int i = 0; i < 3; ++i) {
    const V3 half = o + kAxes[i] * (0.5f * s), tip = o + kAxes[i] * s;
    line(out, o, half, kDark[i]);
    line(out, half, tip, kBright[i]);
    float box[16];
    placement(box, tip, s * 0.125f);
    out.addBox(box, kBright[i]);
  }
}

void zuDrawDebugCameraTarget(zuDebugRenderer& out, const zuVector3& eyeIn, const zuVector3& targetIn,
                             const zu::sg::zuMatrix& inverseView, float fov, float nearClip) {
  const V3 eye = of(eyeIn), target = of(targetIn);
  const float t = std::tan(fov / 2);
  const float l = length(target - eye) * t * 0.5f;
  for (int i = 0; i < 3; ++i) line(out, target, target + kAxes[i] * l, kBright[i]);
  // The cross lies in the view plane at the near clip plus 0.01.
  const float at = nearClip + 0.01f, u = at * t * 0.1f;
  const V3 centre = eye + normalised(target - eye) * at;
  const V3 right = normalised(row(inverseView, 0)), up = normalised(row(inverseView, 1));
  for (V3 dir : {right, right * -1.0f, up, up * -1.0f}) line(out, centre + dir * u, centre + dir * (0.5f * u), kWhite);
}

void zuDrawDebugLightDirection(zuDebugRenderer& out, const zuVector3& directionIn, const float linearColour[3],
                               const zu::sg::zuMatrix& inverseView, float fov, float aspect, float nearClip) {
  const uint32_t full = zuGammaEncodedColour(linearColour, 255.0f);
  const uint32_t half = zuGammaEncodedColour(linearColour, 128.0f);
  const V3 direction = of(directionIn);
  const float t = std::tan(fov / 2);
  for (float h : {0.6f, 0.62f, 0.64f}) {
    const bool middle = h == 0.62f;
    const float l = 1 - h + nearClip;
    const V3 p = toWorld(inverseView, {-aspect * t * l * h, -0.9f * t * l, -l});
    float len = (1 - h) * 0.9f * t * l * 0.25f;
    if (!middle) len *= 0.9f;
    line(out, p - direction * len, p + direction * len, half);
    line(out, p + direction * len, p + direction * (2 * len), full);
    if (middle) {
      float marker[16], box[16];
      placement(marker, p, len * 0.25f);
      placement(box, p, len * 0.125f);
      out.addRoundBox(marker, full);
      out.addBox(box, half);
    }
  }
}

void zuDrawDebugCone(zuDebugRenderer& out, const zuVector3& apexIn, const zuVector3& axisIn, uint32_t colour,
                     float halfAngle, float coneLength) {
  const V3 apex = of(apexIn), axis = normalised(of(axisIn)) * coneLength;
  const float radius = std::fabs(std::tan(halfAngle) * coneLength);
  // Two radius vectors across the axis, from the world's up (its x axis when the cone points up).
  V3 across = cross(axis, V3{0, 1, 0});
  if (length(across) < 1e-6f * (coneLength != 0 ? std::fabs(coneLength) : 1.0f)) across = cross(axis, V3{1, 0, 0});
  const V3 u = normalised(across) * radius, v = normalised(cross(axis, across)) * radius;
  const V3 base = apex + axis;
  const uint32_t colour32 = colour | 0xFF000000u;
  V3 rim[8];
  for (int k = 0; k < 8; ++k) {
    const float a = float(k) * 0.785398163f;
    rim[k] = base + u * std::cos(a) + v * std::sin(a);
  }
  for (int k = 0; k < 8; ++k) line(out, apex, rim[k], colour32);
  for (int k = 0; k < 8; ++k) line(out, rim[k], rim[(k + 1) % 8], colour32);
  line(out, rim[0], rim[4], colour32);
  line(out, rim[2], rim[6], colour32);
  line(out, apex, base, colour32);
}

}  // namespace zu::gfw
