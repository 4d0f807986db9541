/*
 * Runs the loading of a saved game as a state machine that update advances each frame. A choice
 * from the list and the Enter key meet in select, which checks the slot and moves on to the
 * question or straight to kConfirmed. From there a PlayDataJob is queued under the notice, polled,
 * checked and handed to the receiver or the game, and loaded_ is raised once the page is in front
 * again. kLoading alone does not wait for context.inFront, because the notice lies on top of the
 * page then.
 */
#include "game/menus/loadpage.h"

#include <cmath>

#include "game/app/gamesound.h"
#include "game/app/gamesystem.h"
#include "game/app/savejob.h"
#include "game/app/uiscreenmanager.h"
#include "brisk/fw/frame/logoutput.h"
#include "game/menus/gamescreen.h"
#include "game/menus/saveslotlist.h"
#include "game/menus/systemmessage.h"
#include "game/save/savedocument.h"
#include "game/save/saveslotindex.h"
#include "game/scene/message/adv_message_window.h"

namespace brisk::game {

namespace {

constexpr int kLoadSoundCancel = 0, kLoadSoundEnter = 1, kLoadSoundEnterAlt = 2;

}  // namespace

LoadPage::LoadPage(UiScreenManager* screens) : GestureMenuPage(screens), nowLoading_(screens), confirmPage_(screens) {
  confirmPage_.setScreenName(nutmeg::NmQID("query_loading"));
}

// Defined here because the unique_ptr in the header needs the complete PlayDataJob to delete it.
LoadPage::~LoadPage() = default;

SaveSlotList* LoadPage::slotList() const { return screen_ != nullptr ? &screen_->slotList() : nullptr; }

// A list set through setSaveServices wins over the game's; null when neither exists, which the
// caller must check.
SaveJobList* LoadPage::jobs() const {
  if (jobs_ != nullptr) return jobs_;
  GameSystem* game = GameSystem::get();
  return game != nullptr ? game->jobList() : nullptr;
}

SystemDataJob* LoadPage::systemData() const {
  if (systemData_ != nullptr) return systemData_;
  GameSystem* game = GameSystem::get();
  return game != nullptr ? game->systemData() : nullptr;
}

void LoadPage::playSound(int index) const {
  SystemSounds* sounds = sounds_;
  if (sounds == nullptr) {
    GameSystem* game = GameSystem::get();
    sounds = game != nullptr ? game->systemSounds() : nullptr;
  }
  if (sounds != nullptr) sounds->play(index);
}

bool LoadPage::onLoad() {
  // openStep_ keeps a further call from opening the screen again or listing the child pages twice.
  if (openStep_ == 0) {
    UiScreen* screen = openScreen("load");
    screen_ = screen != nullptr ? dynamic_cast<LoadScreen*>(screen->asLoadScreen()) : nullptr;
    addChild(&nowLoading_);
    addChild(&confirmPage_);
    openStep_ = 2;
  }
  return true;
}

void LoadPage::onOpen() {
  MenuPage::onOpen();
  // The list reads the slots as they are now.
  if (screen_ != nullptr) screen_->reload();
  state_ = kBrowsing;
}

void LoadPage::select(PageContext& context, int32_t slot) {
  SaveSlotList* list = slotList();
  const SaveSlotIndex* index = list != nullptr ? list->slotIndex() : nullptr;
  if (index == nullptr || index->isBusy()) return;
  const auto* current = list->list() != nullptr
                            ? dynamic_cast<const SaveSlotItem*>(list->list()->itemAt(list->list()->currentIndex()))
                            : nullptr;
  // -1 stands for no current row. A mismatch is only logged: the slot passed in is the one that
  // loads.
  const int32_t listed = current != nullptr ? int32_t(current->slot()) : -1;
  if (int16_t(slot) != int16_t(listed)) fw::logPrintfError("load index mismatched! (%d != %d)", int(slot), int(listed));
  // The range is checked before the lookup; a slot without a summary, or whose flag is 0, leaves
  // the state as it was.
  const SaveSlotEntry* summary = slot >= 0 && slot < SaveSlotList::kSlots ? index->getSummary(slot) : nullptr;
  if (summary == nullptr || summary->flag == 0) return;
  selectedSlot_ = uint8_t(slot);
  if (askConfirmation_) {
    state_ = kConfirming;
    context.push(&confirmPage_);
  } else {
    state_ = kConfirmed;
  }
}

void LoadPage::fail() {
  record_.reset();
  showSystemMessage("load_failed");
  nowLoading_.requestClose();
  state_ = kFailed;
}

void LoadPage::update(PageContext& context, float seconds) {
  gesture_.addTime(seconds);
  switch (state_) {
    case kBrowsing: {
      if (!context.inFront) break;
      if (gesture_.event() == TouchGesture::kTwoFingerTap ||
          (screen_ != nullptr && screen_->decidedId() == nutmeg::NmQID("back"))) {
        playSound(kLoadSoundCancel);
        if (screen_ != nullptr) screen_->clearDecidedId();
        requestClose();
        break;
      }
      SaveSlotList* list = slotList();
      if (list != nullptr && list->isDecisionPending()) {
        // Cleared before select, which may refuse the slot, so that the same decision does not
        // come up again next frame.
        list->clearDecision();
        select(context, list->decidedSlot());
      }
      break;
    }
    case kConfirming:
      if (!context.inFront || !confirmPage_.isDone()) break;
      // Any answer other than 1 returns to the list; clearing it keeps the next question from
      // counting as answered already.
      state_ = confirmPage_.result() == 1 ? kConfirmed : kBrowsing;
      confirmPage_.clearAnswer();
      break;
    case kConfirmed: {
      if (!context.inFront) break;
      SaveJobList* list = jobs();
      record_ = std::make_unique<PlayDataJob>(selectedSlot_);
      context.push(&nowLoading_);
      elapsed_ = 0;
      // Set before queueLoad is tried, since fail() writes kFailed and a later kLoading would
      // overwrite it.
      state_ = kLoading;
      if (list == nullptr || !record_->queueLoad(*list)) fail();
      break;
    }
    case kLoading: {
      // At 1/60 s a frame adds 1000 ticks, so the notice stays 60 frames; a 5 s stall would give
      // 300000 but adds 60000. Capping the float before the cast keeps a huge step from
      // overflowing int32_t.
      const float ticks = std::trunc(seconds * float(kTicksPerSecond));
      if (ticks > 0.0f) elapsed_ += ticks < float(kTicksPerSecond) ? int32_t(ticks) : kTicksPerSecond;
      if (elapsed_ > kTicksPerSecond) elapsed_ = kTicksPerSecond;
      if (elapsed_ < kTicksPerSecond || record_->isBusy()) break;
      // Only a record that was read whole, holding a save document, replaces the game in progress.
      AdvValueStore saved;
      // The store is only a trial parse and is dropped; the record itself travels on. The message
      // window, the sounds and the last-saved slot are not touched before this passes.
      if (record_->hasFailed() || record_->playData().empty() || !loadPlayDataDocument(saved, record_->playData())) {
        fail();
        break;
      }
      UiScreenManager* screens = screenManager();
      if (auto* window = screens != nullptr ? dynamic_cast<AdvMessageWindow*>(screens->findScreen("adv_msg_wnd")) : nullptr) {
        window->resetFade();
        window->clearTexts();
      }
      if (GameSystem* game = GameSystem::get()) game->stopScenarioSounds(nullptr);
      if (SystemDataJob* system = systemData()) system->setLastSave(selectedSlot_);
      if (receiver_) {
        receiver_(std::move(record_));
      } else if (GameSystem* game = GameSystem::get()) {
        game->setPendingLoad(std::move(record_));
      }
      // Null already after a handover; this frees the record when there is neither receiver nor
      // game.
      record_.reset();
      playSound(kLoadSoundEnterAlt);
      nowLoading_.requestClose();
      state_ = kLoaded;
      break;
    }
    case kLoaded:
      if (!context.inFront) break;
      loaded_ = true;
      state_ = kDone;
      break;
    case kFailed:
      if (context.inFront) state_ = kBrowsing;
      break;
    default:
      break;
  }
  // Dropped every frame, so a tap made while loading does not close the page once it browses
  // again.
  gesture_.clearEvent();
}

void LoadPage::keyUp(PageContext& context, int32_t key, uint32_t) {
  // Keys are ignored outside browsing, so Escape cannot interrupt a read.
  if (!context.inFront || state_ != kBrowsing) return;
  SaveSlotList* list = slotList();
  switch (key) {
    case kKeyEscape:
      playSound(kLoadSoundCancel);
      requestClose();
      break;
    case kKeyEnter: {
      UiListController* rows = list != nullptr ? list->list() : nullptr;
      const auto* item = rows != nullptr ? dynamic_cast<const SaveSlotItem*>(rows->itemAt(rows->currentIndex())) : nullptr;
      if (item == nullptr) break;
      select(context, item->slot());
      playSound(kLoadSoundEnter);
      break;
    }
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
