#pragma once

// The pieces of a menu transition: effects that fade or slide a menu's current layer by a progress
// from 0 to 1, steps that open or close one menu (or switch every active menu to the layers of a new
// orientation) and call the menu's hooks on the way, and the transition that runs its steps one after
// the other or all together.

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiLayer;
class GuiManager;
class GuiMenu;

// Transition flags, as layer files write them under "trasitions".
enum GuiTransitionFlag : uint32_t {
  kTransitionAlpha = 0x01,
  kTransitionSlide = 0x02,  // no effect of its own: flicks turn it into the bit of their direction
  kTransitionSlideRight = 0x04,
  kTransitionSlideLeft = 0x08,
  kTransitionSlideUp = 0x10,
  kTransitionSlideDown = 0x20,
};

// Acts on the layer of the menu's current definition; nothing without one.
class GuiTransitionEffect : public nutmeg::NmMemoryObjectAttr {
public:
  virtual ~GuiTransitionEffect() = default;
  virtual void apply(GuiMenu* menu, float progress) = 0;
};

// The layer's alpha becomes the progress.
class AlphaTransitionEffect final : public GuiTransitionEffect {
public:
  void apply(GuiMenu* menu, float progress) override;
};

// The layer's slide offset moves from one design width (0, 1) or height (2, 3) off its place at
// progress 0 to its place at 1, eased by a quarter sine. Direction 0 comes from the left, 1 from the
// right, 2 from above and 3 from below (y grows downward).
class SlideTransitionEffect final : public GuiTransitionEffect {
public:
  explicit SlideTransitionEffect(int32_t direction) : direction_(direction) {}
  void apply(GuiMenu* menu, float progress) override;
  int32_t direction() const { return direction_; }

private:
  int32_t direction_;
};

// One step of a transition. Its effects are made from the flags when its transition first updates.
class GuiTransitionStep : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GuiTransitionStep(uint32_t flags) : flags_(flags) {}
  virtual ~GuiTransitionStep() = default;

  // Makes one alpha effect for 0x01 and one slide effect for each of 0x04, 0x08, 0x10, 0x20 (in that
  // order), then the step's own start.
  void begin();
  virtual void start() = 0;
  // One frame; true once the step has finished.
  virtual bool update(float seconds) = 0;
  // A silent step calls no menu hook (and does not change the menus' open state).
  void setSilent(uint8_t silent) { silent_ = silent; }
  virtual GuiMenu* getMenu() const { return nullptr; }
  virtual bool matchesMenu(const nutmeg::NmQID& id) const = 0;
  // Forgets the step's menus: it does nothing more and goes at the next sweep (a menu it concerns is
  // being unloaded, possibly from inside one of the step's own hooks).
  void drop() {
    dropped_ = true;
    forgetMenus();
  }
  bool isDropped() const { return dropped_; }

  uint32_t flags() const { return flags_; }
  const std::vector<std::unique_ptr<GuiTransitionEffect>>& effects() const { return effects_; }

protected:
  void applyProgress(GuiMenu* menu, float progress);
  // Sets or clears the transition bit of both of the menu's layers.
  static void setLayersBlocked(GuiMenu* menu, bool blocked);

  std::vector<std::unique_ptr<GuiTransitionEffect>> effects_;
  uint32_t flags_;
  uint8_t silent_ = 0;
  int32_t phase_ = 0;

private:
  virtual void forgetMenus() = 0;

  bool dropped_ = false;
};

// Opens (direction 0) or closes (1) one menu over a duration; a duration of exactly 0 does it within
// one update.
class MenuTransitionStep final : public GuiTransitionStep {
public:
  enum Direction : int32_t { Open = 0, Close = 1 };

  MenuTransitionStep(GuiMenu* menu, int32_t direction, float duration, uint32_t flags)
      : GuiTransitionStep(flags), menu_(menu), direction_(direction), duration_(duration) {}

  void start() override;
  bool update(float seconds) override;
  GuiMenu* getMenu() const override { return menu_; }
  bool matchesMenu(const nutmeg::NmQID& id) const override;

  float elapsed() const { return elapsed_; }

private:
  enum Phase : int32_t { Instant, TimedStart, Running, Finish, Done };

  bool runInstant();
  bool runTimedStart();
  // elapsed / duration; 1 once the duration is reached or for a duration too small to divide by.
  float advance(float seconds, bool* ended);
  void finishOpening();
  void finishClosing();
  void forgetMenus() override { menu_ = nullptr; }

  GuiMenu* menu_;
  int32_t direction_;
  float elapsed_ = 0.0f;
  float duration_;
};

// Fades every active menu out, lets each choose its layer for the screen's orientation now, and fades
// them in again.
class OrientationTransitionStep final : public GuiTransitionStep {
public:
  OrientationTransitionStep(GuiManager* manager, float duration)
      : GuiTransitionStep(kTransitionAlpha), manager_(manager), duration_(duration) {}

  void start() override;
  bool update(float seconds) override;
  bool matchesMenu(const nutmeg::NmQID& id) const override;

  const std::vector<GuiMenu*>& menus() const { return menus_; }

private:
  enum Phase : int32_t { BeginClosing, Closing, BeginOpening, Opening, Finish, Done };

  float advance(float seconds, bool* ended);
  void applyAll(float progress);
  void forgetMenus() override { menus_.clear(); }

  GuiManager* manager_;
  std::vector<GuiMenu*> menus_;
  float duration_;
  float elapsed_ = 0.0f;
};

// The steps of one request: run one after the other (sequential) or together (parallel).
class GuiTransition : public nutmeg::NmMemoryObjectAttr {
public:
  enum class Runner { None, Sequential, Parallel };

  explicit GuiTransition(Runner runner) : runner_(runner) { steps_.reserve(5); }
  virtual ~GuiTransition() = default;

  void addStep(GuiTransitionStep* step) { steps_.emplace_back(step); }
  // One frame: the first call begins every step. True when no step is left (or without a runner).
  bool update(float seconds);
  // Begins every step and runs each to its end, in order.
  void runToEnd();

  Runner runner() const { return runner_; }
  bool isStarted() const { return started_; }
  std::vector<std::unique_ptr<GuiTransitionStep>>& steps() { return steps_; }

private:
  void beginSteps();

  bool started_ = false;
  Runner runner_;
  std::vector<std::unique_ptr<GuiTransitionStep>> steps_;
};

}  // namespace mk::gui
