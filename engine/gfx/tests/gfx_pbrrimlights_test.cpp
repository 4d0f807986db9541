// Rim lights: the ring of spot lights the deferred pass adds in front of the camera, for chosen camera
// poses, as the light manager is handed them and as it stores their records; and the frame adding them
// before it uploads the lights.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"

namespace gfx::testing {
namespace {

// Notes what each spot light add is handed, then stores it as the manager does; notes the uploads.
class SpotNotingLightManager final : public zuLightManager {
public:
  struct Add {
    float position[4], direction[4], cone, color[4], priority, distanceLimit;
    bool castsShadow, rimLight;
    uint32_t cullingMask;
  };
  void addSpotLight(const float* position, const float* direction, float coneRadians, const float* color,
                    float priority, bool castsShadow, float distanceLimit, bool rimLight,
                    uint32_t cullingMask) override {
    Add a{};
    std::copy(position, position + 4, a.position);
    std::copy(direction, direction + 4, a.direction);
    std::copy(color, color + 4, a.color);
    a.cone = coneRadians, a.priority = priority, a.distanceLimit = distanceLimit;
    a.castsShadow = castsShadow, a.rimLight = rimLight, a.cullingMask = cullingMask;
    adds.push_back(a);
    events.push_back("add");
    zuLightManager::addSpotLight(position, direction, coneRadians, color, priority, castsShadow, distanceLimit,
                                 rimLight, cullingMask);
  }
  void uploadLights(zuContext* context) override {
    events.push_back("upload");
    zuLightManager::uploadLights(context);
  }
  std::vector<Add> adds;
  std::vector<std::string> events;
};

class RimPass : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::addRimLights_;
  using zuPBRRenderingPass::lightManager_;
};

// A camera's world transform: rows right, up, back, eye.
zu::sg::zuMatrix cameraPose(const float right[3], const float up[3], const float back[3], const float eye[3]) {
  zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
  for (int c = 0; c < 3; ++c) {
    m.at(0, c) = right[c];
    m.at(1, c) = up[c];
    m.at(2, c) = back[c];
    m.at(3, c) = eye[c];
  }
  return m;
}

struct RimCase {
  const char* name;
  float right[3], up[3], back[3], eye[3];
  float radius, distance, lookAtOffset, angleDegrees, intensity;
  bool switches[8];
  // The lights expected, in switch order: position and direction (x, y, z).
  std::vector<std::vector<float>> lights;
};

constexpr float kS = 0.70710678f;   // 1 / sqrt(2)
const float kSqrt65 = std::sqrt(65.0f), kSqrt20 = std::sqrt(20.0f);

class PBRRimLightTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    pass_ = std::make_unique<RimPass>();
    lights_ = new SpotNotingLightManager;
    pass_->lightManager_.reset(lights_);
    ASSERT_TRUE(pass_->initialize({device_, 256, 16, 0.5f, 64, 64}));
  }
  void TearDown() override {
    pass_->terminate();
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  void setRing(float radius, float distance, float offset, float angle, float intensity, const bool switches[8]) {
    const float color[4] = {1.0f, 0.5f, 0.25f, intensity};
    pass_->setRimLight(color, radius, distance, offset, angle);
    pass_->setRimLightSwitches(switches);
  }

  NamedTextures noFiles_{nullptr, {}};
  std::unique_ptr<RimPass> pass_;
  SpotNotingLightManager* lights_ = nullptr;
};

