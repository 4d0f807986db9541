// The particle emitter on the player's seeded random helpers: the fixed steps and what they leave
// alone, the rate's steady state and the slot cap, the lifetime opacity, each emitter shape, the
// motion, and on llvmpipe the block it takes from its owner, its uploads and its chained recording in
// chunks of 1638 vertices.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "platform/os/crt_rand.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/timeline/adv_particle.h"

namespace brisk::game {
namespace {

using testing::AdvDrawTest;
using testing::AdvLogCapture;

// Drives the emitter without a GPU in one fixture and through recorded command buffers in the
// other. The simulation tests seed the C runtime's generator, call update with multiples of the
// fixed step and read the slots and the vertices built from them; spawnPosition and
// lifetimeOpacity are also called directly. The drawing tests add an owner sprite and follow the
// order of a frame: update, then prepare for objects and uploads, then record, which passes the
// open pass state from drawer to drawer. The random sequence is shared by the whole process, so a
// test that compares exact values seeds it again after making its emitter.
constexpr float kStep = AdvParticle::kStep;

// The parameters left at their defaults matter to the tests: the expected numbers below rest on a
// rate of 1024 particles per 1000 ms, a lifetime of 1000 ms and no speed.
AdvParticleParam pointEmitter() {
  AdvParticleParam param;
  param.img_particle = "dot";
  return param;
}

// The quantity whose spawn interval fits the first step `spawns` and a half times: exactly that many
// particles are born in it (duration 1000 ms).
int32_t quantityFor(int spawns) { return static_cast<int32_t>(std::lround((spawns + 0.5) / kStep)); }

class AdvParticleSimulation : public ::testing::Test {
 public:
  // Seeding before each test makes its random draws independent of which tests ran earlier.
  void SetUp() override { platform::os::crtSrand(1); }
  // The emitter draws on the player's random helpers whenever it spawns, so it must not outlive
  // the fixture; the tests keep theirs in locals.
  AdvRef<AdvParticle> make(const AdvParticleParam& param) {
    return AdvRef<AdvParticle>(new AdvParticle(&player, image.get(), param));
  }

