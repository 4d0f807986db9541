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

// The main frame's work directory (before the main frame exists: the working folder and "/data",
// as the main frame makes it).
std::string fl_work_directory();
// The path placed under the work directory (fl_place_under).
std::string fl_resolve_work_path(const std::string& path);

// Bytes the main frame holds; not copied, valid while the main frame keeps them.
struct FLByteView {
  const uint8_t* data = nullptr;
  int64_t size = 0;
};
// The resident entry of exactly that name, or a null view without a main frame, a name or an entry.
FLByteView fl_find_resident_data(const char* name);

}  // namespace brisk::fl
