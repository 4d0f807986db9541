#include "brisk/src/fw/app/NumberText.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace brisk::fw {

std::string formatNumberText(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::setprecision(16) << value;
  std::string text = out.str();
  // Only the fraction of the mantissa is trimmed: "1.5e+20" keeps its exponent digits.
  const size_t point = text.find('.');
  if (point == std::string::npos) return text;
  size_t mantissaEnd = text.find_first_of("eE", point);
  if (mantissaEnd == std::string::npos) mantissaEnd = text.size();
  size_t keep = mantissaEnd;
  while (keep > point + 1 && text[keep - 1] == '0') --keep;
  if (keep == point + 1) keep = point;
  return text.substr(0, keep) + text.substr(mantissaEnd);
}

fl::FLString makeNumberTextValue(double value) { return fl::FLString(formatNumberText(value)); }

}  // namespace brisk::fw
