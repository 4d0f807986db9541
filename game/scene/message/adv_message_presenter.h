#pragma once

// The reveal and slide state of the message window, shared by the window and the adventure player:
// the player starts a page (begin), hands over the message's wait flag, and advances, finishes or
// asks about the page through it; the window advances the reveal each frame and reads it for the
// placement and the marks. It is the player's message listener; the listener's calls map onto it as
//   reset -> begin, setWait -> setWait, isHoldingInput -> isAtKeyWait, replayDone -> clearKeyWait,
//   canFinishWithoutWait -> isPageDone, onAdvance -> advance, replayShown -> showAll.
// It keeps a plain pointer to its window, cleared when the window goes; without a window the
// operations that need it do nothing and every page counts as done.

#include <array>
#include <cstdint>
#include <limits>
#include <set>

#include "game/player/adv_player.h"

namespace brisk::game {

class AdvMessageWindow;
class ScenarioCommand;

// The eased slide of the message box to a new y (one per layout set).
struct AdvSlideTween {
  static constexpr float kDuration = 0.5f;

  float elapsed = 0.0f;
  bool retargetPending = false;
  bool resetPending = false;
  float target = 0.0f;
  float start = 0.0f;
  float value = 0.0f;

  // Takes the target only while a retarget is pending; a snap (or no old target) starts at it.
  void setTarget(float x, bool snap);
  void step(float seconds);
};

class AdvMessagePresenter : public AdvMessageListener {
public:
  static constexpr int32_t kAll = -1;

  explicit AdvMessagePresenter(AdvMessageWindow* window) : window_(window) {}

  virtual void begin(AdvPlayer* player);
  void setWait(bool wait) override { wait_ = wait; }
  virtual bool isWait() const { return wait_; }
  virtual bool isAtKeyWait() const { return atKeyWait_; }
  virtual void clearKeyWait() { atKeyWait_ = false; }
  virtual bool isPageDone(AdvPlayer* player);
  virtual void advance(AdvPlayer* player);
  // The whole page at once, its key-wait stops passed: a restored or replayed page.
  virtual void showAll(AdvPlayer* player);

  // The player's listener calls.
  void reset(AdvPlayer* player) override { begin(player); }
  bool isHoldingInput(ScenarioCommand*) override { return isAtKeyWait(); }
  void replayDone() override { clearKeyWait(); }
  bool canFinishWithoutWait(AdvPlayer* player) override { return isPageDone(player); }
  void onAdvance(AdvPlayer* player) override { advance(player); }
  void replayShown(AdvPlayer* player) override { showAll(player); }

  AdvMessageWindow* window() const { return window_; }
  void detachWindow() { window_ = nullptr; }
  // The key-wait stop the reveal stands at (-1 and no command: none), told to the player too, whose
  // engine then records that message as the position of play.
  void setKeyWaitNode(AdvPlayer* player, int32_t position, ScenarioCommand* command) {
    keyWaitPosition = position;
    keyWaitCommand = command;
    if (player) player->setKeyWaitNode(position, command);
  }

  float lastTime = 0.0f;
  int32_t revealed = 0;
  float carry = 0.0f;
  int32_t layoutMode = 785;
  std::array<AdvSlideTween, 2> tweens{};
  bool snap = false;
  std::set<int32_t> stopsTaken;
  int32_t keyWaitPosition = -1;
  ScenarioCommand* keyWaitCommand = nullptr;

private:
  friend class AdvMessageWindow;
  static float scriptTime(AdvPlayer* player);
  // Everything of the document shown, from now on.
  void revealAll(AdvPlayer* player);

  AdvMessageWindow* window_;
  bool wait_ = true;
  bool atKeyWait_ = false;
};

}  // namespace brisk::game
