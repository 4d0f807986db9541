#pragma once

#include <map>
#include <string>
#include <vector>

namespace brisk::game {

class AdvScriptEngine;
class ScenarioCommand;

// The state a seek rebuilds: walks from the cursor to a line, keeping the latest command of each
// kind that sets up the scene, the sound and the message window, and moves the cursor to the last
// complete scene set-up before the target.
class SeekCollector {
 public:
  explicit SeekCollector(AdvScriptEngine& engine) : engine_(engine) {}

  void walk(ScenarioCommand* start, int targetLine);
  void visit(ScenarioCommand* node);
  // The last BGM and BGM volume commands, then the looping sound effects and their volumes by name,
  // run once in normal mode.
  void replaySound();
  // The last message_box, message_layout, message_speed and movie_speed, run once in replay mode.
  void replayMessageSettings();

 private:
  void forgetBgm(ScenarioCommand* node);

  AdvScriptEngine& engine_;
  ScenarioCommand* background_ = nullptr;
  ScenarioCommand* camera_ = nullptr;
  std::vector<ScenarioCommand*> pageMessages_;
  ScenarioCommand* bgm_ = nullptr;
  std::string bgmName_;
  ScenarioCommand* bgmVolume_ = nullptr;
  std::map<std::string, ScenarioCommand*> loopingSe_;
  std::map<std::string, ScenarioCommand*> seVolumes_;
  ScenarioCommand* messageBox_ = nullptr;
  ScenarioCommand* messageLayout_ = nullptr;
  ScenarioCommand* messageSpeed_ = nullptr;
  ScenarioCommand* movieSpeed_ = nullptr;
};

}  // namespace brisk::game
