#pragma once

// Image assets: a label bound to an image file and a list of chips (rectangular cells of the image),
// drawn as textured quads; and the table of a layer's assets, keyed by label. An asset's texture comes
// from its manager's texture manager, possibly as a cell of a loaded atlas, and is loaded and released
// as the menus that show it open and close.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/menu/guiatlas.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiManager;
class GuiTexture;
struct GuiElement;

// One cell of an asset's image, in pixels of the full-resolution image.
struct GuiImageChip {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

class GuiImageAsset : public nutmeg::NmRefCountedAttr {
public:
  explicit GuiImageAsset(GuiManager* manager);
  ~GuiImageAsset() override;
  GuiImageAsset(const GuiImageAsset&) = delete;
  GuiImageAsset& operator=(const GuiImageAsset&) = delete;

  // Reads an asset element: its "ChipList" of "Chip" cells, then "Label", "Convert16bit" and "Path"
  // beside the list. Without "ChipList" nothing is read. A path that names a cell of a loaded atlas
  // loads the atlas image instead. The texture is loaded unless `loadOnly`.
  virtual void readFromElement(const GuiElement* element, bool loadOnly);
  // Points the asset at another file under a new label (the same label changes nothing); the held
  // texture goes.
  virtual void set(const nutmeg::NmQID& label, const char* path, bool keepOnRelease, bool absolutePath);
  // Takes the other asset's description and chips and loads the texture.
  virtual void copyFrom(const GuiImageAsset& other);

  // The texture of the file path (under "textures/" of the data root unless the path is absolute),
  // replacing the held one.
  void loadTexture();
  // Lets the texture go; when it is the last use of an atlas image, `unloadAtlas` lets its atlas
  // description go too. An asset set by code without keepOnRelease forgets its file and label.
  void releaseTexture(bool unloadAtlas);
  bool isLoaded() const { return texture_.get() != nullptr; }

  // The picture's size in the texture as loaded (the atlas cell's, else the texture's; 0 x 0 without a
  // texture), and that size at full resolution (doubled in texture low mode).
  void getSize(int32_t& width, int32_t& height) const;
  void getFullSize(int32_t& width, int32_t& height) const;

  // Draws one quad of the texture into `rect` through `matrix`, clipped to `clip` (screen pixels; all
  // zero: none). The source is chip `chip` (a chip index of 0 or more on an asset with chips; an index
  // past the last chip draws nothing), else `source` (x0, y0, x1, y1 in texture pixels; all zero: the
  // whole picture); in an atlas it is taken relative to the cell. The flips exchange the source's
  // edges.
  void draw(const float* source, const float* rect, const float* matrix, const int32_t* clip, int32_t chip,
            bool flipH, bool flipV) const;

  const std::string& path() const { return path_; }
  const std::string& filePath() const { return filePath_; }
  const nutmeg::NmQID& label() const { return label_; }
  GuiTexture* texture() const { return texture_.get(); }
  int32_t chipCount() const { return int32_t(chips_.size()); }
  const GuiImageChip* chip(int32_t index) const {
    return index >= 0 && index < chipCount() ? &chips_[size_t(index)] : nullptr;
  }
  // The atlas cell the path names, as it was when the path was looked up.
  const GuiAtlasCell* atlasCell() const { return atlasCell_ ? &*atlasCell_ : nullptr; }
  bool convert16Bit() const { return convert16Bit_ != 0; }
  bool setByCode() const { return setByCode_ != 0; }
  GuiManager* manager() const { return manager_; }

private:
  // Looks the path up among the cells of the loaded atlases: a cell found makes the atlas image the
  // file to load.
  void findAtlasCell();

  std::string path_;
  std::string filePath_;
  nutmeg::NmRefCounted<GuiTexture> texture_;
  nutmeg::NmQID label_;
  std::vector<GuiImageChip> chips_;
  // A copy, so that an atlas description that goes while the asset lives leaves nothing dangling.
  std::optional<GuiAtlasCell> atlasCell_;
  GuiManager* manager_;
  uint8_t convert16Bit_ = 0;
  uint8_t setByCode_ = 0;
  uint8_t keepOnRelease_ = 0;
  uint8_t absolutePath_ = 0;
};

// A layer's image assets by label.
class GuiImageAssetTable : public nutmeg::NmRefCountedAttr {
public:
  explicit GuiImageAssetTable(GuiManager* manager = nullptr) : manager_(manager) {}
  // Releases every asset.
  ~GuiImageAssetTable() override;
  GuiImageAssetTable(const GuiImageAssetTable&) = delete;
  GuiImageAssetTable& operator=(const GuiImageAssetTable&) = delete;

  // Null for the empty id and for a label the table does not have.
  GuiImageAsset* find(const nutmeg::NmQID& label) const;
  // A new asset read from the element, stored under the element's "Label", unless the table has that
  // label already.
  void addFromElement(const GuiElement* element, bool loadOnly);
  // addFromElement for each child of a list element ("ImageAssets").
  void addEach(const GuiElement* list, bool loadOnly);
  // GuiImageAsset::set on the asset of that label, made when there is none.
  void set(const nutmeg::NmQID& label, const char* path, bool keepOnRelease, bool absolutePath);
  // A copy of an asset of another table, unless this one has its label.
  void addCopy(const GuiImageAsset& asset);
  // Loads the textures of the assets that have a file and no texture (all, or one).
  void loadAll();
  void load(const nutmeg::NmQID& label);
  void releaseAll(bool unloadAtlas);
  // Releases one asset's texture, with its atlas description when the asset is an atlas cell.
  void release(const nutmeg::NmQID& label);
  bool isLoaded(const nutmeg::NmQID& label) const;

  int32_t count() const { return int32_t(assets_.size()); }
  GuiManager* manager() const { return manager_; }
  void setManager(GuiManager* manager) { manager_ = manager; }

private:
  struct IdLess {
    bool operator()(const nutmeg::NmQID& a, const nutmeg::NmQID& b) const;
  };

  std::map<nutmeg::NmQID, nutmeg::NmRefCounted<GuiImageAsset>, IdLess> assets_;
  GuiManager* manager_;
};

}  // namespace mk::gui
