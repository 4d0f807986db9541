/*
 * Builds transitions out of menu requests and advances them frame by frame. The request methods
 * look menus up through the manager, wrap open and close steps in a GuiTransition, and either run
 * it on the spot or append it to queue_ or parallel_. Hooks that run inside a transition can call
 * back into this class, so updating_ counts the runs in progress. While it is above zero,
 * cancelled steps are merely marked as dropped; sweep() erases them once the outermost run has
 * ended.
 */
#include "gui/menu/guitransitionmanager.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "gui/core/guibehavior.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guimenu.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

using nutmeg::NmQID;

GuiTransitionManager::GuiTransitionManager(GuiManager* manager) : manager_(manager) {
  queue_.reserve(8);
  parallel_.reserve(4);
}

GuiTransitionManager::~GuiTransitionManager() = default;

// A transition carried out by runNow() sits in neither list, so a hook it calls can see false
// here.
bool GuiTransitionManager::isBusy() const { return !queue_.empty() || !parallel_.empty(); }

GuiMenu* GuiTransitionManager::findOrLoad(const NmQID& id) {
  if (GuiMenu* menu = manager_->findMenu(id)) return menu;
  const std::string file = std::string(id.text) + ".xml";
  return manager_->loadMenu(file.c_str());
}

bool GuiTransitionManager::isInActiveList(const GuiMenu* menu) const { return manager_->activeMenus().contains(menu); }

// Wraps one step in a transition of its own. A time of exactly 0 bypasses both lists and so
// overtakes whatever is queued; any other time, however short, waits for update(). The transition
// takes over the step and holds it in a unique_ptr.
bool GuiTransitionManager::requestOne(GuiMenu* menu, int32_t direction, uint32_t flags, float seconds, List list,
                                      bool silent) {
  auto transition = std::make_unique<GuiTransition>(GuiTransition::Runner::Sequential);
  auto* step = new MenuTransitionStep(menu, direction, seconds, flags);
  step->setSilent(silent ? 1 : 0);
  transition->addStep(step);
  if (seconds == 0.0f) {
    runNow(std::move(transition));
  } else {
    (list == List::Queue ? queue_ : parallel_).push_back(std::move(transition));
  }
  return true;
}

bool GuiTransitionManager::pushMenu(const NmQID& id, uint32_t flags, float seconds) {
  GuiMenu* menu = findOrLoad(id);
  // The active check is made at the request, not when the queued step gets its turn.
  if (menu == nullptr || isInActiveList(menu)) return false;
  return requestOne(menu, MenuTransitionStep::Open, flags, seconds, List::Queue, false);
}

bool GuiTransitionManager::openMenu(const NmQID& id, uint32_t flags, float seconds) {
  GuiMenu* menu = findOrLoad(id);
  if (menu == nullptr || isInActiveList(menu)) return false;
  return requestOne(menu, MenuTransitionStep::Open, flags, seconds, List::Parallel, false);
}

bool GuiTransitionManager::popMenu(const NmQID& id, uint32_t flags, float seconds) {
  GuiMenu* menu = manager_->findMenu(id);
  if (menu == nullptr) return false;
  return requestOne(menu, MenuTransitionStep::Close, flags, seconds, List::Queue, false);
}

bool GuiTransitionManager::closeMenu(const NmQID& id, uint32_t flags, float seconds) {
  GuiMenu* menu = manager_->findMenu(id);
  if (menu == nullptr) return false;
  return requestOne(menu, MenuTransitionStep::Close, flags, seconds, List::Parallel, false);
}

bool GuiTransitionManager::animateMenuIn(const NmQID& id, uint32_t flags, float seconds) {
  GuiMenu* menu = manager_->findMenu(id);
  if (menu == nullptr) return false;
  // Has to come before the request: a new step already waiting in parallel_ would match the same
  // id and be dropped with the old ones.
  cancelMenuTransitions(id);
  return requestOne(menu, MenuTransitionStep::Open, flags, seconds, List::Parallel, true);
}