TEST_F(PBRRimLightTest, TheRingOfSpotsForEachCameraPoseAsTheManagerStoresThem) {
  // The eye at the origin looking along -z, up +y, the ring 5 in front with radius 1, aimed 3 behind
  // the eye: every light sqrt(65) from the target.
  const float d = 1.0f / kSqrt65;
  const std::vector<std::vector<float>> ring = {
      {1, 0, -5, -d, 0, 8 * d},        {-1, 0, -5, d, 0, 8 * d},           {0, 1, -5, 0, -d, 8 * d},
      {0, -1, -5, 0, d, 8 * d},        {kS, kS, -5, -kS * d, -kS * d, 8 * d}, {-kS, -kS, -5, kS * d, kS * d, 8 * d},
      {kS, -kS, -5, -kS * d, kS * d, 8 * d}, {-kS, kS, -5, kS * d, -kS * d, 8 * d}};
  const std::vector<RimCase> fixedCases = {
      {"all eight", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 1, 5, 3, 90, 2, {true, true, true, true, true, true, true, true},
       ring},
      {"switch 2 alone", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 1, 5, 3, 90, 2, {false, false, true},
       {{0, 1, -5, 0, -d, 8 * d}}},
      // The eye at (3, 0, 0) looking along -x: right is -z; the ring centre at (-1, 0, 0), aimed at the eye.
      {"looking along -x", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {3, 0, 0}, 2, 4, 0, 60, 2, {true, false, false, true},
       {{-1, 0, -2, 4 / kSqrt20, 0, 2 / kSqrt20}, {-1, -2, 0, 4 / kSqrt20, 2 / kSqrt20, 0}}},
      // A light on the target itself looks where the camera looks.
      {"on the target", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 0, 0, 0, 90, 2, {true},
       {{0, 0, 0, 0, 0, -1}}},
      {"intensity 0.001 lights all", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 1, 5, 3, 90, 0.001f,
       {true, true, true, true, true, true, true, true},
       ring},
      {"intensity 0.0005 lights none", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 1, 5, 3, 90, 0.0005f,
       {true, true, true, true, true, true, true, true}, {}},
      {"every switch off", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 1, 5, 3, 90, 2, {}, {}},
  };
  // Each switch alone: its light of the ring and no other.
  std::vector<RimCase> cases = fixedCases;
  static const char* const kAlone[8] = {"switch 0 alone", "switch 1 alone", "switch 2 alone again", "switch 3 alone",
                                        "switch 4 alone", "switch 5 alone", "switch 6 alone",  "switch 7 alone"};
  for (int i = 0; i < 8; ++i) {
    RimCase alone{kAlone[i], {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 1, 5, 3, 90, 2, {}, {ring[size_t(i)]}};
    alone.switches[i] = true;
    cases.push_back(alone);
  }
  pass_->setLightIntensityScales(1.5f, 1.0f, 1.0f, 2.0f, 1.0f, 1.0f, 1.0f);
  for (const RimCase& c : cases) {
    SCOPED_TRACE(c.name);
    lights_->clearLights();
    lights_->adds.clear();
    setRing(c.radius, c.distance, c.lookAtOffset, c.angleDegrees, c.intensity, c.switches);
    pass_->addRimLights_(cameraPose(c.right, c.up, c.back, c.eye));
    ASSERT_EQ(lights_->adds.size(), c.lights.size());
    recordAndWait(device_, [&](zuContext* context) { lights_->uploadLights(context); });
    const zuLightManager::SpotBuffer& stored = lights_->spotLights();
    ASSERT_EQ(stored.count, c.lights.size());
    for (size_t i = 0; i < c.lights.size(); ++i) {
      SCOPED_TRACE(i);
      const std::vector<float>& e = c.lights[i];
      const SpotNotingLightManager::Add& a = lights_->adds[i];
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(a.position[k], e[k], 1e-5f) << k;
        EXPECT_NEAR(a.direction[k], e[3 + k], 1e-5f) << k;
      }
      EXPECT_FLOAT_EQ(a.position[3], 1.0f);
      EXPECT_NEAR(a.direction[3], 0.0f, 1e-6f);
      EXPECT_FLOAT_EQ(a.cone, c.angleDegrees * 0.017453292f);
      EXPECT_FLOAT_EQ(a.priority, 0.0f);
      EXPECT_FALSE(a.castsShadow);
      EXPECT_FLOAT_EQ(a.distanceLimit, -1.0f);
      EXPECT_TRUE(a.rimLight);
      EXPECT_EQ(a.cullingMask, 0xFFFFFFFFu);
      // The record: position, mask, direction, cos of half the cone, colour, the intensity
      // premultiplied (global 1.5 x spot 2) and negative for a rim light.
      const zuLightManager::SpotRecord& r = stored.records[i];
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r.position[k], e[k], 1e-5f) << k;
        EXPECT_NEAR(r.direction[k], e[3 + k], 1e-5f) << k;
      }
      EXPECT_EQ(r.cullingMask, 0xFFFFFFFFu);
      EXPECT_NEAR(r.cosHalfCone, std::cos(c.angleDegrees * 0.5f * 0.017453292f), 1e-6f);
      EXPECT_FLOAT_EQ(r.color[0], 1.0f);
      EXPECT_FLOAT_EQ(r.color[1], 0.5f);
      EXPECT_FLOAT_EQ(r.color[2], 0.25f);
      EXPECT_FLOAT_EQ(r.intensity, -(1.5f * c.intensity * 2.0f));
    }
  }
}

TEST_F(PBRRimLightTest, TheFrameAddsTheRingOfItsCameraBeforeItUploadsTheLights) {
  // The camera set-up's eye at (0, 2, 8) looking at the origin: back is (0, 2, 8) / |(0, 2, 8)|.
  const bool switches[8] = {false, false, true};
  setRing(1, 5, 3, 90, 2, switches);
  pass_->beginFrameSetUp();
  pass_->setEye(zuVector{0, 2, 8, 1});
  pass_->setAim(zuVector{0, 0, 0, 1});
  pass_->setUpVector(zuVector{0, 1, 0, 0});
  pass_->setClipDistances(0.1f, 100.0f);
  pass_->setFieldOfView(0.8f);
  recordAndWait(device_, [&](zuContext*) { pass_->execute(device_, nullptr); });
  ASSERT_EQ(lights_->events, (std::vector<std::string>{"add", "upload"}));
  const float len = std::sqrt(68.0f);
  const float back[3] = {0, 2 / len, 8 / len}, up[3] = {0, 8 / len, -2 / len};
  // Centre: eye - 5 back; light 2 (+up) one unit above it; aimed at eye + 3 back.
  float position[3], toTarget[3];
  for (int k = 0; k < 3; ++k) position[k] = float(k == 1 ? 2 : k == 2 ? 8 : 0) - 5 * back[k] + up[k];
  for (int k = 0; k < 3; ++k) toTarget[k] = float(k == 1 ? 2 : k == 2 ? 8 : 0) + 3 * back[k] - position[k];
  const float toLength = std::sqrt(toTarget[0] * toTarget[0] + toTarget[1] * toTarget[1] + toTarget[2] * toTarget[2]);
  const zuLightManager::SpotBuffer& stored = lights_->spotLights();
  ASSERT_EQ(stored.count, 1u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(stored.records[0].position[k], position[k], 1e-4f) << k;
    EXPECT_NEAR(stored.records[0].direction[k], toTarget[k] / toLength, 1e-4f) << k;
  }
  EXPECT_FLOAT_EQ(stored.records[0].intensity, -2.0f);
}

}  // namespace
}  // namespace gfx::testing
