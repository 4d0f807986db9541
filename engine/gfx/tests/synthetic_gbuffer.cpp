/*
 * Works out each pixel of a small scene (a floor, three spheres and a screen panel) by ray casting
 * and keeps it in the byte formats of the five G-buffer targets. The constructor sets the camera
 * and builds the pixels; upload writes them to a toolkit holder's targets with matching frame
 * constants, and surface decodes the same bytes on the CPU for comparison. upload also notes how
 * the normal target encodes its values, which surface follows, so upload comes first. SkyCubes
 * does likewise for cube maps: texels from a formula, uploaded, and kept for a CPU lookup.
 */
#include "engine/gfx/tests/synthetic_gbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkitsizes.h"

namespace gfx::testing {
namespace {

// out is written while a and b are still being read, so it must be a separate array.
void cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
float syntheticDot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void normalize3(float* v) {
  const float l = std::sqrt(syntheticDot3(v, v));
  // A zero vector is left as it is, which avoids a division by zero.
  if (l > 0)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}
// Row-major product a x b: with row vectors, a is applied first. out must not be a or b.
void multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = s;
    }
}
// p (x, y, z, w) x m.
void transformRow(const float* p, const float* m, float* out) {
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
}
// Rounds to the nearest step after clamping, halves away from zero: 0.5 gives 127.5 and so 128.
uint8_t unorm8(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
// The scale is 127 on both sides, so -1 becomes -127 and the byte -128 is never produced.
int8_t snorm8(float v) { return int8_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f)); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }
// The position of v between lo and hi, held to 0..1 outside them; lo and hi must differ.
float frac01(float v, float lo, float hi) { return std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f); }

// A structured buffer of `count` elements of `stride` bytes holding `data` (zero past its end).
zuGrab<zuBuffer> structuredBuffer(zuDevice* device, uint32_t stride, uint32_t count, const void* data, size_t bytes,
                                  const char* name) {
  // The initial data has to cover the full stride x count, so a shorter source is copied into a
  // zeroed block first; a longer one is cut at the end.
  std::vector<uint8_t> all(size_t(stride) * count, 0);
  std::memcpy(all.data(), data, std::min(bytes, all.size()));
  const zuBufferInitData init{all.data()};
  return zuGrab<zuBuffer>(
      device->createBuffer({zvkBUFFER_DESC_CODE, stride, count, zvkBufferUsage::STRUCTURED_BIT, zvkBufferMemory::GPU},
                           &init, name));
}

// The colour-only panel: a screen rectangle in the top left corner, in front of everything.
bool inPanel(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  // Integer division sets the edges. At 640 x 360 the panel covers x 16 to 95 and y 20 to 79; a
  // width under 8 or a height under 6 has no panel.
  return x >= w / 40 && x < w / 40 + w / 8 && y >= h / 18 && y < h / 18 + h / 6;
}

}  // namespace

// Left, middle and right sphere.
const SyntheticGBuffer::Sphere SyntheticGBuffer::kSpheres[3] = {
    {{-1.7f, 0.6f, 0.2f}, 0.6f}, {{0.0f, 0.75f, -0.4f}, 0.75f}, {{1.7f, 0.55f, 0.3f}, 0.55f}};

