#include "platform/os/environment.h"

#include <cstdlib>
#include <cstring>

namespace platform::os {

namespace {

bool validName(const char* name) {
  return name != nullptr && name[0] != '\0' && std::strchr(name, '=') == nullptr;
}

}  // namespace

std::optional<std::string> getEnvironment(const char* name) {
  if (!validName(name)) return std::nullopt;
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool setEnvironment(const char* name, const char* value) {
  if (!validName(name) || value == nullptr) return false;
  return setenv(name, value, 1) == 0;
}

bool unsetEnvironment(const char* name) {
  if (!validName(name)) return false;
  return unsetenv(name) == 0;
}

}  // namespace platform::os
