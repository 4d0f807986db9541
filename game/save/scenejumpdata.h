#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace brisk::game {

// Where a jump asks to go: label -> scenario script ("ws://data_spec/adv/scenejump.json",
// {"scripts": {"label": "scr/demo02.xml", ...}}).
using SceneJumpTable = std::map<std::string, std::string>;

// The point the screen viewer centres on once a script was opened by a jump.
struct SceneCentre {
  int16_t x = 0;
  int16_t y = 0;
  bool operator==(const SceneCentre&) const = default;
};
// Script -> centre ("ws://data_spec/adv/scenecenter.json", {"offsets": {"scr/demo02.xml": [x, y], ...}}).
using SceneCentreTable = std::map<std::string, SceneCentre>;

// Tables from a file's text. Missing members and members of another type are no error: a jump
// target that is not a string gives the empty text, a centre that is not an array or is short
// gives 0 for each missing coordinate, numbers are narrowed to 16 bits. A later member of the same
// name replaces an earlier one. A text that is not JSON gives an empty table.
SceneJumpTable parseSceneJumpTable(std::string_view text);
SceneCentreTable parseSceneCentreTable(std::string_view text);

// The same from a file read through the engine; a missing file or one that is not JSON gives an
// empty table and a warning naming it.
std::unique_ptr<SceneJumpTable> readSceneJumpTable(const std::string& path);
std::unique_ptr<SceneCentreTable> readSceneCentreTable(const std::string& path);

}  // namespace brisk::game
