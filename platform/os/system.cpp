#include "platform/os/system.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace platform::os {

std::string loginName() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return found->pw_name;
  }
  for (const char* name : {"LOGNAME", "USER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "user";
}

namespace {
std::mutex commandLineMutex;
bool commandLineRecorded = false;
std::vector<std::string> recordedCommandLine;
}  // namespace

void recordCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  std::lock_guard<std::mutex> hold(commandLineMutex);
  recordedCommandLine = std::move(args);
  commandLineRecorded = true;
}

std::vector<std::string> commandLine() {
  {
    std::lock_guard<std::mutex> hold(commandLineMutex);
    if (commandLineRecorded) return recordedCommandLine;
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

bool kernelVersion(int& major, int& minor) {
  major = minor = 0;
  utsname names{};
  if (uname(&names) != 0) return false;
  std::sscanf(names.release, "%d.%d", &major, &minor);
  return true;
}

std::string machineArchitecture() {
  utsname names{};
  return uname(&names) == 0 ? std::string(names.machine) : std::string();
}

uint64_t totalMemoryBytes() {
  struct sysinfo memory{};
  if (sysinfo(&memory) != 0) return 0;
  return static_cast<uint64_t>(memory.totalram) * memory.mem_unit;
}

std::string firmwareText(std::string_view name, const std::string& folder) {
  std::ifstream file(folder + "/" + std::string(name), std::ios::binary);
  if (!file) return {};
  std::string text(256, '\0');
  file.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(file.gcount()));
  const size_t end = text.find_first_of(std::string_view("\n\0", 2));
  if (end != std::string::npos) text.resize(end);
  return text;
}

std::optional<uint64_t> freeDiskSpace(const std::string& path) {
  struct statvfs facts{};
  if (::statvfs(path.c_str(), &facts) != 0) return std::nullopt;
  return static_cast<uint64_t>(facts.f_bavail) * facts.f_frsize;
}

}  // namespace platform::os
