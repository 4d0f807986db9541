// The scene baker's models, baked at build time from its procedural sources: each loads to the same
// resource from its blob-form and keyed-form files, equal to the reviewed dump kept beside the tests;
// the bar's take turns its second bone as the glTF animation does; the half-precision bake packs its
// vertices and writes ".txb" textures; the OBJ wedge keeps a draw block per material.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/gfx/tests/baked_levels.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_resource_util.h"
#include "qel_build_paths.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/take.h"
#include "zu/pack/packvar.h"
#include "zu/zvk/zvk.h"

namespace {

namespace fs = std::filesystem;
using gfx::testing::ojson;
using gfx::testing::RecordingServices;
using gfx::testing::resourceJson;

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SceneBakeTest : public gfx::testing::GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    services_ = std::make_unique<RecordingServices>(device_);
  }
  // The resource of a baked file, as JSON (null when the load failed).
  ojson loaded(const fs::path& path) {
    const std::vector<uint8_t> file = readFile(path);
    zuModelResource r;
    if (file.empty() || !r.load(device_, path.filename().c_str(), file.data(), file.size(), *services_)) return nullptr;
    return resourceJson(r);
  }
  std::unique_ptr<RecordingServices> services_;
};

float halfToFloat(uint16_t h) {
  const int exponent = (h >> 10) & 31, mantissa = h & 1023;
  const float magnitude = exponent == 0 ? std::ldexp(float(mantissa), -24) : std::ldexp(float(mantissa | 1024), exponent - 25);
  return h & 0x8000 ? -magnitude : magnitude;
}

// Set QEL_UPDATE_GOLDEN=1 to write the dumps anew (then review the difference before keeping it).
TEST_F(SceneBakeTest, BothMeshFormsLoadToTheReviewedDump) {
  const fs::path baked = QEL_BAKED_SCENES_DIR;
  const fs::path golden = fs::path(QEL_GFX_TEST_DATA_DIR) / "golden";
  const bool update = std::getenv("QEL_UPDATE_GOLDEN") != nullptr;
  for (const char* model : {"cube", "skinned_bar", "morph_plane", "instanced_trio", "lod_sphere", "lit_set", "wedge"}) {
    SCOPED_TRACE(model);
    const std::string file = std::string(model) + ".scn";
    const ojson blobForm = loaded(baked / file);
    const ojson keyedForm = loaded(baked / "dict" / file);
    ASSERT_FALSE(blobForm.is_null());
    EXPECT_EQ(keyedForm, blobForm);
    const fs::path reviewed = golden / (std::string(model) + ".json");
    if (update) {
      fs::create_directories(golden);
      std::ofstream(reviewed) << gfx::testing::reviewText(blobForm) << "\n";
      continue;
    }
    const std::vector<uint8_t> text = readFile(reviewed);
    ASSERT_FALSE(text.empty()) << reviewed;
    const ojson expected = ojson::parse(text.begin(), text.end());
    EXPECT_EQ(blobForm, expected) << "now:\n" << gfx::testing::reviewText(blobForm);
  }
}

