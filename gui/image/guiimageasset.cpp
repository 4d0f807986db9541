/*
 * Binds labels to image files and draws parts of those images as quads. An asset keeps the path it
 * was given apart from the file it loads: findAtlasCell swaps in the atlas image when the path
 * names a cell, so it has to run before loadTexture, which asks the manager for the texture. The
 * table holds one asset per label and loads or releases textures without dropping entries. Drawing
 * turns chip, atlas offset and flips into one source rectangle in texture pixels.
 */
#include "gui/image/guiimageasset.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gui/core/guidraw.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/menu/guitexturemanager.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

// The first two child values of an element (missing ones read 0), cut to 16 bits.
std::array<uint16_t, 2> readPair(const GuiElement* element) {
  std::array<uint16_t, 2> values{};
  const GuiElement* child = element != nullptr ? element->findChild(nullptr) : nullptr;
  for (size_t i = 0; i < 2 && child != nullptr; ++i, child = child->findNextSibling(nullptr))
    values[i] = uint16_t(child->getInt());
  return values;
}

}  // namespace

// ---- the asset ----

GuiImageAsset::GuiImageAsset(GuiManager* manager) : manager_(manager) {}

// Defined here because the header only forward-declares GuiTexture, whose reference the destructor
// lets go.
GuiImageAsset::~GuiImageAsset() = default;

void GuiImageAsset::readFromElement(const GuiElement* element, bool loadOnly) {
  const GuiElement* list = element != nullptr ? element->findChild("ChipList") : nullptr;
  if (list == nullptr) return;
  // The chips are replaced as a whole, while a missing Label, Convert16bit or Path leaves the
  // asset's previous value in place.
  chips_.clear();
  for (const GuiElement* chip = list->findChild("Chip"); chip != nullptr; chip = chip->findNextSibling("Chip")) {
    // The count is a 16-bit field of the format.
    if (chips_.size() >= size_t(INT16_MAX)) break;
    const GuiElement* position = chip->findChild("Position");
    const auto xy = readPair(position);
    // The size is taken by place, from the element right after Position, whatever its name.
    const auto size = readPair(position != nullptr ? position->findNextSibling(nullptr) : nullptr);
    chips_.push_back({xy[0], xy[1], size[0], size[1]});
  }
  if (const GuiElement* label = list->findNextSibling("Label")) {
    const char* text = label->getText();
    label_ = text != nullptr && manager_ != nullptr ? manager_->makeId(text) : nutmeg::NmQID();
  }
  if (const GuiElement* convert = list->findNextSibling("Convert16bit")) convert16Bit_ = convert->getInt() != 0;
  if (const GuiElement* path = list->findNextSibling("Path")) {
    const char* text = path->getText();
    path_ = text != nullptr ? text : "";
  }
  // findAtlasCell changes filePath_ only when it finds a cell, so the plain path is put there
  // first.
  filePath_ = path_;
  findAtlasCell();
  if (!loadOnly) loadTexture();
}

void GuiImageAsset::set(const nutmeg::NmQID& label, const char* path, bool keepOnRelease, bool absolutePath) {
  if (label == label_) return;
  label_ = label;
  path_ = path != nullptr ? path : "";
  filePath_ = path_;
  findAtlasCell();
  // Dropping the texture makes isLoaded false, so the table's next load or loadAll fetches the new
  // file; nothing is loaded here.
  texture_.release();
  setByCode_ = 1;
  keepOnRelease_ = keepOnRelease;
  absolutePath_ = absolutePath;
}

void GuiImageAsset::copyFrom(const GuiImageAsset& other) {
  if (&other == this) return;
  path_ = other.path_;
  filePath_ = other.filePath_;
  label_ = other.label_;
  convert16Bit_ = other.convert16Bit_;
  chips_ = other.chips_;
  atlasCell_ = other.atlasCell_;
  // The other asset may have been looked up before its atlas was loaded, so a missing cell is
  // searched again, in this asset's manager.
  if (!atlasCell_ && !filePath_.empty()) findAtlasCell();
  loadTexture();
}

void GuiImageAsset::findAtlasCell() {
  atlasCell_.reset();
  if (manager_ == nullptr || path_.empty()) return;
  GuiTextureManager* textures = manager_->getTextureManager();
  if (textures == nullptr) return;
  std::string imagePath;
  if (const GuiAtlasCell* cell = textures->findAtlasCell(&imagePath, path_.c_str())) {
    atlasCell_ = *cell;
    filePath_ = imagePath;
  }
}