SyntheticGBuffer::SyntheticGBuffer(uint32_t width, uint32_t height) : width_(width), height_(height) {
  SyntheticCamera& c = camera_;
  const float eye[3] = {0.0f, 1.5f, 4.2f}, target[3] = {0.0f, 0.55f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f};
  std::memcpy(c.eye, eye, sizeof eye);
  std::memcpy(c.target, target, sizeof target);
  std::memcpy(c.up, up, sizeof up);
  c.fovY = 50.0f * 3.14159265f / 180.0f;
  c.aspect = float(width) / float(height);
  c.nearZ = 0.5f;
  c.farZ = 20.0f;

  // View: x right, y up, looking down -z.
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  // f, r and u are the forward, right and up axes. up must not be parallel to f, or r would have
  // no length. r and f are perpendicular unit vectors, so u needs no normalising.
  normalize3(f);
  float r[3], u[3];
  cross(f, up, r);
  normalize3(r);
  cross(r, f, u);
  const float* axes[3] = {r, u, f};
  for (int k = 0; k < 3; ++k) {
    // The camera looks down -z, so the third view axis is the negated forward vector.
    const float sign = k == 2 ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i) {
      c.view[i * 4 + k] = sign * axes[k][i];
      // The rotation is orthonormal, so its inverse is its transpose: the same numbers with row
      // and column exchanged.
      c.viewInverse[k * 4 + i] = sign * axes[k][i];
    }
    // Moves the eye to the view-space origin; the inverse simply carries the eye in its last row.
    c.view[12 + k] = -sign * syntheticDot3(eye, axes[k]);
    c.view[k * 4 + 3] = 0.0f;
    c.viewInverse[k * 4 + 3] = 0.0f;
    c.viewInverse[12 + k] = eye[k];
  }
  c.view[15] = c.viewInverse[15] = 1.0f;
  // Projection: depth 0 at the near plane, 1 at the far plane.
  const float t = std::tan(c.fovY * 0.5f), n = c.nearZ, fz = c.farZ;
  std::memset(c.projection, 0, sizeof c.projection);
  c.projection[0] = 1.0f / (t * c.aspect);
  c.projection[5] = 1.0f / t;
  // With near 0.5 and far 20 this is about -1.0256 and the offset in [14] about -0.5128. A point
  // at view z -0.5 gets depth 0 / 0.5 = 0, one at -20 gets 20 / 20 = 1.
  c.projection[10] = fz / (n - fz);
  c.projection[11] = -1.0f;
  c.projection[14] = n * fz / (n - fz);
  multiply(c.view, c.projection, c.viewProjection);

  frame_ = FrameValues{{0.3f, 0.8f, 0.5f}, 0x3u, {1.0f, 0.95f, 0.9f, 2.0f}, {0.016f, 1.5f, 0.0f, 0.0f},
                       {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 7u};
  normalize3(frame_.lightDir);
  // Comes last, because the ray casting reads the finished camera.
  build_();
}

SyntheticGBuffer::~SyntheticGBuffer() = default;

