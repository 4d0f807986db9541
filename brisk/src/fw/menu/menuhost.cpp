/*
 * Answers the menu module's questions about its surroundings by passing them on to the main frame,
 * the game pad manager, the database or the system sounds. The adapter keeps no state: a call that
 * needs one of those shared objects looks it up anew, so menus can run while the object does not
 * exist. Requests then do nothing and queries give a neutral answer.
 */
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/systemsounds.h"
#include "brisk/fw/io/gamepadmanager.h"
#include "brisk/fw/menu/menuapi.h"
#include "gui/core/guisystem.h"

namespace brisk::fw::menu {
namespace {

class MainFrameMenuHost final : public MenuHost {
public:
  mk::gui::GuiManager* systemGui() override {
    // The local shared pointer holds the main frame only until this call returns; the raw manager
    // pointer handed back does not prolong its life.
    const std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    return main ? main->guiManager() : nullptr;
  }
  bool windowless() override {
    const std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    return main && main->windowlessMode();
  }
  int systemLanguage() override {
    const std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    return main ? main->languageRequested() : 0;
  }
  void lockInput() override {
    if (const std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->input().lockInput();
  }
  void unlockInput() override {
    if (const std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->input().unlockInput();
  }
  void setDialogFlags(int32_t mask, bool on) override {
    if (const std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance())
      main->input().setPassThrough(mask, on);
  }
  void setOnlyActiveManager(mk::gui::GuiManager* manager) override {
    const std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (main && main->gui()) main->gui()->setActiveManager(manager);
  }
  void playSystemSound(int32_t index) override { frame::playSystemSound(index); }
  void beginPadEdit() override {
    if (io::GamePadManager* pad = io::GamePadManager::instance()) pad->initMapping(2);
  }
  // A result of -1 means there is no pad manager; stepPadConfig takes values from 0 up as a
  // captured button.
  int32_t capturePadButton(int32_t function) override {
    io::GamePadManager* pad = io::GamePadManager::instance();
    return pad ? pad->assignButton(function) : -1;
  }
  int32_t padButtonOf(int32_t function) override {
    const io::GamePadManager* pad = io::GamePadManager::instance();
    // Without a pad state, or for a function outside the button map, the number is its own answer:
    // function 3 gives 3, which the pad menu shows as 4.
    if (!pad || !pad->padState() || function < 0 || function >= io::PadState::kRawButtons) return function;
    return pad->padState()->buttonMap[function];
  }
  void savePadConfig() override {
    if (io::GamePadManager* pad = io::GamePadManager::instance()) pad->saveMapping();
  }
  bool databaseBusy() override {
    const db::Database* database = db::Database::instance();
    return database && database->isBusy();
  }
};

}  // namespace

MenuHost& mainFrameMenuHost() {
  static MainFrameMenuHost host;
  return host;
}

}  // namespace brisk::fw::menu
