#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "game/menus/gesturemenupage.h"
#include "game/menus/menupage.h"
#include "game/menus/nowsavingpage.h"
#include "game/menus/smallmenupages.h"
#include "game/menus/touchgesture.h"
#include "game/save/saveslotwriter.h"

namespace brisk::game {

class AdvTester;
class SaveScreen;
class SaveSlotList;
class SystemSounds;

// The in-game menu's save page: the "save" screen's slot list picks one of the fifty slots (Enter,
// a click, Left and Right to step), a used slot is overwritten only after "query_saving" said yes,
// and the notice "now_saving" stays at least a second while the slot record, its summary and the
// last-saved slot are written as one save (then the adventure view's own documents). A save that
// went through is acknowledged to the test mode's capture recorder and copied to the cloud, and the
// page closes; one that failed, or that found no slot selected, says "save_failed" and the player
// chooses again. Escape, "back" or a two-finger tap leave while choosing. When the test mode's
// recorder has a capture due, the page saves into its slot as soon as its list has read the slots;
// a capture that cannot be saved is not tried again while it stays due.
class SavePage : public GestureMenuPage {
public:
  enum State : uint8_t {
    kChoosing = 0,
    kAsking = 1,
    kStarting = 2,
    kFailed = 3,   // the notice closes; choosing again once in front
    kLeaving = 4,  // the notice closes; the page closes once in front
    kSaving = 5,
    kWaiting = 6,
    kClosing = 7,
  };
  static constexpr int32_t kTicksPerSecond = 60000;
  static constexpr int32_t kKeyEscape = 256, kKeyEnter = 257, kKeyRight = 262, kKeyLeft = 263;

  explicit SavePage(UiScreenManager* screens);
  ~SavePage() override;

  // What a save reads and writes (the game in progress, its screen picture, the job list and the
  // system data), asked for at each save.
  void setSources(std::function<SaveSlotSources()> sources) { sources_ = std::move(sources); }
  // The test mode and the menu sounds; the game's when not set.
  void setTester(AdvTester* tester) { tester_ = tester; }
  void setSystemSounds(SystemSounds* sounds) { sounds_ = sounds; }

  bool onLoad() override;
  void onOpen() override;
  void onClose() override;
  void update(PageContext& context, float seconds) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;

  uint8_t state() const { return state_; }
  uint8_t selectedSlot() const { return selectedSlot_; }
  int32_t elapsedTicks() const { return elapsed_; }
  // Whether the last save ended, and whether it failed.
  bool hasSaved() const { return saved_; }
  bool lastSaveFailed() const { return failed_; }
  SaveScreen* saveScreen() const { return screen_; }
  SaveSlotList* slotList() const;
  NowSavingPage& savingPage() { return *savingPage_; }
  NamedMenuPage& confirmPage() { return confirmPage_; }

private:
  void confirmSelected(PageContext& context);
  AdvTester* tester() const;
  void playSound(int index) const;
  // The save could not be made: the player hears of it and chooses again.
  void fail();

  SaveScreen* screen_ = nullptr;
  std::unique_ptr<NowSavingPage> savingPage_;
  NamedMenuPage confirmPage_;
  std::unique_ptr<SaveSlotWriter> writer_;
  std::function<SaveSlotSources()> sources_;
  AdvTester* tester_ = nullptr;
  SystemSounds* sounds_ = nullptr;
  int32_t elapsed_ = 0;
  uint8_t selectedSlot_ = 0;
  uint8_t openStep_ = 0;
  uint8_t state_ = kChoosing;
  bool testCapture_ = false;
  bool refusedCapture_ = false;
  bool saved_ = false;
  bool failed_ = false;
};

}  // namespace brisk::game
