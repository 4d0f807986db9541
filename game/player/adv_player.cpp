/*
 * Carries out script commands on the player's state and offers the services around them: graphics
 * handle release, logging, animation states, random numbers and copies of the script's values.
 * registerHandlers gives the script engine one member per command id. A handler gets the script
 * node and an untyped record whose layout depends on that id; depending on the command, it changes
 * the player, ends the command through its phase or sets an answer in the record. forgetNodes has
 * to run while a script's commands still exist, because it reads their script pointers.
 */
#include "game/player/adv_player.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "game/dataspec/adv_sound_specs.h"
#include "game/menus/player_support.h"
#include "platform/os/crt_rand.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/message_commands.h"
#include "game/script/scene_commands.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

// ---- zvk handle releases

void releaseZvkBuffer(zvkBufferData*& handle) {
  // Each of these release helpers takes the handle by reference and nulls it, so a second call on
  // the same variable does nothing.
  if (handle) zvkDestroyBuffer(handle);
  handle = nullptr;
}
void releaseZvkCommandBuffer(zvkCommandBufferData*& handle) {
  if (handle) zvkDestroyCommandBuffer(handle);
  handle = nullptr;
}
void releaseZvkDescriptorSet(zvkDescriptorSetData*& handle) {
  if (handle) zvkDestroyDescriptorSet(handle);
  handle = nullptr;
}
void releaseZvkPipeline(zvkPipelineData*& handle) {
  if (handle) zvkDestroyPipeline(handle);
  handle = nullptr;
}
void releaseZvkRenderPass(zvkRenderPassData*& handle) {
  if (handle) zvkDestroyRenderPass(handle);
  handle = nullptr;
}
void releaseZvkSampler(zvkSamplerData*& handle) {
  if (handle) zvkDestroySampler(handle);
  handle = nullptr;
}
void releaseZvkShader(zvkShaderData*& handle) {
  if (handle) zvkDestroyShader(handle);
  handle = nullptr;
}
void releaseZvkTexture(zvkTextureData*& handle) {
  if (handle) zvkDestroyTexture(handle);
  handle = nullptr;
}

void advLog(int32_t level, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 characters and the terminating zero.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  advLogWrite(level, buffer);
}

namespace {

AdvLogWriter& logWriter() {
  // Being local to the function, the writer is built on first use, so logging also works while
  // other static objects are being set up.
  static AdvLogWriter writer;
  return writer;
}

}  // namespace

void advLogWrite(int32_t level, const char* text) {
  // An empty writer counts as none, so setting one sends the text to the engine's log again.
  if (logWriter()) {
    logWriter()(level, text);
  } else {
    tovLogMessage(level, text);
  }
}

void setAdvLogWriter(AdvLogWriter writer) { logWriter() = std::move(writer); }

// ---- object

namespace {

tovInstanceData* installedInstance = nullptr;

}  // namespace

AdvPlayer::AdvPlayer() {
  for (auto* map : {&fileExistsCache}) map->rehash(8);
  fragmentShaders.rehash(8);
  pendingLoads.rehash(8);
  loadedImages.rehash(8);
  builtinImages.rehash(8);
  releaseList.rehash(8);
  bgmSounds.rehash(8);
  seSounds.rehash(8);
  voiceSounds.rehash(8);
}

AdvPlayer::~AdvPlayer() = default;

void AdvPlayer::setEngineInstance(tovInstanceData* instance) { installedInstance = instance; }

tovInstanceData* AdvPlayer::engineInstance() {
  // An installed instance wins over the application's own; the answer is null when there is
  // neither.
  if (installedInstance) return installedInstance;
  tov::Instance* application = getEngineInstance();
  return application ? application->handle() : nullptr;
}

AdvRouteRedirect& AdvPlayer::routeRedirect() {
  // One object for the whole process, shared by all players.
  static AdvRouteRedirect settings;
  return settings;
}

std::function<AdvLaneResolver*(AdvPlayer*)>& AdvPlayer::laneResolverFactory() {
  static std::function<AdvLaneResolver*(AdvPlayer*)> factory;
  return factory;
}

