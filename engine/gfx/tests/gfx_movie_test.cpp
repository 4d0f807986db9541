// Movie players with fake players and a fake factory: decode scheduling on the decode pool, frame
// uploads read back from the texture, players retired during a decode, bounded shutdown; and the
// movie material: its keys (20 used, 59 ignored) and its creation through the manager.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_material_util.h"
#include "zu/foundation/thread.h"
#include "zu/gfx/context.h"
#include "zu/gfx/moviematerial.h"
#include "zu/sg/propertydatabase.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuMovieFrame;
using zu::gfx::scene::zuMovieMaterial;
using zu::gfx::scene::zuMoviePlayer;
using zu::gfx::scene::zuMoviePlayerEntry;
using zu::gfx::scene::zuMoviePlayerFactory;
using zu::gfx::scene::zuMoviePlayerManager;

// Counts what the manager asks of it. A decode can be held at a gate until the test opens it.
class FakePlayer final : public zuMoviePlayer {
public:
  explicit FakePlayer(std::atomic<int>* freed) : freed_(freed) {}
  // Each freed player adds one, so a test can compare the count with the number of players it had
  // made and see a missed or a double free.
  ~FakePlayer() override { freed_->fetch_add(1); }

  int32_t state() const override { return state_.load(); }
  void close() override {
    closed = true;
    // State 6 is the end state the manager waits for: a player that reaches it on close can be
    // freed, one with finishOnClose off stays in state 1 and runs into the shutdown limit.
    if (finishOnClose) state_ = 6;
  }
  bool needsDecode() override { return wantsDecode.load(); }
  void decode(zuMoviePlayerEntry*) override {
    // The two names are written before the gate's lock is taken. The test reads them only after it
    // has seen the atomic decode count rise and before it schedules again, which keeps the
    // accesses in order.
    if (zuThreadContext* c = zuThread::current()) threadName = c->name;
    char os[16] = {};
    pthread_getname_np(pthread_self(), os, sizeof os);
    osName = os;
    std::unique_lock<std::mutex> lock(gateMutex);
    inDecode = true;
    gateChanged.notify_all();
    // The wait lets go of the mutex, so openGate can take it from the test's thread. With the gate
    // open from the start the decode runs straight through.
    gateChanged.wait(lock, [this] { return gateOpen; });
    inDecode = false;
    // Counted last: a count of n means n decodes have passed the gate.
    decodes.fetch_add(1);
  }
  bool takeFrame(zuMovieFrame* frame) override {
    // An empty pixel list stands for no frame ready. Otherwise the frame points into this player's
    // own vector, which must not be changed while the frame is in use; the 4 x 2 picture is 8 x 4
    // = 32 bytes.
    if (pixels.empty()) return false;
    frame->pixels = pixels.data();
    frame->size = uint32_t(pixels.size() * 4);
    return true;
  }
  void frameConsumed() override { ++consumed; }
  bool open(const char* path) override {
    opened = path;
    return openSucceeds;
  }
  void play() override { ++plays; }
  uint32_t width() const override { return 4; }
  uint32_t height() const override { return 2; }
  zvkFormat format() const override { return zvkFormat::R8G8B8A8_UNORM; }
  void setVisible(bool v) override { visible = v; }

  // The gate stays open afterwards, so later decodes of the same player are not held.
  void openGate() {
    std::lock_guard<std::mutex> lock(gateMutex);
    gateOpen = true;
    gateChanged.notify_all();
  }
  // Close the gate before scheduling the decode. With it open, inDecode is set and cleared within
  // one hold of the lock, and this wait would never see it true.
  void waitInDecode() {
    std::unique_lock<std::mutex> lock(gateMutex);
    gateChanged.wait(lock, [this] { return inDecode; });
  }

  std::atomic<int32_t> state_{1};
  std::atomic<bool> closed{false};
  bool finishOnClose = true;
  // Atomic because the test's thread sets it and reads the counts while the decode pool may be at
  // work on the player.
  std::atomic<bool> wantsDecode{false};
  std::atomic<int> decodes{0};
  std::string threadName, osName, opened;
  std::vector<uint32_t> pixels;
  int consumed = 0, plays = 0;
  bool openSucceeds = true, visible = false;
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool gateOpen = true, inDecode = false;

private:
  std::atomic<int>* freed_;
};

