// The instance's services to the scene's players and the device: sounds, effects under play ids, the
// texture-size limit, and the effects kit switch. The TOV_RODUVA build has no size limit of its own
// and never starts the effects kit.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "runtime/tov/src/tov_instance.h"
#include "zu/foundation/singleton.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"

namespace {

// The tests make an instance record with plain new and call its services directly, with small
// fakes standing in for the host's sound, effect and texture-limit objects. An effect request runs
// from playEffect to the provider, which keeps a copy of the request and hands back a fake effect.
// Provider and effects share one log: its calls show what was done to an effect and in which
// order, while alive shows whether the record still holds it. The property database is made before
// the record and destroyed after it.
struct EffectLog {
  std::vector<std::string> calls;
  int alive = 0;
};

class FakeEffect final : public zuGrabbable<FakeEffect, tov::IEffectInstance> {
public:
  FakeEffect(EffectLog* log, std::string effect) : log_(log), effect_(std::move(effect)) { ++log_->alive; }
  ~FakeEffect() override { --log_->alive; }
  void setName(const char* name) override { log_->calls.push_back(effect_ + " name " + (name ? name : "(none)")); }
  void stop() override { log_->calls.push_back(effect_ + " stop"); }

private:
  EffectLog* log_;
  std::string effect_;
};

class FakeEffectProvider final : public tov::IEffectProvider {
public:
  explicit FakeEffectProvider(EffectLog* log) : log_(log) {}
  // The request is stored before the name is examined, so last also changes when the answer is
  // null. The effect name must not be null, because a std::string is built from it.
  tov::IEffectInstance* createEffect(const tov::EffectRequest& r) override {
    last = r;
    if (std::string(r.effect) == "missing") return nullptr;
    auto* e = new FakeEffect(log_, r.effect);
    // The raw pointer goes out with this reference on it; alive falls again only once the receiver
    // has released it.
    e->grab();
    return e;
  }
  tov::EffectRequest last;

private:
  EffectLog* log_;
};

class Services : public ::testing::Test {
protected:
  void SetUp() override {
    db_ = new zu::sg::zuPropertyDatabase();
    in_ = new tovInstanceData();
    self_ = tov::Instance::castTo(in_);
  }
  // The record goes while the log and the provider still exist, so an effect it still holds can
  // lower alive on its way out. A test may delete the record itself if it sets in_ to null, which
  // makes this delete do nothing.
  void TearDown() override {
    delete in_;
    db_->destroy();
  }
  int32_t play(const char* effect, bool fireAndForget = false) {
    return in_->playEffect(effect, "", nullptr, nullptr, fireAndForget, 1.0f, 1.0f, 0);
  }

