#pragma once

// A G-buffer made on the CPU for the post-effect tasks' rows: three spheres on a floor and a
// colour-only panel, seen by a fixed camera, with the exact values each of the five targets holds per
// pixel, the draw-parameter records of its draws, the frame block of its camera, and beside it an
// evaluator of what a shader reconstructs at a pixel (world position, V, N, R). The upload writes the
// targets into the holder's G-buffer (render target 0, textures 14-18) and the frame block into holder
// constant buffer 0.
//
// Also here: cube maps of a procedural sky gradient with the lookup a shader's trilinear sample gives.
//
// Matrices are 4 x 4 floats m[row * 4 + column] applied to row vectors (p x M, translation in row 3),
// as the shaders' shared include has them; the frame block stores each one transposed. The pixel
// (x, y) has its centre at uv ((x + 0.5) / W, (y + 0.5) / H), origin top left.

#include <cstdint>
#include <vector>

#include "zu/gfx/buffer.h"
#include "zu/gfx/texture.h"

class zuContext;
class zuDevice;
class zuToolkitResourceHolder;

namespace gfx::testing {

struct SyntheticCamera {
  float eye[3], target[3], up[3];
  float fovY;     // vertical field of view, radians
  float aspect;   // width / height
  float nearZ, farZ;
  float view[16], projection[16], viewProjection[16], viewInverse[16];
};

// A draw-parameter record as the tasks read it (32 bytes).
struct SyntheticDrawRecord {
  uint32_t param0[4];   // x object kind (5 colour-only), y light-layer number, z post-effect mask
  float emissive[4];    // rgb added light, w multiplier of the lit colour
};
static_assert(sizeof(SyntheticDrawRecord) == 32);

// What the five targets hold at one pixel.
struct SyntheticPixel {
  uint8_t albedo[4];    // RT0: rgb albedo, a the flags (0x4 lit, 0x2 colour-only, 0x1 receives shadows)
  int8_t normal[4];     // RT1 as signed bytes (n x 127); written n x 0.5 + 0.5 where the target is UNORM
  uint8_t surface[4];   // RT2: ambient occlusion, roughness, metallic, static shadow
  uint32_t drawIndex;   // RT3: the record's index in the draw-parameter buffer; 0 nothing drawn
  float depth;          // RT4: linear depth 0 to 1 between the near and far distances; 1 on the background
};

// The evaluator's view of one pixel: what a shader reconstructs from the stored values.
struct SyntheticSurface {
  bool hasObject = false;
  float viewDepth = 0;   // near + RT4 x (far - near)
  float viewPos[3] = {}, world[3] = {};
  float V[3] = {}, N[3] = {}, R[3] = {};   // R = reflect(-V, N)
  float albedo[3] = {}, ao = 0, roughness = 0, metallic = 0, staticShadow = 0;
  uint32_t flags = 0;   // uint(RT0.a x 255 + 0.1)
  const SyntheticDrawRecord* record = nullptr;
};

class SyntheticGBuffer {
public:
  // The draw indices of the scene (RT3); record 0 is reserved and zero.
  enum : uint32_t {
    kBackground = 0,
    kFloor = 1,
    kSphereLeft = 2,
    kSphereMiddle = 3,
    kSphereRight = 4,
    kColourOnly = 5,
    kDrawCount = 6
  };
  static constexpr uint32_t kRecordCapacity = 1024;   // records in the GPU buffer
  static constexpr uint32_t kFrameBlockSize = 576;

  // Centre and radius of each sphere (kSphereLeft .. kSphereRight).
  struct Sphere {
    float centre[3];
    float radius;
  };
  static const Sphere kSpheres[3];

  explicit SyntheticGBuffer(uint32_t width = 160, uint32_t height = 90);
  ~SyntheticGBuffer();
  SyntheticGBuffer(const SyntheticGBuffer&) = delete;
  SyntheticGBuffer& operator=(const SyntheticGBuffer&) = delete;

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const SyntheticCamera& camera() const { return camera_; }
  const SyntheticPixel& pixel(uint32_t x, uint32_t y) const { return pixels_[size_t(y) * width_ + x]; }
  // The evaluator at a pixel, from the values the targets hold (the normal decoded in the form the
  // last upload wrote, signed until then).
  SyntheticSurface surface(uint32_t x, uint32_t y) const;
  const std::vector<SyntheticDrawRecord>& drawRecords() const { return records_; }
  const std::vector<uint32_t>& drawIds() const { return drawIds_; }
  const std::vector<uint32_t>& drawColors() const { return drawColors_; }
  // The pixel of `drawIndex` nearest to the middle of its pixels; false when the draw covers none.
  bool findPixel(uint32_t drawIndex, uint32_t* x, uint32_t* y) const;

