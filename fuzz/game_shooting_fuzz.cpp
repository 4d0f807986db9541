// The shooting HUD's builder and the gunfire renderer driven for 120 frames by commands whose
// attribute values come from the input (numbers of any size, "nan" and "inf", the description's names,
// unsafe names), the layer camera turned by it too: nothing may crash, every vertex is a number and no
// pass holds more than its 61 blocks.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/dataspec/adv_hud_specs.h"
#include "platform/os/crt_rand.h"
#include "game/player/adv_player.h"
#include "game/scene/objects/adv_camera.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scene_commands.h"
#include "game/shooting/adv_shooting.h"
#include "game/shooting/adv_shooting_hud.h"

using namespace brisk::game;

namespace {

// Loads commands with input-chosen attributes, then for 120 frames swaps a HUD command or turns
// the camera, rebuilds the HUD and the gunfire, and checks the gunfire's vertices. Values turns
// bytes into attribute text, and Scene loads that text as a script and hands out the command
// inside it. The HUD and the renderer get plain pointers to these commands, which Scene keeps
// alive. The layout here must be read before the HUD is built. Its ids match some of the names
// Values gives, so lookups both succeed and fail, and some parts lack an image or a position.
constexpr const char* kHud = R"(<hud>
<statuses><status id="mech"><part id="base" image="b" pos="-500,200"/><part id="head" image="h" pos="0,-40"/>
<part id="jetLeft" image="j"/></status></statuses>
<armors><armor id="plate"><part id="base" image="a"/><part id="body" image="c" pos="0,5"/></armor></armors>
<os id="main" width="1280" height="720">
<part id="gauge_frame" image="f"/><part id="gauge_compass" image="c" pos="0,-300" scissor="0,0,100,20"/>
<part id="gauge_speed_grid" image="g" scissor="1,2,3,4"/><part id="gauge_speed_text" font_size="20"/>
<part id="gauge_altitude" image="a"/><part id="gauge_altitude_text_lu"/><part id="gauge_altitude_text_rd"/>
<part id="gauge_pitch" image="p"/><part id="gauge_pitch_text"/><part id="status_analyzer" image="s"/>
<part id="option_gun" image="o"/><part id="radar_grid" image="r"/>
<part id="weapon_l1" image="x"/><part id="weapon_r0"/><part id="weapon_l1_ammo"/><part id="weapon_r0_ammo"/>
<part id="weapon_lsel" image="l"/><part id="weapon_rsel" image="l"/>
<style id="gauge_default" color="1,2,3,4"/><style id="status_caution" color="9,9,9,9"/>
<style id="radar_caution"/><style id="weapon_ammo_selected_few"/>
<weapons><weapon id="36mm" max_ammo="100" l_val="v" r_val="v" l_emp="e" r_emp="e"/>
<weapon id="missile" max_ammo="-5" l_val="v"/></weapons></os></hud>)";

