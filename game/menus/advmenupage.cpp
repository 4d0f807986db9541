/*
 * Turns the keys, touches, pad and wheel turns of play into menu openings, mode switches and text
 * advances. A menu opens in two steps: an input handler starts the panel and sets state_, then the
 * next update() with this page in front pushes the matching page and returns to kIdle. Nothing
 * opens before onLoad() has reached kIdle, because each opener tests for it. One swipe detector is
 * shared with the sliding screens, so a drag begun here can be followed by their panels. The frame
 * shown is copied as the system menu is asked for, since later frames would contain the menu.
 */
#include "game/menus/advmenupage.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "game/app/gamesystem.h"
#include "game/app/uiscreenmanager.h"
#include "brisk/fw/io/gamepadmanager.h"
#include "brisk/fw/frame/logoutput.h"
#include "gui/core/guimanager.h"
#include "game/menus/ingamepages.h"
#include "game/menus/ingamescreens.h"
#include "game/menus/loadpage.h"
#include "game/menus/positionscreen.h"
#include "game/menus/savepage.h"
#include "game/menus/titlepage.h"
#include "mkmedia/soundmanager.h"
#include "game/player/adv_player.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_script_engine.h"
#include "game/tester/advcapturerecorder.h"
#include "game/tester/advtester.h"
#include "game/views/advview.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

namespace {

mk::sound::SoundManager* soundManager() { return mk::sound::SoundManager::getInstance(); }

// Silences and stops every sound object it visits.
class StopAtZero : public mk::sound::ISoundObjectWalker {
public:
  void visit(std::shared_ptr<mk::sound::SoundObject> object) override {
    if (!object) return;
    object->setVolume(0.0f, 0.0f);
    object->stopImmediately();
  }
};

// The screen as its type; null when it did not open or is another.
template <typename Screen>
Screen* screenAs(UiScreen* screen, UiScreen* (UiScreen::*query)()) {
  // The query decides the type before the cast; a null answer stays null through static_cast.
  return screen != nullptr ? static_cast<Screen*>((screen->*query)()) : nullptr;
}

}  // namespace

AdvMenuPage::AdvMenuPage(UiScreenManager* screens)
    : MenuPage(screens),
      systemMenu_(std::make_unique<SystemMenuPage>(screens)),
      controlPage_(std::make_unique<ControlPanelPage>(screens)),
      backlogPage_(std::make_unique<BacklogPage>(screens)),
      goTitle_(std::make_unique<GoTitlePage>(screens)) {}

AdvMenuPage::~AdvMenuPage() {
  // The sounds stop first, then the pages go in reverse order of creation. Resetting them here
  // destroys them while ownViewer_ still exists; by member order alone the viewer, declared after
  // them, would go first.
  stopPausedSounds();
  goTitle_.reset();
  backlogPage_.reset();
  controlPage_.reset();
  systemMenu_.reset();
}

// Null until a view is set, so callers test the result before using it.
AdvPlayer* AdvMenuPage::player() const { return view_ != nullptr ? view_->player() : nullptr; }

bool AdvMenuPage::isLandscape() {
  const UiScreenManager* screens = UiScreenManager::instance();
  const mk::gui::GuiManager* gui = screens != nullptr ? screens->getGuiManager() : nullptr;
  return gui == nullptr || gui->isLandscape() != 0;
}

// ---- load

bool AdvMenuPage::onLoad() {
  // May be called repeatedly. The first call opens the screens and falls through to the readiness
  // test; later calls repeat only that test, so nothing is opened or added as a child twice. It
  // answers false until the three sliding screens that opened are ready.
  switch (state_) {
    case kNotLoaded:
      main_ = screenAs<MainScreen>(openScreen("main"), &UiScreen::asMainScreen);
      control_ = screenAs<ControlScreen>(openScreen("control"), &UiScreen::asControlScreen);
      backlog_ = screenAs<BacklogScreen>(openScreen("backlog"), &UiScreen::asBacklogScreen);
      play_ = screenAs<PositionScreen>(openScreen("screen"), &UiScreen::asPositionScreen);
      addChild(systemMenu_.get());
      addChild(controlPage_.get());
      addChild(backlogPage_.get());
      addChild(goTitle_.get());
      state_ = kLoading;
      [[fallthrough]];
    case kLoading:
      // A screen whose layout could not be loaded did not open (the manager said so): play goes on
      // without its panel.
      for (const UiScreen* screen : {static_cast<UiScreen*>(main_), static_cast<UiScreen*>(control_),
                                     static_cast<UiScreen*>(backlog_)}) {
        // One screen that is not ready holds back the wiring of all of them; the next call tests
        // again from the first.
        if (screen != nullptr && !screen->isReady()) return false;
      }
      wireScreens();
      state_ = kIdle;
      return true;
    default:
      return state_ == kIdle;
  }
}

