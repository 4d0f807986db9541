/*
 * Reads settings by section and key from a configuration file held as a tree of the client
 * library. loadTree must succeed before lookups find anything; until then the getters return their
 * fallbacks. They all go through lookUp and differ just in how they parse the text.
 */
#include "brisk/fw/util/systemconfig.h"

#include <new>
#include <sstream>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/stringutil.h"
#include "zu/foundation/memory.h"

namespace brisk::fw::util {

SystemConfig::SystemConfig(std::string fileName, std::string explicitPath)
    : fileName_(std::move(fileName)), explicitPath_(std::move(explicitPath)) {}

SystemConfig::~SystemConfig() { releaseTree(); }

// Gives access to the shared configuration, built on the first call. It does not load the file.
SystemConfig& SystemConfig::main() {
  // Read until the very end, so it is never freed: outside the engine's count.
  static SystemConfig* config =
      new (zuMemoryAllocate_Uncounted(sizeof(SystemConfig), 0)) SystemConfig("brisk.config");
  return *config;
}

// An explicit path wins, then the main frame's work directory, then the data folder below the
// working folder. The choice is made anew on each call, so it can change once a main frame exists.
std::string SystemConfig::getPath() const {
  if (!explicitPath_.empty()) return explicitPath_;
  if (const auto frame = frame::getMainFrame()) return std::string(frame->getWorkDirectoryCStr()) + "/" + fileName_;
  return StringUtil::ensureUtf8(frame::workingFolder()) + "/data/" + fileName_;
}

bool SystemConfig::loadTree() {
  // A tree held already goes first, so a reload loses no memory of the client pool.
  releaseTree();
  tree_ = client::loadConfigFile(getPath().c_str());
  return tree_ != nullptr;
}

void SystemConfig::releaseTree() {
  client::releaseConfigFile(tree_);
  tree_ = nullptr;
}

// An empty value counts as missing, as do a null or empty section or key.
const char* SystemConfig::lookUp(const char* section, const char* key) const {
  if (!tree_ || !section || !*section || !key || !*key) return nullptr;
  const char* value = client::findConfigValue(tree_, section, key);
  return *value ? value : nullptr;
}

std::string SystemConfig::getString(const char* section, const char* key) const { return getStringOr(section, key, {}); }

std::string SystemConfig::getStringOr(const char* section, const char* key, const std::string& fallback) const {
  const char* value = lookUp(section, key);
  return value ? std::string(value) : fallback;
}

// The fallback covers a missing value; one that is present but not a number gives 0. getFloat does
// the same.
int SystemConfig::getInt(const char* section, const char* key, int fallback) const {
  const char* value = lookUp(section, key);
  return value ? StringUtil::toInt(value) : fallback;
}

float SystemConfig::getFloat(const char* section, const char* key, float fallback) const {
  const char* value = lookUp(section, key);
  if (!value) return fallback;
  std::istringstream stream(value);
  float number = 0;
  stream >> number;
  return stream.fail() ? 0.0f : number;
}

bool SystemConfig::getBool(const char* section, const char* key, bool fallback) const {
  const char* value = lookUp(section, key);
  if (!value) return fallback;
  std::istringstream stream(value);
  return StringUtil::parseBool(stream);
}

// An empty value becomes nullopt, which tells the other overload that the file holds no override
// for that key.
int applyKeySettingOverrides(const SystemConfig& config) {
  return applyKeySettingOverrides([&config](const char* key) -> std::optional<std::string> {
    std::string value = config.getString(kKeySettingsSection, key);
    if (value.empty()) return std::nullopt;
    return value;
  });
}

}  // namespace brisk::fw::util
