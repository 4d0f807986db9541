#pragma once

#include <string>

namespace brisk::fw::util {
class SystemConfig;
}

namespace brisk::fw::frame {

// The main frame's settings from "brisk.config" (section "brisk"), read once at start. A release
// build (environment "rel") reads no key: every value keeps its default.
struct MainConfig {
  bool dispDebugString = false;  // default: environment "dev"
  bool dispDebugMenu = false;    // default: "dev"
  bool debugLogPrintf = false;   // default: not a release build
  bool networkingMark = true;
  bool enablePatch = true;
  bool debugMode = false;        // default: "dev"
  int dispDebugMode = 1;
  float debugSpeedRate = 1.0f;   // taken only when the key gives more than 0
  std::string serverEnvironment; // the environment chosen at start unless the key names another
  std::string patchPlatform = "win";
  std::string projectName;
  bool guiTextureLow = false;
  bool mousePad = true;
  bool autoSwitchMousePad = true;  // off whenever mousePad is off
  int languageIndex = -1;          // -1: the key is not set
  int logLevelThreshold = 0;       // 0: the key is not set
};

// Reads the settings into `config`, which holds the start values (the project name, the server
// environment). `release` drops the parsed file first; otherwise the file is parsed when nothing is
// yet. Then the framework's log sink and debug switch follow the result, and a log threshold given
// applies to the GUI layer's printers.
void loadMainConfig(util::SystemConfig& file, bool release, const std::string& environment, MainConfig& config);

// "debug" 100, "info" 200, "disp" 250, "warn" 300, "error" 400, "critical" 800, a number of digits
// as it stands; anything else (a number too large included) 100.
int parseLogLevelThreshold(const std::string& text);

// The index of the first language code the text starts with: "jp" 0, "us" 1, "en" 2, "fr" 3, "it" 4,
// "de" 5, "es" 6, "ko" 7, "ch" 8, "ck" 9, "ru" 10; -1 for none.
int languageIndexFromCode(const std::string& text);
const char* languageCode(int index);

}  // namespace brisk::fw::frame
