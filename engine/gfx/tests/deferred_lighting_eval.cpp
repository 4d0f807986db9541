/*
 * Recomputes deferred lighting for one pixel at a time, from plain CPU copies of the frame values,
 * G-buffer and light records. The light functions rebuild the world position from the stored
 * depth, derive a Material, and pass each light that survives its range and facing tests to
 * addLight(), which sums diffuse and specular apart. composite() takes those finished sums and
 * adds the image-based part and the emissive step. Nothing is kept between calls, so pixels can be
 * evaluated in any order.
 */
#include "engine/gfx/tests/deferred_lighting_eval.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx::testing {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kObjectKindUnlit = 5, kFlagLit = 0x4, kMaskSSAO = 0x800;

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 mul(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 mul(const Vec3& a, const Vec3& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const Vec3& a) { return std::sqrt(dot(a, a)); }
// A zero vector divides by zero here, so directions to lights are divided by a floored distance
// instead.
Vec3 normalize(const Vec3& a) { return mul(a, 1.0f / length(a)); }
float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }
Vec3 xyz(const float* p) { return {p[0], p[1], p[2]}; }
// Light masks travel inside float records as raw bits, so they are copied out, not converted.
uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Row vector times matrix: the translation sits in m[12] to m[14] and applies only when p[3] is
// not zero.
Vec4 transform(const Vec4& p, const Mat4& m) {
  Vec4 out{};
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
  return out;
}

struct Material {
  Vec3 colouredOcclusion, F0, diffuseColour;
  float roughness, alpha;
};

// Turns a texel into the terms the lights share. Occlusion is tinted by the albedo: with albedo
// 0.5, k 0.4 and ao 0.5, ak is 0.2 and the result 0.2 + 0.5 * 0.8 = 0.6. F0 runs from 0.03 for a
// non-metal to the albedo for a metal, whose diffuse colour is zero.
Material material(const FrameValues& f, const Surface& s, float ao, float k) {
  Material m{};
  const float metallic = s.surface[2];
  for (int c = 0; c < 3; ++c) {
    const float ak = s.albedo[c] * k;
    m.colouredOcclusion[c] = ak + ao * (1.0f - ak);
    m.F0[c] = (0.03f + (s.albedo[c] - 0.03f) * metallic) * f.qualitySwitch[1];
    m.diffuseColour[c] = s.albedo[c] * (1.0f - metallic) / kPi;
  }
  // A switch of 1 leaves the roughness as stored; 0 raises it by one and, above, makes F0 zero.
  m.roughness = s.surface[1] - f.qualitySwitch[1] + 1.0f;
  // The floor keeps the D term in addLight() finite: with alpha 0 and N equal to H it would be 0 /
  // 0.
  m.alpha = std::max(m.roughness * m.roughness, 0.001f);
  return m;
}

// Adds one light to the running sums, so callers must start them at zero. E is the light's colour
// with attenuation and shadow already applied; the cosine NL is applied here and must not be in E.
void addLight(const Material& m, const Vec3& N, const Vec3& V, const Vec3& L, const Vec3& E, Vec3& diffuse,
              Vec3& specular) {
  const float NL = saturate(dot(N, L)), NV = saturate(dot(N, V));
  const Vec3 H = normalize(add(L, V));
  const float NH = saturate(dot(N, H)), VH = saturate(dot(V, H));
  const float a2 = m.alpha * m.alpha;
  const float q = NH * NH * (a2 - 1.0f) + 1.0f;
  const float D = a2 / (kPi * q * q);
  const float h = m.alpha * 0.5f;
  const float G = (NL / (NL * (1.0f - h) + h)) * (NV / (NV * (1.0f - h) + h));
  for (int c = 0; c < 3; ++c) {
    const float F = m.F0[c] + (1.0f - m.F0[c]) * std::pow(1.0f - VH, 5.0f);
    // The small constant keeps the divisor above zero when NL or NV is 0.
    specular[c] += D * G * F / (4.0f * NL * NV + 0.0001f) * NL * E[c];
    diffuse[c] += m.diffuseColour[c] * NL * E[c];
  }
}

