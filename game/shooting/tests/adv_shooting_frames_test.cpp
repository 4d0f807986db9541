// The HUD and the gunfire drawn on llvmpipe and compared with their reference frames
// (QEL_UPDATE_GOLDEN=1 writes them): the HUD's status, radar, weapons, gauges, compass and ladder at
// a fixed camera pose, and the gunfire with its flares and sparks after 30 seeded frames. Also what a
// full pass records: 61 blocks of 1638 vertices.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "game/shooting/tests/adv_shooting_fixture.h"
#include "gui/core/guisystem.h"
#include "gui/tests/memory_file_access.h"
#include "gui/nutmeg/nmdwapi.h"
#include "platform/os/crt_rand.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/shooting/adv_shooting.h"

namespace brisk::game {
namespace {

using testing::AdvDrawTest;

// Draws the shooting HUD and the gunfire into off-screen textures and checks the pixels, the
// scissor rectangles, the particle images and the recorded GPU calls. The fixture sets up a GUI
// manager over files in memory and seeds both random sources. A test then registers its pictures
// as loaded images of the player, hands command nodes to the HUD or the gunfire, advances it and
// draws inside submit. Pictures are registered before the nodes that need them are handed over,
// and the target is attached before drawing.
constexpr float kFrame = 1.0f / 60.0f;

// A picture of a plain colour with a darker one-pixel border (0xRRGGBBAA).
std::string framedPicture(int32_t width, int32_t height, uint32_t rgba) {
  // Reverses the byte order, since the picture writer takes alpha in the top byte and red in the
  // lowest: the yellow 0xFFFF00FF becomes 0xFF00FFFF.
  const auto abgr = [](uint32_t c) {
    return ((c & 0xFF) << 24) | (((c >> 8) & 0xFF) << 16) | (((c >> 16) & 0xFF) << 8) | (c >> 24);
  };
  return mk::gui::testing::pngPicture(width, height, [&](int32_t x, int32_t y) {
    const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
    // The mask clears the top bit of red, green and blue and keeps alpha, so 0xFF turns into 0x7F
    // and 0xC0 into 0x40. A channel below 0x80, such as the 0x60 of w_empty, passes through
    // unchanged.
    return abgr(edge ? (rgba & 0x7F7F7FFFu) : rgba);
  });
}

// A soft round glow: white, its alpha falling from the centre.
std::string glowPicture(int32_t size) {
  return mk::gui::testing::pngPicture(size, size, [&](int32_t x, int32_t y) {
    // Maps the pixel's centre to -1..1. At size 32 the columns 15 and 16 give -0.03125 and
    // 0.03125, so the glow is symmetric about the middle of the picture.
    const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
    const float dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
    // Corners lie up to about 1.41 from the centre, where the difference is negative. The clamp is
    // needed because converting a negative float to an unsigned integer is undefined.
    const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
    return (uint32_t(a * 255.0f) << 24) | 0x00FFFFFFu;
  });
}

// Each test makes the HUD or the gunfire object it needs over the player of the base fixture. Both
// are released in TearDown while the GUI and the draw instance still exist.
class AdvShootingFrames : public AdvDrawTest {
 public:
  void SetUp() override {
    AdvDrawTest::SetUp();
    ASSERT_EQ(nutmeg::NmDwApi::initialize(advDrawInstance()), 0);
    // Two random sources are seeded, the player's own generator and the C runtime's. The gunfire's
    // reference frame holds only for these seeds and for the same order of draws from them; a
    // change to either can move the bullets and sparks.
    player.random = std::make_unique<std::mt19937>(5489u);
    platform::os::crtSrand(3);
    gui = new mk::gui::GuiSystem;
    gui->initialize();
    gui->setFileAccess(&access);
    manager = gui->createManager();
    manager->setRootPath("/data/gui");
    // The font and its settings have to be in the memory files before the manager is initialized
    // on the folder that holds them.
    access.files["/data/gui/font/ipag.ttf"] = testing::ipaGothic();
    access.files["/data/gui/font/Font.cfg"] = testing::hudFontSettings();
    manager->initialize("/data/gui", 1280, 720);
    camera.setViewSize(1280.0f, 720.0f);
  }
  void TearDown() override {
    // The HUD was given the manager's pointer, so it goes before the manager is destroyed. The
    // player's loaded images are dropped before the base fixture takes the drawing down, and the
    // rest is undone in the reverse order of SetUp.
    hud.reset();
    shooting.reset();
    player.loadedImages.clear();
    gui->destroyManager(&manager);
    gui->finalize();
    nutmeg::NmDwApi::finalize();
    AdvDrawTest::TearDown();
  }

