#pragma once

#include <cstdint>

namespace brisk::game {

class ScenarioCommand;

// The handler ids a command raises on the engine's command map; the player registers one handler per
// id. Ids without a name below have no handler (12, 36, 53, 54).
namespace adv_id {
enum : int32_t {
  kCommandAutoplayBegin = 0,
  kCommandAutoplayEnd = 1,
  kIsBgmPlaying = 2,
  kPlayBgm = 3,
  kCommandBgmStop = 4,
  kCommandBgmVolume = 5,
  kCommandBranchItem = 6,
  kCommandBranchExec = 7,
  kCommandInitUserSelectHistory = 8,
  kLval = 9,
  kCommandBranchSelected = 10,
  kCommandBreakpoint = 11,
  kUnused12 = 12,
  kMarkLineRead = 13,
  kMarkLineUnread = 14,
  kIsLoadedAnimation = 15,
  kIsLoadedBg = 16,
  kIsLoadedChara = 17,
  kIsLoadedHudOs = 18,
  kIsLoadedHudRadar = 19,
  kIsLoadedHudStatus = 20,
  kIsLoadedHudWeapon = 21,
  kIsLoadedHudOption = 22,
  kIsLoadedLight = 23,
  kIsLoadedParticle = 24,
  kIsLoadedPattern = 25,
  kIsLoadedStaffroll = 26,
  kIsLoadedVoiceInfo = 27,
  kCommandJump = 28,
  kLoadAnimation = 29,
  kLoadBg = 30,
  kLoadChara = 31,
  kLoadHudOs = 32,
  kLoadHudRadar = 33,
  kLoadHudStatus = 34,
  kLoadHudWeapon = 35,
  kLoadHudOption = 36,  // raised, never registered
  kLoadLight = 37,
  kLoadParticle = 38,
  kLoadPattern = 39,
  kLoadStaffroll = 40,
  kLoadVoiceInfo = 41,
  kCommandMessage = 42,
  kCommandMessageHide = 43,
  kCommandMessageShow = 44,
  kCommandMessageSync = 45,
  kCommandMessageSyncWait = 46,
  kCommandMessageReplay = 47,
  kCommandMessageBox = 48,
  kCommandMessageLayout = 49,
  kCommandMessageFrame = 50,
  kCommandMessageSpeed = 51,
  kCommandMovieSpeed = 52,
  kNoPropertyBegin = 53,  // raised, never registered
  kNoPropertyEnd = 54,    // raised, never registered
  kLoadVoice = 55,
  kLoadSe = 56,
  kCommandResolve = 57,
  kCommandExecute = 58,
  kFindSeLoop = 59,
  kIsSePlaying = 60,
  kCommandSePlay = 61,
  kCommandSeStop = 62,
  kCommandSeVolume = 63,
  kStopBgm = 64,
  kStopSe = 65,
  kStopVoice = 66,
  kCommandSyncDirection = 67,
  kCommandSyncMedia = 68,
  kUnloadVoice = 69,
  kUnloadSe = 70,
  kCommandMessageWait = 71,
  kIsVoicePlaying = 72,
  kCommandVoicePlay = 73,
  kCommandVoiceStop = 74,
  kCommandVoiceVolume = 75,
  kIsDirectionSynced = 76,
  kCommandWait = 77,
  kCommandWaitableTimer = 78,
  kCommandWaitUserInput = 79,
  kCount = 80,
};
}  // namespace adv_id

// The handler name of an id ("CommandMessage", "is_loaded_bg", ...), "" for an id without a handler
// and for ids outside 0-79.
const char* advHandlerName(int32_t id);
// The commands and phases that raise an id, as "message: start, update"; "" when nothing raises it.
const char* advHandlerRaisedBy(int32_t id);

// Call records (AdvHandlerCall): one layout per id, on the raising code's stack for the call.
// Out fields start at the values given here; handlers answer only through them.
namespace adv_call {

struct Empty {};  // 1, 43, 44, 54, 58: the handler reads only the node

struct Name {  // 28, 29, 30, 32, 37-41, 55, 56, 69, 70
  const char* name = "";
};

struct NameQuery {  // 15, 16, 18, 23-27
  const char* name = "";
  bool ready = false;
};

struct Command {  // 0, 6, 8-11, 31, 33-36, 47-53, 67, 79
  ScenarioCommand* command = nullptr;
};

struct CommandQuery {  // 17, 19-22
  ScenarioCommand* command = nullptr;
  bool ready = false;
};

struct Timed {  // 77
  ScenarioCommand* command = nullptr;
  float startTime = 0.0f;
};

struct Flag {  // 68, 78
  ScenarioCommand* command = nullptr;
  bool flag = false;
};

struct Branch {  // 7
  ScenarioCommand* command = nullptr;
  int32_t replay = 0;
};

struct Presentation {  // 42
  ScenarioCommand* command = nullptr;
  bool finished = false;
  bool keepWaiting = true;
};

struct PresentationQuery {  // 71
  ScenarioCommand* command = nullptr;
  bool finished = false;
};

struct Sync {  // 45
  bool nowait = false;
};

struct SyncQuery {  // 46
  bool synced = false;
};

struct SoundQuery {  // 2, 60, 72
  const char* name = "";
  bool playing = false;
};

struct SoundPlay {  // 3 (command unset), 61
  const char* name = "";
  float start = 1.0f;
  float end = 1.0f;
  int32_t fadeTime = 0;
  int32_t startDelay = 0;
  ScenarioCommand* command = nullptr;
};

struct SoundStop {  // 4 (noFade unused), 62, 74
  const char* name = "";
  int32_t fadeTime = 0;
  bool noFade = false;
};

struct Volume {  // 5, 63, 75
  const char* name = "";
  int32_t time = 0;
  float start = 0.0f;
  float end = 0.0f;
};

struct StopAll {  // 64, 65 (stopped unused), 66
  int32_t fadeTime = 0;
  bool stopped = true;
};

struct Resolve {  // 57: only command and replay are read
  const void* reserved = nullptr;
  bool reservedFlag = false;
  int32_t kind = 3;
  ScenarioCommand* command = nullptr;
  bool replay = false;
};

struct SeLoop {  // 59
  const char* name = "";
  const bool* loop = nullptr;
};

}  // namespace adv_call

}  // namespace brisk::game