// Stored depth is linear between the planes, the inverse of storedDepth(): near 1, far 101 and
// stored 0.5 give 51.
float viewDepth(const FrameValues& f, float stored) { return f.nearZ + stored * (f.farZ - f.nearZ); }

const DrawRecord* recordOf(const LightingInputs& in, const Surface& s) {
  // Index 0 means nothing drawn, and an index past the records is treated the same way; callers
  // must handle null.
  if (s.id == 0 || s.id >= in.records.size()) return nullptr;
  return &in.records[s.id];
}

// The mask keeps the shift within 32 bits, so layer 33 tests bit 1. A surface without a record
// counts as layer 0.
uint32_t lightBit(const DrawRecord* record) { return record ? 1u << (record->param0[1] & 31u) : 1u; }

}  // namespace

std::vector<float> FrameValues::block() const {
  // Offsets below are in bytes and divided by 4 to index floats. Ranges that are never written
  // stay zero.
  std::vector<float> b(576 / 4, 0.0f);
  const auto matrix = [&](uint32_t offset, const Mat4& m) {
    for (int k = 0; k < 4; ++k)
      for (int r = 0; r < 4; ++r) b[offset / 4 + k * 4 + r] = m[r * 4 + k];   // register k = column k
  };
  const auto vec = [&](uint32_t offset, float x, float y, float z, float w) {
    b[offset / 4] = x, b[offset / 4 + 1] = y, b[offset / 4 + 2] = z, b[offset / 4 + 3] = w;
  };
  matrix(0, view);
  matrix(64, projection);
  matrix(128, viewProjection);
  matrix(192, viewInverse);
  matrix(256, viewProjection);
  vec(320, eye[0], eye[1], eye[2], 1.0f);
  float maskBits;
  // Copied as bits: converting the mask 1 to a float would store 0x3F800000 instead.
  std::memcpy(&maskBits, &lightBits, 4);
  vec(352, lightDir[0], lightDir[1], lightDir[2], maskBits);
  vec(368, lightColor[0], lightColor[1], lightColor[2], lightColor[3]);
  vec(384, width, height, 1.0f / width, 1.0f / height);
  vec(400, reserveWidth, reserveHeight, 1.0f / reserveWidth, 1.0f / reserveHeight);
  vec(432, qualitySwitch[0], qualitySwitch[1], qualitySwitch[2], qualitySwitch[3]);
  vec(448, fovY, aspect, nearZ, farZ);
  vec(480, 1.0f / (farZ - nearZ), std::tan(fovY * 0.5f), 0.0f, 1.0f);
  matrix(496, viewInverse);
  return b;
}

float FrameValues::storedDepth(const Vec3& p) const {
  const Vec4 v = transform({p[0], p[1], p[2], 1.0f}, view);
  // The camera looks along negative z in view space, hence the sign.
  return (-v[2] - nearZ) / (farZ - nearZ);
}

bool FrameValues::project(const Vec3& p, float* u, float* v) const {
  const Vec4 clip = transform({p[0], p[1], p[2], 1.0f}, viewProjection);
  // At or behind the eye plane the divide has no meaning; u and v are then left unwritten.
  if (clip[3] <= 0.0f) return false;
  *u = clip[0] / clip[3] * 0.5f + 0.5f;
  *v = clip[1] / clip[3] * -0.5f + 0.5f;
  return true;
}

Vec3 worldPosition(const FrameValues& f, uint32_t x, uint32_t y, float stored) {
  // The half-pixel offset addresses the pixel's centre.
  const float u = (float(x) + 0.5f) / f.width, v = (float(y) + 0.5f) / f.height;
  const float d = viewDepth(f, stored);
  const float t = std::tan(f.fovY * 0.5f);
  // d is the depth along the view axis, not the length of the ray. With t and the aspect at 1, u
  // 0.75 and d 10, view x is 5.
  const Vec4 view{d * (2.0f * u - 1.0f) * t * f.aspect, d * (1.0f - 2.0f * v) * t, -d, 1.0f};
  const Vec4 w = transform(view, f.viewInverse);
  return {w[0], w[1], w[2]};
}

