/*
 * Pairs small script elements with the exact trace and resulting phase expected of a single
 * advance, as plain data with no logic of its own. A row fixes the inputs (markup, replay flag,
 * handler answers) and the outputs (ordered trace, phase), so a change in the engine shows up as a
 * mismatch in one row. Rows for the same element usually differ in one input, which lets
 * neighbours be read as a comparison. The order inside a trace is part of the expectation, while a
 * row does not depend on the rows around it.
 */
#pragma once

// The phase table of the scenario commands: each row is one command element, whether it runs as a replay,
// the answers its handlers give (unset: ready, not playing, finished, synced), the handler ids its first
// advance raises ("id[:name]", the read marks left out) and its phase after that advance. The engine's
// test runs it against the recording map; the player's test reruns the rows without answers on the
// player's real handlers and lists what those answer differently.

#include <cstdint>
#include <map>

#include "game/script/adv_handler_call.h"

namespace brisk::game::testing {

// An aggregate filled by position: the rows give five values in this member order, so a member
// inserted in the middle shifts the meaning of the later values in each row. The strings are
// pointers to literals, which live as long as the program, so a row owns only its map.
struct PhaseCase {
  // Written as a raw string so the attribute quotes need no escaping; the text must not contain a
  // closing parenthesis followed by a quote, which would end the literal early.
  const char* element;
  // A replay does not hold the script up: each replay row ends in phase 0, even where normal play
  // waits. For example, branch_exec gives "7 10" and phase 3 in normal play, but just "7" and
  // phase 0 in a replay.
  bool replay;
  // Holds one answer per handler id, so a row cannot answer two raises of the same id differently.
  // True does not always mean "go on": kIsSePlaying true keeps a blocking se_play in phase 3,
  // whereas for message it is kCommandMessageWait false that keeps phase 3. Adding an answer to a
  // row also takes it out of the player's rerun.
  std::map<int32_t, bool> answers;
  // Ids are written as numbers here but as adv_id constants in the answers, so renumbering a
  // constant needs this text changed by hand; the compiler will not notice. A repeated id is
  // listed each time it is raised, as in "77 77" for wait.
  const char* raises;
  // Phase 1 cuts the trace at the first resource that is not ready. For bg with a light,
  // kIsLoadedBg false stops after 16:room, so 23:dusk is never asked; kIsLoadedLight false gets as
  // far as 23:dusk. Only when both are ready does 58 follow, with phase 0.
  int32_t phaseAfter;  // after one advance: 0 done, 1 waiting for resources, 3 running
};

// The se_play rows show how to read a group. Idle gives "56:s 60:s 61:s 70:s"; already playing
// adds 62:s before 61:s; overlay drops both 60:s and 62:s; block ends on a second 60:s in phase 3,
// without 70:s. The array is const rather than constexpr because the map member is not a literal
// type, and inline gives all files that include it the same single table.
inline const PhaseCase kScenarioPhaseRows[] = {
    // messages
    {R"(<message text="a" speaker="s"/>)", false, {}, "42 71", 0},
    {R"(<message voice="v1" voice2="v2" text="a"/>)", false, {},
     "41:v1 55:v1 41:v2 55:v2 27:v1 27:v2 42 71 69:v1 69:v2", 0},
    {R"(<message voice="v1"/>)", false, {{adv_id::kIsLoadedVoiceInfo, false}}, "41:v1 55:v1 27:v1", 1},
    {R"(<message text="a"/>)", false, {{adv_id::kCommandMessageWait, false}}, "42 71", 3},
    {R"(<message text="a"/>)", false, {{adv_id::kCommandMessage, true}}, "42", 0},
    {R"(<message isclear="true"/>)", false, {}, "45 42", 3},
    {R"(<message voice="v1"/>)", true, {}, "41:v1 55:v1 27:v1 47 69:v1", 0},
    {R"(<message_box/>)", false, {}, "48", 0},
    {R"(<message_box/>)", true, {}, "48", 0},
    {R"(<message_layout/>)", true, {}, "49", 0},
    {R"(<message_frame/>)", false, {}, "50", 0},
    {R"(<message_hide/>)", false, {}, "43", 0},
    {R"(<message_hide/>)", true, {}, "", 0},
    {R"(<message_show/>)", false, {}, "44", 0},
    {R"(<message_show/>)", true, {}, "", 0},
    {R"(<message_sync/>)", false, {}, "45 46", 0},
    {R"(<message_sync/>)", false, {{adv_id::kCommandMessageSyncWait, false}}, "45 46", 3},
    {R"(<message_sync/>)", true, {}, "", 0},
    {R"(<message_sync nowait="true"/>)", true, {}, "45", 0},
    {R"(<message_speed/>)", true, {}, "51", 0},
    {R"(<autoplay_begin/>)", true, {}, "0", 0},
    {R"(<autoplay_end/>)", false, {}, "1", 0},
    // sound
    {R"(<bgm_play id="m"/>)", false, {}, "2:m 64 3:m", 0},
    {R"(<bgm_play id="m"/>)", false, {{adv_id::kIsBgmPlaying, true}}, "2:m 3:m", 0},
    {R"(<bgm_play id="m" block="true"/>)", false, {{adv_id::kIsBgmPlaying, true}}, "2:m 3:m 2:m", 3},
    {R"(<bgm_play id="m"/>)", true, {}, "2:m 64 3:m", 0},
    {R"(<se_play id="s"/>)", false, {}, "56:s 60:s 61:s 70:s", 0},
    {R"(<se_play id="s"/>)", false, {{adv_id::kIsSePlaying, true}}, "56:s 60:s 62:s 61:s 70:s", 0},
    {R"(<se_play id="s" overlay="true"/>)", false, {{adv_id::kIsSePlaying, true}}, "56:s 61:s 70:s", 0},
    {R"(<se_play id="s" block="true"/>)", false, {{adv_id::kIsSePlaying, true}}, "56:s 60:s 62:s 61:s 60:s", 3},
    {R"(<se_play id="s"/>)", true, {}, "56:s 70:s", 0},
    {R"(<bgm_stop id="m"/>)", true, {}, "4:m", 0},
    {R"(<bgm_volume id="m"/>)", false, {}, "5:m", 0},
    {R"(<se_stop id="s"/>)", true, {}, "62:s", 0},
    {R"(<se_volume id="s"/>)", false, {}, "63:s", 0},
    {R"(<stop_all_bgm/>)", false, {}, "64", 0},
    {R"(<stop_all_se/>)", true, {}, "65", 0},
    {R"(<stop_all_sound/>)", false, {}, "64 65 66", 0},
    {R"(<stop_all_voice/>)", false, {}, "66", 0},
    {R"(<stop_all_voice/>)", false, {{adv_id::kStopVoice, false}}, "66 66", 3},
    {R"(<stop_all_voice/>)", true, {{adv_id::kStopVoice, false}}, "66", 0},
    // flow
    {R"(<call id="x"/>)", false, {}, "", 0},
    {R"(<jump id="there"/>)", false, {}, "28:there", 3},
    {R"(<jump id="there" condition="x,eq,1"/>)", false, {}, "", 0},
    {R"(<jump id="there"/>)", true, {}, "", 0},
    {R"(<branch_item/>)", true, {}, "6", 0},
    {R"(<branch_exec/>)", false, {}, "7 10", 3},
    {R"(<branch_exec/>)", true, {}, "7", 0},
    {R"(<branch_exec command="init_user_select_history"/>)", false, {}, "8 10", 3},
    {R"(<branch_exec command="get_user_select_history"/>)", false, {}, "9 10", 3},
    {R"(<branch_exec command="other"/>)", false, {}, "", 0},
    {R"(<value_load key="k"/>)", false, {}, "", 0},
    {R"(<value_save key="k"/>)", false, {}, "", 0},
    {R"(<no_property_begin/>)", true, {}, "53", 0},
    {R"(<no_property_end/>)", false, {}, "54", 0},
    {R"(<sync_direction/>)", false, {}, "67", 3},
    {R"(<sync_direction/>)", true, {}, "", 0},
    {R"(<wait_user_input/>)", false, {}, "79", 3},
    {R"(<breakpoint/>)", false, {}, "", 0},
    {R"(<comment/>)", false, {}, "", 0},
    // scene images
    {R"(<bg id="room"/>)", false, {}, "30:room 16:room 58", 0},
    {R"(<bg id="room" light="dusk"/>)", false, {}, "30:room 37:dusk 16:room 23:dusk 58", 0},
    {R"(<bg id="room" light="dusk"/>)", false, {{adv_id::kIsLoadedLight, false}}, "30:room 37:dusk 16:room 23:dusk", 1},
    {R"(<bg id="room" light="dusk"/>)", false, {{adv_id::kIsLoadedBg, false}}, "30:room 37:dusk 16:room", 1},
    {R"(<bg id="room"/>)", true, {}, "30:room 16:room 58", 0},
    {R"(<chara/>)", false, {}, "31 17 58", 0},
    {R"(<chara><particle img_particle="p"/></chara>)", false, {}, "31 38:p 17 24:p 58", 0},
    {R"(<chara><particle img_particle="p"/></chara>)", false, {{adv_id::kIsLoadedParticle, false}}, "31 38:p 17 24:p", 1},
    {R"(<chara/>)", false, {{adv_id::kIsLoadedChara, false}}, "31 17", 1},
    {R"(<staffroll id="roll"/>)", true, {}, "40:roll 26:roll 58", 0},
    {R"(<movie_speed/>)", true, {}, "52", 0},
    {R"(<animation animdata="walk"/>)", false, {}, "29:walk 15:walk 58", 0},
    {R"(<particle img_particle="p"/>)", true, {}, "38:p 24:p 58", 0},
    {R"(<camera/>)", true, {}, "58", 0},
    {R"(<fog/>)", false, {}, "58", 0},
    {R"(<chara_remove_all/>)", true, {}, "58", 0},
    {R"(<composition_create/>)", false, {}, "58", 0},
    // screen effects
    {R"(<effect_breath/>)", true, {}, "38:breath 24:breath 58", 0},
    {R"(<effect_flash/>)", false, {}, "58", 0},
    {R"(<effect_flash/>)", true, {}, "", 0},
    {R"(<effect_flash_stop/>)", false, {}, "", 0},
    {R"(<effect_tear/>)", false, {}, "58", 0},
    {R"(<effect_tear pattern="rip"/>)", false, {}, "39:rip 25:rip 58", 0},
    {R"(<effect_tear pattern="rip"/>)", false, {{adv_id::kIsLoadedPattern, false}}, "39:rip 25:rip", 1},
    {R"(<effect_fade pattern="rip"/>)", true, {}, "39:rip 25:rip", 0},
    {R"(<effect_gaussian/>)", true, {}, "", 0},
    {R"(<effect_wave_flash/>)", false, {}, "58", 0},
    // HUD and shooting
    {R"(<hud_gauge_setup os="a"/>)", false, {}, "32:a 18:a 58", 0},
    {R"(<hud_radar_setup os="a"/>)", false, {}, "32:a 33 18:a 19 58", 0},
    {R"(<hud_status_setup os="a"/>)", true, {}, "32:a 34 18:a 20 58", 0},
    {R"(<hud_weapon_setup os="a"/>)", false, {}, "32:a 35 18:a 21 58", 0},
    {R"(<hud_weapon_setup os="a"/>)", false, {{adv_id::kIsLoadedHudOs, false}}, "32:a 35 18:a", 1},
    {R"(<hud_option_setup os="a"/>)", false, {}, "32:a 36 18:a 22 58", 0},
    {R"(<hud_status_update/>)", true, {}, "58", 0},
    {R"(<shooting_bullet/>)", false, {}, "58", 0},
    {R"(<shooting_begin/>)", true, {}, "58", 0},
    {R"(<shooting_env land_y="3"/>)", false, {}, "38:glarebullet 24:glarebullet 58", 0},
    // timing and control
    {R"(<wait/>)", false, {}, "77 77", 3},
    {R"(<wait/>)", true, {}, "77", 0},
    {R"(<waitable_timer/>)", false, {}, "78 78", 3},
    {R"(<waitable_timer set_timer_accum_value="true"/>)", false, {}, "58 78", 3},
    {R"(<waitable_timer/>)", true, {}, "", 0},
    {R"(<compute ope="x,set,1"/>)", false, {}, "58", 0},
    {R"(<compute ope="x,set,1" imm_cond="true"/>)", false, {}, "", 0},
    {R"(<compute ope="x,set,1" imm_cond="true"/>)", true, {}, "", 0},
    {R"(<compute ope="x,set,1"/>)", true, {}, "58", 0},
    {R"(<resolve/>)", false, {}, "57", 3},
    {R"(<resolve way="flash"/>)", false, {}, "39:white 25:white 57", 3},
    {R"(<resolve/>)", true, {}, "57", 0},
    {R"(<sync_media/>)", false, {}, "68 68", 3},
    {R"(<sync_media/>)", true, {}, "58", 0},
};

}  // namespace brisk::game::testing
