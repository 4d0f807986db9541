#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mk::gui {

// One named picture inside an atlas image, in pixels of that image; key is the CRC-32 of its name.
struct GuiAtlasCell {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
  uint32_t key = 0;
};

// An atlas description: the atlas image (relative to "textures/" under the data root) and its cells
// in file order.
class GuiAtlasInfo {
 public:
  // Drops the current cells and makes `count` new ones with key 0 (none for a count of 0 or less).
  void resizeEntries(int32_t count) {
    cells_.assign(count > 0 ? size_t(count) : 0, GuiAtlasCell{});
  }
  int32_t cellCount() const { return int32_t(cells_.size()); }
  GuiAtlasCell* cells() { return cells_.data(); }
  const GuiAtlasCell* cells() const { return cells_.data(); }

  std::string imagePath;
  uint8_t resident = 0;

 private:
  std::vector<GuiAtlasCell> cells_;
};

}  // namespace mk::gui
