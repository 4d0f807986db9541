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
    size_t start = unit;
    while (start > 0 && memorySize[start - 1] >= '0' && memorySize[start - 1] <= '9') --start;
    uint64_t mebibytes = 0;
    for (size_t i = start; i < unit && mebibytes <= UINT32_MAX; ++i) mebibytes = mebibytes * 10 + uint64_t(memorySize[i] - '0');
    if (mebibytes <= 2100) {
      level = 2;
    } else if (mebibytes <= 3100) {
      level = 1;
    } else {
      level = 0;
    }
  }
  for (std::string_view lowModel : kLowMemoryModels)
    if (model == lowModel) level = 2;
  return level;
}

}  // namespace brisk::fw::frame
