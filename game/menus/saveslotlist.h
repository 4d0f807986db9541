#pragma once

#include <cstdint>
#include <memory>

#include "game/menus/listhostcontroller.h"
#include "game/menus/uicontroller.h"
#include "game/menus/uilistcontroller.h"

struct zvkTextureData;

namespace brisk::fw::db {
struct ThumbnailInfo;
}

namespace brisk::game {

class SaveJobList;
class SaveSlotIndex;
class SaveSlotThumbnailJob;
class SaveThumbnailListJob;
class SystemDataJob;

// The pixel size a stored slot thumbnail's size text gives: "%d,%d" and nothing else, each side 1 to
// 4096, and exactly width x height x 4 bytes of pixels. An empty text is 512 x 300 when the pixels
// are exactly 614,400 bytes. False for anything else: the slot shows no picture.
bool readThumbnailSize(const char* sizeText, uint64_t pixelBytes, int32_t& width, int32_t& height);

// One slot of the save or load list: the slot's number (from 1) and its thumbnail, loaded while the
// row is near the list's current row and faded in over half a second.
class SaveSlotItem : public UiListItem {
public:
  enum ThumbnailState : int32_t {
    kNone = 0,
    kNew = 1,
    kUnloaded = 2,
    kShown = 3,
    kLoadAsked = 4,
    kLoadRequested = 5,
    kWaiting = 6,
    kFadingIn = 7,
  };
  static constexpr float kFadeSeconds = 0.5f;

  SaveSlotItem(int32_t index, UiListController* owner, uint8_t slot, int64_t used, const SaveThumbnailListJob* thumbnails,
               SaveJobList* jobs);
  ~SaveSlotItem() override;

  void onBound() override;
  // A slot saved for the first time gets its picture.
  void requestUnload() override;
  bool loadStep(double seconds) override;
  bool unloadStep(double seconds) override;

  uint8_t slot() const { return slot_; }
  int64_t used() const { return used_; }
  int32_t thumbnailState() const { return thumbnailState_; }
  zvkTextureData* texture() const { return texture_; }
  UiPartHandle& numberPart() { return number_; }
  UiPartHandle& thumbnailPart() { return thumbnail_; }

private:
  // The job's picture into a new texture; false when there is none to show.
  bool makeTexture(const fw::db::ThumbnailInfo* thumbnail);

  UiPartHandle number_;
  UiPartHandle thumbnail_;
  int64_t used_;
  uint8_t slot_;
  SaveJobList* jobs_;
  zvkTextureData* texture_ = nullptr;
  std::unique_ptr<SaveSlotThumbnailJob> job_;
  int32_t thumbnailState_ = kNew;
  float fadeTime_ = 0.0f;
};

// The save screen's and the load screen's slot list: every one of the fifty slots (save), or only
// the used ones with a "nodata" mark when there is none (load), each with its number and thumbnail;
// beside the list the chapter, date and text of the current slot, whose row is marked, the number of
// used slots and 50.
// A reload reads the slot index and the thumbnails again; a click on a slot decides it for the page.
class SaveSlotList : public ListHostController, public UiListOwner {
public:
  enum State : uint8_t { kIdle = 0, kRefresh = 1, kReload = 2, kLoading = 3 };
  static constexpr int32_t kSlots = 50;

  explicit SaveSlotList(bool loadMode);
  ~SaveSlotList() override;

  // The job list and system data the list reads with; the game system's when not set.
  void setSaveServices(SaveJobList* jobs, SystemDataJob* systemData) {
    jobs_ = jobs;
    systemData_ = systemData;
  }

  void onBound() override;
  void update(double seconds) override;
  void reload() override { state_ = kReload; }
  void release() override;
  void onListCurrentChanged(int32_t index) override;

  // The used count and the slot (save list) or its place among the used ones (load list) to select.
  void setCount(int32_t used, int32_t selection);

  // The page reads the decision and clears it.
  bool isDecisionPending() const { return decisionPending_; }
  uint8_t decidedSlot() const { return decidedSlot_; }
  void clearDecision() { decisionPending_ = false; }
  void decide(uint8_t slot);

  bool isLoadMode() const { return loadMode_; }
  State state() const { return State(state_); }
  const SaveSlotIndex* slotIndex() const { return slotIndex_.get(); }
  // The index shown, which a save into one of its slots updates.
  SaveSlotIndex* slotIndex() { return slotIndex_.get(); }
  // The slot of the next item the load list makes (past the last one made).
  uint8_t nextSlot() const { return nextSlot_; }
  UiPartHandle& noDataPart() { return noData_; }

private:
  class Slots;
  friend class Slots;

  // The list's item for a row: the row's slot (the next used one, in the load list) or none.
  std::unique_ptr<UiNodeHandle> makeItem(int32_t row);
  // Shows the "select" mark of the row the details are of, and only of it.
  void markCurrent(int32_t index);
  void showDetails();
  SaveJobList* jobs() const;
  SystemDataJob* systemData() const;

  UiPartHandle chapter_;
  UiPartHandle date_;
  UiController saved_;
  UiPartHandle savedContents_;
  UiPartHandle savedText_;
  UiPartHandle count_;
  UiPartHandle max_;
  UiPartHandle noData_;
  std::unique_ptr<SaveSlotIndex> loadingIndex_;
  std::unique_ptr<SaveSlotIndex> slotIndex_;
  std::unique_ptr<SaveThumbnailListJob> thumbnails_;
  SaveJobList* jobs_ = nullptr;
  SystemDataJob* systemData_ = nullptr;
  uint8_t decidedSlot_ = 0;
  bool decisionPending_ = false;
  uint8_t state_ = kIdle;
  uint8_t nextSlot_ = 0;
  bool loadMode_;
};

}  // namespace brisk::game
