// A one-shot decal on the material board's floor, read back: the floor's decal targets against an
// evaluation here of the decal's volume over the floor (texel by texel), and the G-buffer of the next
// frame, which takes the decal where the targets carry it and keeps its own values elsewhere.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/gfx_texturesave_util.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kDecalPixelsW = 160, kDecalPixelsH = 90;

// The decal's four quadrant colours (RGBA bytes from the lowest; a 64 x 64 texture, a colour a
// quarter), its tilted normal in the decal's own
// frame (x along X, 0.5-biased) and its surface (roughness 64, metallic 200).
constexpr uint32_t kQuadrants[4] = {0xFF2040E0u, 0xFF20C040u, 0xFFE0C020u, 0xFF8020A0u};
constexpr uint32_t kTiltedNormal = 0xFFE680CCu;   // (204, 128, 230): (0.6, 0, 0.8) in the decal's frame
constexpr uint32_t kSurface = 0xFF00C840u;
// The volume: 2 x 2 across, 1 deep, projected straight down from 0.5 above the floor, centred at
// (0.5, 0, 2.2) in front of the spheres.
constexpr float kCentre[3] = {0.5f, 0.5f, 2.2f};

float byteOf(uint32_t packed, int channel) { return float((packed >> (8 * channel)) & 0xFF) / 255.0f; }

// What a texel of the floor's decal targets holds: rgba of RT0, RT1 and RT2.
struct DecalTexel {
  float albedo[4], normal[2], surface[2];
};

// The C++ side of the decal's volume over the floor (y = 0, at uv ((x + 4) / 8, (z + 4) / 8), normal
// up, texture axes x and z): false where the texel lies outside or within a band of an edge where
// filtering mixes (the volume's edge and the quadrants' borders).
bool expectedTexel(float u, float v, DecalTexel& out) {
  const float P[3] = {8 * u - 4, 0, 8 * v - 4};
  const float local[3] = {P[0] - kCentre[0], P[1] - kCentre[1], P[2] - kCentre[2]};
  const float t = -local[1];   // projection (0, -1, 0), length 1
  const float across[2] = {local[0], local[2]};   // half extents 1, start and end alike
  const bool inside = t >= 0 && t <= 1 && std::fabs(across[0]) <= 1 && std::fabs(across[1]) <= 1;
  const auto near = [](float a, float b) { return std::fabs(a - b) < 0.06f; };
  for (float a : across)
    if (near(std::fabs(a), 1.0f) || near(a, 0.0f)) return false;
  if (!inside) {
    out = {{0, 0, 0, 0}, {0.5f, 0.5f}, {1, 0}};
    return true;
  }
  const uint32_t q = kQuadrants[(across[1] < 0 ? 0 : 2) + (across[0] < 0 ? 0 : 1)];
  for (int c = 0; c < 3; ++c) out.albedo[c] = byteOf(q, c);
  out.albedo[3] = 1;
  float n[3] = {byteOf(kTiltedNormal, 0) * 2 - 1, byteOf(kTiltedNormal, 1) * 2 - 1, byteOf(kTiltedNormal, 2) * 2 - 1};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // The decal's frame in the world: x along X = +x, y along Z = +z, z against the projection = up;
  // the floor's texture axes are +x (u) and +z (v).
  out.normal[0] = n[0] / length * 0.5f + 0.5f;
  out.normal[1] = n[1] / length * 0.5f + 0.5f;
  out.surface[0] = byteOf(kSurface, 0);
  out.surface[1] = byteOf(kSurface, 1);
  return true;
}

// A texel of a decal target as floats (missing channels 0) and the step of its format (the GPU's
// conversion into 5 or 8 bits may land on either side of a value).
struct Stored {
  std::vector<float> texels;   // four a texel
  float step = 0;
};

Stored readDecalTarget(zuTexture* texture) {
  const uint32_t w = texture->getWidth(), h = texture->getHeight();
  const std::vector<uint8_t> raw = readBack(texture);
  Stored s;
  s.texels.assign(size_t(w) * h * 4, 0.0f);
  switch (texture->getFormat()) {
  case zvkFormat::B5G5R5A1_UNORM: {
    s.step = 1.0f / 31;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      const uint16_t p = uint16_t(raw[i * 2] | raw[i * 2 + 1] << 8);
      s.texels[i * 4 + 0] = float((p >> 10) & 31) / 31, s.texels[i * 4 + 1] = float((p >> 5) & 31) / 31;
      s.texels[i * 4 + 2] = float(p & 31) / 31, s.texels[i * 4 + 3] = float(p >> 15);
    }
    break;
  }
  case zvkFormat::R8G8_UNORM: {
    s.step = 1.0f / 255;
    for (size_t i = 0; i < size_t(w) * h; ++i)
      s.texels[i * 4 + 0] = raw[i * 2] / 255.0f, s.texels[i * 4 + 1] = raw[i * 2 + 1] / 255.0f;
    break;
  }
  case zvkFormat::R8G8B8A8_UNORM: {
    s.step = 1.0f / 255;
    for (size_t i = 0; i < s.texels.size(); ++i) s.texels[i] = raw[i] / 255.0f;
    break;
  }
  default: ADD_FAILURE() << "a decal target of format " << int(texture->getFormat());
  }
  return s;
}

class OneShotDecalPixelsTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    frame_ = std::make_unique<LitSetFrame>(device_, kDecalPixelsW, kDecalPixelsH, false, "material_board.scn");
    std::vector<uint32_t> texels(64 * 64);
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) texels[y * 64 + x] = kQuadrants[(y < 32 ? 0 : 2) + (x < 32 ? 0 : 1)];
    const zuTextureInitData init{texels.data(), 64 * 4, 64 * 64 * 4};
    quadrants_ = device_->createTexture2D(texture2D(64, 64), &init);
    normal_ = solid(kTiltedNormal);
    surface_ = solid(kSurface);
  }
  void TearDown() override {
    frame_.reset();
    quadrants_ = {};
    normal_ = {};
    surface_ = {};
    collect();
    GfxDeviceTest::TearDown();
  }
  zuGrab<zuTexture> solid(uint32_t texel) {
    std::vector<uint32_t> texels(4, texel);
    const zuTextureInitData init{texels.data(), 2 * 4, 2 * 2 * 4};
    return device_->createTexture2D(texture2D(2, 2), &init);
  }
  zu::gfx::scene::zuModel* board() { return frame_->setModel(); }
  // The one-shot decal over the board: the three textures, white colours.
  void addDecal() {
    zuLightManager* lights = frame_->pass().getLightManager();
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kCentre[0], kCentre[1], kCentre[2], 1};
    const float start[2] = {2, 2}, end[3] = {2, 2, 1}, uv[4] = {0, 0, 1, 1};
    zuTexture* textures[4] = {quadrants_.get(), normal_.get(), surface_.get(), nullptr};
    const uint32_t colors[4] = {~0u, ~0u, ~0u, ~0u};
    void* models[1] = {board()};
    lights->addDecalLight(true, transform, start, end, uv, 0.0f, textures, colors, 0.0f, ~0u, models, 1);
  }
  std::vector<uint8_t> gbuffer(uint32_t target) {
    return readChannels<uint8_t>(frame_->pass().toolkitResources()->renderTarget(0)->attachment(target), kDecalPixelsW, kDecalPixelsH);
  }

  std::unique_ptr<LitSetFrame> frame_;
  zuGrab<zuTexture> quadrants_, normal_, surface_;
};

TEST_F(OneShotDecalPixelsTest, TheFloorsDecalTargetsHoldTheDecalWhereItsVolumeMeetsTheFloorAndTheirClearElsewhere) {
  ASSERT_NE(board(), nullptr);
  frame_->render();
  addDecal();
  frame_->render();
  zu::gfx::scene::zuMesh* floor = board()->getMesh(0);
  ASSERT_EQ(floor->getDecalTextureName().rfind("board_floor", 0), 0u) << floor->getDecalTextureName();
  zuRenderBuffer* targets = board()->getDecalTexture(floor->getDecalTextureName(), 0);
  ASSERT_NE(targets, nullptr);
  const uint32_t w = targets->attachment(0)->getWidth(), h = targets->attachment(0)->getHeight();
  const Stored stored[3] = {readDecalTarget(targets->attachment(0)), readDecalTarget(targets->attachment(1)),
                            readDecalTarget(targets->attachment(2))};
  uint32_t checked = 0, inside = 0, off = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      DecalTexel e;
      if (!expectedTexel((x + 0.5f) / float(w), (y + 0.5f) / float(h), e)) continue;
      ++checked;
      inside += e.albedo[3] > 0;
      const size_t i = (size_t(y) * w + x) * 4;
      const float* want[3] = {e.albedo, e.normal, e.surface};
      const int channels[3] = {4, 2, 2};
      for (int target = 0; target < 3; ++target)
        for (int c = 0; c < channels[target]; ++c) {
          const float got = stored[target].texels[i + c];
          if (std::fabs(got - want[target][c]) > stored[target].step + 1e-3f && off++ < 8)
            ADD_FAILURE() << "target " << target << " texel (" << x << ", " << y << ") channel " << c << ": " << got
                          << ", expected " << want[target][c];
        }
    }
  EXPECT_EQ(off, 0u);
  // The volume covers a quarter of the floor's 8 x 8 side across: 2 x 2 of 64 square units.
  EXPECT_GT(inside, w * h / 16 * 7 / 10);
  EXPECT_GT(checked, w * h * 8 / 10);
}

