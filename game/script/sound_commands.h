/*
 * Declares the script commands for music, sound effects and voices. Three shared bases hold the
 * parameters and their reader, and the concrete classes add the script name and the requests they
 * raise. Most commands replay by running start() again, so a replay has the same effect on the
 * sound as a normal run; se_play and stop_all_voice differ.
 */
#pragma once

#include <string>

#include "game/script/scenario_command.h"

namespace brisk::game {

// Fields of bgm_play and se_play, read by one reader.
class SoundPlayCommand : public ScenarioCommand {
 public:
  void readParameters() override;

  std::string id;
  // Keeps the command unfinished while the sound is still playing.
  bool block = false;
  bool overlay = false;  // se_play only
  float start_volume = 1.0f;  // "start"
  float end_volume = 1.0f;    // "end"
  // Passed on with the play request; stopping a previous sound uses a fade time of 0 instead.
  int32_t fadetime = 0;
  int32_t start_delay = 0;
};

class BgmPlayCommand : public SoundPlayCommand {
 public:
  const char* getName() const override { return "bgm_play"; }
  void start() override;
  void update() override;
  void replayStart() override { start(); }
};

// Does not override replayStart(). When seeking, SeekCollector advances the remembered looping
// se_play nodes in normal mode instead.
class SePlayCommand : public SoundPlayCommand {
 public:
  const char* getName() const override { return "se_play"; }
  void prepare() override;
  void start() override;
  void update() override;
  void finish() override;
  // The unload is raised after a replay as well, so it is not tied to a normal run.
  void replayFinish() override { finish(); }
};

class BgmStopCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "bgm_stop"; }
  void readParameters() override;
  void start() override;
  void replayStart() override { start(); }

  // SeekCollector compares this with the id of the last bgm_play and ignores the stop if they
  // differ.
  std::string id;
  int32_t fadetime = 0;
};

class SeStopCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "se_stop"; }
  void readParameters() override;
  void start() override;
  void replayStart() override { start(); }

  std::string id;
  int32_t fadetime = 0;
  // Sent along with fadetime, not in place of it; the handler gets both. bgm_stop has no such
  // parameter and sends false.
  bool nofade = false;
};

// Fields of bgm_volume and se_volume, read by one reader.
class SoundVolumeCommand : public ScenarioCommand {
 public:
  void readParameters() override;

  std::string id;
  // Both volumes default to 0 here, while the play commands default to 1.
  float start_volume = 0.0f;  // "start"
  float end_volume = 0.0f;    // "end"
  int32_t time = 0;
};

class BgmVolumeCommand : public SoundVolumeCommand {
 public:
  const char* getName() const override { return "bgm_volume"; }
  void start() override;
  void replayStart() override { start(); }
};

class SeVolumeCommand : public SoundVolumeCommand {
 public:
  const char* getName() const override { return "se_volume"; }
  void start() override;
  void replayStart() override { start(); }
};

// Fields of the four stop-all commands.
class StopAllCommand : public ScenarioCommand {
 public:
  void readParameters() override { read("fadetime", fadetime); }

  int32_t fadetime = 0;
};

class StopAllBgmCommand : public StopAllCommand {
 public:
  const char* getName() const override { return "stop_all_bgm"; }
  void start() override;
  void replayStart() override { start(); }
};

class StopAllSeCommand : public StopAllCommand {
 public:
  const char* getName() const override { return "stop_all_se"; }
  void start() override;
  void replayStart() override { start(); }
};

// When seeking, this node lands in the BGM slot and clears the remembered loops.
class StopAllSoundCommand : public StopAllCommand {
 public:
  const char* getName() const override { return "stop_all_sound"; }
  void start() override;
  void replayStart() override { start(); }
};

// Lasts while a message still holds the voices.
class StopAllVoiceCommand : public StopAllCommand {
 public:
  const char* getName() const override { return "stop_all_voice"; }
  // The first request goes out at the start, so voices that stop at once finish the command
  // without waiting for an update.
  void start() override { update(); }
  void update() override;
  void replayStart() override;
};

}  // namespace brisk::game
