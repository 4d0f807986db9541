#include "platform/os/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::os {

namespace {

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder an XDG variable names, or `rest` under the home folder. The variable is ignored
// unless it holds an absolute path.
std::string xdgFolder(const char* name, const char* rest) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return withoutTrailingSlash(value);
  std::string home = homeFolder();
  if (home == "/") home.clear();
  return home + rest;
}

}  // namespace

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return withoutTrailingSlash(home);
  }
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return withoutTrailingSlash(found->pw_dir);
  }
  return "/";
}

std::string dataHomeFolder() { return xdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string configHomeFolder() { return xdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string documentsFolder() { return xdgFolder("XDG_DOCUMENTS_DIR", "/Documents"); }

std::string desktopFolder() { return xdgFolder("XDG_DESKTOP_DIR", "/Desktop"); }

std::string tempFolder() {
  for (const char* name : {"zuTEMP", "TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return withoutTrailingSlash(value);
  }
  return "/tmp";
}

std::string programPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (size_t(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string programFolder() {
  std::string path = programPath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace platform::os