// Marches from the light towards P in steps of 1/128 of the way, leaving out both ends, and stops
// at the first step that lies just behind a stored surface.
float contactShadow(const FrameValues& f, const GBufferImage& g, const Vec3& light, const Vec3& P, int* hitStep) {
  const Vec3 delta = mul(sub(P, light), 1.0f / 128.0f);
  const float dist = length(sub(P, light));
  float px = -1.0e6f, py = -1.0e6f;
  if (hitStep) *hitStep = 0;
  for (int i = 1; i < 128; ++i) {
    const Vec3 Q = add(light, mul(delta, float(i)));
    float u, v;
    if (!f.project(Q, &u, &v)) continue;
    // The strict upper bounds keep the texel index below the frame size, which the G-buffer image
    // must cover.
    if (u < 0.0f || v < 0.0f || u >= 1.0f || v >= 1.0f) continue;
    const float x = u * f.width, y = v * f.height;
    // Steps within a pixel of the last tested one are skipped. px and py move only on a test, so
    // short steps add up until one counts; the far starting point lets the first visible step
    // through.
    if (std::hypot(x - px, y - py) < 1.0f) continue;
    px = x, py = y;
    const float surface = viewDepth(f, g.at(uint32_t(x), uint32_t(y)).depth);
    const float marching = -transform({Q[0], Q[1], Q[2], 1.0f}, f.view)[2];
    const float gap = marching - surface;
    // A hit must lie between half a step and two steps behind the surface: for a distance of 128,
    // from 0.5 to 2 units. Nearer counts as the surface itself, farther as passing behind it.
    if (gap >= dist / 256.0f && gap <= dist / 64.0f) {
      if (hitStep) *hitStep = i;
      // Hits near either end are faded: steps 8 to 120 give 0, step 4 or 124 gives 0.5, and step 1
      // or 127 gives 0.875.
      return std::max(std::fabs(float(i) - 64.0f) - 56.0f, 0.0f) / 8.0f;
    }
  }
  return 1.0f;
}

