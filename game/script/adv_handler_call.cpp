/*
 * Maps a numeric handler id to two fixed texts: the handler's name and a note on which commands
 * raise it, and when. Both lookups read one constant table whose row position is the id, so the
 * order of the rows has to follow the numbering in adv_id. The table is built at compile time and
 * never changes, so the lookups need no setup and can be called in any order.
 */
#include "game/script/adv_handler_call.h"

namespace brisk::game {

namespace {

// One row of the table. The id is not stored in it, so inserting, removing or moving a row shifts
// the meaning of the rows after it. Surplus rows fail to compile because the array is sized by
// kCount, but with too few rows the last ones are filled with null pointers and no error is
// raised.
struct HandlerRow {
  const char* name;
  // Text for people; nothing here parses it. The part before a colon gives the commands or the
  // engine step, the part after it the moments of the call, and a semicolon starts another source:
  // "se_play: start when playing; se_stop: start, replayStart" lists two.
  const char* raisedBy;
};

// Indexed by id.
constexpr HandlerRow kHandlers[adv_id::kCount] = {
    {"CommandAutoplayBegin", "autoplay_begin: start, replayStart"},
    {"CommandAutoplayEnd", "autoplay_end: start, replayStart"},
    {"IsBgmPlaying", "bgm_play: start, replayStart, update with block"},
    {"PlayBgm", "bgm_play: start, replayStart"},
    {"CommandBgmStop", "bgm_stop: start, replayStart"},
    {"CommandBgmVolume", "bgm_volume: start, replayStart"},
    {"CommandBranchItem", "branch_item: start, replayStart"},
    {"CommandBranchExec", "branch_exec: start, replayStart (empty command)"},
    {"CommandInitUserSelectHistory", "branch_exec: start, replayStart (init_user_select_history)"},
    {"lval", "branch_exec: start, replayStart (get_user_select_history)"},
    {"CommandBranchSelected", "branch_exec: update"},
    {"CommandBreakpoint", "breakpoint: update while breakpoints are enabled"},
    {"", ""},
    {"MarkLineRead", "engine: after a normal start of a line read before"},
    {"MarkLineUnread", "engine: after a normal start of a line not read before"},
    {"is_loaded_animation", "animation: isReady"},
    {"is_loaded_bg", "bg: isReady"},
    {"is_loaded_chara", "chara: isReady"},
    {"is_loaded_hud_os", "hud_*_setup: isReady"},
    {"is_loaded_hud_radar", "hud_radar_setup: isReady"},
    {"is_loaded_hud_status", "hud_status_setup: isReady"},
    {"is_loaded_hud_weapon", "hud_weapon_setup: isReady"},
    {"is_loaded_hud_option", "hud_option_setup: isReady"},
    {"is_loaded_light", "bg: isReady with a light"},
    {"is_loaded_particle", "particle, shooting_env, effect_breath: isReady"},
    {"is_loaded_pattern", "effect_tear, effect_fade, resolve: isReady with a pattern"},
    {"is_loaded_staffroll", "staffroll: isReady"},
    {"is_loaded_voice_info", "message: isReady, per voice"},
    {"CommandJump", "jump: start when its condition holds"},
    {"load_animation", "animation: prepare"},
    {"load_bg", "bg: prepare"},
    {"load_chara", "chara: prepare"},
    {"load_hud_os", "hud_*_setup: prepare"},
    {"load_hud_radar", "hud_radar_setup: prepare"},
    {"load_hud_status", "hud_status_setup: prepare"},
    {"load_hud_weapon", "hud_weapon_setup: prepare"},
    {"", "hud_option_setup: prepare"},
    {"load_light", "bg: prepare with a light"},
    {"load_particle", "particle, shooting_env, effect_breath: prepare"},
    {"load_pattern", "effect_tear, effect_fade, resolve: prepare with a pattern"},
    {"load_staffroll", "staffroll: prepare"},
    {"load_voice_info", "message: prepare, per voice"},
    {"CommandMessage", "message: start, update"},
    {"CommandMessageHide", "message_hide: start"},
    {"CommandMessageShow", "message_show: start"},
    {"CommandMessageSync", "message: start with isclear; message_sync: start, replayStart with nowait"},
    {"CommandMessageSyncWait", "message_sync: update"},
    {"CommandMessageReplay", "message: replayStart"},
    {"CommandMessageBox", "message_box: start, replayStart"},
    {"CommandMessageLayout", "message_layout: start, replayStart"},
    {"CommandMessageFrame", "message_frame: start, replayStart"},
    {"CommandMessageSpeed", "message_speed: start, replayStart"},
    {"CommandMovieSpeed", "movie_speed: start, replayStart"},
    {"", "no_property_begin: start, replayStart"},
    {"", "no_property_end: start, replayStart"},
    {"load_voice", "message: prepare, per voice"},
    {"load_se", "se_play: prepare"},
    {"CommandResolve", "resolve: update, replayStart"},
    {"CommandExecute", "scene commands: start (and replayStart where replayed)"},
    {"FindSeLoop", "seek: every se_play collected"},
    {"IsSePlaying", "se_play: start without overlay, update with block"},
    {"CommandSePlay", "se_play: start"},
    {"CommandSeStop", "se_play: start when playing; se_stop: start, replayStart"},
    {"CommandSeVolume", "se_volume: start, replayStart"},
    {"StopBgm", "bgm_play: start when not playing; stop_all_bgm, stop_all_sound: start, replayStart"},
    {"StopSe", "stop_all_se, stop_all_sound: start, replayStart"},
    {"StopVoice", "stop_all_sound: start, replayStart; stop_all_voice: start, update, replayStart"},
    {"CommandSyncDirection", "sync_direction: update"},
    {"CommandSyncMedia", "sync_media: start, update"},
    {"unload_voice", "message: finish, replayFinish, per voice"},
    {"unload_se", "se_play: finish, replayFinish"},
    {"CommandMessageWait", "message: update while waiting on its page"},
    {"IsVoicePlaying", ""},
    {"CommandVoicePlay", ""},
    {"CommandVoiceStop", ""},
    {"CommandVoiceVolume", ""},
    {"IsDirectionSynced", ""},
    {"CommandWait", "wait: start, update, replayStart"},
    {"CommandWaitableTimer", "waitable_timer: start without set_timer_accum_value, update"},
    {"CommandWaitUserInput", "wait_user_input: update"},
};

}  // namespace

// Returns a pointer to a string literal, which lives as long as the program and must not be freed
// or written to. For example, id 3 picks the fourth row and gives "PlayBgm".
const char* advHandlerName(int32_t id) {
  // The range is tested before the table is indexed, since the id is signed and -1 would otherwise
  // read ahead of the first row. Ids run from 0 to kCount - 1; kCount itself is already outside
  // and gets the fallback literal.
  return id >= 0 && id < adv_id::kCount ? kHandlers[id].name : "";
}

// Reads the same row as advHandlerName, so the two results for one id belong together: id 3 gives
// "bgm_play: start, replayStart". The range rule and the lifetime of the returned text are the
// same too.
const char* advHandlerRaisedBy(int32_t id) {
  return id >= 0 && id < adv_id::kCount ? kHandlers[id].raisedBy : "";
}

}  // namespace brisk::game