// A null script stands for every script: all animation states go, and the lanes are reset if they
// hold any command. The current message, the restored page and the open batch are dropped
// whichever script is named.
void AdvPlayer::forgetNodes(const ScenarioScript* script) {
  currentMessage = nullptr;
  restoredPage = nullptr;
  laneBatch.clear();
  // The animations named for the script's commands go with it: a command made later at the same
  // address must not find their play states.
  forgetAnimationStates(script);
  if (!laneResolver) return;
  // The lanes keep their commands until reset; the scene they draw goes with the script it came from.
  std::set<ScenarioCommand*> held;
  laneResolver->collectCommands(held);
  const bool holdsScript = std::any_of(held.begin(), held.end(), [script](const ScenarioCommand* command) {
    return !script || command->script == script;
  });
  // Lanes that hold nothing of this script go on undisturbed.
  if (!holdsScript) return;
  laneResolver->reset();
  // The target and the option are set after the reset, so they hold whatever the reset does to
  // them.
  laneResolver->setTarget(renderTarget);
  laneResolver->setFit16x9(laneOption);
}

// ---- registration

void AdvPlayer::registerHandlers() {
  using Member = void (AdvPlayer::*)(ScenarioCommand*, void*);
  // The position in this table is the command id, so the entries must keep the order of the ids:
  // id 3 runs PlayBgm, for example. A null entry, such as id 12, keeps its place so that later
  // ones do not shift, and gets no handler here.
  static constexpr Member kMembers[adv_id::kCount] = {
      &AdvPlayer::CommandAutoplayBegin,
      &AdvPlayer::CommandAutoplayEnd,
      &AdvPlayer::IsBgmPlaying,
      &AdvPlayer::PlayBgm,
      &AdvPlayer::CommandBgmStop,
      &AdvPlayer::CommandBgmVolume,
      &AdvPlayer::CommandBranchItem,
      &AdvPlayer::CommandBranchExec,
      &AdvPlayer::CommandInitUserSelectHistory,
      &AdvPlayer::lval,
      &AdvPlayer::CommandBranchSelected,
      &AdvPlayer::CommandBreakpoint,
      nullptr,
      &AdvPlayer::MarkLineRead,
      &AdvPlayer::MarkLineUnread,
      &AdvPlayer::is_loaded_animation,
      &AdvPlayer::is_loaded_bg,
      &AdvPlayer::is_loaded_chara,
      &AdvPlayer::is_loaded_hud_os,
      &AdvPlayer::is_loaded_hud_radar,
      &AdvPlayer::is_loaded_hud_status,
      &AdvPlayer::is_loaded_hud_weapon,
      &AdvPlayer::is_loaded_hud_option,
      &AdvPlayer::is_loaded_light,
      &AdvPlayer::is_loaded_particle,
      &AdvPlayer::is_loaded_pattern,
      &AdvPlayer::is_loaded_staffroll,
      &AdvPlayer::is_loaded_voice_info,
      &AdvPlayer::CommandJump,
      &AdvPlayer::load_animation,
      &AdvPlayer::load_bg,
      &AdvPlayer::load_chara,
      &AdvPlayer::load_hud_os,
      &AdvPlayer::load_hud_radar,
      &AdvPlayer::load_hud_status,
      &AdvPlayer::load_hud_weapon,
      nullptr,
      &AdvPlayer::load_light,
      &AdvPlayer::load_particle,
      &AdvPlayer::load_pattern,
      &AdvPlayer::load_staffroll,
      &AdvPlayer::load_voice_info,
      &AdvPlayer::CommandMessage,
      &AdvPlayer::CommandMessageHide,
      &AdvPlayer::CommandMessageShow,
      &AdvPlayer::CommandMessageSync,
      &AdvPlayer::CommandMessageSyncWait,
      &AdvPlayer::CommandMessageReplay,
      &AdvPlayer::CommandMessageBox,
      &AdvPlayer::CommandMessageLayout,
      &AdvPlayer::CommandMessageFrame,
      &AdvPlayer::CommandMessageSpeed,
      &AdvPlayer::CommandMovieSpeed,
      nullptr,
      nullptr,
      &AdvPlayer::load_voice,
      &AdvPlayer::load_se,
      &AdvPlayer::CommandResolve,
      &AdvPlayer::CommandExecute,
      &AdvPlayer::FindSeLoop,
      &AdvPlayer::IsSePlaying,
      &AdvPlayer::CommandSePlay,
      &AdvPlayer::CommandSeStop,
      &AdvPlayer::CommandSeVolume,
      &AdvPlayer::StopBgm,
      &AdvPlayer::StopSe,
      &AdvPlayer::StopVoice,
      &AdvPlayer::CommandSyncDirection,
      &AdvPlayer::CommandSyncMedia,
      &AdvPlayer::unload_voice,
      &AdvPlayer::unload_se,
      &AdvPlayer::CommandMessageWait,
      &AdvPlayer::IsVoicePlaying,
      &AdvPlayer::CommandVoicePlay,
      &AdvPlayer::CommandVoiceStop,
      &AdvPlayer::CommandVoiceVolume,
      &AdvPlayer::IsDirectionSynced,
      &AdvPlayer::CommandWait,
      &AdvPlayer::CommandWaitableTimer,
      &AdvPlayer::CommandWaitUserInput,
  };
  // The script engine has to be set before this call, or nothing is registered.
  if (!scriptEngine) return;
  for (int32_t id = 0; id < adv_id::kCount; ++id) {
    const Member member = kMembers[id];
    if (!member) continue;
    // The handler holds a bare pointer to this player, so it must not be called once the player is
    // gone.
    scriptEngine->setHandler(id, [this, member](ScenarioCommand* node, void* record) { (this->*member)(node, record); });
  }
}

