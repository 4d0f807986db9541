// The light manager: each kind's GPU record by value with the intensity scales, the rim lights'
// sign, the slot a full list gives up, the six buffers as the upload writes them, the stable priority
// order, the per-object selection by priority group and distance, the local environment maps and
// the image-based-lighting cube maps with their references, and adds that allocate nothing.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/foundation/memory.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/texture.h"

namespace gfx::testing {
namespace {

using LM = zuLightManager;

// Keeps the bit pattern instead of converting the number, for the culling masks that the light
// entries carry in float slots.
float bitsAsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A transform (rows X axis, Y axis, Z axis, position) with unit axes at a position.
struct Transform {
  // The position starts at element 12, which is why tests pass t.m + 12 where a light takes a bare
  // position.
  float m[16];
};
Transform at(float x, float y, float z) { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

// Reads from the start of the buffer, and size may cover just its head, as with the 16-byte count
// headers. A failed read is recorded and the test goes on.
std::vector<uint8_t> readBuffer(zuBuffer* buffer, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  EXPECT_EQ(zvkReadBuffer(buffer->getZvkBuffer(), 0, size, bytes.data()), zvkSUCCESS);
  return bytes;
}

class LightManagerTest : public GfxDeviceTest {
protected:
  void TearDown() override {
    // The manager gives up its references first and the fixture's own go next, so that collect()
    // runs once both are gone and before the base class's TearDown.
    lights_.terminate();
    textures_.clear();
    collect();
    GfxDeviceTest::TearDown();
  }
  // The returned pointer is borrowed: textures_ holds the reference until TearDown. Tests that
  // compare reference counts therefore read a starting count instead of assuming one.
  zuTexture* texture(uint32_t width, uint32_t height) {
    std::vector<uint32_t> texels(size_t(width) * height, 0xFF808080u);
    const zuTextureInitData init{texels.data(), width * 4, width * height * 4};
    textures_.push_back(device_->createTexture2D(texture2D(width, height), &init));
    return textures_.back().get();
  }

  LM lights_;
  std::vector<zuGrab<zuTexture>> textures_;
};

// ---- Records ------------------------------------------------------------------------------------------

// The three kinds of the point list, with global scale 2 and point scale 3 (intensity 0.5 gives 3).
TEST(LightManagerRecords, ThePointListsThreeKindsByValue) {
  // The position's fourth component is 99 so that copying four floats would show: the record's
  // next float is inverseRadius. The colour's fourth component is the intensity.
  const float p[4] = {1, 2, 3, 99}, c[4] = {0.25f, 0.5f, 0.75f, 0.5f}, dir[4] = {0, -1, 0, 0};
  struct Row {
    const char* name;
    // Lambdas without captures convert to this pointer, which lets the rows call different add
    // methods through one loop.
    void (*add)(LM&, const float*, const float*, const float*);
    LM::PointRecord want;
  };
  // The sign of the range tells whether the light casts a shadow: limit 10 is stored as 10 with
  // one and -10 without. A zero limit or inner radius is stored with the magnitude FLT_MIN. Point
  // and game point records hold 4, 4, 4 as axis, which no unit vector can be, while a hemisphere
  // holds its direction there. Only the game point has a real inverse radius, 1 / 4 = 0.25.
  const Row rows[] = {
      {"point, shadow, limit 10",
       [](LM& m, const float* p, const float* c, const float*) { m.addPointLight(p, c, 1, true, 10.0f, 0x5); },
       {{1, 2, 3}, FLT_MIN, {0.25f, 0.5f, 0.75f}, 3.0f, 10.0f, FLT_MIN, {0, 0}, {4, 4, 4}, 0x5}},
      {"point, no shadow, limit 10",
       [](LM& m, const float* p, const float* c, const float*) { m.addPointLight(p, c, 1, false, 10.0f, 0x5); },
       {{1, 2, 3}, FLT_MIN, {0.25f, 0.5f, 0.75f}, 3.0f, -10.0f, FLT_MIN, {0, 0}, {4, 4, 4}, 0x5}},
      {"point, no shadow, limit 0",
       [](LM& m, const float* p, const float* c, const float*) { m.addPointLight(p, c, 1, false, 0.0f, ~0u); },
       {{1, 2, 3}, FLT_MIN, {0.25f, 0.5f, 0.75f}, 3.0f, -FLT_MIN, FLT_MIN, {0, 0}, {4, 4, 4}, ~0u}},
      {"point, shadow, limit not a number",
       [](LM& m, const float* p, const float* c, const float*) {
         // The limit that is not a number is expected as FLT_MIN, positive because this light
         // casts a shadow.
         m.addPointLight(p, c, 1, true, std::nanf(""), 0x1);
       },
       {{1, 2, 3}, FLT_MIN, {0.25f, 0.5f, 0.75f}, 3.0f, FLT_MIN, FLT_MIN, {0, 0}, {4, 4, 4}, 0x1}},
      {"game point, radius 4, inner 0.5",
       [](LM& m, const float* p, const float* c, const float*) { m.addGamePointLight(p, 4.0f, 0.5f, c, 1, true, 0x2); },
       {{1, 2, 3}, 0.25f, {0.25f, 0.5f, 0.75f}, 3.0f, 4.0f, 0.5f, {0, 0}, {4, 4, 4}, 0x2}},
      {"game point, no shadow, inner 0",
       [](LM& m, const float* p, const float* c, const float*) { m.addGamePointLight(p, 4.0f, 0.0f, c, 1, false, 0x2); },
       {{1, 2, 3}, 0.25f, {0.25f, 0.5f, 0.75f}, 3.0f, -4.0f, FLT_MIN, {0, 0}, {4, 4, 4}, 0x2}},
      {"hemisphere, limit 6, radius 2",
       [](LM& m, const float* p, const float* c, const float* d) {
         // The direction comes before the colour in this call. The radius of 2 lands in
         // innerRadius, and inverseRadius stays at FLT_MIN.
         m.addHemiSphereLight(p, d, c, 1, false, 6.0f, 2.0f, 0x8);
       },
       {{1, 2, 3}, FLT_MIN, {0.25f, 0.5f, 0.75f}, 3.0f, -6.0f, 2.0f, {0, 0}, {0, -1, 0}, 0x8}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LM m;
    // The scales all differ, so using the wrong one shows: 0.5 * 2 * 3 is 3, while the second
    // scale in place of the third would give 7.
    m.setIntensityScales(2.0f, 7.0f, 3.0f, 11.0f, 13.0f, 17.0f, 19.0f);
    row.add(m, p, c, dir);
    ASSERT_EQ(m.pointLights().count, 0u);   // written by the upload
    // The record is already in its slot although the count still reads 0, so the tests can look at
    // records without an upload.
    const LM::PointRecord& got = m.pointLights().records[0];
    // A comparison of bytes also covers the two zero fields after innerRadius and tells -0 from 0,
    // which a comparison of floats would not.
    EXPECT_EQ(std::memcmp(&got, &row.want, sizeof got), 0)
        << got.inverseRadius << " " << got.intensity << " " << got.range << " " << got.innerRadius << " "
        << got.axis[0] << " " << got.cullingMask;
  }
}

TEST(LightManagerRecords, TheAreaRecordNormalisesTheTransformsAxes) {
  LM m;
  m.setIntensityScales(2.0f, 1.0f, 1.0f, 1.0f, 5.0f, 1.0f, 1.0f);
  // X axis 3 long, Y axis 2 long, Z axis 4 long.
  const float transform[16] = {0, 3, 0, 0, 0, 0, 2, 0, 4, 0, 0, 0, 7, 8, 9, 1};
  const float size[2] = {-1.5f, 0.25f}, colour[4] = {1, 0.5f, 0.25f, 0.5f};
  m.addAreaLight(transform, size, colour, 1, true, 12.0f, 0x30);
  // The Y axis (0, 0, 2) becomes the unit direction (0, 0, 1). The X and Z axes are normalised and
  // then scaled by the two sizes, (0, 3, 0) by -1.5 and (4, 0, 0) by 0.25, and each is followed by
  // the size's absolute value. The intensity is 0.5 * 2 * 5 = 5.
  const LM::AreaRecord want = {{7, 8, 9}, 0x30, {0, 0, 1}, 12.0f, {1, 0.5f, 0.25f}, 5.0f,
                               {0, -1.5f, 0}, 1.5f, {0.25f, 0, 0}, 0.25f};
  const LM::AreaRecord& got = m.areaLights().records[0];
  EXPECT_EQ(got.cullingMask, want.cullingMask);
  // Float by float (a zero axis component scaled by a negative width is -0).
  float g[20], w[20];
  std::memcpy(g, &got, 80);
  std::memcpy(w, &want, 80);
  for (int i = 0; i < 20; ++i) {
    // Float 3 holds the culling mask's bits, already compared as an integer above.
    if (i == 3) continue;
    EXPECT_EQ(g[i], w[i]) << i;
  }
}

// The sign of a spot record's intensity carries its kind: a rim light stores -|I|, another |I|. A rim
// light of intensity 0 stores a zero, which lights nothing.
TEST(LightManagerRecords, ASpotRecordsIntensityIsNegativeForARimLight) {
  struct Row {
    float intensity, spotScale;
    bool rim;
    float want;
  };
  // The input's own sign has no say: -2 gives 2 for an ordinary light and -2 for a rim light. The
  // spot scale goes in before the sign, so 1.5 at scale 2 is -3 on a rim light.
  const Row rows[] = {{0.5f, 1, true, -0.5f},  {2.0f, 1, true, -2.0f},  {2.0f, 1, false, 2.0f},
                      {0.5f, 1, false, 0.5f},  {-2.0f, 1, false, 2.0f}, {-2.0f, 1, true, -2.0f},
                      {1.5f, 2, true, -3.0f},  {0.0f, 1, true, 0.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.intensity) + (row.rim ? " rim" : " ordinary"));
    LM m;
    m.setIntensityScales(1.0f, 1.0f, 1.0f, row.spotScale, 1.0f, 1.0f, 1.0f);
    const float p[4] = {1, 2, 3, 1}, d[4] = {0, 0, -1, 0}, c[4] = {1, 0.9f, 0.8f, row.intensity};
    m.addSpotLight(p, d, 1.0f, c, 0.0f, false, -1.0f, row.rim, ~0u);
    const LM::SpotRecord& got = m.spotLights().records[0];
    // Equality of floats lets the rim light of intensity 0 store either 0 or -0.
    EXPECT_EQ(got.intensity, row.want);
    EXPECT_EQ(std::fabs(got.intensity), std::fabs(row.want));
    // The intensity is taken from the record itself, so the byte comparison leaves it to the
    // checks above and tests the other fields. The light's angle of 1 is stored as the cosine of
    // its half.
    const LM::SpotRecord want = {{1, 2, 3}, ~0u, {0, 0, -1}, std::cos(0.5f), {1, 0.9f, 0.8f}, got.intensity};
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
  }
}

TEST_F(LightManagerTest, TheIESAndProjectiveSpotEntriesHoldTheirParametersAndOneReference) {
  lights_.setIntensityScales(2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f, 5.0f);
  zuTexture* profile = texture(4, 4);
  zuTexture* wide = texture(512, 256);
  const Transform t = at(1, 2, 3);
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.5f};
  // Taken after both textures exist, as the fixture's own list already holds a reference to each.
  const int32_t before = profile->referenceCount(), wideBefore = wide->referenceCount();
  lights_.addIESLight(t.m, colour, profile, 1, true, 8.0f, 0x11);
  lights_.addIESLight(t.m, colour, nullptr, 1, false, 9.0f, 0x12);
  lights_.addProjectiveSpotLight(t.m, 45.0f, colour, wide, 1, true, 6.0f, 0x13);
  lights_.addProjectiveSpotLight(t.m, 30.0f, colour, nullptr, 1, false, 6.0f, 0x14);
  EXPECT_EQ(profile->referenceCount(), before + 1);
  struct Row {
    const LM::ExLight* entry;
    float intensity;
    float params[4];
    zuTexture* texture;
  };
  // Intensities are 0.5 * 2 * 3 = 3 for the IES lights and 0.5 * 2 * 5 = 5 for the projective
  // ones. A projective entry's second parameter is its image's height over width, 256 / 512 = 0.5,
  // or 1 without an image. Its reach comes last and is negative without a shadow, while an IES
  // light keeps a positive 9 in the same case.
  const Row rows[] = {{&lights_.getIESLights()[0], 3.0f, {1.0f, 8.0f, bitsAsFloat(0x11), 0.0f}, profile},
                      {&lights_.getIESLights()[1], 3.0f, {0.0f, 9.0f, bitsAsFloat(0x12), 0.0f}, nullptr},
                      {&lights_.getProjectiveSpotLights()[0], 5.0f, {45.0f, 0.5f, bitsAsFloat(0x13), 6.0f}, wide},
                      {&lights_.getProjectiveSpotLights()[1], 5.0f, {30.0f, 1.0f, bitsAsFloat(0x14), -6.0f}, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(&row - rows);
    // An entry's data is 24 floats: the transform in 0 to 15, the colour in 16 to 18, the scaled
    // intensity in 19 and four parameters from 20 on.
    EXPECT_EQ(std::memcmp(row.entry->data, t.m, 64), 0);
    EXPECT_EQ(std::memcmp(row.entry->data + 16, colour, 12), 0);
    EXPECT_EQ(row.entry->data[19], row.intensity);
    // Compared as bytes because the third parameter is a mask's bit pattern and not a number.
    EXPECT_EQ(std::memcmp(row.entry->data + 20, row.params, 16), 0);
    EXPECT_EQ(row.entry->texture, row.texture);
  }
  EXPECT_EQ(lights_.getIESLightCount(), 2u);
  EXPECT_EQ(lights_.getProjectiveSpotLightCount(), 2u);
  // The list's clear gives the references back.
  lights_.clearIESLights();
  EXPECT_EQ(profile->referenceCount(), before);
  EXPECT_EQ(lights_.getIESLightCount(), 0u);
  EXPECT_EQ(lights_.iesOrderSize(), 0u);
  // The projective list was not cleared and the manager was not initialised here; terminate must
  // still give back the list's texture reference.
  lights_.terminate();
  EXPECT_EQ(wide->referenceCount(), wideBefore);
}

// ---- Slots ---------------------------------------------------------------------------------------------

// The position's x names each light.
std::vector<float> pointIds(const LM& m, uint32_t count) {
  // Reads the slots directly, since the list's own count is not written before an upload. The
  // count passed in must not exceed the 200 slots.
  std::vector<float> ids;
  for (uint32_t i = 0; i < count; ++i) ids.push_back(m.pointLights().records[i].position[0]);
  return ids;
}

void addPoint(LM& m, float id, float priority) {
  const float p[4] = {id, 0, 0, 1}, c[4] = {1, 1, 1, 1};
  m.addPointLight(p, c, priority, false, 1.0f, ~0u);
}

TEST(LightManagerSlots, AFullListGivesItsLowestPriorityToAHigherOne) {
  {
    SCOPED_TRACE("201 rising priorities");
    LM m;
    // Priorities 1 to 200 fill slots 0 to 199. The last light then finds priority 1 in slot 0 the
    // lowest and takes that slot, and no other light moves.
    for (int i = 1; i <= 201; ++i) addPoint(m, float(i), float(i));
    const std::vector<float> ids = pointIds(m, 200);
    EXPECT_EQ(ids[0], 201.0f);   // in the slot of priority 1
    for (int i = 1; i < 200; ++i) EXPECT_EQ(ids[size_t(i)], float(i + 1));
  }
  struct Row {
    const char* name;
    float priority;
    int32_t replaced;   // -1: dropped
  };
  const Row rows[] = {{"higher: the highest slot of the lowest", 6.0f, 7},
                      {"equal to the lowest: dropped", 5.0f, -1},
                      {"lower: dropped", 4.0f, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LM m;
    // Slots 3 and 7 tie at the lowest priority, 5, and the rest have 10 or more. A newcomer of
    // priority 6 takes slot 7, the later of the two, and one of priority 5 is dropped, as a tie is
    // not enough to displace a light.
    for (int i = 0; i < 200; ++i) addPoint(m, float(i), i == 3 || i == 7 ? 5.0f : 10.0f + float(i));
    addPoint(m, 1000.0f, row.priority);
    const std::vector<float> ids = pointIds(m, 200);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(ids[size_t(i)], i == row.replaced ? 1000.0f : float(i)) << i;
  }
  {
    SCOPED_TRACE("the other lists share the rule");
    LM m;
    const float c[4] = {1, 1, 1, 1}, d[4] = {0, 0, -1, 0}, size[2] = {1, 1};
    // Nine lights overfill the 8 area slots but not the 16 spot slots, so the ninth replaces slot
    // 0 in the first list and is appended at slot 8 in the second.
    for (int i = 0; i < 9; ++i) {
      const Transform t = at(float(i), 0, 0);
      m.addAreaLight(t.m, size, c, float(i), false, 1, ~0u);
      m.addSpotLight(t.m + 12, d, 1, c, float(i), false, 1, false, ~0u);
    }
    EXPECT_EQ(m.areaLights().records[0].position[0], 8.0f);   // priority 0 gave way
    EXPECT_EQ(m.spotLights().records[8].position[0], 8.0f);   // 16 slots: all kept
  }
}

// ---- Upload --------------------------------------------------------------------------------------------

TEST_F(LightManagerTest, TheUploadWritesTheSixBuffersWholeAndSortsTheTwoOrdersStably) {
  ASSERT_TRUE(lights_.initialize(device_, nullptr, nullptr));
  // The first three are a 16-byte header plus the records: 200 of 64 bytes, 8 of 80 and 16 of 48.
  // The next two have no header and take 64 + 32 bytes a light, for 20 IES and 8 projective
  // lights. The last holds 100 maps of 32 bytes.
  const uint32_t sizes[6] = {12816, 656, 784, 1920, 768, 3200};
  for (uint32_t i = 0; i < 6; ++i) {
    zuBuffer* b = lights_.getConstantBuffer(LM::kLightingSlots[i]);
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(b->getDataSize(), sizes[i]) << i;
  }
  // Slot 4 is not one of the lighting slots, so it has no buffer to give.
  EXPECT_EQ(lights_.getConstantBuffer(4), nullptr);
  EXPECT_EQ(lights_.getPointLightBuffer(), lights_.getConstantBuffer(3));
  EXPECT_EQ(lights_.getAreaLightBuffer(), lights_.getConstantBuffer(6));
  EXPECT_EQ(lights_.getSpotLightBuffer(), lights_.getConstantBuffer(7));

  const float c[4] = {1, 1, 1, 1}, size[2] = {1, 1};
  addPoint(lights_, 1, 0);
  addPoint(lights_, 2, 0);
  lights_.addAreaLight(at(3, 0, 0).m, size, c, 0, false, 1, ~0u);
  const float iesPriorities[5] = {1, 3, 3, 2, 3};
  for (int i = 0; i < 5; ++i) lights_.addIESLight(at(float(10 + i), 0, 0).m, c, nullptr, iesPriorities[i], false, 4, ~0u);
  lights_.addProjectiveSpotLight(at(20, 0, 0).m, 30, c, nullptr, 2, true, 5, ~0u);
  lights_.addProjectiveSpotLight(at(21, 0, 0).m, 30, c, nullptr, 7, true, 5, ~0u);
  zuTexture* cube = texture(4, 4);
  const float centre[4] = {5, 6, 7, 1};
  ASSERT_TRUE(lights_.addLocalEnvMap(cube, cube, centre, 2.5f, 0.75f, 0x3));
  // Before the upload a pair stands at its slot's position.
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(lights_.iesOrder()[i].slot, int32_t(i));
  recordAndWait(device_, [&](zuContext* context) { lights_.uploadLights(context); });

  // The header's first word is the count, and the records begin at byte 16 whatever the count is.
  std::vector<uint8_t> point = readBuffer(lights_.getPointLightBuffer(), 12816);
  uint32_t count;
  std::memcpy(&count, point.data(), 4);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::memcmp(point.data() + 16, lights_.pointLights().records, 2 * 64), 0);
  std::vector<uint8_t> area = readBuffer(lights_.getAreaLightBuffer(), 656);
  std::memcpy(&count, area.data(), 4);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(std::memcmp(area.data() + 16, lights_.areaLights().records, 80), 0);
  std::vector<uint8_t> spot = readBuffer(lights_.getSpotLightBuffer(), 784);
  std::memcpy(&count, spot.data(), 4);
  EXPECT_EQ(count, 0u);
  // Transforms first, then the parameter blocks.
  const std::vector<uint8_t> ies = readBuffer(lights_.getConstantBuffer(8), 1920);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(std::memcmp(ies.data() + 64 * i, lights_.getIESLights()[i].data, 64), 0) << i;
    // The parameter blocks begin after room for all 20 transforms, at 20 * 64 = 1280, not after
    // the five in use. Light 2 has its transform at byte 128 and its block at 1344.
    EXPECT_EQ(std::memcmp(ies.data() + 1280 + 32 * i, lights_.getIESLights()[i].data + 16, 32), 0) << i;
  }
  const std::vector<uint8_t> projective = readBuffer(lights_.getConstantBuffer(9), 768);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(std::memcmp(projective.data() + 64 * i, lights_.getProjectiveSpotLights()[i].data, 64), 0) << i;
    // The same layout with 8 slots puts the blocks at 8 * 64 = 512.
    EXPECT_EQ(std::memcmp(projective.data() + 512 + 32 * i, lights_.getProjectiveSpotLights()[i].data + 16, 32), 0);
  }
  const std::vector<uint8_t> maps = readBuffer(lights_.getConstantBuffer(10), 3200);
  // The centre's four floats, the two values passed after it, then two zeros. The map's culling
  // mask 0x3 is not in the uploaded record.
  const float record[8] = {5, 6, 7, 1, 2.5f, 0.75f, 0, 0};
  EXPECT_EQ(std::memcmp(maps.data(), record, 32), 0);