  AdvPlayer player;  // its random helpers; nothing drawn
  AdvRef<AdvImageSource> image = testing::readySource();
};

TEST_F(AdvParticleSimulation, AConstructedEmitterHasEveryObjectToMakeAndNoLiveParticle) {
  AdvRef<AdvParticle> emitter = make(pointEmitter());
  EXPECT_EQ(emitter->slots().size(), 8192u);
  EXPECT_EQ(emitter->liveCount(), 0u);
  EXPECT_EQ(emitter->slots()[0].size, 1.0f);
  EXPECT_EQ(emitter->slots()[0].opacity, 1.0f);
  // With all the bits set, the first prepare has to make the whole set of GPU objects.
  EXPECT_EQ(emitter->dirtyBits(), uint32_t{AdvParticle::kDirtyAll});
  EXPECT_EQ(emitter->passState().blendMode, kAdvBlendNormal);
  EXPECT_EQ(emitter->passState().topology, kAdvTriangleList);
  EXPECT_EQ(emitter->vertexCount(), 0u);
}

TEST_F(AdvParticleSimulation, ADeltaBelowAStepKeepsEverything) {
  AdvRef<AdvParticle> emitter = make(pointEmitter());
  emitter->update(kStep, true);
  ASSERT_GT(emitter->vertexCount(), 0u);
  const std::vector<AdvParticle::Slot> slots = emitter->slots();
  const uint64_t vertices = emitter->vertexCount();
  // A copy of the whole first chunk, not just of the vertices in use, so that a write past the
  // live particles would show as well.
  const std::vector<AdvVertex> chunk(emitter->chunkVertices(0), emitter->chunkVertices(0) + AdvParticle::kChunkVertices);
  // 0.9 of a step runs nothing, but it stays in the accumulator. The 0.2 added further down makes
  // 1.1 steps: one runs and 0.1 is left over.
  emitter->update(kStep * 0.9f, true);
  EXPECT_EQ(emitter->vertexCount(), vertices);
  EXPECT_EQ(std::memcmp(emitter->slots().data(), slots.data(), slots.size() * sizeof(AdvParticle::Slot)), 0);
  EXPECT_EQ(std::memcmp(emitter->chunkVertices(0), chunk.data(), chunk.size() * sizeof(AdvVertex)), 0);
  EXPECT_FLOAT_EQ(emitter->totalTime(), kStep);
  // The rest of the step is kept: the next small delta completes it.
  emitter->update(kStep * 0.2f, true);
  EXPECT_FLOAT_EQ(emitter->totalTime(), 2 * kStep);
}

TEST_F(AdvParticleSimulation, AQuantityOfZeroOrBelowDoesNothingAtAll) {
  for (int32_t quantity : {0, -5}) {
    SCOPED_TRACE(quantity);
    AdvParticleParam param = pointEmitter();
    param.quantity = quantity;
    AdvRef<AdvParticle> emitter = make(param);
    emitter->update(1.0f, true);
    EXPECT_EQ(emitter->totalTime(), 0.0f);
    // The early return has to come before the accumulator. Had the 1.0 s been stored, the half
    // step below would release a burst of steps and totalTime would leave zero.
    EXPECT_EQ(emitter->liveCount(), 0u);
    // Not even the step accumulator moved: a small delta after the rate returns is still below a step.
    emitter->param().quantity = 1024;
    emitter->update(kStep * 0.5f, true);
    EXPECT_EQ(emitter->totalTime(), 0.0f);
  }
}

TEST_F(AdvParticleSimulation, TheRateReachesItsSteadyStateUpToTheSlots) {
  struct Case {
    int32_t lifetime;  // ms
    size_t live;       // about 1024 x lifetime / duration, at most 8192
    size_t tolerance;
  };
  // At 1024 births a second, a lifetime of 2000 ms holds about 2048 particles. 20000 ms would need
  // 20480, so the 8192 slots fill up and the count is exact, hence a tolerance of 0.
  const Case cases[] = {{1000, 1024, 40}, {2000, 2048, 60}, {500, 512, 40}, {20000, 8192, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lifetime);
    AdvParticleParam param = pointEmitter();
    param.lifetime = c.lifetime;
    AdvRef<AdvParticle> emitter = make(param);
    // One lifetime brings births and deaths into balance; the extra second gives the count time to
    // settle. For 500 ms that is 1.5 s of steps.
    const int steps = static_cast<int>(std::ceil((c.lifetime * 0.001f + 1.0f) / kStep));
    for (int i = 0; i < steps; ++i) emitter->update(kStep, true);
    EXPECT_NEAR(double(emitter->liveCount()), double(c.live), double(c.tolerance));
    // Each live particle is a square of two triangles, six vertices with no index buffer.
    EXPECT_EQ(emitter->vertexCount(), 6 * emitter->liveCount());
  }
}

TEST_F(AdvParticleSimulation, ASlowFrameRunsSeveralSteps) {
  AdvRef<AdvParticle> a = make(pointEmitter());
  // Seeded after construction and again for the second emitter, so that both runs draw the same
  // numbers from the same point on.
  platform::os::crtSrand(7);
  // The extra millisecond keeps float rounding from leaving the fifth step just short. It stays in
  // the accumulator, which is why totalTime is still five steps.
  a->update(5 * kStep + 0.001f, true);
  EXPECT_NEAR(a->totalTime(), 5 * kStep, 1e-6f);
  AdvRef<AdvParticle> b = make(pointEmitter());
  platform::os::crtSrand(7);
  for (int i = 0; i < 5; ++i) b->update(kStep, false);
  b->update(0.0f, true);  // no step: the vertices are not rebuilt
  EXPECT_EQ(a->liveCount(), b->liveCount());
  // A byte comparison of all the slots, dead ones included: one long delta must take the same path
  // as five single steps, births and random draws in the same order.
  EXPECT_EQ(std::memcmp(a->slots().data(), b->slots().data(), 8192 * sizeof(AdvParticle::Slot)), 0);
  // The second argument asks for the vertices. The five steps passed false, and the later call
  // with true ran no step, so nothing was ever built.
  EXPECT_EQ(b->vertexCount(), 0u);
}

TEST_F(AdvParticleSimulation, LifetimeOpacity) {
  struct Case {
    int32_t function;
    float progress;
    float opacity;  // of a particle of opacity 0.8
  };
  // Fade-out is full up to 0.8 of the life and then linear to 0 at 1.0: at 0.9 half is left, 0.8 x
  // 0.5 = 0.4. Fade-in-out is 0 up to 0.2, climbs to full at 0.4 (0.3 gives 0.4) and ends with the
  // same fade-out.
  const Case cases[] = {
      {kAdvParticleConstant, 0.0f, 0.8f},  {kAdvParticleConstant, 0.95f, 0.8f}, {kAdvParticleFadeOut, 0.5f, 0.8f},
      {kAdvParticleFadeOut, 0.8f, 0.8f},   {kAdvParticleFadeOut, 0.9f, 0.4f},   {kAdvParticleFadeOut, 1.0f, 0.0f},
      {kAdvParticleFadeInOut, 0.1f, 0.0f}, {kAdvParticleFadeInOut, 0.2f, 0.0f}, {kAdvParticleFadeInOut, 0.3f, 0.4f},
      {kAdvParticleFadeInOut, 0.4f, 0.8f}, {kAdvParticleFadeInOut, 0.6f, 0.8f}, {kAdvParticleFadeInOut, 0.8f, 0.8f},
      {kAdvParticleFadeInOut, 0.9f, 0.4f},
  };
  for (const Case& c : cases) {
    AdvParticleParam param = pointEmitter();
    param.opacity_func_lifetime = c.function;
    AdvRef<AdvParticle> emitter = make(param);
    AdvParticle::Slot slot;
    slot.lifetime = 2.0f;
    // Held at the same value for all the cases, so the result can only follow age / lifetime.
    // Progress 0.9 is an age of 1.8 in a life of 2.0.
    slot.remaining = 1.0f;
    slot.age = c.progress * 2.0f;
    slot.opacity = 0.8f;
    EXPECT_NEAR(emitter->lifetimeOpacity(slot), c.opacity, 1e-5f) << c.function << " at " << c.progress;
  }
}

TEST_F(AdvParticleSimulation, AParticleOfSizeZeroMovesButDrawsNothing) {
  AdvParticleParam param = pointEmitter();
  // Only the vertex build skips such a particle. It still takes a slot, ages and moves, so
  // liveCount and vertexCount / 6 differ here.
  param.scale = 0.0f;
  param.vel_speed = 30.0f;
  AdvRef<AdvParticle> emitter = make(param);
  for (int i = 0; i < 3; ++i) emitter->update(kStep, true);
  EXPECT_GT(emitter->liveCount(), 0u);
  EXPECT_GT(emitter->slots()[0].position.x, 0.0f);
  EXPECT_EQ(emitter->vertexCount(), 0u);
}

TEST_F(AdvParticleSimulation, VerticesAreCameraFacingSquaresByTheLifetimeOpacity) {
  AdvParticleParam param = pointEmitter();
  // The rate is 2.5 / kStep a second, a birth every 1 / 2.5 of a step. The first step therefore
  // holds two births, and the spare half keeps rounding from making it one or three.
  param.quantity = quantityFor(2);
  param.gen_pos = {10, 20, 30};
  param.scale = 0.5f;  // 50 pixels
  param.opacity = 0.5f;
  param.opacity_func_lifetime = kAdvParticleFadeOut;
  AdvRef<AdvParticle> emitter = make(param);
  emitter->update(kStep, true);
  ASSERT_EQ(emitter->vertexCount(), 12u);
  const AdvVertex* v = emitter->chunkVertices(0);
  // Offsets and texture coordinates of the two triangles, which share the diagonal from (25, -25)
  // to (-25, 25). A scale of 1 is 100 pixels, so 0.5 reaches 25 each way and the first corner is
  // at (-15, -5).
  const float corners[6][4] = {{-25, -25, 0, 0}, {25, -25, 1, 0}, {-25, 25, 0, 1},
                               {25, -25, 1, 0},  {-25, 25, 0, 1}, {25, 25, 1, 1}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].position[0], 10 + corners[i][0]);
    EXPECT_FLOAT_EQ(v[i].position[1], 20 + corners[i][1]);
    EXPECT_FLOAT_EQ(v[i].position[2], 30);
    EXPECT_EQ(v[i].position[3], 1.0f);
    EXPECT_EQ(v[i].uv[0], corners[i][2]);
    EXPECT_EQ(v[i].uv[1], corners[i][3]);
    EXPECT_EQ(v[i].color[0], 1.0f);
    // The alpha is the particle's opacity times the lifetime curve. At the start of its life the
    // fade-out is still at 1, which leaves 0.5.
    EXPECT_FLOAT_EQ(v[i].color[3], 0.5f);
  }
}

