#pragma once

// The gallery screen's list of scene pictures: the model built from the gallery's entries (one item
// per entry, with its unlocked bit and the engine texture of its picture), the thumbnail row that
// loads its picture only near the list's current row, cropped and faded in, and the screen's
// controller, which hosts the list, shows the unlocked and total counts and keeps the row chosen.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/app/gamedata.h"
#include "game/menus/listhostcontroller.h"
#include "game/menus/uilistcontroller.h"
#include "game/menus/uitapbutton.h"

struct tovHandleData;

namespace brisk::game {

// One gallery picture of the model.
class GalleryListItem {
public:
  static constexpr uint8_t kUnlocked = 1u << 0;
  // The folder of pictures named without a scheme.
  static constexpr char kAssetRoot[] = "ws://data_spec/";

  explicit GalleryListItem(const GalleryEntry* entry) : entry_(entry) {}
  // Gives the texture back.
  ~GalleryListItem();
  GalleryListItem(const GalleryListItem&) = delete;
  GalleryListItem& operator=(const GalleryListItem&) = delete;

  // Starts loading the entry's picture as an engine texture the first time (none when the load does
  // not start); a new reference to the handle for the caller, or null.
  tovHandleData* acquireTexture();
  // The handle goes; the next acquire loads the picture again.
  void releaseTexture();

  const GalleryEntry* entry() const { return entry_; }
  tovHandleData* texture() const { return texture_; }
  bool isUnlocked() const { return (flags & kUnlocked) != 0; }
  void setUnlocked(bool on) { flags = on ? uint8_t(flags | kUnlocked) : uint8_t(flags & ~kUnlocked); }

  uint8_t flags = kUnlocked;

private:
  tovHandleData* texture_ = nullptr;
  const GalleryEntry* entry_;
};

// The list's rows: one item per gallery entry, in order.
class GalleryListModel {
public:
  explicit GalleryListModel(const std::vector<GalleryEntry>& entries);

  // Null for an index outside the items.
  GalleryListItem* item(int32_t index) const;
  int32_t size() const { return int32_t(items_.size()); }

private:
  std::vector<std::unique_ptr<GalleryListItem>> items_;
};

// One row's thumbnail: an unlocked picture is loaded while the row is near the current one, shown in
// the "thumb" image nodes cropped to the entry's rectangle and faded in over 0.2 s; a locked one never
// loads.
class GalleryThumbItem : public UiListItem {
public:
  enum TextureState : uint8_t { kNone = 0, kReleased = 1, kShown = 2, kLoading = 3, kFading = 4 };
  static constexpr float kFadeSeconds = 0.2f;

  GalleryThumbItem(int32_t row, UiListController* owner, GalleryListItem* item)
      : UiListItem(row, owner), item_(item) {}

  void onBound() override;
  // The "select" part shows or hides at once.
  void onSelectedChanged(bool selected) override;
  bool loadStep(double seconds) override;
  bool unloadStep(double seconds) override;

  GalleryListItem* item() const { return item_; }
  uint8_t textureState() const { return state_; }
  float fadeTime() const { return fade_; }
  UiPartHandle& thumbPart() { return thumb_; }

private:
  GalleryListItem* item_;
  UiPartHandle thumb_;
  uint8_t state_ = kNone;
  float fade_ = 0.0f;
};

class UiGalleryPanel;

// The panel's list: a thumbnail row per entry; a clicked row becomes the panel's chosen one.
class UiGalleryList : public UiOwnedListController {
public:
  explicit UiGalleryList(UiGalleryPanel* panel);

  std::unique_ptr<UiNodeHandle> createItem(int32_t row) override;
  void onItemClicked(UiNodeHandle* item, int32_t position) override;

private:
  UiGalleryPanel* panel_;
};

// The gallery screen's "main": the list under "list", the unlocked count "count", the total "max",
// and the "back" button.
class UiGalleryPanel : public ListHostController, public UiListOwner {
public:
  UiGalleryPanel();
  ~UiGalleryPanel() override;

  void onBound() override;
  // The list made again for the item count and laid out.
  void reload() override;
  // The current row moved: the list's turning sound.
  void onListCurrentChanged(int32_t index) override;

  // The total, shown in "max", which the next reload makes rows for.
  void setItemCount(int32_t count);
  // Shown in "count".
  void setUnlockedCount(int32_t count);
  // The model the rows take their pictures from (the page's).
  void setModel(const GalleryListModel* model) { model_ = model; }
  const GalleryListModel* model() const { return model_; }

  // A row was clicked: reads and clears the choice.
  bool takeChosen(int32_t& row);
  void choose(int32_t row) {
    chosenRow_ = row;
    chosen_ = true;
  }
  int32_t itemCount() const { return itemCount_; }
  UiGalleryList* galleryList() const { return static_cast<UiGalleryList*>(list()); }
  UiPartHandle& countPart() { return count_; }
  UiPartHandle& maxPart() { return max_; }
  UiSelectButton& backButton() { return back_; }

private:
  UiPartHandle count_;
  UiPartHandle max_;
  UiSelectButton back_;
  const GalleryListModel* model_ = nullptr;
  int32_t chosenRow_ = 0;
  bool chosen_ = false;
  int32_t itemCount_ = 0;
};

}  // namespace brisk::game
