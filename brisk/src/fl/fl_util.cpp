/*
 * Small helpers for the FL runtime: locale-independent integer text, boolean text, paths under the
 * work directory, and lookup of data the main frame holds.
 */
#include "brisk/src/fl/fl_util.h"

#include <locale>
#include <sstream>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::fl {

std::string fl_int_to_std_string(int32_t value) {
  std::ostringstream out;
  // A global locale with digit grouping could otherwise print 1234 as "1,234".
  out.imbue(std::locale::classic());
  out << std::dec << value;
  return out.str();
}

FLString fl_int_to_text(int32_t value) { return FLString(fl_int_to_std_string(value)); }

std::string fl_bool_to_std_string(bool value) {
  std::ostringstream out;
  out << std::boolalpha << value;
  return out.str();
}

FLString fl_bool_to_text(bool value) { return FLString(fl_bool_to_std_string(value)); }

std::string fl_place_under(const std::string& folder, const std::string& path) {
  // "//a/b" under "/w" has first = 2 and gives "/w/a/b"; "a/b" gives the same.
  const size_t first = path.find_first_not_of('/');
  // Must come before substr, which throws when its start is npos.
  if (first == std::string::npos) return folder;
  return folder + "/" + path.substr(first);
}

std::string fl_work_directory() {
  if (const auto frame = fw::frame::getMainFrame()) return frame->getWorkDirectoryCStr();
  return fw::util::StringUtil::ensureUtf8(fw::frame::workingFolder()) + "/data";
}

std::string fl_resolve_work_path(const std::string& path) { return fl_place_under(fl_work_directory(), path); }

FLByteView fl_find_resident_data(const char* name) {
  if (!name) return {};
  const auto frame = fw::frame::getMainFrame();
  // A missing frame and an unknown name both end as a null entry, so one test covers them.
  const fw::frame::ResidentEntry* entry = frame ? frame->findResident(name) : nullptr;
  if (!entry) return {};
  return {entry->data, static_cast<int64_t>(entry->size)};
}

}  // namespace brisk::fl
