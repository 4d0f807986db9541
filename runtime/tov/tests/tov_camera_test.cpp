// tov::Camera2, tov::SceneRenderer2, the key CRC functions and camera nodes made through the flat
// interface. Both builds run it; the TOV_RODUVA build has no low-quality switch.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/layertable.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/camera.h"
#include "zu/tov/instance.h"

namespace {

using zu::gfw::zuCameraPiece;
using zu::sg::zuMatter;
using zu::sg::zuNode;

// Checks that the host camera and scene renderer classes act on engine state, by setting values on
// one side and reading them on the other. Camera2Test builds a small scene with one camera and a
// layer table, and no instance. CameraNodes works in a running instance, where scene changes and
// renderer calls are made under the frame lock and handles decide how long a node lives. The key
// CRC test needs none of this and compares against zlib.
tov::Camera2* host(zuCameraPiece* c) { return reinterpret_cast<tov::Camera2*>(static_cast<zuMatter*>(c)); }
// Undoes host(): the reinterpret has to land on zuMatter, the type host() started from, and only
// then does the static cast go down to the piece.
zuCameraPiece* engine(tov::Camera2* c) { return static_cast<zuCameraPiece*>(reinterpret_cast<zuMatter*>(c)); }
// Drops w and gives a type that EXPECT_EQ can compare. The comparison is exact, so it suits values
// that are stored unchanged.
std::vector<float> xyz(const zuVector& v) { return {v.x, v.y, v.z}; }

// The texts include multi-byte characters and a 100-character string, so the functions have to run
// over bytes and over the full length.
TEST(KeyCrc, IsZlibsCrc32) {
  const std::string longName(100, 'k');
  for (const char* text : {"a", "camera", "zuCAMERA_PRESET", "プリセット", longName.c_str()}) {
    const uint32_t zlib = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
    EXPECT_EQ(tovCRC32_fromString(text), zlib) << text;
    EXPECT_EQ(tovCRC32_fromRawdata(text, int(std::strlen(text))), zlib) << text;
  }
  // The standard check value for CRC-32 over these nine digits, independent of the linked zlib.
  EXPECT_EQ(tovCRC32_fromString("123456789"), 0xCBF43926u);
  // No bytes give 0, and null text or a length of zero or less is treated the same way. A result
  // of 0 therefore does not tell a missing key from an empty one.
  EXPECT_EQ(tovCRC32_fromString(""), 0u);
  EXPECT_EQ(tovCRC32_fromString(nullptr), 0u);
  EXPECT_EQ(tovCRC32_fromRawdata("abc", 0), 0u);
  EXPECT_EQ(tovCRC32_fromRawdata("abc", -4), 0u);
  EXPECT_EQ(tovCRC32_fromRawdata(nullptr, 3), 0u);
}

// A camera node in a scene without an instance, and a render-layer table with "sky" at 3 and
// "ground" at 1.
class Camera2Test : public ::testing::Test {
protected:
  void SetUp() override {
    zuGrab<zuNode> node = zu::gfw::createCameraNode("camera");
    scene_->addNode(node.get());
    camera_ = host(node->getPiece<zuCameraPiece>());
    // The two placeholders are filled in order: sky gets 3, ground gets 1.
    zuPackVar config = zuPackVar::format("{'layers':{'sky':{'layerIndex':i} 'ground':{'layerIndex':i}}}", 3, 1);
    // The table gets a handle on the buffer because config ends with SetUp. The camera is never
    // passed this table, yet it resolves layer names through it, so the table has to exist before
    // the culling calls.
    layers_ = new zu::gfw::zuLayerTableImpl(zuMemoryBuffer::Handle(config.buffer()));
  }
  // The scene and its camera go before the property database, the reverse of how they were built.
  // camera_ dangles from here on.
  void TearDown() override {
    delete layers_;
    delete scene_;
    db_->destroy();
  }
  zu::gfw::zuCameraParameters* block() { return zu::gfw::findCameraParameters(engine(camera_)); }

