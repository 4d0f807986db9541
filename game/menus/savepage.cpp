/*
 * Saves into a slot through a state machine that update advances frame by frame. Choosing leads,
 * by way of a question for a used slot, to starting, saving and waiting, and from there to closing
 * or, after a failure, back to choosing. The page pushes the question and the saving notice above
 * itself, so several states wait until it is in front again. A capture due in the test mode takes
 * the same path without the question.
 */
#include "game/menus/savepage.h"

#include <cmath>

#include "game/app/cloudsavefile.h"
#include "game/app/gamesound.h"
#include "game/app/gamesystem.h"
#include "brisk/fw/frame/logoutput.h"
#include "game/menus/gamescreen.h"
#include "game/menus/saveslotlist.h"
#include "game/menus/systemmessage.h"
#include "game/tester/advcapturerecorder.h"
#include "game/tester/advtester.h"

namespace brisk::game {

namespace {

constexpr int kSaveSoundCancel = 0;

// The slot row the list shows as current, or null.
SaveSlotItem* currentItem(SaveSlotList* list) {
  UiListController* rows = list != nullptr ? list->list() : nullptr;
  return rows != nullptr ? dynamic_cast<SaveSlotItem*>(rows->itemAt(rows->currentIndex())) : nullptr;
}

// Whole engine ticks of a frame, none for a frame that is not a positive time.
int32_t ticksOf(float seconds) {
  // A frame counts for one second at most: 0.25 s gives 15000 ticks, 2 s gives 60000. The limit
  // also keeps the conversion to int32_t in range.
  const float ticks = std::trunc(seconds * float(SavePage::kTicksPerSecond));
  return ticks > 0.0f ? (ticks < float(SavePage::kTicksPerSecond) ? int32_t(ticks) : SavePage::kTicksPerSecond) : 0;
}

}  // namespace

SavePage::SavePage(UiScreenManager* screens)
    : GestureMenuPage(screens), savingPage_(std::make_unique<NowSavingPage>(screens)), confirmPage_(screens) {
  confirmPage_.setScreenName(nutmeg::NmQID("query_saving"));
}

SavePage::~SavePage() = default;

SaveSlotList* SavePage::slotList() const { return screen_ != nullptr ? &screen_->slotList() : nullptr; }

AdvTester* SavePage::tester() const {
  if (tester_ != nullptr) return tester_;
  GameSystem* game = GameSystem::get();
  return game != nullptr ? game->tester() : nullptr;
}

void SavePage::playSound(int index) const {
  SystemSounds* sounds = sounds_;
  if (sounds == nullptr) {
    GameSystem* game = GameSystem::get();
    sounds = game != nullptr ? game->systemSounds() : nullptr;
  }
  if (sounds != nullptr) sounds->play(index);
}

// Screen and child pages are set up once, on the first call. A screen of another type leaves
// screen_ null, and the page still loads, without a slot list.
bool SavePage::onLoad() {
  if (openStep_ == 0) {
    UiScreen* screen = openScreen("save");
    screen_ = screen != nullptr ? dynamic_cast<SaveScreen*>(screen->asSaveScreen()) : nullptr;
    addChild(savingPage_.get());
    addChild(&confirmPage_);
    openStep_ = 2;
  }
  return true;
}

void SavePage::onOpen() {
  MenuPage::onOpen();
  // The list reads the slots as they are now.
  if (screen_ != nullptr) screen_->reload();
  state_ = kChoosing;
}

void SavePage::onClose() {
  MenuPage::onClose();
  playSound(kSaveSoundCancel);
}

// Reached by a click on the list and by Enter. currentItem gives null for a null list, so list can
// be used after the first test.
void SavePage::confirmSelected(PageContext& context) {
  SaveSlotList* list = slotList();
  const SaveSlotItem* item = currentItem(list);
  if (item == nullptr || list->slotIndex() == nullptr) return;
  selectedSlot_ = item->slot();
  const SaveSlotEntry* summary = list->slotIndex()->getSummary(selectedSlot_);
  // Only a summary with a flag other than 0 marks the slot as used and leads to the question; an
  // unused slot goes straight to saving.
  if (summary != nullptr && summary->flag != 0) {
    state_ = kAsking;
    context.push(&confirmPage_);
  } else {
    state_ = kStarting;
  }
}

// Shared by each way a save can fail, before or after the writer exists. saved_ becomes true here
// too, because it means that the save ended; failed_ tells how.
void SavePage::fail() {
  if (testCapture_) {
    fw::logPrintfError("save page: the test mode's capture could not be saved in slot %d", int(selectedSlot_));
    // Keeps update from starting the same capture again on the next frame in front, which would
    // repeat the failure as long as it stays due.
    refusedCapture_ = true;
    testCapture_ = false;
  }
  failed_ = true;
  saved_ = true;
  writer_.reset();
  showSystemMessage("save_failed");
  savingPage_->requestClose();
  state_ = kFailed;
}

void SavePage::update(PageContext& context, float seconds) {
  gesture_.addTime(seconds);
  switch (state_) {
    case kChoosing: {
      if (!context.inFront) break;
      AdvTester* test = tester();
      AdvCaptureRecorder* recorder = test != nullptr ? test->recorder() : nullptr;
      if (recorder != nullptr && recorder->state() == AdvCaptureRecorder::kCaptureDue) {
        // A capture that was refused or failed is not tried again while it stays due.
        if (refusedCapture_) break;
        if (!PlayDataJob::isSaveSlot(recorder->slot())) {
          fw::logPrintfError("save page: the test mode's slot %d is not a save slot (0 to 49); nothing is saved",
                             recorder->slot());
          refusedCapture_ = true;
          break;
        }
        // The save waits for the list to show the slots as they are.
        if (SaveSlotList* list = slotList();
            list != nullptr && (list->state() != SaveSlotList::kIdle || list->slotIndex() == nullptr))
          break;
        selectedSlot_ = uint8_t(recorder->slot());
        testCapture_ = true;
        state_ = kStarting;
        break;
      }
      // Reached only when no capture is due, so the next one that falls due gets a fresh try.
      refusedCapture_ = false;
      if (gesture_.event() == TouchGesture::kTwoFingerTap ||
          (screen_ != nullptr && screen_->decidedId() == nutmeg::NmQID("back"))) {
        if (screen_ != nullptr) screen_->clearDecidedId();
        requestClose();
        break;
      }
      SaveSlotList* list = slotList();
      if (list != nullptr && list->isDecisionPending()) {
        list->clearDecision();
        confirmSelected(context);
      }
      break;
    }
    case kAsking:
      if (!context.inFront || !confirmPage_.isDone()) break;
      // Result 1 starts the save; another answer returns to the list with nothing written.
      state_ = confirmPage_.result() == 1 ? kStarting : kChoosing;
      confirmPage_.clearAnswer();
      break;
    case kStarting:
      if (!context.inFront) break;
      // The notice goes on top before the writing begins in a later update. From here the page is
      // no longer in front, which is why saving and waiting do not test inFront.
      context.push(savingPage_.get());
      elapsed_ = 0;
      saved_ = false;
      failed_ = false;
      state_ = kSaving;
      break;
    case kSaving: {
      SaveSlotList* list = slotList();
      const SaveSlotItem* item = currentItem(list);
      if (item == nullptr) {
        fail();
        break;
      }
      // Waits, with the notice showing, until the row has loaded; the second is not counted yet.
      if (!item->isLoaded()) break;
      writer_ = std::make_unique<SaveSlotWriter>(sources_ ? sources_() : SaveSlotSources{});
      if (!writer_->start(selectedSlot_, list->slotIndex())) {
        fail();
        break;
      }
      state_ = kWaiting;
      // The first writer step runs in the same frame as the start, and that frame's time counts
      // too.
      [[fallthrough]];
    }
    case kWaiting: {
      elapsed_ += ticksOf(seconds);
      if (elapsed_ > kTicksPerSecond) elapsed_ = kTicksPerSecond;
      const bool ended = writer_->step();
      // Both must hold: a full second and an ended writer. With frames of 0.25 s the count reaches
      // 60000 on the fourth, so a save that ended on the second still waits two more. A slow save
      // goes on with the count held at 60000.
      if (elapsed_ < kTicksPerSecond || !ended) break;
      if (writer_->hasFailed()) {
        fail();
        break;
      }
      // The recorder hears of the capture only after the writer ended without failure.
      if (testCapture_) {
        AdvTester* test = tester();
        if (AdvCaptureRecorder* recorder = test != nullptr ? test->recorder() : nullptr) {
          const SaveSlotSources sources = sources_ ? sources_() : SaveSlotSources{};
          recorder->record(sources.player);
          recorder->acknowledge();
        }
        testCapture_ = false;
      }
      CloudSaveFile::save();
      if (SaveSlotList* list = slotList(); list != nullptr && list->list() != nullptr) list->list()->refreshCurrent();
      writer_.reset();
      saved_ = true;
      savingPage_->requestClose();
      state_ = kLeaving;
      // Usually the notice is still above this page, so the page stays in the leaving state and
      // asks to close once it is in front.
      if (context.inFront) {
        requestClose();
        state_ = kClosing;
      }
      break;
    }
    case kFailed:
      if (context.inFront) state_ = kChoosing;
      break;
    case kLeaving:
      if (!context.inFront) break;
      requestClose();
      state_ = kClosing;
      break;
    default:
      break;
  }
  // A gesture lasts for one update in whatever state, so a two-finger tap made during a save does
  // not close the page later.
  gesture_.clearEvent();
}

void SavePage::keyUp(PageContext& context, int32_t key, uint32_t) {
  // Keys count only while choosing, so Enter cannot start a second save while one is running.
  if (!context.inFront || state_ != kChoosing) return;
  SaveSlotList* list = slotList();
  switch (key) {
    case kKeyEscape:
      requestClose();
      break;
    case kKeyEnter:
      confirmSelected(context);
      break;
    case kKeyRight:
      if (list != nullptr) list->stepForward();
      break;
    case kKeyLeft:
      if (list != nullptr) list->stepBack();
      break;
    default:
      break;
  }
}

}  // namespace brisk::game