void SyntheticGBuffer::build_() {
  // Records: kind, light layer, post-effect mask; emissive.
  records_.assign(kDrawCount, SyntheticDrawRecord{});
  const auto record = [&](uint32_t index, uint32_t kind, uint32_t layer, uint32_t mask, float er, float eg, float eb,
                          float ew) { records_[index] = {{kind, layer, mask, 0u}, {er, eg, eb, ew}}; };
  // Every tested bit is set on some draws and clear on others.
  record(kFloor, 1, 0, 0x0010 | 0x0800 | 0x4000 | 0x0020 | 0x0040 | 0x0100, 0, 0, 0, 1);
  record(kSphereLeft, 1, 2, 0x0010 | 0x0400 | 0x0008 | 0x0002, 0, 0, 0, 1);
  record(kSphereMiddle, 1, 0, 0x0400 | 0x0800 | 0x2000 | 0x0001 | 0x1000 | 0x0080, 0, 0, 0, 0.8f);
  record(kSphereRight, 1, 1, 0x4000 | 0x0008 | 0x0010 | 0x0004 | 0x0200, 0.2f, 0.1f, 0.05f, 1);
  record(kColourOnly, 5, 0, 0x0010, 0, 0, 0, 1);
  drawIds_.assign(kDrawCount, 0u);
  drawColors_.assign(kDrawCount, 0u);
  // Red in bits 24-31, green 16-23, blue 8-15, as the object-id view reads them.
  const uint32_t colours[kDrawCount] = {0, 0x808080FFu, 0xE05030FFu, 0xF0C040FFu, 0x60C030FFu, 0xE0E0E0FFu};
  for (uint32_t i = 1; i < kDrawCount; ++i) {
    // Ids run 1007, 1014 and so on, so an id cannot be mistaken for a draw index.
    drawIds_[i] = 1000u + 7u * i;
    drawColors_[i] = colours[i];
  }

  pixels_.assign(size_t(width_) * height_, SyntheticPixel{});
  const SyntheticCamera& c = camera_;
  const float t = std::tan(c.fovY * 0.5f);
  for (uint32_t y = 0; y < height_; ++y)
    for (uint32_t x = 0; x < width_; ++x) {
      SyntheticPixel& p = pixels_[size_t(y) * width_ + x];
      // Background pixels leave the loop early with this value, which is the far plane in linear
      // depth, and with their other fields at the defaults.
      p.depth = 1.0f;
      const float u = (float(x) + 0.5f) / float(width_), v = (float(y) + 0.5f) / float(height_);
      // The ray through the pixel centre: view depth 1 at view-space (a, b, -1).
      const float viewDir[4] = {(2.0f * u - 1.0f) * t * c.aspect, (1.0f - 2.0f * v) * t, -1.0f, 0.0f};
      float dir[4];
      // The w of 0 drops the eye's translation. dir is left unnormalised on purpose: its view
      // depth is 1, so a distance d along it below is a view depth and not a length.
      transformRow(viewDir, c.viewInverse, dir);   // world units per unit of view depth
      uint32_t hit = kBackground;
      // Starting at the far plane makes the comparisons below reject hits beyond it and keep the
      // nearest one.
      float depth = c.farZ;
      float normal[3] = {0, 1, 0}, point[3] = {};
      // The panel is decided by pixel position alone, so it replaces whatever the ray would have
      // hit.
      if (inPanel(x, y, width_, height_)) {
        hit = kColourOnly;
        depth = 1.0f;
        for (int i = 0; i < 3; ++i) {
          point[i] = c.eye[i] + dir[i] * depth;
          normal[i] = c.viewInverse[8 + i];   // view-space +z: towards the camera
        }
      } else {
        // Floor y = 0.
        if (dir[1] < 0) {
          // The ray meets y = 0 where eye y + d x dir y = 0. With the eye at height 1.5 and dir y
          // -0.5, d is 3. A ray that is level or rises never gets here.
          const float d = -c.eye[1] / dir[1];
          if (d > c.nearZ && d < depth) depth = d, hit = kFloor;
        }
        for (uint32_t s = 0; s < 3; ++s) {
          const Sphere& sp = kSpheres[s];
          float oc[3] = {c.eye[0] - sp.centre[0], c.eye[1] - sp.centre[1], c.eye[2] - sp.centre[2]};
          // The quadratic for a ray and a sphere. b is half the usual linear coefficient, so the
          // discriminant below has no factor 4 and the root is divided by a alone.
          const float a = syntheticDot3(dir, dir), b = syntheticDot3(oc, dir), cc = syntheticDot3(oc, oc) - sp.radius * sp.radius;
          const float disc = b * b - a * cc;
          if (disc < 0) continue;
          // The smaller root is where the ray enters the sphere. The index sum on the next line
          // needs the three sphere indices to follow one another in the order of kSpheres.
          const float d = (-b - std::sqrt(disc)) / a;
          if (d > c.nearZ && d < depth) depth = d, hit = kSphereLeft + s;
        }
        for (int i = 0; i < 3; ++i) point[i] = c.eye[i] + dir[i] * depth;
        if (hit >= kSphereLeft && hit <= kSphereRight) {
          const Sphere& sp = kSpheres[hit - kSphereLeft];
          // The floor keeps the upward normal set above; a sphere's normal is its hit point
          // relative to the centre.
          for (int i = 0; i < 3; ++i) normal[i] = (point[i] - sp.centre[i]) / sp.radius;
          normalize3(normal);
        }
      }
      if (hit == kBackground) continue;
      p.drawIndex = hit;
      // Linear view depth, not the projected depth: a hit at depth 3 is stored as 2.5 / 19.5,
      // about 0.128.
      p.depth = (depth - c.nearZ) / (c.farZ - c.nearZ);
      for (int i = 0; i < 3; ++i) p.normal[i] = snorm8(normal[i]);
      float albedo[3] = {0.5f, 0.5f, 0.5f}, ao = 1.0f, rough = 0.5f, metal = 0.0f, shadow = 1.0f;
      // Spheres keep 0x4, the floor adds a bit and ends at 0x5, and the panel replaces the value
      // with 0x2.
      uint32_t flags = 0x4;
      switch (hit) {
      case kFloor: {
        // Albedo ramp along x; occlusion darkening near each sphere's foot; a static shadow band.
        albedo[0] = lerp(0.25f, 0.75f, frac01(point[0], -5.0f, 5.0f)), albedo[1] = 0.45f, albedo[2] = 0.4f;
        rough = 0.8f;
        for (const Sphere& sp : kSpheres) {
          const float dx = point[0] - sp.centre[0], dz = point[2] - sp.centre[2];
          // The minimum over the spheres keeps the darkest one. The left sphere, radius 0.6,
          // reaches 1.2 along the floor: directly below its centre the factor is 0.35, at 0.6 away
          // it is 0.675, and from 1.2 on it is 1.
          ao = std::min(ao, 0.35f + 0.65f * frac01(std::sqrt(dx * dx + dz * dz), 0.0f, 1.5f * sp.radius + 0.3f));
        }
        shadow = point[2] < -1.5f ? 0.4f : 1.0f;
        flags |= 0x1;
        break;
      }
      case kSphereLeft: {   // roughness ramp across the sphere, left to right
        const Sphere& sp = kSpheres[0];
        albedo[0] = 0.8f, albedo[1] = 0.3f, albedo[2] = 0.2f;
        // x runs from -2.3 to -1.1 over this sphere, so its centre line has roughness 0.5.
        rough = lerp(0.05f, 0.95f, frac01(point[0], sp.centre[0] - sp.radius, sp.centre[0] + sp.radius));
        break;
      }
      case kSphereMiddle: {   // metallic ramp, bottom to top
        const Sphere& sp = kSpheres[1];
        albedo[0] = 0.95f, albedo[1] = 0.8f, albedo[2] = 0.45f;
        rough = 0.35f;
        metal = frac01(point[1], sp.centre[1] - sp.radius, sp.centre[1] + sp.radius);
        break;
      }
      case kSphereRight: {   // albedo ramp, bottom to top; half metallic
        const Sphere& sp = kSpheres[2];
        const float h = frac01(point[1], sp.centre[1] - sp.radius, sp.centre[1] + sp.radius);
        albedo[0] = 0.2f, albedo[1] = lerp(0.3f, 0.9f, h), albedo[2] = lerp(0.9f, 0.4f, h);
        rough = 0.25f, metal = 0.5f, ao = 0.9f;
        break;
      }
      case kColourOnly:
        albedo[0] = 0.9f, albedo[1] = 0.9f, albedo[2] = 0.2f;
        flags = 0x2;
        break;
      default: break;
      }
      for (int i = 0; i < 3; ++i) p.albedo[i] = unorm8(albedo[i]);
      // The flags go in as a plain byte, not scaled like the colours.
      p.albedo[3] = uint8_t(flags);
      p.surface[0] = unorm8(ao), p.surface[1] = unorm8(rough);
      p.surface[2] = unorm8(metal), p.surface[3] = unorm8(shadow);
    }
}

