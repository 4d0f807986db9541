/*
 * Turns a text list, one archive path and one source file per line with a tab between them, into
 * the entries that buildArchive packs. Blank lines are skipped but still counted, so error
 * messages give the true line. The first bad line empties the result and ends the reading.
 */
#include "brisk/common/archivelist.h"

#include <set>

#include "brisk/fw/util/fileutil.h"

namespace brisk::common {

bool readArchiveList(std::string_view listText, std::vector<ArchiveWriterEntry>& entries, std::string& error) {
  entries.clear();
  std::set<std::string, std::less<>> paths;
  int lineNumber = 0;
  while (!listText.empty()) {
    const size_t end = listText.find('\n');
    std::string_view line = listText.substr(0, end);
    listText = end == std::string_view::npos ? std::string_view() : listText.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    auto fail = [&](const char* what) {
      error = "line " + std::to_string(lineNumber) + ": " + what + ": " + std::string(line);
      entries.clear();
      return false;
    };
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return fail("expected <path> <tab> <source file>");
    const std::string path(line.substr(0, tab));
    const std::string source(line.substr(tab + 1));
    // The unpacker takes a name ending in a dot for a folder, which cannot carry file data. The
    // name check runs first and rejects an empty path, so back() has a character.
    if (!FileArchiver::isSafeEntryName(path) || path.back() == '.') return fail("a path that cannot be unpacked");
    if (!paths.insert(path).second) return fail("a path listed twice");
    const std::shared_ptr<fw::util::FileBuffer> file = fw::util::FileUtil::readFile(source.c_str());
    if (!file) return fail("cannot read the source file");
    entries.push_back({path, std::string(reinterpret_cast<const char*>(file->data()), size_t(file->size()))});
  }
  return true;
}

}  // namespace brisk::common