// Runs once, on the step from kLoading to kIdle. All three sliding screens get the same detector,
// so a swipe taken by one user of it is gone for the others.
void AdvMenuPage::wireScreens() {
  for (InGameScreen* screen : {static_cast<InGameScreen*>(main_), static_cast<InGameScreen*>(control_),
                               static_cast<InGameScreen*>(backlog_)}) {
    if (screen == nullptr) continue;
    screen->setMenuPage(this);
    screen->setSwipeDetector(&swipe_);
  }
  if (play_ != nullptr) play_->setMenuPage(this);
  // The screens are handed on as they are, null included when a layout did not open.
  systemMenu_->attach(main_, control_, this);
  controlPage_->attach(control_);
  backlogPage_->attach(backlog_, control_);
  // The scene still draws into the window; the picture takes the frame shown when a save asks for it.
  if (play_ == nullptr && ownViewer_.texture() == nullptr) ownViewer_.createScreenTexture();
}

// Setting the centre, clearing and capturing all go through here, so they act on the same picture.
UiScreenViewer& AdvMenuPage::screenViewer() { return play_ != nullptr ? play_->capture().viewer() : ownViewer_; }

// ---- what may open

bool AdvMenuPage::isNotAutoplaying() const {
  // Without a player there is no autoplay to protect, so the answer is true.
  const AdvPlayer* adv = player();
  return adv == nullptr || adv->playbackState != kAdvPlaybackScriptAuto;
}

// A screen that did not open counts as put away. The playback controls are not tested here, so
// they do not block a menu by themselves; keyUp() asks playbackControlsOut() separately for Right
// and Left.
bool AdvMenuPage::canOpenMenu() const {
  if (state_ != kIdle || !isNotAutoplaying()) return false;
  if (main_ != nullptr && !main_->panel().isHidden()) return false;
  return backlog_ == nullptr || backlog_->panel().isHidden();
}

bool AdvMenuPage::playbackControlsOut() const {
  // On an upright window the controls stay out and take no arrow keys.
  return isLandscape() && control_ != nullptr && !control_->panel().isHidden();
}

bool AdvMenuPage::openSystemMenu() {
  // requestOpen() comes last in the test because it acts on the panel: it must not start when the
  // state forbids it. A refusal leaves the state unchanged.
  if (state_ != kIdle || main_ == nullptr || !main_->panel().requestOpen()) return false;
  state_ = kOpenSystemMenu;
  // The window still shows the play without the menu.
  menuPicture_ = captureShownFrame();
  // The result does not depend on the copy: if that failed, the menu still opens and menuPicture_
  // is false.
  return true;
}

bool AdvMenuPage::openControlPanel() {
  if (state_ != kIdle || control_ == nullptr || !control_->panel().requestOpen()) return false;
  state_ = kOpenControl;
  return true;
}

bool AdvMenuPage::openBacklog() {
  if (state_ != kIdle || backlog_ == nullptr || !backlog_->panel().requestOpen()) return false;
  state_ = kOpenBacklog;
  return true;
}

void AdvMenuPage::setAutoMode(bool on) {
  // The other mode is cleared whatever the argument is, so setAutoMode(false) also ends skip.
  if (AdvPlayer* adv = player()) {
    adv->setAutoMode(on);
    adv->setSkipMode(false);
  }
}

void AdvMenuPage::setSkipMode(bool on) {
  if (AdvPlayer* adv = player()) {
    adv->setSkipMode(on);
    adv->setAutoMode(false);
  }
}

void AdvMenuPage::toggleMessageWindow() {
  // On an upright window nothing changes at all, the modes included.
  if (!isLandscape()) return;
  if (messageWindow_ != nullptr) messageWindow_->setHiddenByUser(!messageWindow_->isHiddenByUser());
  // The modes go off on showing the window as well as on hiding it.
  if (AdvPlayer* adv = player()) {
    adv->setAutoMode(false);
    adv->setReadSkipMode(false);
    adv->setSkipMode(false);
  }
}

