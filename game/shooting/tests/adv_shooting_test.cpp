// The gunfire renderer on seeded generators: the capped frame time, the firing rate, maxcount, the
// channel's interval, how bullets end (their life, the ground) and the sparks of the impact style,
// the firing direction of coinciding points and of a bullet that does not move, and the two mends:
// one pass holds at most 61 blocks (the rest not drawn, one line a run) and emission waits while the
// live bullets would need more.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/shooting/tests/adv_shooting_fixture.h"
#include "platform/os/crt_rand.h"
#include "game/shooting/adv_shooting.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;

constexpr float kShootingFrame = 1.0f / 60.0f;

class AdvShootingTest : public ::testing::Test {
 protected:
  AdvShootingTest() {
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    player.random = std::make_unique<std::mt19937>(5489u);
    player.randomRange = std::make_unique<std::uniform_real_distribution<float>>(-1.0f, 1.0f);
    platform::os::crtSrand(3);
    camera.setViewSize(1280.0f, 720.0f);
  }

  // The environment and one channel of the attributes (others at their defaults), and the run begun.
  void start(const std::string& env, const std::vector<std::string>& channels) {
    shooting->setEnvironment(commands.make<ShootingEnvCommand>("<shooting_env " + env + "/>"));
    for (const std::string& channel : channels) {
      shooting->setBullet(commands.make<ShootingBulletCommand>("<shooting_bullet " + channel + "/>"));
    }
    shooting->setBegin(commands.make<ShootingBeginCommand>("<shooting_begin/>"));
  }
  void step(float dt = kShootingFrame) {
    shooting->update(dt, camera);
    shooting->buildGeometry(camera);
  }
  const std::vector<AdvShootingParticle>& bullets(int32_t no = 0) const {
    static const std::vector<AdvShootingParticle> kNone;
    const auto found = shooting->states().find(no);
    return found == shooting->states().end() ? kNone : found->second.bullets;
  }

  AdvPlayer player;
  testing::SceneCommands commands{player};
  AdvCamera camera;
  AdvRef<AdvShooting> shooting{new AdvShooting(&player)};
};

// A channel in front of the eye, firing along +x at 1000 units a second.
const std::string kAhead = "src_pos='0,-1550,1000' dst_pos='100,-1550,1000' speed='10'";

TEST_F(AdvShootingTest, ALongFrameAdvancesBulletsBy33Milliseconds) {
  start("gravity='0'", {kAhead + " shot_per_sec='100'"});
  step(0.5f);
  ASSERT_EQ(bullets().size(), 1u) << "maxcount 1";
  EXPECT_NEAR(bullets()[0].position.x, 33.0f, 1e-3f);
  EXPECT_NEAR(bullets()[0].life, 0.95f - 0.033f, 1e-6f);
  EXPECT_EQ(bullets()[0].position.z, -1000.0f) << "script positions reach the world with y and z negated";
  EXPECT_EQ(bullets()[0].position.y, 1550.0f);
}

TEST_F(AdvShootingTest, TenShotsASecondAtSixtyFramesFireEverySixthFrame) {
  start("", {kAhead + " shot_per_sec='10' maxcount='100'"});
  std::vector<int> fired;
  size_t count = 0;
  for (int frame = 0; frame < 36; ++frame) {
    step();
    if (bullets().size() > count) fired.push_back(frame);
    count = bullets().size();
  }
  EXPECT_EQ(fired, (std::vector<int>{5, 11, 17, 23, 29, 35}));
}

TEST_F(AdvShootingTest, MaxcountOneKeepsOneBulletInFlight) {
  start("gravity='0'", {kAhead + " shot_per_sec='30'"});
  size_t most = 0;
  int shots = 0;
  for (int frame = 0; frame < 150; ++frame) {
    step();
    most = std::max(most, bullets().size());
    if (!bullets().empty() && bullets()[0].life > 0.95f - kShootingFrame - 1e-6f) ++shots;
  }
  EXPECT_EQ(most, 1u);
  EXPECT_EQ(shots, 3) << "a new bullet only once the last one has ended";
}