// ---- shapes

struct ShapeCase {
  const char* label;
  int32_t shape;
  // Whether a point of the shape of size a = 2 (h = 1) is one it makes.
  bool (*fits)(const AdvVec3&);
  // The faces, edges or halves a point lands on, all of which the draws must reach.
  int (*region)(const AdvVec3&);
  // How many different region codes the draws must give. The test wants equality, so a code that
  // should not occur fails just as an unreached one does.
  int regions;
};

bool near(float a, float b) { return std::fabs(a - b) < 1e-5f; }
float length(const AdvVec3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
// Zero counts with the negative half, so a coordinate gives two codes and not three.
int sign(float v) { return v > 0 ? 1 : 0; }
int none(const AdvVec3&) { return 0; }
int octant(const AdvVec3& p) { return sign(p.x) + 2 * sign(p.y) + 4 * sign(p.z); }
int quadrant(const AdvVec3& p) { return sign(p.x) + 2 * sign(p.y); }
// The face (or edge) a surface point lies on: which coordinates sit at +-h.
int onFaces(const AdvVec3& p) {
  int code = 0;
  const float c[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i) {
    code *= 3;
    if (near(c[i], 1)) code += 1;
    if (near(c[i], -1)) code += 2;
  }
  return code;
}
// The number of coordinates at the limit: at least one on a face, at least two on an edge, three
// at a corner.
int atH(const AdvVec3& p) {
  int n = 0;
  for (float c : {p.x, p.y, p.z}) n += near(std::fabs(c), 1);
  return n;
}
bool within(const AdvVec3& p) { return std::fabs(p.x) <= 1 && std::fabs(p.y) <= 1 && std::fabs(p.z) <= 1; }

const ShapeCase kShapes[] = {
    {"point", kAdvParticlePoint, [](const AdvVec3& p) { return p == AdvVec3{}; }, none, 1},
    {"circle", kAdvParticleCircle, [](const AdvVec3& p) { return p.z == 0 && length(p) <= 1 + 1e-5f; }, quadrant, 4},
    {"circle_edge", kAdvParticleCircleEdge, [](const AdvVec3& p) { return p.z == 0 && near(length(p), 1); }, quadrant, 4},
    {"sphere", kAdvParticleSphere, [](const AdvVec3& p) { return length(p) <= 1 + 1e-5f; }, octant, 8},
    {"sphere_surface", kAdvParticleSphereSurface, [](const AdvVec3& p) { return near(length(p), 1); }, octant, 8},
    {"line", kAdvParticleLine, [](const AdvVec3& p) { return p.y == 0 && p.z == 0 && std::fabs(p.x) <= 1; },
     [](const AdvVec3& p) { return sign(p.x); }, 2},
    {"plane", kAdvParticlePlane, [](const AdvVec3& p) { return p.z == 0 && within(p); }, quadrant, 4},
    {"plane_edge", kAdvParticlePlaneEdge, [](const AdvVec3& p) { return p.z == 0 && within(p) && atH(p) >= 1; },
     onFaces, 4},
    {"cube", kAdvParticleCube, within, octant, 8},
    {"cube_surface", kAdvParticleCubeSurface, [](const AdvVec3& p) { return within(p) && atH(p) >= 1; }, onFaces, 6},
    {"cube_edge", kAdvParticleCubeEdge, [](const AdvVec3& p) { return within(p) && atH(p) >= 2; }, onFaces, 12},
};

TEST_F(AdvParticleSimulation, EachShapeSpawnsOnItsOwnPoints) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.label);
    AdvParticleParam param = pointEmitter();
    param.gen_shape = c.shape;
    // The shape's size is its full width, so 2 gives the half size of 1 that the table's
    // predicates are written for.
    param.gen_scale = 2.0f;
    AdvRef<AdvParticle> emitter = make(param);
    std::set<int> regions;
    // The seed from SetUp fixes these 400 draws, so reaching all the regions, up to twelve, does
    // not depend on luck from run to run.
    for (int i = 0; i < 400; ++i) {
      const AdvVec3 p = emitter->spawnPosition();
      ASSERT_TRUE(c.fits(p)) << p.x << ", " << p.y << ", " << p.z;
      regions.insert(c.region(p));
    }
    EXPECT_EQ(regions.size(), size_t(c.regions));
  }
}

