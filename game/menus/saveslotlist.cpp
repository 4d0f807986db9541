/*
 * Fills the slot list of the save and load screens and streams a thumbnail texture into each row.
 * A reload drops the rows and queues the slot index and the thumbnail list as jobs; update() polls
 * both and, once they are idle, rebuilds the rows, selects one and refreshes the details. Each row
 * moves through its own thumbnail states in loadStep() and unloadStep(). Rows read from the
 * thumbnail list, so they have to be destroyed before that list is replaced or freed. A click only
 * records a decision, which stays pending until clearDecision().
 */
#include "game/menus/saveslotlist.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "game/app/gamesound.h"
#include "game/app/gamesystem.h"
#include "game/app/language.h"
#include "game/app/savejob.h"
#include "brisk/fw/db/databaseobject.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nodes/textnode.h"
#include "game/player/adv_player.h"
#include "game/save/saveslotindex.h"
#include "game/save/savethumbnailjobs.h"
#include "gui/widgets/guilist.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

using mk::gui::GuiNode;

namespace {

// Two sides at this limit need 4096 x 4096 x 4 = 67,108,864 bytes.
constexpr int32_t kLargestSide = 4096;
constexpr int32_t kBareWidth = 512, kBareHeight = 300;

void setTexts(const UiNodeHandle& part, const std::string& text) {
  for (GuiNode* node : part.nodes())
    if (mk::gui::TextNode* textNode = node->asTextNode()) textNode->setText(text.c_str());
}

void setNumbers(const UiNodeHandle& part, int32_t value) {
  for (GuiNode* node : part.nodes())
    if (mk::gui::NumericalNode* number = node->asNumericalNode()) number->setInteger(value);
}

// A side of 1 to 4096 written in decimal digits only, from `at`; moves `at` past it.
bool readSide(const char*& at, const char* end, int32_t& side) {
  // from_chars accepts a minus sign for a signed type, so the first character is checked here:
  // "-5" fails before it is parsed.
  if (at == end || *at < '0' || *at > '9') return false;
  const auto [past, error] = std::from_chars(at, end, side);
  // A number too large for int32_t comes back as an error with `side` unchanged, so the error has
  // to be tested as well as the range.
  if (error != std::errc() || side < 1 || side > kLargestSide) return false;
  at = past;
  return true;
}

}  // namespace

bool readThumbnailSize(const char* sizeText, uint64_t pixelBytes, int32_t& width, int32_t& height) {
  const char* text = sizeText != nullptr ? sizeText : "";
  // The scan stops after kTextBytes, so a text that fills its field without a terminator is not
  // read past the end.
  const size_t length = strnlen(text, fw::db::ThumbnailInfo::kTextBytes);
  if (length == 0) {
    if (pixelBytes != uint64_t(kBareWidth) * kBareHeight * 4) return false;
    width = kBareWidth;
    height = kBareHeight;
    return true;
  }
  const char* at = text;
  const char* end = text + length;
  int32_t w = 0, h = 0;
  // For "640,360" the first read stops at the comma, the comma is stepped over, and the second
  // read has to finish exactly at the end. "640, 360" and "640,360x" both fail.
  if (!readSide(at, end, w) || at == end || *at++ != ',' || !readSide(at, end, h) || at != end) return false;
  if (uint64_t(w) * uint64_t(h) * 4 != pixelBytes) return false;
  // The outputs are written only after the last check, so a failed call leaves the caller's values
  // as they were. "640,360" gets here only with 921,600 bytes of pixels.
  width = w;
  height = h;
  return true;
}

// ---- item

SaveSlotItem::SaveSlotItem(int32_t index, UiListController* owner, uint8_t slot, int64_t used,
                           const SaveThumbnailListJob* thumbnails, SaveJobList* jobs)
    : UiListItem(index, owner),
      used_(used),
      slot_(slot),
      jobs_(jobs),
      job_(std::make_unique<SaveSlotThumbnailJob>(thumbnails, PlayDataJob::kFirstSlot + slot)) {}

SaveSlotItem::~SaveSlotItem() {
  // The job goes first, then the part lets go of the image, and only then is the texture
  // destroyed, because the part was given the texture's address as its image.
  job_.reset();
  thumbnail_.clearImage();
  if (texture_ != nullptr) zvkDestroyTexture(texture_);
}