TEST_F(AdvShootingTest, AnIntervalHoldsTheChannelAfterTheBegin) {
  start("", {kAhead + " shot_per_sec='100' interval='500'"});
  int first = -1;
  for (int frame = 0; frame < 40 && first < 0; ++frame) {
    step();
    if (!bullets().empty()) first = frame;
  }
  // 16 ms a frame: the timer is below zero in the 32nd frame (512 ms).
  EXPECT_EQ(first, 31);
  // The same begin node again does not restart the timer; a new one does.
  shooting->setBegin(commands.make<ShootingBeginCommand>("<shooting_begin/>"));
  EXPECT_EQ(shooting->states().at(0).timer, 500);
  EXPECT_EQ(bullets().size(), 1u) << "a begin during a run keeps the bullets in flight";
}

TEST_F(AdvShootingTest, ARepeatCountStopsTheChannelOnceItsIntervalHasPassed) {
  // The counter is lowered when the timer crosses zero; reaching zero there ends the channel.
  start("", {kAhead + " shot_per_sec='100' interval='20' repeat='1' maxcount='10'"});
  for (int frame = 0; frame < 10; ++frame) step();
  EXPECT_EQ(shooting->states().at(0).repeat, 0);
  EXPECT_TRUE(bullets().empty());
  // Repeat 2: one count left after the crossing, and the channel fires on.
  start("", {kAhead + " shot_per_sec='100' interval='20' repeat='2' maxcount='10'"});
  for (int frame = 0; frame < 10; ++frame) step();
  EXPECT_EQ(shooting->states().at(0).repeat, 1);
  EXPECT_FALSE(bullets().empty());
}

TEST_F(AdvShootingTest, ABulletEndsAfterItsLifeOrOnTheGround) {
  start("gravity='0'", {kAhead + " shot_per_sec='1'"});
  step(0.033f);  // the accumulator reaches 1 over the first second
  int frames = 1;
  while (bullets().empty() && frames < 100) step(), ++frames;
  ASSERT_EQ(bullets().size(), 1u);
  float alive = 0.0f;
  while (!bullets().empty() && alive < 2.0f) {
    step();
    alive += kShootingFrame;
  }
  EXPECT_GE(alive, 0.95f - kShootingFrame);
  EXPECT_LE(alive, 0.95f + 2 * kShootingFrame);
}

TEST_F(AdvShootingTest, TheImpactStyleLeavesTwoSparksOfAnEighthOfASecond) {
  // Fired below the ground (world y 1500 at land_y -1550): removed at its first step.
  start("gravity='0' land_y='-1550'", {"src_pos='0,-1500,1000' dst_pos='100,-1500,1000' style='2' shot_per_sec='60'"});
  step();
  EXPECT_TRUE(bullets().empty());
  ASSERT_EQ(shooting->sparks().size(), 2u);
  for (const AdvShootingParticle& spark : shooting->sparks()) {
    EXPECT_NEAR(spark.life, 0.125f - kShootingFrame, 1e-6f);
    EXPECT_EQ(spark.velocity.z, 0.0f);
    const float speed = std::hypot(spark.velocity.x, spark.velocity.y);
    EXPECT_GE(speed, 1000.0f);
    EXPECT_LE(speed, 3000.0f);
  }
  // Without new bullets the sparks are gone once their eighth of a second has passed.
  shooting->setBullet(commands.make<ShootingBulletCommand>(
      "<shooting_bullet src_pos='0,-1500,1000' dst_pos='100,-1500,1000' style='2' shot_per_sec='0'/>"));
  for (int frame = 0; frame < 6; ++frame) step();
  EXPECT_FALSE(shooting->sparks().empty());
  step();
  EXPECT_TRUE(shooting->sparks().empty());
  // Style 0 leaves none.
  start("gravity='0' land_y='-1550'", {"src_pos='0,-1500,1000' dst_pos='100,-1500,1000' shot_per_sec='60'"});
  step();
  EXPECT_TRUE(shooting->sparks().empty());
}

TEST_F(AdvShootingTest, CoincidingPointsFireAlongPlusX) {
  start("gravity='0'", {"src_pos='5,-1550,1000' dst_pos='5,-1550,1000' speed='2' shot_per_sec='60'"});
  step();
  ASSERT_EQ(bullets().size(), 1u);
  EXPECT_EQ(bullets()[0].velocity.x, 200.0f);
  EXPECT_EQ(bullets()[0].velocity.y, 0.0f);
  EXPECT_EQ(bullets()[0].velocity.z, 0.0f);
}

