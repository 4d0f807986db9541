#pragma once

// The demo scenario through the player's frames, shared by the demo tests and the player's benchmark:
// a data root holding the demo's scripts and the media the build made, the sound files served to
// the library by the paths the player asks for, the message window's text side (its document and
// reveal, no layout) with its presenter as the player's message listener, and a player whose every
// handler call is recorded as (frame, id, line) while the reader's input is given wherever the script
// waits for it and a choice is taken.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brisk/tests/thread_names.h"
#include "game/player/tests/adv_player_test_support.h"
#include "mkmedia/soundmanager.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_command.h"

namespace brisk::game::testing {

inline std::vector<uint8_t> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A fresh data root with the player's system files, the demo's scripts under "demo/" and the media
// the build made beside them.
class DemoData : public TempDataRoot {
 public:
  DemoData() {
    installSystemShaders();
    installBuiltinImages();
    fs::copy(fs::path(QEL_SOURCE_ROOT) / "game/tests/data/demo", root / "data_spec/adv/demo", fs::copy_options::recursive);
    fs::copy(ADV_DEMO_MEDIA_DIR, root / "data_spec/adv/demo", fs::copy_options::recursive);
  }
};

// The sound files of the demo, by the paths the player hands the library.
class DemoSoundFiles : public mk::sound::ISoundResourceProvider {
 public:
  // Reads the file at `path` (false when it is missing or empty).
  bool add(const std::string& path) {
    files[path] = readWholeFile(path);
    return !files[path].empty();
  }
  int getSize(const mk::sound::SoundResourceId& id) override {
    auto it = files.find(id);
    return it == files.end() ? 0 : int(it->second.size());
  }
  int readData(const mk::sound::SoundResourceId& id, int offset, unsigned char* buffer, int size) override {
    auto it = files.find(id);
    if (it == files.end() || offset < 0 || size_t(offset) > it->second.size()) return -1;
    const int n = std::min(size, int(it->second.size()) - offset);
    std::memcpy(buffer, it->second.data() + offset, size_t(n));
    return n;
  }

  std::map<std::string, std::vector<uint8_t>> files;
};

// The sound paths the demo plays, as the player builds them for its first command.
inline std::vector<std::string> demoSoundPaths(AdvPlayer& player) {
  ScenarioCommand* node = player.scriptEngine->getCurrent();
  return {player.buildBgmPath(node, "bgm01"), player.buildSePath(node, "se_rain"), player.buildVoicePath(node, "v001")};
}

// One handler call: the frame it came in (counted from 1), the handler id and the command's line.
struct DemoRaise {
  int frame = 0;
  int32_t id = 0;
  int32_t line = 0;
};

// A player over the demo, initialised with the message window's presenter as its listener and,
// when given, a language hook, every registered handler wrapped by a recorder.
class DemoPlayer {
 public:
  explicit DemoPlayer(const std::string& language = {}) {
    window.presenter = std::make_shared<AdvMessagePresenter>(&window);
    player.initialize();
    player.setMessageListener(window.presenter);
    if (!language.empty()) player.languageHook = [language] { return language; };
    for (auto& [id, handler] : player.scriptEngine->commands) {
      if (!handler) continue;
      handler = [this, id = id, real = handler](ScenarioCommand* node, void* record) {
        raises.push_back({frame, id, node ? node->line : -1});
        real(node, record);
      };
    }
  }
  ~DemoPlayer() {
    player.waitForFrame();
    player.finalize();
  }
  DemoPlayer(const DemoPlayer&) = delete;
  DemoPlayer& operator=(const DemoPlayer&) = delete;

  // One frame of `dt` seconds at the player clock's time: the window takes the player's lines and
  // reveals them by the script clock (finishing the message when all is shown), the reader's input
  // comes wherever a message waits for it (unless held back), the choice is taken, then update and
  // draw. True once the script has ended.
  bool step(float dt) {
    ++frame;
    window.syncDocument(&player);
    window.advanceReveal(&player);
    if (giveInput && player.isWaitingForReader()) player.checkInputAllowed();
    if (player.isBranchChosen()) {
      player.checkInputAllowed();
      player.setSelectedBranch(choice);
    }
    const bool ended = player.update(dt);
    player.draw();
    return ended;
  }