void SaveSlotItem::onBound() {
  UiListItem::onBound();
  addPart(&thumbnail_, "thumb");
  addPart(&number_, "num");
  setNumbers(number_, int32_t(slot_) + 1);
}

void SaveSlotItem::requestUnload() {
  UiListItem::requestUnload();
  // This is the only way out of kNone, where the row of an unused slot settles. The next
  // loadStep() then queues the job; in the other states the request changes nothing here.
  if (thumbnailState_ == kNone) thumbnailState_ = kLoadRequested;
}

// The new texture is created and filled before the old one is touched, so a failure at any step
// leaves the current picture in place.
bool SaveSlotItem::makeTexture(const fw::db::ThumbnailInfo* thumbnail) {
  int32_t width = 0, height = 0;
  // The size check also ties the extent to pixelLength, which the upload below relies on: the
  // bytes passed are exactly width x height x 4.
  if (thumbnail == nullptr || thumbnail->pixels == nullptr ||
      !readThumbnailSize(thumbnail->texts[2], thumbnail->pixelLength, width, height)) {
    return false;
  }
  zvkInstanceData* device = tovGetDrawHandle(AdvPlayer::engineInstance());
  if (device == nullptr) return false;
  zvkCreateTextureArgs args{};
  args.code = 1802;
  args.desc.code = 5400;
  args.desc.format = zvkFormat(16);  // 8-bit red, green, blue, alpha in that byte order
  args.desc.extent = {uint32_t(width), uint32_t(height), 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.name = "qel_thumb";
  zvkTextureData* made = nullptr;
  if (zvkCreateTexture(device, &args, &made) != zvkSUCCESS || made == nullptr) return false;
  const zvkTextureSubresource layer{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{uint32_t(width), uint32_t(height), 1};
  if (zvkUpdateTexture(made, &layer, &origin, &extent, thumbnail->pixelLength, thumbnail->pixels) != zvkSUCCESS) {
    zvkDestroyTexture(made);
    return false;
  }
  // The part must drop the old image before its texture is destroyed, or it would keep the address
  // of a dead texture.
  thumbnail_.clearImage();
  if (texture_ != nullptr) zvkDestroyTexture(texture_);
  texture_ = made;
  thumbnail_.show();
  thumbnail_.setImage(int64_t(reinterpret_cast<uintptr_t>(texture_)), width, height);
  return true;
}

// Returns true once there is nothing left to do and false while more steps are needed. A used slot
// goes kNew, kLoadRequested, kWaiting, kFadingIn, kShown; an unused one goes from kNew to kNone
// and reports true on the following call.
bool SaveSlotItem::loadStep(double seconds) {
  switch (thumbnailState_) {
    case kNew:
      thumbnailState_ = used_ != 0 ? kLoadRequested : kNone;
      return false;
    case kUnloaded:
    case kLoadRequested:
      if (jobs_ == nullptr || !job_->queue(*jobs_)) {
        // Without a job list, or when the job cannot be queued, the row counts as shown without a
        // new picture. After an unloadStep() it is kUnloaded, and the next loadStep() tries again.
        thumbnailState_ = kShown;
        return true;
      }
      thumbnailState_ = kWaiting;
      return false;
    case kLoadAsked:
      thumbnailState_ = kLoadRequested;
      return false;
    case kWaiting:
      if (job_->isBusy()) return false;
      if (!makeTexture(job_->getThumbnail())) {
        thumbnailState_ = kShown;
        return true;
      }
      fadeTime_ = 0.0f;
      thumbnailState_ = kFadingIn;
      // Going straight on sets alpha 0 in the same step that shows the picture; otherwise it would
      // keep its earlier alpha until the next step.
      [[fallthrough]];
    case kFadingIn:
      if (fadeTime_ >= kFadeSeconds) {
        thumbnail_.setAlpha(1.0f);
        thumbnailState_ = kShown;
        return true;
      }
      // The factor 2 belongs to kFadeSeconds = 0.5: at 0.25 s the alpha is 0.5, and it reaches 1
      // at 0.5 s. Change one and the other has to follow.
      thumbnail_.setAlpha(2.0f * fadeTime_);
      fadeTime_ += float(seconds);
      return false;
    default:
      return true;
  }
}

bool SaveSlotItem::unloadStep(double) {
  // Only a settled row is unloaded. One that is still waiting or fading keeps its state and its
  // job, and the step reports true all the same.
  if (thumbnailState_ == kShown) {
    thumbnail_.clearImage();
    if (texture_ != nullptr) zvkDestroyTexture(texture_);
    texture_ = nullptr;
    thumbnailState_ = kUnloaded;
  }
  return true;
}

// ---- the list

// The list the slot list owns: its items are the slots, its clicks decide them. The clicked row
// becomes the current one first, so what the page acts on, the details beside the list and the row
// refreshed after a save are the slot the player clicked.
class SaveSlotList::Slots : public UiOwnedListController {
public:
  explicit Slots(SaveSlotList& host) : UiOwnedListController(&host), host_(host) {}
  std::unique_ptr<UiNodeHandle> createItem(int32_t row) override { return host_.makeItem(row); }
  void onItemClicked(UiNodeHandle* item, int32_t position) override {
    auto* slot = dynamic_cast<SaveSlotItem*>(item);
    if (slot == nullptr || slot->slot() >= kSlots) return;
    // A position without a data row leaves the current row alone, but the slot is still decided.
    if (const int32_t row = slot->dataIndex(position); row >= 0) setCurrentIndex(row);
    host_.decide(slot->slot());
  }

private:
  SaveSlotList& host_;
};

SaveSlotList::SaveSlotList(bool loadMode) : loadMode_(loadMode) { setList(std::make_unique<Slots>(*this)); }

SaveSlotList::~SaveSlotList() {
  // The items read the thumbnail list: they go first.
  if (list() != nullptr) list()->clearItems();
}

SaveJobList* SaveSlotList::jobs() const {
  // Services given through setSaveServices() win over the game system's. The result may be null,
  // which loadStep() and the reload in update() both handle.
  if (jobs_ != nullptr) return jobs_;
  GameSystem* game = GameSystem::get();
  return game != nullptr ? game->jobList() : nullptr;
}

SystemDataJob* SaveSlotList::systemData() const {
  if (systemData_ != nullptr) return systemData_;
  GameSystem* game = GameSystem::get();
  return game != nullptr ? game->systemData() : nullptr;
}

void SaveSlotList::onBound() {
  ListHostController::onBound();
  addPart(&chapter_, "chapter");
  addPart(&date_, "date");
  setTexts(chapter_, "");
  setTexts(date_, "");
  addPart(&saved_, "saved");
  saved_.addPart(&savedContents_, "contents");
  savedText_.bindInNodes(savedContents_.nodes(), "text");
  // The saved page's words wrap between the break segments of the language, never inside a word.
  for (mk::gui::GuiNode* node : savedText_.nodes())
    if (mk::gui::TextNode* text = node->asTextNode()) text->setSegmentWrap(true);
  setTexts(savedText_, "");
  addPart(&count_, "count");
  addPart(&max_, "max");
  setNumbers(count_, 0);
  setNumbers(max_, kSlots);
  // The part is bound only in load mode, so setCount() touches it only under the same test.
  if (loadMode_) {
    addPart(&noData_, "nodata");
    noData_.hide();
  }
}

void SaveSlotList::release() {
  // Going idle keeps update() from polling the loading index and thumbnail list that are freed
  // below. The rows are dropped before the thumbnails they read.
  state_ = kIdle;
  if (list() != nullptr) list()->rebuild(0);
  slotIndex_.reset();
  loadingIndex_.reset();
  thumbnails_.reset();
}

void SaveSlotList::onListCurrentChanged(int32_t index) {
  if (GameSystem* game = GameSystem::get(); game != nullptr && game->systemSounds() != nullptr) {
    game->systemSounds()->playListRotation();
  }
  markCurrent(index);
  // This only asks for the refresh; showDetails() runs in the next update().
  state_ = kRefresh;
}

void SaveSlotList::markCurrent(int32_t index) {
  // The list's rows never report a selection of their own: their marks follow the current row.
  UiListController* slots = list();
  // An index that matches no row clears the mark on all of them.
  for (int32_t row = 0; row < slots->itemCount(); ++row)
    if (auto* item = dynamic_cast<UiListItem*>(slots->itemAt(row))) item->onSelectedChanged(row == index);
}

void SaveSlotList::decide(uint8_t slot) {
  // Only one decision is held: a second click before clearDecision() replaces the slot.
  decidedSlot_ = slot;
  decisionPending_ = true;
}

std::unique_ptr<UiNodeHandle> SaveSlotList::makeItem(int32_t row) {
  if (!slotIndex_) return nullptr;
  int32_t slot = row;
  if (loadMode_) {
    slot = -1;
    // The load list finds its slot from the nextSlot_ cursor and not from `row`, so rows have to
    // be made once each and in rising order. With slots 0, 3 and 7 used, rows 0, 1 and 2 get them
    // while the cursor moves to 1, 4 and 8; a further row finds none and gets no item.
    for (int32_t next = nextSlot_; next < kSlots; ++next) {
      if (slotIndex_->entries()[size_t(next)].flag != 0) {
        slot = next;
        break;
      }
    }
    if (slot < 0) return nullptr;
    nextSlot_ = uint8_t(slot + 1);
  }
  const SaveSlotEntry* summary = slotIndex_->getSummary(slot);
  if (summary == nullptr) return nullptr;
  return std::make_unique<SaveSlotItem>(row, list(), uint8_t(slot), summary->flag, thumbnails_.get(), jobs());
}

void SaveSlotList::setCount(int32_t used, int32_t selection) {
  // The cursor has to be back at 0 before the rows are rebuilt, or the load list would carry on
  // past the last slot it handed out.
  nextSlot_ = 0;
  UiListController* slots = list();
  slots->rebuild(loadMode_ ? used : kSlots);
  const int32_t current = std::clamp(selection, 0, kSlots - 1);
  slots->setCurrentIndex(current);
  for (GuiNode* node : slots->nodes())
    if (mk::gui::IListComponentNode* listNode = node->queryListComponentNode()) listNode->scrollToItem(current);
  if (loadMode_) {
    if (used == 0) {
      noData_.showWith(nutmeg::NmQID());
    } else {
      noData_.hideWith(nutmeg::NmQID());
    }
  }
}

void SaveSlotList::showDetails() {
  const auto* item = dynamic_cast<const SaveSlotItem*>(list()->itemAt(list()->currentIndex()));
  // With no current item or no index, the summary is null and all three texts are blanked, so the
  // details of an earlier slot do not linger.
  const SaveSlotEntry* summary = item != nullptr && slotIndex_ ? slotIndex_->getSummary(item->slot()) : nullptr;
  std::string chapter, date, text;
  if (summary != nullptr) {
    const char* caption = captionText(summary->script.c_str());
    chapter = caption != nullptr ? caption : "";
    date = summary->date;
    text = summary->text;
  }
  setTexts(chapter_, chapter);
  setTexts(date_, date);
  setTexts(savedText_, text);
  // The contents may still be offset from the previous slot's text; the new text starts at the
  // layout's own position.
  for (GuiNode* node : savedContents_.nodes()) node->setPositionOffset(0.0f, 0.0f);
}

void SaveSlotList::update(double seconds) {
  ListHostController::update(seconds);
  switch (state_) {
    case kRefresh:
      showDetails();
      state_ = kIdle;
      break;
    case kReload: {
      SaveJobList* list = jobs();
      // Without a job list the state stays kReload, so the next update tries again.
      if (list == nullptr) break;
      // The items read the thumbnail list that is replaced: they go with it.
      this->list()->rebuild(0);
      slotIndex_.reset();
      loadingIndex_ = std::make_unique<SaveSlotIndex>();
      loadingIndex_->queueLoad(*list, SaveSlotIndex::kSlot);
      thumbnails_ = std::make_unique<SaveThumbnailListJob>();
      thumbnails_->queue(*list);
      state_ = kLoading;
      break;
    }
    case kLoading: {
      // Both jobs have to be finished: the rows are made from the index and are handed the
      // thumbnail list.
      if (loadingIndex_->isBusy() || thumbnails_->isBusy()) break;
      std::swap(slotIndex_, loadingIndex_);
      const SystemDataJob* system = systemData();
      const uint8_t lastSave = system != nullptr ? system->lastSave() : 0;
      // countUsed() may change `selection`, which the load list uses as a place among the used
      // slots. The save list has a row for each slot and needs the slot number itself, so lastSave
      // is kept apart.
      uint8_t selection = lastSave;
      const int32_t used = slotIndex_->countUsed(selection);
      setNumbers(count_, used);
      setCount(used, loadMode_ ? selection : lastSave);
      state_ = kRefresh;
      break;
    }
    default:
      break;
  }
}

}  // namespace brisk::game