Lit basicLights(const LightingInputs& in, uint32_t x, uint32_t y) {
  Lit out;
  const FrameValues& f = in.frame;
  const Surface& s = in.gbuffer->at(x, y);
  const DrawRecord* record = recordOf(in, s);
  if (!record || record->param0[0] == kObjectKindUnlit) return out;
  const Vec3 P = worldPosition(f, x, y, s.depth);
  const Vec3 V = normalize(sub(f.eye, P));
  const Vec3& N = s.normal;
  float ao = (record->param0[2] & kMaskSSAO) ? in.occlusion(x, y) : 1.0f;
  // The darker of the screen-space and stored occlusion wins; they are not multiplied.
  ao = std::min(ao, s.surface[0]);
  const Material m = material(f, s, ao, in.colourBlend);
  const uint32_t bit = lightBit(record);

  const float shadow = in.shadow(x, y);
  if ((f.lightBits & bit) && shadow > 1.0e-9f) {
    Vec3 d{}, sp{};
    addLight(m, N, V, f.lightDir, mul(xyz(f.lightColor.data()), shadow), d, sp);
    // The intensity is applied to the finished sums, as addLight() was given only the shadowed
    // colour.
    out.diffuse = add(out.diffuse, mul(d, f.lightColor[3]));
    out.specular = add(out.specular, mul(sp, f.lightColor[3]));
  }
  const Vec4 irr = in.irradiance(x, y);
  // The irradiance is a weighted sum, so it is divided by its weight: 0.6 with weight 2 gives 0.3.
  // The floor covers pixels that gathered no weight.
  for (int c = 0; c < 3; ++c)
    out.diffuse[c] += m.colouredOcclusion[c] * (irr[c] / std::max(irr[3], 0.001f)) * f.qualitySwitch[3] *
                      s.albedo[c] * (1.0f - s.surface[2]);

  const auto count = [](const std::vector<float>& buffer, uint32_t limit) {
    if (buffer.empty()) return 0u;
    int32_t n;
    std::memcpy(&n, buffer.data(), 4);
    // The count is an integer held in a float's bits. It is clamped, so -1 reads as 0 and 500
    // points as 200, but the buffer must really hold that many records.
    return uint32_t(std::clamp<int32_t>(n, 0, int32_t(limit)));
  };
  const uint32_t points = count(in.pointBuffer, 200);
  for (uint32_t i = 0; i < points; ++i) {
    // Four header floats come first, then 16 floats for each point light.
    const float* p = &in.pointBuffer[4 + i * 16];
    const float *p0 = p, *p1 = p + 4, *p2 = p + 8, *p3 = p + 12;
    if ((bits(p3[3]) & bit) == 0) continue;
    const Vec3 toLight = sub(xyz(p0), P);
    const float dist = length(toLight);
    if (dist > std::fabs(p2[0])) continue;
    if (dot(N, toLight) < 0.0f) continue;
    // An x of 2 or more in p3 turns this test off; below that, only points on the side p3 faces
    // are lit.
    if (p3[0] < 2.0f && dot(sub(P, xyz(p0)), xyz(p3)) < 0.0f) continue;
    float contact = 1.0f;
    // The sign of p2[0] asks for the contact shadow, while its size is the cut-off distance above.
    if (p2[0] > 0.0f) {
      contact = contactShadow(f, *in.gbuffer, xyz(p0), P);
      if (contact < 0.0001f) continue;
    }
    const float xx = dist * p0[3];
    // Falls smoothly to zero at a distance of 1 / p0[3]: distance 5 with 0.1 gives 1 - 0.0625 =
    // 0.9375, which is then squared.
    const float fall = saturate(1.0f - xx * xx * xx * xx);
    // The minimum range stops the inverse square from growing without limit close to the light.
    const float range = std::max(dist, std::fabs(p2[1]));
    const float attenuation = fall * fall * p1[3] / (range * range) * contact;
    addLight(m, N, V, mul(toLight, 1.0f / std::max(dist, 0.00001f)), mul(xyz(p1), attenuation), out.diffuse,
             out.specular);
  }

  const uint32_t areas = count(in.areaBuffer, 8);
  for (uint32_t j = 0; j < areas; ++j) {
    const float* q = &in.areaBuffer[4 + j * 20];
    const float *q0 = q, *q1 = q + 4, *q2 = q + 8, *q3 = q + 12, *q4 = q + 16;
    if ((bits(q0[3]) & bit) == 0) continue;
    const Vec3 fromCentre = sub(P, xyz(q0));
    if (dot(fromCentre, fromCentre) > q1[3] * q1[3]) continue;
    // Finds the rectangle's point nearest to P and lights from there. P is dropped onto the
    // light's plane, then measured along each half axis and clamped to the edges: with a half axis
    // of length 2 and an offset of 3 along it, 6 / 4 = 1.5 becomes 1.
    const Vec3 onPlane = sub(fromCentre, mul(xyz(q1), dot(fromCentre, xyz(q1))));
    const float a = std::clamp(dot(onPlane, xyz(q3)) / std::max(q3[3] * q3[3], 1.0e-12f), -1.0f, 1.0f);
    const float b = std::clamp(dot(onPlane, xyz(q4)) / std::max(q4[3] * q4[3], 1.0e-12f), -1.0f, 1.0f);
    const Vec3 toLight = sub(add(add(xyz(q0), mul(xyz(q3), a)), mul(xyz(q4), b)), P);
    if (dot(N, toLight) < 0.0f) continue;
    const float dist = std::max(length(toLight), 0.00001f);
    // Here the facing factor compares the surface normal with the light's plane normal, besides
    // the NL term in addLight().
    const float strength = std::max(dot(N, xyz(q1)), 0.0f) * q2[3] / (dist * dist);
    addLight(m, N, V, mul(toLight, 1.0f / dist), mul(xyz(q2), strength), out.diffuse, out.specular);
  }

  const uint32_t spots = count(in.spotBuffer, 16);
  for (uint32_t k = 0; k < spots; ++k) {
    const float* sp = &in.spotBuffer[4 + k * 12];
    const float *s0 = sp, *s1 = sp + 4, *s2 = sp + 8;
    if ((bits(s0[3]) & bit) == 0) continue;
    const Vec3 toLight = sub(xyz(s0), P);
    const float dist = std::max(length(toLight), 0.00001f);
    const Vec3 L = mul(toLight, 1.0f / dist);
    // s1[3] is the cosine of the cone's half angle, compared with the direction from light to
    // surface.
    if (dot(xyz(s1), mul(L, -1.0f)) < s1[3]) continue;
    const float intensity = std::fabs(s2[3]);
    // The reach grows with intensity: 2 gives 40 units, where the inverse square leaves 2 / 1600.
    if (dist > 20.0f * intensity) continue;
    Vec3 specular{};
    addLight(m, N, V, L, mul(xyz(s2), intensity / (dist * dist)), out.diffuse, specular);
    // A negative s2[3] marks a light with a specular part; otherwise that part is computed and
    // dropped.
    if (s2[3] < 0.0f) out.specular = add(out.specular, specular);
  }
  return out;
}

