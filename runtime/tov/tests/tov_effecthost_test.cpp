// The effects kit's host on a windowless debug instance with a real renderer: enableEffectModule
// sets the kit up once (the full build) or does nothing (TOV_RODUVA); an effect node made through the
// instance's effect factory plays, draws and makes its sound cue; "vfx:dump" answers the kit's
// statistics over loopback (zeros before the set-up; absent in the game's build); teardown takes the
// kit down.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/amf/fxpiece.h"
#include "zu/fx/spfx.h"
#include "zu/tov/effect.h"
#ifndef TOV_RODUVA
#include "spark/sprite_particles/src/effect_file.h"
#endif

namespace {

using tovrpctest::ListenerInstance;

struct EffectHostSound {
  static inline std::atomic<int> calls{0};
  static inline std::string lastCue;
  static void proc(const char* name, int32_t, const float*) {
    lastCue = name ? name : "";
    ++calls;
  }
};

class EffectHost : public ListenerInstance {
protected:
  void TearDown() override {
    tovSetEffectPlaySoundProc(nullptr);
    ListenerInstance::TearDown();
    // The instance's teardown took the kit down.
    EXPECT_FALSE(zu::fx::spfx::isInitialized());
  }
  // "ws://vfx/spark.vfxb" and its texture: one burst of sprites in draw layer 2 that plays a cue.
  std::string writeSpark() {
    std::filesystem::create_directories(workspace_ / "vfx");
#ifndef TOV_RODUVA
    sprite_particles::EmitterDescription e;
    e.maxCount = 16;
    e.burstCount = 16;
    e.ratePerSecond = 30.0f;
    e.duration = 1.0f;
    e.lifeMin = e.lifeMax = 2.0f;
    e.speedMin = e.speedMax = 0.5f;
    e.coneAngle = 1.0f;
    e.drawLayer = 2;
    e.sizeKeys = {{0.0f, 0.4f}};
    e.colorKeys = {{0.0f, {1.0f, 0.5f, 0.25f, 1.0f}}};
    e.soundCue = "se_spark";
    sprite_particles::EffectDescription effect;
    effect.name = "spark";
    effect.emitters = {e};
    const std::vector<uint8_t> vfxb = sprite_particles::writeEffectFile(effect);
    const std::vector<uint8_t> vfxt = sprite_particles::writeTextureFile(sprite_particles::makeSoftSpriteDds(8));
    std::ofstream(workspace_ / "vfx" / "spark.vfxb", std::ios::binary)
        .write(reinterpret_cast<const char*>(vfxb.data()), vfxb.size());
    std::ofstream(workspace_ / "vfx" / "spark.desktop.vfxt", std::ios::binary)
        .write(reinterpret_cast<const char*>(vfxt.data()), vfxt.size());
#else
    std::ofstream(workspace_ / "vfx" / "spark.vfxb", std::ios::binary) << "effect";
#endif
    return "ws://vfx/spark.vfxb";
  }
  // The number of a scalar key in a "vfx:dump" answer (-1 when absent).
  static long long dumpValue(const std::string& answer, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const size_t at = answer.find(tag);
    return at == std::string::npos ? -1 : std::stoll(answer.substr(at + tag.size()));
  }
};

TEST_F(EffectHost, TheKitStartsOnceDrawsAnEffectAndVfxDumpCountsIt) {
  ASSERT_NO_FATAL_FAILURE(startInstance());
  const std::string before = call("vfx:dump");
#ifdef TOV_RODUVA
  // No kit: no method, the module never starts and the factory makes no effect node.
  EXPECT_EQ(before.find("\"result\""), std::string::npos) << before;
  instance_->enableEffectModule();
  EXPECT_FALSE(zu::fx::spfx::isInitialized());
  const std::string path = writeSpark();
  EXPECT_EQ(in_->createEffectNode(path.c_str(), 0, 0), nullptr);
  EXPECT_EQ(zu::fx::spfx::drawCallCount(-1), 0);
#else
  // Before the set-up every one of the 30 keys is there with zeros.
  ASSERT_EQ(before.rfind("\"result\":{\"profile\":{", 0), 0u) << before;
  for (const char* key : {"UnitUseCount", "InstanceCount", "DrawCallMaxCount", "VertexMemory", "TextureMemory"})
    EXPECT_EQ(dumpValue(before, key), 0) << key;
  size_t keys = 0;
  for (size_t at = before.find("\":", 20); at != std::string::npos; at = before.find("\":", at + 2)) ++keys;
  EXPECT_EQ(keys, 30u) << before;
  EXPECT_EQ(call("vfx:dump", R"({"any":1})"), before);

  tovrpctest::LogCapture log;
  instance_->enableEffectModule();
  instance_->enableEffectModule();
  ASSERT_TRUE(tovtest::waitFor([] { return zu::fx::spfx::isInitialized(); }));
  ASSERT_TRUE(tovtest::waitFor([&] { return log.contains("<itov.enableEffectModule()> is done."); }));
  EXPECT_TRUE(log.contains("ws://data/vfx/shader.vlk.vfxsb"));   // the baker's library is absent here

  tovSetEffectPlaySoundProc(&EffectHostSound::proc);
  EffectHostSound::calls = 0;
  zu::sg::zuNode* node = in_->createEffectNode(writeSpark().c_str(), 0, 0);
  ASSERT_NE(node, nullptr);
  {
    tovFrameLockGuard frame(in_);
    node->getPiece<zu::amf::zuFXPiece>()->play(true, false, 1.0f);
  }
  ASSERT_TRUE(tovtest::waitFor([&] { return dumpValue(call("vfx:dump"), "PlayingInstanceCount") == 1; }));
  ASSERT_TRUE(tovtest::waitFor([&] { return dumpValue(call("vfx:dump"), "DrawCount") > 0; }));
  const std::string after = call("vfx:dump");
  EXPECT_EQ(dumpValue(after, "InstanceCount"), 1);
  EXPECT_EQ(dumpValue(after, "ObjectCount"), 1);
  EXPECT_GT(dumpValue(after, "UnitUseCount"), 0);
  EXPECT_GT(EffectHostSound::calls.load(), 0);
  EXPECT_EQ(EffectHostSound::lastCue, "se_spark");
  {
    tovFrameLockGuard frame(in_);
    EXPECT_TRUE(node->getPiece<zu::amf::zuFXPiece>()->isPlaying());
    node->release();
  }
#endif
}

#ifndef TOV_RODUVA
// With the kit running, the class's commands and getters reach the effect's instance, and an effect
// played with auto-kill removes its node once it has played out.
TEST_F(EffectHost, TheEffectClassDrivesItsInstanceWhileTheKitRuns) {
  ASSERT_NO_FATAL_FAILURE(startInstance());
  instance_->enableEffectModule();
  ASSERT_TRUE(tovtest::waitFor([] { return zu::fx::spfx::isInitialized(); }));
  const std::string path = writeSpark();
  zuGrab<zu::sg::zuNode> holder;
  tov::Effect* effect = nullptr;
  {
    tovFrameLockGuard frame(in_);
    zuGrab<tov::Node> node = tov::Effect::loadFromFile(path.c_str(), 0, 0);
    ASSERT_TRUE(node);
    holder = static_cast<zu::sg::zuNode*>(reinterpret_cast<zu::sg::zuMatter*>(node.get()));
    in_->m.sceneManager->addNode(holder.get());
    auto* piece = holder->getPiece<zu::amf::zuFXPiece>();
    ASSERT_NE(piece->instance(), nullptr);
    effect = reinterpret_cast<tov::Effect*>(static_cast<zu::sg::zuMatter*>(piece));
    effect->setMask(5);
    effect->setDrawLayer(3);
    effect->setTimeScale(2.0f);
    EXPECT_EQ(effect->getMask(), 5);
    EXPECT_EQ(effect->getDrawLayer(), 3);
    EXPECT_EQ(effect->getTimeScale(), 2.0f);
    effect->play(true, true, 2.0f);
    EXPECT_TRUE(effect->isPlaying());
  }
  // A second of emission and two of life at twice the speed, then the node goes by itself.
  ASSERT_TRUE(tovtest::waitFor([&] { return holder->referenceCount() == 1; }));
  tovFrameLockGuard frame(in_);
  EXPECT_EQ(holder->parent(), nullptr);
  holder.reset();
}
#endif

}  // namespace
