#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/player/adv_counted.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_lane_resolver.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/script/adv_definitions.h"
#include "game/script/adv_value_store.h"
#include "zu/zvk/zvk.h"

struct zvkBufferData;
struct zvkCommandBufferData;
struct zvkDescriptorSetData;
struct zvkPipelineData;
struct zvkRenderPassData;
struct zvkSamplerData;
struct zvkShaderData;
struct zvkTextureData;
struct tovInstanceData;
struct tovHandleData;

namespace mk::sound {
class SoundObject;
}

namespace brisk::game {

class AdvScriptEngine;
class ScenarioCommand;
class CharaCommand;
class ResolveCommand;
struct ScenarioScript;

// Playback states.
enum AdvPlayback : int32_t {
  kAdvPlaybackNormal = 0,
  kAdvPlaybackAuto = 1,
  kAdvPlaybackScriptAuto = 2,
  kAdvPlaybackSkip = 3,
  kAdvPlaybackReadSkip = 4,
};

// The message window's side of message progression.
class AdvMessageListener {
 public:
  virtual ~AdvMessageListener() = default;
  virtual void reset(class AdvPlayer* player) = 0;
  virtual void setWait(bool wait) = 0;
  virtual bool isHoldingInput(ScenarioCommand* message) = 0;
  virtual void replayDone() = 0;
  virtual bool canFinishWithoutWait(AdvPlayer* player) = 0;
  virtual void onAdvance(AdvPlayer* player) = 0;
  virtual void replayShown(AdvPlayer* player) = 0;
};

struct AdvBranchRecord {
  std::string text;
  std::string value;
};

// One past message line as the backlog screen reads it.
struct AdvBacklogRecord {
  std::string scriptName;
  int32_t lineNumber = -1;
  std::string speaker;
  std::string text;
  std::vector<std::string> voices;  // the line's voice path, when it has a voice
};

// One display line of the message window: its two style colours (0-255 a channel), the speaker, the
// text shown, its ruby and its source text after the hooks, and the message it comes from.
struct AdvMessageLine {
  std::array<float, 4> colour{};
  std::array<float, 4> colour2{};
  std::string speaker;
  std::string text;
  std::string ruby;
  std::string source;
  bool wait = true;
  ScenarioCommand* message = nullptr;
};

struct AdvSoundEntry {
  std::string mouthTarget;
  std::vector<std::string> extraSpeakers;
  int32_t targetKind = 0;
  int64_t startTicks = 0;
  std::shared_ptr<mk::sound::SoundObject> sound;
  bool started = false;
  float volume = 1.0f;
};

// A sound effect waiting for its start delay (ms), with the loop flag its play found.
struct AdvDelayedSound {
  int32_t elapsedMs = 0;
  int32_t dueMs = 0;
  std::string name;
  float start = 1.0f;
  float end = 1.0f;
  int32_t fadeTime = 0;
  ScenarioCommand* command = nullptr;
  bool loop = false;
};

// What a message hands the voice play: the voice, who speaks it and whose mouth moves.
struct AdvVoicePlay {
  std::string name;
  bool noMouthMove = false;
  std::string speaker;
  std::vector<std::string> extraSpeakers;
  std::string speakerImplementation;
  std::string acsTarget;
  int32_t fadeTime = 0;
};

// An image on its way in: its description, the files still to issue (a numbered sequence gives
// several) and the engine loads issued so far, whose references it holds until an image source
// takes them over.
struct AdvPendingLoad {
  AdvPendingLoad() = default;
  AdvPendingLoad(const AdvPendingLoad&) = delete;
  AdvPendingLoad& operator=(const AdvPendingLoad&) = delete;
  AdvPendingLoad(AdvPendingLoad&& other) noexcept;
  AdvPendingLoad& operator=(AdvPendingLoad&& other) noexcept;
  ~AdvPendingLoad();

