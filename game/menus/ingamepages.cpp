/*
 * Runs the pages laid over the in-game page: system menu, playback controls, backlog and
 * go-to-title. The first three get their screens through attach, forward keys to a panel and, in
 * update, take what the panel latched, such as its closing. Go-to-title opens its own screen and
 * reads the decided id instead. A page leaves by requesting its close, and the system menu opens
 * others by pushing them on the context. Updates act only while the page is in front.
 */
#include "game/menus/ingamepages.h"

#include "game/app/gamesystem.h"
#include "game/menus/advmenupage.h"
#include "game/menus/ingamescreens.h"
#include "game/menus/loadpage.h"
#include "game/menus/menusounds.h"
#include "game/menus/savepage.h"
#include "game/menus/titlepage.h"
#include "game/menus/uiscreen.h"
#include "gui/nutmeg/nmqid.h"
#include "game/tester/advcapturerecorder.h"
#include "game/tester/advtester.h"
#include "game/views/advview.h"

namespace brisk::game {

using nutmeg::NmQID;

namespace {

const NmQID kIn("in_s"), kOut("out_s");

// These pages have no screens of their own: a close asked while another page was in front completes
// in the step that starts it, and the page, closed, acts no more in that step.
bool actsNow(const MenuPage& page, const PageContext& context) { return context.inFront && !page.isClosed(); }

void applyOrientation(ControlScreen* control) {
  if (control != nullptr) control->applyOrientation();
}

}  // namespace

// ---- system menu

SystemMenuPage::SystemMenuPage(UiScreenManager* screens)
    : MenuPage(screens),
      option_(std::make_unique<OptionPage>(screens)),
      save_(std::make_unique<SavePage>(screens)),
      load_(std::make_unique<LoadPage>(screens)) {}

// Defined here because the unique_ptr members need the complete page types to delete them; the
// header only declares those types.
SystemMenuPage::~SystemMenuPage() = default;

void SystemMenuPage::attach(MainScreen* main, ControlScreen* control, AdvMenuPage* owner) {
  main_ = main;
  control_ = control;
  owner_ = owner;
  if (main != nullptr) addExtraScreen(main);
}

// Both steps run in one call, from 0 through 1 to 2. A further call at 2 changes nothing, so the
// children are not added twice.
bool SystemMenuPage::onLoad() {
  if (openStep_ == 0) {
    addChild(save_.get());
    addChild(load_.get());
    addChild(option_.get());
    openStep_ = 1;
  }
  if (openStep_ == 1) {
    // The save page saves the game of the view that owns the in-game page.
    AdvMenuPage* owner = owner_;
    // The owner pointer is copied now, so attach must come before the load; one set later would
    // not reach the save page. The view is looked up at each call, and without one the sources are
    // empty.
    save_->setSources([owner] {
      AdventureView* view = owner != nullptr ? owner->view() : nullptr;
      return view != nullptr ? view->saveSources() : SaveSlotSources{};
    });
    openStep_ = 2;
  }
  return true;
}

bool SystemMenuPage::onUnload() {
  if (openStep_ == 2 || openStep_ == 3) {
    // Back at step 0, the next load adds the children and sets the save sources again.
    openStep_ = 0;
    return true;
  }
  return openStep_ == 0;
}

void SystemMenuPage::onOpen() {
  MenuPage::onOpen();
  if (main_ != nullptr) main_->filter().showWith(kIn);
}

void SystemMenuPage::onClose() {
  MenuPage::onClose();
  if (main_ != nullptr) main_->filter().hideWith(kOut);
}

void SystemMenuPage::onActiveChanged(bool active) {
  // Whatever the panel latched before the page became active is dropped, so update does not act on
  // it.
  if (active && main_ != nullptr) main_->panel().clearLatches();
}

void SystemMenuPage::keyDown(PageContext&, int32_t key, uint32_t) {
  if (main_ != nullptr) main_->panel().deliverKeyDown(key);
}

void SystemMenuPage::keyUp(PageContext&, int32_t key, uint32_t) {
  if (main_ != nullptr) main_->panel().deliverKeyUp(key);
}

void SystemMenuPage::update(PageContext& context, float) {
  if (!actsNow(*this, context)) return;
  GameSystem* game = GameSystem::get();
  const AdvTester* tester = game != nullptr ? game->tester() : nullptr;
  const AdvCaptureRecorder* recorder = tester != nullptr ? tester->recorder() : nullptr;
  // A due capture comes before the menu's own items. The flag remembers it across updates: the
  // save page is pushed now, and once this page is in front again with no capture due, the panel
  // is asked to close. A later update takes the closed latch and closes the page.
  if (recorder != nullptr && recorder->state() == AdvCaptureRecorder::kCaptureDue) {
    // The save page saves into the recorder's slot at once and acknowledges.
    forCapture_ = true;
    context.push(save_.get());
  } else if (forCapture_) {
    forCapture_ = false;
    if (main_ != nullptr) main_->panel().requestClose();
  } else if (main_ != nullptr) {
    const NmQID id = main_->systemMenu().takePendingId();
    MenuPage* next = nullptr;
    if (id == NmQID("title")) {
      // Without an owner there is no page to open, and the update goes on to check the closed
      // latch.
      next = owner_ != nullptr ? &owner_->goTitlePage() : nullptr;
    } else if (id == NmQID("option")) {
      next = option_.get();
    } else if (id == NmQID("save")) {
      next = save_.get();
    } else if (id == NmQID("load")) {
      next = load_.get();
    }
    if (next != nullptr) {
      playMenuSound(kSoundEnter01);
      // The decision is cleared before the push, so it is not still standing when this page
      // returns to the front.
      main_->clearDecidedId();
      context.push(next);
    } else if (main_->panel().closed().take()) {
      requestClose();
    }
  }
  // Reached after each branch above, but not when the page is behind another or already closed.
  applyOrientation(control_);
}

// ---- playback controls

void ControlPanelPage::attach(ControlScreen* control) {
  control_ = control;
  if (control != nullptr) addExtraScreen(control);
}

void ControlPanelPage::onActiveChanged(bool active) {
  if (active && control_ != nullptr) control_->panel().clearLatches();
}

void ControlPanelPage::keyDown(PageContext&, int32_t key, uint32_t) {
  if (control_ != nullptr) control_->panel().deliverKeyDown(key);
}

void ControlPanelPage::keyUp(PageContext&, int32_t key, uint32_t) {
  if (control_ != nullptr) control_->panel().deliverKeyUp(key);
}

void ControlPanelPage::update(PageContext& context, float) {
  if (!actsNow(*this, context)) return;
  // In portrait the page closes without taking the panel's latch.
  if (!AdvMenuPage::isLandscape()) {
    requestClose();
  } else if (control_ != nullptr && control_->panel().closed().take()) {
    requestClose();
  }
}

// ---- backlog

void BacklogPage::attach(BacklogScreen* backlog, ControlScreen* control) {
  backlog_ = backlog;
  control_ = control;
  if (backlog != nullptr) addExtraScreen(backlog);
}

void BacklogPage::onOpen() {
  MenuPage::onOpen();
  if (backlog_ != nullptr) backlog_->filter().showWith(kIn);
}

void BacklogPage::onClosed() {
  // The dimming goes out only once the page has closed, while the system menu starts its own in
  // onClose.
  if (backlog_ != nullptr) backlog_->filter().hideWith(kOut);
}

void BacklogPage::keyDown(PageContext&, int32_t key, uint32_t) {
  if (backlog_ != nullptr) backlog_->panel().deliverKeyDown(key);
}

void BacklogPage::keyUp(PageContext&, int32_t key, uint32_t) {
  if (backlog_ != nullptr) backlog_->panel().deliverKeyUp(key);
}

void BacklogPage::update(PageContext& context, float) {
  if (!actsNow(*this, context)) return;
  if (backlog_ != nullptr && backlog_->panel().closed().take()) requestClose();
  applyOrientation(control_);
}

// ---- go to the title

bool GoTitlePage::onLoad() {
  // The step guard opens the screen once; later loads keep the same pointer.
  if (openStep_ == 0) {
    screen_ = openScreen("go_title");
    openStep_ = 1;
  }
  return true;
}

void GoTitlePage::onOpen() {
  MenuPage::onOpen();
  playMenuSound(kSoundWindow);
}

void GoTitlePage::update(PageContext& context, float) {
  if (!context.inFront || screen_ == nullptr) return;
  // Both answers clear the decided id, so the next update does not repeat the sound. "ok" only
  // stores the result and leaves the page open for whoever reads it; "back" requests the close.
  if (screen_->decidedId() == NmQID("ok")) {
    playMenuSound(kSoundEnter01);
    screen_->clearDecidedId();
    result_ = kConfirmed;
  } else if (screen_->decidedId() == NmQID("back")) {
    playMenuSound(kSoundCancel);
    screen_->clearDecidedId();
    requestClose();
  }
}

void GoTitlePage::keyUp(PageContext& context, int32_t key, uint32_t) {
  // Escape acts on release, and needs the page in front but not its screen.
  if (key != kKeyEscape || !context.inFront) return;
  playMenuSound(kSoundCancel);
  requestClose();
}

}  // namespace brisk::game
