// Timeline loads through the instance: a ".zutimeline" path (kind 13, or by its extension) settles
// with a timeline source made on a loader worker from the YAML text beside the pack name; the game's
// build (TOV_RODUVA) has no timeline-source loader, so the same load ends without an object. In the
// full build, tracks with a "source" get their actor and effect nodes from the instance's creators
// (the effect ones with "tov_noeffect" on): named after the target, under the scene root, held by
// the track, the target text become the piece's path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "runtime/tov/src/tov_handle.h"
#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/tml/timelinesource.h"
#include "zu/tov/instance.h"

namespace {

class TimelineLoads : public tovtest::RuntimeTest {};

TEST_F(TimelineLoads, TimelineFileSettlesWithASourceInTheFullBuildOnly) {
  std::ofstream(workspace_ / "door.zutimeline") << "--- !Content\n- !Timeline {duration: 45}\n"
                                                   "- !NotifyClip {frame: 2, duration: 3}\n";
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  a.enableResourceProvider = 1;   // serves the pack from the YAML text
  a.asyncLoaderWorkers = 2;
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  for (int32_t kind : {13, -2}) {
    SCOPED_TRACE(kind);
    tovResourceArgs r{1302, "ws://door.zutimeline", kind, nullptr, nullptr};
    tovHandleData* h = nullptr;
    ASSERT_EQ(tovLoadResource(in, &r, &h), tovSUCCESS);
    ASSERT_NE(h, nullptr);
#if defined(TOV_RODUVA)
    EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovERROR_NO_OBJECT);
    EXPECT_EQ(h->target, nullptr);
#else
    ASSERT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);
    auto* source = zu::sg::zuMatter::cast<zu::tml::zuTimelineSource>(h->target);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(tovIsResourceOfKind(source, 13));
    EXPECT_STREQ(source->name().str(), "ws://door.zutimeline");
    EXPECT_EQ(source->getDurationTick(), 90000);
    EXPECT_EQ(source->data()->clips.size(), 1u);
#endif
    tovHandleRelease(h);
  }
  tovDestroyInstance(in);
}

#if !defined(TOV_RODUVA)

// An instance with its render module (the actor creator loads the baked hero on the software GPU),
// loader workers and the resource provider, in a workspace with the hero, an effect file and a
// timeline naming both.
class TimelineTrackNodes : public tovtest::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "hero.fbx.scn", workspace_ / "hero.fbx.scn");
    std::filesystem::create_directories(workspace_ / "vfx");
    std::ofstream(workspace_ / "vfx" / "spark.vfxb") << "spark";
    std::ofstream(workspace_ / "entrance.zutimeline")
        << "--- !Content\n"
           "- !Track &hero {target: [\"hero:actor\", \":actor\"], source: \"ws://hero.fbx\"}\n"
           "- !Track &spark {target: \"spark:effect\", source: \"ws://vfx/spark.vfxb\", start_trigger: 2, end_trigger: 3}\n"
           "- !NotifyClip {track: *hero, frame: 0, duration: 1}\n";
    zu::amf::zuFXPiece::setNoEffect(true);
    tovCreateInstanceArgs create = args(64, 64);
    create.enableResourceProvider = 1;
    create.asyncLoaderWorkers = 2;
    runner_ = std::thread([this, create] {
      tovExecuteInstantArgs a{};
      a.create = create;
      a.userData = &instance_;
      a.onReady = [](tovInstanceData* in, void* user) {
        tov::Instance::castTo(in)->enableRenderModule();
        static_cast<std::atomic<tovInstanceData*>*>(user)->store(in);
      };
      tovExecuteInstant(&a);
    });
    ASSERT_TRUE(tovtest::waitFor([&] { return instance_.load() != nullptr; }, std::chrono::seconds(20)));
    in_ = instance_.load();
  }
  void TearDown() override {
    if (in_) tovDestroyInstance(in_);
    if (runner_.joinable()) runner_.join();
    zu::amf::zuFXPiece::setNoEffect(false);
    RuntimeTest::TearDown();
  }

  std::atomic<tovInstanceData*> instance_{nullptr};
  tovInstanceData* in_ = nullptr;
  std::thread runner_;
};