  // Lets the engine's loader finish every image the player asked for (issuing the queued requests
  // too), so each frame starts with nothing in flight and the run does not depend on how fast the
  // loader threads are. False when they did not finish within 10 s.
  bool settleLoads() {
    for (int i = 0; i < 10000; ++i) {
      bool busy = !player.imageRequests.empty() || !player.pendingLoads.empty();
      for (auto& [path, source] : player.loadedImages) busy = busy || (source && !source->isReady() && !source->hasFailed());
      if (!busy) return true;
      player.stepLoader();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Declared before the player, which keeps its presenter: the player goes first.
  AdvMessageWindow window{static_cast<mk::gui::GuiManager*>(nullptr)};
  AdvPlayer player;
  std::vector<DemoRaise> raises;
  int frame = 0;
  int32_t choice = 1;
  bool giveInput = true;
};

// The player clock on the steady clock, counting the time its sleeps took.
class SleepCountingClock : public AdvClock {
 public:
  int64_t ticks() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count() /
           100;
  }
  void sleepTicks(int64_t count) override {
    if (count <= 0) return;
    const int64_t before = ticks();
    std::this_thread::sleep_for(std::chrono::nanoseconds(count * 100));
    slept += ticks() - before;
  }
  void yield() override { std::this_thread::yield(); }

  int64_t slept = 0;
};

// The amplitude of a frequency in the left channel of float stereo samples (Goertzel's filter).
inline double toneAmplitude(const float* stereo, size_t frames, double frequency, int rate) {
  if (frames == 0) return 0.0;
  const double w = 2.0 * M_PI * frequency / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double s0 = double(stereo[2 * i]) + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2.0 * std::sqrt(std::max(0.0, power)) / double(frames);
}

// The largest amplitude of a frequency over windows of `window` frames (overlapping by half) of float
// stereo samples.
inline double peakToneAmplitude(const std::vector<float>& stereo, double frequency, int rate, size_t window) {
  double peak = 0.0;
  for (size_t at = 0; at + window <= stereo.size() / 2; at += window / 2) {
    peak = std::max(peak, toneAmplitude(stereo.data() + 2 * at, window, frequency, rate));
  }
  return peak;
}

// The demo in production mode: the sound library on its own threads over SDL's "disk" driver writing
// a file, the player on the steady clock, frames paced at 60 a second. It plays to the end with the
// second choice, then a new player resumes from the values copied at the message inside the
// conditional block and plays to the end again; the library is shut down after both.
struct DemoRealTimeRun {
  bool ended = false;
  bool resumedToEnd = false;
  int frames = 0;
  double longestFrameMs = 0.0;       // a frame's update and draw
  double longestAwakeFrameMs = 0.0;  // the same less the player clock's sleeps in it
  double medianAwakeFrameMs = 0.0;   // the median of those, to read the longest against
  double medianFrameCpuMs = 0.0;     // the median CPU of all the process's threads from a frame's start to the next's
  double sleptMs = 0.0;              // all the player clock's sleeps
  // The longest frame less its sleeps: its number in the whole run (from 1), whether it was the
  // resumed player's, and the command current at its start and at its end ("-" and -1 for none),
  // with the handler calls it made.
  struct FrameAt {
    int frame = 0;
    bool resumed = false;
    std::string startCommand = "-";
    int32_t startLine = -1;
    std::string endCommand = "-";
    int32_t endLine = -1;
    std::vector<DemoRaise> raises;
  } longestAwakeFrame;
  float themeVolume = 0.0f;          // the largest volume applied to the theme
  std::vector<float> written;        // what the driver wrote: 48000 Hz float stereo
  int libraryThreadsLeft = -1;
};

// The run on an instance of the given screen (the player's own 1280 x 720 unless given).
inline DemoRealTimeRun runDemoInRealTime(ScreenSize screen = {}) {
  DemoRealTimeRun result;
  DemoData data;
  const std::string file = (data.root / "disk_audio.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  auto sounds = std::make_shared<DemoSoundFiles>();
  mk::sound::SoundManager::createInstance(sounds, -1);
  mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance();
  while (manager->doInitialize(44100) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SleepCountingClock clock;
  setAdvClock(&clock);
  {
    EngineInstance engine(data, false, screen);
    const auto period = std::chrono::nanoseconds(1000000000 / 60);
    auto next = std::chrono::steady_clock::now();
    // The command the player is at, as its name and line.
    auto commandAt = [](DemoPlayer& demo, std::string& name, int32_t& line) {
      const ScenarioCommand* current = demo.player.scriptEngine ? demo.player.scriptEngine->getCurrent() : nullptr;
      name = current ? current->getName() : "-";
      line = current ? current->line : -1;
    };
    bool resumed = false;
    std::vector<double> awakeFrames;
    std::vector<double> frameCpu;
    double cpuAtLastStart = -1.0;
    // One paced frame; true once the script has ended.
    auto frame = [&](DemoPlayer& demo) {
      std::this_thread::sleep_until(next);
      next = std::max(next + period, std::chrono::steady_clock::now() - period);
      DemoRealTimeRun::FrameAt at;
      commandAt(demo, at.startCommand, at.startLine);
      const size_t raisesBefore = demo.raises.size();
      const int64_t sleptBefore = clock.slept;
      timespec cpu{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
      const double cpuMs = double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
      if (cpuAtLastStart >= 0.0) frameCpu.push_back(cpuMs - cpuAtLastStart);
      cpuAtLastStart = cpuMs;
      const auto start = std::chrono::steady_clock::now();
      const bool ended = demo.step(1.0f / 60.0f);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      const double awakeMs = ms - double(clock.slept - sleptBefore) / 1e4;
      awakeFrames.push_back(awakeMs);
      result.longestFrameMs = std::max(result.longestFrameMs, ms);
      ++result.frames;
      if (awakeMs > result.longestAwakeFrameMs) {
        result.longestAwakeFrameMs = awakeMs;
        at.frame = result.frames;
        at.resumed = resumed;
        commandAt(demo, at.endCommand, at.endLine);
        at.raises.assign(demo.raises.begin() + long(raisesBefore), demo.raises.end());
        result.longestAwakeFrame = std::move(at);
      }
      auto theme = demo.player.bgmSounds.find("bgm01");
      if (theme != demo.player.bgmSounds.end() && theme->second.sound) {
        mk::sound::SoundStatus status;
        theme->second.sound->getStatus(&status);
        result.themeVolume = std::max(result.themeVolume, status.volume);
      }
      return ended;
    };
    AdvValueStore saved;
    {
      DemoPlayer demo;
      if (demo.player.loadScriptRelative("demo/scr/demo01.xml", true)) {
        for (const std::string& path : demoSoundPaths(demo.player)) sounds->add(path);
        while (!result.ended && demo.frame < 3000) {
          result.ended = frame(demo);
          AdvPlayer& player = demo.player;
          if (saved.systemValues.empty() && player.currentMessage && player.currentMessage->line == 19 &&
              player.messageState == 4) {
            saved = player.getScriptValues();
          }
        }
      }
    }
    if (!saved.systemValues.empty()) {
      resumed = true;
      DemoPlayer demo;
      demo.player.setSaveData(saved);
      while (!result.resumedToEnd && demo.frame < 3000) result.resumedToEnd = frame(demo);
    }
    auto median = [](std::vector<double>& values) {
      if (values.empty()) return 0.0;
      std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
      return values[values.size() / 2];
    };
    result.medianAwakeFrameMs = median(awakeFrames);
    result.medianFrameCpuMs = median(frameCpu);
  }
  setAdvClock(nullptr);
  result.sleptMs = double(clock.slept) / 1e4;
  // The last of the music's fade reaches the file before the library goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  while (manager->doTerminate(10000) == 0) {
  }
  mk::sound::SoundManager::releaseInstance();
  result.libraryThreadsLeft = brisk::fw::testing::threadsNamed("mkmedia_");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_AUDIODRIVER");
  const std::vector<uint8_t> bytes = readWholeFile(file);
  result.written.resize(bytes.size() / 4);
  std::memcpy(result.written.data(), bytes.data(), result.written.size() * 4);
  return result;
}

}  // namespace brisk::game::testing
