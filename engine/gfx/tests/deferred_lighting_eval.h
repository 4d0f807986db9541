#pragma once

// The deferred resolver's lighting computed on the CPU, step for step as its shaders do it, so the
// GPU's result at a pixel can be checked against it: the surface read from a G-buffer image, the
// world position from the stored depth, the specular and diffuse response to one light, the
// contact-shadow march, the basic lights (directional, ambient, point, area, spot), one IES or
// projective spot light, and the image-based composite with its emissive step.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace gfx::testing {

using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
// A matrix applied to row vectors (p x M), row r at [4r, 4r + 3].
using Mat4 = std::array<float, 16>;

// What the lighting reads of the frame's block (holder constant buffer 0).
struct FrameValues {
  Mat4 view{}, projection{}, viewProjection{}, viewInverse{};
  Vec3 eye{};
  Vec3 lightDir{};           // towards the light
  uint32_t lightBits = 0;    // stored as the bits of lightDir_g.w
  Vec4 lightColor{};         // rgb, intensity
  float width = 0, height = 0, reserveWidth = 0, reserveHeight = 0;
  Vec4 qualitySwitch{1.0f, 1.0f, 1.0f, 1.0f};
  float fovY = 0, aspect = 0, nearZ = 0, farZ = 0;

  // The 576-byte block (matrices stored transposed).
  std::vector<float> block() const;
  // The 0..1 stored depth of a world point, and its screen position (0..1 from the top left).
  float storedDepth(const Vec3& p) const;
  bool project(const Vec3& p, float* u, float* v) const;
};

// One decoded G-buffer texel, as the shaders read it.
struct Surface {
  Vec3 albedo{};
  uint32_t flags = 0;
  Vec3 normal{};   // normalised
  Vec4 surface{};  // occlusion, roughness, metallic, static shadow
  uint32_t id = 0; // the draw record's index; 0 nothing drawn
  float depth = 1.0f;
};

struct DrawRecord {
  uint32_t param0[4] = {};   // object kind, light-layer number, post-effect mask
  float emissive[4] = {};
};

// A CPU image of the G-buffer at the G-buffer's texture size.
struct GBufferImage {
  uint32_t width = 0, height = 0;
  std::vector<Surface> texels;
  const Surface& at(uint32_t x, uint32_t y) const { return texels[size_t(y) * width + x]; }
  Surface& at(uint32_t x, uint32_t y) { return texels[size_t(y) * width + x]; }
};

// The inputs of one resolve besides the G-buffer.
struct LightingInputs {
  FrameValues frame;
  const GBufferImage* gbuffer = nullptr;
  std::vector<DrawRecord> records;
  float colourBlend = 0.0f;   // record 9 param0.y (basic lights) or peParam0.y (composite)
  // Screen-space inputs at pixel (x, y): occlusion, the directional light's shadow, the irradiance
  // and radiance (rgb, accumulated weight), the reflections and the forward colour.
  std::function<float(uint32_t, uint32_t)> occlusion = [](uint32_t, uint32_t) { return 1.0f; };
  std::function<float(uint32_t, uint32_t)> shadow = [](uint32_t, uint32_t) { return 1.0f; };
  std::function<Vec4(uint32_t, uint32_t)> irradiance = [](uint32_t, uint32_t) { return Vec4{0, 0, 0, 1}; };
  std::function<Vec4(uint32_t, uint32_t)> radiance = [](uint32_t, uint32_t) { return Vec4{0, 0, 0, 1}; };
  std::function<Vec4(uint32_t, uint32_t)> reflection = [](uint32_t, uint32_t) { return Vec4{0, 0, 0, 0}; };
  std::function<Vec4(uint32_t, uint32_t)> forward = [](uint32_t, uint32_t) { return Vec4{0, 0, 0, 0}; };
  // The split-sum table at (cosine, roughness), as the linear sampler reads it.
  std::function<std::array<float, 2>(float, float)> brdfTable = [](float, float) { return std::array<float, 2>{}; };
  // The light buffers' float4 records (the 16-byte header's count first, as in the buffers).
  std::vector<float> pointBuffer, areaBuffer, spotBuffer;
};

struct Lit {
  Vec3 diffuse{};
  Vec3 specular{};
};

// The world position of pixel (x, y)'s centre at its stored depth.
Vec3 worldPosition(const FrameValues& frame, uint32_t x, uint32_t y, float storedDepth);
// The contact shadow of a light at `light` on P: the factor the light keeps, and the step that hit
// (0 when none did).
float contactShadow(const FrameValues& frame, const GBufferImage& gbuffer, const Vec3& light, const Vec3& P,
                    int* hitStep = nullptr);
// The basic lights' two outputs at pixel (x, y) (zero where nothing lit is drawn).
Lit basicLights(const LightingInputs& in, uint32_t x, uint32_t y);
// One extra light's added outputs at (x, y); false where its shader discards the pixel. `image`
// samples the light's texture at (u, v) as the linear sampler does.
bool iesLight(const LightingInputs& in, const float (&data)[24], const std::function<Vec4(float, float)>& image,
              uint32_t x, uint32_t y, Lit* out);
bool projectiveSpotLight(const LightingInputs& in, const float (&data)[24],
                         const std::function<Vec4(float, float)>& image, uint32_t x, uint32_t y, Lit* out);
// The composite's colour at (x, y) from the two sums there and peParam0.
Vec3 composite(const LightingInputs& in, const Lit& sums, const Vec4& peParam0, bool withSSR, uint32_t x,
               uint32_t y);

}  // namespace gfx::testing