TEST_F(AdvParticleSimulation, SpawnPositionsDrawTheRandomHelpersInOrder) {
  // The C runtime's sequence from seed 1 starts 41, 18467, 6334, 26500: the shape size's spread takes
  // the first, the line's coordinate the second, the three jitters before the rotation the next.
  AdvParticleParam param = pointEmitter();
  param.gen_shape = kAdvParticleLine;
  param.gen_scale = 2.0f;
  param.gen_scale_randomness = 1.0f;
  param.gen_pos_randomness2 = 4.0f;
  AdvRef<AdvParticle> emitter = make(param);
  // Seeded only after the emitter exists, so that the first number is sure to go to spawnPosition.
  platform::os::crtSrand(1);
  const AdvVec3 p = emitter->spawnPosition();
  // A spread of 1 adds a value in [-0.5, 0.5): 2 + (0.00125 - 0.5) is about 1.501.
  const float a = 2.0f + (41 / 32768.0f - 0.5f);
  // About 0.0636 x 1.501 - 0.3067 x 4 = -1.131. Another draw slipped in anywhere before this one,
  // or a changed order, shifts the sequence and breaks both expectations.
  EXPECT_FLOAT_EQ(p.x, (18467 / 32768.0f - 0.5f) * a + (6334 / 32768.0f - 0.5f) * 4);
  EXPECT_FLOAT_EQ(p.y, (26500 / 32768.0f - 0.5f) * 4);
}

