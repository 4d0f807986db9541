// The calls the kit makes back into the engine and the values the back end is fed: collision queries
// answered by a physics ray cast, the fog of the scene, sound cues, whole-file reads, the work
// buffer's size from the configuration and the kit configuration.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/phy/tests/phy_test_world.h"
#include "engine/effect/src/spfx/effect_spfx_module.h"
#include "zu/foundation/configmanager.h"
#include "zu/foundation/memory.h"
#include "zu/tov/instance.h"

namespace {

namespace detail = zu::fx::spfx::detail;
using sprite_particles::CollisionQuery;
using sprite_particles::CollisionResult;

// The default mask of -1 has every bit set, so a query filters nothing out unless a test asks for
// it. Twelve bytes are the three floats of a point.
CollisionQuery spfxCallbacksQuery(const float start[3], const float end[3], int32_t mask = -1) {
  CollisionQuery query;
  query.mask = mask;
  std::memcpy(query.start, start, 12);
  std::memcpy(query.end, end, 12);
  return query;
}

// The collision store belongs to the process-wide module and outlives each test. Emptying it in
// TearDown keeps records of one test out of the next, which the exact count of 3000 further down
// relies on.
class SpfxCollisionCallback : public phy_test::PhysicsWorld {
protected:
  void TearDown() override {
    detail::clearCollisionResults();
    PhysicsWorld::TearDown();
  }
};

// A box 2 high at the origin (top face y = 1): segments from above and below meet it, and the point
// handed back moves 0.1 towards the segment's start when the face looks that way.
TEST_F(SpfxCollisionCallback, ARayCastAnswersTheQueryAndPushesTheHitOutOfTheBody) {
  // Declared before the box, the listener is destroyed after it, so the box never holds a pointer
  // to a listener that is gone.
  phy_test::RecordingListener owner;
  auto box = phy_test::staticBox(&owner);
  phy_test::frame();
  // The two hitting segments end inside the box, at y = -0.5 and y = 0.5, so each crosses only the
  // face nearer its start. The expected heights are that face plus the push: 1 + 0.1 and -1 - 0.1.
  // The third segment runs at x = 5 and passes the box by.
  const struct {
    const char* name;
    float start[3], end[3];
    uint16_t hit;
    float y;
    float normalY;
  } rows[] = {
      {"down onto the top", {0, 5, 0}, {0, -0.5f, 0}, 1, 1.1f, 1.0f},
      {"up into the bottom", {0, -5, 0}, {0, 0.5f, 0}, 1, -1.1f, -1.0f},
      {"beside the box", {5, 5, 0}, {5, -5, 0}, 0, 0.0f, 0.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CollisionResult* handed = nullptr;
    CollisionResult* answer = detail::collisionCallback(spfxCallbacksQuery(row.start, row.end), &handed, nullptr);
    ASSERT_NE(answer, nullptr);
    // The same record comes back by return value and through the result pointer. The second result
    // pointer may be null.
    EXPECT_EQ(answer, handed);
    EXPECT_EQ(answer->state, CollisionResult::kAnswered);
    EXPECT_EQ(answer->hit, row.hit);
    // For a miss only the state and the hit flag are checked, so the last two columns of that row
    // are never read.
    if (!row.hit) continue;
    EXPECT_NEAR(answer->position[0], 0.0f, 1e-4f);
    EXPECT_NEAR(answer->position[1], row.y, 1e-3f);
    EXPECT_NEAR(answer->normal[1], row.normalY, 1e-4f);
  }
  // The query's mask reaches the cast: a mask that takes in no group finds nothing.
  const float start[3] = {0, 5, 0}, end[3] = {0, -0.5f, 0};
  // This is the segment of the first row, which hit with a mask of -1, so the miss can only come
  // from the mask. It also shows that the result pointer may be null.
  EXPECT_EQ(detail::collisionCallback(spfxCallbacksQuery(start, end, 0), nullptr, nullptr)->hit, 0);
}

TEST_F(SpfxCollisionCallback, ASegmentOfNoLengthIsAnsweredWithoutACast) {
  // Start and end are the same point, which leaves a ray no direction. The query must still come
  // back as answered, with no hit.
  const float point[3] = {0, 0.5f, 0};  // inside a box that would be hit
  phy_test::RecordingListener owner;
  auto box = phy_test::staticBox(&owner);
  phy_test::frame();
  CollisionResult* answer = detail::collisionCallback(spfxCallbacksQuery(point, point), nullptr, nullptr);
  EXPECT_EQ(answer->state, CollisionResult::kAnswered);
  EXPECT_EQ(answer->hit, 0);
}

// The kit reads its records after the call: each stays where it was handed out while many more
// are appended, until the store is emptied.
TEST_F(SpfxCollisionCallback, HandedOutRecordsStayInPlaceWhileTheStoreGrows) {
  const float start[3] = {0, 0, 0}, end[3] = {0, -1, 0};
  std::vector<CollisionResult*> records;
  // Enough records that a store in one contiguous block would have had to move them. A deque
  // appends at its end without moving existing elements.
  for (int i = 0; i < 3000; ++i) {
    CollisionResult* r = detail::collisionCallback(spfxCallbacksQuery(start, end), nullptr, nullptr);
    // Each record is marked with its own index, so one that was moved, reused or overwritten would
    // show another number below.
    r->position[0] = float(i);
    records.push_back(r);
  }
  // The check waits until all appends are done, when the oldest pointers have lived through the
  // most growth.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(records[i]->position[0], float(i)) << i;
  EXPECT_EQ(detail::module().collisions.size(), 3000u);
  // From here on the collected pointers name destroyed records, so nothing below reads through
  // them.
  detail::clearCollisionResults();
  EXPECT_TRUE(detail::module().collisions.empty());
}

// A plain test without the physics fixture, so there is no world to cast in. The query is still
// answered, because the kit waits for the state and not just for a hit.
TEST(SpfxCollisionCallbackWithoutWorld, NoPhysicsWorldMeansNoHit) {
  const float start[3] = {0, 5, 0}, end[3] = {0, -5, 0};
  CollisionResult* answer = detail::collisionCallback(spfxCallbacksQuery(start, end), nullptr, nullptr);
  EXPECT_EQ(answer->state, CollisionResult::kAnswered);
  EXPECT_EQ(answer->hit, 0);
  // No fixture tears down after this test, so it empties the store itself.
  detail::clearCollisionResults();
}

TEST(SpfxFogCallback, TheInstalledQueryAnswersAndOnlyItsOwnerRemovesIt) {
  // The value 9 is one the query below never writes, so finding it unchanged shows that the
  // callback left the output alone.
  float output[4] = {9, 9, 9, 9};
  const float centre[3] = {1, 2, 3}, second[3] = {4, 6, 3}, matrix[16] = {};
  detail::fogCallback(output, centre, second, matrix);  // no query: nothing written
  EXPECT_EQ(output[0], 9.0f);
  int owner = 0, stranger = 0;
  zu::fx::spfx::setFogQuery(
      [](float out[4], const float c[3], const float s[3], const float*) {
        // The points differ by 3 and 4 in the first two coordinates, so the distance is 5 and the
        // fourth output 5 / 10 = 0.5. That proves that both points reach the query in their
        // places.
        const float d = std::sqrt((s[0] - c[0]) * (s[0] - c[0]) + (s[1] - c[1]) * (s[1] - c[1]));
        out[0] = 0.25f, out[1] = 0.5f, out[2] = 0.75f, out[3] = d / 10.0f;
      },
      &owner);
  detail::fogCallback(output, centre, second, matrix);
  EXPECT_EQ(std::vector<float>(output, output + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f}));
  zu::fx::spfx::clearFogQuery(&stranger);
  // Cleared before each call, so a 0.5 can only have been written by a query that is still
  // installed.
  output[3] = 0;
  detail::fogCallback(output, centre, second, matrix);
  EXPECT_EQ(output[3], 0.5f);
  // The right owner removes the query, which also leaves the shared module without one for later
  // tests.
  zu::fx::spfx::clearFogQuery(&owner);
  output[3] = 0;
  detail::fogCallback(output, centre, second, matrix);
  EXPECT_EQ(output[3], 0.0f);
}

// The procedure is a plain function pointer and cannot carry state, so what it receives goes into
// static members. They persist between tests, which is why the call count is reset before use.
struct SpfxCallbacksSound {
  static inline std::string name;
  static inline int32_t value = 0;
  static inline float position[3] = {};
  static inline int calls = 0;
  static void proc(const char* n, int32_t v, const float* p) {
    // The name is copied into a string, so it can be compared after the call whatever happens to
    // the cue's own text.
    name = n ? n : "", value = v, ++calls;
    std::memcpy(position, p, 12);
  }
};

TEST(SpfxPlaySoundCallback, TheCueReachesTheProcedureTheHostSet) {
  const float where[3] = {1, 2, 3};
  SpfxCallbacksSound::calls = 0;
  // With no procedure set, the cue is dropped and the kit still gets 0, the same answer as when a
  // procedure runs.
  tovSetEffectPlaySoundProc(nullptr);
  EXPECT_EQ(detail::playSoundCallback(nullptr, nullptr, nullptr, "se_fire", 7, where), 0);
  EXPECT_EQ(SpfxCallbacksSound::calls, 0);
  tovSetEffectPlaySoundProc(&SpfxCallbacksSound::proc);
  // Three distinct addresses stand in for the kit's own pointers. The procedure's signature has no
  // place for them, so only name, value and position arrive.
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(detail::playSoundCallback(&a, &b, &c, "se_fire", 7, where), 0);
  EXPECT_EQ(SpfxCallbacksSound::calls, 1);
  EXPECT_EQ(SpfxCallbacksSound::name, "se_fire");
  EXPECT_EQ(SpfxCallbacksSound::value, 7);
  EXPECT_EQ(SpfxCallbacksSound::position[2], 3.0f);
  // The procedure lives in the process-wide module, so it is taken out again for the tests that
  // follow.
  tovSetEffectPlaySoundProc(nullptr);
}

class SpfxLoadFileCallback : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from deleting each
    // other's files.
    folder_ = std::filesystem::path(::testing::TempDir()) / ("spfx_load_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. Binary mode keeps the byte count exact on every platform.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path folder_;
};

TEST_F(SpfxLoadFileCallback, AWholeFileIsHandedOverAndMissingOrEmptyOnesAreRefused) {
  const std::string path = write("a.bin", "effect bytes");
  write("empty.bin", "");
  // Neither a usable address nor the right size, so the callback has to set both outputs itself.
  void* bytes = reinterpret_cast<void*>(1);
  uint32_t size = 99;
  ASSERT_TRUE(detail::loadFileCallback(path.c_str(), &bytes, &size));
  ASSERT_NE(bytes, nullptr);
  // The string is built from the returned size, so the test does not count on a terminating zero
  // after the bytes.
  EXPECT_EQ(std::string(static_cast<const char*>(bytes), size), "effect bytes");
  zuMemoryRelease(bytes);
  for (const std::string& refused : {(folder_ / "missing.bin").string(), (folder_ / "empty.bin").string()}) {
    // The outputs are spoiled again for each path, because a refusal has to write null and 0 and
    // not merely return false. With null there is nothing to release.
    bytes = reinterpret_cast<void*>(1), size = 99;
    EXPECT_FALSE(detail::loadFileCallback(refused.c_str(), &bytes, &size)) << refused;
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
  }
}

TEST_F(SpfxLoadFileCallback, AnEffectsTextureFileIsNamedAfterTheEffectInItsFolder) {
  write("spark.desktop.vfxt", "texture");
  void* bytes = nullptr;
  uint32_t size = 0;
  // The name "spark" and the folder combine to "<folder>/spark.desktop.vfxt", the file written
  // above.
  ASSERT_TRUE(detail::loadEffectFileCallback("spark", &bytes, &size, folder_.string().c_str()));
  EXPECT_EQ(std::string(static_cast<const char*>(bytes), size), "texture");
  zuMemoryRelease(bytes);
  // No file was written for "smoke", so the suffix alone is not enough to find one.
  EXPECT_FALSE(detail::loadEffectFileCallback("smoke", &bytes, &size, folder_.string().c_str()));
  // Without a folder the name is the path.
  const std::string stem = (folder_ / "spark").string();
  ASSERT_TRUE(detail::loadEffectFileCallback(stem.c_str(), &bytes, &size, nullptr));
  EXPECT_EQ(size, 7u);
  zuMemoryRelease(bytes);
}

// Derived only for the temporary folder and the write helper, which hold the configuration files
// here.
class SpfxWorkBuffer : public SpfxLoadFileCallback {};

// "spark_memory" is MiB counted in 64 bits; out-of-range values fall back to 32 with a line.
TEST_F(SpfxWorkBuffer, TheSizeComesFromTheSystemConfigurationInMebibytes) {
  // A missing key takes the default silently, while a value out of range takes it with a warning.
  // 4095 and 4096 sit on either side of the upper limit. 8589934592 is 2^33, which would be cut to
  // 0 in 32 bits, and the last row shows that it is refused like the others.
  const struct {
    const char* config;
    uint32_t bytes;
    bool refused;
  } rows[] = {
      {"other: 1\n", 32u << 20, false},
      {"system:\n  spark_memory: 64\n", 67108864u, false},
      {"system:\n  spark_memory: 4095\n", 4095u << 20, false},
      {"system:\n  spark_memory: 4096\n", 32u << 20, true},
      {"system:\n  spark_memory: 0\n", 32u << 20, true},
      {"system:\n  spark_memory: -8\n", 32u << 20, true},
      {"system:\n  spark_memory: 8589934592\n", 32u << 20, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.config);
    const std::string path = write("config.yaml", row.config);
    // A new log for each row, so the count below covers only the lines of that row.
    CapturedLog log;
    // The object is not passed on. workBufferBytes reads the configuration through the static
    // zuConfigManager::get, so the object has to stay in scope during the call.
    zuConfigManager config(path.c_str());
    EXPECT_EQ(detail::workBufferBytes(), row.bytes);
    EXPECT_EQ(log.startingWith("<zu::fx::spfx::Initialize()> spark_memory").size(), row.refused ? 1u : 0u);
  }
}

TEST(SpfxConfig, TheWrapperIsSetUpWithTheKitsSizesCallbacksAndTheWorkBuffer) {
  SPFXEngine::Config config;
  SPFXEngine::DeviceDescription description;
  // A made-up address is enough, since fillConfig only stores the device pointer and never looks
  // behind it.
  auto* device = reinterpret_cast<platform::gpu::Device*>(0x1000);
  char buffer[64];
  // A leftover value that must be gone afterwards, which proves that fillConfig resets the whole
  // structure before filling it.
  config.kitFlag1 = 7;  // everything not named is zero
  detail::fillConfig(config, description, device, buffer, sizeof(buffer));
  EXPECT_EQ(config.deviceMode, 1);
  EXPECT_EQ(config.deviceDescription, &description);
  EXPECT_EQ(description.device, device);
  EXPECT_EQ(description.shaderPackage, nullptr);
  EXPECT_EQ(config.objectCapacity, 1024u);
  EXPECT_EQ(config.instanceCapacity, 1024u);
  // The decimal values of the hexadecimal sizes in fillConfig, for example 0x100200 = 1048576 +
  // 512 = 1049088.
  EXPECT_EQ(std::vector<uint32_t>({config.kitSize1, config.kitSize2, config.kitSize3, config.kitSize4}),
            (std::vector<uint32_t>{1049088, 131072, 8392704, 1048576}));
  EXPECT_EQ(config.simpleJobs, 0);
  EXPECT_EQ(config.kitFlag1, 0);
  EXPECT_EQ(config.kitValue1, 2.0f);
  EXPECT_EQ(config.kitValue2, 0.0f);
  EXPECT_EQ(config.hostCallbacks[0], reinterpret_cast<void*>(&detail::loadFileCallback));
  // The slots without a callback have to stay null, so a callback that ends up in the wrong slot
  // fails here.
  EXPECT_EQ(config.hostCallbacks[1], nullptr);
  EXPECT_EQ(config.hostCallbacks[2], reinterpret_cast<void*>(&detail::loadEffectFileCallback));
  EXPECT_EQ(config.hostCallbacks[3], nullptr);
  EXPECT_EQ(config.hostCallbacks[4], nullptr);
  EXPECT_EQ(config.kitHostPointer, reinterpret_cast<void*>(&detail::fogCallback));
  EXPECT_EQ(config.memoryMode, 0);
  EXPECT_EQ(config.buffer, buffer);
  EXPECT_EQ(config.bufferSize, 64u);
}

TEST(SpfxFrameValues, TheLightColourTakesItsIntensityAndASetUpStartsFromTheDefaults) {
  detail::ModuleState& m = detail::module();
  detail::resetFrameValues(m);
  EXPECT_EQ(m.screenWidth, 1280);
  EXPECT_EQ(m.screenHeight, 720);
  // These are -2, -3 and 1 divided by the root of 13.
  EXPECT_NEAR(m.lightDirection[1], -0.5547f, 1e-4f);
  EXPECT_NEAR(m.lightDirection[2], -0.8321f, 1e-4f);
  EXPECT_NEAR(m.lightDirection[3], 0.2774f, 1e-4f);
  EXPECT_EQ(m.ambientColor[0], 0.3f);
  // An intensity of 2 lifts 0.5 to exactly 1. The factors here and in the next case are powers of
  // two, so the products are exact and can be compared without a tolerance.
  const float half[4] = {0.5f, 0.5f, 0.5f, 2.0f};
  zu::fx::spfx::setLightColor(half);
  EXPECT_EQ(std::vector<float>(m.lightColor, m.lightColor + 4), (std::vector<float>{1, 1, 1, 1}));
  const float dim[4] = {1.0f, 0.5f, 0.25f, 0.5f};
  zu::fx::spfx::setLightColor(dim);
  EXPECT_EQ(std::vector<float>(m.lightColor, m.lightColor + 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 1}));
  zu::fx::spfx::setScreenSize(640, 360);
  EXPECT_EQ(m.screenWidth, 640);
  // The module is shared by the whole process, so the defaults are put back for whatever test runs
  // next.
  detail::resetFrameValues(m);
}

}  // namespace