  // Highest first; equal priorities in slot order.
  std::vector<int32_t> order;
  for (uint32_t i = 0; i < lights_.iesOrderSize(); ++i) order.push_back(lights_.iesOrder()[i].slot);
  // By slot the priorities are 1, 3, 3, 2, 3, so the threes in slots 1, 2 and 4 lead, then the two
  // in slot 3, then the one in slot 0.
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 4, 3, 0}));
  EXPECT_EQ(lights_.projectiveSpotOrder()[0].slot, 1);
  EXPECT_EQ(lights_.projectiveSpotOrder()[1].slot, 0);

  // The lights-off views: the three headers go up with count 0, the rest stays as uploaded.
  lights_.clearIESLights();
  recordAndWait(device_, [&](zuContext* context) { lights_.uploadNoLights(context); });
  for (zuBuffer* b : {lights_.getPointLightBuffer(), lights_.getAreaLightBuffer(), lights_.getSpotLightBuffer()}) {
    const std::vector<uint8_t> bytes = readBuffer(b, 16);
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 0u);
  }
  // The first point record survives behind a count of 0, so a shader has to go by the count and
  // not by what the records hold.
  EXPECT_EQ(std::memcmp(readBuffer(lights_.getPointLightBuffer(), 80).data() + 16, point.data() + 16, 64), 0);
  // The IES list was cleared above, yet its buffer still holds the five lights: this upload leaves
  // it alone.
  EXPECT_EQ(readBuffer(lights_.getConstantBuffer(8), 1920), ies);

  // A second set-up replaces every buffer; terminate gives them back.
  zuBuffer* first = lights_.getPointLightBuffer();
  // Holding the old buffer lets its reference count be read after the manager lets go. It also
  // keeps its address from being reused, which the comparison with the new buffer relies on.
  const zuGrab<zuBuffer> keep(first);
  ASSERT_TRUE(lights_.initialize(device_, nullptr, nullptr));
  EXPECT_NE(lights_.getPointLightBuffer(), first);
  // The one reference left is keep's own.
  EXPECT_EQ(first->referenceCount(), 1);
  lights_.terminate();
  for (uint32_t slot : LM::kLightingSlots) EXPECT_EQ(lights_.getConstantBuffer(slot), nullptr);
  EXPECT_FALSE(lights_.initialized());
}