// ---- sounds

void AdvMenuPage::pauseSounds() {
  // The flag keeps a second call from pausing the categories again, so one resume answers one
  // pause.
  if (soundPaused_) return;
  // Ordinary play records its position: its music and voices go on under the menus.
  const AdvPlayer* adv = player();
  // Leaves before the flag is set, so the matching resumeSounds() does nothing either.
  if (adv != nullptr && adv->isPositionRecording()) return;
  soundPaused_ = true;
  if (mk::sound::SoundManager* sound = soundManager()) {
    for (int category : kScenarioCategories) sound->pauseOn(mk::sound::SoundCategory(category));
  }
}

void AdvMenuPage::resumeSounds() {
  // Returns at once unless pauseSounds() took effect, which lets update() call this on every frame
  // of an autoplay.
  if (!soundPaused_) return;
  soundPaused_ = false;
  if (mk::sound::SoundManager* sound = soundManager()) {
    for (int category : kScenarioCategories) sound->pauseOff(mk::sound::SoundCategory(category));
  }
}

void AdvMenuPage::stopPausedSounds() {
  // Paused or not: a saved game must not start under the sounds of the scene it replaces.
  if (mk::sound::SoundManager* sound = soundManager()) {
    StopAtZero stop;
    for (int category : kScenarioCategories) {
      // The objects are stopped while their category may still be paused, so that lifting the
      // pause finds nothing to continue.
      sound->walkObjects(mk::sound::SoundCategory(category), &stop);
      sound->pauseOff(mk::sound::SoundCategory(category));
    }
  }
  soundPaused_ = false;
}

// ---- frames

bool AdvMenuPage::captureDue() const {
  // Any link of this chain may be missing, which simply means that no capture is due.
  GameSystem* game = GameSystem::get();
  const AdvTester* tester = game != nullptr ? game->tester() : nullptr;
  const AdvCaptureRecorder* recorder = tester != nullptr ? tester->recorder() : nullptr;
  return recorder != nullptr && recorder->state() == AdvCaptureRecorder::kCaptureDue;
}

void AdvMenuPage::update(PageContext& context, float) {
  // An opening asked for while another page is in front keeps its state and is carried out once
  // this page is in front again.
  if (!context.inFront) return;
  // The pad's decide button is Enter (in mouse-pad mode the pad's buttons are clicks already).
  const fw::io::GamePadManager* pads = fw::io::GamePadManager::instance();
  if (pads != nullptr && pads->isActive() && !pads->mousePadMode() && (pads->padState()->pressed & kPadDecide) != 0) {
    enterPressed();
  }
  // The test mode's capture is saved through the system menu (the view steps the tester).
  if (captureDue() && canOpenMenu()) openSystemMenu();
  AdvPlayer* adv = player();
  // Outside normal playback the player's hidden window comes back and paused sounds run on. This
  // is tested each frame, and both steps do nothing when there is nothing to undo.
  if (adv != nullptr && adv->playbackState != kAdvPlaybackNormal) {
    if (messageWindow_ != nullptr && messageWindow_->isHiddenByUser()) messageWindow_->showAgain();
    resumeSounds();
  }
  // A second pass handles a swipe in the frame that took it. For example, a swipe to the left in
  // kIdle sets kOpenSystemMenu and again becomes true; the next pass pushes the system menu,
  // returns to kIdle and leaves again false, which ends the loop.
  for (bool again = true; again;) {
    again = false;
    switch (state_) {
      case kIdle:
        if (!takeSwipe()) {
          if (control_ != nullptr) control_->applyOrientation();
          break;
        }
        // A swipe that was read but could open nothing leaves kIdle, and the loop ends here.
        again = state_ != kIdle;
        break;
      case kOpenControl:
        // The controls open without a page: this page stays in front.
        if (control_ != nullptr) control_->panel().requestOpen();
        state_ = kIdle;
        break;
      case kOpenBacklog:
        context.push(backlogPage_.get());
        // Back to idle at once: from now on the panel, no longer hidden, is what keeps
        // canOpenMenu() false.
        state_ = kIdle;
        break;
      case kOpenSystemMenu:
        context.push(systemMenu_.get());
        state_ = kIdle;
        break;
      default:
        break;
    }
  }
}