TEST_F(AdvShootingTest, ABulletThatDidNotMoveIsDrawnAlongItsChannel) {
  // Speed 0 and no gravity: the bullet stays where it was fired.
  start("gravity='0' flare_width='1'", {"src_pos='0,-1550,1000' dst_pos='0,-1550,2000' speed='0' shot_per_sec='60'"});
  step();
  ASSERT_EQ(bullets().size(), 1u);
  EXPECT_EQ(bullets()[0].position.z, bullets()[0].previous.z);
  ASSERT_EQ(shooting->vertexCount(0), 6u);
  ASSERT_EQ(shooting->vertexCount(1), 6u);
  for (size_t pass = 0; pass < 2; ++pass) {
    for (const AdvVertex& v : shooting->pass(pass).vertices) {
      for (float c : v.position) EXPECT_TRUE(std::isfinite(c)) << pass;
    }
  }
  // The channel runs along world -z: the flare's front corners (current) lie 2e further down it than
  // its back ones, e = 0.2 x s x f = 0.2 x 45 x 8.
  const std::vector<AdvVertex>& flare = shooting->pass(1).vertices;
  EXPECT_NEAR(flare[0].position[2] - flare[1].position[2], -2.0f * 0.2f * 45.0f * 8.0f, 1e-2f);
  EXPECT_EQ(shooting->vertexCount(2), 0u);
}

TEST_F(AdvShootingTest, VerticesTakeTheStreakAndFlareColoursAndTheQuadOrder) {
  start("gravity='0' particle_color='255,0,51,10' flare_color='0,255,0,0'", {kAhead + " shot_per_sec='60'"});
  step();
  ASSERT_EQ(shooting->vertexCount(0), 6u);
  const std::vector<AdvVertex>& streak = shooting->pass(0).vertices;
  const std::vector<AdvVertex>& flare = shooting->pass(1).vertices;
  const float uv[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(streak[i].uv[0], uv[i][0]);
    EXPECT_EQ(streak[i].uv[1], uv[i][1]);
    EXPECT_FLOAT_EQ(streak[i].color[0], 1.0f);
    EXPECT_FLOAT_EQ(streak[i].color[2], 0.2f);
    EXPECT_EQ(streak[i].color[3], 1.0f) << "alpha 1";
    EXPECT_EQ(flare[i].color[1], 1.0f);
    EXPECT_EQ(flare[i].color[3], 1.0f);
    EXPECT_EQ(streak[i].position[3], 1.0f);
  }
  // Corner A (current, top) is s above the bullet, scaled by 720 / 310; the view is about the eye.
  const float s = 45.0f * 720.0f / 310.0f;
  EXPECT_NEAR(streak[0].position[1] - streak[2].position[1], 2.0f * s, 1e-2f);
  EXPECT_NEAR(streak[0].position[1], s, 1e-2f) << "at the eye's height";
  EXPECT_NEAR(streak[0].position[2], -1000.0f, 1e-3f);
}

TEST_F(AdvShootingTest, BulletsNearTheEyeOrBehindTheLineAreNotDrawn) {
  // World z above -64 is never drawn; a quad with a corner less than 720 / 8 = 90 in front of the
  // eye is left out (a short flare keeps the corners at the bullet's depth).
  struct Row {
    const char* position;
    size_t vertices;
  } rows[] = {{"0,-1550,50", 0}, {"0,-1550,80", 0}, {"0,-1550,100", 6}, {"0,-1550,-1000", 0}};
  for (const Row& row : rows) {
    start("gravity='0' flare_width='0.01'",
          {std::string("src_pos='") + row.position + "' dst_pos='0,-1550,5000' speed='0.01' shot_per_sec='60'"});
    step();
    EXPECT_EQ(shooting->vertexCount(0), row.vertices) << row.position;
    shooting->setEnd(commands.make<ShootingEndCommand>("<shooting_end/>"));
  }
}

