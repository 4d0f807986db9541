#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zu/foundation/process.h"
#include "zu/fs/path.h"

namespace {

bool isFile(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string findToolkitDir() {
  if (const char* dir = std::getenv("zuTOOLKIT_DIR"); dir && *dir) {
    char full[zuPath::kCapacity];
    return zuPath::absolute(full, dir, sizeof full) ? full : dir;
  }
  const char* pathVar = std::getenv("PATH");
  if (!pathVar) return {};
  std::string found;
  const char* entry = pathVar;
  while (*entry) {
    const char* end = std::strchr(entry, ':');
    const size_t length = end ? size_t(end - entry) : std::strlen(entry);
    if (length > 0 && length < zuPath::kCapacity) {
      std::string folder(entry, length);
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      if (isFile((folder + "/zudo").c_str())) {
        const size_t slash = folder.rfind('/');
        found = slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
        break;
      }
    }
    if (!end) break;
    entry = end + 1;
  }
  if (found.empty()) {
    unsetenv("zuTOOLKIT_DIR");
  } else {
    setenv("zuTOOLKIT_DIR", found.c_str(), 1);
  }
  return found;
}

std::string findToolkitVersion() {
  if (const char* version = std::getenv("zuTOOLKIT_VERSION"); version && *version) {
    return std::string(version).substr(0, 31);
  }
  const char* dir = zuProcess::toolkitDir();
  if (!dir) return {};
  std::string value;
  if (FILE* f = std::fopen((std::string(dir) + "/zutoolkit.version").c_str(), "re")) {
    char line[256] = {};
    if (std::fgets(line, sizeof line, f)) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      const size_t eq = text.find('=');
      value = eq == std::string::npos ? text : text.substr(std::min(text.size(), eq + 2));
      value = value.substr(0, 31);
    }
    std::fclose(f);
  }
  setenv("zuTOOLKIT_VERSION", value.c_str(), 1);
  return value;
}

}  // namespace

const char* zuProcess::toolkitDir() {
  static const std::string dir = findToolkitDir();
  return dir.empty() ? nullptr : dir.c_str();
}

const char* zuProcess::toolkitVersion() {
  static const std::string version = findToolkitVersion();
  return version.empty() ? nullptr : version.c_str();
}
