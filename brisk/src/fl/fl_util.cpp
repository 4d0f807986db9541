#include "fl/fl_util.h"

#include <locale>
#include <sstream>

namespace brisk::fl {

std::string fl_int_to_std_string(int32_t value) {
  std::ostringstream out;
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
  const size_t first = path.find_first_not_of('/');
  if (first == std::string::npos) return folder;
  return folder + "/" + path.substr(first);
}

}  // namespace brisk::fl
