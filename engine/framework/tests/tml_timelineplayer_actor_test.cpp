// A timeline player on a real actor: the skinned bar's baked bend as a motion clip, played through the
// actor's own animator (made by the clip on first start), frame by frame; a show-hide clip on the
// same actor. Timeline sources cannot be made in the game's build.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/matrix_convention_table.h"
#include "qel_build_paths.h"
#include "zu/amf/animator.h"
#include "zu/amf/jointpiece.h"
#include "zu/gfw/motionsource.h"
#include "zu/tml/timelineplayer.h"
#include "zu/tml/timelinesource.h"

#if !defined(TOV_RODUVA)

namespace {

zuShortName16 actorRowName16(const char* text) {
  zuShortName16 n;
  n.assign(text);
  return n;
}

class TimelineOnActor : public amf::testing::ActorSceneTest {};

TEST_F(TimelineOnActor, TheBakedBendPlaysFrameByFrame) {
  zu::amf::zuActorPiece* actor = nullptr;
  zu::sg::zuNode* node = scene_.actorNode("skinned_bar.scn", &actor);
  ASSERT_NE(actor->model(), nullptr);
  zu::amf::zuJointPiece* bone1 = actor->findJoint("bone1");
  ASSERT_NE(bone1, nullptr);
  ASSERT_EQ(actor->getAnimator(false), nullptr);

  zuGrab<zu::gfw::zuMotionSource> bend =
      zu::gfw::zuMotionSource::load((std::string(QEL_BAKED_SCENES_DIR) + "/skinned_bar_bend.take").c_str());
  ASSERT_TRUE(bend);
  zuGrab<zu::tml::zuTimelineSource> source(new zu::tml::zuTimelineSource);
  zu::tml::zuTimelineData* data = zu::tml::zuTimelineData::create();
  data->duration = 40;
  auto track = std::make_unique<zu::tml::zuTimelineSourceTrack>();
  track->targets.push_back(zuInternedString(":actor"));
  data->tracks.push_back(std::move(track));
  auto motion = std::make_unique<zu::tml::zuMotionClip>();
  motion->trackIndex = 0;
  motion->frame = 5;
  motion->duration = 30;
  motion->motion = bend;
  motion->motionName.assign("mc00000000");
  data->clips.push_back(std::move(motion));
  auto hide = std::make_unique<zu::tml::zuShowHideClip>();
  hide->trackIndex = 0;
  hide->frame = 36;
  hide->duration = 1;
  hide->show = false;
  data->clips.push_back(std::move(hide));
  source->setData(data);

  zuGrab<zu::tml::zuTimelinePlayer> player = zu::tml::zuTimelinePlayer::create();
  player->setOwner(node, true);
  player->bindTimeline(actorRowName16("bend"), source.get());
  ASSERT_GT(player->playTimeline(actorRowName16("bend"), 0), 0);
  player->update(0);
  for (int frame = 1; frame <= 36; ++frame) {
    player->update(2000);
    actor->update(0);
    if (frame < 5) {
      EXPECT_EQ(actor->getAnimator(false), nullptr);
      continue;
    }
    const int rel = frame - 5;
    ASSERT_NE(actor->getAnimator(false), nullptr);
    if (rel >= 30) {
      // The span has passed: the motion is stopped at once.
      EXPECT_FALSE(actor->getAnimator(false)->isAnimationPlaying());
      continue;
    }
    SCOPED_TRACE(rel);
    const double angle = M_PI / 2 * rel / 30;
    float q[4];
    ASSERT_EQ(bone1->getProperty(zuKey("rotate")).copyTo(q, 0, 4), 4);
    const double want[4] = {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
    EXPECT_TRUE(amf::testing::quaternionsNear(q, want));
  }
  EXPECT_TRUE(actor->isHide());
  EXPECT_EQ(bend->busyCount(), 0);
  player->destroy();
}

}  // namespace

#endif
