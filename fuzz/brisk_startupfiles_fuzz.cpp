// The start-up files read from the data root and the work folder: resident.bin's header and the
// window placement file. Any bytes give entries inside the file, or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/platform/tov/windowplacement.h"

namespace {
volatile uint8_t sink_s;  // every byte of an entry is read
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brisk::fw::frame::ResidentFile resident;
  resident.parse(data, size);
  for (const char* name : {"a", "font", ""}) {
    if (const brisk::fw::frame::ResidentEntry* entry = resident.find(name)) {
      if (entry->data < data || entry->data + entry->size > data + size) std::abort();
      uint8_t sum = 0;
      for (int32_t i = 0; i < entry->size; ++i) sum = uint8_t(sum + entry->data[i]);
      sink_s = sum;
    }
  }
  brisk::fw::WindowPlacement placement;
  brisk::fw::parseWindowPlacement(reinterpret_cast<const char*>(data), size, placement);
  return 0;
}
