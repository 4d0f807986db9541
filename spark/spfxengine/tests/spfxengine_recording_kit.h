#pragma once

// A kit table for the wrapper's rows: every call is written to a log as one line of text, and the
// answers (data and instance handles, whether an instance plays) are set by the row. A row may also
// run code from inside a kit call, as the kit's callbacks into the host would.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "spark/spfxengine/src/engine/kit_calls.h"

namespace spfxengine_test {

struct RecordingKit {
  std::vector<std::string> log;
  uint64_t nextData = 0x10;             // 0: the kit refuses the images
  uint64_t nextInstance = 0x100000001;  // upper half 0: no instance
  bool playing = true;
  bool initializeAnswer = true;
  bool communicatorAnswer = true;
  sprite_particles::InitializeParameter initializeParameter;
  sprite_particles::MemoryRecord memoryRecord;
  sprite_particles::RenderRecord renderRecord;
  sprite_particles::UpdateRecord updateRecord;
  sprite_particles::EditorLinkRecord editorLink;
  std::vector<uint8_t> lastEffectBytes;
  // Run inside the next call whose log line starts with `prefix`, then forgotten.
  std::string hookPrefix;
  std::function<void()> hook;

  void write(const std::string& line) {
    log.push_back(line);
    if (hook && line.rfind(hookPrefix, 0) == 0) {
      auto run = std::move(hook);
      hook = nullptr;
      run();
    }
  }
  // The log lines since the last take, which empties it.
  std::vector<std::string> take() {
    std::vector<std::string> lines;
    lines.swap(log);
    return lines;
  }
};

RecordingKit& recordingKit();
// A table whose every call goes to recordingKit(); the allocator calls go to the kit's own.
const SPFXEngine::KitCalls& recordingKitCalls();

inline std::string hexHandle(uint64_t handle) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(handle));
  return text;
}

}  // namespace spfxengine_test
