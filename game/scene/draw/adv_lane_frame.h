#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct zvkTextureData;

namespace brisk::game {

class ScenarioCommand;

// One frame of the scene as a `resolve` command describes it: how the picture changes into the
// next one (filled by the player, queued by the lane resolver, pushed into a lane).
struct AdvFrameRecord {
  int32_t duration = 0;     // "time": the transition in milliseconds
  int32_t predelay = 0;     // "predelay": waited before the frame is taken (counted down in the queue)
  int32_t postdelay = 0;    // "postdelay": held after the transition
  bool loop = false;        // "loop"
  bool nofade = false;      // "nofade"
  bool wayDefaulted = false;  // no "way" given: composited with 3, later frames do not wait for it
  int32_t way = 3;          // composition type id
  std::array<float, 4> trim{0.0f, 0.0f, 1.0f, 1.0f};       // left, top, right, bottom
  std::array<float, 4> positions{0.0f, 0.0f, 0.0f, 0.0f};  // start x, y, end x, y
  zvkTextureData* pattern = nullptr;  // ways 8, 19 and 42
  bool immediate = false;   // the whole transition at once
  std::string name;         // lane name: empty for the base lanes
  float effStart = 0.0f;
  float effEnd = 1.0f;
  int32_t loopCount = 4;
  float power = 0.3f;
  ScenarioCommand* command = nullptr;  // the resolve command (its line is logged)

  // The trim covers the whole picture (left and top 0 or less, right and bottom 1 or more).
  bool coversWhole() const;
  // Whole, unmoved and unnamed: the frame changes the base lanes' picture.
  bool isPlain() const;
  bool isWindowed() const { return !isPlain(); }
};

// The scene commands gathered between two resolves. The commands are the script engine's; the
// batch only points at them.
struct AdvFrameCommands {
  std::vector<ScenarioCommand*> commands;  // in order of arrival
  ScenarioCommand* newBg = nullptr;        // the last "bg" of the span
  ScenarioCommand* prevBg = nullptr;       // the "bg" before it in the same span
  ScenarioCommand* extCreate = nullptr;    // "composition_create"
  ScenarioCommand* extRemove = nullptr;    // "composition_remove" naming a lane

  // Files a command by its name: "composition_create" to its slot, a "composition_remove" with a
  // target name to its slot (without one to the list), "bg" becomes the new background (the one
  // before moves to prevBg), anything else is appended.
  void add(ScenarioCommand* command);
  bool empty() const { return commands.empty() && !newBg && !prevBg && !extCreate && !extRemove; }
  void clear() { *this = AdvFrameCommands(); }
  // Splits the list at the new background: the commands up to its line go to before, from the
  // first command past that line on to after, which also takes newBg and prevBg. False, nothing
  // changed, without a new background or when it inherits the old picture.
  bool splitAtBackground(AdvFrameCommands& before, AdvFrameCommands& after) const;
};

// One entry of the lane resolver's queue.
struct AdvQueuedFrame {
  AdvFrameRecord frame;
  AdvFrameCommands commands;
};

// The name a command gives its lane: a "composition_create"'s "name", a "composition_remove"'s
// "target_name"; empty when it gives none.
std::string laneNameOf(const ScenarioCommand* command);
// A "bg" that keeps the picture before it ("inherit").
bool inheritsPicture(const ScenarioCommand* background);

}  // namespace brisk::game
