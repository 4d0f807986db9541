#include "dataspec/adv_hud_specs.h"

namespace brisk::game {

bool readMechSpec(AdvScriptEngine&, const std::string&, const char*) {
  return false;
}

}  // namespace brisk::game
