// Pack files from arbitrary bytes: the index loader must refuse what breaks the layout, and every
// entry it accepts must read within the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "brisk/fw/util/packfile.h"
#include "fuzz/fuzz_scratch.h"

using brisk::fw::util::PackFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzScratchFolder("brisk_packindex_fuzz") + "/pack.bin";
  static bool keystream = (brisk::fw::util::descramblePackKeystream("00000000000000000000000000000000"), true);
  (void)keystream;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  PackFile pack(path);
  char buffer[4096];
  for (int i = 0; i < pack.entryCount() && i < 64; ++i) {
    const PackFile::Entry entry = pack.entry(i);
    const int handle = pack.open(entry.name);
    if (handle < 0) continue;
    while (pack.read(handle, buffer, sizeof buffer) > 0) {
    }
    pack.seek(handle, -1, 2);
    pack.close(handle);
  }
  pack.listDirectory("", [](const char*) { return true; });
  return 0;
}
