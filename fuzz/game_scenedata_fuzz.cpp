// The scene-jump and scene-centre readers on any bytes, as the file's text and through the engine's
// file reading: a text that is not JSON gives empty tables, and a file read gives what its text gives.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brisk/fw/frame/logoutput.h"
#include "game/save/scenejumpdata.h"
#include "fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers' warnings for unreadable files are expected here.
  brisk::fw::setLogOutput(+[](int, const char*) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const brisk::game::SceneJumpTable jumps = brisk::game::parseSceneJumpTable(text);
  const brisk::game::SceneCentreTable centres = brisk::game::parseSceneCentreTable(text);
  if (!nlohmann::json::accept(text) && (!jumps.empty() || !centres.empty())) __builtin_trap();

  static const std::string path = fuzzScratchFolder("game_scenedata_fuzz") + "/scene.json";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    // An empty file cannot be read through the engine: it gives empty tables.
    if (*brisk::game::readSceneJumpTable(path) != jumps) __builtin_trap();
    if (*brisk::game::readSceneCentreTable(path) != centres) __builtin_trap();
    std::remove(path.c_str());
  }
  return 0;
}