namespace {

// What both extra lights do first; false where the shader discards.
bool exLightSurface(const LightingInputs& in, const float (&data)[24], uint32_t x, uint32_t y, const Surface** s,
                    Vec3* P, Vec3* toLight, float* dist) {
  *s = &in.gbuffer->at(x, y);
  // On a false return only s has been set; P, toLight and dist hold values only after both tests
  // pass.
  if (((*s)->flags & kFlagLit) == 0) return false;
  if ((bits(data[22]) & lightBit(recordOf(in, **s))) == 0) return false;
  *P = worldPosition(in.frame, x, y, (*s)->depth);
  *toLight = sub(xyz(&data[12]), *P);
  *dist = length(*toLight);
  return true;
}

}  // namespace

bool iesLight(const LightingInputs& in, const float (&data)[24], const std::function<Vec4(float, float)>& image,
              uint32_t x, uint32_t y, Lit* out) {
  const Surface* s;
  Vec3 P, toLight;
  float dist;
  *out = Lit{};
  if (!exLightSurface(in, data, x, y, &s, &P, &toLight, &dist)) return false;
  if (dist > data[21]) return false;
  const float d = std::max(dist, 0.00001f);
  const float attenuation = data[19] * 10.0f / (d * d);
  // With data[19] at 1 this discards beyond about 50.6 units, even if the range in data[21] is
  // longer.
  if (attenuation < 1.0f / 256.0f) return false;
  const Vec3 L = mul(toLight, 1.0f / d);
  const Vec3& N = s->normal;
  // A surface facing away is kept and adds zero, so the result is true, unlike the discards around
  // it.
  if (dot(N, L) < 0.0f) return true;
  const Vec3 a1 = normalize(xyz(&data[4])), a2 = normalize(xyz(&data[8]));
  const float u = (1.0f - dot(a1, L)) * 0.5f;
  const float t = dot(a2, L);
  // The sign of L's x picks a half of the image: t from 1 to -1 runs v from 0 to 0.5 on one side
  // and from 1 to 0.5 on the other, so the halves meet at t = -1.
  const float v = L[0] > 0.0f ? (1.0f - t) * 0.25f : (3.0f + t) * 0.25f;
  float profile = std::max(image(u, v)[0], 0.0f);
  if (profile < 0.001f) return false;
  if (data[20] > 0.0f) {
    const float contact = contactShadow(in.frame, *in.gbuffer, xyz(&data[12]), P);
    // Contact hits at steps 8 to 120 give 0 and so discard the pixel.
    if (contact < 0.1f) return false;
    profile *= contact;
  }
  // addLight() does not read the coloured occlusion, so the 1 and 0 passed for it do not affect
  // this light.
  const Material m = material(in.frame, *s, 1.0f, 0.0f);
  const Vec3 V = normalize(sub(in.frame.eye, P));
  addLight(m, N, V, L, mul(xyz(&data[16]), attenuation * profile), out->diffuse, out->specular);
  return true;
}