void AdvMenuPage::onActiveChanged(bool active) {
  if (messageWindow_ != nullptr) messageWindow_->setLock(kWindowInputBit, active);
  // Keys released while another page was in front never reached this one.
  if (active) heldA_ = heldControl_ = false;
  // The menus are gone: a picture for a later save is taken again.
  if (active) menuPicture_ = false;
}

void AdvMenuPage::closeMenus() {
  // The pages are only asked to close, those inside the system menu before the system menu itself,
  // while the panels below are shut immediately. The playback controls are not among them and stay
  // as they are.
  for (MenuPage* page : {static_cast<MenuPage*>(&systemMenu_->loadPage()), static_cast<MenuPage*>(&systemMenu_->savePage()),
                         static_cast<MenuPage*>(&systemMenu_->optionPage()), static_cast<MenuPage*>(goTitle_.get()),
                         static_cast<MenuPage*>(systemMenu_.get()), static_cast<MenuPage*>(backlogPage_.get())}) {
    page->requestClose();
  }
  for (InGameScreen* screen : {static_cast<InGameScreen*>(main_), static_cast<InGameScreen*>(backlog_)}) {
    if (screen != nullptr && !screen->panel().isHidden()) screen->panel().closeNow();
  }
}

bool AdvMenuPage::takeLoaded() { return systemMenu_->loadPage().takeLoaded(); }

int AdvMenuPage::goToTitleResult() const { return goTitle_->result(); }

// ---- input

bool AdvMenuPage::isHeld(int32_t key) const {
  // Only A and left Control are tracked. Any other key is never reported as held, so each of its
  // repeats passes for a new press.
  return (key == kKeyA && heldA_) || (key == kKeyLeftControl && heldControl_);
}

void AdvMenuPage::setHeld(int32_t key, bool held) {
  if (key == kKeyA) heldA_ = held;
  if (key == kKeyLeftControl) heldControl_ = held;
}

void AdvMenuPage::passKeyToPanels(int32_t key, bool down) {
  // The panels get the key whether they are out or hidden.
  for (InGameScreen* screen : {static_cast<InGameScreen*>(main_), static_cast<InGameScreen*>(control_),
                               static_cast<InGameScreen*>(backlog_)}) {
    if (screen == nullptr) continue;
    if (down) {
      screen->panel().deliverKeyDown(key);
    } else {
      screen->panel().deliverKeyUp(key);
    }
  }
}

void AdvMenuPage::keyDown(PageContext&, int32_t key, uint32_t) {
  AdvPlayer* adv = player();
  // A press refused here is not marked as held either. If input becomes allowed while the key is
  // still down, its next repeat counts as the first press.
  if (adv == nullptr || !adv->isInputAllowed()) return;
  passKeyToPanels(key, true);
  // A held key's repeats act once.
  const bool repeat = isHeld(key);
  // Marked only after the old value was read; in the other order the first press would already
  // look like a repeat.
  setHeld(key, true);
  if (repeat) return;
  if (key == kKeyA) {
    // This is a toggle and relies on the repeat filter above: without it, holding A would flip
    // auto mode with each repeat.
    adv->setAutoMode(!adv->isAutoMode());
    adv->setSkipMode(false);
  } else if (key == kKeyLeftControl && state_ == kIdle && canOpenMenu()) {
    // Skip lasts while Control is held.
    adv->setSkipMode(true);
    adv->setAutoMode(false);
  }
}

void AdvMenuPage::keyUp(PageContext& context, int32_t key, uint32_t) {
  // Cleared before the early returns, so a key released while input is refused does not stay
  // marked as held.
  setHeld(key, false);
  AdvPlayer* adv = player();
  if (adv == nullptr || !adv->isInputAllowed()) return;
  passKeyToPanels(key, false);
  // The panels have had the release by now, even with another page in front; the actions below
  // belong to the front page alone.
  if (!context.inFront) return;
  switch (key) {
    case kKeySpace:
    case kKeyEscape:
      toggleMessageWindow();
      break;
    case kKeyEnter:
    case kKeyPadEnter:
      enterPressed();
      break;
    // While the playback controls are out, their focus takes Right and Left.
    case kKeyRight:
      if (canOpenMenu() && !playbackControlsOut()) openSystemMenu();
      break;
    case kKeyLeft:
      if (canOpenMenu() && !playbackControlsOut()) openBacklog();
      break;
    case kKeyDown:
      // With the controls already out the panel refuses the request, so pressing Down again
      // changes nothing.
      if (isLandscape() && canOpenMenu()) openControlPanel();
      break;
    case kKeyLeftControl:
      // Releasing Control ends both modes, whether or not its press had started skip.
      adv->setSkipMode(false);
      adv->setAutoMode(false);
      break;
    default:
      break;
  }
}