  bool movie = false;
  std::shared_ptr<AdvSpriteParams> description;
  std::deque<std::string> toIssue;
  std::vector<tovHandleData*> handles;
};

// An image path cut at its last '!' and last '.': the extension (from the '.'), the variant (from
// the '!') and the base before them; all empty when the path has neither.
struct AdvImageNameParts {
  std::string extension;
  std::string variant;
  std::string base;
};
AdvImageNameParts splitImageName(const std::string& path);
// The debug overlay's memory peak: "最大 <MiB>MB in <script file name> <line>".
std::string memoryPeakLabel(uint64_t bytes, const std::string& scriptPath, int32_t line);

void releaseZvkBuffer(zvkBufferData*& handle);
void releaseZvkCommandBuffer(zvkCommandBufferData*& handle);
void releaseZvkDescriptorSet(zvkDescriptorSetData*& handle);
void releaseZvkPipeline(zvkPipelineData*& handle);
void releaseZvkRenderPass(zvkRenderPassData*& handle);
void releaseZvkSampler(zvkSamplerData*& handle);
void releaseZvkShader(zvkShaderData*& handle);
void releaseZvkTexture(zvkTextureData*& handle);

// The scene's camera as the character drawer keeps it; character images read its depth and
// projection distance.
struct AdvCameraState {
  float depth = 0.0f;
  float projectionDistance = 720.0f;
};

// Route redirect of the opening script: program settings, empty by default (an empty opening path
// redirects nothing).
struct AdvRouteRedirect {
  std::string openingScript;
  std::string replacementScript;
  std::string firstFlag;
  std::string secondFlag;
};

// Where play could not go on: the script file (the path read), its line (0 when the whole file is at
// fault) and why.
struct AdvScenarioFault {
  std::string file;
  int32_t line = 0;
  std::string reason;
};

// Owned zvk handles, destroyed (when held) on destruction and on replacement.
using AdvShader = zvk::UniqueHandle<zvkShaderData, zvkDestroyShader>;
using AdvTexture = zvk::UniqueHandle<zvkTextureData, zvkDestroyTexture>;
using AdvCommandBuffer = zvk::UniqueHandle<zvkCommandBufferData, zvkDestroyCommandBuffer>;
using AdvRenderPass = zvk::UniqueHandle<zvkRenderPassData, zvkDestroyRenderPass>;

// Path helpers; both '/' and '\' separate.
std::string parentDirectory(const std::string& path);
std::string fileExtension(const std::string& path);
std::string replaceExtension(const std::string& path, const std::string& extension);
// A resource or script name a script may name: relative, no ".." component, no '\' and no NUL.
bool isSafeResourceName(const std::string& name);

// The adventure player: owns one scenario script engine, receives every command through the
// handlers it registers, and keeps the run-time state of a running scenario. It is the host of the
// scenes' animations: the script clock, the loaded animation data and the animations' play states.
class AdvPlayer : public AdvAnimationHost {
 public:
  using Hook = std::function<void()>;
  using TextMap = std::function<std::string(const std::string&)>;

  AdvPlayer();
  ~AdvPlayer();
  AdvPlayer(const AdvPlayer&) = delete;
  AdvPlayer& operator=(const AdvPlayer&) = delete;

  // ---- initialisation
  void initialize();
  void registerHandlers();
  bool areBuiltinImagesReady();
  // The engine instance the player loads through and draws with (the application's; tests set their own).
  static void setEngineInstance(tovInstanceData* instance);
  static tovInstanceData* engineInstance();
  static AdvRouteRedirect& routeRedirect();
  // Directory listing: sorted names, without those beginning with ".".
  static std::vector<std::string> listDirectory(const std::string& folder);

  // ---- paths
  std::string specPath(const std::string& rel) const { return specRoot + rel; }
  std::string absoluteSpecPath(const std::string& rel) const { return absoluteSpecRoot + rel; }
  std::string systemPath(const std::string& rel) const { return systemRoot + rel; }
  std::string toSpecRelative(const std::string& path) const;
  static std::string absolutePath(const std::string& path);
  static std::string readFileText(const std::string& path);
  static std::string readAbsoluteFileText(const std::string& path);
  bool resolveLocalizedPath(std::string& path, bool bypassCache);
  bool resolveFile(std::string& path, bool bypassCache);

