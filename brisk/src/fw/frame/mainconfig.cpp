/*
 * Fills a MainConfig from built-in defaults and then from the "brisk" section of the configuration
 * file, and turns its text values into numbers. loadMainConfig() first sets the defaults that
 * depend on the release flag and the environment, then lets keys of the loaded tree replace them.
 * It also pushes the results that act outside the struct: the debug switch, the log thresholds and
 * the log sink.
 */
#include "brisk/fw/frame/mainconfig.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/systemconfig.h"
#include "gui/nutmeg/nmlog.h"
#include "zu/tov/instance.h"

namespace brisk::fw::frame {
namespace {

constexpr const char* kSection = "brisk";
// A position in this table is the language index used elsewhere, so reordering it changes the
// meaning of stored indices.
constexpr const char* kLanguageCodes[] = {"jp", "us", "en", "fr", "it", "de", "es", "ko", "ch", "ck", "ru"};

void takeString(const util::SystemConfig& file, const char* key, std::string& value) {
  std::string text = file.getString(kSection, key);
  if (!text.empty()) value = std::move(text);
}

}  // namespace

// Names match exactly, so "warn" gives 300 and "Warn" gives 100. Plain digits give their number;
// empty text, signs and other characters give 100.
int parseLogLevelThreshold(const std::string& text) {
  static constexpr struct {
    const char* name;
    int level;
  } kLevels[] = {{"debug", 100}, {"info", 200}, {"disp", 250}, {"warn", 300}, {"error", 400}, {"critical", 800}};
  for (const auto& level : kLevels)
    if (text == level.name) return level.level;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 100;
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  // The two tests cover both widths of long: a 32-bit long reports overflow through ERANGE, while
  // a 64-bit long can hold 3000000000, which an int cannot.
  if (errno == ERANGE || value > 0x7FFFFFFF) return 100;
  return int(value);
}

// Just the first two characters count, in lower case: "en-GB" gives 2, while "EN" and "e" give -1.
int languageIndexFromCode(const std::string& text) {
  for (int i = 0; i < int(std::size(kLanguageCodes)); ++i)
    if (text.compare(0, 2, kLanguageCodes[i]) == 0) return i;
  return -1;
}

const char* languageCode(int index) {
  if (index < 0 || index >= int(std::size(kLanguageCodes))) return "";
  return kLanguageCodes[index];
}

void loadMainConfig(util::SystemConfig& file, bool release, const std::string& environment, MainConfig& config) {
  if (release) {
    // Releasing the tree comes before the hasTree() test that guards the overrides, so a release
    // run keeps the defaults below.
    file.releaseTree();
  } else if (!file.hasTree()) {
    file.loadTree();
  }
  const bool development = environment == "dev";
  config.dispDebugString = development;
  config.dispDebugMenu = development;
  config.debugMode = development;
  config.debugLogPrintf = !release;
  config.networkingMark = true;
  config.enablePatch = true;
  setDebugSwitch(development);

  if (file.hasTree()) {
    // Each current value is passed as the fallback, so a missing key leaves the default in place.
    config.dispDebugString = file.getBool(kSection, "disp_debug_string", config.dispDebugString);
    config.dispDebugMenu = file.getBool(kSection, "disp_debug_menu", config.dispDebugMenu);
    config.debugLogPrintf = file.getBool(kSection, "debug_log_printf", config.debugLogPrintf);
    config.networkingMark = file.getBool(kSection, "networking_mark", config.networkingMark);
    config.enablePatch = file.getBool(kSection, "enable_patch", config.enablePatch);
    config.debugMode = file.getBool(kSection, "debug_mode", config.debugMode);
    setDebugSwitch(config.debugMode);
    config.dispDebugMode = file.getInt(kSection, "disp_debug_mode", config.dispDebugMode);
    // The fallback 0 marks a missing key; zero and negative rates are ignored too.
    const float speed = file.getFloat(kSection, "debug_speed_rate", 0.0f);
    if (speed > 0.0f) config.debugSpeedRate = speed;
    takeString(file, "server_env", config.serverEnvironment);
    takeString(file, "patch_platform", config.patchPlatform);
    takeString(file, "debug_projectname", config.projectName);
    if (file.getBool(kSection, "gui_texture_low", false)) config.guiTextureLow = true;
    config.mousePad = file.getBool(kSection, "mousepad", config.mousePad);
    config.autoSwitchMousePad = file.getBool(kSection, "autoswitch_mousepad", config.autoSwitchMousePad);
    const std::string language = file.getString(kSection, "lang");
    // An unknown code stores -1, which MainFrame::chooseLanguage() reads as no configured
    // language.
    if (!language.empty()) config.languageIndex = languageIndexFromCode(language);
    const std::string threshold = file.getString(kSection, "log_level_threshold");
    if (!threshold.empty()) {
      config.logLevelThreshold = parseLogLevelThreshold(threshold);
      // Both libraries keep their own threshold unless the key is present.
      nutmeg::NmLogLevelThreshold = config.logLevelThreshold;
      tovSetLogLevelThreshold(config.logLevelThreshold);
    }
  }
  if (!config.mousePad) config.autoSwitchMousePad = false;
  // This follows the overrides, so "debug_log_printf" decides whether logSink() forwards anything.
  setLogSinkEnabled(config.debugLogPrintf);
}

}  // namespace brisk::fw::frame
