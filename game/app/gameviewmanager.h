#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "brisk/fw/event/event.h"
#include "game/views/appview.h"

namespace brisk::game {

// Holds the one current top-level view, switches views on request at the start of a frame (before
// any event is dispatched), hands the view the events addressed to "view" and updates it after the
// dispatch. All of it runs inside the event manager's step, on the render thread.
class GameViewManager {
public:
  // Makes the view of an id (1 boot, 2 title, 3 gallery, 4 adventure) with the manager as its owner;
  // null for an id it has no view for.
  using ViewFactory = std::function<std::unique_ptr<AppView>(int id, GameViewManager* manager)>;

  // The game's views by id: 1 the boot view, 2 the title, 3 the gallery; the adventure makes no view yet.
  static ViewFactory defaultFactory();

  explicit GameViewManager(ViewFactory factory = defaultFactory());
  // Leaves and deletes the current view, then removes the listeners from the event manager (when it
  // still exists).
  ~GameViewManager();
  GameViewManager(const GameViewManager&) = delete;
  GameViewManager& operator=(const GameViewManager&) = delete;

  // Adds the event listener, the switch step (before dispatch) and the view update (after dispatch)
  // to the event manager; nothing without one.
  void registerListeners();

  // The view to switch to at the start of the next frame (0: none).
  void requestView(int id) { nextView = id; }
  // The first view's id from the "boot_view" setting: "boot" 1, "title" 2 (whole, case-sensitive; an
  // unknown name is logged); 1 otherwise.
  static int chooseBootView(const char* text);

  // Forwarding to the current view; nothing (or 0) without one.
  int exitStatus();
  void resize(int width, int height);
  void suspend();
  void resume();
  void draw();
  void stopScenarioSounds(void* context);
  AppView* currentView() const { return current_.get(); }

  // The listeners' bodies: the switch step, the event listener and the view update.
  void switchStep(float seconds);
  void onEvent(fw::event::EventPtr& event);
  void updateView(float seconds);

  // 0 none, else the view to switch to; views and the game system write it.
  int nextView = 0;
  // The current view's answer to this frame's last "view" event.
  int eventResult = 0;

private:
  ViewFactory factory_;
  std::shared_ptr<fw::event::AbstractEventListener> eventListener_;
  std::shared_ptr<fw::event::UpdateCallback> switchListener_;
  std::shared_ptr<fw::event::UpdateCallback> updateListener_;
  std::unique_ptr<AppView> current_;
};

}  // namespace brisk::game