// The bend turns bone1 a quarter turn about Z over 30 frames (0 to 45 degrees in the first half
// second, 45 to 90 in the second): the take holds one merged rotation curve for it, which gives the
// same quaternions at the frames and between them.
TEST(SceneBakeTake, BarBendTurnsTheSecondBone) {
  const std::vector<uint8_t> bytes = readFile(fs::path(QEL_BAKED_SCENES_DIR) / "skinned_bar_bend.take");
  ASSERT_TRUE(zu::gfx::scene::zuTake::checkBinarySource(bytes.data(), bytes.size(), "skinned_bar_bend.take"));
  zuGrab<zu::gfx::scene::zuTake> take(new zu::gfx::scene::zuTake);
  ASSERT_TRUE(take->load(bytes.data(), bytes.size()));
  EXPECT_EQ(take->fps(), 30);
  EXPECT_EQ(take->startTick(), 0);
  EXPECT_EQ(take->endTick(), 30 * 2000);
  ASSERT_EQ(take->curves().size(), 1u);
  const auto& curve = *take->curves()[0];
  EXPECT_STREQ(curve.target().str(), "bone1:joint.rotate");
  EXPECT_EQ(curve.valueType(), 9);
  for (const double frame : {0.0, 7.5, 15.0, 22.0, 30.0, 40.0}) {
    SCOPED_TRACE(frame);
    const double angle = M_PI / 2 * std::min(frame, 30.0) / 30;
    float q[4];
    curve.evaluateFloat4(int32_t(frame * 2000), true, q);
    EXPECT_NEAR(q[0], 0, 1e-5);
    EXPECT_NEAR(q[1], 0, 1e-5);
    EXPECT_NEAR(q[2], std::sin(angle / 2), 1e-5);
    EXPECT_NEAR(q[3], std::cos(angle / 2), 1e-5);
  }
}

TEST_F(SceneBakeTest, HalfPrecisionVerticesAndTxbTextures) {
  const fs::path half = fs::path(QEL_BAKED_SCENES_DIR) / "half";
  const ojson lit = loaded(half / "lit_set.scn");
  const ojson bar = loaded(half / "skinned_bar.scn");
  ASSERT_FALSE(lit.is_null());
  ASSERT_FALSE(bar.is_null());
  EXPECT_EQ(lit["meshes"][0]["vertexStride"], 36);
  EXPECT_EQ(lit["meshes"][0]["halfPrecision"], true);
  EXPECT_EQ(lit["textures"][0]["path"], "/models/cube.txb");
  EXPECT_EQ(bar["meshes"][0]["vertexStride"], 48);
  EXPECT_EQ(bar["meshes"][0]["halfPrecision"], true);
  EXPECT_EQ(bar["meshes"][0]["skinned"], true);

  // The bar's first vertex: position (0, 0.1, 0.1), normal (0, 0.707, 0.707) in halves, then its
  // joints (0, 1) and weights (1, 0) in halves.
  const std::vector<uint8_t> file = readFile(half / "skinned_bar.scn");
  const zuPackVar data = zuPackVar::fromBytes(file.data(), file.size()).find(zuKey("vertices")).at(0).find(zuKey("data"));
  ASSERT_TRUE(data.isBlob());
  ASSERT_EQ(data.size(), 36 * 48);
  const uint8_t* v = static_cast<const uint8_t*>(data.blobData());
  float position[3];
  uint16_t halves[12];
  std::memcpy(position, v, 12);
  std::memcpy(halves, v + 12, 16);
  std::memcpy(halves + 8, v + 40, 8);
  EXPECT_FLOAT_EQ(position[1], 0.1f);
  EXPECT_NEAR(halfToFloat(halves[1]), std::sqrt(0.5), 1e-3);
  EXPECT_NEAR(halfToFloat(halves[2]), std::sqrt(0.5), 1e-3);
  EXPECT_EQ(v[36], 0);
  EXPECT_EQ(v[37], 1);
  EXPECT_EQ(halfToFloat(halves[8]), 1.0f);
  EXPECT_EQ(halfToFloat(halves[9]), 0.0f);

  // The ".txb" beside it holds the checker the ".dds" of the blob-form bake holds.
  const std::vector<uint8_t> txb = readFile(half / "cube.txb");
  const std::vector<uint8_t> dds = readFile(fs::path(QEL_BAKED_SCENES_DIR) / "cube.dds");
  zvkCreateTextureArgs args{zvkCREATE_TEXTURE_ARGS_CODE, {}, uint32_t(txb.size()), txb.data(), "cube.txb"};
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTextureFromFileImage(device_->getZvkInstance(), &args, &texture), zvkSUCCESS);
  EXPECT_EQ(zvkGetTextureDesc(texture)->extent.width, 8u);
  EXPECT_EQ(zvkGetTextureDesc(texture)->format, zvkFormat::R8G8B8A8_SRGB);
  EXPECT_EQ(zvkGetTextureDesc(texture)->mipLevels, 4u);
  zvkDestroyTexture(texture);
  const zuPackVar level = zuPackVar::fromBytes(txb.data(), txb.size()).find(zuKey("pixels")).at(0).find(zuKey("levels")).at(0);
  ASSERT_EQ(level.size(), 8 * 8 * 4);
  ASSERT_GE(dds.size(), 148u + 8 * 8 * 4);
  EXPECT_EQ(std::memcmp(level.blobData(), dds.data() + 148, 8 * 8 * 4), 0);
}