// Rebuilds the surface from the quantised bytes and not from the exact ray hit, so the rounding of
// the targets is part of the expected values. A background pixel still gets a position, on the far
// plane; hasObject tells it apart.
SyntheticSurface SyntheticGBuffer::surface(uint32_t x, uint32_t y) const {
  const SyntheticPixel& p = pixel(x, y);
  const SyntheticCamera& c = camera_;
  SyntheticSurface s;
  s.hasObject = p.drawIndex != 0;
  s.record = p.drawIndex < records_.size() ? &records_[p.drawIndex] : nullptr;
  // Dividing by 255 and multiplying back may land just under the integer, and the cast would then
  // drop a whole unit. The 0.1 prevents that: 5 becomes about 5.1 and is cut to 5.
  s.flags = uint32_t(float(p.albedo[3]) / 255.0f * 255.0f + 0.1f);
  for (int i = 0; i < 3; ++i) s.albedo[i] = float(p.albedo[i]) / 255.0f;
  s.ao = float(p.surface[0]) / 255.0f, s.roughness = float(p.surface[1]) / 255.0f;
  s.metallic = float(p.surface[2]) / 255.0f, s.staticShadow = float(p.surface[3]) / 255.0f;
  // Position: the view depth from RT4, the view-space point through the pixel centre, to world space.
  const float u = (float(x) + 0.5f) / float(width_), v = (float(y) + 0.5f) / float(height_);
  const float tanHalf = std::tan(c.fovY * 0.5f);
  // Undoes the mapping of build_: a stored 1 gives back 0.5 + 19.5 = 20.
  s.viewDepth = c.nearZ + p.depth * (c.farZ - c.nearZ);
  const float d = s.viewDepth;
  // Here w is 1, unlike the ray direction in build_, so the inverse view also adds the eye
  // position.
  const float viewPos[4] = {d * (2.0f * u - 1.0f) * tanHalf * c.aspect, d * (1.0f - 2.0f * v) * tanHalf, -d, 1.0f};
  float world[4];
  transformRow(viewPos, c.viewInverse, world);
  for (int i = 0; i < 3; ++i) s.viewPos[i] = viewPos[i], s.world[i] = world[i], s.V[i] = c.eye[i] - world[i];
  normalize3(s.V);
  for (int i = 0; i < 3; ++i) {
    // The target holds the byte the upload wrote: signed, or n x 0.5 + 0.5 unsigned.
    const float n = std::max(-1.0f, float(p.normal[i]) / 127.0f);
    // The unsigned form cannot hold 0 exactly: 0 maps to 0.5, then byte 128, and reads back as
    // about 0.0039. Normalising below removes the change in length but not the slight tilt.
    s.N[i] = normalUnorm_ ? float(unorm8(n * 0.5f + 0.5f)) / 255.0f * 2.0f - 1.0f : n;
  }
  normalize3(s.N);
  const float vn = syntheticDot3(s.V, s.N);
  // V mirrored about N, 2 (V.N) N - V; it has unit length because both inputs do.
  for (int i = 0; i < 3; ++i) s.R[i] = -s.V[i] + 2.0f * vn * s.N[i];
  return s;
}

