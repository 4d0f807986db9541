// Every command class: the handler ids each phase raises (with the names they carry) and the
// parameter records their attributes fill, defaults included, against a recording handler map.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/tests/adv_script_test_support.h"
#include "game/tests/scenario_phase_rows.h"
#include "game/script/adv_script_engine.h"
#include "game/script/flow_commands.h"
#include "game/script/image_commands.h"
#include "game/script/message_commands.h"
#include "game/script/scene_commands.h"
#include "game/script/sound_commands.h"
#include "game/script/timing_commands.h"

namespace brisk::game {
namespace {

using namespace adv_id;

// Loads one element at a time into an engine whose handler calls are recorded. The members are
// public because readRecord, a free function, calls parse.
class ScenarioCommands : public ::testing::Test {
 public:
  AdvScriptEngine engine;
  testing::SinkLog log{engine};
  testing::RecordingHandlers handlers{engine};
  // Keeps the parsed tree alive, since parse returns a raw pointer into it. The next parse
  // replaces the tree, so a node from an earlier call must not be used after that.
  std::shared_ptr<ScenarioCommand> root;

  ScenarioCommand* parse(const std::string& element) {
    root = engine.loadScript("test", ("<node>" + element + "</node>").c_str());
    EXPECT_NE(root, nullptr) << element;
    return root ? root->getFirstChild() : nullptr;
  }