// The texels of a baked RGBA8 texture's first level (of a ".dds" or of a ".txb"'s first
// alternative); empty when the file is missing or of another size.
std::vector<uint8_t> bakedTexels(const fs::path& path, uint32_t width, uint32_t height) {
  const gfx::testing::BakedLevels t = gfx::testing::readBakedLevels(path);
  if (t.levels.empty() || t.width != width || t.height != height || t.levels[0].size() != size_t(width) * height * 4)
    return {};
  return t.levels[0];
}

// A material's colours (its base colour, a colour-only material's detail image) are baked in sRGB, its
// data (normal and occlusion maps, the metalness and roughness split from their image) linear; the
// images nothing names stay linear. Each file names its form itself (DXGI 29 or 28 in a ".dds",
// "R8G8B8A8_SRGB" or "R8G8B8A8_UNORM" in a ".txb"; the loaders pass no sRGB flag) and holds the
// whole mip chain down to 1 x 1, each level the two-by-two mean of the one above (in linear light
// for sRGB).
TEST(SceneBakeTextures, ColoursAreSrgbDataLinearEachWithItsMipChain) {
  const fs::path baked = QEL_BAKED_SCENES_DIR;
  const struct {
    const char* file;
    bool srgb;
    uint32_t side;
  } rows[] = {
      {"cube.dds", true, 8},                        // a base colour
      {"cube.dds.txb", true, 8},
      {"half/cube.txb", true, 8},
      {"board_noise.dds", true, 64},                // a colour-only material's detail
      {"floor_normal.dds.txb", false, 64},          // a normal map
      {"floor_occlusion.dds", false, 64},           // an occlusion map
      {"floor_surface_roughness.dds", false, 64},   // split from a metallic-roughness image
      {"floor_surface.dds.txb", false, 64},         // that image itself, which no slot takes
      {"board_decal_ring.dds", false, 64},          // an image no material names
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const gfx::testing::BakedLevels t = gfx::testing::readBakedLevels(baked / row.file);
    ASSERT_EQ(t.width, row.side);
    ASSERT_EQ(t.height, row.side);
    const bool dds = fs::path(row.file).extension() == ".dds";
    EXPECT_EQ(t.format, dds ? (row.srgb ? "DXGI 29" : "DXGI 28") : (row.srgb ? "R8G8B8A8_SRGB" : "R8G8B8A8_UNORM"));
    EXPECT_EQ(t.levels.size(), size_t(std::log2(row.side)) + 1);
    EXPECT_EQ(t.levels.back().size(), 4u);
    EXPECT_EQ(gfx::testing::bakedLevelsOffTheMean(t, row.srgb), 0u);
  }
}