TEST_F(TimelineTrackNodes, ActorAndEffectTracksHoldNodesTheInstanceMadeUnderItsRoot) {
  tovResourceArgs r{1302, "ws://entrance.zutimeline", 13, nullptr, nullptr};
  tovHandleData* h = nullptr;
  ASSERT_EQ(tovLoadResource(in_, &r, &h), tovSUCCESS);
  ASSERT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);
  auto* source = zu::sg::zuMatter::cast<zu::tml::zuTimelineSource>(h->target);
  ASSERT_NE(source, nullptr);
  zuGrab<zu::sg::zuNode> heroNode, sparkNode;
  {
    tovFrameLockGuard frame(in_);
    zu::sg::zuNode* root = in_->m.sceneManager->getRoot();
    const auto& tracks = source->data()->tracks;
    ASSERT_EQ(tracks.size(), 2u);

    const zu::tml::zuTimelineSourceTrack& actorTrack = *tracks[0];
    EXPECT_EQ(actorTrack.kind, zu::tml::zuTimelineSourceTrackKind::ACTOR);
    heroNode = actorTrack.node;
    ASSERT_TRUE(heroNode);
    EXPECT_STREQ(heroNode->name().str(), "hero");
    EXPECT_EQ(heroNode->parent(), root);
    zu::amf::zuActorPiece* actor = heroNode->getPiece<zu::amf::zuActorPiece>();
    ASSERT_NE(actor, nullptr);
    EXPECT_STREQ(actor->filename().str(), "ws://hero.fbx");
    EXPECT_TRUE(actor->isHide());
    ASSERT_EQ(actorTrack.targets.size(), 2u);
    EXPECT_STREQ(actorTrack.targets[0].str(), actor->path().str());
    EXPECT_STREQ(actorTrack.targets[0].str(), "/hero:actor");
    EXPECT_STREQ(actorTrack.targets[1].str(), ":actor");   // no node name: nothing made

    const zu::tml::zuTimelineSourceTrack& effectTrack = *tracks[1];
    EXPECT_EQ(effectTrack.kind, zu::tml::zuTimelineSourceTrackKind::EFFECT);
    sparkNode = effectTrack.node;
    ASSERT_TRUE(sparkNode);
    EXPECT_STREQ(sparkNode->name().str(), "spark");
    EXPECT_EQ(sparkNode->parent(), root);
    zu::amf::zuFXPiece* effect = sparkNode->getPiece<zu::amf::zuFXPiece>();
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->filename().str(), "ws://vfx/spark.vfxb");
    ASSERT_EQ(effectTrack.targets.size(), 1u);
    EXPECT_STREQ(effectTrack.targets[0].str(), effect->path().str());
    EXPECT_STREQ(effectTrack.targets[0].str(), "/spark:effect");
  }
  // The nodes go with the timeline, and only between frames: a release while a frame runs (here:
  // while another thread holds the frame lock) waits for it.
  std::atomic<bool> holding{false}, letGo{false}, released{false};
  std::thread frameHolder([&] {
    tovFrameLockGuard frame(in_);
    holding = true;
    while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_TRUE(tovtest::waitFor([&] { return holding.load(); }));
  std::thread releaser([&] {
    tovHandleRelease(h);
    released = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(released.load());
  // Read while the holder keeps the scene still.
  EXPECT_NE(heroNode->parent(), nullptr);
  EXPECT_NE(sparkNode->parent(), nullptr);
  letGo = true;
  frameHolder.join();
  releaser.join();
  tovFrameLockGuard frame(in_);
  EXPECT_EQ(heroNode->parent(), nullptr);
  EXPECT_EQ(sparkNode->parent(), nullptr);
}

#endif  // TOV_RODUVA

}  // namespace
