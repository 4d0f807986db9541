/*
 * Sorts a device into memory level 0 (most memory) to 2 from its memory text, where 4096MB gives
 * 0, 3072MB gives 1 and 2048MB or unreadable text gives 2.
 */
#include "brisk/fw/frame/memorylevel.h"

#include <cstdint>

namespace brisk::fw::frame {
namespace {

constexpr std::string_view kLowMemoryModels[] = {"L-01L", "W-V600", "LGL21", "DM-01K", "L-03K"};

}  // namespace

int memoryLevelFromDevice(std::string_view memorySize, std::string_view model) {
  int level = 2;
  const size_t unit = memorySize.find("MB");
  if (unit != std::string_view::npos && unit >= 1) {
    // The number the text starts with ("16384MB", "16384 MB"); none reads as 0.
    size_t i = 0;
    while (i < unit && memorySize[i] == ' ') ++i;
    uint64_t mebibytes = 0;
    // Stopping above UINT32_MAX keeps long digit strings from overflowing.
    for (; i < unit && memorySize[i] >= '0' && memorySize[i] <= '9' && mebibytes <= UINT32_MAX; ++i)
      mebibytes = mebibytes * 10 + uint64_t(memorySize[i] - '0');
    if (mebibytes <= 2100) {
      level = 2;
    } else if (mebibytes <= 3100) {
      level = 1;
    } else {
      level = 0;
    }
  }
  // A listed model overrides the size.
  for (std::string_view lowModel : kLowMemoryModels)
    if (model == lowModel) level = 2;
  return level;
}

}  // namespace brisk::fw::frame