void AdvMenuPage::enterPressed() {
  AdvPlayer* adv = player();
  // An Enter that brings the window back is used up by that and does not advance the text too.
  if (messageWindow_ != nullptr && messageWindow_->isHiddenByUser()) {
    messageWindow_->showAgain();
  } else if (adv != nullptr) {
    adv->checkInputAllowed();
  }
}

void AdvMenuPage::wheel(PageContext& context, float delta, uint32_t) {
  const AdvPlayer* adv = player();
  // Written as a negated comparison so that zero, negative and NaN turns are all refused.
  if (adv == nullptr || !adv->isInputAllowed() || !context.inFront || !(delta > 0.0f) || !canOpenMenu()) return;
  openBacklog();
}

void AdvMenuPage::pointerEvent(PageContext&, int32_t a, int32_t b, uint64_t c, uint64_t) {
  if (play_ != nullptr) play_->capture().deliverMouseMove(a, b, int32_t(c), 0);
}

void AdvMenuPage::touchBegan(PageContext&, const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) {
  // An empty touch list has no xs[0] to read. Only the first finger's position is used here; the
  // others show through count.
  if (count <= 0) return;
  if (play_ != nullptr) play_->capture().deliverTouchBegan(xs[0], ys[0], count, &handled);
  swipe_.began(xs[0], ys[0], count);
}

void AdvMenuPage::touchMoved(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count) {
  if (count <= 0) return;
  const AdvPlayer* adv = player();
  // While input is refused, moves reach neither the detector nor the panels, so no swipe can build
  // up.
  if (adv != nullptr && adv->isInputAllowed()) {
    swipe_.moved(xs[0], ys[0], count);
    // The swipe is taken here, before a hidden panel would take it as its own.
    if (swipe_.swipeReady()) takeSwipe();
    // The panels come after takeSwipe(), so one whose drag has just begun already receives this
    // move.
    for (InGameScreen* screen : {static_cast<InGameScreen*>(main_), static_cast<InGameScreen*>(control_),
                                 static_cast<InGameScreen*>(backlog_)}) {
      if (screen != nullptr) screen->panel().deliverTouchMoved(xs[0], ys[0], count);
    }
  }
  if (context.inFront && play_ != nullptr) play_->capture().deliverTouchMoved(xs[0], ys[0], count);
}

bool AdvMenuPage::takeSwipe() {
  // The swipe is consumed before anything is checked: one that comes at the wrong moment is
  // dropped, not kept for later. The result tells that a swipe was read, not that a panel opened.
  if (!swipe_.takeSwipe()) return false;
  const int32_t direction = swipe_.swipeDirection();
  if (state_ != kIdle || !swipeMayOpen(direction)) return true;
  UiSlidePanel* panel = nullptr;
  uint8_t next = kIdle;
  if (direction == SwipeDetector::kUp && control_ != nullptr) {
    panel = &control_->panel();
    next = kOpenControl;
  } else if (direction == SwipeDetector::kLeft && main_ != nullptr) {
    panel = &main_->panel();
    next = kOpenSystemMenu;
  } else if (direction == SwipeDetector::kRight && backlog_ != nullptr) {
    panel = &backlog_->panel();
    next = kOpenBacklog;
  }
  // The direction was allowed, but its screen did not open.
  if (panel == nullptr) return true;
  // The panel follows the finger from where the swipe was seen.
  swipe_.beginDrag(swipe_.swipeX(), swipe_.swipeY(), direction);
  panel->beginDragOpen();
  // Only the state is set, because pushing a page needs the context that update() has.
  state_ = next;
  if (next == kOpenSystemMenu) menuPicture_ = captureShownFrame();
  return true;
}

bool AdvMenuPage::swipeMayOpen(int32_t direction) const {
  if (!canOpenMenu()) return false;
  return direction == SwipeDetector::kLeft || direction == SwipeDetector::kRight ||
         (direction == SwipeDetector::kUp && isLandscape());
}