  std::string buildAnimationPath(ScenarioCommand* command, const std::string& name) const;
  std::string buildBackgroundPath(ScenarioCommand* command, const std::string& name);
  std::string buildBackgroundPath(ScenarioCommand* command);
  std::string buildBgmPath(ScenarioCommand* command, const std::string& name) const;
  std::string buildCharaPath(CharaCommand* command, const std::string& name, const AdvCameraState* camera);
  std::string buildHudImagePath(ScenarioCommand* command, const std::string& name) const;
  std::string buildHudLayoutPath(ScenarioCommand* command) const;
  std::string buildLightPath(ScenarioCommand* command, const std::string& name) const;
  std::string buildModelPath(ScenarioCommand* command, const std::string& name) const;
  std::string buildParticlePath(ScenarioCommand* command, const std::string& name) const;
  std::string buildPatternPath(ScenarioCommand* command, const std::string& name) const;
  std::string buildSePath(ScenarioCommand* command, const std::string& name) const;
  std::string buildStaffrollPath(ScenarioCommand* command, const std::string& name) const;
  std::string buildStaffrollImagePath(ScenarioCommand* command, const std::string& name) const;
  std::string buildVoicePath(ScenarioCommand* command, const std::string& name) const;
  std::string buildVoiceInfoPath(ScenarioCommand* command, const std::string& name) const;

  std::shared_ptr<mk::sound::SoundObject> createBgm(const std::string& path);
  std::shared_ptr<mk::sound::SoundObject> createSe(const std::string& path);
  std::shared_ptr<mk::sound::SoundObject> createVoice(const std::string& path, bool alternateCategory);

  std::shared_ptr<AdvSpriteParams> findImageDescription(const std::string& name) const;
  std::shared_ptr<AdvSpriteParams> loadImageDescription(const std::string& path);
  std::shared_ptr<AdvStaffrollSpec> findStaffroll(ScenarioCommand* command, const std::string& name) const;
  std::shared_ptr<AdvStaffrollSpec> loadStaffroll(const std::string& path);
  // The HUD description of the command's data folder: loadHud reads it on first use; the finders only
  // look up (a null hud: the command's own) and log what they miss at level 400. An empty armor name
  // is none without a line.
  std::shared_ptr<AdvHudSpec> loadHud(const std::string& path);
  std::shared_ptr<AdvHudSpec> findHud(ScenarioCommand* command);
  const AdvHudOs* findHudOs(ScenarioCommand* command, const std::string& name, const AdvHudSpec* hud);
  const AdvHudStatus* findHudStatus(ScenarioCommand* command, const std::string& name, const AdvHudSpec* hud);
  const AdvHudArmor* findHudArmor(ScenarioCommand* command, const std::string& name, const AdvHudSpec* hud);
  const AdvHudWeapon* findHudWeapon(ScenarioCommand* command, const std::string& osName, const std::string& weaponName,
                                    const AdvHudSpec* hud);

  zvkShaderData* loadShader(const std::string& path, int stage);
  zvkShaderData* findFragmentShader(int32_t id);
  AdvImageSource* findImageSource(const std::string& name, bool background);
  AdvImageSource* getErrorImage(bool background);
  zvkTextureData* getErrorTexture(bool background);
  zvkTextureData* getWhiteTexture();

  // ---- scripts
  bool loadScript(const std::string& absolutePath, bool start);
  bool loadScriptRelative(const std::string& relativePath, bool start);
  std::shared_ptr<ScenarioCommand> openScript(const std::string& path);
  bool openScriptRelative(const std::string& relativePath);
  bool jumpToScene(const std::string& name);
  bool startAtLabel(const std::string& name);
  void reloadScript();
  void restartAtCurrent();
  void setSaveData(const AdvValueStore& snapshot);
  void applySystemData(const AdvValueStore& snapshot);
  void setPositionAnchor(ScenarioCommand* node);
  // The key-wait stop the message window's reveal stands at (-1 and null: none): the engine records
  // that message as the position of play while the reader waits there.
  void setKeyWaitNode(int32_t position, ScenarioCommand* command);
  std::string getCurrentScriptPath() const;
  // The first failure that ended this play, if one did: a script that could not be read or parsed
  // where play was to start, resume or go on, or a jump to a label no script holds. The scenario then
  // ends as if it had run out.
  const std::optional<AdvScenarioFault>& scenarioFault() const { return scenarioFault_; }
  void requestStop();
  // The reader's scene skip: the music, effects and voices stop and the scene ends at the next update.
  void skipScene() { requestStop(); }