  // Initialisers run in declaration order, so the database exists before the scene manager is
  // constructed.
  zu::sg::zuPropertyDatabase* db_ = new zu::sg::zuPropertyDatabase();
  zu::amf::zuSceneManager* scene_ = new zu::amf::zuSceneManager();
  zu::gfw::zuLayerTableImpl* layers_ = nullptr;
  tov::Camera2* camera_ = nullptr;
};

TEST_F(Camera2Test, PlacementAndLensAreThePieces) {
  camera_->lookAt({0, 3, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 1});
  // Moves the aim alone; the eye set by lookAt stays, as the next check shows.
  camera_->setAim({1, 0, 0, 1});
  EXPECT_EQ(xyz(camera_->eye()), (std::vector<float>{0, 3, 5}));
  EXPECT_EQ(xyz(camera_->aim()), (std::vector<float>{1, 0, 0}));
  // An eye on the aim point would leave no viewing direction, so the earlier position stays in
  // force.
  camera_->setEye({1, 0, 0, 1});  // onto the aim point: refused
  EXPECT_EQ(xyz(camera_->eye()), (std::vector<float>{0, 3, 5}));

  camera_->perspective({1.5f}, 0.2f, 700.0f);
  EXPECT_FLOAT_EQ(camera_->vfov().value, 1.5f);
  EXPECT_FLOAT_EQ(camera_->znear(), 0.2f);
  EXPECT_FLOAT_EQ(camera_->zfar(), 700.0f);
  // The clip distances also have to reach the parameter block, not just the camera's getters.
  EXPECT_FLOAT_EQ(block()->cameraNearClip, 0.2f);
  EXPECT_FLOAT_EQ(block()->cameraFarClip, 700.0f);
  // Changes the angle only and keeps the clip distances from perspective().
  camera_->setVFov({0.5f});
  EXPECT_FLOAT_EQ(camera_->zfar(), 700.0f);

  const tov::Matrix view = camera_->viewMatrix(), projection = camera_->projectionMatrix();
  const zu::sg::zuMatrix v = engine(camera_)->viewMatrix(), p = engine(camera_)->projectionMatrix();
  // Byte comparison: the host matrix has to carry the engine's floats unchanged and in the same
  // order.
  EXPECT_EQ(std::memcmp(view.m, v.m, sizeof(view.m)), 0);
  EXPECT_EQ(std::memcmp(projection.m, p.m, sizeof(projection.m)), 0);
}

TEST_F(Camera2Test, CullingBitsByLayerName) {
  struct Row {
    const char* layer;
    bool on;
    tovStatus status;
    uint32_t mask;
  };
  camera_->setCullingMask(0xFFu);
  // Rows build on each other, so their order matters. From 0xFF, clearing bit 3 gives 0xF7 and
  // clearing bit 1 gives 0xF5; "#12" adds 0x1000, and "#35" sets bit 3 again, giving 0x10FD. The
  // unknown "water" leaves the mask alone, and the last row sets a bit that is already on.
  const Row rows[] = {
      {"sky", false, tovSUCCESS, 0xF7u},   {"ground", false, tovSUCCESS, 0xF5u},
      {"#12", true, tovSUCCESS, 0x10F5u},  {"#35", true, tovSUCCESS, 0x10FDu},  // bit 35 mod 32
      {"water", true, tovERROR_INVALID_ARGS, 0x10FDu}, {"sky", true, tovSUCCESS, 0x10FDu},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(camera_->setCullingBitByName(r.layer, r.on), r.status) << r.layer;
    EXPECT_EQ(camera_->cullingMask(), r.mask) << r.layer;
  }
  EXPECT_TRUE(camera_->getCullingBitByName("sky"));
  // An unknown layer reads as off, with no error to tell it from a known layer that is off.
  EXPECT_FALSE(camera_->getCullingBitByName("water"));
  // A mask from a layer list ('#N' items and names).
  camera_->setCullingMask(layers_->getLayerMask("ground;#6"));
  // Bit 1 for ground (0x02) plus bit 6 for "#6" (0x40).
  EXPECT_EQ(camera_->cullingMask(), 0x42u);
  EXPECT_TRUE(camera_->getCullingBitByName("ground"));
  EXPECT_FALSE(camera_->getCullingBitByName("sky"));
}

// Names and presets arrive as 63-byte records; the preset reads "" where there is none, and the
// settings of a camera without a post-effect piece read false and take nothing.
TEST_F(Camera2Test, TextsAndSettings) {
  const std::string longName(100, 'n');
  camera_->setName(longName.c_str());
  EXPECT_EQ(std::string(camera_->name()), longName.substr(0, 63));
  // Null is accepted and clears the name.
  camera_->setName(nullptr);
  EXPECT_STREQ(camera_->name(), "");
  camera_->setName("front");
  EXPECT_STREQ(camera_->name(), "front");
  EXPECT_EQ(camera_->preset(), "");
  // The switches are the post-effect piece's keys.
  EXPECT_TRUE(camera_->isSkyDomeEnable());
  EXPECT_FALSE(camera_->isSSREnable());
  camera_->setSSREnable(true);
  camera_->setSkyDomeEnable(false);
  camera_->setGammaEnable(false);
  EXPECT_TRUE(camera_->isSSREnable());
  EXPECT_FALSE(camera_->isSkyDomeEnable());
  // The setters write through to the parameter block, so the engine sees the switches without a
  // separate step.
  EXPECT_TRUE(block()->enableSSRefrection);
  EXPECT_FALSE(block()->enableSky);
  EXPECT_FALSE(block()->enableGamma);

  zuGrab<zuNode> bare = zuNode::create();
  zuGrab<zuCameraPiece> alone = zuCameraPiece::create();
  alone->setOwner(bare.get());
  EXPECT_EQ(host(alone.get())->preset(), "");
  EXPECT_FALSE(host(alone.get())->isSSREnable());
  // Switched on and still read as off: without a post-effect piece there is nowhere to keep the
  // value.
  host(alone.get())->setSkyDomeEnable(true);
  EXPECT_FALSE(host(alone.get())->isSkyDomeEnable());
#ifndef TOV_RODUVA
  // The same rule for this switch: dropped on the bare camera, kept on the one with a post-effect
  // piece.
  host(alone.get())->setLowQuality(true);
  EXPECT_FALSE(host(alone.get())->isLowQuality());
  camera_->setLowQuality(true);
  EXPECT_TRUE(camera_->isLowQuality());
#endif
  // This node was never added to a scene, so the test destroys it itself.
  bare->destroy();
}

// Only live textures become capture targets; a handle must be settled and hold a GPU texture.
TEST_F(Camera2Test, CaptureTargets) {
  // Static, so the address is readable, aligned and lasting. The refusal then comes from its not
  // being a live texture, not from a bad pointer.
  alignas(16) static unsigned char notATexture[64];
  CapturedLog log;
  EXPECT_EQ(camera_->setCaptureTarget(reinterpret_cast<zvkTextureData*>(notATexture), false), tovERROR_INVALID_ARGS);
  EXPECT_EQ(camera_->getCaptureTarget(), nullptr);
  EXPECT_EQ(log.startingWith("<tov::Camera2::setCaptureTarget()> 0x").size(), 1u);
  EXPECT_EQ(camera_->setCaptureTarget(nullptr, false), tovSUCCESS);
  // A null target with false leaves the flag at 0 here, but the handle call below turns the same
  // arguments into 1. The two entry points do not treat the flag alike.
  EXPECT_EQ(engine(camera_)->captureTargetFlag(), 0);

  EXPECT_EQ(camera_->setCaptureTargetFromHandle(nullptr, false), tovSUCCESS);
  EXPECT_EQ(engine(camera_)->captureTargetFlag(), 1);
  // LOADING outweighs SETTLED: a handle with both flags still counts as unreadable, and the
  // attempt is logged.
  tovHandleData loading(nullptr, zuFileKey{}, tovResourceFlags::SETTLED | tovResourceFlags::LOADING);
  EXPECT_EQ(camera_->setCaptureTargetFromHandle(reinterpret_cast<tov::Texture*>(&loading), true),
            tovERROR_NO_INSTANCE);
  EXPECT_EQ(log.startingWith("まだリソースにアクセスできない <Resource(0x").size(), 1u);
  // Settled but holding no object. It is refused with the same status, and the capture target
  // stays null.
  tovHandleData empty(nullptr, zuFileKey{}, tovResourceFlags::SETTLED);
  EXPECT_EQ(camera_->setCaptureTargetFromHandle(reinterpret_cast<tov::Texture*>(&empty), true),
            tovERROR_NO_INSTANCE);
  EXPECT_EQ(camera_->getCaptureTarget(), nullptr);
}

// Through a running instance: camera nodes by the flat function and by the class, drawn from once
// the scene renderer holds them.
class CameraNodes : public tovtest::RunningInstanceTest {};

TEST_F(CameraNodes, MadeUnderTheSceneRootAndMadeCurrent) {
  ASSERT_NE(in_, nullptr);
  tov::Instance* instance = tov::Instance::castTo(in_);
  tov::SceneRenderer2* renderer = instance->getSceneRenderer();
  ASSERT_NE(renderer, nullptr);
  // A new instance starts without a current camera, and the screen width reads 0.
  EXPECT_EQ(renderer->getCurrentCamera(), nullptr);
  EXPECT_EQ(renderer->getPBRScreenWidth(), 0u);

  tovHandleData* handle = nullptr;
  ASSERT_EQ(tovCreateNode(in_, 1, &handle), tovSUCCESS);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(tovIsKindOfResource(handle, 1));
  tov::Node* node = tovHandle_node(handle);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->name(), "camera");
  tov::Camera2* flat = reinterpret_cast<tov::Camera2*>(node->_getPieceByTypeImpl(tov::CAMERA_PIECE));
  ASSERT_NE(flat, nullptr);
  // The default eye; the camera made through the class below starts at the same point.
  EXPECT_EQ(xyz(flat->eye()), (std::vector<float>{0, 3, 5}));
  EXPECT_TRUE(tov::Matter::_isKindOf(node->_getPieceByTypeImpl(tov::POST_EFFECT_PIECE), tov::POST_EFFECT_PIECE));
  EXPECT_TRUE(tov::Matter::_isKindOf(renderer, tov::SCENE_RENDERER_PIECE));

