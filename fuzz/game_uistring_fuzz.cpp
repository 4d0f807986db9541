// The UI-string table read from a file of any bytes: odd first bytes seal the rest as a pack (the
// generated header first when bit 1 is set too), so the parser sees both row forms; even ones leave
// the bytes as the file, which the opening must refuse. Every row is read back through its label.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "game/app/uistringtable.h"
#include "brisk/fw/db/databasepackbase.h"
#include "fuzz/fuzz_scratch.h"

namespace {

const std::string& tablePath() {
  static const std::string path = fuzzScratchFolder("game_uistring_fuzz") + "/uistring.zpk";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using brisk::game::UISTRING;
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    const std::string table = (data[0] & 2) ? UISTRING::kHeaderLine + bytes : bytes;
    bytes = brisk::fw::db::sealPackTable("uistring", table);
  }
  if (FILE* file = std::fopen(tablePath().c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  brisk::game::UiStringTable table;
  const bool loaded = table.readTable(tablePath().c_str());
  if (!loaded && table.size() != 0) __builtin_trap();
  for (size_t i = 0; i < table.size(); ++i) {
    const UISTRING* row = table.pack().row(i);
    if (table.findByLabel(row->label()) == nullptr) __builtin_trap();
    volatile size_t total = std::string(row->string()).size() + std::string(row->achievement()).size();
    (void)total;
  }
  return 0;
}