  // ---- frames
  bool update(float dt);
  void draw();
  void setRenderTarget(zvkTextureData* texture);
  void createSharedTextures(float width, float height);
  void clearScene(bool stopBgm);
  void clearResources();
  void resetMessageState();
  void recordCommands(const char* label, const std::function<void(zvkCommandBufferData*)>& recorder);
  void waitForFrame();
  void drawDebugOverlay();
  void beginHold();
  void endHold();
  void finalize();
  void setHwSpecGen(int32_t value) { hwSpecGeneration = value; }
  void stopVoices(float seconds);
  // Stops every sound effect and voice at once, and every BGM too when asked.
  void stopSounds(bool bgm);
  // Lane flush: hands the batch over and runs the lanes until they are idle (at most 100 rounds).
  void flushLanes();

  zvkTextureData* getScreenTexture() const { return renderTarget; }
  // Work texture 0 (A) or 1 (B), the screen's size; null for another index.
  zvkTextureData* getWorkTexture(int index) const {
    return index == 0 || index == 1 ? workRenderTextures[static_cast<size_t>(index)].get() : nullptr;
  }
  int32_t getScreenWidth() const;
  int32_t getScreenHeight() const;
  // The engine's values; the position of play (a system value) is also given as a play value.
  AdvValueStore getScriptValues() const;
  // The play part of the values alone (play values, call arguments and the position of play), what a
  // play-data document holds, without copying the read lines and system values.
  AdvValueStore getPlayValues() const;
  static constexpr const char* kPositionValues[] = {"__script_path__", "__script_pos__"};
  AdvGameConfig* getGameConfig() const;
  bool isInputAllowed() const;
  bool checkInputAllowed();
  bool isPositionRecording() const;
  bool isScriptEnded() const;
  // Keeps the animation of the command, its play state new, under a new name ("a%06u", never used
  // before) and returns the name.
  std::string registerAnimationState(const ScenarioCommand* command);
  // The animation kept under that name, or none.
  AdvAnimationState* getAnimationState(const std::string& name);
  // Forgets the animations whose commands belong to the script (every one without a script).
  void forgetAnimationStates(const ScenarioScript* script);

  // ---- the animations' host
  // The script clock (seconds); an animation moves on only in a frame in which it moved.
  float scriptTime() const override;
  std::shared_ptr<AdvAnimation> findAnimation(const std::string& name) const override;
  // The play state of the animation command: that of the animation last named for it, or none.
  AdvAnimState* findAnimationState(const AnimationCommand* command) override;
  const std::string& lastNoteText() const;

  float randomUnit() const;
  float randomHalf() const;
  float randomSigned() const;
  // Uniform in [-1, 1) from the player's Mersenne twister (0 before initialisation).
  float randomInRange();
  float randomRangeHalf() { return randomInRange() * 0.5f; }
  float randomRangeUnit() { return (randomInRange() + 1.0f) * 0.5f; }

