#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/menu/guitransition.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiManager;
class GuiMenu;

// The menu transitions of one manager: requests to open, close or replace menus by id become
// transitions, which wait in a sequential queue (only its head runs) or run together in a parallel
// list, advanced once per frame from the manager's update. A time of exactly 0 carries the request
// out within the call.
class GuiTransitionManager : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GuiTransitionManager(GuiManager* manager);
  virtual ~GuiTransitionManager();

  // True while a transition is queued or running.
  virtual bool isBusy() const;
  // Opens the menu (loaded from "<id>.xml" when it is not loaded) after the queued transitions. False
  // when it cannot be loaded or is active already.
  virtual bool pushMenu(const nutmeg::NmQID& id, uint32_t flags, float seconds);
  // As pushMenu, but running beside the other transitions.
  virtual bool openMenu(const nutmeg::NmQID& id, uint32_t flags, float seconds);
  // Closes one menu, then opens the other; false when neither is available or the one to open is
  // active.
  virtual bool replaceWithTimeTrasition(const nutmeg::NmQID& closeId, const nutmeg::NmQID& openId, uint32_t flags,
                                        float seconds);
  // As replaceWithTimeTrasition, with both menus animating together.
  virtual bool replaceOwnMenu(const nutmeg::NmQID& closeId, const nutmeg::NmQID& openId, uint32_t flags,
                              float seconds);
  // Closes the menu after the queued transitions; false when it is not loaded.
  virtual bool popMenu(const nutmeg::NmQID& id, uint32_t flags, float seconds);
  // Closes the menu beside the other transitions; false when it is not loaded.
  virtual bool closeMenu(const nutmeg::NmQID& id, uint32_t flags, float seconds);
  // Only the animation of an opening or closing, without hooks; the menu's other transitions are
  // cancelled first. False when the menu is not loaded.
  virtual bool animateMenuIn(const nutmeg::NmQID& id, uint32_t flags, float seconds);
  virtual bool animateMenuOut(const nutmeg::NmQID& id, uint32_t flags, float seconds);
  // Asks the manager's behaviour on behalf of a loaded menu, then opens the other menu unless it
  // refused. Always true.
  virtual bool openMenuUnlessVetoed(const nutmeg::NmQID& askingId, const nutmeg::NmQID& openId, int32_t type,
                                    int32_t number, uint32_t flags, float seconds);

  // Called by the manager.
  void update(float seconds);
  // Every active menu to the layers of the new orientation over `seconds` (after the queue).
  void addOrientationTransition(float seconds);
  // Drops every queued and running transition.
  void clear();
  // Drops every step whose menu is not resident, and every transition left without a resident menu.
  void keepResidentMenusOnly();
  // Drops every step that concerns the menu (before it is unloaded).
  void cancelMenuTransitions(const nutmeg::NmQID& id);

  int32_t queueCount() const { return int32_t(queue_.size()); }
  int32_t listCount() const { return int32_t(parallel_.size()); }
  const std::vector<std::unique_ptr<GuiTransition>>& queue() const { return queue_; }
  const std::vector<std::unique_ptr<GuiTransition>>& parallel() const { return parallel_; }
  GuiManager* manager() const { return manager_; }

private:
  enum class List { Queue, Parallel };

  // The loaded menu of the id, or the one loaded now from "<id>.xml"; null when neither.
  GuiMenu* findOrLoad(const nutmeg::NmQID& id);
  bool isInActiveList(const GuiMenu* menu) const;
  bool requestOne(GuiMenu* menu, int32_t direction, uint32_t flags, float seconds, List list, bool silent);
  bool replace(const nutmeg::NmQID& closeId, const nutmeg::NmQID& openId, uint32_t flags, float seconds,
               GuiTransition::Runner runner);
  // Runs a transition to its end now (time 0), visible to cancellation while it runs.
  void runNow(std::unique_ptr<GuiTransition> transition);
  // Drops steps whose predicate holds; transitions left without steps go (at once, or after the
  // update that is running).
  template <typename Predicate>
  void dropSteps(Predicate predicate);
  // Removes dropped steps and empty transitions; only outside an update.
  void sweep();

  std::vector<std::unique_ptr<GuiTransition>> queue_;
  std::vector<std::unique_ptr<GuiTransition>> parallel_;
  std::vector<GuiTransition*> runningNow_;
  std::vector<GuiTransition*> scratch_;
  GuiManager* manager_;
  int32_t updating_ = 0;
};

}  // namespace mk::gui
