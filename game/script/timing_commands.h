#pragma once

#include <string>

#include "game/script/scenario_command.h"

namespace brisk::game {

class WaitCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "wait"; }
  void readParameters() override;
  void start() override;
  void update() override;
  void replayStart() override { update(); }
  // Whether the reader may end this wait (asked by the wait handler).
  bool canUserStop() const;

  bool stop_by_user = true;
  int32_t timeout = 0;
  bool cant_skip_first_time = false;
  std::string key;
  float waitStartTime = 0.0f;
};

class WaitableTimerCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "waitable_timer"; }
  void readParameters() override;
  void start() override;
  void update() override;

  bool reset = false;
  int32_t style = 0;
  int32_t set_time = -1;
  int32_t add_time = 0;
  bool set_timer_accum_value = false;
};

// Arithmetic on script variables: "name,set|add|sub,operand".
class ComputeCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "compute"; }
  void readParameters() override { read("ope", ope); }
  void start() override;
  void replayStart() override;
  // True when this node or an enclosing one carries "imm_cond".
  bool isImmediate() const;
  // Applies "ope" to the engine's variables.
  void execute();

  std::string ope;
};

class ResolveCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "resolve"; }
  void readParameters() override;
  void prepare() override;
  bool isReady() override;
  void update() override;
  void replayStart() override;
  // A transition over the whole screen: no trim inset, no moved start or end, no pattern. This is
  // what makes a resolve the end of a complete scene set-up when seeking.
  bool isFullScreen() const;
  // A transition limited to part of the screen or a named target: a trim inset, a moved start or
  // end, or a name.
  bool hasEffect() const;

  int32_t time = 0;
  bool nofade = false;
  bool async = false;
  int32_t predelay = 0;
  int32_t postdelay = 0;
  bool loop = false;
  int32_t way = 3;
  float trim_left = 0.0f;
  float trim_top = 0.0f;
  float trim_right = 1.0f;
  float trim_bottom = 1.0f;
  std::string name;
  float pos_start_x = 0.0f;
  float pos_start_y = 0.0f;
  float pos_end_x = 0.0f;
  float pos_end_y = 0.0f;
  std::string pattern;
  float eff_start = 0.0f;
  float eff_end = 1.0f;
  int32_t loop_count = 4;
  float power = 0.3f;

 private:
  bool isPartial() const;
};

class SyncMediaCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "sync_media"; }
  void readParameters() override;
  void start() override { update(); }
  void update() override;
  void replayStart() override;

  std::string media;
  bool pwmedia_only = false;
  bool stop_by_user = true;
  bool nowait = false;
  bool ignore_loop = false;
  int32_t timeout = -1;
  int32_t stop_mode = 1;
};

}  // namespace brisk::game
