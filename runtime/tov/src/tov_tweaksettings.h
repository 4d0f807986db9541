#pragma once

// What the runtime settings panel keeps of its own: the camera presets found in "ws://presets" and
// the one chosen, the output channel, and the last values of the settings that nothing else stores.

#include <cstdint>
#include <string>
#include <vector>

namespace tov {

struct TweakUIState {
  int32_t presetIndex = -1;          // into the lists; -1 none
  int32_t outputType = 0;            // an OutputType
  std::string presetName;            // the preset last chosen or seen on the camera
  std::vector<std::string> presetPaths;
  std::vector<std::string> presetNames;
  bool collisionDisplay = false;
  float rootScale = 1.0f;
  float deltaTimeScale = 1.0f;
};

// The output channels the panel offers, in their order, and the renderer view each shows.
enum class OutputType : int32_t {
  FINAL, ALBEDO, NORMAL, ROUGHNESS, METALLIC, SSAO, STATICAO, SHADOW, STATICSHADOW, EMISSIVE, GBUFFERMASK,
  COLORONLYMASK, ALPHAOBJECT, DEPTH, NUMBEROF
};
uint32_t tovOutputTypeView(OutputType type);

// A preset's name: its file name cut to 63 bytes, then at its first dot.
std::string tovTweakPresetName(const char* path);

}  // namespace tov
