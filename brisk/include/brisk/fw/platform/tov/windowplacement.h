#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brisk::fw {

// The window placement file ".win.bin" of the work folder: client width, height, x and y as decimal
// numbers, each on its own line (x and y may be negative).
struct WindowPlacement {
  int32_t width = 0, height = 0, x = 0, y = 0;
};

// Reads the four numbers, skipping white space between them; from the first that is missing or no
// number on, the values read 0. Sizes that are not above 0 make the file's values unusable (false).
bool parseWindowPlacement(const char* text, size_t length, WindowPlacement& placement);
std::string formatWindowPlacement(const WindowPlacement& placement);

}  // namespace brisk::fw