void GuiImageAsset::loadTexture() {
  if (manager_ == nullptr) return;
  const std::string name = absolutePath_ != 0 ? filePath_ : manager_->getRootPath() + "/textures/" + filePath_;
  texture_ = manager_->createTextureEx(name.c_str(), convert16Bit_, atlasCell_ ? 1 : 0);
}

void GuiImageAsset::releaseTexture(bool unloadAtlas) {
  if (GuiTexture* texture = texture_.get()) {
    // The flag is set while the reference still holds the texture, since the release may be the
    // last one and destroy it.
    texture->unloadAtlasWithTexture = unloadAtlas;
    texture_.release();
  }
  // Forgetting the label lets a later set with the same label take effect, and the empty file path
  // makes the table's loads skip the asset until then.
  if (setByCode_ != 0 && keepOnRelease_ == 0) {
    filePath_.clear();
    atlasCell_.reset();
    label_ = {};
  }
}

void GuiImageAsset::getSize(int32_t& width, int32_t& height) const {
  width = height = 0;
  // A known cell gives its size even while no texture is loaded.
  if (atlasCell_) {
    width = atlasCell_->width;
    height = atlasCell_->height;
  } else if (const GuiTexture* texture = texture_.get()) {
    width = texture->width;
    height = texture->height;
  }
}

void GuiImageAsset::getFullSize(int32_t& width, int32_t& height) const {
  getSize(width, height);
  if (manager_ != nullptr && manager_->getTextureLowMode() != 0) {
    width *= 2;
    height *= 2;
  }
}

void GuiImageAsset::draw(const float* source, const float* rect, const float* matrix, const int32_t* clip,
                         int32_t chip, bool flipH, bool flipV) const {
  const GuiTexture* texture = texture_.get();
  if (texture == nullptr) return;
  float r[4] = {0, 0, 0, 0};
  const bool given = source != nullptr && (source[0] != 0 || source[1] != 0 || source[2] != 0 || source[3] != 0);
  // A chip wins over a given source; a negative index, or an asset without chips, falls through to
  // the source.
  if (!chips_.empty() && chip >= 0) {
    const GuiImageChip* cell = this->chip(chip);
    if (cell == nullptr) return;  // past the last chip: nothing to show
    // Chip cells are in full-resolution pixels and the low-mode texture is half that size, while
    // atlas cells are already in texture pixels. In low mode a chip at x 64, 32 wide, covers 32 to
    // 48; in an atlas cell at x 100 it covers 132 to 148.
    const float scale = manager_ != nullptr && manager_->getTextureLowMode() != 0 ? 0.5f : 1.0f;
    r[0] = float(cell->x) * scale;
    r[1] = float(cell->y) * scale;
    r[2] = float(cell->x + cell->width) * scale;
    r[3] = float(cell->y + cell->height) * scale;
    if (atlasCell_) {
      r[0] += atlasCell_->x;
      r[2] += atlasCell_->x;
      r[1] += atlasCell_->y;
      r[3] += atlasCell_->y;
    }
  } else if (!given) {
    if (atlasCell_) {
      r[0] = atlasCell_->x;
      r[1] = atlasCell_->y;
      r[2] = float(atlasCell_->x + atlasCell_->width);
      r[3] = float(atlasCell_->y + atlasCell_->height);
    } else {
      r[2] = float(texture->width);
      r[3] = float(texture->height);
    }
  } else {
    std::memcpy(r, source, sizeof r);
    if (atlasCell_) {
      r[0] += atlasCell_->x;
      r[2] += atlasCell_->x;
      r[1] += atlasCell_->y;
      r[3] += atlasCell_->y;
    }
  }
  // An empty source (a zero chip, a zero-sized cell) shows nothing; the drawing helpers would take an
  // all-zero region for the whole texture.
  if (r[0] == r[2] || r[1] == r[3]) return;
  // Swapping comes after the atlas offset and the empty test; exchanged edges make the quad sample
  // backwards, so r[0] may exceed r[2] from here on.
  if (flipH) std::swap(r[0], r[2]);
  if (flipV) std::swap(r[1], r[3]);
  switch (texture->sourceKind()) {
    case 1:
      GuiDraw::drawChipFlipped(texture->texture.get(), r, rect, matrix, clip);
      break;
    case 2:
    case 3:
      GuiDraw::drawChip(texture->texture.get(), r, rect, matrix, clip);
      break;
    default:
      nutmeg::NmLogError("%s : 未解決のテクスチャタイプ", texture->path.c_str());
      break;
  }
}