TEST_F(AdvParticleSimulation, TheEmitterIsRotatedMovedAndJittered) {
  AdvParticleParam param = pointEmitter();
  param.gen_shape = kAdvParticleLine;
  param.gen_scale = 2.0f;
  // The order is shape, rotation, then position. Rotating after the move would swing the point
  // (100, 200) itself around the origin and put x near -200.
  param.gen_rot = {0, 0, 90};
  param.gen_pos = {100, 200, 300};
  AdvRef<AdvParticle> emitter = make(param);
  for (int i = 0; i < 50; ++i) {
    const AdvVec3 p = emitter->spawnPosition();
    // The line along x, turned onto y about z, then moved.
    EXPECT_NEAR(p.x, 100, 1e-4f);
    EXPECT_LE(std::fabs(p.y - 200), 1.0f + 1e-4f);
    EXPECT_EQ(p.z, 300);
  }
  // This jitter is applied after the rotation and about the emitter's place: a spread of 10
  // reaches 5 to each side. spawnPosition reads the parameters on each call, so the change needs
  // no new emitter.
  emitter->param().gen_pos_randomness = 10.0f;
  for (int i = 0; i < 50; ++i) {
    const AdvVec3 p = emitter->spawnPosition();
    EXPECT_LE(std::fabs(p.x - 100), 5.0f);
    EXPECT_LE(std::fabs(p.z - 300), 5.0f);
  }
}

TEST_F(AdvParticleSimulation, AnUnknownShapeSpawnsAtTheOriginWithAWarning) {
  AdvLogCapture log;
  AdvParticleParam param = pointEmitter();
  param.gen_shape = 11;
  param.gen_pos = {1, 2, 3};
  AdvRef<AdvParticle> emitter = make(param);
  // The fallback is the origin of the shape, not of the world: the emitter's position is still
  // added. One spawn writes one warning.
  EXPECT_EQ(emitter->spawnPosition(), (AdvVec3{1, 2, 3}));
  EXPECT_EQ(log.count(300, "AdvParticle 定義されていない射出形状です"), 1);
}

// ---- motion

TEST_F(AdvParticleSimulation, VelocityAccelerationAndWind) {
  AdvParticleParam param = pointEmitter();
  // A single birth in the first step puts the particle under test in slot 0. Later births have to
  // take other slots while it lives, so the reference below keeps following the same particle.
  param.quantity = quantityFor(1);
  param.vel_rot = {0, 0, 90};  // +X turned onto +-Y
  param.vel_speed = 30.0f;
  param.force_accel = {0, 0, 60};
  param.force_vector = {3, 0, 0};
  AdvRef<AdvParticle> emitter = make(param);
  emitter->update(kStep, true);
  const AdvParticle::Slot& first = emitter->slots()[0];
  // The direction of the turn is left open here; only the length along y is checked.
  EXPECT_NEAR(std::fabs(first.velocity.y), 30.0f, 1e-4f);
  EXPECT_NEAR(first.velocity.z, 60 * kStep, 1e-5f);
  EXPECT_NEAR(first.velocity.x, 0.0f, 1e-4f);  // the wind moves, it does not push
  EXPECT_NEAR(first.position.x, 3 * kStep, 1e-5f);
  EXPECT_NEAR(std::fabs(first.position.y), 30 * kStep, 1e-4f);
  // The velocity is updated before the position, so the first step already moves by 60 x kStep x
  // kStep. The second moves by twice that, which makes the factor 3 further down.
  EXPECT_NEAR(first.position.z, 60 * kStep * kStep, 1e-5f);
  EXPECT_FLOAT_EQ(first.age, kStep);
  // A particle loses none of its remaining time in the step it is born in, though its age already
  // counts that step. The next step takes the first kStep off.
  EXPECT_FLOAT_EQ(first.remaining, 1.0f);
  emitter->update(kStep, true);
  EXPECT_NEAR(first.position.z, 60 * kStep * kStep * 3, 1e-5f);
  EXPECT_FLOAT_EQ(first.remaining, 1.0f - kStep);
  // A swinging wind changes over time.
  emitter->param().force_swing = 50.0f;
  const AdvVec3 before = first.position;
  for (int i = 0; i < 10; ++i) emitter->update(kStep, true);
  // Velocity along y is constant, so ten steps of it are taken off; what is left can only come
  // from the swinging wind.
  EXPECT_GT(std::fabs(first.position.y - before.y - 10 * (first.velocity.y * kStep)), 1e-3f);
}