// Each texture is written under the name the model file gives and under the name the other build's
// rule makes of it (the game's build appends ".dds" to a name without it, the engine's ".txb"), with
// the same texels.
TEST(SceneBakeTextures, EachHasTheCompanionTheOtherBuildReads) {
  const fs::path baked = QEL_BAKED_SCENES_DIR;
  const struct {
    const char* named;
    const char* companion;
    uint32_t side;
  } rows[] = {
      {"cube.dds", "cube.dds.txb", 8},
      {"floor_normal.dds", "floor_normal.dds.txb", 64},
      {"dict/floor_surface_roughness.dds", "dict/floor_surface_roughness.dds.txb", 64},
      {"half/cube.txb", "half/cube.txb.dds", 8},
      {"half/floor_occlusion.txb", "half/floor_occlusion.txb.dds", 64},
      {"projector_pattern.dds", "projector_pattern.dds.txb", 32},
      {"ws/bokehshapes/bokehshape00.dds", "ws/bokehshapes/bokehshape00.dds.txb", 64},
      {"ws/lensdirt/lensdirt00.dds", "ws/lensdirt/lensdirt00.dds.txb", 128},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.named);
    const std::vector<uint8_t> named = bakedTexels(baked / row.named, row.side, row.side);
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(bakedTexels(baked / row.companion, row.side, row.side), named);
  }
}

// The tests' workspace lens images. The bokeh shape: a white hexagon, solid in the middle and along
// the axes out to its flat sides, softened at its outline (colour and alpha alike), empty in the
// corners; one corner points up, so straight above the middle it reaches further than straight to the
// side. The lens dirt: opaque, black between blots, warmer than grey where it is lit.
TEST(SceneBakeTextures, TheLensImagesAreASoftHexagonAndASmudgePattern) {
  const fs::path baked = QEL_BAKED_SCENES_DIR;
  const std::vector<uint8_t> shape = bakedTexels(baked / "ws/bokehshapes/bokehshape00.dds", 64, 64);
  ASSERT_EQ(shape.size(), 64u * 64u * 4u);
  const auto at = [&](uint32_t x, uint32_t y) { return &shape[(y * 64 + x) * 4]; };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(at(32, 32)[i], 255) << i;
  EXPECT_EQ(at(0, 0)[3], 0);
  EXPECT_EQ(at(63, 63)[3], 0);
  EXPECT_EQ(at(32, 6)[3], 255);    // towards the top corner
  EXPECT_LT(at(4, 32)[3], 64);     // the flat side ends nearer the middle
  size_t soft = 0, transparent = 0;
  for (size_t i = 0; i < shape.size(); i += 4) {
    EXPECT_EQ(shape[i], shape[i + 3]);
    EXPECT_EQ(shape[i + 1], shape[i + 3]);
    if (shape[i + 3] > 0 && shape[i + 3] < 255) ++soft;
    if (shape[i + 3] == 0) ++transparent;
  }
  EXPECT_GT(soft, 400u);
  EXPECT_GT(transparent, 500u);
  const std::vector<uint8_t> dirt = bakedTexels(baked / "ws/lensdirt/lensdirt00.dds", 128, 128);
  ASSERT_EQ(dirt.size(), 128u * 128u * 4u);
  size_t dark = 0, lit = 0;
  for (size_t i = 0; i < dirt.size(); i += 4) {
    EXPECT_EQ(dirt[i + 3], 255);
    EXPECT_GE(dirt[i], dirt[i + 1]);
    EXPECT_GE(dirt[i + 1], dirt[i + 2]);
    if (dirt[i] == 0) ++dark;
    if (dirt[i] > 64) ++lit;
  }
  EXPECT_GT(dark, 2000u);
  EXPECT_GT(lit, 1000u);
}

