#pragma once

// The workspace's colour profiles: the YAML files directly in "ws://colorprofiles", each read as its
// ".zpk" pack, of which one is turned into the renderer's colour curve (RGBA entries the rendering
// pass applies last). A profile is a dictionary with "columns", the column names ("red", "green" and
// "blue" in any letter case pick the channels; a channel without a column reads 0), and "rows", the
// curve's rows in order, each a list of numbers in percent (a row that is not a list, or a column
// past its end, reads 0).

#include <cstdint>
#include <string>
#include <vector>

class zuMemoryBuffer;

namespace zu::gfw {

class zuColorProfile {
public:
  static constexpr const char* kFolder = "ws://colorprofiles";

  zuColorProfile() = default;

  // Lists the "*.yaml" files of the folder, sorted by their bytes (names starting with '.' skipped),
  // each as its full path with ".zpk" appended; the one named "default.yaml" in any letter case is
  // selected, else the first. A path too long to be read is left out with a line.
  void scan();
  // Fills `count` floats, count / 4 RGBA entries, from the selected profile's rows resampled
  // linearly: entry i lies at row i (rows - 1) / (n - 1), the first entry is the first row and the
  // last the last. With a single entry it is the first row. False, with the table untouched, when no
  // profile was listed, or (with a line) when the profile cannot be read or has no rows.
  bool load(float* table, uint32_t count);

  // A profile's pack data resampled into the table as load does; false, with the table untouched,
  // when it is no well-formed pack or has no rows.
  static bool readPack(zuMemoryBuffer* data, float* table, uint32_t count);

  const std::vector<std::string>& profiles() const { return profiles_; }
  int32_t selected() const { return selected_; }
  // Set until the renderer has filled its curve once.
  bool pending() const { return pending_; }
  void clearPending() { pending_ = false; }

private:
  std::vector<std::string> profiles_;
  int32_t selected_ = 0;
  bool pending_ = true;
};

}  // namespace zu::gfw