// ---- the small handlers

namespace {

void endCommand(ScenarioCommand* node) {
  // Ending a command only moves its phase on; the command itself stays where it is.
  if (node) node->phase = ScenarioCommand::kFinishing;
}

ScenarioCommand* recordCommand(ScenarioCommand* node, void* record) {
  // The cast is unchecked, so this may only be used for ids whose record has the command layout.
  // The record's command comes first, and the node serves when the record or its command is null.
  auto* call = static_cast<adv_call::Command*>(record);
  return call && call->command ? call->command : node;
}

}  // namespace

void AdvPlayer::CommandAutoplayBegin(ScenarioCommand* node, void* record) {
  auto* command = dynamic_cast<AutoplayBeginCommand*>(recordCommand(node, record));
  playbackState = kAdvPlaybackScriptAuto;
  // A command of another type gives null here, and autoplay then waits for input.
  autoWaitsForInput = command ? command->input : true;
  timerActive = false;
  if (scriptEngine) scriptEngine->setRecordPosition(false);
}

void AdvPlayer::CommandAutoplayEnd(ScenarioCommand*, void*) {
  playbackState = kAdvPlaybackNormal;
  // Recording of the position comes back only when no timer is running; CommandAutoplayBegin had
  // switched it off.
  if (scriptEngine) scriptEngine->setRecordPosition(!timerActive);
}

void AdvPlayer::CommandBranchExec(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::Branch*>(record);
  branchChosen = true;
  // On a replay the branch ends at once: the choice mark set above is taken back and the gathered
  // records go. Otherwise the command is not ended here.
  if (call && call->replay) {
    endCommand(call->command ? call->command : node);
    branchChosen = false;
    branchRecords.clear();
  }
}

void AdvPlayer::CommandInitUserSelectHistory(ScenarioCommand* node, void* record) {
  if (scriptEngine) {
    // Position 0 means that the name has to start with the prefix: "BranchDB/x" is erased,
    // "MyBranchDB/x" stays.
    scriptEngine->eraseVariablesIf(
        [](const std::string& name, const std::string&) { return name.find("BranchDB/") == 0; });
  }
  endCommand(recordCommand(node, record));
}

void AdvPlayer::CommandBreakpoint(ScenarioCommand* node, void* record) {
  ScenarioCommand* command = recordCommand(node, record);
  breakpointText = command ? command->note : std::string();
  // Ends the input lock, so a later CommandWaitUserInput need not wait for it to run out.
  inputLockTime = 0.0f;
  endCommand(command);
}

void AdvPlayer::MarkLineRead(ScenarioCommand*, void*) { lineAlreadyRead = true; }
void AdvPlayer::MarkLineUnread(ScenarioCommand*, void*) { lineAlreadyRead = false; }

// Ready is answered at once, whatever name the record asks for; the two queries below do the same.
// The record must not be null.
void AdvPlayer::is_loaded_animation(ScenarioCommand*, void* record) {
  static_cast<adv_call::NameQuery*>(record)->ready = true;
}
void AdvPlayer::is_loaded_light(ScenarioCommand*, void* record) {
  static_cast<adv_call::NameQuery*>(record)->ready = true;
}
void AdvPlayer::is_loaded_voice_info(ScenarioCommand*, void* record) {
  static_cast<adv_call::NameQuery*>(record)->ready = true;
}

void AdvPlayer::is_loaded_hud_option(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::CommandQuery*>(record);
  ScenarioCommand* command = call->command ? call->command : node;
  std::string os;
  if (command) command->read("os", os);
  findHudOs(command, os, nullptr);
  // The answer is ready whatever findHudOs returned.
  call->ready = true;
}