// The lit set's floor names its textures in the PBR material's slots, each enabled: the checker as
// albedo (slot 0), the normal map (2), the occlusion map (4), and the metallic (5) and roughness (6)
// channels of its metallic-roughness map, split into images of their own that hold the channel in
// red, green and blue.
TEST(SceneBakeTextures, TheLitSetsFloorFillsThePbrSlots) {
  const fs::path baked = QEL_BAKED_SCENES_DIR;
  for (const char* file : {"lit_set.scn", "dict/lit_set.scn", "half/lit_set.scn"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = readFile(baked / file);
    const zuPackVar root = zuPackVar::fromBytes(bytes.data(), bytes.size());
    const zuPackVar material = root.find(zuKey("materials")).at(0);
    ASSERT_TRUE(material.isBlob());
    const uint8_t* record = static_cast<const uint8_t*>(material.blobData());
    int32_t ids[11];
    uint32_t mask;
    std::memcpy(ids, record + 448, sizeof ids);
    std::memcpy(&mask, record + 264, 4);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 11), (std::vector<int32_t>{0, -1, 1, -1, 3, 4, 5, -1, -1, -1, -1}));
    EXPECT_EQ(mask, 0x75u);
    const zuPackVar textures = root.find(zuKey("textures"));
    const char* names[] = {"cube", "floor_normal", "floor_surface", "floor_occlusion", "floor_surface_metallic",
                           "floor_surface_roughness"};
    ASSERT_EQ(textures.size(), 6);
    for (int t = 0; t < 6; ++t) {
      EXPECT_STREQ(textures.at(t).find(zuKey("name")).toString(""), names[t]);
      EXPECT_EQ(textures.at(t).find(zuKey("id")).toUInt(99), uint64_t(t));
    }
  }
  const std::vector<uint8_t> surface = bakedTexels(baked / "floor_surface.dds", 64, 64);
  const std::vector<uint8_t> metallic = bakedTexels(baked / "floor_surface_metallic.dds", 64, 64);
  const std::vector<uint8_t> roughness = bakedTexels(baked / "floor_surface_roughness.dds", 64, 64);
  ASSERT_FALSE(surface.empty() || metallic.empty() || roughness.empty());
  for (size_t i = 0; i < surface.size(); i += 4) {
    ASSERT_EQ(std::vector<uint8_t>(metallic.begin() + long(i), metallic.begin() + long(i) + 4),
              (std::vector<uint8_t>{surface[i + 2], surface[i + 2], surface[i + 2], 255})) << i / 4;
    ASSERT_EQ(std::vector<uint8_t>(roughness.begin() + long(i), roughness.begin() + long(i) + 4),
              (std::vector<uint8_t>{surface[i + 1], surface[i + 1], surface[i + 1], 255})) << i / 4;
  }
  // A light square is smooth, a dark one rough with a metal inlay at its middle.
  const auto at = [](const std::vector<uint8_t>& t, int x, int y) { return t[size_t(y * 64 + x) * 4]; };
  EXPECT_EQ(at(roughness, 4, 4), 89);
  EXPECT_EQ(at(metallic, 4, 4), 0);
  EXPECT_EQ(at(roughness, 12, 4), 204);
  EXPECT_EQ(at(metallic, 12, 4), 255);
  EXPECT_EQ(at(metallic, 9, 1), 0);
}

// Every baked material keeps the scales a material made without a record has: the lit colour, the
// emissive intensity, add-blend and bloom at 1, no depth fade and every post-effect bit of its culling
// mask. (Records of zeros there scaled every baked object's lit colour to black and kept it out of
// tone mapping and every other effect.)
TEST(SceneBakeMaterials, EachRecordKeepsTheMaterialsOwnScalesAndEveryPostEffect) {
  const fs::path baked = QEL_BAKED_SCENES_DIR;
  for (const char* form : {"", "dict/", "half/"})
    for (const char* model : {"cube", "skinned_bar", "morph_plane", "instanced_trio", "lod_sphere", "lit_set", "wedge"}) {
      const std::string file = std::string(form) + model + ".scn";
      if (*form && !fs::exists(baked / file)) continue;   // the other forms bake only some models
      SCOPED_TRACE(file);
      const std::vector<uint8_t> bytes = readFile(baked / file);
      const zuPackVar materials = zuPackVar::fromBytes(bytes.data(), bytes.size()).find(zuKey("materials"));
      ASSERT_TRUE(materials.isList());
      ASSERT_GT(materials.size(), 0);
      for (int m = 0; m < materials.size(); ++m) {
        ASSERT_TRUE(materials.at(m).isBlob());
        const uint8_t* record = static_cast<const uint8_t*>(materials.at(m).blobData());
        float scales[4];   // add-blend 416, bloom 420; emissive intensity 440, scale 444
        std::memcpy(scales, record + 416, 8);
        std::memcpy(scales + 2, record + 440, 8);
        EXPECT_EQ(std::vector<float>(scales, scales + 4), (std::vector<float>{1, 1, 1, 1})) << m;
        uint32_t fadeAndCulling;
        std::memcpy(&fadeAndCulling, record + 308, 4);
        EXPECT_EQ(fadeAndCulling, 0xFFFFFFFEu) << m;
      }
    }
}

