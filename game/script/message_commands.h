/*
 * Declares the commands that drive messages and autoplay, each tying script attributes to public
 * fields and engine phases to handler calls. The field initialisers serve as defaults, because a
 * missing attribute leaves its field as it is. Commands without an update of their own end in the
 * same advance that starts them. Where replayStart calls start, a replay repeats the request in
 * full.
 */
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/script/scenario_command.h"

namespace brisk::game {

// A message of up to six text slots with speakers, voices and ruby; it lasts until the presentation
// reports it finished.
class MessageCommand : public ScenarioCommand {
 public:
  static constexpr int kSlots = 6;

  const char* getName() const override { return "message"; }
  void readParameters() override;
  void prepare() override;
  bool isReady() override;
  void start() override;
  void update() override;
  void finish() override;
  void replayStart() override;
  void replayFinish() override { finish(); }

  bool wait = true;
  // Entry i of these five arrays belongs to slot i; an empty voice means the slot has nothing to
  // load, wait for or unload.
  std::array<std::string, kSlots> voice;
  std::array<std::string, kSlots> speaker;
  std::array<std::string, kSlots> speakerImpl;
  std::array<std::string, kSlots> text;
  std::array<std::string, kSlots> ruby;
  std::vector<std::string> addSpeakers;  // the non-empty "add_speaker0" to "add_speaker7", in order
  std::string acs_target;
  bool no_mouse_move = false;
  int32_t total_time = -1;
  bool isclear = false;
  // Run state, not an attribute: set when a handler answers keepWaiting, and from then on update
  // asks for completion instead of presenting again.
  bool waitForPage = false;

 private:
  // Shared by start and update, so that both treat the handler's answer alike.
  void present();
};

class MessageBoxCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "message_box"; }
  void readParameters() override;
  void start() override;
  void replayStart() override { start(); }

  int32_t left = 96;
  int32_t top = 424;
  int32_t width = 832;
  int32_t height = 160;
  bool defaultBox = true;  // cleared once a read changes any of the four values
};

class MessageLayoutCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "message_layout"; }
  void readParameters() override { read("mode", mode); }
  void start() override;
  void replayStart() override { start(); }

  int32_t mode = 785;
};

class MessageFrameCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "message_frame"; }
  void readParameters() override { read("id", id); }
  void start() override;
  void replayStart() override { start(); }

  std::string id;
};

// Has no replayStart, so a replay passes over it without raising the request.
class MessageHideCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "message_hide"; }
  void start() override;
};

// Like message_hide, it raises nothing in a replay.
class MessageShowCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "message_show"; }
  void start() override;
};

// Can stay running over several advances, because its update finishes only when a handler reports
// synced.
class MessageSyncCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "message_sync"; }
  void readParameters() override { read("nowait", nowait); }
  void start() override;
  void update() override;
  void replayStart() override;

  bool nowait = false;
};

class MessageSpeedCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "message_speed"; }
  void readParameters() override { read("ticktime", ticktime); }
  void start() override;
  void replayStart() override { start(); }

  int32_t ticktime = -1;
};

class AutoplayBeginCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "autoplay_begin"; }
  void readParameters() override { read("input", input); }
  void start() override;
  void replayStart() override { start(); }

  // Handed to setInputAllowed at the start; autoplay_end later allows input again whatever was
  // chosen here.
  bool input = true;
};

class AutoplayEndCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "autoplay_end"; }
  void start() override;
  void replayStart() override { start(); }
};

}  // namespace brisk::game