// Makes a FakePlayer for ".ogv" and nothing for other extensions. The list it fills holds plain
// pointers for the tests to look at; the manager frees the players, so an entry is dead once its
// player has been retired and collected.
class FakeFactory final : public zuMoviePlayerFactory {
public:
  explicit FakeFactory(std::atomic<int>* freed, std::vector<FakePlayer*>* made) : freed_(freed), made_(made) {}
  zuMoviePlayer* createPlayer(const zuShortName16& extension, zuDevice*, void*) override {
    if (std::string(extension.bytes) != ".ogv") return nullptr;
    made_->push_back(new FakePlayer(freed_));
    return made_->back();
  }

private:
  std::atomic<int>* freed_;
  std::vector<FakePlayer*>* made_;
};

// Sets up a device, the property database and a manager with the fake factory for each test. The
// free count and the player list are members, so they outlive the manager and players freed during
// TearDown can still count themselves.
class MovieTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    db_ = new zu::sg::zuPropertyDatabase();
    manager_ = new zuMoviePlayerManager;
    manager_->initialise(new FakeFactory(&freed_, &made_), 2);
  }
  void TearDown() override {
    // The manager goes before the device, since it may still hold players and their target
    // textures.
    delete manager_;
    db_->destroy();
    GfxDeviceTest::TearDown();
  }
  FakePlayer* newPlayer() {
    zuShortName16 ogv;
    ogv.assign(".ogv");
    // The cast holds only while the manager uses FakeFactory, which makes no other type; a null
    // result passes through as null.
    return static_cast<FakePlayer*>(manager_->createPlayer(ogv, device_, nullptr));
  }
  // Gives up after 5000 sleeps of a millisecond, about five seconds, without failing by itself, so
  // callers check the count afterwards.
  void waitForDecodes(FakePlayer* p, int n) {
    for (int i = 0; i < 5000 && p->decodes.load() < n; ++i) zuThread::sleepMilliseconds(1);
  }

  zu::sg::zuPropertyDatabase* db_ = nullptr;
  zuMoviePlayerManager* manager_ = nullptr;
  std::atomic<int> freed_{0};
  std::vector<FakePlayer*> made_;
};

TEST_F(MovieTest, DecodesAreScheduledOncePerPlayerOnTheDecodePool) {
  FakePlayer* busy = newPlayer();
  FakePlayer* idle = newPlayer();
  ASSERT_NE(busy, nullptr);
  zuShortName16 avi;
  avi.assign(".avi");
  EXPECT_EQ(manager_->createPlayer(avi, device_, nullptr), nullptr);
  EXPECT_EQ(manager_->activeCount(), 2u);

  // The gate is closed before the player asks for a decode, so the job is sure to be held inside
  // it when the further scheduling calls come.
  busy->gateOpen = false;
  busy->wantsDecode = true;
  manager_->scheduleDecodes();
  busy->waitInDecode();
  // While its job runs, the player is not scheduled again.
  manager_->scheduleDecodes();
  manager_->scheduleDecodes();
  busy->openGate();
  waitForDecodes(busy, 1);
  // Time for a wrongly queued second job to run and show up in the count.
  zuThread::sleepMilliseconds(20);
  EXPECT_EQ(busy->decodes.load(), 1);
  EXPECT_EQ(idle->decodes.load(), 0);
  // The pool's workers keep the pool's full name in the engine's record; the system has 15 bytes.
  EXPECT_EQ(busy->threadName.rfind("zuMoviePlayerManager:decode [", 0), 0u) << busy->threadName;
  EXPECT_EQ(busy->osName, "zuMoviePlayerMa");
  // Once done it is scheduled again.
  for (int i = 0; i < 1000; ++i) {
    // Called again and again because the player counts its decode before the job has returned: a
    // single call could still find the player busy and skip it.
    manager_->scheduleDecodes();
    if (busy->decodes.load() >= 2) break;
    zuThread::sleepMilliseconds(1);
  }
  // Not exactly 2: a later call in the loop can start a third decode before the count is read.
  EXPECT_GE(busy->decodes.load(), 2);
  busy->wantsDecode = false;
  zuThread::sleepMilliseconds(10);
  manager_->destroyPlayer(busy);
  manager_->destroyPlayer(idle);
  manager_->shutdown();
  EXPECT_EQ(freed_.load(), 2);
}