  // The picture as a loaded image of the player under the key.
  void addImage(const std::string& key, const std::string& file, const std::string& bytes) {
    // The bytes go through a file and the normal image loader, so the player gets a real texture.
    // A failed load leaves only this helper: the key stays out of the map and the test runs on,
    // marked as failed.
    data.write(file, bytes);
    AdvRef<AdvImageSource> source = loadImage("ws://" + file);
    ASSERT_TRUE(source) << file;
    player.loadedImages[key] = source;
  }

  // Compares the texture with the reference picture of that name in this folder's data.
  static void expectFrame(zvkTextureData* texture, const std::string& name) {
    // The size comes from the texture's own description, so the comparison follows whatever target
    // a test has made.
    const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
    ASSERT_NE(desc, nullptr);
    nutmeg::testing::expectMatchesReference(read(texture), desc->extent.width, desc->extent.height,
                                            std::string(ADV_SHOOTING_REFERENCE_DIR) + "/" + name);
  }

  mk::gui::testing::MemoryAccess access;
  mk::gui::GuiSystem* gui = nullptr;
  mk::gui::GuiManager* manager = nullptr;
  // Binds to the base fixture's player, which is constructed earlier. The nodes belong to the
  // scripts kept in here, so this member is declared before the HUD and the gunfire and outlives
  // both.
  testing::SceneCommands commands{player};
  AdvCamera camera;
  AdvRef<AdvShootingHud> hud;
  AdvRef<AdvShooting> shooting;
};

TEST_F(AdvShootingFrames, AHudFrameAtAFixedCameraPose) {
  hud = AdvRef<AdvShootingHud>(new AdvShootingHud(&player, manager));
  // Making the first command also reads the HUD description, which the setups below refer to as
  // 'main'. The same node later serves as the folder key for all the pictures, those of the
  // status, radar and weapons included.
  auto* gauge = commands.make<HudGaugeSetupCommand>("<hud_gauge_setup os='main' altitude='120' rot='0,10,0'/>");
  struct Picture {
    const char* name;
    int32_t width, height;
    uint32_t rgba;
  } pictures[] = {
      {"g_frame", 720, 6, 0xFFFFFFC0}, {"g_compass", 400, 20, 0xFFFFFFFF}, {"g_speed", 70, 150, 0xFFFFFF60},
      {"g_grid", 24, 120, 0xFFFFFFFF}, {"g_alt", 70, 36, 0xFFFFFF80},     {"g_pitch", 180, 50, 0xFFFFFF30},
      {"s_analyzer", 150, 170, 0xFFFFFF40}, {"st_base", 70, 130, 0xFFFFFF50}, {"st_head", 20, 20, 0xFFFFFFFF},
      {"st_body", 36, 30, 0xFFFFFFFF}, {"st_waist", 30, 16, 0xFFFFFFFF},  {"st_arm", 14, 40, 0xFFFFFFFF},
      {"st_leg", 14, 44, 0xFFFFFFFF},  {"st_jump", 12, 18, 0xFFFFFFFF},   {"st_jet", 10, 14, 0xFFFFFFFF},
      {"ar_base", 40, 90, 0xFFFFFF60}, {"ar_body", 30, 70, 0xFFFFFFFF},   {"o_connect", 50, 18, 0xFFFFFFFF},
      {"o_id", 50, 18, 0xFFFFFFFF},    {"o_status", 50, 18, 0xFFFFFFFF},  {"o_gun", 50, 18, 0xFFFFFFFF},
      {"r_grid", 180, 180, 0xFFFFFF80}, {"r_shadow", 120, 120, 0x00000080}, {"w_gun", 70, 30, 0xFFFFFFFF},
      {"w_cannon", 70, 30, 0xFFC0C0FF}, {"w_missile", 70, 30, 0xC0C0FFFF}, {"w_empty", 70, 30, 0x606060FF},
      {"w_sel", 10, 30, 0xFFFF00FF},
  };
  for (const Picture& p : pictures) {
    addImage(player.buildHudImagePath(gauge, p.name), std::string("hud/") + p.name + ".png",
             framedPicture(p.width, p.height, p.rgba));
  }
  hud->setGaugeSetup(gauge);
  hud->setGaugeUpdate(commands.make<HudGaugeUpdateCommand>("<hud_gauge_update speed='0'/>"));
  hud->setStatusSetup(commands.make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech' armor='plate'/>"));
  // The values spread over the colour scale, which turns at 50 and ends at 100: the head at 30
  // lies 0.6 of the way to the caution colour, the body at 75 halfway from caution to danger, and
  // the left arm at 100 is at full danger. The left jump unit at 10 is not destroyed, so its jet
  // keeps the colour of its state.
  hud->setStatusUpdate(commands.make<HudStatusUpdateCommand>(
      "<hud_status_update dmg_head='30' dmg_body='75' dmg_arml='100' dmg_jmpl='10' state_jmpl='jet' "
      "state_jmpr='rocket' dmg_armor='50'/>"));
  hud->setRadarSetup(commands.make<HudRadarSetupCommand>("<hud_radar_setup os='main' hmc_density='60' shadow='r_shadow'/>"));
  hud->setWeaponSetup(commands.make<HudWeaponSetupCommand>(
      "<hud_weapon_setup os='main' l0='36mm' l1='120mm' l2='missile' r0='missile' r1='36mm'/>"));
  // The left index selects the 120mm and the right one the missile. The left missile has no
  // rounds, which brings the empty picture into the frame as well.
  hud->setWeaponUpdate(commands.make<HudWeaponUpdateCommand>(
      "<hud_weapon_update lindex='1' rindex='0' l0ammo='80' l1ammo='3' l2ammo='0' r0ammo='12' r1ammo='100'/>"));
  hud->setOptionSetup(commands.make<HudOptionSetupCommand>("<hud_option_setup os='main'/>"));
  // Three different non-zero angles, so that an axis mixed up with another can show in the
  // picture. The update passes zero seconds, so no time goes by before the HUD reads the camera.
  camera.setBaseRotation({-7.0f, 30.0f, 8.0f});
  camera.update(0.0f, false);

  zvkTextureData* target = makeSolid(1280, 720, 0x182028FF);
  // The build makes the elements; the projection and the target are then given to the ones that
  // exist, so both calls come after it.
  hud->buildShootingHud(kFrame, &camera);
  hud->updateProjection();
  hud->attachTarget(target);
  // Keeps a nearly empty HUD from being compared with the reference, or from being written as a
  // new one when the references are updated.
  ASSERT_GT(hud->elements().size(), 60u);
  submit([&](zvkCommandBufferData* commandBuffer) {
    // The elements are painted in the order of this walk, so a later one is blended over an
    // earlier one.
    for (const auto& [id, item] : hud->elements()) item->draw(commandBuffer);
  });
  expectFrame(target, "hud_frame.png");
}

// A part's scissor is in pixels of the 1280 x 720 layout and clips in pixels of the player's screen
// (its target texture, 1280 x 720 without one): the compass and the speed grid keep their windows on
// a screen of any size, and a part without a scissor stays unclipped.
TEST_F(AdvShootingFrames, AScissorClipsThePlayersScreenAtTheLayoutsScale) {
  auto* gauge = commands.make<HudGaugeSetupCommand>("<hud_gauge_setup os='main'/>");
  for (const char* name : {"g_frame", "g_compass", "g_grid"}) {
    addImage(player.buildHudImagePath(gauge, name), std::string("hud/") + name + ".png",
             framedPicture(40, 20, 0xFFFFFFFF));
  }
  // The first row gives the layout's own rectangles as x, y, width and height, and the others
  // scale all four numbers. At 640 wide the factor is 640 / 1280 = 0.5, so the compass's 440
  // becomes 220; at 1920 it is 1.5 and the grid's 316 becomes 474.
  const struct {
    uint32_t width, height;  // the screen's; 0 for none
    std::array<float, 4> compass, grid;
  } cases[] = {
      {0, 0, {440, 40, 400, 40}, {316, 300, 48, 80}},
      {640, 360, {220, 20, 200, 20}, {158, 150, 24, 40}},
      {1920, 1080, {660, 60, 600, 60}, {474, 450, 72, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    player.renderTarget = c.width > 0 ? makeSolid(c.width, c.height, 0x000000FF) : nullptr;
    // A HUD ignores a node it already holds, so each case takes a new one; the shared gauge node
    // then counts as a change and the parts are built for the current screen.
    hud = AdvRef<AdvShootingHud>(new AdvShootingHud(&player, manager));
    hud->setGaugeSetup(gauge);
    hud->buildShootingHud(kFrame, &camera);
    // Both compass elements are clipped to the same window, while the speed grid has its own.
    for (const auto& [id, clip] : {std::pair{kHudGaugeCompass0, c.compass}, std::pair{kHudGaugeCompass1, c.compass},
                                   std::pair{kHudGaugeSpeedGrid0, c.grid}}) {
      ASSERT_NE(hud->element(id), nullptr) << id;
      EXPECT_EQ(hud->element(id)->sprite()->clipRect(), clip) << id;
    }
    ASSERT_NE(hud->element(kHudGaugeFrame), nullptr);
    // Four times -1 means no scissor. These values must not be scaled with the screen, so they are
    // expected in all three cases.
    EXPECT_EQ(hud->element(kHudGaugeFrame)->sprite()->clipRect(), (std::array<float, 4>{-1, -1, -1, -1}));
  }
  // The player goes back to having no target, so it does not carry the last case's texture into
  // TearDown.
  player.renderTarget = nullptr;
}

// Two channels in front of the eye across the view, one of them falling onto the ground and bursting.
// A fast channel across the view and a slow one of the impact style that reaches the ground just
// below the eye and bursts there.
void startGunfire(testing::SceneCommands& commands, AdvShooting& shooting) {
  // Height grows downwards here. Channel 1 starts at -1545, above the ground at -1500, and aims at
  // -1400 beyond it, so a straight path meets the ground after 45 of its 145 units of height.
  // Beginning comes last, once the environment and both channels are known.
  shooting.setEnvironment(commands.make<ShootingEnvCommand>(
      "<shooting_env gravity='400' land_y='-1500' particle_scale='3' particle_color='255,200,90,255' "
      "flare_width='0.3' flare_color='90,140,255,255'/>"));
  shooting.setBullet(commands.make<ShootingBulletCommand>(
      "<shooting_bullet no='0' src_pos='-700,-1600,1500' dst_pos='700,-1500,1500' speed='40' maxcount='40' "
      "shot_per_sec='12' randomness='2'/>"));
  shooting.setBullet(commands.make<ShootingBulletCommand>(
      "<shooting_bullet no='1' style='2' src_pos='100,-1545,1000' dst_pos='-300,-1400,1000' speed='3' "
      "maxcount='20' shot_per_sec='20'/>"));
  shooting.setBegin(commands.make<ShootingBeginCommand>("<shooting_begin/>"));
}

TEST_F(AdvShootingFrames, GunfireWithFlaresAndSparksAfterThirtyFrames) {
  shooting = AdvRef<AdvShooting>(new AdvShooting(&player));
  // This node serves just to find the picture's path and is not handed to the gunfire. The picture
  // has to be registered before startGunfire, because setting the environment is what gives the
  // passes their image.
  auto* env = commands.make<ShootingEnvCommand>("<shooting_env/>");
  addImage(player.buildParticlePath(env, "glarebullet"), "particle/glarebullet.png", glowPicture(32));
  startGunfire(commands, *shooting);
  // Thirty frames make half a second: about 6 shots at 12 a second and 10 at 20 a second, so
  // neither channel reaches its maxcount of 40 or 20.
  for (int frame = 0; frame < 30; ++frame) {
    shooting->update(kFrame, camera);
    shooting->buildGeometry(camera);
  }
  // Makes sure that sparks and flares are really there; otherwise a picture lacking them could be
  // stored as the reference.
  ASSERT_FALSE(shooting->sparks().empty());
  ASSERT_GT(shooting->vertexCount(1), 0u);
  zvkTextureData* target = makeSolid(1280, 720, 0x101418FF);
  shooting->setTarget(target);
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) { shooting->draw(commandBuffer); });
  testing::expectAllSucceeded(trace);
  // Streaks, flares and sparks each have something to draw, so each gets a render pass and a
  // marker of its own.
  testing::expectCounts(trace, {{AdvGpuCall::BeginRenderPass, 3}, {AdvGpuCall::MarkerBegin, 3}});
  expectFrame(target, "gunfire_frame.png");
}

// The particle image follows the scenario folder of the environment key handed over, frame after frame.
TEST_F(AdvShootingFrames, EveryEnvironmentKeyTakesTheParticleImageOfItsScenario) {
  shooting = AdvRef<AdvShooting>(new AdvShooting(&player));
  auto* demo = commands.make<ShootingEnvCommand>("<shooting_env/>");
  // The shared helper puts its scripts into the folder "demo", so the second scenario is loaded by
  // hand, and its parameters are read by hand too. The script owns the node and must stay in scope
  // as long as the node is used.
  const std::shared_ptr<ScenarioCommand> script =
      player.scriptEngine->loadScript("other/scr/env.xml", "<node><shooting_env/></node>");
  auto* other = dynamic_cast<ShootingEnvCommand*>(script ? script->getFirstChild() : nullptr);
  ASSERT_NE(other, nullptr);
  other->readParameters();
  const std::string demoPath = player.buildParticlePath(demo, "glarebullet");
  const std::string otherPath = player.buildParticlePath(other, "glarebullet");
  // With equal paths the second picture would replace the first in the map, and the comparisons
  // below could not tell the scenarios apart.
  ASSERT_NE(demoPath, otherPath);
  addImage(demoPath, "demo/particle/glarebullet.png", glowPicture(8));
  addImage(otherPath, "other/particle/glarebullet.png", glowPicture(16));
  // The order covers a repeated key, a change of scenario and the way back. An image kept from the
  // first key would fail at the third step, and one stuck on the other scenario at the fourth.
  for (ScenarioCommand* key : {static_cast<ScenarioCommand*>(demo), static_cast<ScenarioCommand*>(demo),
                               static_cast<ScenarioCommand*>(other), static_cast<ScenarioCommand*>(demo)}) {
    shooting->setEnvironment(key);
    const AdvImageSource* expected = player.loadedImages[key == demo ? demoPath : otherPath].get();
    for (size_t pass = 0; pass < AdvShooting::kPassCount; ++pass) EXPECT_EQ(shooting->pass(pass).image.get(), expected);
  }
}

TEST_F(AdvShootingFrames, AFullPassDrawsSixtyOneBlocks) {
  shooting = AdvRef<AdvShooting>(new AdvShooting(&player));
  shooting->setEnvironment(commands.make<ShootingEnvCommand>("<shooting_env gravity='0'/>"));
  // A million shots a second over one frame of 1/60 s makes about 16667 shots, below the maxcount
  // of 20000 and enough to fill the streaks' vertices to their limit in a single update.
  shooting->setBullet(commands.make<ShootingBulletCommand>(
      "<shooting_bullet src_pos='0,-1600,1000' dst_pos='10,-1600,1000' speed='1' shot_per_sec='1000000' "
      "maxcount='20000'/>"));
  shooting->setBegin(commands.make<ShootingBeginCommand>("<shooting_begin/>"));
  shooting->update(kFrame, camera);
  shooting->buildGeometry(camera);
  ASSERT_EQ(shooting->vertexCount(0), AdvShooting::kMaxVertices);
  // A small target is enough, since this test looks at the recorded calls and not at pixels.
  shooting->setTarget(makeSolid(64, 64, 0x000000FF));
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) { shooting->draw(commandBuffer); });
  testing::expectAllSucceeded(trace);
  // Streaks and flares fill 61 blocks each; the third pass draws nothing.
  EXPECT_EQ(trace.count(AdvGpuCall::Draw), 122u);
  // Vertex buffers are made while drawing, one for each block in use: 61 for the streaks and 61
  // for the flares. The empty third pass adds none.
  EXPECT_EQ(trace.count(AdvGpuCall::CreateBuffer), 3u + 122u) << "three blocks and the vertex buffers used";
  for (const AdvGpuCallRecord& call : trace.calls) {
    if (call.call == AdvGpuCall::Draw) {
      // The limit is a whole number of blocks, 61 x 1638 = 99918 vertices, so there is no shorter
      // last block.
      EXPECT_EQ(call.size, AdvShooting::kBlockVertices);
    }
    if (call.call == AdvGpuCall::UpdateBuffer) {
      // Vulkan's inline buffer update takes at most 65536 bytes. A block of 1638 vertices stays
      // below that at 40 bytes a vertex, which gives exactly 65520.
      EXPECT_LE(call.size, 65520u);
    }
  }
  // The next frame uploads into the same buffers.
  shooting->update(kFrame, camera);
  shooting->buildGeometry(camera);
  AdvGpuCallTrace again;
  submit([&](zvkCommandBufferData* commandBuffer) { shooting->draw(commandBuffer); });
  // A buffer created here would mean that each frame makes new ones. The updates still number 122,
  // because the vertices are uploaded again for both passes.
  EXPECT_EQ(again.count(AdvGpuCall::CreateBuffer), 0u);
  EXPECT_EQ(again.count(AdvGpuCall::UpdateBuffer), 122u);
}

}  // namespace
}  // namespace brisk::game
