#pragma once

// The demo scenario through the player's frames, shared by the demo tests and the player's benchmark:
// a data root holding the demo's scripts and the media the build made, the sound files served to
// the library by the paths the player asks for, a recording message window that reports the text
// complete at the player's speed, and a player whose every handler call is recorded as (frame, id,
// line) while the reader's input is given wherever the script waits for it and a choice is taken.

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adv_player_test_support.h"
#include "mkmedia/soundmanager.h"
#include "player/adv_player.h"
#include "player/adv_player_clock.h"
#include "script/adv_script_engine.h"
#include "script/scenario_command.h"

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

// The message window of the run: it remembers what it was told and never holds the reader's input.
class DemoWindow : public AdvMessageListener {
 public:
  void reset(AdvPlayer*) override { calls.push_back("reset"); }
  void setWait(bool wait) override { calls.push_back(wait ? "wait" : "nowait"); }
  bool isHoldingInput(ScenarioCommand*) override { return false; }
  void replayDone() override { calls.push_back("replayDone"); }
  bool canFinishWithoutWait(AdvPlayer*) override { return true; }
  void onAdvance(AdvPlayer*) override { calls.push_back("advance"); }
  void replayShown(AdvPlayer*) override { calls.push_back("replayShown"); }
  std::vector<std::string> calls;
};

// One handler call: the frame it came in (counted from 1), the handler id and the command's line.
struct DemoRaise {
  int frame = 0;
  int32_t id = 0;
  int32_t line = 0;
};

// A player over the demo, initialised with the window and, when given, a language hook, every
// registered handler wrapped by a recorder.
class DemoPlayer {
 public:
  explicit DemoPlayer(std::shared_ptr<DemoWindow> window, const std::string& language = {}) {
    player.initialize();
    player.setMessageListener(std::move(window));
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

  // One frame of `dt` seconds at the player clock's time: the window reveals the text at the
  // player's speed, the reader's input comes wherever a message waits for it (unless held back),
  // the choice is taken, then update and draw. True once the script has ended.
  bool step(float dt) {
    ++frame;
    if (player.messageState == 2 && !player.messageReady) {
      size_t characters = 0;
      for (const AdvMessageLine& line : player.getMessageLines()) characters += line.text.size();
      const double shown =
          double(advClock().ticks() - player.messageStateTicks) / kAdvTicksPerSecond * player.getTextSpeed();
      if (shown >= double(characters)) player.finishMessage();
    }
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

  AdvPlayer player;
  std::vector<DemoRaise> raises;
  int frame = 0;
  int32_t choice = 1;
  bool giveInput = true;
};

}  // namespace brisk::game::testing