TEST_F(MovieTest, SyncDecodeUploadsFramesIntoTheTargetTexture) {
  zuDeviceObjectOwner<zuContext> context;
  int32_t level = 0;
  context.reset(device_->createContext(&level));
  // Nothing active: nothing recorded.
  const uint32_t before = context->currentIndex();
  manager_->syncDecode(context.get());
  // An unmoved index shows that syncing with no active player writes no command.
  EXPECT_EQ(context->currentIndex(), before);

  FakePlayer* shown = newPlayer();
  FakePlayer* blind = newPlayer();   // a frame but no target: consumed, nothing uploaded
  FakePlayer* waiting = newPlayer(); // no frame
  zuGrab<zuTexture> texture = device_->createTexture2D(texture2D(4, 2), nullptr);
  manager_->setTexture(shown, texture.get());
  EXPECT_EQ(manager_->getTexture(shown), texture.get());
  EXPECT_EQ(manager_->getTexture(blind), nullptr);
  // Eight different texels for the 4 x 2 texture, so a shifted row or swapped channels would show
  // in the read-back.
  shown->pixels = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu,
                   0x80000000u, 0x00000000u, 0x12345678u, 0x9ABCDEF0u};
  blind->pixels = shown->pixels;
  manager_->syncDecode(context.get());
  EXPECT_EQ(readTexels(texture->getZvkTexture(), 4, 2), shown->pixels);
  EXPECT_EQ(shown->consumed, 1);
  EXPECT_EQ(blind->consumed, 1);
  EXPECT_EQ(waiting->consumed, 0);

  // A player without an entry.
  CapturedLog log;
  // This player lives on the stack and was not made by the manager, so destroyPlayer must not free
  // it. Both calls below only log the assertion, hence the count of 2. It adds itself to the free
  // count when the test ends, after the check for 3.
  FakePlayer stray(&freed_);
  manager_->setTexture(&stray, texture.get());
  manager_->destroyPlayer(&stray);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false"), 2);

  for (FakePlayer* p : {shown, blind, waiting}) manager_->destroyPlayer(p);
  EXPECT_EQ(texture->referenceCount(), 1);   // the entry's reference went with it
  // No decode is running and closing puts these players in state 6, so one collection frees all
  // three.
  manager_->collectRetired();
  EXPECT_EQ(freed_.load(), 3);
}

// Handing a player back while its decode runs: the entry leaves at once; the player is closed and
// freed only after the job has ended.
TEST_F(MovieTest, PlayerRetiredDuringItsDecode) {
  FakePlayer* p = newPlayer();
  p->gateOpen = false;
  p->wantsDecode = true;
  manager_->scheduleDecodes();
  p->waitInDecode();
  manager_->destroyPlayer(p);
  EXPECT_EQ(manager_->activeCount(), 0u);
  manager_->collectRetired();
  // The player can still be read here because the retired list keeps it alive until its job ends.
  EXPECT_FALSE(p->closed.load());
  EXPECT_EQ(manager_->retiredCount(), 1u);
  p->openGate();
  // From here the player may be freed at any collection, so the loop asks only the manager and
  // does not touch the pointer.
  for (int i = 0; i < 5000 && manager_->retiredCount(); ++i) {
    manager_->collectRetired();
    zuThread::sleepMilliseconds(1);
  }
  EXPECT_EQ(manager_->retiredCount(), 0u);
  EXPECT_EQ(freed_.load(), 1);
}

