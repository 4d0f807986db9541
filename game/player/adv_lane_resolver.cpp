/*
 * Sorts scene commands into a batch and stores finished batches for the lanes. resolve and
 * queueRequest copy the caller's batch and then empty it, so the same object can gather the next
 * one. Commands are borrowed pointers and are not deleted here.
 */
#include "player/adv_lane_resolver.h"

#include <cstring>
#include <string>

#include "script/scenario_command.h"

namespace brisk::game {

void AdvLaneBatch::add(ScenarioCommand* command) {
  if (!command) return;
  const char* name = command->getName();
  if (std::strcmp(name, "composition_create") == 0) {
    create = command;
  } else if (std::strcmp(name, "composition_remove") == 0 && command->attributes.count("target") != 0) {
    remove = command;
  } else if (std::strcmp(name, "bg") == 0) {
    // Only two backgrounds are kept: after bg A, B and C, the slots hold C and B.
    previousBackground = background;
    background = command;
  } else {
    commands.push_back(command);
  }
}

void AdvLaneResolver::collectCommands(std::set<ScenarioCommand*>& into) const {
  for (const AdvLaneBatch& batch : requests) {
    for (ScenarioCommand* command : batch.commands) into.insert(command);
    for (ScenarioCommand* slot : {batch.create, batch.remove, batch.background, batch.previousBackground}) {
      if (slot) into.insert(slot);
    }
  }
}

void AdvLaneResolver::resolve(ScenarioCommand* request, AdvLaneBatch& batch) {
  if (request) resolves.push_back(request);
  if (!batch.empty()) {
    requests.push_back(batch);
    batch.clear();
  }
}

void AdvLaneResolver::queueRequest(const AdvLaneRequest& /*request*/, AdvLaneBatch& batch) {
  // Unlike resolve, this stores the batch even when it is empty.
  requests.push_back(batch);
  batch.clear();
}

}  // namespace brisk::game