  zu::sg::zuPropertyDatabase* db_ = nullptr;
  tovInstanceData* in_ = nullptr;
  tov::Instance* self_ = nullptr;
  EffectLog effects_;
  FakeEffectProvider provider_{&effects_};
};

TEST_F(Services, TheRecordFillsTheServiceSlotsWhileItLives) {
  EXPECT_EQ(zuStonPtr<zu::amf::zuISoundEventTarget>().get(), in_);
  EXPECT_EQ(zuStonPtr<zu::amf::zuIEffectFactory>().get(), in_);
  EXPECT_EQ(zuStonPtr<zu::amf::zuIActorFactory>().get(), in_);
  delete in_;
  in_ = nullptr;
  EXPECT_EQ(zuStonPtr<zu::amf::zuISoundEventTarget>().get(), nullptr);
  EXPECT_EQ(zuStonPtr<zu::amf::zuIEffectFactory>().get(), nullptr);
  EXPECT_EQ(zuStonPtr<zu::amf::zuIActorFactory>().get(), nullptr);
}

// Four calls leave three entries, since the first comes before a provider is set. The position's
// second component is logged, so {1, 2, 3} reads "at 2.000000"; a null position adds no text.
TEST_F(Services, SoundsGoToTheProviderOrAreDropped) {
  struct Sounds final : tov::ISoundProvider {
    std::vector<std::string> calls;
    void playSound(const char* e, uint64_t clip, const float* p) override {
      calls.push_back(std::string("play ") + e + " " + std::to_string(clip) + (p ? " at " + std::to_string(p[1]) : ""));
    }
    void stopSound(const char* e, uint64_t clip) override {
      calls.push_back(std::string("stop ") + e + " " + std::to_string(clip));
    }
  } sounds;
  const float place[3] = {1, 2, 3};
  in_->playSound("door", 7, place);   // no provider yet: dropped
  self_->setSoundProvider(&sounds);
  in_->playSound("door", 7, place);
  in_->playSound("bell", 8, nullptr);
  in_->stopSound("door", 7);
  EXPECT_EQ(sounds.calls, (std::vector<std::string>{"play door 7 at 2.000000", "play bell 8", "stop door 7"}));
}

// The refused play uses up no id, so the first kept effect still gets 0. With 64 slots to a chunk,
// id 64 is chunk 1, slot 0. Id 3 is filled again before the last loop, so all 65 ids are in use
// when they are stopped.
TEST_F(Services, EffectsKeptUnderPlayIdsFromChunksOf64) {
  EXPECT_EQ(play("spark"), -1);   // no provider
  self_->setEffectProvider(&provider_);
  std::vector<int32_t> ids;
  for (int i = 0; i < 65; ++i) ids.push_back(play("spark"));
  for (int i = 0; i < 65; ++i) ASSERT_EQ(ids[size_t(i)], i);   // the 65th opens chunk 1 at slot 0
  EXPECT_EQ(in_->m.effects.size(), 65u);

  effects_.calls.clear();
  in_->stopEffect(3);
  EXPECT_EQ(effects_.calls, (std::vector<std::string>{"spark stop"}));
  EXPECT_EQ(effects_.alive, 64);
  EXPECT_EQ(play("spark"), 3);   // the freed slot is taken again

  for (int32_t id : ids) in_->stopEffect(id);
  EXPECT_EQ(in_->m.effects.size(), 0u);
  EXPECT_EQ(effects_.alive, 0);
}

TEST_F(Services, FireAndForgetMissingAndUnusedIds) {
  self_->setEffectProvider(&provider_);
  CapturedLog log;
  EXPECT_EQ(in_->playEffect("smoke", "puff", nullptr, nullptr, true, 2.0f, 0.5f, 9), -1);
  EXPECT_EQ(in_->m.effects.size(), 0u);
  EXPECT_EQ(effects_.alive, 0);   // not kept: released at once
  // There is no "stop" entry: a fire-and-forget effect is let go by releasing it, and its -1 means
  // "no id", not failure.
  EXPECT_EQ(effects_.calls, (std::vector<std::string>{"smoke name puff"}));
  EXPECT_EQ(provider_.last.scale, 0.5f);
  EXPECT_EQ(provider_.last.speed, 2.0f);
  EXPECT_EQ(provider_.last.flags, 9u);

  EXPECT_EQ(play("missing"), -1);
  EXPECT_EQ(log.count(zuLOG_WARN, "エフェクト<missing>が見つかりません"), 1);

  const int32_t kept = play("spark");
  in_->stopEffect(kept);
  effects_.calls.clear();
  // A freed id, an id in a chunk that was not opened (70 is chunk 1, slot 6) and the -1 of an
  // unkept play each log a message and reach no effect.
  for (int32_t unused : {kept, 70, -1}) in_->stopEffect(unused);
  EXPECT_TRUE(effects_.calls.empty());
  EXPECT_EQ(log.startingWith("<stopEffect> play id").size(), 3u);
}

// The translation sits in row 3 of the matrix, so at(3, 0) arrives as element 3 * 4 + 0 = 12 and
// at(3, 2) as element 14.
TEST_F(Services, AnActorGivesTheEffectItsWorldMatrix) {
  self_->setEffectProvider(&provider_);
  zuGrab<zu::sg::zuNode> actor = zu::sg::zuTransformPiece::createTransformNode();
  zu::sg::zuMatrix world = zu::sg::zuMatrix::identity();
  world.at(3, 0) = 5;
  world.at(3, 2) = -2;
  zu::sg::zuMatter::cast<zu::sg::zuTransformPiece>(actor->firstPiece())->setWorldMatrix(world);
  in_->playEffect("spark", nullptr, actor.get(), nullptr, true, 1.0f, 1.0f, 0);
  EXPECT_EQ(provider_.last.matrix[12], 5.0f);
  EXPECT_EQ(provider_.last.matrix[14], -2.0f);
  EXPECT_EQ(provider_.last.version, 4096u);
}

TEST_F(Services, TextureSizeLimit) {
  struct Limit final : tov::ITextureSizeLimitter {
    uint32_t maxTextureSize(const char*) override { return 1024; }
  } host;
  zuTextureSizeLimiter* hook = in_->textureSizeLimitHook();
#ifdef TOV_RODUVA
  // The device gets the host's limiter itself; without one, its own default.
  EXPECT_EQ(hook, nullptr);
  self_->setTextureSizeLimitter(&host);
  in_->m.textureSizeOverride = 2048;   // no override in this build
  ASSERT_NE(in_->textureSizeLimitHook(), nullptr);
  EXPECT_EQ(in_->textureSizeLimitHook()->maxTextureSize("a.dds"), 1024u);
#else
  // The hook is the record itself, so the pointer fetched once follows later changes: no limit at
  // first, then the host's 1024.
  ASSERT_EQ(hook, static_cast<zuTextureSizeLimiter*>(in_));
  EXPECT_EQ(hook->maxTextureSize("a.dds"), std::numeric_limits<uint32_t>::max());
  self_->setTextureSizeLimitter(&host);
  EXPECT_EQ(self_->getTextureSizeLimitter(), &host);
  EXPECT_EQ(hook->maxTextureSize("a.dds"), 1024u);
  in_->m.textureSizeOverride = 2048;
  // The override replaces the host's answer even when it is larger; the smaller of the two is not
  // taken.
  EXPECT_EQ(hook->maxTextureSize("a.dds"), 2048u);
#endif
}

TEST_F(Services, EffectModuleIsEnabledOnce) {
  self_->enableEffectModule();
  self_->enableEffectModule();
#ifdef TOV_RODUVA
  EXPECT_EQ(in_->m.effectModuleEnabled.load(), 0);
#else
  // A counter would read 2 after the second call; the value stays at 1.
  EXPECT_EQ(in_->m.effectModuleEnabled.load(), 1);
#endif
}

}  // namespace
