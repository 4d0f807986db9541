// Writes a pack file of every file below a folder, for fixtures and demo data:
//   brisk_pack <pack file> <folder> <application key> [configuration with "brisk_keys"]
#include <cstdio>
#include <cstring>

#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/packfile.h"
#include "brisk/fw/util/packwriter.h"
#include "brisk/tools/tool_settings.h"

int main(int argc, char** argv) {
  using namespace brisk::fw::util;
  if (argc < 4 || argc > 5 || std::strlen(argv[3]) != 32) {
    std::fprintf(stderr, "usage: %s <pack file> <folder> <application key: 32 hex digits> [configuration]\n", argv[0]);
    return 2;
  }
  if (argc == 5 && !brisk::tools::applyConfigurationKeys(argv[4])) return 1;
  descramblePackKeystream(argv[3]);
  const auto entries = collectPackEntries(argv[2]);
  const std::string bytes = buildPackFile(entries);
  if (bytes.empty() || FileUtil::writeFile(argv[1], bytes.data(), int64_t(bytes.size()), 0644) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu entries, %zu bytes\n", argv[1], entries.size(), bytes.size());
  return 0;
}
