#pragma once

#include <optional>
#include <string>

namespace platform::os {

// The value of an environment variable; nothing when it is not set (an empty value is a value).
std::optional<std::string> getEnvironment(const char* name);

// Sets (replacing) or removes a variable of this process; children inherit it. Like the C library's
// own environment, not safe against another thread reading the environment at the same moment.
bool setEnvironment(const char* name, const char* value);
bool unsetEnvironment(const char* name);

}  // namespace platform::os
