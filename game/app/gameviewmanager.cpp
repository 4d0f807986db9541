/*
 * Runs one top-level view at a time through three callbacks that the event manager calls in a
 * frame: switchStep before the dispatch, onEvent during it and updateView after it. The public
 * nextView carries a switch request into switchStep, and eventResult carries the view's answer
 * from onEvent to updateView, where a nonzero answer holds back the update. None of this runs by
 * itself until registerListeners has found an event manager. The remaining methods pass straight
 * through to the current view and tolerate there being none.
 */
#include "game/app/gameviewmanager.h"

#include <cstring>

#include "game/app/uiscreenmanager.h"
#include "brisk/fw/frame/logoutput.h"
#include "game/views/advview.h"
#include "game/views/bootview.h"
#include "game/views/galleryview.h"
#include "game/views/titleview.h"

namespace brisk::game {

using fw::event::EventManager;
using fw::event::EventPtr;

GameViewManager::ViewFactory GameViewManager::defaultFactory() {
  return [](int id, GameViewManager* manager) -> std::unique_ptr<AppView> {
    switch (id) {
      case 1: return std::make_unique<BootView>(manager, UiScreenManager::instance());
      case 2: return std::make_unique<TitleView>(manager, UiScreenManager::instance());
      case 3: return std::make_unique<GalleryView>(manager, UiScreenManager::instance());
      case 4: return std::make_unique<AdventureView>(manager, UiScreenManager::instance());
      default: return nullptr;
    }
  };
}

GameViewManager::GameViewManager(ViewFactory factory) : factory_(std::move(factory)) {}

GameViewManager::~GameViewManager() {
  if (current_) {
    current_->onLeave();
    current_.reset();
  }
  // The registered lambdas capture this, so they have to leave the event manager before the object
  // is gone. A handle is null if registerListeners did not run or found no manager.
  if (EventManager* events = EventManager::instance()) {
    if (eventListener_) events->rootDispatcher().removeListener(eventListener_);
    if (switchListener_) events->removePreUpdateCallback(switchListener_);
    if (updateListener_) events->removePostUpdateCallback(updateListener_);
  }
  eventListener_.reset();
  switchListener_.reset();
  updateListener_.reset();
}

void GameViewManager::registerListeners() {
  EventManager* events = EventManager::instance();
  if (events == nullptr) return;
  eventListener_ = events->rootDispatcher().addListener([this](EventPtr& event) { onEvent(event); });
  switchListener_ = events->addPreUpdateCallback([this](float seconds) { switchStep(seconds); });
  updateListener_ = events->addPostUpdateCallback([this](float seconds) { updateView(seconds); });
}

int GameViewManager::chooseBootView(const char* text) {
  static const struct {
    const char* name;
    int id;
  } kViews[] = {{"boot", 1}, {"title", 2}};
  if (text == nullptr || *text == '\0') return 1;
  for (const auto& view : kViews) {
    if (std::strcmp(text, view.name) == 0) {
      fw::logPrintf("boot view を発見 %s", text);
      return view.id;
    }
  }
  fw::logPrintfWarn("boot view が見つからなかったので通常起動 %s", text);
  return 1;
}

void GameViewManager::switchStep(float /*seconds*/) {
  // Cleared each frame so that an answer from an earlier frame cannot keep updateView paused when
  // no "view" event arrives in this one.
  eventResult = 0;
  if (nextView == 0) return;
  // The old view is left and destroyed before the factory runs, so the two do not overlap, and a
  // request for the id already shown rebuilds that view.
  if (current_) {
    current_->onLeave();
    current_.reset();
  }
  std::unique_ptr<AppView> view = factory_ ? factory_(nextView, this) : nullptr;
  if (!view) return;  // no view of that id: none is current and the request stays
  current_ = std::move(view);
  current_->onEnter();
  nextView = 0;
}

void GameViewManager::onEvent(EventPtr& event) {
  if (!current_ || !event) return;
  // The framework posts no events: every event here is the game's.
  const GameEvent& gameEvent = static_cast<const GameEvent&>(*event);
  static const nutmeg::NmQID kViewTarget("view");
  if (gameEvent.target != kViewTarget) return;
  eventResult = 0;
  bool handled = false;
  eventResult = current_->onEvent(gameEvent, &handled);
  // A held event stays at the head of the queue and comes again next frame; its hold is set afresh
  // by every answer, so the answer that lets it go releases it.
  event->hold = eventResult != 0;
  if (eventResult == 0 && handled) event->stopped = true;
}

// A view that answers 1 gets no update in that frame. In the next one switchStep resets the
// answer, the held event returns, and an answer of 0 lets the update run again.
void GameViewManager::updateView(float seconds) {
  if (current_ && eventResult == 0) current_->update(seconds);
}

int GameViewManager::exitStatus() { return current_ ? current_->exitStatus() : 0; }

void GameViewManager::resize(int width, int height) {
  if (current_) current_->resize(width, height);
}

void GameViewManager::suspend() {
  if (current_) current_->onSuspend();
}

void GameViewManager::resume() {
  if (current_) current_->onResume();
}

void GameViewManager::draw() {
  if (current_) current_->draw();
}

void GameViewManager::stopScenarioSounds(void* context) {
  if (current_) current_->onStopScenarioSounds(context);
}

}  // namespace brisk::game