// Finds a pixel well inside a draw: the average position first, then the draw's own pixel closest
// to it. The average alone would not do, since it can fall on another object, as with a floor
// partly hidden by spheres. Without any pixel of the draw the result is false and x and y stay
// untouched.
bool SyntheticGBuffer::findPixel(uint32_t drawIndex, uint32_t* x, uint32_t* y) const {
  double sx = 0, sy = 0;
  uint32_t count = 0;
  for (uint32_t j = 0; j < height_; ++j)
    for (uint32_t i = 0; i < width_; ++i)
      if (pixel(i, j).drawIndex == drawIndex) sx += i, sy += j, ++count;
  if (!count) return false;
  const double cx = sx / count, cy = sy / count;
  double best = 1e30;
  for (uint32_t j = 0; j < height_; ++j)
    for (uint32_t i = 0; i < width_; ++i) {
      const double dd = (i - cx) * (i - cx) + (j - cy) * (j - cy);
      // The strict comparison makes the first pixel in row order win a tie.
      if (pixel(i, j).drawIndex == drawIndex && dd < best) best = dd, *x = i, *y = j;
    }
  return true;
}

std::vector<uint8_t> SyntheticGBuffer::frameBlock() const {
  std::vector<uint8_t> block(kFrameBlockSize, 0);
  // Copies to a byte offset of the block; offset plus bytes must stay within kFrameBlockSize. The
  // last write below ends at 576.
  const auto put = [&](uint32_t offset, const void* data, size_t bytes) {
    std::memcpy(block.data() + offset, data, bytes);
  };
  const auto putMatrix = [&](uint32_t offset, const float* m) {
    float t[16];
    // Stored transposed, as PassResources does for its own blocks.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) t[c * 4 + r] = m[r * 4 + c];
    put(offset, t, sizeof t);
  };
  const SyntheticCamera& c = camera_;
  putMatrix(0, c.view);
  putMatrix(64, c.projection);
  putMatrix(128, c.viewProjection);
  putMatrix(192, c.viewInverse);
  putMatrix(256, c.viewProjection);   // the previous frame's: the camera stands still
  const float eye[4] = {c.eye[0], c.eye[1], c.eye[2], 1.0f}, lookAt[4] = {c.target[0], c.target[1], c.target[2], 1.0f};
  put(320, eye, 16);
  put(336, lookAt, 16);
  put(352, frame_.lightDir, 12);
  put(364, &frame_.lightLayers, 4);
  put(368, frame_.lightColor, 16);
  // The reserved size can differ from the picture size, so both are given, each followed by its
  // reciprocals.
  const float pw = float(zuReserveSize(width_)), ph = float(zuReserveSize(height_));
  const float screen[8] = {float(width_), float(height_), 1.0f / float(width_), 1.0f / float(height_),
                           pw, ph, 1.0f / pw, 1.0f / ph};
  put(384, screen, sizeof screen);
  put(416, frame_.time, 16);
  put(432, frame_.qualitySwitch, 16);
  const float cameraParam[4] = {c.fovY, c.aspect, c.nearZ, c.farZ};
  put(448, cameraParam, 16);
  put(464, frame_.motionBlurParam, 16);
  // For this camera the first two are 1 / 19.5, about 0.0513, and the tangent of 25 degrees, about
  // 0.4663.
  const float preCalc[4] = {1.0f / (c.farZ - c.nearZ), std::tan(c.fovY * 0.5f), 0.0f, 1.0f};
  put(480, preCalc, 16);
  putMatrix(496, c.viewInverse);
  const uint32_t decimals[4] = {0u, frame_.counter, 0u, 0u};
  put(560, decimals, 16);
  return block;
}

