#pragma once

#include <cstdint>

#include "game/app/gameevent.h"

namespace brisk::game {

class GameViewManager;

// One top-level view of the game (boot, title, gallery, adventure). The view manager creates it, makes
// it current and deletes it when another view is requested; a view asks for the next one by writing
// its id through the manager (`GameViewManager::requestView`), never by destroying itself. Every
// operation but `update` does nothing by default.
class AppView {
public:
  explicit AppView(GameViewManager* manager) : manager_(manager) {}
  virtual ~AppView() = default;
  AppView(const AppView&) = delete;
  AppView& operator=(const AppView&) = delete;

  // Boot 1, title and gallery 2, adventure 4.
  virtual int kind() const { return 0; }
  // Right after creation, and right before deletion.
  virtual void onEnter() {}
  virtual void onLeave() {}
  virtual void update(float seconds) = 0;
  // Non-zero ends the program (-1: quit).
  virtual int exitStatus() { return 0; }
  virtual void resize(int /*width*/, int /*height*/) {}
  virtual void draw() {}
  // Touch begin, end, cancel, move.
  virtual void onInput0(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) {}
  virtual void onInput1(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) {}
  virtual void onInput2(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) {}
  virtual void onInput3(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) {}
  // Pointer position.
  virtual void onInput4(int32_t /*x*/, int32_t /*y*/, int32_t /*buttons*/) {}
  // Key down and key up: the key, the second key value and the handled flag.
  virtual void onInput8(int32_t /*key*/, int32_t /*second*/, bool* /*handled*/) {}
  virtual void onInput9(int32_t /*key*/, int32_t /*second*/, bool* /*handled*/) {}
  // An event addressed to the views ("view"). A non-zero answer holds the event: it comes again next
  // frame, and the view is not updated in this one.
  virtual int onEvent(const GameEvent& /*event*/, bool* /*handled*/) { return 0; }
  virtual void onSuspend() {}
  virtual void onResume() {}
  // Wheel: the delta and the handled flag.
  virtual void onInput5(float /*delta*/, bool* /*handled*/) {}
  virtual void onStopScenarioSounds(void* /*context*/) {}

  GameViewManager* viewManager() const { return manager_; }

private:
  GameViewManager* manager_;
};

}  // namespace brisk::game