  // ---- handlers (ids of the engine's command map)
  void CommandAutoplayBegin(ScenarioCommand* node, void* record);
  void CommandAutoplayEnd(ScenarioCommand* node, void* record);
  void IsBgmPlaying(ScenarioCommand* node, void* record);
  void PlayBgm(ScenarioCommand* node, void* record);
  void CommandBgmStop(ScenarioCommand* node, void* record);
  void CommandBgmVolume(ScenarioCommand* node, void* record);
  void CommandBranchItem(ScenarioCommand* node, void* record);
  void CommandBranchExec(ScenarioCommand* node, void* record);
  void CommandInitUserSelectHistory(ScenarioCommand* node, void* record);
  void lval(ScenarioCommand* node, void* record);
  void CommandBranchSelected(ScenarioCommand* node, void* record);
  void CommandBreakpoint(ScenarioCommand* node, void* record);
  void MarkLineRead(ScenarioCommand* node, void* record);
  void MarkLineUnread(ScenarioCommand* node, void* record);
  void is_loaded_animation(ScenarioCommand* node, void* record);
  void is_loaded_bg(ScenarioCommand* node, void* record);
  void is_loaded_chara(ScenarioCommand* node, void* record);
  void is_loaded_hud_os(ScenarioCommand* node, void* record);
  void is_loaded_hud_radar(ScenarioCommand* node, void* record);
  void is_loaded_hud_status(ScenarioCommand* node, void* record);
  void is_loaded_hud_weapon(ScenarioCommand* node, void* record);
  void is_loaded_hud_option(ScenarioCommand* node, void* record);
  void is_loaded_light(ScenarioCommand* node, void* record);
  void is_loaded_particle(ScenarioCommand* node, void* record);
  void is_loaded_pattern(ScenarioCommand* node, void* record);
  void is_loaded_staffroll(ScenarioCommand* node, void* record);
  void is_loaded_voice_info(ScenarioCommand* node, void* record);
  void CommandJump(ScenarioCommand* node, void* record);
  void load_animation(ScenarioCommand* node, void* record);
  void load_bg(ScenarioCommand* node, void* record);
  void load_chara(ScenarioCommand* node, void* record);
  void load_hud_os(ScenarioCommand* node, void* record);
  void load_hud_radar(ScenarioCommand* node, void* record);
  void load_hud_status(ScenarioCommand* node, void* record);
  void load_hud_weapon(ScenarioCommand* node, void* record);
  void load_light(ScenarioCommand* node, void* record);
  void load_particle(ScenarioCommand* node, void* record);
  void load_pattern(ScenarioCommand* node, void* record);
  void load_staffroll(ScenarioCommand* node, void* record);
  void load_voice_info(ScenarioCommand* node, void* record);
  void CommandMessage(ScenarioCommand* node, void* record);
  void CommandMessageHide(ScenarioCommand* node, void* record);
  void CommandMessageShow(ScenarioCommand* node, void* record);
  void CommandMessageSync(ScenarioCommand* node, void* record);
  void CommandMessageSyncWait(ScenarioCommand* node, void* record);
  void CommandMessageReplay(ScenarioCommand* node, void* record);
  void CommandMessageBox(ScenarioCommand* node, void* record);
  void CommandMessageLayout(ScenarioCommand* node, void* record);
  void CommandMessageFrame(ScenarioCommand* node, void* record);
  void CommandMessageSpeed(ScenarioCommand* node, void* record);
  void CommandMovieSpeed(ScenarioCommand* node, void* record);
  void load_voice(ScenarioCommand* node, void* record);
  void load_se(ScenarioCommand* node, void* record);
  void CommandResolve(ScenarioCommand* node, void* record);
  // The frame a resolve command queues: its times, flags, way, window, name and blend values, and
  // for the patterned ways its pattern image ("white" when it names none). A replayed resolve runs at once.
  AdvFrameRecord frameRecordOf(ResolveCommand& command, bool replay);
  void CommandExecute(ScenarioCommand* node, void* record);
  void FindSeLoop(ScenarioCommand* node, void* record);
  void IsSePlaying(ScenarioCommand* node, void* record);
  void CommandSePlay(ScenarioCommand* node, void* record);
  void CommandSeStop(ScenarioCommand* node, void* record);
  void CommandSeVolume(ScenarioCommand* node, void* record);
  void StopBgm(ScenarioCommand* node, void* record);
  void StopSe(ScenarioCommand* node, void* record);
  void StopVoice(ScenarioCommand* node, void* record);
  void CommandSyncDirection(ScenarioCommand* node, void* record);
  void CommandSyncMedia(ScenarioCommand* node, void* record);
  void unload_voice(ScenarioCommand* node, void* record);
  void unload_se(ScenarioCommand* node, void* record);
  void CommandMessageWait(ScenarioCommand* node, void* record);
  void IsVoicePlaying(ScenarioCommand* node, void* record);
  void CommandVoicePlay(ScenarioCommand* node, void* record);
  void CommandVoiceStop(ScenarioCommand* node, void* record);
  void CommandVoiceVolume(ScenarioCommand* node, void* record);
  void IsDirectionSynced(ScenarioCommand* node, void* record);
  void CommandWait(ScenarioCommand* node, void* record);
  void CommandWaitableTimer(ScenarioCommand* node, void* record);
  void CommandWaitUserInput(ScenarioCommand* node, void* record);