// Sources in the forms other tools write, baked into scenes/other/ by the SceneBake.Bakes rows.
class SceneBakeFromOtherTools : public SceneBakeTest {
protected:
  const fs::path other_ = fs::path(QEL_BAKED_SCENES_DIR) / "other";
  // The baked model (a failure when the file is missing or does not load).
  ojson model(const char* name) {
    const ojson m = loaded(other_ / (std::string(name) + ".scn"));
    EXPECT_FALSE(m.is_null()) << name << ".scn is missing or does not load (the SceneBake.Bakes rows write it)";
    return m;
  }
};

void expectNear(const ojson& values, const std::array<double, 3>& expected, const char* what) {
  ASSERT_EQ(values.size(), 3u) << what;
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(values[k].get<double>(), expected[k], 1e-5) << what << " " << k;
}

// A node's matrix is baked as the translation, rotation (angles about X, Y and Z) and scale it is
// made of: the hand-written move by 2 on X, a turned, scaled and moved cube, a mirror (a negative X
// scale) and an axis scaled to nothing, which keeps the quarter turn of the other two.
TEST_F(SceneBakeFromOtherTools, MatricesBakeAsTranslationRotationAndScale) {
  struct Row {
    const char* model;
    size_t node;
    const char* name;
    std::array<double, 3> translation, rotation, scale;
  };
  const Row rows[] = {
      {"matrix", 0, "moved", {2, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {"matrix_nodes", 0, "placed", {1, 2, 3}, {0, 0, M_PI / 6}, {1, 2, 3}},
      {"matrix_nodes", 1, "mirrored", {0, 0, 0}, {0, 0, 0}, {-1, 1, 1}},
      {"matrix_nodes", 2, "collapsed", {0, 0, 0}, {M_PI / 2, 0, 0}, {1, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ojson m = model(row.model);
    if (m.is_null()) continue;
    ASSERT_GT(m["nodes"].size(), row.node);
    const ojson& node = m["nodes"][row.node];
    EXPECT_EQ(node["name"], row.name);
    expectNear(node["localTranslation"], row.translation, "translation");
    expectNear(node["localRotation"], row.rotation, "rotation");
    expectNear(node["localScaling"], row.scale, "scale");
  }
}

// A strip and a fan are baked as triangle lists that face the way they did: the strip's every other
// triangle takes its last two corners in turn, the fan's turn about its first vertex. Both meshes
// share one index stream, the fan's after the strip's six vertices.
TEST_F(SceneBakeFromOtherTools, StripsAndFansBakeAsTriangleLists) {
  const ojson m = model("strip_fan");
  if (m.is_null()) return;
  ASSERT_EQ(m["meshes"].size(), 2u);
  const std::vector<uint8_t> file = readFile(other_ / "strip_fan.scn");
  const zuPackVar indices = zuPackVar::fromBytes(file.data(), file.size()).find(zuKey("indices")).at(0);
  std::vector<uint32_t> got(size_t(indices.size()));
  ASSERT_EQ(indices.copyTo(got.data(), 0, int(got.size())), int(got.size()));
  const std::vector<uint32_t> strip = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
  const std::vector<uint32_t> fan = {1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7, 0};
  std::vector<uint32_t> expected = strip;
  for (uint32_t i : fan) expected.push_back(6 + i);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(m["meshes"][0]["batches"][0]["indexCount"], 12);
  EXPECT_EQ(m["meshes"][1]["batches"][0]["indexCount"], 18);
}

// A JPEG texture is baked into the same uncompressed ".dds" as a PNG: each flat quadrant of the
// quad's JPEG comes back within a few steps of its colour, opaque; an OBJ material's path with
// backslashes finds its grey JPEG in the folder it names.
TEST_F(SceneBakeFromOtherTools, JpegImagesBakeIntoDdsTextures) {
  struct Row {
    const char* model;
    const char* texture;
    uint32_t side;
    std::vector<std::array<int, 5>> pixels;   // x, y and the RGB it holds
  };
  const Row rows[] = {
      {"jpeg_quad", "quadrants.dds", 16, {{3, 3, 255, 0, 0}, {12, 4, 0, 255, 0}, {4, 12, 0, 0, 255}, {12, 12, 255, 255, 255}}},
      // An OBJ material naming ".\textures\grey.jpg", a grey JPEG.
      {"backslash", "grey.dds", 8, {{0, 0, 128, 128, 128}, {7, 7, 128, 128, 128}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    const ojson m = model(row.model);
    if (m.is_null()) continue;
    ASSERT_EQ(m["textures"].size(), 1u);
    EXPECT_EQ(m["textures"][0]["path"], std::string("/models/") + row.texture);
    const std::vector<uint8_t> dds = readFile(other_ / row.texture);
    ASSERT_GE(dds.size(), 148u + row.side * row.side * 4);
    for (const auto& [x, y, r, g, b] : row.pixels) {
      const uint8_t* p = dds.data() + 148 + (size_t(y) * row.side + size_t(x)) * 4;
      EXPECT_NEAR(p[0], r, 3) << x << "," << y;
      EXPECT_NEAR(p[1], g, 3) << x << "," << y;
      EXPECT_NEAR(p[2], b, 3) << x << "," << y;
      EXPECT_EQ(p[3], 255) << x << "," << y;
    }
  }
}

// A texture is written beside the baked model under a file name, whatever its image is named: the
// image named "../../escaped" gives other/escaped.dds.
TEST_F(SceneBakeFromOtherTools, AnImageNamedLikeAPathStaysBesideTheModel) {
  const ojson m = model("named_image");
  if (m.is_null()) return;
  ASSERT_EQ(m["textures"].size(), 1u);
  EXPECT_EQ(m["textures"][0]["path"], "/models/escaped.dds");
  EXPECT_TRUE(fs::exists(other_ / "escaped.dds"));
}

// glTF may list a node before its parent; the engine finds a node's parent among the nodes before
// it, so the baked nodes come parents first, each child naming its parent's uid.
TEST_F(SceneBakeFromOtherTools, ANodeListedBeforeItsParentIsBakedAfterIt) {
  const ojson m = model("child_first");
  if (m.is_null()) return;
  ASSERT_EQ(m["nodes"].size(), 2u);
  EXPECT_EQ(m["nodes"][0]["name"], "parent");
  EXPECT_EQ(m["nodes"][0]["parentUid"], 0);
  EXPECT_EQ(m["nodes"][1]["name"], "child");
  EXPECT_EQ(m["nodes"][1]["parentUid"], m["nodes"][0]["uid"]);
  expectNear(m["nodes"][1]["localTranslation"], {0, 1, 0}, "translation");
}

// Two images of one name are two textures: the second is written under the name and a number, so
// the red and the blue image each keep their own file.
TEST_F(SceneBakeFromOtherTools, TwoImagesOfOneNameAreTwoFiles) {
  const ojson m = model("same_image_names");
  if (m.is_null()) return;
  ASSERT_EQ(m["textures"].size(), 2u);
  EXPECT_EQ(m["textures"][0]["path"], "/models/wood.dds");
  EXPECT_EQ(m["textures"][1]["path"], "/models/wood_2.dds");
  const struct {
    const char* file;
    uint8_t rgb[3];
  } rows[] = {{"wood.dds", {255, 0, 0}}, {"wood_2.dds", {0, 0, 255}}};
  for (const auto& row : rows) {
    const std::vector<uint8_t> dds = readFile(other_ / row.file);
    ASSERT_GE(dds.size(), 148u + 4) << row.file;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(dds[148 + size_t(c)], row.rgb[c]) << row.file << " " << c;
  }
}

// glTF allows texture coordinates as normalized unsigned bytes and shorts: they bake as the floats
// they stand for (255 and 65535 being 1), each vertex's pair at byte 40 of its 48.
TEST_F(SceneBakeFromOtherTools, NormalizedUnsignedTextureCoordinatesBakeAsTheirValues) {
  const ojson m = model("normalized_uv");
  if (m.is_null()) return;
  const std::vector<uint8_t> file = readFile(other_ / "normalized_uv.scn");
  const zuPackVar streams = zuPackVar::fromBytes(file.data(), file.size()).find(zuKey("vertices"));
  ASSERT_TRUE(streams.isList());
  std::multiset<std::pair<float, float>> uvs;
  for (zuPackVar s = streams.begin(); s.isok(); ++s) {
    const zuPackVar data = s.find(zuKey("data"));
    ASSERT_TRUE(data.isBlob());
    ASSERT_EQ(data.size() % 48, 0);
    const uint8_t* v = static_cast<const uint8_t*>(data.blobData());
    for (int64_t at = 0; at < data.size(); at += 48) {
      float uv[2];
      std::memcpy(uv, v + at + 40, 8);
      uvs.insert({uv[0], uv[1]});
    }
  }
  const std::multiset<std::pair<float, float>> expected = {
      {0, 0}, {1, 0}, {0, 1},                         // unsigned bytes 0 and 255
      {0, 0}, {1, 0}, {0, float(32768.0 / 65535)}};   // unsigned shorts 0, 65535 and 32768
  EXPECT_EQ(uvs, expected);
}

// An image that a material shows as its base colour and reads as its normal map is baked twice: in
// sRGB under its own name for the colour, and linear as "<name>_linear" for the normal map (the
// fixture's mid grey checker then holds different minified levels in the two).
TEST_F(SceneBakeFromOtherTools, AnImageThatIsAColourAndDataIsBakedInBothForms) {
  const ojson m = model("colour_and_data");
  if (m.is_null()) return;
  ASSERT_EQ(m["textures"].size(), 2u);
  EXPECT_EQ(m["textures"][0]["path"], "/models/both.dds");
  EXPECT_EQ(m["textures"][1]["path"], "/models/both_linear.dds");
  const std::vector<uint8_t> file = readFile(other_ / "colour_and_data.scn");
  const zuPackVar material = zuPackVar::fromBytes(file.data(), file.size()).find(zuKey("materials")).at(0);
  ASSERT_TRUE(material.isBlob());
  int32_t ids[3];
  std::memcpy(ids, static_cast<const uint8_t*>(material.blobData()) + 448, sizeof ids);
  EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{0, -1, 1}));   // albedo, detail, normal
  const gfx::testing::BakedLevels colour = gfx::testing::readBakedLevels(other_ / "both.dds");
  const gfx::testing::BakedLevels data = gfx::testing::readBakedLevels(other_ / "both_linear.dds.txb");
  EXPECT_EQ(colour.format, "DXGI 29");
  EXPECT_EQ(data.format, "R8G8B8A8_UNORM");
  ASSERT_EQ(colour.levels.size(), 2u);
  ASSERT_EQ(data.levels.size(), 2u);
  EXPECT_EQ(colour.levels[0], data.levels[0]);
  // Two texels of 188 and two of 0: 137 in linear light, 94 as stored.
  EXPECT_EQ(colour.levels[1], (std::vector<uint8_t>{137, 137, 137, 255}));
  EXPECT_EQ(data.levels[1], (std::vector<uint8_t>{94, 94, 94, 255}));
}

}  // namespace
