#pragma once

// The image-based-lighting sets a scene can choose from, in the order of the workspace's list
// "ws://envmaps/envmaps.conf": each a radiance and an irradiance cube map, loaded through the texture
// loader the first time the set is taken. The list is a YAML list of dictionaries with a "name" and
// either "filename", a description file (YAML with "ibl_radiance" and "ibl_irradiance", relative to
// the description's folder), or "latlong", a latitude-longitude image whose ".ibltex" pack beside it
// names the two cube maps (used as they stand). Paths in the list are relative to its folder; every
// file is read as its ".zpk" pack through the file provider.

#include <cstdint>
#include <string>
#include <vector>

#include "zu/foundation/internedstring.h"
#include "zu/gfx/texture.h"

namespace zu::gfw {

class zuIBLSelector {
public:
  static constexpr const char* kListPath = "ws://envmaps/envmaps.conf";

  struct Entry {
    zuInternedString name;   // null when the list gives none
    std::string radiancePath, irradiancePath;
    zuGrab<zuTexture> radiance, irradiance;
    // A "latlong" entry whose paths are still to be read from its ".ibltex" file.
    bool pendingIbltex = false;
  };

  zuIBLSelector();
  ~zuIBLSelector();
  zuIBLSelector(const zuIBLSelector&) = delete;
  zuIBLSelector& operator=(const zuIBLSelector&) = delete;

  // Replaces the list by the sets the file describes. A missing list leaves it empty; an entry
  // whose files are missing, unreadable or lack a cube map's path is left out, each with a line.
  void load(const char* listPath);
  // The first entry whose name equals the text in any ASCII letter case (an entry without a name as
  // ""); -1 for none.
  int32_t findIndex(const char* name) const;
  int32_t size() const { return int32_t(entries_.size()); }
  // The entry's two textures (not owned), loaded on the first call: a "latlong" entry first reads
  // its ".ibltex" file, tried again at the next call while it cannot be read. Either is null when
  // it could not be loaded (with a line). An index outside the list throws std::out_of_range.
  void get(int32_t index, zuTexture** radiance, zuTexture** irradiance);
  const Entry& entry(int32_t index) const { return entries_.at(size_t(index)); }
  // Releases every entry.
  void clear();

private:
  std::vector<Entry> entries_;
};

}  // namespace zu::gfw
