#pragma once

// The "brisk.config" of a test that runs the real program as "dev": the boot menu off, so that the
// run goes from the standby to the logo by itself (the boot menu's own tests leave it on), then the
// test's own keys.

#include <string>

namespace brisk::fw::testing {

inline std::string devConfigText(const std::string& keys = {}) {
  return "brisk {\ndisp_debug_menu: false\n" + keys + "}\n";
}

}  // namespace brisk::fw::testing