void AdvPlayer::CommandJump(ScenarioCommand* node, void* record) {
  const char* name = static_cast<adv_call::Name*>(record)->name;
  // The jump is only noted here, with the file and line it came from. A null name becomes an empty
  // string, and without a node the line is 0.
  jumpTarget = name ? name : "";
  jumpFile = node != nullptr && node->script != nullptr ? scriptFile(node->script->name) : std::string();
  jumpLine = node != nullptr ? node->line : 0;
}

void AdvPlayer::CommandMessageHide(ScenarioCommand*, void*) {
  if (messageListener) messageListener->reset(this);
  messageWindowVisible = false;
  // Records that the script hid the window, apart from whether it is visible; CommandMessageShow
  // resets both.
  messageWindowHiddenByScript = true;
}

void AdvPlayer::CommandMessageShow(ScenarioCommand*, void*) {
  messageWindowVisible = true;
  messageWindowHiddenByScript = false;
}

void AdvPlayer::CommandMessageSyncWait(ScenarioCommand* node, void* record) {
  // The waits are stepped first, so one that ends in this call is answered in this call. synced is
  // only ever set to true, so the caller has to start it as false.
  stepMessageWaits(node);
  if (messageState == 0) static_cast<adv_call::SyncQuery*>(record)->synced = true;
}

void AdvPlayer::CommandMessageLayout(ScenarioCommand* node, void* record) {
  // A command of another type leaves the layout as it was.
  if (auto* command = dynamic_cast<MessageLayoutCommand*>(recordCommand(node, record))) messageLayout = command->mode;
}

void AdvPlayer::CommandMessageFrame(ScenarioCommand*, void*) {}

void AdvPlayer::CommandMessageSpeed(ScenarioCommand* node, void* record) {
  auto* command = dynamic_cast<MessageSpeedCommand*>(recordCommand(node, record));
  // A tick time of 0 keeps the current speed.
  if (command && command->ticktime != 0) messageSpeedMs = command->ticktime;
}

void AdvPlayer::CommandSyncDirection(ScenarioCommand* node, void* record) {
  if (laneResolver && laneResolver->isFinished()) endCommand(recordCommand(node, record));
}

void AdvPlayer::CommandMessageWait(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::PresentationQuery*>(record);
  ScenarioCommand* command = call->command ? call->command : node;
  // Has to come first, because the messageState test at the end should see the state after this
  // step.
  stepMessage(command);
  auto* message = dynamic_cast<MessageCommand*>(command);
  // A message that does not wait finishes at once unless the listener objects, and the listener is
  // asked with the lock already set. If it objects while messageState is 2, lock and finish are
  // both taken back; with messageState 0 the last line finishes the command all the same.
  if (message && !message->wait) {
    messageLocked = true;
    call->finished = true;
    if (messageListener && !messageListener->canFinishWithoutWait(this)) {
      messageLocked = false;
      call->finished = false;
    }
  }
  if (messageState == 0) call->finished = true;
}

// Without a lane resolver there is no direction to wait for, so the answer is finished.
void AdvPlayer::IsDirectionSynced(ScenarioCommand*, void* record) {
  // (command, synced): the layout of the presentation query.
  static_cast<adv_call::PresentationQuery*>(record)->finished = !laneResolver || laneResolver->isFinished();
}

void AdvPlayer::CommandWaitUserInput(ScenarioCommand* node, void* record) {
  // While the lock time runs, isUserAdvance is not even asked.
  if (inputLockTime <= 0.0f && isUserAdvance()) endCommand(recordCommand(node, record));
}

void AdvPlayer::countMessageFrame() { ++framesInMessage; }

// ---- small operations

void AdvPlayer::beginHold() {
  // Holds nest, and only the outermost pair calls the hooks: after two beginHold calls, the first
  // endHold is silent and the second one calls the end hook. Each endHold needs its beginHold; an
  // extra one would leave the depth at -1, and the next beginHold would call no hook.
  if (holdDepth++ == 0 && holdBeginHook) holdBeginHook();
}

void AdvPlayer::endHold() {
  if (--holdDepth == 0 && holdEndHook) holdEndHook();
}

std::string AdvPlayer::registerAnimationState(const ScenarioCommand* command) {
  char name[16];
  const uint32_t serial = animationStateCounter++;
  // Serial 7 gives "a000007". Six digits are the minimum, not a limit, and even the largest 32-bit
  // serial fits the buffer.
  std::snprintf(name, sizeof name, "a%06u", serial);
  animationStates[name] = AdvAnimationState{command, AdvAnimState{}, serial};
  return name;
}

AdvAnimationState* AdvPlayer::getAnimationState(const std::string& name) {
  auto it = animationStates.find(name);
  // The pointer leads into the table, so it must not be kept past forgetAnimationStates, which may
  // erase the entry.
  return it == animationStates.end() ? nullptr : &it->second;
}

