#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/script/adv_definitions.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_node_arena.h"
#include "game/script/adv_value_store.h"
#include "game/script/scenario_command.h"

namespace brisk::game {

class AdvScriptEngine;

// One loaded script: its name is the script path recorded for its nodes.
struct ScenarioScript {
  AdvScriptEngine* engine = nullptr;
  std::string name;
  std::shared_ptr<ScenarioCommand> root;
  // The memory of the script's nodes; each node keeps it too, so a tree held past its script stays whole.
  std::shared_ptr<AdvNodeArena> arena;
};

using AdvHandler = std::function<void(ScenarioCommand* node, void* record)>;
using AdvCommandMap = std::map<int32_t, AdvHandler>;
using AdvLogSink = std::function<void(const char* text)>;
using AdvTextCallback = std::function<void(const std::string& text)>;

// Runs scenario scripts: one cursor into the loaded script trees, advanced once per frame by step().
// Commands do no presentation work: they raise handler ids that the player registered.
class AdvScriptEngine {
 public:
  // Most nodes one step runs before it gives up on the frame; deepest call nesting.
  static constexpr int kMaxNodesPerStep = 100000;
  static constexpr size_t kMaxCallDepth = 1000;

  AdvScriptEngine();
  ~AdvScriptEngine();
  AdvScriptEngine(const AdvScriptEngine&) = delete;
  AdvScriptEngine& operator=(const AdvScriptEngine&) = delete;

  // Running. step returns 0 running, 1 no script or script ended, 2 waiting for look-ahead resources.
  int step(float deltaSeconds);
  bool preloadAhead(int count);
  std::vector<ScenarioCommand*> collectAhead(int count);
  bool seekToLine(int targetLine);
  ScenarioCommand* getPositionNode() const;
  int countResolvesToTarget() const;
  void setRecordPosition(bool record) { recordPosition = record; }
  bool isRecordingPosition() const { return recordPosition; }

  // Cursor, calls and labels.
  void setCurrent(ScenarioCommand* node);
  ScenarioCommand* getCurrent() const { return current; }
  bool enterBlock(ScenarioCommand* node);
  bool callLabel(const std::string& label);
  void reset(ScenarioCommand* node);
  void rewindAll();
  void markRead(ScenarioCommand* node);

  // Scripts. loadScript returns the root or null (errors reach the error sink).
  std::shared_ptr<ScenarioCommand> loadScript(const std::string& name, const char* xmlText);
  // Why the last loadScript gave no root: the XML parser's line (0 when no line is at fault) and its
  // words; emptied by a load that gives one.
  struct LoadFailure {
    int32_t line = 0;
    std::string what;
  };
  LoadFailure lastLoadFailure;
  // The memory of released scripts, for the next loads.
  std::shared_ptr<AdvNodeBlockStore> nodeBlocks = std::make_shared<AdvNodeBlockStore>();
  bool registerLabel(const std::string& label, ScenarioCommand* node);
  ScenarioCommand* findLabel(const std::string& label) const;
  bool jumpToLabel(const std::string& label);
  bool setCurrentChecked(ScenarioCommand* node);
  std::shared_ptr<ScenarioScript> findScript(const std::string& name) const;

  // Values.
  void resetValues();
  std::string getVariable(const std::string& name) const;
  void setVariable(const std::string& name, const std::string& text);
  void eraseVariablesIf(const std::function<bool(const std::string& name, const std::string& value)>& predicate);
  int32_t getInt(const std::string& name, int32_t defaultValue);
  std::pair<bool, bool> getBool(const std::string& name, bool defaultValue);  // (value, found)
  float getFloat(const std::string& name, float defaultValue);
  int32_t getSavedInt(const std::string& name, int32_t defaultValue);
  std::string getPlayValue(const std::string& name) const;
  void setPlayValue(const std::string& name, const std::string& text);
  void loadPlayValue(const std::string& target, const std::string& key, const std::string& defaultText);
  void loadPlayValue(const std::string& key, const std::string& defaultText);
  std::string getArgument(const std::string& name) const;
  bool isInputAllowed() const;
  void setInputAllowed(bool allowed);
  void setFastForwardAllowed(bool allowed);
  void copyValues(AdvValueStore& destination) const { destination = values; }
  void setValues(const AdvValueStore& source) { values = source; }
  float getTime() const { return scriptTime; }
  // Evaluates a "name,op,operand" condition; a malformed one logs and is false.
  bool evaluateCondition(const std::string& condition);

