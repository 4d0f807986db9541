#pragma once

#include <string_view>

namespace brisk::fw::frame {

// How little memory the machine has, for choosing image quality: 0 plenty, 1 some, 2 little. From the
// device record's memory text (total physical memory, "<MiB>MB"): up to 2100 MiB gives 2, up to 3100
// gives 1, more gives 0; a text without "MB" after its first character, or not starting with a
// number, gives 2. A few machine models known to
// run short are 2 whatever they report.
int memoryLevelFromDevice(std::string_view memorySize, std::string_view model);

}  // namespace brisk::fw::frame
