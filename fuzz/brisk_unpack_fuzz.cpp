// Archives from arbitrary bytes, unpacked from memory into a temporary folder: nothing may ever
// appear beside the destination.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "brisk/common/filearchiver.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path root = fs::temp_directory_path() / ("brisk_unpack_fuzz_" + std::to_string(getpid()));
  static const fs::path destination = root / "dest";
  fs::create_directories(destination);
  brisk::common::FileArchiver archiver;
  archiver.unpackFromMemory(data, size, destination.c_str(), 0700);
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.path() != destination) std::abort();  // something escaped the destination
  fs::remove_all(destination);
  return 0;
}