// Values drawn from the input, one after another; a spent input reads zeros.
class Values {
 public:
  Values(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t word() { return uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24; }
  // The first byte picks one of six forms, from small integers to any 32-bit integer, any float
  // bit pattern, or a fraction between about -4681 and 4681. Bytes 4 and 12 give "120".
  std::string number() {
    char text[64];
    switch (byte() % 6) {
      case 0: std::snprintf(text, sizeof text, "%d", int(int8_t(byte()))); break;
      case 1: std::snprintf(text, sizeof text, "%d", int32_t(word())); break;
      case 2: {
        const uint32_t bits = word();
        // Any bit pattern is allowed, so this form can also print as "nan" or "inf", besides the
        // case that spells them out.
        float f;
        std::memcpy(&f, &bits, sizeof f);
        std::snprintf(text, sizeof text, "%g", double(f));
        break;
      }
      case 3: return byte() & 1 ? "nan" : "-inf";
      case 4: std::snprintf(text, sizeof text, "%d", int(byte()) * 10); break;
      default: std::snprintf(text, sizeof text, "%g", double(int16_t(word())) / 7.0); break;
    }
    return text;
  }
  // Each component picks its own form, so a single vector can mix them, as in "120,nan,-5".
  std::string vector(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + number();
    return text;
  }
  std::string name() {
    static const char* const kNames[] = {"main", "mech", "plate", "36mm", "120mm", "missile", "", "nope", "../up", "jet",
                                         "rocket"};
    return kNames[byte() % (sizeof kNames / sizeof kNames[0])];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Owns the player and every script loaded during a run. The scripts vector only grows, so a
// command from make() stays valid for all the frames, even after another has taken its place. The
// HUD and the renderer are declared after the scene in the entry function, so their references are
// released before the scripts and the player go.
struct Scene {
  AdvPlayer player;
  std::vector<std::shared_ptr<ScenarioCommand>> scripts;

  // Wraps one element in a script and returns its command with the attributes already parsed. The
  // result is null if the script does not load or its first child is not a Command; apart from the
  // first gauge, callers pass that null straight on to the setters.
  template <typename Command>
  Command* make(const std::string& element) {
    // The count of scripts so far makes each path unique, f0.xml, then f1.xml, so a new load does
    // not replace a script whose command is still in use. A failed load is stored as null and
    // still moves the count on.
    scripts.push_back(player.scriptEngine->loadScript("demo/scr/f" + std::to_string(scripts.size()) + ".xml",
                                                      ("<node>" + element + "</node>").c_str()));
    auto* command = dynamic_cast<Command*>(scripts.back() ? scripts.back()->getFirstChild() : nullptr);
    // The engine is never stepped here, so the attributes have to be read by hand before the
    // command is used.
    if (command) command->readParameters();
    return command;
  }
};

// Values are put between single quotes without escaping. This works because the numbers, vectors
// and names passed in contain no quote or markup character.
std::string attribute(const char* name, const std::string& value) { return std::string(" ") + name + "='" + value + "'"; }

// Checks the block limit of each pass as a vertex count, then that each position component is
// finite. Other vertex fields are not looked at.
void checkVertices(const AdvShooting& shooting) {
  for (size_t pass = 0; pass < AdvShooting::kPassCount; ++pass) {
    if (shooting.vertexCount(pass) > AdvShooting::kMaxVertices) __builtin_trap();
    for (const AdvVertex& v : shooting.pass(pass).vertices) {
      for (float c : v.position) {
        if (!std::isfinite(c)) __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Values in(data, size);
  Scene scene;
  scene.player.scriptEngine = std::make_unique<AdvScriptEngine>();
  scene.player.scriptEngine->setErrorSink([](const char*) {});
  // Both random sources, the player's generator and the C-style one, are seeded from the input, so
  // that a failing input draws the same numbers when it is run again.
  scene.player.random = std::make_unique<std::mt19937>(in.word());
  scene.player.randomRange = std::make_unique<std::uniform_real_distribution<float>>(-1.0f, 1.0f);
  platform::os::crtSrand(in.word());
  setAdvLogWriter([](int32_t, const char*) {});

  auto* gauge = scene.make<HudGaugeSetupCommand>("<hud_gauge_setup os='" + in.name() + "'" +
                                                 attribute("altitude", in.number()) + attribute("rot", in.vector(3)) + "/>");
  // The layout text is registered under the path built from the gauge command, so the input's os
  // name affects where it is filed. Without a gauge or a readable layout the run ends, since the
  // rest builds on both.
  if (!gauge || !readMechSpec(*scene.player.scriptEngine, scene.player.buildHudLayoutPath(gauge), kHud)) return 0;
  AdvRef<AdvShootingHud> hud(new AdvShootingHud(&scene.player, nullptr));
  AdvRef<AdvShooting> shooting(new AdvShooting(&scene.player));
  AdvCamera camera;
  camera.setViewSize(1280.0f, 720.0f);

  shooting->setEnvironment(scene.make<ShootingEnvCommand>(
      "<shooting_env" + attribute("land_y", in.number()) + attribute("gravity", in.number()) +
      attribute("particle_scale", in.number()) + attribute("flare_width", in.number()) +
      attribute("particle_color", in.vector(4)) + attribute("flare_color", in.vector(4)) + "/>"));
  // One to three bullet commands. Their "no" is an arbitrary number, so two may name the same
  // channel and others may lie far out of range.
  const int channels = 1 + in.byte() % 3;
  for (int c = 0; c < channels; ++c) {
    shooting->setBullet(scene.make<ShootingBulletCommand>(
        "<shooting_bullet" + attribute("no", in.number()) + attribute("style", std::to_string(in.byte() % 3)) +
        attribute("src_pos", in.vector(3)) + attribute("dst_pos", in.vector(3)) + attribute("randomness", in.number()) +
        attribute("speed", in.number()) + attribute("maxcount", in.number()) +
        attribute("shot_per_sec", in.number()) + attribute("interval", in.number()) +
        attribute("repeat", in.number()) + "/>"));
  }
  // Begins only after the environment and the bullets are set, so the first update already has
  // them.
  shooting->setBegin(scene.make<ShootingBeginCommand>("<shooting_begin/>"));

  hud->setGaugeSetup(gauge);
  for (int frame = 0; frame < 120; ++frame) {
    // Now and then a track moves on to a new node (or none).
    switch (in.byte() % 12) {
      case 0:
        // A spent input reads zero and lands here, so each remaining frame loads a fresh update
        // command with speed "0".
        hud->setGaugeUpdate(scene.make<HudGaugeUpdateCommand>("<hud_gauge_update" + attribute("speed", in.number()) + "/>"));
        break;
      case 1:
        hud->setStatusSetup(scene.make<HudStatusSetupCommand>("<hud_status_setup os='" + in.name() + "' regi='" +
                                                              in.name() + "' armor='" + in.name() + "'/>"));
        break;
      case 2:
        hud->setStatusUpdate(scene.make<HudStatusUpdateCommand>(
            "<hud_status_update" + attribute("dmg_head", in.number()) + attribute("dmg_jmpl", in.number()) +
            attribute("dmg_armor", in.number()) + attribute("state_jmpl", in.name()) + "/>"));
        break;
      case 3:
        hud->setRadarSetup(scene.make<HudRadarSetupCommand>("<hud_radar_setup os='" + in.name() + "'" +
                                                            attribute("hmc_density", in.number()) + " shadow='" +
                                                            in.name() + "'/>"));
        break;
      case 4:
        hud->setWeaponSetup(scene.make<HudWeaponSetupCommand>("<hud_weapon_setup os='" + in.name() + "' l0='" +
                                                              in.name() + "' r0='" + in.name() + "' r1='" + in.name() +
                                                              "'/>"));
        break;
      case 5:
        hud->setWeaponUpdate(scene.make<HudWeaponUpdateCommand>(
            "<hud_weapon_update" + attribute("rindex", in.number()) + attribute("lindex", in.number()) +
            attribute("l0ammo", in.number()) + attribute("r0ammo", in.number()) + attribute("r1ammo", in.number()) +
            "/>"));
        break;
      // An even byte passes null, which covers the option display being taken away between frames.
      case 6: hud->setOptionSetup(in.byte() & 1 ? scene.make<HudOptionSetupCommand>("<hud_option_setup os='main'/>") : nullptr); break;
      // Reuses the gauge command made before the loop, so the same node can leave and come back.
      case 7: hud->setGaugeSetup(in.byte() & 1 ? gauge : nullptr); break;
      case 8: {
        // The first two angles run from -384 to 381 in steps of 3 and the last from -128 to 127: a
        // byte of 0xFF gives -3 or -1.
        const float angles[3] = {float(int8_t(in.byte())) * 3.0f, float(int8_t(in.byte())) * 3.0f,
                                 float(int8_t(in.byte()))};
        camera.setBaseRotation({angles[0], angles[1], angles[2]});
        camera.update(0.0f, false);
        break;
      }
      // Values 9 to 11 change nothing, so the same commands also run on over several frames.
      default: break;
    }
    hud->buildShootingHud(1.0f / 60.0f, &camera);
    hud->updateProjection();
    // The gunfire's time step varies from 0 to 0.1275, so it may stand still or jump, while the
    // HUD above moves by a fixed sixtieth.
    shooting->update(float(in.byte()) / 2000.0f, camera);
    shooting->buildGeometry(camera);
    // Checked in every frame, because the next pass through the loop builds the geometry again and
    // a bad vertex could be lost.
    checkVertices(*shooting);
  }
  setAdvLogWriter(nullptr);
  return 0;
}