bool GuiTransitionManager::animateMenuOut(const NmQID& id, uint32_t flags, float seconds) {
  GuiMenu* menu = manager_->findMenu(id);
  if (menu == nullptr) return false;
  cancelMenuTransitions(id);
  return requestOne(menu, MenuTransitionStep::Close, flags, seconds, List::Parallel, true);
}

// The runner decides how the two steps relate inside the transition; the transition itself goes to
// queue_ with either runner. One missing menu is tolerated: if closeId is not loaded but openId
// is, the transition holds just the open step.
bool GuiTransitionManager::replace(const NmQID& closeId, const NmQID& openId, uint32_t flags, float seconds,
                                   GuiTransition::Runner runner) {
  GuiMenu* opening = findOrLoad(openId);
  // An opening menu that is already active ends the request here, before anything is done to the
  // closing one.
  if (opening != nullptr && isInActiveList(opening)) return false;
  GuiMenu* closing = manager_->findMenu(closeId);
  if (opening == nullptr && closing == nullptr) return false;
  auto transition = std::make_unique<GuiTransition>(runner);
  if (closing != nullptr) {
    transition->addStep(new MenuTransitionStep(closing, MenuTransitionStep::Close, seconds, flags));
  } else {
    nutmeg::NmLogWarn("GuiTransitionManager::replaceWithTimeTrasition");
  }
  if (opening != nullptr) {
    transition->addStep(new MenuTransitionStep(opening, MenuTransitionStep::Open, seconds, flags));
  } else {
    nutmeg::NmLogWarn("GuiTransitionManager::replaceWithTimeTrasition");
  }
  if (seconds == 0.0f) {
    runNow(std::move(transition));
  } else {
    queue_.push_back(std::move(transition));
  }
  return true;
}

bool GuiTransitionManager::replaceWithTimeTrasition(const NmQID& closeId, const NmQID& openId, uint32_t flags,
                                                    float seconds) {
  return replace(closeId, openId, flags, seconds, GuiTransition::Runner::Sequential);
}

bool GuiTransitionManager::replaceOwnMenu(const NmQID& closeId, const NmQID& openId, uint32_t flags, float seconds) {
  return replace(closeId, openId, flags, seconds, GuiTransition::Runner::Parallel);
}

bool GuiTransitionManager::openMenuUnlessVetoed(const NmQID& askingId, const NmQID& openId, int32_t type,
                                                int32_t number, uint32_t flags, float seconds) {
  GuiMenu* asking = manager_->findMenu(askingId);
  // With no asking menu loaded nothing is opened, although the result is true. A manager without a
  // behaviour counts as consent, and a nonzero answer is a refusal.
  if (asking == nullptr) return true;
  if (IGuiBehavior* behavior = manager_->getBehavior())
    if (behavior->onTransitionRequest(asking, type, number) != 0) return true;
  openMenu(openId, flags, seconds);
  return true;
}

// Queued even for a time of 0, so it takes effect in update() and not within this call.
void GuiTransitionManager::addOrientationTransition(float seconds) {
  auto transition = std::make_unique<GuiTransition>(GuiTransition::Runner::Sequential);
  transition->addStep(new OrientationTransitionStep(manager_, seconds));
  queue_.push_back(std::move(transition));
}

void GuiTransitionManager::runNow(std::unique_ptr<GuiTransition> transition) {
  // The raw pointer lets dropSteps() reach a transition that neither list owns. Runs nest when a
  // hook makes another zero-time request, hence the push and pop in stack order.
  runningNow_.push_back(transition.get());
  ++updating_;
  transition->runToEnd();
  --updating_;
  runningNow_.pop_back();
  sweep();
}

