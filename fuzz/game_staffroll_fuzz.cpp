// The staff roll's line reader on any text: the first byte picks the line's font, the second how many
// fonts there are, the rest is the line. Every entry's font must be one that exists (or the line's
// own), the centred range must lie within the entries, and the indent and alignments must be finite;
// the three-part split must give back the text it cut.
#include <cmath>
#include <cstdint>
#include <string>

#include "game/scene/timeline/adv_staff_roll.h"

using brisk::game::AdvStaffRoll;
using brisk::game::AdvStaffRollLine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t lineFont = data[0] % 4;
  const size_t fontCount = data[1] % 6;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  const AdvStaffRollLine line = AdvStaffRoll::parseLine(text, lineFont, fontCount);
  if (line.centreBegin > line.centreEnd || line.centreEnd > line.entries.size()) __builtin_trap();
  if (!std::isfinite(line.indent)) __builtin_trap();
  for (const auto& entry : line.entries) {
    if (entry.font != lineFont && (entry.font < 0 || static_cast<size_t>(entry.font) >= fontCount)) __builtin_trap();
    if (!std::isfinite(entry.align)) __builtin_trap();
  }

  for (const char separator : {':', '|'}) {
    for (const bool numeric : {false, true}) {
      const auto parts = AdvStaffRoll::splitText(text, separator, numeric);
      if (parts.size() == 1 && parts[0] != text) __builtin_trap();
      if (parts.size() == 3 && parts[0] + separator + parts[1] + separator + parts[2] != text) __builtin_trap();
      if (parts.size() != 1 && parts.size() != 3) __builtin_trap();
    }
  }
  return 0;
}