TEST_F(AdvParticleSimulation, VelocitySpreadOmniOrAlongTheDirection) {
  for (int32_t type : {kAdvParticleOmni, kAdvParticleOne}) {
    SCOPED_TRACE(type);
    AdvParticleParam param = pointEmitter();
    param.vel_speed = 10.0f;
    param.vel_random_type = type;
    // A spread of 8 is 4 to each side, so x stays within 6 to 14. The omni type spreads y and z as
    // well, while the other varies only the speed along the direction and leaves both at exactly
    // 0.
    param.vel_randomness = 8.0f;
    AdvRef<AdvParticle> emitter = make(param);
    emitter->update(kStep, false);
    bool offAxis = false;
    for (const AdvParticle::Slot& slot : emitter->slots()) {
      // Slots without time left are not live, and their velocity says nothing about the spread.
      if (slot.remaining <= 0) continue;
      EXPECT_LE(std::fabs(slot.velocity.x - 10.0f), 4.0f);
      offAxis |= slot.velocity.y != 0.0f || slot.velocity.z != 0.0f;
    }
    EXPECT_EQ(offAxis, type == kAdvParticleOmni);
  }
}

// ---- on llvmpipe

class AdvParticleDrawing : public AdvDrawTest {
 public:
  void SetUp() override {
    // The base has to run first: it fills the player's built-in images, from which the white one
    // is taken.
    AdvDrawTest::SetUp();
    platform::os::crtSrand(1);
    white = player.builtinImages["__white__"];
    owner = AdvRef<AdvSprite>(new AdvSprite(&player, "owner"));
  }
  void TearDown() override {
    // The references go before the base tears down what they were made on.
    owner.reset();
    white.reset();
    AdvDrawTest::TearDown();
  }
  AdvRef<AdvParticle> make(const AdvParticleParam& param) {
    return AdvRef<AdvParticle>(new AdvParticle(&player, white.get(), param));
  }

  AdvRef<AdvImageSource> white;
  AdvRef<AdvSprite> owner;
};

TEST_F(AdvParticleDrawing, TheBlockIsTheOwnersWithTheEmittersColourSizeAndFade) {
  AdvParticleParam param = pointEmitter();
  param.fog = {255, 51, 0, 102};
  AdvRef<AdvParticle> emitter = make(param);
  const float matrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
  owner->setMatrix(matrix);
  const float mul[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  owner->setMulColor(mul);
  owner->setLevel(0.25f);
  for (int distance : {0, 1}) {
    SCOPED_TRACE(distance);
    emitter->param().opacity_func_distance = distance;
    emitter->syncUniforms(owner->uniforms());
    // The expectation starts as the owner's whole block, and only what the emitter puts in its
    // place is overwritten: added colour, size and distance fade. Matrix, multiply colour and
    // level must come through unchanged.
    AdvSpriteUniforms expected = owner->uniforms();
    // The fog's bytes over 255: 51 / 255 = 0.2 and 102 / 255 = 0.4.
    const float add[4] = {1.0f, 0.2f, 0.0f, 0.4f};
    std::memcpy(expected.addColor, add, sizeof add);
    expected.size[0] = float(white->getWidth());
    expected.size[1] = float(white->getHeight());
    expected.distanceFade[0] = distance ? 1.0f / 720 : 0.0f;
    expected.distanceFade[1] = distance ? 200.0f / 720 : 0.0f;
    const AdvSpriteUniforms& block = emitter->passState().uniforms;
    EXPECT_EQ(std::memcmp(block.matrix, expected.matrix, sizeof block.matrix), 0);
    EXPECT_EQ(std::memcmp(block.mulColor, expected.mulColor, sizeof block.mulColor), 0);
    EXPECT_EQ(block.level, 0.25f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(block.addColor[i], expected.addColor[i]);
    EXPECT_EQ(block.size[0], expected.size[0]);
    EXPECT_EQ(block.size[1], expected.size[1]);
    EXPECT_FLOAT_EQ(block.distanceFade[0], expected.distanceFade[0]);
    EXPECT_FLOAT_EQ(block.distanceFade[1], expected.distanceFade[1]);
    EXPECT_TRUE(emitter->dirtyBits() & AdvParticle::kDirtyUniforms);
  }
  // Uploaded once at the prepare; the same block again uploads nothing.
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* cb) { emitter->prepare(cb, owner.get()); });
  EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, emitter->uniformBuffer()), 1u);
  // The sync compares with the block already held and marks it dirty only on a difference. The
  // trace runs on across both prepares, so a count still at 1 means no second upload.
  emitter->syncUniforms(owner->uniforms());
  EXPECT_FALSE(emitter->dirtyBits() & AdvParticle::kDirtyUniforms);
  submit([&](zvkCommandBufferData* cb) { emitter->prepare(cb, owner.get()); });
  EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, emitter->uniformBuffer()), 1u);
  testing::expectAllSucceeded(trace);
}