void AdvMenuPage::touchEnded(PageContext& context, const int32_t* xs, const int32_t* ys, int32_t count,
                             uint8_t& handled) {
  if (count <= 0) return;
  if (play_ != nullptr) play_->capture().deliverTouchEnded(xs[0], ys[0], count, &handled);
  // The detector learns of the end before the return below, so swipes also work without a play
  // screen.
  swipe_.ended(xs[0], ys[0], count);
  if (play_ == nullptr) return;
  UiTwoFingerTracker& tracker = play_->capture().viewer().tracker();
  const bool tapped = tracker.tapChanged() && tracker.tapValue() != 0;
  // Cleared whether or not the tap may open the menu; a tap refused now must not act at the end of
  // a later touch.
  tracker.clearTap();
  const AdvPlayer* adv = player();
  if (tapped && context.inFront && adv != nullptr && adv->isInputAllowed() && canOpenMenu()) {
    openSystemMenu();
    handled = 1;
  }
}

void AdvMenuPage::touchCancelled(PageContext&, const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) {
  // Unlike the other touch handlers this passes on an empty list too, with 0, 0 as the position,
  // since xs[0] would not exist.
  if (play_ != nullptr) play_->capture().deliverTouchCancelled(count > 0 ? xs[0] : 0, count > 0 ? ys[0] : 0, count, &handled);
}

// ---- picture

bool AdvMenuPage::captureShownFrame() {
  // Each lookup needs the one before it and yields null when that is missing. They are tested
  // together below, before any memory is taken.
  zvkTextureData* picture = screenViewer().texture();
  zvkInstanceData* device = tovGetDrawHandle(AdvPlayer::engineInstance());
  zvkTextureData* frame = device != nullptr ? zvkGetSwapchainTexture(device) : nullptr;
  const zvkTextureDesc* desc = frame != nullptr ? zvkGetTextureDesc(frame) : nullptr;
  if (picture == nullptr || desc == nullptr || desc->extent.width == 0 || desc->extent.height == 0) return false;
  const uint32_t width = desc->extent.width, height = desc->extent.height;
  // Four bytes a pixel without row padding: a 1920 by 1080 frame takes 8,294,400 bytes. The
  // widening to size_t comes first so that the product is not formed in 32 bits.
  std::vector<uint8_t> shown(size_t(width) * height * 4);
  const zvkTextureSubresource layer{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D whole{width, height, 1};
  if (zvkReadTexture(frame, &layer, &origin, &whole, uint32_t(shown.size()), shown.data()) != zvkSUCCESS) return false;
  // The window's frame may hold blue first; the picture holds red first.
  if (desc->format == zvkFormat::B8G8R8A8_UNORM || desc->format == zvkFormat::B8G8R8A8_SRGB) {
    // Swaps the first and third byte of each pixel: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (size_t i = 0; i < shown.size(); i += 4) std::swap(shown[i], shown[i + 2]);
  }
  constexpr uint32_t kWidth = UiScreenViewer::kTextureWidth, kHeight = UiScreenViewer::kTextureHeight;
  std::vector<uint8_t> stretched(UiScreenViewer::kTextureBytes);
  for (uint32_t y = 0; y < kHeight; ++y) {
    // Picks the source row by proportion, rounded down: for a picture half as high as the frame,
    // row 10 reads row 20. As y stays below kHeight, the result stays below height. The product is
    // formed in 64 bits. Columns work the same way with their own ratio, so the frame's
    // proportions are not kept.
    const uint8_t* row = shown.data() + size_t(uint64_t(y) * height / kHeight) * width * 4;
    uint8_t* out = stretched.data() + size_t(y) * kWidth * 4;
    for (uint32_t x = 0; x < kWidth; ++x) {
      std::memcpy(out + size_t(x) * 4, row + size_t(uint64_t(x) * width / kWidth) * 4, 3);
      // The window shows its frame opaque, whatever alpha its blending left behind.
      out[size_t(x) * 4 + 3] = 0xff;
    }
  }
  const zvkExtent3D size{kWidth, kHeight, 1};
  return zvkUpdateTexture(picture, &layer, &origin, &size, uint32_t(stretched.size()), stretched.data()) == zvkSUCCESS;
}

}  // namespace brisk::game