// Records into a context whose command has already begun, as uploadAndWait shows. A failed ASSERT
// returns from this method, leaving the remaining targets and the constants unwritten.
void SyntheticGBuffer::upload(zuContext* context, zuToolkitResourceHolder* holder) const {
  zuRenderBuffer* gbuffer = holder->renderTarget(0);
  ASSERT_NE(gbuffer, nullptr);
  for (uint32_t t = 0; t < 5; ++t) {
    zuTexture* texture = gbuffer->attachment(t);
    ASSERT_NE(texture, nullptr);
    const uint32_t tw = texture->getWidth(), th = texture->getHeight();
    ASSERT_GE(tw, width_);
    ASSERT_GE(th, height_);
    // A target may be larger than the picture. Rows are therefore laid out at the texture's width
    // tw, and texels outside the picture are zero.
    std::vector<uint32_t> texels(size_t(tw) * th, 0);
    // Remembered even though the method is const, because surface has to decode normals the way
    // this target holds them.
    if (t == 1) normalUnorm_ = texture->getFormat() == zvkFormat::R8G8B8A8_UNORM;
    for (uint32_t y = 0; y < height_; ++y)
      for (uint32_t x = 0; x < width_; ++x) {
        const SyntheticPixel& p = pixel(x, y);
        uint32_t& out = texels[size_t(y) * tw + x];
        switch (t) {
        case 0: std::memcpy(&out, p.albedo, 4); break;
        case 1:
          if (normalUnorm_) {
            uint8_t b[4] = {0, 0, 0, 0};
            // Maps -1..1 to 0..1 before rounding: the signed byte 127 becomes 255, 0 becomes 128
            // and -127 becomes 0.
            for (int i = 0; i < 3; ++i) b[i] = unorm8(std::max(-1.0f, float(p.normal[i]) / 127.0f) * 0.5f + 0.5f);
            std::memcpy(&out, b, 4);
          } else {
            std::memcpy(&out, p.normal, 4);
          }
          break;
        case 2: std::memcpy(&out, p.surface, 4); break;
        case 3: out = p.drawIndex; break;
        // The depth target takes the bits of the float unchanged.
        case 4: std::memcpy(&out, &p.depth, 4); break;
        }
      }
    context->updateTexture(texture, nullptr, texels.data());
  }
  const std::vector<uint8_t> block = frameBlock();
  context->updateBuffer(holder->getConstantBuffer(0), 0, uint32_t(block.size()), block.data());
}

void SyntheticGBuffer::uploadAndWait(zuDevice* device, zuToolkitResourceHolder* holder) const {
  zuContext* context = device->getBackBufferContext();
  context->beginCommand(nullptr, 0);
  upload(context, holder);
  context->endCommand();
  context->submit();
  // Waits until the queue has finished, so a caller can go on to use the targets without
  // synchronising.
  zvkQueueWaitIdle(device->getZvkInstance());
}

zuBuffer* SyntheticGBuffer::drawParameterBuffer(zuDevice* device) {
  // Created on the first call and handed out again afterwards, whatever device a later call
  // passes. The records past the scene's draws are zero up to kRecordCapacity.
  if (!recordBuffer_)
    recordBuffer_ = structuredBuffer(device, sizeof(SyntheticDrawRecord), kRecordCapacity, records_.data(),
                                     records_.size() * sizeof(SyntheticDrawRecord), "synthetic drawParam_g");
  return recordBuffer_.get();
}

zuBuffer* SyntheticGBuffer::drawIdBuffer(zuDevice* device) {
  if (!idBuffer_)
    idBuffer_ =
        structuredBuffer(device, 4, kRecordCapacity, drawIds_.data(), drawIds_.size() * 4, "synthetic draw_id_g");
  return idBuffer_.get();
}

zuBuffer* SyntheticGBuffer::drawColorBuffer(zuDevice* device) {
  if (!colorBuffer_)
    colorBuffer_ = structuredBuffer(device, 4, kRecordCapacity, drawColors_.data(), drawColors_.size() * 4,
                                    "synthetic draw_color_g");
  return colorBuffer_.get();
}

