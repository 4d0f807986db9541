#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "brisk/game/iapplication.h"

namespace brisk::game {

class AppView;
class GameSystem;

// The game as the framework's application sub-frame drives it: it creates the game system at
// start-up, deletes it at shutdown and forwards the frame, the draw, resizes, suspend and resume to
// it and, through its view manager, the input of the main frame's handler lists to the current view.
// One instance for the program's life (`instance`), registered with the framework when it is made.
// Render thread only.
class Application final : public IApplication {
 public:
  // The main frame's handler lists the game listens on.
  static constexpr int kHandlerCount = 12;

  // The one instance: made, registered with the framework and set to run with a window at the first
  // call, destroyed at exit.
  static Application& instance();

  // How a new game system is made (tests make theirs with parts of their own); null restores the
  // game's own.
  using SystemMaker = std::function<std::unique_ptr<GameSystem>()>;
  void setSystemMaker(SystemMaker maker);

  // Registers one handler per list of the main frame (order 0, not while input is blocked), and
  // removes them again by their handles.
  void onStart() override;
  void onStop() override;
  // Polled start-up: creates the game system, then polls its start-up; 1 when done (and from then on).
  int initialize() override;
  // Polled shutdown: shuts the game system down and deletes it; 1 when done.
  int finalize() override;
  // The game system's frame: the current view's exit status; 0 without a system.
  int update(float frameTime) override;
  void postDraw() override {}
  // The current view's draw.
  void draw() override;
  int onResolutionChanging(int width, int height) override;
  int onResolutionChanged(int width, int height) override;
  void suspend() override;
  void resume() override;

  int startStep() const { return startStep_; }
  int shutdownStep() const { return shutdownStep_; }
  // The handles the main frame gave for the handlers (0 while not registered).
  const int64_t* handlerHandles() const { return handles_; }
  // The game system, or null before start-up and after shutdown.
  static GameSystem* system();
  // The current view, or null without a system, a view manager or a view.
  static AppView* currentView();

 private:
  Application();
  ~Application() override;

  int startStep_ = 0;
  int shutdownStep_ = 0;
  int64_t handles_[kHandlerCount] = {};
  SystemMaker maker_;
};

}  // namespace brisk::game