// ---- the table ----

bool GuiImageAssetTable::IdLess::operator()(const nutmeg::NmQID& a, const nutmeg::NmQID& b) const {
  // Compares 16 bytes of the id as two integers, which gives a strict order for the map but not an
  // alphabetical one on a little-endian machine. The copy avoids reading the text as misaligned
  // integers.
  uint64_t x[2], y[2];
  std::memcpy(x, a.text, 16);
  std::memcpy(y, b.text, 16);
  return x[0] != y[0] ? x[0] < y[0] : x[1] < y[1];
}

GuiImageAssetTable::~GuiImageAssetTable() { releaseAll(false); }

GuiImageAsset* GuiImageAssetTable::find(const nutmeg::NmQID& label) const {
  if (label.isEmpty()) return nullptr;
  auto found = assets_.find(label);
  return found != assets_.end() ? found->second.get() : nullptr;
}

void GuiImageAssetTable::addFromElement(const GuiElement* element, bool loadOnly) {
  if (element == nullptr) return;
  nutmeg::NmQID label;
  if (const GuiElement* child = element->findChild("Label")) {
    const char* text = child->getText();
    if (text != nullptr && manager_ != nullptr) label = manager_->makeId(text);
  }
  // Checked before the asset is read, so a duplicate costs no texture load. Elements without a
  // label share the default id, so only the first is stored, and find gives null for the empty id.
  if (assets_.count(label) != 0) return;
  nutmeg::NmRefCounted<GuiImageAsset> asset(new GuiImageAsset(manager_));
  asset->readFromElement(element, loadOnly);
  assets_.emplace(label, asset);
}

void GuiImageAssetTable::addEach(const GuiElement* list, bool loadOnly) {
  if (list == nullptr) return;
  for (const GuiElement* asset = list->findChild(nullptr); asset != nullptr; asset = asset->findNextSibling(nullptr))
    addFromElement(asset, loadOnly);
}

void GuiImageAssetTable::set(const nutmeg::NmQID& label, const char* path, bool keepOnRelease, bool absolutePath) {
  nutmeg::NmRefCounted<GuiImageAsset>& asset = assets_[label];
  if (asset.get() == nullptr) asset.assign(new GuiImageAsset(manager_));
  asset->set(label, path, keepOnRelease, absolutePath);
}

void GuiImageAssetTable::addCopy(const GuiImageAsset& asset) {
  if (assets_.count(asset.label()) != 0) return;
  nutmeg::NmRefCounted<GuiImageAsset> copy(new GuiImageAsset(manager_));
  copy->copyFrom(asset);
  assets_.emplace(asset.label(), copy);
}

void GuiImageAssetTable::loadAll() {
  // A loaded asset is skipped, so repeated calls do not fetch its texture again.
  for (auto& [label, asset] : assets_)
    if (!asset->isLoaded() && !asset->filePath().empty()) asset->loadTexture();
}

void GuiImageAssetTable::load(const nutmeg::NmQID& label) {
  GuiImageAsset* asset = find(label);
  if (asset != nullptr && !asset->isLoaded() && !asset->filePath().empty()) asset->loadTexture();
}

void GuiImageAssetTable::releaseAll(bool unloadAtlas) {
  // Entries stay in the map, so an asset that keeps its file path can be loaded again by loadAll.
  for (auto& [label, asset] : assets_) asset->releaseTexture(unloadAtlas);
}

void GuiImageAssetTable::release(const nutmeg::NmQID& label) {
  if (GuiImageAsset* asset = find(label)) asset->releaseTexture(asset->atlasCell() != nullptr);
}

bool GuiImageAssetTable::isLoaded(const nutmeg::NmQID& label) const {
  const GuiImageAsset* asset = find(label);
  return asset != nullptr && asset->isLoaded();
}

}  // namespace mk::gui
