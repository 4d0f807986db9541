#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "brisk/fw/client/configreader.h"

namespace brisk::fw::frame {

// A device the conductor's hardware table knows: its quality factor and level.
struct HardwareEntry {
  std::string name;
  float factor = 0.0f;
  int level = 0;
};

// The conductor's configuration as the patch and version steps read it: sections of keys, each with
// one or more values. The conductor client fills it from its server; the helpers below turn it into
// the content client's patch configuration text.
class ConductorBase {
public:
  static constexpr int kPatchConfigSize = 4096;
  static constexpr int kMaxPickedValues = 256;
  static constexpr int kIdentityFields = 11;

  virtual ~ConductorBase() = default;

  // The first value of the key in the section, or null.
  virtual const char* getValue(const char* section, const char* key) = 0;
  // Up to `maximum` values of the key into `out`; their count.
  virtual int getValues(const char* section, const char* key, const char** out, int maximum) = 0;
  // The environment of this device at `time` (seconds): its machine value and text. `identity` holds
  // the application code, region, fields 10, 1, 2, 5 and 6 of the identity text.
  virtual void getEnvironment(int64_t time, uint64_t* machineValue, std::string* text,
                              const std::string (&identity)[7]) = 0;

  // One of the key's values, chosen at random when there are several; null when there is none.
  const char* pickValue(const char* section, const char* key);
  // Rebuilds the hardware table from the "hwdb" section ("hw_00000000", "hw_00000001", ... until a
  // key is missing or empty; each value "name::factor::level").
  void loadHardwareTable();
  std::shared_ptr<const HardwareEntry> findHardware(const std::string& name) const;

  // Builds the content client's patch configuration text from the identity text (up to 11 fields
  // separated by "::") into `out`: 0; -1 when the patch host, protocol or port is missing; -2 when the
  // text would not fit (`out` is then all zeros). Conductor values that could break the text's lines
  // or sections (carriage return, line feed, '{', '}', ';') count as missing.
  int makePatchConfigText(const char* identity, int length, char (&out)[kPatchConfigSize]);

  // Where the conductor keeps its files, and the digests it holds for them (none: no map).
  void setBaseDirectory(std::string directory) { baseDirectory_ = std::move(directory); }
  void setFileDigests(std::shared_ptr<const std::map<std::string, std::string>> digests) { digests_ = std::move(digests); }

protected:
  // The current time in seconds since the epoch.
  virtual int64_t currentTime() const;

private:
  // The key's value in the identity's full section, else in its short section; null when missing.
  const char* lookUp(const std::string (&fields)[kIdentityFields], const std::string& key);

  mutable std::mutex mutex_;
  std::string baseDirectory_;
  std::shared_ptr<const std::map<std::string, std::string>> digests_;
  std::shared_ptr<const std::map<std::string, std::shared_ptr<const HardwareEntry>>> hardware_;
};

// Dotted version numbers: only the digits and dots of the text count; up to 8 parts are read into
// `out` (not cleared first). A part too large for an int reads as the largest int.
void parseVersion(const char* text, int (&out)[8]);
// -1 when a is older than b, 1 when newer, 0 when the same.
int compareVersions(const char* a, const char* b);

class ConfigObj;

}  // namespace brisk::fw::frame

namespace purchase {
// Parses a configuration text for the content client; the object frees the parsed configuration
// when its last reference goes. Its configuration is null when the text could not be parsed.
std::shared_ptr<brisk::fw::frame::ConfigObj> createConfigFile(const char* text);
void releaseConfigFile(brisk::fw::frame::ConfigObj* object);
}  // namespace purchase

namespace brisk::fw::frame {

// One parsed configuration of the content client, shared; made by purchase::createConfigFile only.
class ConfigObj {
public:
  ConfigObj(const ConfigObj&) = delete;
  ConfigObj& operator=(const ConfigObj&) = delete;
  client::ConfigTree* tree() const { return tree_; }

private:
  explicit ConfigObj(client::ConfigTree* tree) : tree_(tree) {}
  ~ConfigObj() = default;
  friend std::shared_ptr<ConfigObj> purchase::createConfigFile(const char* text);
  friend void purchase::releaseConfigFile(ConfigObj* object);

  client::ConfigTree* tree_;
};

}  // namespace brisk::fw::frame