  // Message progression (the message window's part); states 4 and 5 alone for message_sync.
  void stepMessage(ScenarioCommand* node);
  void stepMessageWaits(ScenarioCommand* node);
  // ---- message progression and playback modes
  void buildMessageLines(ScenarioCommand* node);
  // The reader completed the text: finished, and the message no longer active.
  void finishMessage();
  // Characters a second (0: the whole text at once).
  float getTextSpeed();
  float getWaitUnit() const { return waitMarkSeconds; }
  bool isAdvanceDue(bool automatic, int64_t startTicks) const;
  bool isSkipping() const { return playbackState == kAdvPlaybackSkip || playbackState == kAdvPlaybackReadSkip; }
  bool isWaitingForReader() const;
  // The reader's advance that waits share: always while skipping, the input edge in normal play (and
  // in the script's auto play when input may end it), never otherwise.
  bool isUserAdvance() const;
  void setAutoMode(bool on) { autoMode = on; }
  bool isAutoMode() const { return autoMode; }
  void setSkipMode(bool on) { skipMode = on; }
  bool isSkipMode() const { return skipMode; }
  void setReadSkipMode(bool on);
  bool isReadSkipMode() const { return readSkipMode; }
  void setMessageListener(std::shared_ptr<AdvMessageListener> listener) { messageListener = std::move(listener); }
  const std::vector<AdvMessageLine>& getMessageLines() const { return messageLines; }
  const std::deque<AdvBacklogRecord>& getBacklog() const { return backlog; }
  const std::vector<AdvBranchRecord>& getBranchRecords() const { return branchRecords; }
  void addBranchRecord(const std::string& text, const std::string& valueName) { branchRecords.push_back({text, valueName}); }
  void setSelectedBranch(int32_t index) { selectedBranch = index; }
  bool isBranchChosen() const { return branchChosen; }
  bool isMessageShown() const { return messageWindowVisible; }
  // The scenario took the window away ("message_hide") and no message or "message_show" has brought
  // it back since: the box goes with the text (a scene change or a replay hides only the text).
  bool isMessageWindowHiddenByScript() const { return messageWindowHiddenByScript; }
  int32_t getMessageLayout() const { return messageLayout; }
  // A speaker text through the speaker hook (unchanged without one).
  std::string translateSpeakerName(const std::string& text) const { return speakerHook ? speakerHook(text) : text; }
  // The mouth levels (0-255, one per 0.1 s) of a voice by its name; null when its information has none.
  const std::vector<uint8_t>* findLipSync(const std::string& voiceName) const;
  std::string mapSpeakerForColour(const std::string& text) const { return colourKeyHook ? colourKeyHook(text) : text; }
  std::string mapStaffrollText(const std::string& text) const { return staffrollTextHook ? staffrollTextHook(text) : text; }
  // sync_media's question: whether a sound or lane of that name (any voice and the lanes when the
  // name is empty) still runs.
  bool isMediaPlaying(const std::string& media, bool ignoreLoop, bool soundsToo, bool aliased);
  // Playback state transitions, the loader step, sound bookkeeping and the look-ahead pass.
  void updatePlaybackState();
  void stepLoader();
  void updateSounds();
  bool isFastForwarding() const;
  void countMessageFrame();
  // True while loads are pending or a loaded image is neither ready nor failed.
  bool loadsPending();

  // ---- sound playback
  // Whether an entry's object plays; a fresh entry counts as playing for up to 200 ms while the
  // library starts it (polled through the player clock), unless forced.
  bool isSoundEntryPlaying(AdvSoundEntry& entry, bool force);
  void playSeNow(const AdvDelayedSound& play);
  // Ages the delayed sound effects by a frame and plays the due ones.
  void stepDelayedSounds(float seconds);

  // ---- image streaming
  void requestImage(const std::string& path);
  void runLookAheadPass();
  bool preloadAll();
  bool flushLoads();
  bool finishLoads();
  // Adds the image paths a command uses (by its name) to the set.
  void collectImagePaths(std::set<std::string>& paths, ScenarioCommand* command);

  // ---- resource readiness
  bool isImageReady(const std::string& path);
  std::string requestCharaImage(CharaCommand* command, const std::string& name);
  // One image of the HUD description (answers true, so that it can serve as an image walk's step).
  bool requestHudImage(ScenarioCommand* command, const std::string& name);
  bool isHudImageReady(ScenarioCommand* command, const std::string& name);

