/*
 * Sorts the script commands between two resolves into a batch and answers questions about a
 * frame's shape. add() fills the slots and the list, and splitAtBackground() later divides the
 * list by script line around the new background.
 */
#include "game/scene/draw/adv_lane_frame.h"

#include <cstring>

#include "game/script/scenario_command.h"

namespace brisk::game {

bool AdvFrameRecord::coversWhole() const {
  return trim[0] <= 0.0f && trim[1] <= 0.0f && trim[2] >= 1.0f && trim[3] >= 1.0f;
}

bool AdvFrameRecord::isPlain() const {
  // The comparison is exact: even a tiny offset makes the frame windowed.
  for (float position : positions) {
    if (position != 0.0f) return false;
  }
  return coversWhole() && name.empty();
}

std::string laneNameOf(const ScenarioCommand* command) {
  std::string name;
  if (!command) return name;
  if (std::strcmp(command->getName(), "composition_remove") == 0) {
    command->read("target_name", name);
  } else {
    command->read("name", name);
  }
  return name;
}

bool inheritsPicture(const ScenarioCommand* background) {
  bool inherit = false;
  if (background) background->read("inherit", inherit);
  return inherit;
}

void AdvFrameCommands::add(ScenarioCommand* command) {
  if (!command) return;
  const char* name = command->getName();
  if (std::strcmp(name, "composition_create") == 0) {
    extCreate = command;
  } else if (std::strcmp(name, "composition_remove") == 0 && !laneNameOf(command).empty()) {
    extRemove = command;
  } else if (std::strcmp(name, "bg") == 0) {
    // With backgrounds A, B, C in one span, prevBg ends as B and newBg as C; A is no longer in the
    // batch.
    prevBg = newBg;
    newBg = command;
  } else {
    commands.push_back(command);
  }
}

bool AdvFrameCommands::splitAtBackground(AdvFrameCommands& before, AdvFrameCommands& after) const {
  if (!newBg || inheritsPicture(newBg)) return false;
  bool beforeBackground = true;
  for (ScenarioCommand* command : commands) {
    // Once past the background's line, everything later goes after it, whatever its own line.
    if (beforeBackground && command->line > newBg->line) beforeBackground = false;
    (beforeBackground ? before : after).commands.push_back(command);
  }
  after.prevBg = prevBg;
  after.newBg = newBg;
  return true;
}

}  // namespace brisk::game