// Where the lit set's camera (eye (0, 2, 8) looking at the origin) sees a point of the floor.
void floorPixel(float x, float z, int& px, int& py) {
  const float eye[3] = {LitSetFrame::kEye[0], LitSetFrame::kEye[1], LitSetFrame::kEye[2]};
  const float f0[3] = {-eye[0], -eye[1], -eye[2]};
  const float fl = std::sqrt(f0[0] * f0[0] + f0[1] * f0[1] + f0[2] * f0[2]);
  const float f[3] = {f0[0] / fl, f0[1] / fl, f0[2] / fl};
  float r[3] = {-f[2], 0, f[0]};   // forward x up
  const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
  r[0] /= rl, r[2] /= rl;
  const float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  const float d[3] = {x - eye[0], -eye[1], z - eye[2]};
  const float vx = d[0] * r[0] + d[1] * r[1] + d[2] * r[2], vy = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
  const float vz = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
  const float c = 1.0f / std::tan(LitSetFrame::kFieldOfView * 0.5f);
  const float ndcX = vx / vz * c / (float(kDecalPixelsW) / float(kDecalPixelsH)), ndcY = vy / vz * c;
  px = int((ndcX + 1) * 0.5f * kDecalPixelsW), py = int((1 - ndcY) * 0.5f * kDecalPixelsH);
}

TEST_F(OneShotDecalPixelsTest, TheGBufferTakesTheDecalWhereTheTargetsCarryItAndKeepsItsOwnValuesElsewhere) {
  ASSERT_NE(board(), nullptr);
  frame_->render();
  const std::vector<uint8_t> before[3] = {gbuffer(0), gbuffer(1), gbuffer(2)};
  addDecal();
  frame_->render();
  const std::vector<uint8_t> after[3] = {gbuffer(0), gbuffer(1), gbuffer(2)};
  zu::gfx::scene::zuMesh* floor = board()->getMesh(0);
  const float step = readDecalTarget(board()->getDecalTexture(floor->getDecalTextureName(), 0)->attachment(0)).step;

  // Inside each quadrant, halfway to its corners: the quadrant's colour as the albedo target carries it,
  // the decal's roughness and metallic, a normal turned by the decal's.
  const float quadrant[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
  for (int q = 0; q < 4; ++q) {
    int px, py;
    floorPixel(kCentre[0] + quadrant[q][0], kCentre[2] + quadrant[q][1], px, py);
    ASSERT_TRUE(px >= 0 && px < int(kDecalPixelsW) && py >= 0 && py < int(kDecalPixelsH)) << px << ", " << py;
    const size_t i = (size_t(py) * kDecalPixelsW + px) * 4;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(after[0][i + c] / 255.0f, byteOf(kQuadrants[q], c), step + 1.0f / 255 + 1e-3f)
          << "quadrant " << q << " channel " << c << " at (" << px << ", " << py << ")";
    EXPECT_EQ(after[0][i + 3], before[0][i + 3]);   // the object's flags stay
    EXPECT_NEAR(after[2][i + 1] / 255.0f, byteOf(kSurface, 0), 1.0f / 255 + 1e-3f);
    EXPECT_NEAR(after[2][i + 2] / 255.0f, byteOf(kSurface, 1), 1.0f / 255 + 1e-3f);
    EXPECT_EQ(after[2][i + 0], before[2][i + 0]);   // occlusion stays
    EXPECT_NE(std::memcmp(&after[1][i], &before[1][i], 3), 0) << "the normal did not turn at quadrant " << q;
  }
  // Away from the decal (its edge and half a unit round it left out): every target exactly as before.
  const auto farFromDecal = [&](int px, int py) {
    for (float x = kCentre[0] - 1.6f; x <= kCentre[0] + 1.6f; x += 0.05f)
      for (float z = kCentre[2] - 1.6f; z <= kCentre[2] + 1.6f; z += 0.05f) {
        int dx, dy;
        floorPixel(x, z, dx, dy);
        if (std::abs(dx - px) <= 1 && std::abs(dy - py) <= 1) return false;
      }
    return true;
  };
  uint32_t kept = 0, changed = 0;
  for (uint32_t py = 0; py < kDecalPixelsH; ++py)
    for (uint32_t px = 0; px < kDecalPixelsW; ++px) {
      const size_t i = (size_t(py) * kDecalPixelsW + px) * 4;
      const bool same = std::memcmp(&after[0][i], &before[0][i], 4) == 0 && std::memcmp(&after[1][i], &before[1][i], 4) == 0 &&
                        std::memcmp(&after[2][i], &before[2][i], 4) == 0;
      if (!same) ++changed;
      if (!farFromDecal(int(px), int(py))) continue;
      ++kept;
      if (!same && changed < 8) ADD_FAILURE() << "pixel (" << px << ", " << py << ") changed away from the decal";
    }
  EXPECT_GT(kept, kDecalPixelsW * kDecalPixelsH / 2);
  EXPECT_GT(changed, 100u);
}

}  // namespace
}  // namespace gfx::testing
