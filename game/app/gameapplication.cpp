/*
 * Drives one game system from the framework's calls. Start-up and shutdown are small state
 * machines that the framework polls until they answer 1; each run puts the other's step back to 0,
 * so the pair can be run again. Frames, drawing, resizes and input look up the system or the
 * current view at the moment of the call and do nothing when there is none, so the handlers can
 * stay registered while systems and views come and go.
 */
#include "game/app/gameapplication.h"

#include "game/app/gamesystem.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/tovwindow.h"

namespace brisk::game {
namespace {

// The game system while it exists (owned; created by start-up, deleted by shutdown).
GameSystem* system_ = nullptr;

// Clears the pointer before the delete, so that code run by the destructor gets null from
// `system()` and not an object that is half gone. With no system this does nothing, which
// `finalize` relies on.
void deleteSystem() {
  GameSystem* done = system_;
  system_ = nullptr;
  delete done;
}

}  // namespace

Application& Application::instance() {
  static Application application;
  return application;
}

Application::Application() {
  fw::setApplication(this);
  startStep_ = 0;
  shutdownStep_ = 0;
  fw::setWindowlessMode(false);
}

Application::~Application() {
  // A game system still here at exit was never shut down: the services it would tear down may be
  // gone already, so it is left alone.
  if (fw::getApplication() == this) fw::setApplication(nullptr);
}

void Application::setSystemMaker(SystemMaker maker) { maker_ = std::move(maker); }

GameSystem* Application::system() { return system_; }

AppView* Application::currentView() {
  GameSystem* game = system();
  // The system makes its view manager only in the first step of its own start-up, so a system can
  // exist without one.
  if (!game || !game->viewManager()) return nullptr;
  return game->viewManager()->currentView();
}

// Takes at most one step per call. The first call makes the system, later calls poll its start-up,
// and even the call that sees the start-up finish still answers 0; the next one answers 1.
int Application::initialize() {
  switch (startStep_) {
    case 0:
      fw::setWindowResizable(true);
      fw::setAppConfigSection("qel");
      // A previous system goes first, so that only one is current at a time.
      if (system_) {
        // Shutting down first runs the queued save jobs to their end; the destructor alone would
        // drop them.
        system_->shutDown();
        deleteSystem();
      }
      // `release` hands ownership to the file's raw pointer. A maker must return a real system,
      // because the next step uses it without a check.
      system_ = maker_ ? maker_().release() : new GameSystem;
      startStep_ = 1;
      return 0;
    case 1:
      if (system_->startUp() > 0) startStep_ = 2;
      return 0;
    default:
      // Done: a later shutdown starts from its first step.
      shutdownStep_ = 0;
      return 1;
  }
}

// Needs two calls: the first shuts down and deletes the system and answers 0, the second answers
// 1. Without a system the same two steps run, with nothing to delete.
int Application::finalize() {
  if (shutdownStep_ == 0) {
    if (!system_ || system_->shutDown() > 0) {
      deleteSystem();
      shutdownStep_ = 1;
    }
    return 0;
  }
  // Done: a later run of the application sub-frame starts a new game system.
  startStep_ = 0;
  return 1;
}

int Application::update(float frameTime) {
  GameSystem* game = system();
  return game ? game->update(frameTime) : 0;
}

void Application::draw() {
  if (AppView* view = currentView()) view->draw();
}

int Application::onResolutionChanging(int, int) { return 1; }

int Application::onResolutionChanged(int width, int height) {
  if (GameSystem* game = system()) game->resize(width, height);
  return 1;
}

void Application::suspend() {
  if (GameSystem* game = system()) game->suspend();
}

void Application::resume() {
  if (GameSystem* game = system()) game->resume();
}

void Application::onStart() {
  using namespace fw;
  // Makes a handler from a member of the view class. The view is looked up at each event, so a
  // view switch needs no new registration. The handled flag is not passed on for touches, while
  // key handlers hand theirs to the view.
  auto touches = [](void (AppView::*input)(const int32_t*, const int32_t*, int32_t)) {
    return [input](const int32_t* x, const int32_t* y, int32_t count, bool*) {
      if (AppView* view = currentView()) (view->*input)(x, y, count);
    };
  };
  auto keys = [](void (AppView::*input)(int32_t, int32_t, bool*)) {
    return [input](int32_t key, int32_t second, bool* handled) {
      if (AppView* view = currentView()) (view->*input)(key, second, handled);
    };
  };
  constexpr int32_t kOrder = 0;
  constexpr bool kWhileBlocked = false;
  handles_[0] = registerTouchesBeganCallback(kOrder, kWhileBlocked, touches(&AppView::onInput0));
  handles_[1] = registerTouchesEndedCallback(kOrder, kWhileBlocked, touches(&AppView::onInput1));
  handles_[2] = registerTouchesCancelledCallback(kOrder, kWhileBlocked, touches(&AppView::onInput2));
  handles_[3] = registerTouchesMovedCallback(kOrder, kWhileBlocked, touches(&AppView::onInput3));
  handles_[4] = registerMouseMoveCallback(kOrder, kWhileBlocked, [](int32_t x, int32_t y, int32_t buttons, bool*) {
    if (AppView* view = currentView()) view->onInput4(x, y, buttons);
  });
  handles_[5] = registerMouseWheelCallback(kOrder, kWhileBlocked, [](float delta, bool* handled) {
    if (AppView* view = currentView()) view->onInput5(delta, handled);
  });
  // This handler and the other empty ones below keep their slots filled, so that `onStop` can pair
  // each slot with a remover.
  handles_[6] = registerMouseEnterCallback(kOrder, kWhileBlocked, [](bool*) {});
  handles_[7] = registerMouseLeaveCallback(kOrder, kWhileBlocked, [](bool*) {});
  handles_[8] = registerKeyDownCallback(kOrder, kWhileBlocked, keys(&AppView::onInput8));
  handles_[9] = registerKeyUpCallback(kOrder, kWhileBlocked, keys(&AppView::onInput9));
  handles_[10] = registerCharCallback(kOrder, kWhileBlocked, [](int32_t, bool*) {});
  handles_[11] = registerConfigReloadCallback(kOrder, [] {});
}

void Application::onStop() {
  using namespace fw;
  // The order must match the slots filled in `onStart`, since handle and remover are paired by
  // index alone: slot 4 is the mouse move in both.
  void (*const removers[kHandlerCount])(int64_t) = {
      removeTouchesBeganCallback, removeTouchesEndedCallback, removeTouchesCancelledCallback,
      removeTouchesMovedCallback, removeMouseMoveCallback,    removeMouseWheelCallback,
      removeMouseEnterCallback,   removeMouseLeaveCallback,   removeKeyDownCallback,
      removeKeyUpCallback,        removeCharCallback,         removeConfigReloadCallback};
  for (int i = 0; i < kHandlerCount; ++i) {
    removers[i](handles_[i]);
    handles_[i] = 0;
  }
}

}  // namespace brisk::game
