#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace brisk::game {

class AdvNodeArena;
class ScenarioCommand;

// A new node of the class the element name selects; null for a name outside the table.
std::shared_ptr<ScenarioCommand> createScenarioCommand(std::string_view elementName);
// The same, with the node's memory taken from the arena (the heap when it is null).
std::shared_ptr<ScenarioCommand> createScenarioCommand(std::string_view elementName,
                                                       const std::shared_ptr<AdvNodeArena>& arena);
// The 72 element names of the table, in name order.
std::vector<std::string_view> scenarioCommandNames();

}  // namespace brisk::game
