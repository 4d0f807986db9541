// The slot index read from any values of the save service's area (flags of any integer, texts of any
// bytes, names missing), then asked for its used count with any selection; and any thumbnail size
// text with any pixel count. An index always holds fifty summaries, the count is at most fifty and
// the selection lands on a used slot's place; a size that is taken is 1 to 4096 a side and covers
// exactly the pixels, so a texture made from it reads neither past the block nor beyond 4096.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "brisk/fw/db/database.h"
#include "game/menus/saveslotlist.h"
#include "game/save/saveslotindex.h"

namespace {

using brisk::fw::db::Database;

// The index's reading step, as a finished load runs it.
class ReadIndex : public brisk::game::SaveSlotIndex {
 public:
  void read() { readValues(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  Database::create();
  Database* database = Database::instance();
  const int values = input.ConsumeIntegralInRange(0, 120);
  for (int i = 0; i < values; ++i) {
    char name[32];
    const char* fields[] = {"flag", "script", "date", "text"};
    std::snprintf(name, sizeof name, "%s_%d", fields[input.ConsumeIntegralInRange(0, 3)],
                  input.ConsumeIntegralInRange(-2, 52));
    if (input.ConsumeBool()) {
      database->setInteger(Database::kSlotArea, name, input.ConsumeIntegral<int64_t>());
    } else {
      database->setString(Database::kSlotArea, name, input.ConsumeRandomLengthString(300));
    }
  }
  ReadIndex index;
  index.read();
  if (index.entries().size() != 50) __builtin_trap();
  uint8_t selection = input.ConsumeIntegral<uint8_t>();
  const uint8_t asked = selection;
  const int used = index.countUsed(selection);
  if (used < 0 || used > 50) __builtin_trap();
  if (used == 0 ? selection != 0 : selection >= used) __builtin_trap();
  if (asked >= 50 && selection != 0) __builtin_trap();

  const std::string sizeText = input.ConsumeRandomLengthString(130);
  const uint64_t pixelBytes = input.ConsumeIntegral<uint32_t>();
  int32_t width = -1, height = -1;
  if (brisk::game::readThumbnailSize(sizeText.c_str(), pixelBytes, width, height)) {
    if (width < 1 || width > 4096 || height < 1 || height > 4096) __builtin_trap();
    if (uint64_t(width) * uint64_t(height) * 4 != pixelBytes) __builtin_trap();
  }
  Database::destroy();
  return 0;
}
