#pragma once

#include <string>

namespace platform::os {

// The account's login name (the password database, then $LOGNAME, $USER); "user" when unknown.
std::string loginName();

}  // namespace platform::os
