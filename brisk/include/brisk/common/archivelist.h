#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brisk/common/filearchiver.h"

namespace brisk::common {

// The list an archive is built from (the build's stored archives, tools): one line per file,
// "<path>\t<source file>", where <path> is where the file lands below the folder the archive is
// unpacked into. Empty lines are skipped.
//
// Reads every listed file into `entries`, in list order. False, with `error` naming the line, when a
// line has no tab, its path could not be unpacked (see FileArchiver::isSafeEntryName; a path ending
// in '.' would unpack as a folder), the path is listed twice, or the source cannot be read.
bool readArchiveList(std::string_view listText, std::vector<ArchiveWriterEntry>& entries, std::string& error);

}  // namespace brisk::common
