#include "game/menus/titlepage.h"

#include <string>

#include "game/app/gamesystem.h"
#include "game/app/savejob.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "game/menus/gamescreen.h"
#include "game/menus/loadpage.h"
#include "game/menus/menusounds.h"
#include "game/menus/optionscreen.h"

namespace brisk::game {

using nutmeg::NmQID;

namespace {

// The game's official web page in the desktop's browser; nothing without an address.
void openOfficialPage() {
  const std::string url = fw::getAppConfigStringOr(TitlePage::kOfficialUrlKey, "");
  if (!url.empty()) fw::shellOpen(url.c_str());
}

}  // namespace

// ---- OptionPage ----

bool OptionPage::onLoad() {
  if (openStep_ == 0) {
    UiScreen* screen = openScreen("option");
    screen_ = screen != nullptr ? static_cast<OptionScreen*>(screen->asOptionScreen()) : nullptr;
    addChild(&manual_);
    openStep_ = 1;
  }
  return true;
}

void OptionPage::onClose() {
  MenuPage::onClose();
  playMenuSound(kSoundCancel);
}

void OptionPage::leave() {
  GameSystem* game = GameSystem::get();
  if (game != nullptr && game->systemData() != nullptr && game->jobList() != nullptr)
    game->systemData()->queueSave(*game->jobList(), SystemDataJob::kSlot);
  requestClose();
}

void OptionPage::update(PageContext& context, float seconds) {
  gesture_.addTime(seconds);
  const NmQID id = screen_ != nullptr ? screen_->decidedId() : NmQID();
  if (gesture_.event() == TouchGesture::kTwoFingerTap || id == NmQID("back")) {
    if (screen_ != nullptr) screen_->clearDecidedId();
    leave();
  } else if (id == NmQID("manual")) {
    screen_->clearDecidedId();
    context.push(&manual_);
  } else if (id == NmQID("reset")) {
    playMenuSound(kSoundEnter01);
    screen_->clearDecidedId();
    screen_->resetSoundSettings();
  }
  gesture_.clearEvent();
}

// Escape leaves as "back" does: the volumes set here were applied live, so they are saved too.
void OptionPage::keyUp(PageContext& context, int32_t key, uint32_t) {
  if (context.inFront && key == kKeyEscape) leave();
}

// ---- TitlePage ----

TitlePage::TitlePage(UiScreenManager* screens)
    : MenuPage(screens), option_(std::make_unique<OptionPage>(screens)), load_(std::make_unique<LoadPage>(screens)) {
  load_->setAskConfirmation(false);
}

TitlePage::~TitlePage() = default;

// Two calls: the first opens the screen and names the children, the second finds the page ready
// (its buttons are acted on from then on). The page's load asks again until this answers true.
bool TitlePage::onLoad() {
  if (openStep_ == 0) {
    UiScreen* screen = openScreen("title");
    screen_ = screen != nullptr ? static_cast<TitleScreen*>(screen->asTitleScreen()) : nullptr;
    addChild(load_.get());
    addChild(option_.get());
    openStep_ = 1;
    return false;
  }
  openStep_ = 2;
  return true;
}

void TitlePage::onOpen() {
  MenuPage::onOpen();
  if (screen_ != nullptr) screen_->setLock(TitleScreen::kStartLockBit, true);
}

void TitlePage::update(PageContext& context, float) {
  if (!context.inFront || openStep_ != 2 || isSuspended() || screen_ == nullptr) return;
  UiTitleMenu& menu = screen_->titleMenu();
  const NmQID id = menu.clickedId();
  if (id.isEmpty()) return;
  // The menu keeps its id until its next update; it is acted on once.
  menu.clearClickedId();
  if (id == NmQID("start")) {
    playMenuSound(kSoundEnter02);
    screen_->clearDecidedId();
    chosenViewId = kPlayView;
    suspend();
  } else if (id == NmQID("option")) {
    playMenuSound(kSoundEnter01);
    screen_->clearDecidedId();
    context.push(option_.get());
  } else if (id == NmQID("load")) {
    playMenuSound(kSoundEnter01);
    screen_->clearDecidedId();
    context.push(load_.get());
  } else if (id == NmQID("gallery")) {
    playMenuSound(kSoundEnter01);
    screen_->clearDecidedId();
    chosenViewId = kGalleryView;
    suspend();
  } else if (id == NmQID("official")) {
    playMenuSound(kSoundEnter01);
    screen_->clearDecidedId();
    openOfficialPage();
  }
}

void TitlePage::keyDown(PageContext&, int32_t key, uint32_t) {
  if (screen_ != nullptr) screen_->titleMenu().onKeyDown(key);
}

void TitlePage::keyUp(PageContext&, int32_t key, uint32_t) {
  if (screen_ != nullptr) screen_->titleMenu().onKeyUp(key);
}

bool TitlePage::takePlayRequest() {
  const bool requested = (play.flags & Play::kRequest) != 0;
  play.flags &= uint8_t(~Play::kRequest);
  return requested;
}

}  // namespace brisk::game
