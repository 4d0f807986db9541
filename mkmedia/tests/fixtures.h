#pragma once

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qel_build_paths.h"

// The sound fixtures the build makes with the project's tools (wav_fixture, ogg_fixture, kwd_writer).
namespace mk_test {

inline std::string fixturePath(const std::string& name) { return std::string(MK_FIXTURE_DIR) + "/" + name; }

inline std::vector<uint8_t> readFixture(const std::string& name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(fixturePath(name).c_str(), "rb");
  if (!f) return bytes;
  uint8_t piece[65536];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.insert(bytes.end(), piece, piece + n);
  std::fclose(f);
  return bytes;
}

// Names of this process's threads other than the main one. Threads that carry the test program's
// own name are left out too: that name may start like the library's threads, and a thread that never
// names itself (the thread checker's own background thread, say) inherits it.
inline std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  const std::string self = std::to_string(getpid());
  std::string program;
  std::getline(std::ifstream("/proc/self/comm"), program);
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || e->d_name == self) continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name != program) names.push_back(name);
  }
  closedir(dir);
  return names;
}

inline int threadsNamed(const std::string& name) {
  int n = 0;
  for (const std::string& t : threadNames()) n += t == name ? 1 : 0;
  return n;
}

// The threads named `name` that are still there once the ending ones have gone. A joined thread stays
// listed until the kernel has reaped it, a moment after the join returns (longer on a loaded machine),
// so this waits up to 2 s for the count to fall to 0.
inline int threadsNamedAfterTheirEnd(const std::string& name) {
  int n = threadsNamed(name);
  for (int i = 0; i < 400 && n > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    n = threadsNamed(name);
  }
  return n;
}

}  // namespace mk_test