  // The frame values a row may change before the upload (the rest follow from the camera and size).
  struct FrameValues {
    float lightDir[3];      // towards the light, unit length
    uint32_t lightLayers;   // lightDir_g.w as bits: the light layers the directional light reaches
    float lightColor[4];    // rgb, w strength
    float time[4];
    float qualitySwitch[4];
    float motionBlurParam[4];
    uint32_t counter;       // deciamals_g.y
  };
  FrameValues& frame() { return frame_; }
  const FrameValues& frame() const { return frame_; }
  // The 576-byte frame block, every field at its offset.
  std::vector<uint8_t> frameBlock() const;

  // Records the writes of RT0-RT4 (the W x H corner of each reserve-size target; the rest zero) and of
  // holder constant buffer 0 on `context`. `uploadAndWait` records them on the back-buffer context,
  // submits and waits.
  void upload(zuContext* context, zuToolkitResourceHolder* holder) const;
  void uploadAndWait(zuDevice* device, zuToolkitResourceHolder* holder) const;

  // Structured buffers made on first call: the draw records (32-byte elements), the id words and the
  // packed colour words (4-byte elements), kRecordCapacity elements each, the unused ones zero.
  zuBuffer* drawParameterBuffer(zuDevice* device);
  zuBuffer* drawIdBuffer(zuDevice* device);
  zuBuffer* drawColorBuffer(zuDevice* device);
  // Drops the GPU buffers (before the device goes).
  void release();

private:
  void build_();

  uint32_t width_, height_;
  SyntheticCamera camera_{};
  FrameValues frame_{};
  std::vector<SyntheticPixel> pixels_;
  std::vector<SyntheticDrawRecord> records_;
  std::vector<uint32_t> drawIds_, drawColors_;
  mutable bool normalUnorm_ = false;
  zuGrab<zuBuffer> recordBuffer_, idBuffer_, colorBuffer_;
};

// Cube maps of a procedural sky gradient, R32G32B32A32_FLOAT: the radiance cube 32 x 32 per face
// with 6 levels, each level its own tint of the gradient, and the irradiance cube 8 x 8 with 1 level.
class SkyCubes {
public:
  static constexpr uint32_t kRadianceSize = 32, kRadianceLevels = 6, kIrradianceSize = 8;

  // `tint` (rgb, none: white) multiplies every texel, so a second pair of cubes tells itself apart.
  explicit SkyCubes(zuDevice* device, const float* tint = nullptr);
  zuTexture* radiance() const { return radiance_.get(); }
  zuTexture* irradiance() const { return irradiance_.get(); }
  void release();

  // What a shader's SampleLevel of the cube at float3(-d.x, d.y, d.z) gives with a linear sampler (x
  // negated as the environment tasks sample): trilinear over the stored texels, the level clamped to
  // the chain. `inside`, when given, tells whether every texel read lies on one face: only then is the
  // value exact, as the GPU blends across face edges and this lookup does not.
  void radianceAt(const float d[3], float level, float out[4], bool* inside = nullptr) const;
  void irradianceAt(const float d[3], float out[4], bool* inside = nullptr) const;

  // The gradient itself at a unit direction (stored at texel centres, times the tint) for `level`.
  static void radianceGradient(const float d[3], uint32_t level, float out[4]);
  static void irradianceGradient(const float d[3], float out[4]);

private:
  struct Cube {
    uint32_t size, levels;
    std::vector<std::vector<float>> texels;   // per level: 6 faces of size x size RGBA, face-major
  };
  static void sample(const Cube& cube, const float d[3], float level, float out[4], bool* inside);

  Cube radianceTexels_, irradianceTexels_;
  zuGrab<zuTexture> radiance_, irradiance_;
};

}  // namespace gfx::testing