  // ---- members, in declaration order (destroyed in reverse)
  // Status, roots and playback.
  bool resourcePassDone = false;
  bool reloadRequested = false;
  bool recoveryRequested = false;
  bool highResRequested = false;
  bool messageNoWait = false;
  int32_t textureFailures = 0;
  std::unique_ptr<std::mt19937> random;
  std::unique_ptr<std::uniform_real_distribution<float>> randomRange;
  std::string specRoot;
  std::string absoluteSpecRoot;
  std::string systemRoot;
  std::unique_ptr<AdvScriptEngine> scriptEngine;
  bool stopRequested = false;
  std::string jumpTarget;
  // The script file and line of the jump command that set the target.
  std::string jumpFile;
  int32_t jumpLine = 0;
  bool inputRaw = false;
  bool inputPrevious = false;
  bool inputEdge = false;
  int32_t holdDepth = 0;
  int32_t playbackState = kAdvPlaybackNormal;
  bool autoWaitsForInput = false;
  bool lineAlreadyRead = false;
  bool autoMode = false;
  bool skipMode = false;
  bool readSkipMode = false;
  float autoWaitBase = 0.5f;
  float autoWaitPerChar = 0.1f;
  AdvValueStore savedValues;
  float inputLockTime = -1.0f;
  float timerLength = 0.0f;
  float timerStart = 0.0f;
  bool timerActive = false;
  std::string breakpointText;
  std::vector<std::string> scriptFiles;

  // Image loader and look-ahead.
  int32_t lookAheadBase = 12;
  int32_t lookAheadDepth = 1;
  int64_t memoryWindow = 536870912;
  int32_t concurrentLoadLimit = 4;
  int64_t memoryBudget = 536870912;
  uint64_t memoryPeak = 0;
  std::string memoryPeakText;

  // Message, choices and backlog.
  int32_t messageState = 0;
  int64_t messageStateTicks = 0;
  int32_t framesInMessage = 0;
  bool voiceStartedWithMessage = false;
  bool messageWindowVisible = false;
  bool messageWindowHiddenByScript = false;
  std::vector<AdvMessageLine> messageLines;
  bool pageStart = true;
  bool advanceGuard = false;
  bool messageReady = true;
  std::shared_ptr<AdvMessageListener> messageListener;
  float defaultTextSpeed = 0.0f;
  float waitMarkSeconds = 0.3f;
  ScenarioCommand* currentMessage = nullptr;
  // The command a reload (or a restart at the current position) sought to: a message there comes back
  // as it was, its page whole (cleared by the next message to start, whichever it is).
  ScenarioCommand* restoredPage = nullptr;
  bool messageLocked = false;
  bool autoAdvanced = false;
  bool branchChosen = false;
  std::vector<AdvBranchRecord> branchRecords;
  int32_t selectedBranch = -1;
  std::deque<AdvBacklogRecord> backlog;
  int32_t messageSpeedMs = -1;
  int32_t messageTotalTime = -1;
  std::string messageText;
  int32_t messageLayout = 785;
  std::unique_ptr<std::array<float, 4>> messageBox;

  // Drawing and lanes.
  AdvShader spriteVertexShader;
  std::array<AdvShader, 6> spriteShaders;
  AdvShader compositorVertexShader;
  std::unordered_map<int32_t, AdvShader> fragmentShaders;
  // The cross-fade's one-picture form ("sys/compositor_crossfade_later"): the later picture alone at
  // the rate, which the compositors draw where the cross-fade's earlier picture adds nothing.
  AdvShader crossFadeLaterShader;
  std::deque<std::string> imageRequests;
  std::unordered_map<std::string, AdvPendingLoad> pendingLoads;
  std::unordered_map<std::string, AdvRef<AdvImageSource>> loadedImages;
  std::unordered_map<std::string, AdvRef<AdvImageSource>> builtinImages;
  std::unordered_map<std::string, AdvRef<AdvImageSource>> releaseList;
  zvkTextureData* renderTarget = nullptr;
  std::array<AdvTexture, 4> sharedRenderTextures;
  AdvTexture extraRenderTexture;
  // The two full-screen work textures of the scene's gaussian passes (A and B).
  std::array<AdvTexture, 2> workRenderTextures;
  AdvFrameCommands laneBatch;
  AdvRef<AdvLaneResolver> laneResolver;
  bool skipFlush = false;
  bool fastForwardBlocked = false;
  bool mediaSynced = false;
  AdvCommandBuffer frameCommandBuffer;
  // The record of the last frame once it has been waited for, begun again by the next draw rather
  // than a new one made (the begin starts it afresh); released with the adventure.
  AdvCommandBuffer spareCommandBuffer;
  std::vector<AdvRenderPass> deferredRenderPasses;
  // The render-texture passes' objects, destroyed at the start of the next update.
  std::vector<AdvTransientPass> transientPasses;
  float targetWidth = 1280.0f;
  float targetHeight = 720.0f;
  float renderScale = 1.0f;
  bool laneOption = false;
  int32_t autoAdvanceDelayMs = 0;
  int32_t hwSpecGeneration = 0;
  uint32_t animationStateCounter = 0;
  std::map<std::string, AdvAnimationState> animationStates;