  for (int32_t type : {0, 3, 7}) {
    // Starts from a non-null junk value, so the check proves that a refused call writes null to
    // the out pointer.
    tovHandleData* other = reinterpret_cast<tovHandleData*>(1);
    EXPECT_EQ(tovCreateNode(in_, type, &other), tovERROR_INVALID_ARGS) << type;
    EXPECT_EQ(other, nullptr) << type;
  }
  // With nowhere to put the handle, the call is refused even for a valid type.
  EXPECT_EQ(tovCreateNode(in_, 1, nullptr), tovERROR_INVALID_ARGS);

  tov::Camera2* made = nullptr;
  {
    // Keeps frames out while a node joins the scene and the current camera is switched.
    tovFrameLockGuard frame(in_);
    made = tov::Camera2::create(instance);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(xyz(made->eye()), (std::vector<float>{0, 3, 5}));
    EXPECT_EQ(made->owner()->parent(), reinterpret_cast<tov::Node*>(static_cast<zuMatter*>(in_->m.sceneManager->getRoot())));
    renderer->setCurrentCamera(made);
    EXPECT_EQ(renderer->getCurrentCamera(), made);
    // Puts the handle's camera back as current, so that releasing the handle has a current camera
    // to take away.
    renderer->setCurrentCamera(flat);
    EXPECT_EQ(renderer->getCurrentCamera(), flat);
  }
  // The flat function's handle owns its node: its last release takes the camera out of the scene.
  tovReleaseReference(handle);
  tovFrameLockGuard frame(in_);
  EXPECT_EQ(renderer->getCurrentCamera(), nullptr);
  // Setting null with no camera current has to be harmless.
  renderer->setCurrentCamera(nullptr);
}

