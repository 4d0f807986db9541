#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "game/menus/gesturemenupage.h"
#include "game/menus/menupage.h"
#include "game/menus/smallmenupages.h"
#include "game/menus/touchgesture.h"

namespace brisk::game {

class LoadScreen;
class PlayDataJob;
class SaveJobList;
class SaveSlotList;
class SystemDataJob;
class SystemSounds;

// The load page: the "load" screen's slot list shows the used slots (Enter, a click, Left and Right
// to step), the in-game menu's page asks "query_loading" first (the title's does not), and while
// the slot record is read the notice "now_loading" stays at least a second. A record that was read
// whole and holds a save document becomes the game's pending play data (the view then restarts the
// adventure from it), the slot becomes the last-saved one, and the page raises its loaded flag; a
// failed or empty read, or a damaged document, says "load_failed", changes nothing and the player
// browses again. Escape, "back" or a two-finger tap leave while browsing.
class LoadPage : public GestureMenuPage {
public:
  enum State : uint8_t {
    kBrowsing = 0,
    kConfirming = 1,
    kConfirmed = 2,
    kLoading = 3,
    kLoaded = 4,
    kDone = 5,
    kFailed = 6,  // the notice closes; browsing again once in front
  };
  static constexpr int32_t kTicksPerSecond = 60000;
  static constexpr int32_t kKeyEscape = 256, kKeyEnter = 257, kKeyRight = 262, kKeyLeft = 263;
  using Receiver = std::function<void(std::unique_ptr<PlayDataJob>)>;

  explicit LoadPage(UiScreenManager* screens);
  ~LoadPage() override;

  // The title's page loads without asking.
  void setAskConfirmation(bool ask) { askConfirmation_ = ask; }
  bool asksConfirmation() const { return askConfirmation_; }
  // The job list, system data, menu sounds and the receiver of a loaded record; the game's (its
  // pending load) when not set.
  void setSaveServices(SaveJobList* jobs, SystemDataJob* systemData) {
    jobs_ = jobs;
    systemData_ = systemData;
  }
  void setSystemSounds(SystemSounds* sounds) { sounds_ = sounds; }
  void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }

  bool onLoad() override;
  void onOpen() override;
  void update(PageContext& context, float seconds) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;

  // Chooses a slot (the list's decision or Enter's): a used one is loaded, after the question when
  // the page asks first.
  void select(PageContext& context, int32_t slot);

  // Set once a slot was loaded; the owning view reads and clears it.
  bool isLoaded() const { return loaded_; }
  bool takeLoaded() {
    const bool was = loaded_;
    loaded_ = false;
    return was;
  }
  uint8_t state() const { return state_; }
  uint8_t selectedSlot() const { return selectedSlot_; }
  int32_t elapsedTicks() const { return elapsed_; }
  LoadScreen* loadScreen() const { return screen_; }
  SaveSlotList* slotList() const;
  NowLoadingPage& nowLoadingPage() { return nowLoading_; }
  NamedMenuPage& confirmPage() { return confirmPage_; }

private:
  SaveJobList* jobs() const;
  SystemDataJob* systemData() const;
  void playSound(int index) const;
  // The record could not be read: the player hears of it and browses again.
  void fail();

  LoadScreen* screen_ = nullptr;
  NowLoadingPage nowLoading_;
  NamedMenuPage confirmPage_;
  std::unique_ptr<PlayDataJob> record_;
  SaveJobList* jobs_ = nullptr;
  SystemDataJob* systemData_ = nullptr;
  SystemSounds* sounds_ = nullptr;
  Receiver receiver_;
  int32_t elapsed_ = 0;
  uint8_t selectedSlot_ = 0;
  uint8_t openStep_ = 0;
  uint8_t state_ = kBrowsing;
  bool loaded_ = false;
  bool askConfirmation_ = true;
};

}  // namespace brisk::game