void SyntheticGBuffer::release() {
  // Drops the cached buffers; the next getter call makes a new one, on the device it is given.
  recordBuffer_ = nullptr;
  idBuffer_ = nullptr;
  colorBuffer_ = nullptr;
}

// ---- Sky cube maps ----------------------------------------------------------------------------------

namespace {

// The unit direction through (s, t) in 0..1 of cube face `face` (+X, -X, +Y, -Y, +Z, -Z; t down).
void faceDirection(uint32_t face, float s, float t, float* d) {
  // Moves 0..1 to -1..1, so a face centre gives the bare axis. On face 0, s = 1 and t = 0.5 give
  // (1, 0, -1), normalised to about (0.707, 0, -0.707).
  const float sc = 2.0f * s - 1.0f, tc = 2.0f * t - 1.0f;
  switch (face) {
  case 0: d[0] = 1, d[1] = -tc, d[2] = -sc; break;
  case 1: d[0] = -1, d[1] = -tc, d[2] = sc; break;
  case 2: d[0] = sc, d[1] = 1, d[2] = tc; break;
  case 3: d[0] = sc, d[1] = -1, d[2] = -tc; break;
  case 4: d[0] = sc, d[1] = -tc, d[2] = 1; break;
  default: d[0] = -sc, d[1] = -tc, d[2] = -1; break;
  }
  normalize3(d);
}

// The face a direction selects and its (s, t).
void faceOf(const float* d, uint32_t* face, float* s, float* t) {
  // The inverse of faceDirection: the largest component picks the face and dividing by it projects
  // onto that face. On a tie x wins over y and y over z. d need not be a unit vector but must not
  // be zero.
  const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
  float sc, tc, ma;
  if (ax >= ay && ax >= az) {
    ma = ax;
    *face = d[0] >= 0 ? 0 : 1;
    sc = d[0] >= 0 ? -d[2] : d[2], tc = -d[1];
  } else if (ay >= az) {
    ma = ay;
    *face = d[1] >= 0 ? 2 : 3;
    sc = d[0], tc = d[1] >= 0 ? d[2] : -d[2];
  } else {
    ma = az;
    *face = d[2] >= 0 ? 4 : 5;
    sc = d[2] >= 0 ? d[0] : -d[0], tc = -d[1];
  }
  *s = (sc / ma + 1.0f) * 0.5f;
  *t = (tc / ma + 1.0f) * 0.5f;
}

}  // namespace

void SkyCubes::radianceGradient(const float d[3], uint32_t level, float out[4]) {
  // Each level gets its own tint, red and green falling and blue rising, so a read from the wrong
  // level shows. Straight up gives (0.8, 0.95, 1.0) at level 0 and (0.64, 0.855, 1.1) at level 2.
  const float l = float(level);
  out[0] = (0.5f + 0.3f * d[1] + 0.1f * d[0]) * (1.0f - 0.1f * l);
  out[1] = (0.6f + 0.35f * d[1] - 0.1f * d[2]) * (1.0f - 0.05f * l);
  out[2] = (0.8f + 0.2f * d[1] + 0.05f * d[0]) * (1.0f + 0.05f * l);
  out[3] = 1.0f;
}

void SkyCubes::irradianceGradient(const float d[3], float out[4]) {
  out[0] = 0.3f + 0.2f * d[1];
  out[1] = 0.35f + 0.15f * d[1] + 0.05f * d[0];
  out[2] = 0.45f + 0.1f * d[1] - 0.05f * d[2];
  out[3] = 1.0f;
}