// Camera keys through the flat property functions, on the camera's post-effect piece.
TEST_F(CameraNodes, CameraKeysByTheFlatFunctions) {
  tovHandleData* node = nullptr;
  ASSERT_EQ(tovCreateNode(in_, 1, &node), tovSUCCESS);
  tov::Piece* piece = tovHandle_node(node)->_getPieceByTypeImpl(tov::POST_EFFECT_PIECE);
  ASSERT_NE(piece, nullptr);
  // A second handle, on the piece and not on its node, with a release of its own at the end.
  tovHandleData* fx = tovHandleOf(in_, tovResourceKind::ANYTHING, reinterpret_cast<zuMatter*>(piece), false);
  const zuPackVar threshold = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(3.5f); });
  const zuPackVar on = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeBool(true); });
  struct Row {
    const char* key;
    const zuPackVar* value;   // null: a null pack
    tovStatus status;
  };
  // A null pack is an invalid argument, while an unknown key is not found. The SSAO key can be
  // read but not written, and a write to it also reports not found. The last row uses a plain
  // property name in place of a camera key.
  const Row writes[] = {
      {".zuCAMERA_BLOOM_THRESHOLD", &threshold, tovSUCCESS},   {".zuCAMERA_BLOOM_THRESHOLD", nullptr, tovERROR_INVALID_ARGS},
      {".zuCAMERA_NO_SUCH_KEY", &threshold, tovERROR_NOT_FOUND}, {".zuCAMERA_SSAO_ENABLE", &on, tovERROR_NOT_FOUND},
      {".enableSSR", &on, tovSUCCESS},
  };
  for (const Row& r : writes)
    EXPECT_EQ(tovSetPropertyValue(fx, r.key, r.value ? r.value->cursor() : nullptr), r.status) << r.key;
  // A null handle also reports not found, not invalid arguments.
  EXPECT_EQ(tovSetPropertyValue(nullptr, ".enableSSR", on.cursor()), tovERROR_NOT_FOUND);

  tov::Memory* out = nullptr;
  ASSERT_EQ(tovGetPropertyValue(fx, ".zuCAMERA_BLOOM_THRESHOLD", &out), tovSUCCESS);
  // 3.5 is exact in binary, so the value can be compared without a tolerance. The returned memory
  // belongs to the caller, who releases it after each successful read.
  EXPECT_EQ(zuPackVar::fromBuffer(reinterpret_cast<zuMemoryBuffer*>(out)).toFloat(0), 3.5f);
  tovMemoryRelease(out);
  ASSERT_EQ(tovGetPropertyValue(fx, ".zuCAMERA_SSAO_ENABLE", &out), tovSUCCESS);   // read-only, still read
  // The fallback is true, so false can only come from the stored value.
  EXPECT_FALSE(zuPackVar::fromBuffer(reinterpret_cast<zuMemoryBuffer*>(out)).toBool(true));
  tovMemoryRelease(out);
  EXPECT_EQ(tovGetPropertyValue(fx, ".zuCAMERA_NO_SUCH_KEY", &out), tovERROR_NOT_FOUND);
  // out still held the memory released above; a failed read has to overwrite it with null.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(tovGetPropertyValue(fx, ".enableSSR", nullptr), tovERROR_INVALID_ARGS);
  // The value written by key through the piece's handle shows up on the camera class, so both
  // reach the same setting.
  EXPECT_TRUE(reinterpret_cast<tov::Camera2*>(tovHandle_node(node)->_getPieceByTypeImpl(tov::CAMERA_PIECE))->isSSREnable());
  tovReleaseReference(fx);
  tovReleaseReference(node);
}

}  // namespace