TEST_F(MovieTest, ShutdownWaitsABoundedTimeThenFrees) {
  FakePlayer* stuck = newPlayer();
  // Closing leaves this player in state 1, so only the time limit can end the wait for it.
  stuck->finishOnClose = false;
  FakePlayer* fine = newPlayer();
  manager_->destroyPlayer(stuck);
  manager_->destroyPlayer(fine);
  CapturedLog log;
  const auto start = std::chrono::steady_clock::now();
  manager_->shutdown(std::chrono::milliseconds(50));
  // The bound is far above the 50 ms limit, so a slow machine does not fail the test while an
  // endless wait still does.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The unfinished player is freed too, once the limit has passed.
  EXPECT_EQ(freed_.load(), 2);
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuMoviePlayerManager::shutdown> 1 movie players did not finish within 50 ms; freed"),
            1);
}

// ---- the movie material -------------------------------------------------------------------------

struct MovieKeyRow {
  const char* key;
  int offset;   // block offset; -1: none of its own
  float def;
};

// Walks the float keys, then the packed and vector colours, the flags and masks, and last the
// ignored keys. The steps share one material, so later checks build on values that earlier ones
// left.
TEST_F(MovieTest, MaterialKeys) {
  zuMovieMaterial* m = new zuMovieMaterial;
  m->grab();
  const MovieKeyRow floats[] = {{"AlbedoColor.x", 16, 1}, {"AlbedoColor.y", 20, 1},   {"AlbedoColor.z", 24, 1},
                                {"AlbedoColor.w", 28, 1}, {"depthFadeStart", 40, 0},  {"depthFadePower", 44, 0},
                                {"emissiveColor.x", 0, 0}, {"emissiveColor.y", 4, 0}, {"emissiveColor.z", 8, 0},
                                {"emissiveScale", 12, 1}, {"alphaTestThreshold", 52, 0.0001f},
                                {"emissiveColorIntensity", -1, 1}};
  // Raised by 0.5 before each write, so the rows get 1.0, 1.5 and so on up to 6.5, and no two rows
  // write the same number.
  float value = 0.5f;
  for (const MovieKeyRow& r : floats) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(m->findPropertyDescription(zuKey(r.key))->type, zu::sg::zuPropertyType::FLOAT);
    EXPECT_FLOAT_EQ(m->getProperty(zuKey(r.key)).toFloat(-1), r.def);
    std::vector<uint8_t> before = blockBytes(m);
    value += 0.5f;
    EXPECT_TRUE(m->setProperty(zuKey(r.key), floatArg(value)));
    EXPECT_FLOAT_EQ(m->getProperty(zuKey(r.key)).toFloat(-1), value);
    std::vector<uint8_t> after = blockBytes(m);
    if (r.offset >= 0) {
      EXPECT_FLOAT_EQ(blockFloat(m, size_t(r.offset)), value);
      // Takes over only the row's own four bytes; the comparison below then proves that the write
      // changed no other byte of the block.
      std::memcpy(before.data() + r.offset, after.data() + r.offset, 4);
    } else {
      // The intensity has no slot of its own but scales the emissive colour, so the colour's three
      // floats, bytes 0 to 11, may change.
      std::memcpy(before.data(), after.data(), 12);
    }
    EXPECT_EQ(before, after);
    // A string that is no number reads as 0. This leaves every key of the table at 0 for the
    // checks after the loop.
    m->setProperty(zuKey(r.key), stringArg("x"));
    EXPECT_FLOAT_EQ(m->getProperty(zuKey(r.key)).toFloat(-1), 0.0f);
  }
  EXPECT_EQ(floatsOf(m->getProperty(zuKey("AlbedoColor")), 4)[0], 0.0f);
  // 2164195328 is 0x80FF0000. The lowest byte is x, so the third byte, 0xFF, gives z = 1.0 and the
  // top byte, 0x80, gives w = 128 / 255 = 0.50196.
  m->setProperty(zuKey("AlbedoColor"), uintArg(2164195328u));
  const std::vector<float> packed = floatsOf(m->getProperty(zuKey("AlbedoColor")), 4);
  EXPECT_FLOAT_EQ(packed[2], 1.0f);
  EXPECT_NEAR(packed[3], 0.50196f, 1e-5);
  m->setProperty(zuKey("AlbedoColor"), floatsArg({0.5f, 0.25f, 1.0f, 1.0f}));
  EXPECT_EQ(floatsOf(m->getProperty(zuKey("AlbedoColor")), 4), (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
  m->setProperty(zuKey("AlbedoColor"), uintArg(255));   // a plain number is packed bytes
  EXPECT_EQ(floatsOf(m->getProperty(zuKey("AlbedoColor")), 4), (std::vector<float>{1, 0, 0, 0}));

  m->setProperty(zuKey("emissiveColorIntensity"), floatArg(2.0f));
  // The fourth number is not stored: reading the colour back gives the intensity, 2.0, in its
  // place. The block holds colour times intensity: 1.0 x 2 = 2.0, 0.5 x 2 = 1.0 and 0.
  m->setProperty(zuKey("emissiveColor"), floatsArg({1.0f, 0.5f, 0.0f, 9.0f}));
  EXPECT_EQ(floatsOf(m->getProperty(zuKey("emissiveColor")), 4), (std::vector<float>{1.0f, 0.5f, 0.0f, 2.0f}));
  EXPECT_EQ((std::vector<float>{blockFloat(m, 0), blockFloat(m, 4), blockFloat(m, 8)}),
            (std::vector<float>{2.0f, 1.0f, 0.0f}));

  EXPECT_EQ(m->getProperty(zuKey("albedoUVChannel")).toUInt(9), 0u);
  m->setProperty(zuKey("albedoUVChannel"), intArg(-1));
  // The channel keeps its 32 bits: -1 reads back unsigned as 4294967295, while the block shows it
  // signed.
  EXPECT_EQ(m->getProperty(zuKey("albedoUVChannel")).toUInt(), 4294967295u);
  EXPECT_EQ(blockInt(m, 56), -1);
  EXPECT_FALSE(m->getProperty(zuKey("useDepthFade")).toBool(true));
  m->setProperty(zuKey("useDepthFade"), boolArg(true));
  EXPECT_FLOAT_EQ(blockFloat(m, 36), 1.0f);
  m->setProperty(zuKey("alphaTest"), boolArg(true));
  EXPECT_FLOAT_EQ(blockFloat(m, 32), 1.0f);
  m->setProperty(zuKey("alphaTest"), boolArg(false));
  // Off is -1 in the block, not 0 as a flag might suggest.
  EXPECT_FLOAT_EQ(blockFloat(m, 32), -1.0f);
  m->setProperty(zuKey("posteffectCullingMask"), intArg(2));
  // 4294967263 is 0xFFFFFFDF, all bits set but bit 5. Setting 2 clears that bit, and both keys
  // read back the resulting mask, not the number that was set.
  EXPECT_EQ(m->getProperty(zuKey("posteffectCullingMaskFlags")).toUInt(), 4294967263u);
  EXPECT_EQ(m->getProperty(zuKey("posteffectCullingMask")).toUInt(), 4294967263u);
  m->setProperty(zuKey("addBlendScale"), floatArg(3.0f));   // blend type 4: dropped
  EXPECT_FLOAT_EQ(m->getProperty(zuKey("addBlendScale")).toFloat(-1), 0.0f);

  const char* ignored[] = {
      "Aniso", "Metaric", "Roughness", "SSS", "SSSColor", "albedoDetailMap", "albedoDetailUVChannel", "albedoMap",
      "anisoMap", "anisoMapUVChannel", "aoMap", "aoUVChannel", "bloomScale", "displacementDesiredTriangleSize",
      "displacementEnable", "displacementHeightOffset", "displacementHeightScale", "lightMap", "lightMapUVChannel",
      "metaricMap", "metaricUVChannel", "normalDetailMap", "normalDetailUVChannel", "normalMap", "normalUVChannel",
      "refractionRatio", "roughnessMap", "roughnessUVChannel", "sssMap", "sssUVChannel", "staticShadowMap",
      "staticShadowMapUVChannel", "u0Offset", "u0Scale", "u1Offset", "u1Scale", "u2Offset", "u2Scale", "u3Offset",
      "u3Scale", "useAOTexture", "useAlbedoDetailTexture", "useAlbedoTexture", "useAnisoTexture", "useLightMapTexture",
      "useMetaricTexture", "useNormalDetailTexture", "useNormalTexture", "useRoughnessTexture", "useSSSTexture",
      "useStaticShadowMapTexture", "v0Offset", "v0Scale", "v1Offset", "v1Scale", "v2Offset", "v2Scale", "v3Offset",
      "v3Scale"};
  ASSERT_EQ(std::size(ignored), 59u);
  // Taken before the loop and compared after it, so a single ignored key that reached the block
  // would show.
  const std::vector<uint8_t> block = blockBytes(m);
  CapturedLog log;
  for (const char* key : ignored) {
    SCOPED_TRACE(key);
    const auto* d = m->findPropertyDescription(zuKey(key));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, zu::sg::zuPropertyType::COMPOUND);
    EXPECT_FALSE(d->flags & zu::sg::zuPropertyFlags::ANIMATABLE);
    EXPECT_FALSE(m->getProperty(zuKey(key)).isok());
    // The write reports success although the value is dropped; only the debug line, which says in
    // Japanese that changes to the key are ignored, tells of it.
    EXPECT_TRUE(m->setProperty(zuKey(key), floatArg(5)));
    EXPECT_EQ(log.count(zuLOG_DEBUG, std::string(key) + "への変更を無視します"), 1);
  }
  EXPECT_EQ(blockBytes(m), block);
  // The 59 ignored keys and the 20 used ones: the 12 floats of the table above, the two whole
  // colours and six single settings.
  EXPECT_EQ(db_->findTable(zuKey("MovieMaterial"))->size(), 79u);
  m->release();
}

