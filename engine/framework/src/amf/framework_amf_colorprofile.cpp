/*
 * Finds colour profile packs in a folder and turns the selected one into a lookup table of RGBA
 * floats. The scan rebuilds the list of paths and the selected index together; loading reads the
 * path at that index and passes the bytes to the pack reader, which validates them, converts the
 * rows and resamples them over the caller's table. A scan has to find at least one profile before
 * a load can succeed.
 */
#include "zu/gfw/colorprofile.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packvar.h"

namespace zu::gfw {

namespace {

struct Entry {
  float rgba[4];
};

// The column of each channel (-1: none).
void findColumns(const zuPackVar& columns, int columnOf[3]) {
  static const char* const kNames[3] = {"red", "green", "blue"};
  for (int c = 0; c < 3; ++c) columnOf[c] = -1;
  if (!columns.isList() && !columns.isArray()) return;
  int index = 0;
  for (zuPackVar it = columns.begin(); it.isok(); it = it.next(), ++index) {
    const char* name = it.toString(nullptr);
    // A column without a usable name still advances the index, so the columns after it keep their
    // true positions.
    if (!name) continue;
    // The first column with a matching name wins; a later duplicate is ignored.
    for (int c = 0; c < 3; ++c)
      if (columnOf[c] < 0 && strcasecmp(name, kNames[c]) == 0) columnOf[c] = index;
  }
}

std::vector<Entry> readRows(const zuPackVar& profile) {
  int columnOf[3];
  findColumns(profile.findValue("columns"), columnOf);
  std::vector<Entry> rows;
  const zuPackVar list = profile.findValue("rows");
  if (!list.isList() && !list.isArray()) return rows;
  for (zuPackVar row = list.begin(); row.isok(); row = row.next()) {
    // Channels without a column, or beyond the end of a short row, stay 0; alpha is 1 throughout.
    Entry e = {{0.0f, 0.0f, 0.0f, 1.0f}};
    if (row.isList() || row.isArray()) {
      const int64_t length = row.size();
      // The rows hold percentages: 50 becomes 0.5.
      for (int c = 0; c < 3; ++c)
        if (columnOf[c] >= 0 && columnOf[c] < length) e.rgba[c] = row.at(columnOf[c]).toFloat(0.0f) * 0.01f;
    }
    // A row that is no list is kept as black, so the rows after it keep their place on the curve.
    rows.push_back(e);
  }
  return rows;
}

}  // namespace

void zuColorProfile::scan() {
  profiles_.clear();
  selected_ = 0;
  zuDirectoryIterator it(kFolder, "*.yaml", false);
  while (const char* file = it.next(false)) {
    std::string pack = std::string(file) + ".zpk";
    if (pack.size() >= zuPath::kCapacity) {
      zuLogWarn("<zuColorProfile::scan()> '%s': the path is too long to be read", pack.c_str());
      continue;
    }
    // Taken before the push, the size is the index this file is about to get. Without a
    // default.yaml the first profile found stays selected.
    if (strcasecmp(zuPath::fileName(file), "default.yaml") == 0) selected_ = int32_t(profiles_.size());
    profiles_.push_back(std::move(pack));
  }
}

bool zuColorProfile::load(float* table, uint32_t count) {
  if (profiles_.empty() || !table) return false;
  const std::string& path = profiles_[size_t(selected_)];
  zuMemoryBuffer::Handle data;
  zuFileProvider::open(data, path.c_str(), 0, 16);
  if (!data) {
    zuLogWarn("<zuColorProfile::load()> '%s' could not be read", path.c_str());
    return false;
  }
  if (!readPack(data.get(), table, count)) {
    zuLogWarn("<zuColorProfile::load()> '%s' has no rows", path.c_str());
    return false;
  }
  zuLogDebug("zuColorProfile = %s / %d bytes", path.c_str(), int(data->size()));
  return true;
}

bool zuColorProfile::readPack(zuMemoryBuffer* data, float* table, uint32_t count) {
  // Data that is no well-formed pack reads as a profile without rows.
  zuPackVar profile;
  if (data && zuPackHasFileHeader(data->data(), data->size())) profile = zuPackVar::fromBuffer(data);
  if (!profile.validate()) profile = zuPackVar();
  const std::vector<Entry> rows = profile.isDict() ? readRows(profile) : std::vector<Entry>();
  if (rows.empty() || !table) return false;
  // The count is in floats, four to an entry; a remainder is left unwritten. A count of 10 gives 2
  // entries and leaves the last two floats alone.
  const uint32_t n = count / 4;
  // Fewer than two entries would make the divisor n - 1 below zero or wrap around.
  if (n < 2) {
    if (n == 1) std::memcpy(table, rows[0].rgba, sizeof rows[0].rgba);
    return true;
  }
  const int64_t last = int64_t(rows.size()) - 1;
  for (uint32_t i = 0; i < n; ++i) {
    // The first and last entries fall exactly on the first and last rows. With 3 rows and n = 5,
    // entry 1 is at 2 / 4 = 0.5, half of row 0 and half of row 1; entry 4 is at 8 / 4 = 2, where
    // floor and ceil are both 2, so no row past the end is read.
    const double f = double(int32_t(int64_t(i) * last)) / double(n - 1);
    const double lo = std::floor(f);
    const double t = f - lo;
    const Entry& a = rows[size_t(lo)];
    const Entry& b = rows[size_t(std::ceil(f))];
    for (int c = 0; c < 4; ++c) table[4 * i + c] = float((1.0 - t) * a.rgba[c] + t * b.rgba[c]);
  }
  return true;
}

}  // namespace zu::gfw
