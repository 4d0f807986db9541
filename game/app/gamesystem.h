#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/gamedata.h"
#include "game/app/gameviewmanager.h"
#include "game/app/uiscreenmanager.h"
#include "game/tester/advtester.h"

namespace brisk::game {

class BgmHolder;
class GameSoundProvider;
class PlayDataJob;
class SaveJobList;
class SystemDataJob;
class SystemSounds;
class UiStringTable;

// The clock the sound device's start and stop are waited on: nanoseconds of a monotonic counter, and
// a sleep of nanoseconds.
struct WaitClock {
  std::function<int64_t()> now;
  std::function<void(int64_t)> sleep;
  // The platform's counter and sleep.
  static WaitClock system();
};

// What the game system makes its parts with: the views, the screen manager's GUI managers and
// screens, the test mode and the clock. The defaults are the game's own.
struct GameSystemParts {
  GameViewManager::ViewFactory views = GameViewManager::defaultFactory();
  UiScreenManager::GuiManagerSource guiManagers = UiScreenManager::frameworkGuiManagers();
  UiScreenManager::ScreenFactory screens = UiScreenManager::defaultFactory();
  // Null: the test mode of the process's command line.
  std::function<std::unique_ptr<AdvTester>()> tester;
  WaitClock clock = WaitClock::system();
};

// The game's central object: it owns the game's services (UI strings, views, the job list and the
// system data, the configuration and gallery flags, the title music, the menu sounds, the test mode),
// brings up those it makes beside the framework's own (event manager, text manager, sound, screen
// manager, node finder) in polled steps and tears them down in a fixed order. While one exists, `get`
// returns it. Render thread only.
class GameSystem {
 public:
  // How long the sound device's start and stop are waited for before the game goes on without.
  static constexpr int64_t kSoundWaitNanoseconds = 5'000'000'000;
  static constexpr int64_t kSoundPollNanoseconds = 100'000;
  static constexpr int kSampleRate = 44100;
  // The view the start-up of a selected test asks for (the adventure).
  static constexpr int kAdventureView = 4;

  static constexpr char kConfigPath[] = "ws://data_spec/config.json";
  static constexpr char kGalleryPath[] = "ws://data_spec/gallery/gallery.json";
  static constexpr char kGuiRoot[] = "ws://data/gui/";

  explicit GameSystem(GameSystemParts parts = {});
  // Frees what shutdown has not.
  ~GameSystem();
  GameSystem(const GameSystem&) = delete;
  GameSystem& operator=(const GameSystem&) = delete;

  static GameSystem* get();

  // Polled: 0 while starting, 1 when done.
  int startUp();
  // Tears everything down in one call; 1.
  int shutDown();
  // One frame: the event manager's step (view switch, view events, view update), one step of the
  // job list, what repairs of the save data lost told; the current view's exit status (0 without a
  // view).
  int update(float seconds);
  void resize(int width, int height);
  void suspend();
  void resume();

  // The title music: replaced by a new one for the path, or stopped and released.
  void setBgm(const char* path);
  void releaseBgm();
  // Whether the name (the part after `position` when it is not -1: the caller passes the index of
  // the last "/") is a gallery flag.
  bool isGalleryImage(const char* name, int position) const;
  std::unique_ptr<PlayDataJob> takeStartupLoad();
  std::unique_ptr<PlayDataJob> takePendingLoad();
  void setPendingLoad(std::unique_ptr<PlayDataJob> job);
  // The loaded save the next adventure starts from, until it takes it; null when none waits.
  const PlayDataJob* pendingLoad() const { return pendingLoad_.get(); }
  void stopScenarioSounds(void* context);

  int startStep() const { return step_; }
  GameViewManager* viewManager() const { return viewManager_.get(); }
  UiScreenManager* screenManager() const { return screenManager_.get(); }
  SaveJobList* jobList() const { return jobList_.get(); }
  SystemDataJob* systemData() const { return systemData_.get(); }
  // Null while the game runs without sound.
  SystemSounds* systemSounds() const { return systemSounds_.get(); }
  BgmHolder* bgm() const { return bgm_.get(); }
  AdvTester* tester() const { return tester_.get(); }
  UiStringTable* uiStrings() const { return uiStrings_.get(); }
  const GameConfig& config() const { return config_; }
  const std::vector<std::string>& galleryFlags() const { return galleryFlags_; }
  int languageType() const { return languageType_; }
  const std::string& languageCode() const { return languageCode_; }
  // Whether the sound device started; without it the game is silent.
  bool hasSound() const { return soundStarted_; }

  // The "scroll" display setting (the system data's), and the adventure view's suspension of it.
  bool scroll = true;
  bool scrollSuspended = false;

 private:
  void startServices();
  void readConfig();
  void readGallery();
  void startSound();
  void stopSound();
  void startScreens();
  // Shutdown's teardown after the jobs, in its order: views, menu sounds, title music, system data
  // and job list, screens, node finder, sound, text manager, event manager, UI strings.
  void tearDown();
  // Polls `step` until it answers non-zero or the wait bound passes; false on time-out.
  bool waitFor(const std::function<int()>& step);

  GameSystemParts parts_;
  int step_ = 0;
  std::unique_ptr<UiStringTable> uiStrings_;
  std::unique_ptr<GameViewManager> viewManager_;
  std::unique_ptr<SaveJobList> jobList_;
  std::unique_ptr<SystemDataJob> systemData_;
  GameConfig config_;
  std::unique_ptr<PlayDataJob> pendingLoad_;
  std::unique_ptr<PlayDataJob> startupLoad_;
  std::unique_ptr<BgmHolder> bgm_;
  std::unique_ptr<SystemSounds> systemSounds_;
  std::unique_ptr<AdvTester> tester_;
  std::vector<std::string> galleryFlags_;
  int languageType_ = 0;
  std::string languageCode_;
  std::unique_ptr<UiScreenManager> screenManager_;
  std::unique_ptr<GuiNodeFinder> nodeFinder_;
  std::shared_ptr<GameSoundProvider> soundProvider_;
  bool soundStarted_ = false;
  bool textManagerMade_ = false;
  bool eventsStarted_ = false;
  // The player was told that a repair of the save data lost saves: once a process.
  bool repairTold_ = false;
};

}  // namespace brisk::game
