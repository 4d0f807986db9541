// Seals a text table into a database pack file, for fixtures and demo data:
//   zpk <text table> <pack file> [configuration with "brisk_keys"]
// The table is the header line and one row per line, cells ended by "::". The pack file's base name
// (without its extension) is its key, so the file must keep the name it is sealed under.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "brisk/fw/db/databasepackbase.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/tools/tool_settings.h"

int main(int argc, char** argv) {
  using namespace brisk::fw;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s <text table> <pack file> [configuration]\n", argv[0]);
    return 2;
  }
  if (argc == 4 && !brisk::tools::applyConfigurationKeys(argv[3])) return 1;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream table;
  table << in.rdbuf();
  const std::string key = db::packFileKey(argv[2]);
  const std::string bytes = db::sealPackTable(key, table.str());
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot seal %s under the key \"%s\"\n", argv[1], key.c_str());
    return 1;
  }
  util::FileUtil::makeParentDirectories(argv[2], 0755);
  if (util::FileUtil::writeFile(argv[2], bytes.data(), int64_t(bytes.size()), 0644) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: key \"%s\", %zu bytes\n", argv[2], key.c_str(), bytes.size());
  return 0;
}
