#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

// The account's login name (the password database, then $LOGNAME, $USER); "user" when unknown.
std::string loginName();

// The program's arguments (program name first, UTF-8). A host records its argv at start; until it
// does, they are read from /proc/self/cmdline (empty when that cannot be read).
void recordCommandLine(int argc, const char* const* argv);
std::vector<std::string> commandLine();

// ---- facts about the machine ----

// The running kernel's version ("6.1.0-13-amd64" gives 6 and 1) and machine name ("x86_64",
// "aarch64" ...), from uname. False (zeros, empty) when uname fails.
bool kernelVersion(int& major, int& minor);
std::string machineArchitecture();
// Total physical memory in bytes (sysinfo); 0 when unknown.
uint64_t totalMemoryBytes();
// The first line (at most 256 bytes) of one of the firmware's identity files, "sys_vendor",
// "product_name", "product_family" ... of `folder`; empty when the file is missing or unreadable.
std::string firmwareText(std::string_view name, const std::string& folder = "/sys/class/dmi/id");
// Bytes an unprivileged user may still write on the file system holding `path` (statvfs); nothing
// when that file system cannot be asked.
std::optional<uint64_t> freeDiskSpace(const std::string& path);

}  // namespace platform::os