TEST_F(AdvParticleDrawing, WhatRebuildsTheObjects) {
  AdvRef<AdvParticle> emitter = make(pointEmitter());
  zvkTextureData* target = makeSolid(64, 64, 0x000000FFu);
  owner->setTarget(target);
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* cb) { emitter->prepare(cb, owner.get()); });
  // The first prepare makes the pass, sampler, block, 31 chunk buffers, set and pipeline.
  testing::expectCounts(trace, {{AdvGpuCall::CreateRenderPass, 1}, {AdvGpuCall::CreateSampler, 1},
                                {AdvGpuCall::CreateBuffer, 32}, {AdvGpuCall::CreateDescriptorSet, 1},
                                {AdvGpuCall::CreatePipeline, 1}});
  EXPECT_EQ(emitter->passState().target, target);
  EXPECT_EQ(emitter->passState().viewportWidth, 64u);
  EXPECT_EQ(emitter->passState().scissorHeight, 64);
  struct Change {
    const char* label;
    std::function<void()> apply;
    size_t rebuilds;
  };
  frameColour = makeUniformBuffer("frame", advDrawInstance(), sizeof(AdvFrameColorUniforms), nullptr);
  zvkTextureData* other = makeSolid(32, 32, 0x000000FFu);
  AdvRef<AdvImageSource> error(player.getErrorImage(false));
  // The rows build on each other: "the same buffer" is the same only because the row before has
  // set it. Each row compares the pipeline count with the one just before its change.
  const Change changes[] = {
      {"nothing", [] {}, 0},
      {"the same image", [&] { emitter->setImage(white.get()); }, 0},
      {"another image", [&] { emitter->setImage(error.get()); }, 1},
      {"a frame-colour buffer", [&] { emitter->setFrameColorBuffer(frameColour.get()); }, 1},
      {"the same buffer", [&] { emitter->setFrameColorBuffer(frameColour.get()); }, 0},
      {"the owner's target", [&] { owner->setTarget(other); }, 1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    const size_t before = trace.count(AdvGpuCall::CreatePipeline);
    change.apply();
    submit([&](zvkCommandBufferData* cb) { emitter->prepare(cb, owner.get()); });
    EXPECT_EQ(trace.count(AdvGpuCall::CreatePipeline) - before, change.rebuilds);
  }
  EXPECT_EQ(emitter->passState().viewportWidth, 32u);
  // Without an owner the target and block stay.
  submit([&](zvkCommandBufferData* cb) { emitter->prepare(cb, nullptr); });
  EXPECT_EQ(emitter->passState().target, other);
  testing::expectAllSucceeded(trace);
}

TEST_F(AdvParticleDrawing, TwoHundredSeventyThreeParticlesFillAChunkAndTheNextStartsTheSecond) {
  zvkTextureData* target = makeSolid(64, 64, 0x000000FFu);
  owner->setTarget(target);
  struct Case {
    int particles;
    std::vector<uint32_t> draws;
    std::vector<uint32_t> uploads;
  };
  // 273 particles x 6 = 1638 vertices, and at 40 bytes each that is 65520 bytes. The 274th leaves
  // 6 vertices, 240 bytes, for a second chunk with its own upload, bind and draw.
  const Case cases[] = {{273, {1638}, {65520}}, {274, {1638, 6}, {65520, 240}}, {1, {6}, {240}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.particles);
    AdvParticleParam param = pointEmitter();
    param.quantity = quantityFor(c.particles);
    AdvRef<AdvParticle> emitter = make(param);
    emitter->update(kStep, true);
    ASSERT_EQ(emitter->liveCount(), size_t(c.particles));
    ASSERT_EQ(emitter->vertexCount(), 6u * c.particles);
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* cb) {
      emitter->prepare(cb, owner.get());
      emitter->record(cb, nullptr);
      // record leaves its render pass open so that another drawer can join it; whoever records
      // last has to end it.
      advgpu::endRenderPass(cb);
    });
    std::vector<uint32_t> draws, uploads;
    std::vector<const void*> bound;
    for (const AdvGpuCallRecord& call : trace.calls) {
      // For a draw the recorded size is the vertex count, for an upload it is the number of bytes.
      if (call.call == AdvGpuCall::Draw) draws.push_back(call.size);
      // The vertices: a full chunk in one piece, the rest by its vertices.
      if (call.call == AdvGpuCall::UpdateBuffer && call.object != emitter->uniformBuffer()) uploads.push_back(call.size);
      if (call.call == AdvGpuCall::BindVertexBuffer) bound.push_back(call.object);
    }
    EXPECT_EQ(draws, c.draws);
    EXPECT_EQ(uploads, c.uploads);
    ASSERT_EQ(bound.size(), c.draws.size());
    for (size_t i = 0; i < bound.size(); ++i) EXPECT_EQ(bound[i], emitter->chunkBuffer(i));
    testing::expectAllSucceeded(trace);
  }
}