TEST_F(AdvShootingTest, ValuesThatAreNotFiniteNumbersReachNoVertex) {
  const char* const channels[] = {
      "src_pos='nan,-1550,1000' dst_pos='0,-1550,2000' shot_per_sec='60'",
      "src_pos='0,-1550,1000' dst_pos='0,-1550,2000' speed='inf' shot_per_sec='60'",
      "src_pos='0,-1550,1000' dst_pos='inf,-1550,2000' shot_per_sec='60'",
      "src_pos='0,-1550,1000' dst_pos='0,-1550,2000' style='2' speed='1e38' shot_per_sec='60'",
  };
  for (const char* channel : channels) {
    start("land_y='-1e30'", {channel});
    for (int frame = 0; frame < 3; ++frame) step();
    for (size_t pass = 0; pass < 2; ++pass) {
      for (const AdvVertex& v : shooting->pass(pass).vertices) {
        for (float c : v.position) EXPECT_TRUE(std::isfinite(c)) << channel;
      }
    }
    shooting->setEnd(commands.make<ShootingEndCommand>("<shooting_end/>"));
  }
}

TEST_F(AdvShootingTest, EndDropsTheChannelsAndNoEnvironmentStopsTheRun) {
  start("", {kAhead + " shot_per_sec='100'"});
  step();
  ASSERT_TRUE(shooting->isActive());
  ASSERT_EQ(shooting->liveBullets(), 1u);
  shooting->setEnd(commands.make<ShootingEndCommand>("<shooting_end/>"));
  EXPECT_FALSE(shooting->isActive());
  EXPECT_EQ(shooting->liveBullets(), 0u);
  shooting->setBegin(commands.make<ShootingBeginCommand>("<shooting_begin/>"));
  EXPECT_TRUE(shooting->isActive());
  shooting->setEnvironment(nullptr);
  EXPECT_FALSE(shooting->isActive());
  step();
  EXPECT_EQ(shooting->liveBullets(), 0u) << "nothing moves while inactive";
}

// Channel 0 fires ten impact-style bullets that end at once; channel 1 fires as fast as it may. The
// second frame has the full 16,653 bullets (99,918 streak vertices) and twenty sparks beyond them.
class AdvShootingCap : public AdvShootingTest {
 protected:
  void fill() {
    start("gravity='0' land_y='-1550'",
          {"no='0' src_pos='0,-1500,1000' dst_pos='10,-1500,1000' style='2' shot_per_sec='1000' maxcount='10'",
           "no='1' src_pos='0,-1600,1000' dst_pos='10,-1600,1000' speed='1' shot_per_sec='1000000' maxcount='20000'"});
    step();
    step();
  }
};

TEST_F(AdvShootingCap, APassHoldsSixtyOneBlocksAndTheRestIsLeftOutWithOneLine) {
  AdvLogCapture log;
  fill();
  EXPECT_EQ(shooting->liveBullets(), AdvShooting::kMaxLiveBullets);
  EXPECT_EQ(shooting->sparks().size(), 20u);
  EXPECT_EQ(shooting->vertexCount(0), 99918u);
  EXPECT_EQ(shooting->vertexCount(1), 99918u);
  step();
  step();
  EXPECT_EQ(shooting->vertexCount(0), 99918u);
  EXPECT_EQ(log.startingWith("AdvShooting:").size(), 1u) << "one line a run";
  // A new run reports again.
  shooting->setEnd(commands.make<ShootingEndCommand>("<shooting_end/>"));
  fill();
  EXPECT_EQ(log.startingWith("AdvShooting:").size(), 2u);
}

TEST_F(AdvShootingCap, EmissionWaitsWhileTheLiveBulletsFillAPassAndKeepsThoseInFlight) {
  fill();
  ASSERT_EQ(shooting->liveBullets(), AdvShooting::kMaxLiveBullets);
  const float life = bullets(1).front().life;
  for (int frame = 0; frame < 10; ++frame) step();
  EXPECT_EQ(shooting->liveBullets(), AdvShooting::kMaxLiveBullets);
  EXPECT_TRUE(bullets(0).empty()) << "channel 0 gets no room";
  EXPECT_NEAR(bullets(1).front().life, life - 10 * kShootingFrame, 1e-4f) << "the same bullets fly on";
}

}  // namespace
}  // namespace brisk::game
