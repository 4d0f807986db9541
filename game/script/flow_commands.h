#pragma once

#include <map>
#include <string>

#include "game/script/scenario_command.h"

namespace brisk::game {

// The engine performs the call when this node finishes.
class CallCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "call"; }
  void readParameters() override { read("id", id); }

  std::string id;
  // Copied into the engine's call arguments when the call is taken. The scenario format has no way
  // to fill it ("arg" and "var" children are skipped), so it stays empty.
  std::map<std::string, std::string> arguments;
};

// Raises the jump when its condition holds, then waits for the player to move the cursor.
class JumpCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "jump"; }
  void readParameters() override { read("id", id); }
  void start() override;
  void update() override;

  std::string id;
};

class BranchItemCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "branch_item"; }
  void readParameters() override;
  void start() override;
  void replayStart() override { start(); }

  std::string text;
  std::string select_id;
};

class BranchExecCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "branch_exec"; }
  void readParameters() override;
  void start() override { begin(false); }
  void update() override;
  void replayStart() override { begin(true); }

  std::string command;
  std::string param;

 private:
  void begin(bool replay);
};

class ValueLoadCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "value_load"; }
  void readParameters() override;
  void start() override;

  std::string key;
  std::string target;
  std::string defaultText;  // "default"
};

class ValueSaveCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "value_save"; }
  void readParameters() override;
  void start() override;

  std::string key;
  std::string value;
};

class NoPropertyBeginCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "no_property_begin"; }
  void start() override;
  void replayStart() override { start(); }
};

class NoPropertyEndCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "no_property_end"; }
  void start() override;
  void replayStart() override { start(); }
};

class SyncDirectionCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "sync_direction"; }
  void update() override;
};

class WaitUserInputCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "wait_user_input"; }
  void update() override;
};

class BreakpointCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "breakpoint"; }
  void update() override;
};

class CommentCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "comment"; }
};

}  // namespace brisk::game
