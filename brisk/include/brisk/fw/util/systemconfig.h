#pragma once

#include <string>

#include "brisk/fw/client/configreader.h"

namespace brisk::fw::util {

// The typed view of one configuration file: where it lies, its parsed tree, and getters that give
// the caller's default when the file, the section or the key gives no text. A text that is present
// but no number gives 0, not the default.
class SystemConfig {
public:
  explicit SystemConfig(std::string fileName, std::string explicitPath = {});
  ~SystemConfig();
  SystemConfig(const SystemConfig&) = delete;
  SystemConfig& operator=(const SystemConfig&) = delete;

  // The explicit path when set; else the main frame's data folder, '/' and the file name; before
  // the main frame exists, the working folder, "/data/" and the file name.
  std::string getPath() const;
  // Parses the file (releasing a tree already held); true when a tree was produced.
  bool loadTree();
  void releaseTree();
  bool hasTree() const { return tree_ != nullptr; }

  std::string getString(const char* section, const char* key) const;
  std::string getStringOr(const char* section, const char* key, const std::string& fallback) const;
  int getInt(const char* section, const char* key, int fallback) const;
  float getFloat(const char* section, const char* key, float fallback) const;
  bool getBool(const char* section, const char* key, bool fallback) const;

  // The application's own section (named after its short name), empty until the program sets it.
  // Keys read from it give their default while it is empty.
  void setAppConfigSection(std::string name) { appSection_ = std::move(name); }
  const std::string& appConfigSection() const { return appSection_; }

  // The process-wide "brisk.config".
  static SystemConfig& main();

private:
  // The value text, or null when there is none.
  const char* lookUp(const char* section, const char* key) const;

  std::string fileName_;
  std::string explicitPath_;
  std::string appSection_;
  client::ConfigTree* tree_ = nullptr;
};

// The key settings' overrides from section "brisk_keys" of a loaded configuration.
int applyKeySettingOverrides(const SystemConfig& config);

}  // namespace brisk::fw::util
