#pragma once

#include <functional>
#include <string>

namespace platform::os {

// True for an absolute http or https address (scheme in any case) without spaces or control bytes.
bool isWebAddress(const std::string& url);

enum class OpenUrlResult { Opened, Refused, Failed };

// Opens a web page in the desktop's browser: `opener` (xdg-open unless given) is started with the
// address as its one argument, no shell. Anything but a web address is refused without starting
// anything.
OpenUrlResult openUrl(const std::string& url, const std::string& opener = "xdg-open");

// Tests: while set, a web address that openUrl would hand to the opener goes to `hook` instead
// (true: opened). Refused addresses never reach it. An empty hook restores the opener.
using OpenUrlHook = std::function<bool(const std::string& url)>;
void setOpenUrlHook(OpenUrlHook hook);

}  // namespace platform::os
