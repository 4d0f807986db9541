#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brisk/fw/util/fileutil.h"

namespace tov {
class Instance;
}
struct zvkInstanceData;

namespace brisk::game {

// Collects the names a folder walk visits, leaving out every name that starts with '.'.
class DirectoryNameCollector : public fw::util::IDirWalker {
 public:
  bool onEntry(const char* name) override;
  std::vector<std::string> names;
};

// The names in a data folder (system folder and registered packs merged, each once, sorted by
// bytes), without the folder and without names that start with '.'; not recursive. Empty when the
// folder holds nothing or cannot be read.
std::vector<std::string> listDirectoryNames(const std::string& path);

// A file (of the system or a registered pack) or a system folder at the path.
bool pathExists(const std::string& path);

// The engine instance the application shell created, or null before it exists and after shutdown.
tov::Instance* getEngineInstance();
// The instance's draw handle, or null without an instance.
zvkInstanceData* getDrawHandle();

// Characters of a UTF-8 text as the framework's string helpers count them: one per lead byte, up to
// the terminator or a byte that starts no character; a last character the terminator cuts short is
// not counted.
int64_t countUtf8Characters(const char* text);

}  // namespace brisk::game
