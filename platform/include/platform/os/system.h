#pragma once

#include <string>
#include <vector>

namespace platform::os {

// The account's login name (the password database, then $LOGNAME, $USER); "user" when unknown.
std::string loginName();

// The program's arguments (program name first, UTF-8). A host records its argv at start; until it
// does, they are read from /proc/self/cmdline (empty when that cannot be read).
void recordCommandLine(int argc, const char* const* argv);
std::vector<std::string> commandLine();

}  // namespace platform::os