void AdvPlayer::forgetAnimationStates(const ScenarioScript* script) {
  std::erase_if(animationStates, [script](const auto& entry) {
    // States without a command go with any script. The others are matched through their command,
    // which therefore must still exist.
    return !script || !entry.second.command || entry.second.command->script == script;
  });
}

float AdvPlayer::scriptTime() const { return scriptEngine ? scriptEngine->getTime() : 0.0f; }

std::shared_ptr<AdvAnimation> AdvPlayer::findAnimation(const std::string& name) const {
  return scriptEngine ? scriptEngine->findAnimation(name) : nullptr;
}

AdvAnimState* AdvPlayer::findAnimationState(const AnimationCommand* command) {
  // A command the script runs again is named again; objects that start it from then on start afresh.
  AdvAnimationState* latest = nullptr;
  for (auto& [name, state] : animationStates) {
    // The highest serial wins, not the place in the table: if one command was named as a000003 and
    // later as a000009, the play state of a000009 is returned. A null command finds nothing.
    if (command && state.command == command && (!latest || state.serial > latest->serial)) latest = &state;
  }
  return latest ? &latest->play : nullptr;
}

const std::string& AdvPlayer::lastNoteText() const {
  // Static, so the returned reference stays valid when there is no script engine.
  static const std::string kEmpty;
  return scriptEngine ? scriptEngine->lastNote : kEmpty;
}

// A draw of 24576 gives 0.75 here, 0.25 from randomHalf and 0.5 from randomSigned.
float AdvPlayer::randomUnit() const { return static_cast<float>(platform::os::crtRand()) / 32768.0f; }
float AdvPlayer::randomHalf() const { return randomUnit() - 0.5f; }
float AdvPlayer::randomSigned() const { return (randomUnit() - 0.5f) * 2.0f; }

float AdvPlayer::randomInRange() {
  // This draws from the player's own generator, not from crtRand, and gives 0 until both the
  // generator and its range are set.
  if (!random || !randomRange) return 0.0f;
  return (*randomRange)(*random);
}

const std::vector<uint8_t>* AdvPlayer::findLipSync(const std::string& voiceName) const {
  if (!scriptEngine) return nullptr;
  const std::shared_ptr<AdvVoiceInfo> info = scriptEngine->findVoiceInfo(voiceName);
  // The engine's table keeps the record while the script engine lives.
  return info && !info->volumeHints.empty() ? &info->volumeHints : nullptr;
}

AdvValueStore AdvPlayer::getScriptValues() const {
  AdvValueStore values;
  if (scriptEngine) scriptEngine->copyValues(values);
  // The engine keeps the position of play among the system values; a play-data document carries
  // only the play part, so the position goes with the play values too.
  for (const char* key : kPositionValues) {
    const auto found = values.systemValues.find(key);
    // A play value already stored under the same key is replaced by the system one.
    if (found != values.systemValues.end()) values.playValues[key] = found->second;
  }
  return values;
}

AdvValueStore AdvPlayer::getPlayValues() const {
  AdvValueStore values;
  if (!scriptEngine) return values;
  // Only play values and call arguments are copied, and the system values of the result stay
  // empty. The position is therefore read from the engine's own table below.
  values.playValues = scriptEngine->values.playValues;
  values.callArguments = scriptEngine->values.callArguments;
  for (const char* key : kPositionValues) {
    const auto found = scriptEngine->values.systemValues.find(key);
    if (found != scriptEngine->values.systemValues.end()) values.playValues[key] = found->second;
  }
  return values;
}

// The configuration belongs to the script engine, so the pointer must not outlive it.
AdvGameConfig* AdvPlayer::getGameConfig() const { return scriptEngine ? &scriptEngine->getConfig() : nullptr; }

bool AdvPlayer::isInputAllowed() const { return scriptEngine && scriptEngine->isInputAllowed(); }

bool AdvPlayer::checkInputAllowed() {
  const bool allowed = isInputAllowed();
  // More than a query: a yes also sets inputRaw, while a no leaves it as it was. isInputAllowed
  // asks without this effect.
  if (allowed) inputRaw = true;
  return allowed;
}

bool AdvPlayer::isPositionRecording() const { return scriptEngine && scriptEngine->isRecordingPosition(); }

// A player without a script engine counts as ended, as does an engine with no current command.
bool AdvPlayer::isScriptEnded() const { return !scriptEngine || !scriptEngine->getCurrent(); }

}  // namespace brisk::game
