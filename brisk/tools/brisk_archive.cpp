// Writes an archive of every file below a folder (names relative to it), for boot archives, fixtures
// and demo data:
//   brisk_archive <archive file> <folder> [configuration with "brisk_keys"]
#include <cstdio>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/packwriter.h"
#include "tool_settings.h"

int main(int argc, char** argv) {
  using namespace brisk;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s <archive file> <folder> [configuration]\n", argv[0]);
    return 2;
  }
  if (argc == 4 && !tools::applyConfigurationKeys(argv[3])) return 1;
  std::vector<common::ArchiveWriterEntry> entries;
  for (auto& file : fw::util::collectPackEntries(argv[2])) entries.push_back({file.name, std::move(file.data)});
  const std::string bytes = common::buildArchive(entries);
  if (fw::util::FileUtil::writeFile(argv[1], bytes.data(), int64_t(bytes.size()), 0644) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu entries, %zu bytes\n", argv[1], entries.size(), bytes.size());
  return 0;
}