  // Sound.
  std::map<std::string, std::string> voicePreloads;
  std::map<std::string, std::string> sePreloads;
  std::list<AdvDelayedSound> delayedSounds;
  std::unordered_map<std::string, AdvSoundEntry> bgmSounds;
  std::unordered_map<std::string, AdvSoundEntry> seSounds;
  std::unordered_map<std::string, AdvSoundEntry> voiceSounds;

  // Hooks.
  std::function<bool(ScenarioCommand* current, std::string& scene)> sceneJumpHook;
  std::function<void(const std::string& image)> backgroundHook;
  std::function<void(const std::string& image)> characterHook;
  Hook holdBeginHook;
  Hook holdEndHook;
  TextMap scriptPathHook;
  std::function<void(const std::string& scriptPath)> sceneLeftHook;
  TextMap staffrollPathHook;
  TextMap textHook;
  TextMap speakerHook;
  TextMap colourKeyHook;
  TextMap staffrollTextHook;
  TextMap rubyHook;
  std::function<std::string()> languageHook;

  std::unordered_map<std::string, bool> fileExistsCache;
  float duckFactor = 1.0f;
  bool lowResolution = false;

  // Builds the lane resolver for the player; tests put a scripted double in its place.
  static std::function<AdvLaneResolver*(AdvPlayer*)>& laneResolverFactory();

 private:
  bool recreateTexturesWhenBothDiffer();
  bool fileExists(const std::string& path) const;
  // Drops the pointers the player keeps into command trees before their nodes go: the current message
  // and the lane batch always, and the lanes' commands when they hold one of the script (null: any
  // script, as when the whole engine goes).
  void forgetNodes(const ScenarioScript* script = nullptr);
  // Keeps the fault when play has none yet.
  void failPlay(AdvScenarioFault fault);

  std::optional<AdvScenarioFault> scenarioFault_;
  // Why the last script open gave no script (the file, the parser's line and words).
  std::optional<AdvScenarioFault> lastOpenFailure_;
  // The file each script was read from, by its name: a localised copy read in its place, or the
  // script's own file. A fault of one of its commands names this file.
  std::map<std::string, std::string> scriptFiles_;
  std::string scriptFile(const std::string& name) const;
};

// Level 100-400 lines through the engine log, formatted into 1024 bytes.
void advLog(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes one finished line; the engine log unless a test installed a writer (null puts it back).
void advLogWrite(int32_t level, const char* text);
using AdvLogWriter = std::function<void(int32_t level, const char* text)>;
void setAdvLogWriter(AdvLogWriter writer);

// The first and second colour (0-255 a channel) of a speaker's font style: the speaker's entry, else
// "default", else white and grey.
std::array<float, 4> lookupStyleColour(const AdvGameConfig* config, const std::string& name);
std::array<float, 4> lookupStyleColour2(const AdvGameConfig* config, const std::string& name);
// Queues one line of on-screen debug text (colour 0xRRGGBBAA) for the frame; the engine's debug display
// unless a test installed a writer (null puts it back).
void advDebugText(const std::string& text, uint32_t colour);
using AdvDebugTextWriter = std::function<void(const std::string& text, uint32_t colour)>;
void setAdvDebugTextWriter(AdvDebugTextWriter writer);

}  // namespace brisk::game
