#pragma once

#include "zu/foundation/internedstring.h"
#include "zu/foundation/reference.h"
#include "zu/pack/key.h"
#include "zu/pack/packvar.h"

// The workspace configuration: one pack value loaded from a YAML (".yaml", ".conf"), JSON (".json") or
// binary pack (".zpk") file, whose root dictionary is read by key. At most one manager exists; settings
// are read through the static get(), which gives empty values when no manager or no configuration
// exists, so callers fall back to their defaults.
class zuConfigManager : public zuMemoryAllocatable<zuConfigManager> {
public:
  explicit zuConfigManager(const char* path);
  ~zuConfigManager();
  zuConfigManager(const zuConfigManager&) = delete;
  zuConfigManager& operator=(const zuConfigManager&) = delete;

  // Replaces the configuration with the file's contents; on any failure the configuration is empty.
  void load(const char* path);
  // The value stored under the key in the root dictionary; empty when absent. Takes no lock: the
  // configuration only changes while nothing reads it.
  static zuPackVar get(const zuKey& key);
  static zuConfigManager* instance() { return instance_s; }

  // The path of the loaded file; the empty text when nothing valid is loaded.
  const char* path() const { return path_.str(); }
  const zuPackVar& configuration() const { return config_; }

private:
  zuInternedString path_;
  zuPackVar config_;

  static zuConfigManager* instance_s;
};