  // Logging and host hooks.
  void logError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void logInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void logDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void setDebugSink(AdvLogSink sink) { debugSink = std::move(sink); }
  void setInfoSink(AdvLogSink sink) { infoSink = std::move(sink); }
  void setErrorSink(AdvLogSink sink) { errorSink = std::move(sink); }
  void notifyBackground(const std::string& id);
  void notifyCharacter(const std::string& imageBase);

  // The media waits: each sync_media the game timeline has pushed, with the value it was entered
  // with (the timeline enters 1). The commands are keys only, never followed.
  void addMediaWait(ScenarioCommand* command, int32_t value) { mediaWaits[command] = value; }

  // Handlers.
  void setHandler(int32_t id, AdvHandler handler) { commands[id] = std::move(handler); }
  void raiseHandler(int32_t id, ScenarioCommand* node, void* record);

  // Configuration and definitions.
  AdvGameConfig& getConfig() { return config; }
  std::shared_ptr<AdvAnimation> findAnimation(const std::string& name) const { return animations.find(name); }
  std::shared_ptr<AdvHudSpec> findHudSpec(const std::string& path) const { return mechSpecs.find(path); }
  std::shared_ptr<AdvSpriteParams> findSpriteParams(const std::string& imagePath) const {
    return spriteSpecs.find(imagePath);
  }
  std::shared_ptr<AdvLightSpec> findLight(const std::string& name) const { return lights.find(name); }
  std::shared_ptr<AdvModelSpec> findModel(const std::string& path) const { return models.find(path); }
  std::shared_ptr<bool> findSoundLoopByPath(const std::string& path) const { return soundLoopByPath.find(path); }
  std::shared_ptr<bool> findSoundLoopByName(const std::string& name) const { return soundLoopByName.find(name); }
  std::shared_ptr<AdvStaffrollSpec> findStaffroll(const std::string& path) const { return staffrolls.find(path); }
  // The voice information of a voice, by name or voice path.
  std::shared_ptr<AdvVoiceInfo> findVoiceInfo(const std::string& key) const { return voiceInfos.find(key); }
  // The display text a speaker name stands for (empty when the name has none).
  std::string lookupSpeakerAlias(const std::string& name) const {
    const auto found = speakerNames.find(name);
    return found != speakerNames.end() ? found->second : std::string();
  }

  float frameDelta = 0.0f;
  float elapsedSinceReset = 0.0f;
  float scriptTime = 0.0f;
  ScenarioCommand* current = nullptr;
  std::deque<ScenarioCommand*> returnStack;
  std::string lastNote;
  ScenarioCommand* positionAnchor = nullptr;
  std::vector<ScenarioCommand*> replayQueue;
  AdvCommandMap commands;
  std::map<const ScenarioCommand*, int32_t> mediaWaits;
  AdvLogSink debugSink;
  AdvLogSink infoSink;
  AdvLogSink errorSink;
  AdvGameConfig config;
  std::map<std::string, std::shared_ptr<ScenarioScript>> scripts;
  std::map<std::string, ScenarioCommand*> labels;
  AdvDefinitionTable<AdvAnimation> animations;
  AdvDefinitionTable<AdvHudSpec> mechSpecs;
  AdvDefinitionTable<AdvSpriteParams> spriteSpecs;
  AdvDefinitionTable<AdvLightSpec> lights;
  AdvDefinitionTable<AdvModelSpec> models;
  AdvDefinitionTable<bool> soundLoopByPath;
  AdvDefinitionTable<bool> soundLoopByName;
  AdvDefinitionTable<AdvStaffrollSpec> staffrolls;
  AdvDefinitionTable<AdvVoiceInfo> voiceInfos;
  // Speaker names and the display texts they stand for; the characters' lip sync matches a voice's
  // speaker by either.
  std::map<std::string, std::string> speakerNames;
  AdvValueStore values;
  uint32_t replayMode = 0;
  bool recordPosition = true;
  ScenarioCommand* replayTarget = nullptr;
  ScenarioCommand* lastParsedCamera = nullptr;
  AdvTextCallback backgroundCallback;
  AdvTextCallback characterCallback;

 private:
  void forgetScript(const ScenarioScript& script);
  // The text as a 32-bit integer; a text that is none reports the value's name and gives the default.
  int32_t intValue(const std::string& text, const std::string& name, int32_t defaultValue);
};

}  // namespace brisk::game