  // "id[:name] ..." of the raises, leaving out the engine's read marks.
  std::string raised() const {
    // An id 42 without a name followed by an id 58 named "x" comes out as "42 58:x".
    std::ostringstream out;
    for (const auto& raise : handlers.raises) {
      if (raise.id == kMarkLineRead || raise.id == kMarkLineUnread) continue;
      // The separator depends on what has been written and not on the index, so a skipped read
      // mark at the front leaves no leading blank.
      out << (out.tellp() > 0 ? " " : "") << raise.id;
      if (!raise.name.empty()) out << ":" << raise.name;
    }
    return out.str();
  }
};

TEST_F(ScenarioCommands, PhasesRaiseTheirIds) {
  for (const auto& c : testing::kScenarioPhaseRows) {
    // The recorder is shared by all rows, so the raises of the row before have to go first, and
    // the answers must be in place before advance asks for them.
    handlers.clear();
    handlers.answers = c.answers;
    ScenarioCommand* node = parse(c.element);
    ASSERT_NE(node, nullptr);
    // One call may pass through several phases, so a row lists the raises of all of them and the
    // phase where the command comes to rest.
    node->advance(c.replay, 1.0f);
    EXPECT_EQ(raised(), c.raises) << c.element << (c.replay ? " (replay)" : "");
    EXPECT_EQ(node->phase, c.phaseAfter) << c.element << (c.replay ? " (replay)" : "");
  }
}

TEST_F(ScenarioCommands, UnregisteredHandlersLeaveTheDefaultsOfTheRecords) {
  // With the handler map empty, nobody writes into the records, and the commands see the answers
  // the records were created with.
  engine.commands.clear();
  ScenarioCommand* bgm = parse(R"(<bgm_play id="m" block="true"/>)");
  bgm->advance(false, 0.0f);
  EXPECT_EQ(bgm->phase, 0);  // nobody answers playing: the blocking play ends at once
  ScenarioCommand* option = parse(R"(<hud_option_setup os="a"/>)");
  option->advance(false, 0.0f);
  EXPECT_EQ(option->phase, 1);  // nobody answers ready: it waits
}

// The records of the generated commands, written out field by field.
std::string dumpValue(int32_t value) { return std::to_string(value); }
// Without an overload of its own, a bool would be ambiguous or print as 1 or 0 instead of the
// word.
std::string dumpValue(bool value) { return value ? "true" : "false"; }
// The quotes make an empty string visible as '' in the expected lines.
std::string dumpValue(const std::string& value) { return "'" + value + "'"; }
std::string dumpValue(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
// The attribute prevents an unused-function warning when no dumped record has a field of this
// type.
[[maybe_unused]] std::string dumpValue(const AdvVec2& v) { return dumpValue(v.x) + "," + dumpValue(v.y); }
std::string dumpValue(const AdvVec3& v) { return dumpValue(v.x) + "," + dumpValue(v.y) + "," + dumpValue(v.z); }
std::string dumpValue(const AdvVec4& v) {
  return dumpValue(v.x) + "," + dumpValue(v.y) + "," + dumpValue(v.z) + "," + dumpValue(v.w);
}

// Writes one "name=value" pair and puts a blank in front unless the line is still empty. The name
// is the field's own identifier, so renaming a field changes the expected lines.
#define QEL_DUMP_FIELD(type, name, def) out += std::string(out.empty() ? "" : " ") + #name "=" + dumpValue(record.name);
// A keyword is stored as the number its table gives it, so it is dumped as an int32_t:
// interp="pow_div4" shows as interp=7.
#define QEL_DUMP_KEYWORD(name, table, def) QEL_DUMP_FIELD(int32_t, name, def)
// Each entry of the .def file becomes one dumpRecord overload for its class, which visits the
// fields in the order they are listed there. The third kind of field is dumped like a plain one.
// The cast to void covers an entry without fields, and the macros are undefined again after the
// include.
#define QEL_SCENE_COMMAND(Class, element, Record, Base, Resource, loadId, queryId, resourceName, FIELDS) \
  [[maybe_unused]] std::string dumpRecord(const Class& record) {                                         \
    std::string out;                                                                                     \
    FIELDS(QEL_DUMP_FIELD, QEL_DUMP_KEYWORD, QEL_DUMP_FIELD)                                             \
    (void)record;                                                                                        \
    return out;                                                                                          \
  }
#include "game/script/scene_commands.def"
#undef QEL_SCENE_COMMAND
#undef QEL_DUMP_KEYWORD
#undef QEL_DUMP_FIELD

// Reads the parameters directly instead of advancing, so no phase runs. The class has to be named
// by the caller; if the factory made a different one, the cast gives null, the expectation fails
// and the empty string is returned.
template <typename T>
std::string readRecord(ScenarioCommands& test, const std::string& element) {
  ScenarioCommand* node = test.parse(element);
  if (!node) return {};
  node->readParameters();
  auto* command = dynamic_cast<T*>(node);
  EXPECT_NE(command, nullptr) << element;
  return command ? dumpRecord(*command) : std::string();
}

TEST_F(ScenarioCommands, SceneImageRecords) {
  // The comparison covers the whole record, so a field added, moved or given another default has
  // to be changed here too. The bare element shows the defaults alone.
  EXPECT_EQ(readRecord<CameraCommand>(*this, "<camera/>"),
            "pos=0,0,0 rot=0,0,0 zoom=720 exposure=0 interp=0 move_way=0 duration=-1 prewait=0 smooth=1");
  // A vector given fewer numbers than it has fields leaves the rest at their defaults: "1,2" reads
  // as 1,2,0. The attribute interp2 belongs to no field and leaves no trace.
  EXPECT_EQ(readRecord<CameraCommand>(*this, R"(<camera pos="1,2" zoom="5" interp="pow_div4" move_way="blur"
                                                  duration="30" smooth="0.5" interp2="x"/>)"),
            "pos=1,2,0 rot=0,0,0 zoom=5 exposure=0 interp=7 move_way=3 duration=30 prewait=0 smooth=0.5");
  // "Linear" reads as 0, the same number the bare element gives. The blanks around the searched
  // text keep it from matching part of a longer value.
  EXPECT_NE(readRecord<CameraCommand>(*this, R"(<camera interp="Linear"/>)").find(" interp=0 "), std::string::npos);
  EXPECT_EQ(readRecord<CameraRotationCommand>(*this, R"(<camera_rotation id="c" rot="2" duration="1.5"/>)"),
            "id='c' rot=2 duration=1.5");
  EXPECT_EQ(readRecord<CharaOpacityCommand>(*this, R"(<chara_opacity transition="move"/>)"),
            "id='' opacity=0 transition='move'");
  EXPECT_EQ(readRecord<CharaRemoveCommand>(*this, R"(<chara_remove id="a"/>)"), "id='a'");
  EXPECT_EQ(readRecord<CharaScaleCommand>(*this, "<chara_scale/>"), "id=''");
  EXPECT_EQ(readRecord<CompositionCreateCommand>(*this, R"(<composition_create name="n"/>)"), "name='n'");
  EXPECT_EQ(readRecord<CompositionRemoveCommand>(*this, R"(<composition_remove target_name="t"/>)"),
            "target_name='t'");
  EXPECT_EQ(readRecord<FogCommand>(*this, R"(<fog color="1,2,3,4" depth_far="9"/>)"),
            "color=1,2,3,4 density_near=0 density_far=0 depth_near=0 depth_far=9");
  EXPECT_EQ(readRecord<AnimationCommand>(*this, "<animation/>"),
            "id='' wait_finish=true repeat=0 duration=0 animdata='' offsettime=0 pw_key_name=''");
  EXPECT_EQ(readRecord<ParticleCommand>(*this, "<particle/>"),
            "id='' img_particle='' scale=1 scale_randomness=0 opacity=1 opacity_randomness=0 "
            "opacity_func_lifetime=0 opacity_func_distance=0 fog=0,0,0,0 gen_shot_type=0 gen_shape=0 "
            "gen_pos=0,0,0 gen_rot=0,0,0 gen_scale=1 gen_scale_randomness=0 gen_pos_randomness=0 "
            "gen_pos_randomness2=0 vel_rot=0,0,0 vel_speed=0 vel_random_type=0 vel_randomness=0 quantity=1024 "
            "duration=1000 lifetime=1000 lifetime_randomness=0 force_vector=0,0,0 force_swing=0 "
            "force_accel=0,0,0");
  // Four keyword fields turn into numbers here: fadeinout is 2, onetime 2, sphere_surface 4 and
  // one 1. The fields not named keep the values of the bare element above.
  EXPECT_EQ(readRecord<ParticleCommand>(*this, R"(<particle opacity_func_lifetime="fadeinout" gen_shot_type="onetime"
        gen_shape="sphere_surface" vel_random_type="one" quantity="8" force_accel="0,-9.8,0"/>)"),
            "id='' img_particle='' scale=1 scale_randomness=0 opacity=1 opacity_randomness=0 "
            "opacity_func_lifetime=2 opacity_func_distance=0 fog=0,0,0,0 gen_shot_type=2 gen_shape=4 "
            "gen_pos=0,0,0 gen_rot=0,0,0 gen_scale=1 gen_scale_randomness=0 gen_pos_randomness=0 "
            "gen_pos_randomness2=0 vel_rot=0,0,0 vel_speed=0 vel_random_type=1 vel_randomness=0 quantity=8 "
            "duration=1000 lifetime=1000 lifetime_randomness=0 force_vector=0,0,0 force_swing=0 "
            "force_accel=0,-9.8,0");
}

TEST_F(ScenarioCommands, ScreenEffectRecords) {
  EXPECT_EQ(readRecord<EffectFlashCommand>(*this, "<effect_flash/>"), "duration=0 interval=0 repeat=0 intensity=1");
  EXPECT_EQ(readRecord<EffectTearCommand>(*this, R"(<effect_tear type="2" loop="false"/>)"),
            "type=2 duration=0 loop=false stop=false power=1 pattern='' bg_only=false");
  EXPECT_EQ(readRecord<EffectFadeCommand>(*this, R"(<effect_fade type="soft"/>)"),
            "type='soft' time=0 pattern='' power=0 eff_start=0 eff_end=1");
  EXPECT_EQ(readRecord<EffectWaveFlashCommand>(*this, "<effect_wave_flash/>"),
            "col1=0,0,0,0 col1_2=0,0,0,0 operation=0 cycle=200 volume=0 type=0 stop=false");
  // An unknown word falls back to the field's default, not to zero: depth_op="sideways" gives 1,
  // as if it were absent, while "gt" gives 0. The flag apply_bg accepts "1" as true.
  const std::pair<const char*, const char*> gaussian[] = {
      {"<effect_gaussian/>", "algorithm=0 apply_bg=false apply_char=false image_luminance=0 bloom_luminance=0 "
                             "bloom_threshold=0 depth_value=0 depth_op=1"},
      {R"(<effect_gaussian depth_op="sideways" algorithm="softfocus" apply_bg="1"/>)",
       "algorithm=1 apply_bg=true apply_char=false image_luminance=0 bloom_luminance=0 bloom_threshold=0 "
       "depth_value=0 depth_op=1"},
      {R"(<effect_gaussian depth_op="gt"/>)",
       "algorithm=0 apply_bg=false apply_char=false image_luminance=0 bloom_luminance=0 bloom_threshold=0 "
       "depth_value=0 depth_op=0"},
  };
  for (const auto& [element, expected] : gaussian) {
    EXPECT_EQ(readRecord<EffectGaussianCommand>(*this, element), expected) << element;
  }
}

TEST_F(ScenarioCommands, HudAndShootingRecords) {
  EXPECT_EQ(readRecord<HudGaugeSetupCommand>(*this, R"(<hud_gauge_setup os="a" altitude="3" rot="1,2,3"/>)"),
            "os='a' altitude=3 rot=1,2,3");
  EXPECT_EQ(readRecord<HudRadarSetupCommand>(*this, "<hud_radar_setup/>"), "os='' hmc_density=0 shadow=''");
  EXPECT_EQ(readRecord<HudStatusSetupCommand>(*this, R"(<hud_status_setup regi="r"/>)"), "os='' regi='r' armor=''");
  EXPECT_EQ(readRecord<HudWeaponSetupCommand>(*this, R"(<hud_weapon_setup r3="gun" l0="blade"/>)"),
            "os='' r0='' r1='' r2='' r3='gun' l0='blade' l1='' l2='' l3=''");
  EXPECT_EQ(readRecord<HudOptionSetupCommand>(*this, "<hud_option_setup/>"), "os=''");
  EXPECT_EQ(readRecord<HudGaugeUpdateCommand>(*this, R"(<hud_gauge_update speed="4"/>)"), "speed=4 duration=0");
  EXPECT_EQ(readRecord<HudStatusUpdateCommand>(*this, "<hud_status_update/>"),
            "dmg_head=0 dmg_body=0 dmg_waist=0 dmg_arml=0 dmg_armr=0 dmg_legl=0 dmg_legr=0 dmg_jmpl=0 "
            "dmg_jmpr=0 state_jmpl='' state_jmpr='' dmg_armor=0 warn_icon='' duration=0");
  EXPECT_EQ(readRecord<HudWeaponUpdateCommand>(*this, R"(<hud_weapon_update lindex="1" l3ammo="7"/>)"),
            "rindex=0 r0ammo=0 r1ammo=0 r2ammo=0 r3ammo=0 lindex=1 l0ammo=0 l1ammo=0 l2ammo=0 l3ammo=7 duration=0");
  EXPECT_EQ(readRecord<ShootingBulletCommand>(*this, "<shooting_bullet/>"),
            "no=0 style=0 src_ref='' src_pos=0,0,0 src_eff=0 dst_ref='' dst_pos=0,0,0 dst_eff=0 randomness=0 "
            "speed=10 maxcount=1 shot_per_sec=1 interval=0 repeat=-1");
  // The image and reserved attributes do not get through: the record still says 'glarebullet' and
  // 1. Gravity in the same element is read as usual.
  EXPECT_EQ(readRecord<ShootingEnvCommand>(*this, R"(<shooting_env image="other" reserved="5" gravity="1"/>)"),
            "image='glarebullet' land_y=0 z_near=0 z_far=0 gravity=1 reserved=1 particle_color=0,0,0,0 "
            "particle_scale=15 particle_alpha=1 flare_color=0,0,0,0 flare_width=16 mask_distance=0 camera=''");
}

TEST_F(ScenarioCommands, BackgroundIdsAreNormalised) {
  // Both the Japanese word and any id that begins with "Nameless Object" end up as the bare name,
  // so the trailing 12 is dropped. The text has to be at the front: "My Nameless Object" stays as
  // it is.
  const std::pair<const char*, const char*> cases[] = {
      {"なし", "Nameless Object"},
      {"Nameless Object 12", "Nameless Object"},
      {"My Nameless Object", "My Nameless Object"},
      {"", ""},
      {"room", "room"},
  };
  for (const auto& [id, expected] : cases) {
    // The static_cast is not checked at run time, so the element name in the text has to match the
    // class.
    auto* bg = static_cast<BgCommand*>(parse(std::string("<bg id=\"") + id + "\"/>"));
    bg->readParameters();
    EXPECT_EQ(bg->id, expected) << id;
  }
  auto* bg = static_cast<BgCommand*>(parse(R"(<bg projection="deform" inherit="true" imp_plane_size="1"/>)"));
  bg->readParameters();
  EXPECT_EQ(bg->projection, 0);
  EXPECT_TRUE(bg->inherit);
  // Only the first number is given, so the second component keeps its default of 8000.
  EXPECT_EQ(bg->imp_plane_size, (AdvVec2{1, 8000}));
  EXPECT_EQ(bg->scale, 1.0f);
}

TEST_F(ScenarioCommands, CharacterExclusiveAndCameraLink) {
  // exclusive="true" sets the projection to 1 even against projection="normal", but "false" does
  // not undo projection="exclusive".
  const std::pair<const char*, int32_t> cases[] = {
      {R"(<chara exclusive="true"/>)", 1},
      {R"(<chara projection="normal" exclusive="true"/>)", 1},
      {R"(<chara projection="exclusive" exclusive="false"/>)", 1},
      {R"(<chara/>)", 0},
  };
  for (const auto& [element, projection] : cases) {
    auto* chara = static_cast<CharaCommand*>(parse(element));
    chara->readParameters();
    EXPECT_EQ(chara->projection, projection) << element;
    EXPECT_EQ(chara->mn_duration, -1);
    EXPECT_EQ(chara->mn_smooth, 1.0f);
  }
  ScenarioCommand* first = parse(R"(<chara id="a"/><camera __line__="2"/><chara id="b"/><camera/>)");
  EXPECT_EQ(static_cast<CharaCommand*>(first)->camera, nullptr);
  auto* second = static_cast<CharaCommand*>(first->getNextSibling()->getNextSibling());
  EXPECT_EQ(second->camera, first->getNextSibling());
  std::vector<std::string> seen;
  engine.characterCallback = [&](const std::string& image) { seen.push_back(image); };
  engine.backgroundCallback = [&](const std::string& image) { seen.push_back("bg " + image); };
  // The character is advanced in replay and still reports its image. The elements without an image
  // or id report nothing, so only two entries are seen.
  parse(R"(<chara img_base="face"/>)")->advance(true, 0.0f);
  parse(R"(<chara/>)")->advance(false, 0.0f);
  parse(R"(<bg id="room"/>)")->advance(false, 0.0f);
  parse(R"(<bg/>)")->advance(false, 0.0f);
  EXPECT_EQ(seen, (std::vector<std::string>{"face", "bg room"}));
}

TEST_F(ScenarioCommands, StaffrollTimespan) {
  engine.setVariable("span", "1500");
  // Here a percent sign in front is enough to name a variable, unlike the call arguments, which
  // need one at both ends. An unset variable and a missing attribute both give 0.
  const std::pair<const char*, int32_t> cases[] = {
      {R"(<staffroll timespan="%span"/>)", 1500},
      {R"(<staffroll timespan="%nothing"/>)", 0},
      {R"(<staffroll timespan="2500"/>)", 2500},
      {R"(<staffroll/>)", 0},
  };
  for (const auto& [element, value] : cases) {
    auto* roll = static_cast<StaffrollCommand*>(parse(element));
    // The time span is checked after a full advance, not after a mere read of the parameters.
    roll->advance(false, 0.0f);
    EXPECT_EQ(roll->timespanValue, value) << element;
  }
}

TEST_F(ScenarioCommands, MessageFields) {
  // The element mixes ordinary fields with special cases: no_mouse_move comes out true although
  // the text says false, in a message whose speaker_impl is "__nobody__".
  auto* message = static_cast<MessageCommand*>(parse(
      R"(<message speaker_impl="__nobody__" no_mouse_move="false" add_speaker3="c" add_speaker8="x"
                  add_speaker0="a" text5="t5" voice1="v1" speaker2_impl="s2" ruby="r"/>)"));
  message->readParameters();
  // The second read must not append the speakers again, as a normal run reads the parameters
  // twice. The list stays "a", "c": it follows the numbers, closes the gaps between them and
  // leaves out add_speaker8.
  message->readParameters();
  EXPECT_TRUE(message->no_mouse_move);
  EXPECT_EQ(message->addSpeakers, (std::vector<std::string>{"a", "c"}));
  // The digit in the attribute name is the index, and a name without a digit, such as ruby, fills
  // index 0.
  EXPECT_EQ(message->text[5], "t5");
  EXPECT_EQ(message->voice[1], "v1");
  EXPECT_EQ(message->speakerImpl[2], "s2");
  EXPECT_EQ(message->ruby[0], "r");
  EXPECT_TRUE(message->wait);
  EXPECT_EQ(message->total_time, -1);
}

TEST_F(ScenarioCommands, MessageBoxKeepsItsDefaultFlagOnlyForTheDefaultRectangle) {
  // The flag goes by the value and not by whether the attribute is present: left="96" equals the
  // default and keeps it, left="100" clears it.
  const std::pair<const char*, bool> cases[] = {
      {R"(<message_box left="96"/>)", true},
      {R"(<message_box left="100"/>)", false},
      {R"(<message_box/>)", true},
  };
  for (const auto& [element, defaultBox] : cases) {
    auto* box = static_cast<MessageBoxCommand*>(parse(element));
    box->readParameters();
    EXPECT_EQ(box->defaultBox, defaultBox) << element;
  }
}

TEST_F(ScenarioCommands, SoundFields) {
  auto* play = static_cast<SePlayCommand*>(parse(R"(<se_play id="s" start="0.5" fadetime="300" start_delay="20"/>)"));
  adv_call::SoundPlay seen;
  // The record arrives as an untyped pointer, so the cast has to match the type that belongs to
  // the id. It is copied out at once, because the expectations run after the handler has returned.
  handlers.extra[kCommandSePlay] = [&](ScenarioCommand*, void* record) {
    seen = *static_cast<adv_call::SoundPlay*>(record);
  };
  play->advance(false, 0.0f);
  EXPECT_EQ(seen.start, 0.5f);
  // The element gives no end, so this is the default that the record carries to the handler.
  EXPECT_EQ(seen.end, 1.0f);
  EXPECT_EQ(seen.fadeTime, 300);
  EXPECT_EQ(seen.startDelay, 20);
  EXPECT_EQ(seen.command, play);
  adv_call::SoundStop stop;
  handlers.extra[kCommandSeStop] = [&](ScenarioCommand*, void* record) {
    stop = *static_cast<adv_call::SoundStop*>(record);
  };
  parse(R"(<se_stop id="s" fadetime="40" nofade="true"/>)")->advance(false, 0.0f);
  EXPECT_EQ(stop.fadeTime, 40);
  EXPECT_TRUE(stop.noFade);
  adv_call::Volume volume;
  handlers.extra[kCommandBgmVolume] = [&](ScenarioCommand*, void* record) {
    volume = *static_cast<adv_call::Volume*>(record);
  };
  parse(R"(<bgm_volume id="m" start="0.2" end="0.8" time="500"/>)")->advance(false, 0.0f);
  EXPECT_EQ(volume.time, 500);
  EXPECT_EQ(volume.start, 0.2f);
  EXPECT_EQ(volume.end, 0.8f);
  std::vector<int32_t> fades;
  // One stop_all_sound element raises three ids, each with a record of its own. Hooking all three
  // shows that the same fade time gets to music, effects and voices.
  for (int32_t id : {kStopBgm, kStopSe, kStopVoice}) {
    handlers.extra[id] = [&](ScenarioCommand*, void* record) {
      fades.push_back(static_cast<adv_call::StopAll*>(record)->fadeTime);
    };
  }
  parse(R"(<stop_all_sound fadetime="250"/>)")->advance(false, 0.0f);
  EXPECT_EQ(fades, (std::vector<int32_t>{250, 250, 250}));
}

TEST_F(ScenarioCommands, ResolveFixUps) {
  // The word async does two things: it is stored as way 3 and it sets a separate flag.
  auto* async = static_cast<ResolveCommand*>(parse(R"(<resolve way="async"/>)"));
  async->readParameters();
  EXPECT_EQ(async->way, 3);
  EXPECT_TRUE(async->async);
  // The attribute is replaced in the parsed node, and the next read picks it up, so the parameters
  // come from the attributes each time and not from a copy made by the parser.
  async->attributes.insert_or_assign("way", "fadeout");
  async->readParameters();
  EXPECT_EQ(async->way, 11);
  EXPECT_TRUE(async->async);  // never cleared by a later read
  auto* flash = static_cast<ResolveCommand*>(parse(R"(<resolve way="flash"/>)"));
  flash->readParameters();
  // The element names no pattern; way="flash" fills it in.
  EXPECT_EQ(flash->pattern, "white");
  auto* plain = static_cast<ResolveCommand*>(parse("<resolve/>"));
  plain->readParameters();
  EXPECT_EQ(plain->loop_count, 4);
  EXPECT_EQ(plain->power, 0.3f);
  EXPECT_TRUE(plain->isFullScreen());
  EXPECT_FALSE(plain->hasEffect());
  // The seek's full-screen test and the effect test differ on a pattern and a name.
  const std::tuple<const char*, bool, bool> cases[] = {
      {R"(<resolve trim_left="0.1"/>)", false, true},
      {R"(<resolve trim_bottom="0.9"/>)", false, true},
      {R"(<resolve pos_end_y="3"/>)", false, true},
      {R"(<resolve pattern="p"/>)", false, false},
      {R"(<resolve name="layer"/>)", true, true},
  };
  for (const auto& [element, fullScreen, effect] : cases) {
    auto* resolve = static_cast<ResolveCommand*>(parse(element));
    resolve->readParameters();
    EXPECT_EQ(resolve->isFullScreen(), fullScreen) << element;
    EXPECT_EQ(resolve->hasEffect(), effect) << element;
  }
  // The element is parsed again because the loop above has replaced the tree that the earlier
  // pointer led into.
  plain = static_cast<ResolveCommand*>(parse("<resolve/>"));
  adv_call::Resolve seen;
  handlers.extra[kCommandResolve] = [&](ScenarioCommand*, void* record) { seen = *static_cast<adv_call::Resolve*>(record); };
  plain->advance(true, 0.0f);
  // In replay a plain resolve is raised as kind 3, the same number that way="async" was read as
  // above.
  EXPECT_EQ(seen.kind, 3);
  EXPECT_EQ(seen.command, plain);
  EXPECT_TRUE(seen.replay);
}

TEST_F(ScenarioCommands, ComputeTable) {
  struct Case {
    const char* count;  // nullptr: unset
    const char* ope;
    const char* result;  // nullptr: unset afterwards
    bool logs;
  };
  // An unset or unreadable count starts from 0, the latter with a log entry, so adding a step of 2
  // gives 2. The operation set keeps all text after the second comma, commas included. An unknown
  // or incomplete operation logs and changes nothing, while an empty one is ignored silently.
  // Results stop at the 32-bit limits: 2147483647 plus 1 stays 2147483647.
  const Case cases[] = {
      {"5", "count,add,%step", "7", false},
      {nullptr, "count,add,%step", "2", false},
      {"abc", "count,add,%step", "2", true},
      {"5", "count,sub,3", "2", false},
      {"5", "count,set,a,b", "a,b", false},
      {"5", "count,mul,2", "5", true},
      {"5", "count,add", "5", true},
      {"5", "", "5", false},
      {"2147483647", "count,add,1", "2147483647", false},
      {"-2147483648", "count,sub,5", "-2147483648", false},
      {"5", "count,add,99999999999", "2147483647", false},
  };
  for (const auto& c : cases) {
    // The count is erased rather than set to empty text, so that the row with a null count really
    // begins with the variable unset.
    engine.values.systemValues.erase("count");
    if (c.count) engine.setVariable("count", c.count);
    engine.setVariable("step", "2");
    log.errors.clear();
    auto* compute = static_cast<ComputeCommand*>(parse(std::string("<compute imm_cond=\"1\" ope=\"") + c.ope + "\"/>"));
    compute->advance(false, 0.0f);
    EXPECT_EQ(engine.getVariable("count"), c.result ? c.result : "") << c.ope;
    EXPECT_EQ(!log.errors.empty(), c.logs) << c.ope;
  }
  // Immediate through an enclosing block.
  engine.setVariable("count", "1");
  // The compute element has no imm_cond of its own here; it takes effect through the enclosing
  // node, and count goes from 1 to 2.
  ScenarioCommand* block = parse(R"(<node imm_cond="true"><compute ope="count,add,1"/></node>)");
  block->getFirstChild()->advance(false, 0.0f);
  EXPECT_EQ(engine.getVariable("count"), "2");
  // In replay the operation is not applied again, otherwise count would now be 3.
  block->getFirstChild()->advance(true, 0.0f);
  EXPECT_EQ(engine.getVariable("count"), "2");
}

TEST_F(ScenarioCommands, WaitUserStopTest) {
  struct Case {
    const char* element;
    const char* playValue;  // nullptr: none
    bool canStop;
  };
  // The first-time rule needs a key to look up; without one the user may stop the wait. With a
  // key, only a stored "1" allows it: no value and "0" both refuse.
  const Case cases[] = {
      {"<wait/>", nullptr, true},
      {R"(<wait stop_by_user="false"/>)", nullptr, false},
      {R"(<wait cant_skip_first_time="true"/>)", nullptr, true},
      {R"(<wait cant_skip_first_time="true" key="seen"/>)", nullptr, false},
      {R"(<wait cant_skip_first_time="true" key="seen"/>)", "0", false},
      {R"(<wait cant_skip_first_time="true" key="seen"/>)", "1", true},
  };
  for (const auto& c : cases) {
    // The values of the row before are cleared, or "seen" would carry over into rows that expect
    // it to be missing.
    engine.values.playValues.clear();
    if (c.playValue) engine.setPlayValue("seen", c.playValue);
    auto* wait = static_cast<WaitCommand*>(parse(c.element));
    wait->readParameters();
    EXPECT_EQ(wait->canUserStop(), c.canStop) << c.element << (c.playValue ? c.playValue : "");
  }
  adv_call::Timed timed;
  handlers.extra[kCommandWait] = [&](ScenarioCommand*, void* record) { timed = *static_cast<adv_call::Timed*>(record); };
  // Each step adds to the engine's clock, so the first advance runs at 2.0 and the second at 3.0.
  // A start time taken afresh would therefore show up as 3.
  engine.step(2.0f);
  ScenarioCommand* wait = parse("<wait/>");
  wait->advance(false, engine.getTime());
  EXPECT_EQ(timed.startTime, 2.0f);
  engine.step(1.0f);
  wait->advance(false, engine.getTime());
  EXPECT_EQ(timed.startTime, 2.0f);  // the start time stays that of the start
}

TEST_F(ScenarioCommands, ValueSaveThenLoadAndAutoplaySwitches) {
  parse(R"(<value_save key="route" value="b"/>)")->advance(false, 0.0f);
  EXPECT_EQ(engine.getPlayValue("route"), "b");
  // The load copies the saved value into the variable named by target. Without a target, as in the
  // next element, the variable checked is __var__, which reads as empty for a missing key.
  parse(R"(<value_load key="route" target="r"/>)")->advance(false, 0.0f);
  EXPECT_EQ(engine.getVariable("r"), "b");
  parse(R"(<value_load key="missing"/>)")->advance(false, 0.0f);
  EXPECT_EQ(engine.getVariable("__var__"), "");
  parse(R"(<value_save key="route" value="c"/>)")->advance(true, 0.0f);
  EXPECT_EQ(engine.getPlayValue("route"), "b");  // not in replay
  // input="false" closes both input and fast forward, and autoplay_end opens both again.
  parse(R"(<autoplay_begin input="false"/>)")->advance(false, 0.0f);
  EXPECT_EQ(engine.getVariable("__input_allowed__"), "0");
  EXPECT_EQ(engine.getVariable("__fastforward_allowed__"), "0");
  parse(R"(<autoplay_end/>)")->advance(false, 0.0f);
  EXPECT_EQ(engine.getVariable("__input_allowed__"), "1");
  EXPECT_EQ(engine.getVariable("__fastforward_allowed__"), "1");
}

TEST_F(ScenarioCommands, BranchExecWithAnUnknownCommandLogs) {
  parse(R"(<branch_exec command="shuffle"/>)")->advance(false, 0.0f);
  EXPECT_EQ(log.errors, (std::vector<std::string>{"不明な分岐処理用コマンド:shuffle"}));
  // With this variable set, the breakpoint stays in the running phase after its advance, and its
  // own id is the last one raised.
  engine.setVariable("__debug_enable_breakpoint__", "1");
  ScenarioCommand* breakpoint = parse("<breakpoint/>");
  breakpoint->advance(false, 0.0f);
  EXPECT_EQ(breakpoint->phase, 3);
  EXPECT_EQ(handlers.ids().back(), kCommandBreakpoint);
}

TEST(AdvHandlerTable, NamesOfTheContract) {
  // Ids 12, 36, 53 and 54 lie between named ones and have no name. They give empty text, and so do
  // -1 and 80.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "CommandAutoplayBegin"}, {9, "lval"}, {12, ""}, {36, ""}, {42, "CommandMessage"}, {53, ""},
      {54, ""}, {58, "CommandExecute"}, {59, "FindSeLoop"}, {76, "IsDirectionSynced"},
      {79, "CommandWaitUserInput"}, {80, ""}, {-1, ""},
  };
  for (const auto& [id, name] : cases) {
    EXPECT_STREQ(advHandlerName(id), name) << id;
  }
  int named = 0;
  for (int32_t id = 0; id < adv_id::kCount; ++id) {
    // Reading the first character relies on a valid string for each id in the range; a null
    // pointer for an id without a name would break this loop.
    named += advHandlerName(id)[0] != '\0';
  }
  // Giving a handler a name or taking one away changes this number.
  EXPECT_EQ(named, 76);
}

}  // namespace
}  // namespace brisk::game