TEST_F(MovieTest, MaterialCreationOpensItsMovie) {
  using namespace zu::gfx::scene::zuMovieElement;
  std::vector<uint8_t> r = materialRecord(1, 4);
  r[zuMovieMaterial::kAlphaBlendType] = 3;
  putU32(r, zuMovieMaterial::kAlbedoColor, 0x80FF0000u);
  // Ids 20, 21 and 22 name the three textures of the file in their order, so this record plays
  // clip.ogv.
  putI32(r, zuMovieMaterial::kTextureIds, 20);
  putU32(r, kAlbedoUVChannel, 2);
  // The word is 5: bit 0 turns the depth fade on and the bits above it hold the culling value 2,
  // which gives the same mask, 0xFFFFFFDF, as setting the key to 2.
  putU32(r, kDepthFadeAndCulling, (2u << 1) | 1u);
  putF32(r, kDepthFadeStart, 1.0f);
  putF32(r, kDepthFadePower, 2.0f);
  putF32(r, kAddBlendScale, 0.5f);
  putF32(r, kEmissiveColor, 1.0f);
  putF32(r, kEmissiveColorIntensity, 3.0f);
  putF32(r, kEmissiveScale, 0.25f);
  // The same record naming each texture in turn: a player, an extension without one, a failed open.
  std::vector<std::vector<uint8_t>> records = {r, r, r};
  putI32(records[1], zuMovieMaterial::kTextureIds, 21);
  putI32(records[2], zuMovieMaterial::kTextureIds, 22);
  const std::vector<uint8_t> file = materialResourceFile(records, {"clip.ogv", "clip.avi", "broken.ogv"});
  zuModelResource resource;
  NamedFiles services;
  ASSERT_TRUE(resource.load(nullptr, "movie.scn", file.data(), file.size(), services));

  zuMovieMaterial* m = new zuMovieMaterial;
  m->grab();
  m->create(device_, resource.getMaterialElement(0), &resource, nullptr);
  ASSERT_EQ(made_.size(), 1u);
  FakePlayer* p = made_[0];
  EXPECT_EQ(m->moviePlayer(), p);
  // Creation opens the movie by the path of the resource's texture element and starts it playing
  // itself, without a call from the test.
  EXPECT_EQ(p->opened, resource.getTextureElement(0)->path);
  EXPECT_EQ(p->plays, 1);
  EXPECT_EQ(m->movieId(), resource.getTextureElement(0)->nameHash);
  ASSERT_NE(m->getMovieTexture(), nullptr);
  // The texture takes its size from the player, which is 4 wide.
  EXPECT_EQ(m->getMovieTexture()->getWidth(), 4u);
  EXPECT_EQ(manager_->getTexture(p), m->getMovieTexture());
  EXPECT_NEAR(blockFloat(m, 28), 0.50196f, 1e-5);
  EXPECT_EQ(blockInt(m, 56), 2);
  EXPECT_FLOAT_EQ(blockFloat(m, 36), 1.0f);
  EXPECT_EQ(m->getPosteffectCullingMask(), 0xFFFFFFDFu);
  // With alpha blend type 3 the scale reaches the block.
  EXPECT_FLOAT_EQ(blockFloat(m, 48), 0.5f);
  // Emissive red 1.0 times the intensity 3.0; the emissive scale stays apart, at offset 12.
  EXPECT_FLOAT_EQ(blockFloat(m, 0), 3.0f);
  EXPECT_FLOAT_EQ(blockFloat(m, 12), 0.25f);
  m->setVisible(true);
  EXPECT_TRUE(p->visible);
  // Hands the player back to the manager, so the test's pointer to it is not used after this.
  m->teardown();
  EXPECT_EQ(m->moviePlayer(), nullptr);
  EXPECT_EQ(manager_->activeCount(), 0u);
  m->release();

  const struct {
    uint32_t element;
    // The start of the logged line, followed by the movie's path: the first says that the movie
    // format is not supported, the second that the movie could not be opened.
    const char* line;
  } failures[] = {{1, "未対応の動画形式です "}, {2, "ムービーが開けませんでした "}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.line);
    CapturedLog log;
    zuMovieMaterial* n = new zuMovieMaterial;
    n->grab();
    if (f.element == 2) {
      // The factory's next player fails to open.
      struct Failing final : zuMoviePlayerFactory {
        std::atomic<int>* freed;
        zuMoviePlayer* createPlayer(const zuShortName16&, zuDevice*, void*) override {
          FakePlayer* p = new FakePlayer(freed);
          p->openSucceeds = false;
          return p;
        }
      };
      auto* failing = new Failing;
      failing->freed = &freed_;
      // Swaps the factory just before the last case. The avi case has to run first, as it relies
      // on FakeFactory refusing the extension, and FakeFactory's own player would open broken.ogv.
      manager_->initialise(failing, 1);
    }
    n->create(device_, resource.getMaterialElement(f.element), &resource, nullptr);
    EXPECT_EQ(n->moviePlayer(), nullptr);
    EXPECT_EQ(n->getMovieTexture(), nullptr);
    EXPECT_EQ(log.count(zuLOG_ERROR, f.line + std::string(resource.getTextureElement(f.element)->path)), 1);
    n->release();
  }
  // The player whose open failed was handed back as well and is not left active.
  EXPECT_EQ(manager_->activeCount(), 0u);

  // Without a manager.
  delete manager_;
  manager_ = nullptr;
  CapturedLog log;
  zuMovieMaterial* n = new zuMovieMaterial;
  n->grab();
  n->create(device_, resource.getMaterialElement(0), &resource, nullptr);
  // The line says that this build does not support movie playback. Creation is not given a
  // manager, so it has to notice by itself that none exists.
  EXPECT_EQ(log.count(zuLOG_ERROR, std::string("このビルドではムービー再生がサポートされていません ") +
                                       resource.getTextureElement(0)->path),
            1);
  n->release();
  // TearDown deletes this manager without its ever having been initialised, so its destructor has
  // to cope with that.
  manager_ = new zuMoviePlayerManager;
}

}  // namespace
