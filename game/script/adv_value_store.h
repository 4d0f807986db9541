#pragma once

#include <map>
#include <set>
#include <string>

namespace brisk::game {

// The script values of a play-through; copying a store copies every map.
struct AdvValueStore {
  std::map<std::string, std::string> playValues;           // kept with the play data
  std::map<std::string, std::set<int>> readLines;          // script path -> lines started normally
  std::map<std::string, std::set<std::string>> readLabels; // script path -> labels of those lines
  std::map<std::string, std::string> systemValues;         // script variables and engine switches
  std::map<std::string, std::string> callArguments;        // "%name%" substitutions of the current call
};

}  // namespace brisk::game