SkyCubes::SkyCubes(zuDevice* device, const float* tint) {
  const float white[3] = {1.0f, 1.0f, 1.0f};
  // A null tint means white; otherwise three floats are read.
  const float* t = tint ? tint : white;
  // Fills the CPU copy and the texture from the same floats, so sample and the GPU start from
  // equal texels.
  const auto make = [device, t](Cube& cube, uint32_t size, uint32_t levels, bool radiance, const char* name) {
    cube.size = size, cube.levels = levels;
    std::vector<float> packed;   // level by level, the six faces of a level together
    for (uint32_t l = 0; l < levels; ++l) {
      // The edge halves per level and stops at 1.
      const uint32_t s = std::max(1u, size >> l);
      std::vector<float>& level = cube.texels.emplace_back(size_t(6) * s * s * 4);
      for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t y = 0; y < s; ++y)
          for (uint32_t x = 0; x < s; ++x) {
            float d[3];
            faceDirection(f, (float(x) + 0.5f) / float(s), (float(y) + 0.5f) / float(s), d);
            float* out = &level[((size_t(f) * s + y) * s + x) * 4];
            if (radiance)
              radianceGradient(d, l, out);
            else
              irradianceGradient(d, out);
            // The tint leaves alpha at 1.
            for (int c = 0; c < 3; ++c) out[c] *= t[c];
          }
      packed.insert(packed.end(), level.begin(), level.end());
    }
    // The pitches are those of level 0, at 16 bytes a texel.
    const zuTextureInitData init{packed.data(), size * 16, size * size * 16};
    return device->createTexture2D({size, size, levels, 6, zvkFormat::R32G32B32A32_FLOAT, zvkFormat::UNDEFINED, 1, 0,
                                    zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE, 0,
                                    zuRESOURCE_MISC_TEXTURECUBE, name},
                                   &init);
  };
  radiance_ = make(radianceTexels_, kRadianceSize, kRadianceLevels, true, "sky radiance");
  irradiance_ = make(irradianceTexels_, kIrradianceSize, 1, false, "sky irradiance");
}

void SkyCubes::release() {
  radiance_ = nullptr;
  irradiance_ = nullptr;
}

void SkyCubes::sample(const Cube& cube, const float d[3], float level, float out[4], bool* inside) {
  // The lookup mirrors x while the texels were filled without mirroring, so d = (1, 0, 0) reads
  // the -X face.
  const float dir[3] = {-d[0], d[1], d[2]};
  uint32_t face;
  float s, t;
  faceOf(dir, &face, &s, &t);
  const float top = float(cube.levels - 1);
  level = std::clamp(level, 0.0f, top);
  // Level 1.25 blends level 1 at 0.75 with level 2 at 0.25. At the last level both indices are the
  // same and the second weight is 0.
  const uint32_t l0 = uint32_t(std::floor(level)), l1 = std::min(l0 + 1, cube.levels - 1);
  const float w = level - float(l0);
  bool allInside = true;
  float sum[4] = {0, 0, 0, 0};
  for (const auto& [l, weight] : {std::pair{l0, 1.0f - w}, std::pair{l1, w}}) {
    // Skipping a level without weight also keeps its footprint from clearing allInside.
    if (weight == 0.0f) continue;
    const uint32_t n = std::max(1u, cube.size >> l);
    // Texel centres lie at half steps: s = 0.5 on a 4-texel edge gives u = 1.5, halfway between
    // texels 1 and 2.
    const float u = s * float(n) - 0.5f, v = t * float(n) - 0.5f;
    const int32_t i0 = int32_t(std::floor(u)), j0 = int32_t(std::floor(v));
    const float fu = u - float(i0), fv = v - float(j0);
    // Past the face edge the lookup repeats the edge texels and does not read the neighbouring
    // face, so a caller can use inside to leave out pixels where filtering across faces would
    // differ. A 1 x 1 level never counts as inside.
    if (i0 < 0 || j0 < 0 || i0 + 1 > int32_t(n) - 1 || j0 + 1 > int32_t(n) - 1) allInside = false;
    // The level by value: clang 14 captures no structured binding.
    const auto texel = [&, l = l](int32_t i, int32_t j, int c) {
      i = std::clamp(i, 0, int32_t(n) - 1), j = std::clamp(j, 0, int32_t(n) - 1);
      return cube.texels[l][((size_t(face) * n + uint32_t(j)) * n + uint32_t(i)) * 4 + c];
    };
    for (int c = 0; c < 4; ++c) {
      const float top2 = lerp(texel(i0, j0, c), texel(i0 + 1, j0, c), fu);
      const float bottom = lerp(texel(i0, j0 + 1, c), texel(i0 + 1, j0 + 1, c), fu);
      sum[c] += weight * lerp(top2, bottom, fv);
    }
  }
  std::memcpy(out, sum, sizeof sum);
  // inside may be null when the caller does not need it.
  if (inside) *inside = allInside;
}

void SkyCubes::radianceAt(const float d[3], float level, float out[4], bool* inside) const {
  sample(radianceTexels_, d, level, out, inside);
}

void SkyCubes::irradianceAt(const float d[3], float out[4], bool* inside) const {
  // The irradiance cube has a single level, hence level 0.
  sample(irradianceTexels_, d, 0.0f, out, inside);
}

}  // namespace gfx::testing
