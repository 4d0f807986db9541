#pragma once

// Counting this process's threads by name, for tests that check a library's workers are gone.

#include <filesystem>
#include <fstream>
#include <string>

namespace brisk::fw::testing {

// How many of this process's threads have names starting with the prefix.
inline int threadsNamed(const std::string& prefix) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

}  // namespace brisk::fw::testing