TEST_F(AdvParticleDrawing, ChainedAfterItsOwnerInOneRenderPass) {
  zvkTextureData* target = makeSolid(64, 64, 0x000000FFu);
  owner->setTarget(target);
  owner->setTexture(player.getWhiteTexture());
  owner->setShaders(advSpriteVertexShader(&player), advSpritePixelShader(&player, kAdvSpriteShaderPlain));
  AdvRef<AdvParticle> emitter = make(pointEmitter());
  emitter->update(kStep, true);
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* cb) {
    // Both prepares come before the first record, so the uploads and object creation are done
    // before a render pass is open.
    owner->prepare(cb);
    emitter->prepare(cb, owner.get());
    const AdvPassState* state = owner->record(cb, nullptr);
    // The state returned by the owner tells the emitter which target, viewport and scissor are in
    // force; it sets only what differs and returns its own state for the next drawer.
    state = emitter->record(cb, state);
    EXPECT_EQ(state, &emitter->passState());
    advgpu::endRenderPass(cb);
  });
  // One pass; the same viewport and scissor; the particles' own pipeline (a list) and set.
  testing::expectCounts(trace, {{AdvGpuCall::BeginRenderPass, 1}, {AdvGpuCall::EndRenderPass, 1},
                                {AdvGpuCall::SetViewport, 1}, {AdvGpuCall::SetScissor, 1},
                                {AdvGpuCall::BindPipeline, 2}, {AdvGpuCall::BindDescriptorSet, 2},
                                {AdvGpuCall::MarkerBegin, 2}, {AdvGpuCall::MarkerEnd, 2}});
  EXPECT_EQ(trace.count(AdvGpuCall::BindPipeline, emitter->pipeline()), 1u);
  // After a drawer of another target the emitter ends that pass and begins its own.
  zvkTextureData* elsewhere = makeSolid(32, 32, 0x000000FFu);
  AdvRef<AdvSprite> other(new AdvSprite(&player, "other"));
  other->setTarget(elsewhere);
  other->setTexture(player.getWhiteTexture());
  other->setShaders(advSpriteVertexShader(&player), advSpritePixelShader(&player, kAdvSpriteShaderPlain));
  AdvGpuCallTrace second;
  submit([&](zvkCommandBufferData* cb) {
    other->prepare(cb);
    emitter->prepare(cb, owner.get());
    // The state handed over names the 32 x 32 target while the emitter's is 64 x 64, so the pass
    // cannot be shared and the viewport is set again.
    emitter->record(cb, other->record(cb, nullptr));
    advgpu::endRenderPass(cb);
  });
  testing::expectCounts(second, {{AdvGpuCall::BeginRenderPass, 2}, {AdvGpuCall::EndRenderPass, 2},
                                 {AdvGpuCall::SetViewport, 2}});
  testing::expectAllSucceeded(trace);
  testing::expectAllSucceeded(second);
}

TEST_F(AdvParticleDrawing, DrawnAloneTheParticlesShowWhereTheyAre) {
  // Pixels of the target as the owner's space: the particles of a point emitter at (16, 0), 20 wide,
  // over a 64 x 64 black target.
  zvkTextureData* target = makeSolid(64, 64, 0x000000FFu);
  owner->setTarget(target);
  // Scales by 2 / 64 with the origin at the middle of the target: x = 16 becomes 0.5, which is
  // pixel (0.5 + 1) x 32 = 48.
  const float matrix[16] = {2.0f / 64, 0, 0, 0, 0, 2.0f / 64, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  owner->setMatrix(matrix);
  AdvParticleParam param = pointEmitter();
  param.quantity = quantityFor(1);
  param.scale = 0.2f;
  param.gen_pos = {16, 0, 0};
  AdvRef<AdvParticle> emitter = make(param);
  emitter->update(kStep, true);
  submit([&](zvkCommandBufferData* cb) { emitter->drawAlone(cb, owner.get()); });
  const testing::Rgba pixels = read(target);
  // The square is 20 wide about (48, 32) and covers 38 to 58 across and 22 to 42 down. The two
  // other pixels lie outside it, one to the left and one above, and keep the black of the target.
  EXPECT_EQ(pixel(pixels, 64, 48, 32), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(pixels, 64, 16, 32)[0], 0);
  EXPECT_EQ(pixel(pixels, 64, 48, 10)[0], 0);
}

}  // namespace
}  // namespace brisk::game