// ---- Selection -----------------------------------------------------------------------------------------

struct Light {
  float priority;
  float x;          // along the x axis from the object at the origin
  float reach;
  // One bit for each layer: a light can be chosen for layer n when bit n is set.
  uint32_t mask;
};

// The slots chosen for an object at the origin (radius, layer) after an upload has sorted the order.
std::vector<uint32_t> chooseIES(const std::vector<Light>& list, float radius = 0.5f, uint32_t layer = 0) {
  LM m;
  const float c[4] = {1, 1, 1, 1};
  for (const Light& l : list) m.addIESLight(at(l.x, 0, 0).m, c, nullptr, l.priority, false, l.reach, l.mask);
  // Selection walks the priority order, which is sorted by the upload, so this call is needed even
  // with nothing to write to: the manager here has no buffers and takes a null context.
  m.uploadLights(nullptr);
  // Selection hands out at most four lights, and its return value tells how many of these entries
  // count.
  zuTexture* textures[4] = {};
  uint32_t indices[4] = {};
  const float centre[4] = {0, 0, 0, 1};
  const uint32_t n = m.selectIESLights(layer, centre, radius, textures, indices);
  return std::vector<uint32_t>(indices, indices + n);
}

TEST(LightManagerSelection, PriorityGroupsFromTheHighestThenDistanceInTheLastGroupEntered) {
  const uint32_t all = ~0u;
  struct Row {
    const char* name;
    std::vector<Light> lights;
    std::vector<uint32_t> chosen;
    // A light is in reach when the squared distance is at most the sum of the squared radius and
    // squared reach, which is tighter than adding the two lengths. In the last row 3 and 4 give 9
    // + 16 = 25, so distance 5 is in and 5.0001 is out, although 3 + 4 = 7.
    float radius = 0.5f;
    // Layer 3 tests mask bit 0x8, so the row using it takes the light with mask 0x8 and passes
    // over the two whose masks lack that bit, though one of them stands at distance 0.
    uint32_t layer = 0;
  };
  // The sort by distance shows only when more than four lights are in reach. Nines at 4, 2, 3 and
  // 5 with the five out of reach are exactly four and keep their list order. A five at distance 1
  // makes a fifth, the whole set is sorted, and the nine at distance 5 falls out. Two nines
  // followed by three fives keep the nines in list order and sort only the fives.
  const Row rows[] = {
      {"six of one priority, the first out of reach: the nearest four of the other five",
       {{1, 50, 5, all}, {1, 4, 5, all}, {1, 1, 5, all}, {1, 3, 5, all}, {1, 2, 5, all}, {1, 5, 5, all}},
       {2, 4, 3, 1}},
      {"9, 9, 5, 5, 5: both nines, then the two nearest fives",
       {{9, 4, 9, all}, {9, 3, 9, all}, {5, 3, 9, all}, {5, 1, 9, all}, {5, 2, 9, all}},
       {0, 1, 3, 4}},
      {"four nines and a nearer five: the five first, then the three nearest nines",
       {{9, 4, 9, all}, {9, 2, 9, all}, {9, 3, 9, all}, {9, 5, 9, all}, {5, 1, 9, all}},
       {4, 1, 2, 0}},
      {"four nines and a five out of reach: the nines in list order",
       {{9, 4, 9, all}, {9, 2, 9, all}, {9, 3, 9, all}, {9, 5, 9, all}, {5, 100, 9, all}},
       {0, 1, 2, 3}},
      {"1.0005 and 1.0 are one group: sorted together",
       {{1.0005f, 6, 9, all}, {1, 1, 9, all}, {1, 2, 9, all}, {1, 3, 9, all}, {1, 4, 9, all}},
       {1, 2, 3, 4}},
      {"1.002 and 1.0 are two groups: the first stays, the second sorted",
       {{1.002f, 6, 9, all}, {1, 4, 9, all}, {1, 2, 9, all}, {1, 3, 9, all}, {1, 1, 9, all}},
       {0, 4, 2, 3}},
      {"fewer than four in reach: those, in order",
       {{3, 1, 9, all}, {2, 100, 9, all}, {1, 2, 9, all}},
       {0, 2}},
      {"a radius of 2e18 takes every light of its layer at any distance",
       {{1, 1e9f, 1, all}, {1, -1e12f, 1, 0x2}, {1, 1e15f, 1, 0x1}},
       {0, 2},
       2e18f},
      {"a reach above 1e18 reaches any distance",
       {{1, 1e12f, 2e18f, all}},
       {0}},
      {"a culling mask without the layer's bit: never, whatever the distance",
       {{1, 0, 9, ~0x8u}, {1, 1, 9, 0x8}, {1, 0.5f, 9, ~0x8u}},
       {1},
       0.5f,
       3},
      {"a reach that is not a number reaches",
       {{1, 1000, std::nanf(""), all}},
       {0}},
      {"just out of reach: d2 above r2 + R2",
       {{1, 5.0001f, 4, all}, {1, 5, 4, all}},
       {1},
       3.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(chooseIES(row.lights, row.radius, row.layer), row.chosen);
  }
}

TEST_F(LightManagerTest, TheProjectiveSpotsSelectionUsesItsSignedReachAndHandsOutItsTextures) {
  const float c[4] = {1, 1, 1, 1};
  zuTexture* image = texture(8, 8);
  // A reach of -3 (no shadow) reaches as 3 does.
  lights_.addProjectiveSpotLight(at(2, 0, 0).m, 30, c, image, 1, false, 3.0f, ~0u);
  // Out of reach: 9 * 9 = 81 is more than 3 * 3 + 0.5 * 0.5 = 9.25.
  lights_.addProjectiveSpotLight(at(9, 0, 0).m, 30, c, nullptr, 1, false, 3.0f, ~0u);
  lights_.addProjectiveSpotLight(at(1, 0, 0).m, 30, c, nullptr, 5, true, 3.0f, ~0u);
  recordAndWait(device_, [&](zuContext* context) { lights_.uploadLights(context); });
  const float centre[4] = {0, 0, 0, 1};
  zuTexture* textures[4] = {};
  uint32_t indices[4] = {};
  ASSERT_EQ(lights_.selectProjectiveSpotLights(0, centre, 0.5f, textures, indices), 2u);
  // Priority 5 puts slot 2 ahead of slot 0. The textures follow the same order, with a null entry
  // for a light that has none.
  EXPECT_EQ(indices[0], 2u);
  EXPECT_EQ(indices[1], 0u);
  EXPECT_EQ(textures[0], nullptr);
  EXPECT_EQ(textures[1], image);
  // The drawables' query: the same lights, the slots packed from the top byte.
  const zuLocalLightList found = lights_.queryLocalLights(1, 0, centre, 0.5f);
  EXPECT_EQ(found.count, 2u);
  // Slot 2 is in the top byte and slot 0 in the next. Unused bytes are 0 as well, so only the
  // count tells slot 0 from an empty place.
  EXPECT_EQ(found.packedIndices, 0x02000000u);
  EXPECT_EQ(found.textures[1], image);
  // Kind 1 asks for the projective spots; kinds 0 and 3 must not find the lights listed here.
  EXPECT_EQ(lights_.queryLocalLights(0, 0, centre, 0.5f).count, 0u);
  EXPECT_EQ(lights_.queryLocalLights(3, 0, centre, 0.5f).count, 0u);
}

TEST_F(LightManagerTest, TheNearestFourLocalEnvironmentMapsWithTheirCubeMapsInPairs) {
  zuTexture* radiance = texture(4, 4);
  zuTexture* irradiance = texture(2, 2);
  const float centre[4] = {0, 0, 0, 1};
  // Two entries for each map: map k has its radiance cube at 2k and its irradiance cube at 2k + 1.
  zuTexture* textures[8] = {};
  // Filled with 7 so that a write to the outputs shows when nothing is chosen.
  uint32_t indices[4] = {7, 7, 7, 7};
  // None listed: nothing chosen, the outputs as they were.
  EXPECT_EQ(lights_.selectLocalEnvMaps(0, centre, 1.0f, textures, indices), 0u);
  EXPECT_EQ(indices[0], 7u);
  EXPECT_EQ(textures[0], nullptr);

  const int32_t before = radiance->referenceCount();
  // With radius 1 and reach 10 the limit is 101 in squared distance, so the map at 40 is out. The
  // last map, at 0.5, is the nearest, but its mask 0x2 hides it from layer 0. That leaves slots 4,
  // 5, 2 and 3, at distances 1 to 4.
  const float xs[7] = {5, 40, 3, 4, 1, 2, 0.5f};
  for (int i = 0; i < 7; ++i) {
    const float c[4] = {xs[i], 0, 0, 1};
    // Map 4 gets its two textures the other way round from the rest, so a swapped or shifted pair
    // in the result would show.
    ASSERT_TRUE(lights_.addLocalEnvMap(i == 4 ? radiance : irradiance, i == 4 ? irradiance : radiance, c, 10.0f, 1.0f,
                                       i == 6 ? 0x2u : ~0u));
  }
  // Each map holds one reference to this texture, whichever of the two roles it has there.
  EXPECT_EQ(radiance->referenceCount(), before + 7);
  ASSERT_EQ(lights_.selectLocalEnvMaps(0, centre, 1.0f, textures, indices), 4u);
  EXPECT_EQ(std::vector<uint32_t>(indices, indices + 4), (std::vector<uint32_t>{4, 5, 2, 3}));
  EXPECT_EQ(textures[0], radiance);
  EXPECT_EQ(textures[1], irradiance);
  EXPECT_EQ(textures[2], irradiance);
  EXPECT_EQ(textures[3], radiance);
  const zuLocalLightList found = lights_.queryLocalLights(2, 1, centre, 1.0f);
  EXPECT_EQ(found.count, 4u);
  // On layer 1 the map in slot 6 counts and is the nearest, so it pushes out slot 3: 6, 4, 5, 2
  // from the top byte down.
  EXPECT_EQ(found.packedIndices, 0x06040502u);

  // A hundred at most; the clear gives every reference back.
  for (int i = 7; i < 100; ++i) ASSERT_TRUE(lights_.addLocalEnvMap(radiance, nullptr, centre, 1, 1, ~0u));
  // The refused map must not take a reference either: the count after the clear below has to be
  // back at its starting value.
  EXPECT_FALSE(lights_.addLocalEnvMap(radiance, nullptr, centre, 1, 1, ~0u));
  EXPECT_EQ(lights_.getLocalEnvMapCount(), 100u);
  lights_.clearLocalEnvMaps();
  EXPECT_EQ(lights_.getLocalEnvMapCount(), 0u);
  EXPECT_EQ(radiance->referenceCount(), before);
}

// ---- Image-based light ---------------------------------------------------------------------------------

TEST_F(LightManagerTest, TheCurrentCubeMapsHoldAReferenceAndFallBackToTheBuiltInOnes) {
  EXPECT_EQ(lights_.getRadianceCubemap(), nullptr);
  EXPECT_EQ(lights_.getIrradianceCubemap(), nullptr);
  zuTexture* a = texture(4, 4);
  zuTexture* b = texture(2, 2);
  // Both textures were made the same way and start with the same count, so this number serves for
  // b as well at the end.
  const int32_t before = a->referenceCount();
  lights_.setIBLTextures(a, b);
  EXPECT_EQ(lights_.getRadianceCubemap(), a);
  EXPECT_EQ(lights_.getIrradianceCubemap(), b);
  EXPECT_EQ(a->referenceCount(), before + 1);
  // Replaces both at once: b moves to the radiance side, and a, no longer used, loses its
  // reference.
  lights_.setIBLTextures(b, nullptr);
  EXPECT_EQ(a->referenceCount(), before);
  EXPECT_EQ(lights_.getRadianceCubemap(), b);
  EXPECT_EQ(lights_.getIrradianceCubemap(), nullptr);   // not set up: no built-in one
  // Set up, the built-in ones answer for what is not set.
  ASSERT_TRUE(lights_.initialize(device_, nullptr, nullptr));
  // Setting the manager up keeps the cube map chosen before it; the built-in ones stand in only
  // where none is set.
  EXPECT_EQ(lights_.getRadianceCubemap(), b);
  zuTexture* builtIn = lights_.getIrradianceCubemap();
  ASSERT_NE(builtIn, nullptr);
  EXPECT_STREQ(builtIn->getName(), "zuLightManager.defaultIrradianceCubemap_");
  lights_.setIBLTextures(nullptr, a);
  EXPECT_EQ(lights_.getIrradianceCubemap(), a);
  EXPECT_STREQ(lights_.getRadianceCubemap()->getName(), "zuLightManager.defaultRadianceCubemap_");
  // Drops the chosen cube map as well as the built-in ones, so neither getter has anything left to
  // fall back on.
  lights_.terminate();
  EXPECT_EQ(lights_.getRadianceCubemap(), nullptr);
  EXPECT_EQ(lights_.getIrradianceCubemap(), nullptr);
  EXPECT_EQ(a->referenceCount(), before);
  EXPECT_EQ(b->referenceCount(), before);
}

// ---- Allocation ----------------------------------------------------------------------------------------

TEST(LightManagerAllocation, AddingLightsAllocatesNothing) {
  // Built before the hook is set, so whatever its construction allocates is not counted.
  LM m;
  int64_t blocks = 0;
  zuMemoryProvider::setAllocationHook([&](zuMemoryHeap*, void*, int32_t delta) {
    // A positive delta is an allocation; frees are passed over, so they can't cancel an allocation
    // out.
    if (delta > 0) ++blocks;
  });
  const float c[4] = {1, 1, 1, 1}, d[4] = {0, 0, -1, 0}, size[2] = {1, 1};
  // The second round runs on cleared lists, which must be refilled without allocating too.
  for (int frame = 0; frame < 2; ++frame) {
    // 250 points for 200 slots, and below 30 lights for each of the smaller lists, so the
    // replacing and dropping in full lists is measured along with plain adds.
    for (int i = 0; i < 250; ++i) addPoint(m, float(i), float(i));
    for (int i = 0; i < 30; ++i) {
      const Transform t = at(float(i), 0, 0);
      m.addIESLight(t.m, c, nullptr, float(i % 7), false, 1, ~0u);
      m.addProjectiveSpotLight(t.m, 30, c, nullptr, float(i % 5), false, 1, ~0u);
      m.addAreaLight(t.m, size, c, float(i), false, 1, ~0u);
      m.addSpotLight(t.m + 12, d, 1, c, float(i), false, 1, i % 2 == 0, ~0u);
    }
    // Called inside the measured part, so the sorting of the two orders may not allocate either.
    m.uploadLights(nullptr);
    m.clearLights();
    m.clearIESLights();
    m.clearProjectiveSpotLights();
  }
  // The hook refers to the local blocks, so it must be taken off before the test returns.
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_EQ(blocks, 0);
  EXPECT_EQ(m.iesOrderSize(), 0u);
}

}  // namespace
}  // namespace gfx::testing
