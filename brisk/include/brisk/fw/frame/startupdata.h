#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "brisk/fw/frame/mainframe.h"

namespace brisk::fw::util {
class FileBuffer;
}

namespace brisk::fw::frame {

// The files read at start that choose the build the program runs as and prepare the data root.

// "inf.dat" beside the program: 16 bytes, the MD5 of the pepper, an application identifier, "win"
// and an environment label, which names the pair.
constexpr size_t kEnvironmentPepperLength = 1280;
extern const char kEnvironmentPepper[kEnvironmentPepperLength + 1];

struct EnvironmentLabel {
  const char* label;
  const char* environment;
};
// In the order they are tried; "relsteam" marks the store build.
extern const EnvironmentLabel kEnvironmentLabels[4];

void environmentDigest(const char* identifier, const char* label, uint8_t digest[16]);

struct EnvironmentChoice {
  std::string environment;  // "rel", "stg", "dev"; empty when the file names no known pair
  std::string projectName;  // the identifier the file names
  bool storeBuild = false;
};
// Reads "<programFolder>/inf.dat" against the identifiers (ended by null). A missing file, or one that
// is not 16 bytes, is reported as an assertion and gives the release environment under the first
// identifier; 16 bytes that name no pair leave both texts empty.
EnvironmentChoice environmentFromInfDat(const std::string& programFolder, const char* const* identifiers);

// Boot archives are unpacked into the data root only when their MD5 differs from the one kept in
// "<dataRoot>/.hash_<name>.dat" (mode 0700). The digest is written only after an unpack that worked, so
// a failed one is tried again at the next start. True when the archive was unpacked.
std::string archiveDigestPath(const std::string& dataRoot, const char* name);
bool unpackIfChanged(const std::string& dataRoot, const char* name, const void* data, size_t size);
// "boot.dat" of the program folder as the archive "bootdat_app"; nothing without a program folder.
bool unpackBootDat(const std::string& programFolder, const std::string& dataRoot);
// Copies the shader files that arrived in "<dataRoot>/.brisk/shader" to where the engine reads them,
// "<dataRoot>/sten/resource/shader".
void copyShader(const std::string& dataRoot);

// "/root/resident.bin" of the data root, held whole; its named entries are served in place.
// Format: a line with the entry count N, N lines "name::offset::size::" (offset from the payload start),
// then the payload. A header line of 1024 bytes or more drops the file; an entry line lacking a "::",
// or whose bytes lie outside the payload, is skipped; a header cut short gives no entry.
class ResidentFile {
public:
  static constexpr size_t kHeaderLineCapacity = 1024;

  ResidentFile();
  ~ResidentFile();
  ResidentFile(const ResidentFile&) = delete;
  ResidentFile& operator=(const ResidentFile&) = delete;

  // Reads the file (logging what it finds); false when there is none.
  bool load(const std::string& dataRoot);
  // Indexes bytes the caller keeps alive as long as the entries are used.
  void parse(const uint8_t* data, size_t size);
  const ResidentEntry* find(const std::string& name) const;
  size_t entryCount() const { return entries_.size(); }
  void clear();

private:
  std::shared_ptr<util::FileBuffer> file_;
  std::map<std::string, ResidentEntry> entries_;
};

}  // namespace brisk::fw::frame
