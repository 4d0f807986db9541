/*
 * Loads, shows and drops gallery thumbnails, and passes a clicked row to whoever polls the panel.
 * A model item owns at most one engine texture, loaded at the first request; a thumbnail row
 * borrows it through counted references while it steps from loading to fading to shown. The panel
 * creates its list, whose rows look their items up in the panel's model, so the model has to be
 * set before a reload makes rows. Clicks travel from list to panel and wait there as a single
 * pending choice.
 */
#include "game/menus/gallerylist.h"

#include <string>

#include "game/menus/menusounds.h"
#include "game/menus/textureinfo.h"
#include "game/player/adv_player.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::game {

// ---- GalleryListItem ----

GalleryListItem::~GalleryListItem() { releaseTexture(); }

// Two references are in play: the load's own stays in texture_ until releaseTexture, and the one
// grabbed here belongs to the caller, who must release it. A load that fails to start leaves
// texture_ null, so the next call tries again.
tovHandleData* GalleryListItem::acquireTexture() {
  if (texture_ == nullptr && entry_ != nullptr) {
    // A path without a scheme lies beside the gallery's own file, under "ws://data_spec/".
    const std::string path = entry_->asset.find("://") == std::string::npos ? kAssetRoot + entry_->asset : entry_->asset;
    const tovResourceArgs args{tovRESOURCE_ARGS_VERSION, path.c_str(), 7, nullptr, nullptr};
    tovHandleData* handle = nullptr;
    if (tovLoadResource(AdvPlayer::engineInstance(), &args, &handle) == tovSUCCESS) texture_ = handle;
  }
  if (texture_ == nullptr) return nullptr;
  tovGrabReference(texture_);
  return texture_;
}

// Clearing the pointer makes a second call harmless, as when the destructor runs after an explicit
// release.
void GalleryListItem::releaseTexture() {
  if (texture_ != nullptr) tovReleaseReference(texture_);
  texture_ = nullptr;
}

// ---- GalleryListModel ----

GalleryListModel::GalleryListModel(const std::vector<GalleryEntry>& entries) {
  items_.reserve(entries.size());
  // Items keep the address of their entry, so the vector passed in must outlive the model and must
  // not be resized meanwhile.
  for (const GalleryEntry& entry : entries) items_.push_back(std::make_unique<GalleryListItem>(&entry));
}

GalleryListItem* GalleryListModel::item(int32_t index) const {
  if (index < 0 || index >= int32_t(items_.size())) return nullptr;
  return items_[size_t(index)].get();
}

// ---- GalleryThumbItem ----

void GalleryThumbItem::onBound() {
  UiListItem::onBound();
  addPart(&thumb_, "thumb");
  // Either way the picture starts hidden; an unlocked row shows it only once loadStep has a
  // texture to put in it.
  if (item_ != nullptr && item_->isUnlocked()) {
    thumb_.setImageFlag(true);
    thumb_.hide();
  } else {
    if (item_ != nullptr) setHasContent(false);
    thumb_.hide();
  }
}

void GalleryThumbItem::onSelectedChanged(bool selected) { selectPart().setShown(selected); }

// Advances the thumbnail by one step without blocking: false asks for another step while loading
// or fading, true ends the work, whether the picture is fully shown or there is none to show.
bool GalleryThumbItem::loadStep(double seconds) {
  switch (state_) {
    case kNone:
    case kReleased: {
      if (item_ == nullptr) return true;
      tovHandleData* handle = item_->acquireTexture();
      if (handle == nullptr) return true;
      // This acquire only starts the load. The item's own reference keeps the texture alive, so
      // the extra one can go at once.
      tovReleaseReference(handle);
      state_ = kLoading;
      return false;
    }
    case kLoading: {
      tovHandleData* handle = item_->acquireTexture();
      if (handle == nullptr) {
        state_ = kReleased;
        return true;
      }
      // The zero timeout makes this a poll: a load still running reports not ready and is asked
      // again at the next step.
      const tovStatus waited = tovWaitResource(handle, 0);
      if (waited == tovERROR_NOT_READY) {
        tovReleaseReference(handle);
        return false;
      }
      zvkTextureData* native = waited == tovSUCCESS ? TextureInfo::getInternalTexture(handle) : nullptr;
      if (native == nullptr) {
        // The load built nothing (or nothing to draw): no picture, and no more polling.
        tovReleaseReference(handle);
        // Both references go, the one acquired above and the item's own, so a later attempt loads
        // the picture afresh instead of meeting the same failed handle.
        item_->releaseTexture();
        state_ = kReleased;
        return true;
      }
      const GalleryEntry& entry = *item_->entry();
      thumb_.show();
      thumb_.setImageRegion(int64_t(reinterpret_cast<uintptr_t>(native)), TextureInfo::getWidth(handle),
                            TextureInfo::getHeight(handle), entry.x, entry.y, entry.w, entry.h);
      fade_ = 0.0f;
      state_ = kFading;
      tovReleaseReference(handle);
      [[fallthrough]];
    }
    case kFading:
      if (fade_ < kFadeSeconds) {
        // The factor 5 is 1 / 0.2 s: 0.1 s into the fade gives alpha 0.5. Alpha is set before the
        // time is added, so the first fading step draws at 0.
        thumb_.setAlpha(fade_ * 5.0f);
        fade_ += float(seconds);
        return false;
      }
      thumb_.setAlpha(1.0f);
      state_ = kShown;
      return true;
    default:
      return false;
  }
}

bool GalleryThumbItem::unloadStep(double) {
  if (state_ == kShown) {
    // The image lets go of the texture before the item releases it, so the part never points at a
    // texture already given back.
    thumb_.clearImage();
    item_->releaseTexture();
    state_ = kReleased;
  }
  return true;
}

// ---- UiGalleryList ----

UiGalleryList::UiGalleryList(UiGalleryPanel* panel) : UiOwnedListController(panel), panel_(panel) {}

std::unique_ptr<UiNodeHandle> UiGalleryList::createItem(int32_t row) {
  const GalleryListModel* model = panel_->model();
  // With no model set, or a row beyond its items, the thumbnail gets a null item and stays without
  // a picture.
  return std::make_unique<GalleryThumbItem>(row, this, model != nullptr ? model->item(row) : nullptr);
}

void UiGalleryList::onItemClicked(UiNodeHandle* item, int32_t) {
  panel_->choose(static_cast<UiListItem*>(item)->dataIndex(0));
}

// ---- UiGalleryPanel ----

UiGalleryPanel::UiGalleryPanel() { setList(std::make_unique<UiGalleryList>(this)); }

UiGalleryPanel::~UiGalleryPanel() = default;

void UiGalleryPanel::onBound() {
  ListHostController::onBound();
  addPart(&count_, "count");
  count_.setNumber(0);
  addPart(&max_, "max");
  max_.setNumber(itemCount_);
  addPart(&back_, "back");
}

void UiGalleryPanel::reload() {
  list()->rebuild(itemCount_);
  list()->relayout();
}

void UiGalleryPanel::onListCurrentChanged(int32_t) { playMenuSound(kSoundListRotation); }

void UiGalleryPanel::setItemCount(int32_t count) {
  max_.setNumber(count);
  itemCount_ = count;
}

void UiGalleryPanel::setUnlockedCount(int32_t count) { count_.setNumber(count); }

// Hands a click over once. With nothing pending, row is left untouched; a second click before the
// poll replaces the first.
bool UiGalleryPanel::takeChosen(int32_t& row) {
  if (!chosen_) return false;
  row = chosenRow_;
  chosen_ = false;
  return true;
}

}  // namespace brisk::game