bool projectiveSpotLight(const LightingInputs& in, const float (&data)[24],
                         const std::function<Vec4(float, float)>& image, uint32_t x, uint32_t y, Lit* out) {
  const Surface* s;
  Vec3 P, toLight;
  float dist;
  *out = Lit{};
  if (!exLightSurface(in, data, x, y, &s, &P, &toLight, &dist)) return false;
  if (dist > std::fabs(data[23])) return false;
  const float d = std::max(dist, 0.00001f);
  const Vec3 L = mul(toLight, 1.0f / d);
  const Vec3& N = s->normal;
  if (dot(N, L) < 0.0f) return true;
  // The two negations cancel, so this rejects points where data[4] to data[6] and L point apart.
  if (dot(normalize(mul(xyz(&data[4]), -1.0f)), mul(L, -1.0f)) < 0.0f) return false;
  // Half extents of the image, compared with cosines below: data[20] of 90 and data[21] of 0.5
  // give 0.5 and 0.25.
  const float hw = std::min(data[20] / 180.0f, 1.0f);
  const float vw = std::min(data[20] * data[21] / 180.0f, 1.0f);
  const float a = dot(normalize(xyz(&data[0])), L), b = dot(normalize(xyz(&data[8])), L);
  if (std::fabs(a) >= hw || std::fabs(b) >= vw) return false;
  // Maps -hw..hw to 1..0, so the centre reads 0.5, and a = 0.25 with hw = 0.5 reads 0.25.
  const Vec4 texel = image(1.0f - (a / hw + 1.0f) * 0.5f, 1.0f - (b / vw + 1.0f) * 0.5f);
  const float contact = data[23] > 0.0f ? contactShadow(in.frame, *in.gbuffer, xyz(&data[12]), P) : 1.0f;
  // A contact of 0 only darkens the light here; the pixel is kept, where iesLight() would discard
  // it.
  const float scale = texel[3] * data[19] * data[19] / (d * d) * contact;
  const Vec3 E = mul(mul(xyz(&data[16]), xyz(texel.data())), scale);
  const Material m = material(in.frame, *s, 1.0f, 0.0f);
  const Vec3 V = normalize(sub(in.frame.eye, P));
  addLight(m, N, V, L, E, out->diffuse, out->specular);
  return true;
}

Vec3 composite(const LightingInputs& in, const Lit& sums, const Vec4& pe, bool withSSR, uint32_t x, uint32_t y) {
  const FrameValues& f = in.frame;
  const Surface& s = in.gbuffer->at(x, y);
  const DrawRecord* record = recordOf(in, s);
  Vec3 colour;
  // Unlit pixels take the forward colour. A lit pixel without a record is still shaded here,
  // though basicLights() gives it zero.
  if ((s.flags & kFlagLit) == 0 || (record && record->param0[0] == kObjectKindUnlit)) {
    colour = xyz(in.forward(x, y).data());
  } else {
    const Vec3 P = worldPosition(f, x, y, s.depth);
    const Vec3 V = normalize(sub(f.eye, P));
    float ao = record && (record->param0[2] & kMaskSSAO) ? in.occlusion(x, y) : 1.0f;
    ao = std::min(ao, s.surface[0]);
    const Material m = material(f, s, ao, pe[1]);
    const std::array<float, 2> brdf = in.brdfTable(saturate(dot(s.normal, V)), m.roughness);
    const Vec4 rad = in.radiance(x, y);
    Vec3 env = mul(xyz(rad.data()), 1.0f / std::max(rad[3], 0.001f));
    if (withSSR) {
      const Vec4 r = in.reflection(x, y);
      // The reflection's own weight, scaled by pe[0], decides how far it replaces the radiance; 0
      // leaves the radiance as it is.
      const float w = r[3] * pe[0];
      for (int c = 0; c < 3; ++c) env[c] = env[c] + (r[c] - env[c]) * w;
    }
    for (int c = 0; c < 3; ++c)
      colour[c] = sums.diffuse[c] + sums.specular[c] +
                  (m.F0[c] * brdf[0] + brdf[1]) * env[c] * f.qualitySwitch[2] * m.colouredOcclusion[c];
  }
  if (record) {
    const float* e = record->emissive;
    // Applies to forward colours too. With e[3] at 1, pe[2] at 0.25 and pe[3] at 0, the colour is
    // scaled by 0.75 and the whole emissive added; pe[3] at 1 adds none of it.
    const float scale = std::max(e[3] - pe[2] + pe[3], 0.0f);
    for (int c = 0; c < 3; ++c) colour[c] = std::max(scale * colour[c] + e[c] * (1.0f - pe[3]), 0.0f);
  }
  return colour;
}

}  // namespace gfx::testing
