#pragma once

#include <string>
#include <vector>

namespace brisk::fw::util {

struct PackWriterEntry {
  std::string name;  // the pack path: '/' separators, no leading '/'
  std::string data;
};

// The bytes of a pack file holding the entries (sorted by name here), scrambled with the current
// plain keystream (descramblePackKeystream first). Empty when two entries share a name.
std::string buildPackFile(std::vector<PackWriterEntry> entries);

// Every file below `folder`, named by its path relative to the folder.
std::vector<PackWriterEntry> collectPackEntries(const std::string& folder);

}  // namespace brisk::fw::util