void GuiTransitionManager::update(float seconds) {
  // Held for the whole pass, so that a sweep() reached from a hook erases nothing the loops below
  // still point to.
  ++updating_;
  if (!queue_.empty()) {
    GuiTransition* head = queue_.front().get();
    // One queued transition advances per call. When it finishes, its successor gets its first
    // update in the next call.
    if (head->update(seconds)) std::erase_if(queue_, [head](const auto& held) { return held.get() == head; });
  }
  // Transitions the queue's hooks have just added to parallel_ take part in this pass; those added
  // during the pass wait for the next call, because the count is taken beforehand.
  if (!parallel_.empty()) {
    // The hooks may add transitions (and drop steps), so the pass runs over a copy and removes the
    // finished ones by identity afterwards.
    scratch_.clear();
    // (A few running transitions are copied onto the stack, so that a frame takes nothing from the heap.)
    const size_t count = parallel_.size();
    GuiTransition* fixed[16];
    std::vector<GuiTransition*> more;
    GuiTransition** running = fixed;
    if (count > std::size(fixed)) {
      more.resize(count);
      running = more.data();
    }
    // An append from a hook may reallocate parallel_, but the transitions it points to stay where
    // they are.
    for (size_t i = 0; i < count; ++i) running[i] = parallel_[i].get();
    for (size_t i = 0; i < count; ++i)
      if (running[i]->update(seconds)) scratch_.push_back(running[i]);
    for (auto it = scratch_.rbegin(); it != scratch_.rend(); ++it) {
      GuiTransition* finished = *it;
      std::erase_if(parallel_, [finished](const auto& held) { return held.get() == finished; });
    }
  }
  // Must precede sweep(), which returns at once while the counter is above zero.
  --updating_;
  sweep();
}

template <typename Predicate>
void GuiTransitionManager::dropSteps(Predicate predicate) {
  // Marks steps and leaves the vectors as they are, since a transition further up the call stack
  // may be iterating over them.
  const auto dropIn = [&](GuiTransition* transition) {
    for (std::unique_ptr<GuiTransitionStep>& step : transition->steps())
      if (!step->isDropped() && predicate(*step)) step->drop();
  };
  for (const auto& transition : queue_) dropIn(transition.get());
  for (const auto& transition : parallel_) dropIn(transition.get());
  for (GuiTransition* transition : runningNow_) dropIn(transition);
  sweep();
}

void GuiTransitionManager::sweep() {
  if (updating_ != 0) return;
  const auto emptied = [](std::unique_ptr<GuiTransition>& transition) {
    // A replacement whose close step was dropped keeps its open step and stays in its list; with
    // both dropped, the transition goes too.
    std::erase_if(transition->steps(), [](const auto& step) { return step->isDropped(); });
    return transition->steps().empty();
  };
  std::erase_if(queue_, emptied);
  std::erase_if(parallel_, emptied);
}

void GuiTransitionManager::cancelMenuTransitions(const NmQID& id) {
  dropSteps([&id](const GuiTransitionStep& step) { return step.matchesMenu(id); });
}

// Works transition by transition. If a resident menu closes while a non-resident one opens, the
// close step stays and the open step is dropped.
void GuiTransitionManager::keepResidentMenusOnly() {
  const auto prune = [](std::vector<std::unique_ptr<GuiTransition>>& list) {
    for (std::unique_ptr<GuiTransition>& transition : list) {
      bool keep = false;
      for (std::unique_ptr<GuiTransitionStep>& step : transition->steps()) {
        GuiMenu* menu = step->getMenu();
        if (menu == nullptr || step->isDropped()) continue;  // the orientation step is passed over
        if (menu->resident != 0) {
          keep = true;
        } else {
          step->drop();
        }
      }
      // Also reaches steps without a menu, so a transition made up of just an orientation step is
      // removed.
      if (!keep)
        for (std::unique_ptr<GuiTransitionStep>& step : transition->steps()) step->drop();
    }
  };
  prune(queue_);
  prune(parallel_);
  sweep();
}

void GuiTransitionManager::clear() {
  // During a run the transitions must outlive their own hooks, so they are marked here and erased
  // by the sweep() that ends the run.
  if (updating_ != 0) {
    dropSteps([](const GuiTransitionStep&) { return true; });
    return;
  }
  queue_.clear();
  parallel_.clear();
}

}  // namespace mk::gui
