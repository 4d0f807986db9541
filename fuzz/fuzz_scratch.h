#pragma once

// A folder of the target's own for the files it writes: made once under the temporary folder (which
// the replay program points at a folder of the run, removed when the run ends).
#include <stdlib.h>

#include <filesystem>
#include <string>

inline std::string fuzzScratchFolder(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) __builtin_trap();
  return pattern;
}
