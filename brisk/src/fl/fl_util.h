#pragma once

#include <cstdint>
#include <string>

#include "brisk/flcore/fl_string.h"

namespace brisk::fl {

// Decimal text of an integer ("-2147483648" keeps all its digits).
FLString fl_int_to_text(int32_t value);
std::string fl_int_to_std_string(int32_t value);

// "true" or "false".
FLString fl_bool_to_text(bool value);
std::string fl_bool_to_std_string(bool value);

// The path under the given folder: leading '/' characters of the path are dropped and one '/' joins
// them; an empty or all-'/' path gives the folder alone. Nothing else is normalised.
std::string fl_place_under(const std::string& folder, const std::string& path);

}  // namespace brisk::fl
