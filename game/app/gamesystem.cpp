/*
 * Runs the life of the game's services. Start-up is polled: it makes the services, loads the
 * system data through the job list, then asks for the boot view or, for a selected test, for the
 * adventure view. After that each frame steps the events and the job list. Shutdown finishes the
 * queued jobs and frees everything in one call. Teardown can run twice, because the destructor
 * repeats it for a system that was or was not shut down.
 */
#include "game/app/gamesystem.h"

#include <cmath>
#include <cstring>

#include "game/app/cloudsavefile.h"
#include "game/app/gamesound.h"
#include "game/app/language.h"
#include "game/app/savedatarepairs.h"
#include "game/app/savejob.h"
#include "game/app/textmanager.h"
#include "game/app/uistringtable.h"
#include "brisk/fw/event/event.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/gameengine.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/tovwindow.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/hiscore/hiscore.h"
#include "mkmedia/soundmanager.h"
#include "platform/os/clock.h"
#include "zu/tov/instance.h"

namespace brisk::game {
namespace {

GameSystem* current_ = nullptr;

// The absolute path of a workspace path; "" when it cannot be resolved.
std::string absolutePath(const char* path) {
  char buffer[1024] = {};
  return tovGetAbsolutePath(buffer, path, sizeof buffer) ? std::string(buffer) : std::string();
}

// A description file's text, or false when it cannot be read.
bool readText(const char* path, std::string& text) {
  const std::string absolute = absolutePath(path);
  if (absolute.empty()) return false;
  const std::shared_ptr<fw::util::FileBuffer> file = fw::util::FileUtil::readFile(absolute.c_str());
  if (!file || !file->data()) return false;
  // Copied by length, so the file's bytes need no terminating zero.
  text.assign(reinterpret_cast<const char*>(file->data()), size_t(file->size()));
  return true;
}

}  // namespace

WaitClock WaitClock::system() {
  return {&platform::os::performanceCounter, &platform::os::sleepNanoseconds};
}

GameSystem::GameSystem(GameSystemParts parts) : parts_(std::move(parts)) { current_ = this; }

GameSystem::~GameSystem() {
  // Only the system that is current clears the pointer. If a newer one has been made meanwhile, it
  // stays current when the older one is deleted.
  if (current_ == this) current_ = nullptr;
  languageCode_.clear();
  galleryFlags_.clear();
  tester_.reset();
  startupLoad_.reset();
  pendingLoad_.reset();
  config_ = GameConfig{};
  // Whatever shutdown has not freed (a system deleted without one).
  tearDown();
}

GameSystem* GameSystem::get() { return current_; }

// The steps run 0, 1, 2, 3, 4 and then 7, with 6 in between for a selected test or a build. Steps
// 1 and 2 only let a poll pass. Step 3 goes on into step 4 within the same call, and step 7 has no
// case of its own: it reaches the default and answers 1 from then on.
int GameSystem::startUp() {
  for (;;) {
    switch (step_) {
      case 0:
        startServices();
        step_ = 1;
        return 0;
      case 1:
      case 2:
        ++step_;
        return 0;
      case 3:
        systemData_ = std::make_unique<SystemDataJob>();
        // The job gets the address of a member of this object. That holds because this object owns
        // the job and frees it in `tearDown`, before the member ends.
        systemData_->bindScrollFlag(&scroll);
        systemData_->queueLoad(*jobList_, SystemDataJob::kSlot);
        step_ = 4;
        continue;
      case 4: {
        // Queued work advances only when the list is stepped, so this poll steps it itself and
        // does not depend on `update` being called during start-up.
        jobList_->step();
        if (systemData_->isBusy()) return 0;
        fw::logPrintf("system data %s", systemData_->hasFailed() ? "load failed: the defaults stay" : "loaded");
        if (tester_->isTestSelected() || tester_->isBuilding()) {
          // A number that is no save slot (a build's -1 among them) loads nothing: the adventure
          // starts as a new game.
          startupLoad_ = std::make_unique<PlayDataJob>(tester_->getSelectedSaveSlot());
          // A load that could not be queued is dropped at once, so that step 6 has nothing to wait
          // for and `takeStartupLoad` gives null.
          if (!startupLoad_->queueLoad(*jobList_)) startupLoad_.reset();
          step_ = 6;
          return 0;
        }
        const std::string bootView = fw::getAppConfigStringOr("boot_view", "");
        viewManager_->requestView(GameViewManager::chooseBootView(bootView.c_str()));
        // The storefront is told again of every achievement the system data holds (the set's order).
        for (const std::string& name : systemData_->achievements()) hiscore::unlockAchievement(name.c_str());
        step_ = 7;
        return 0;
      }
      case 6:
        jobList_->step();
        // A finished load stays in `startupLoad_` until `takeStartupLoad` hands it over.
        if (!startupLoad_ || !startupLoad_->isBusy()) {
          // The boot and title views are passed over: the fader is left clear as the title leaves
          // it for play, or its sheet would stand over the scene.
          screenManager_->fadeIn(0.0f, 0, 0, 0);
          viewManager_->requestView(kAdventureView);
          step_ = 7;
        }
        return 0;
      default:
        return 1;
    }
  }
}

// The order matters: the configuration and language are settled first, the event manager must
// exist before the view manager registers its listeners, and the sound manager before the menu
// sounds ask it to load. It runs once per system, from step 0.
void GameSystem::startServices() {
  CloudSaveFile::load();
  fw::tovwrap::setDeltaTickFixed(fw::getEngineInstance(), false);
  fw::tovwrap::setTargetFramerate(fw::getEngineInstance(), 60);
  tester_ = parts_.tester ? parts_.tester() : std::make_unique<AdvTester>();
  // A maker may also answer null. The default tester then stands in, so the steps after this can
  // use `tester_` without a check.
  if (!tester_) tester_ = std::make_unique<AdvTester>();
  tester_->prepareRun();

  // A configured code wins. Otherwise the first answer that is not negative counts: with -1 from
  // `getLanguage` and 3 from `getUserLanguage` the type is 3, and with both negative it is 0.
  const std::string lang = fw::getConfigStringOr("lang", "");
  if (!lang.empty()) {
    languageType_ = languageTypeFromCode(lang.c_str());
  } else {
    languageType_ = fw::getLanguage();
    if (languageType_ < 0) languageType_ = fw::getUserLanguage();
    if (languageType_ < 0) languageType_ = 0;
  }
  languageCode_ = resourceCodeOfLanguageType(languageType_);

  readConfig();
  readGallery();
  fw::setWindowResizable(true);
  fw::setResolutionHold(false);

  uiStrings_ = std::make_unique<UiStringTable>();
  uiStrings_->load();
  if (!fw::event::EventManager::instance()) fw::event::EventManager::create();
  eventsStarted_ = true;
  TextManager::createInstance();
  textManagerMade_ = true;
  startSound();
  if (soundStarted_) systemSounds_ = std::make_unique<SystemSounds>();
  startScreens();
  viewManager_ = std::make_unique<GameViewManager>(parts_.views);
  viewManager_->registerListeners();
  // Set before step 3 binds the flag and queues the load; done later, this would overwrite a
  // loaded setting.
  scroll = false;
  scrollSuspended = false;
  jobList_ = std::make_unique<SaveJobList>();
}

void GameSystem::readConfig() {
  std::string text;
  config_ = GameConfig{};
  if (!readText(kConfigPath, text)) {
    fw::logPrintfWarn("%s cannot be read: the game configuration is empty", kConfigPath);
  } else if (!readGameConfig(text, config_)) {
    fw::logPrintfWarn("%s is not valid JSON: the game configuration is empty", kConfigPath);
  }
}

void GameSystem::readGallery() {
  std::string text;
  if (!readText(kGalleryPath, text)) {
    // The reader appends to `galleryFlags_`, which is still empty here because the services start
    // once per system.
    fw::logPrintfWarn("%s cannot be read: the gallery has no entries", kGalleryPath);
  } else if (!readGalleryFlags(text, galleryFlags_)) {
    fw::logPrintfWarn("%s is not valid JSON: the gallery has no entries", kGalleryPath);
  }
}

// Blocks the calling thread. The step is tried before the clock is looked at, so it runs at least
// once, and also once more after the last sleep. With a bound of 5 s and pauses of 0.1 ms there
// are at most about 50,000 polls.
bool GameSystem::waitFor(const std::function<int()>& step) {
  const int64_t deadline = parts_.clock.now() + kSoundWaitNanoseconds;
  for (;;) {
    if (step() != 0) return true;
    if (parts_.clock.now() >= deadline) return false;
    parts_.clock.sleep(kSoundPollNanoseconds);
  }
}

void GameSystem::startSound() {
  using mk::sound::SoundManager;
  soundProvider_ = std::make_shared<GameSoundProvider>();
  SoundManager::createInstance(soundProvider_, -1);
  SoundManager* sound = SoundManager::getInstance();
  if (!sound) return;
  if (!waitFor([sound] { return sound->doInitialize(kSampleRate); })) {
    fw::logPrintfError("the sound device did not start within %d s: the game goes on without sound",
                       int(kSoundWaitNanoseconds / 1'000'000'000));
    // `soundProvider_` is kept although the device did not start: `stopSound` needs it to take the
    // provider out of the manager again.
    return;
  }
  soundStarted_ = true;
  sound->enableDebugLog(true);
  sound->enable3d(true);
  // The system data's defaults until it is loaded.
  for (int category : {6, 4, 3}) sound->setCategoryVolume(mk::sound::SoundCategory(category), 0.3f);
  for (int category : {5, 7}) sound->setCategoryVolume(mk::sound::SoundCategory(category), 0.8f);
  // The menu sounds play in this category with an object volume of 1.0, so this value alone
  // decides how loud they are.
  sound->setCategoryVolume(mk::sound::kSoundCategory1, 0.5f);
  sound->setEarPosition(mk::sound::SoundVector{0.0f, 0.0f, 0.0f});
  sound->setEarRange(30.0f, 5.0f);
  sound->setFaceDirection(mk::sound::SoundVector{0.0f, 0.0f, 1.0f}, mk::sound::SoundVector{0.0f, 1.0f, 0.0f});
}

void GameSystem::stopSound() {
  using mk::sound::SoundManager;
  // The provider doubles as the mark that sound was set up. It is cleared at the end, so a second
  // call returns here.
  if (!soundProvider_) return;
  SoundManager* sound = SoundManager::getInstance();
  if (sound && soundStarted_) {
    if (waitFor([sound] { return sound->doTerminate(); })) {
      // Gives the game's provider back (the manager itself goes when it was the only one).
      SoundManager::releaseInstance();
    } else {
      fw::logPrintfError("the sound device did not stop within %d s: it is left to the framework",
                         int(kSoundWaitNanoseconds / 1'000'000'000));
      // The manager lives on after a time-out, so it must let go of the provider, which belongs to
      // the game and is dropped below.
      sound->removeResourceProvider(soundProvider_);
    }
  } else if (sound) {
    // Never started: the framework's own release stops it.
    sound->removeResourceProvider(soundProvider_);
  }
  soundStarted_ = false;
  soundProvider_.reset();
}

void GameSystem::startScreens() {
  nodeFinder_ = std::make_unique<GuiNodeFinder>();
  screenManager_ = std::make_unique<UiScreenManager>(parts_.guiManagers, parts_.screens);
  const std::string root = absolutePath(kGuiRoot);
  // Without an engine this rectangle stays and the screens start at 1 by 1.
  fw::GameEngineRect viewport{0.0f, 0.0f, 1.0f, 1.0f};
  if (fw::IGameEngine* engine = fw::getGameEngine()) engine->getViewport(viewport);
  // The absolute value allows for a viewport whose edges are swapped: left 1280 and right 0 still
  // give a width of 1280.
  const int width = int(std::fabs(viewport.right - viewport.left));
  const int height = int(std::fabs(viewport.bottom - viewport.top));
  screenManager_->initialize(root.c_str(), width, height);
}

int GameSystem::shutDown() {
  // Runs the queued jobs to their end while the services still exist, so that a save waiting in
  // the list is not lost with it.
  if (jobList_) jobList_->runAll();
  tearDown();
  return 1;
}

// Users go before what they use: the menu sounds and the music hand their sounds back to the
// manager, so both must be gone before `stopSound`. Every pointer and flag is cleared on the way,
// which makes a second call harmless.
void GameSystem::tearDown() {
  viewManager_.reset();
  systemSounds_.reset();
  bgm_.reset();
  systemData_.reset();
  jobList_.reset();
  if (screenManager_) screenManager_->terminate();
  screenManager_.reset();
  nodeFinder_.reset();
  stopSound();
  if (textManagerMade_) TextManager::destroyInstance();
  textManagerMade_ = false;
  if (eventsStarted_) fw::event::EventManager::destroy();
  eventsStarted_ = false;
  uiStrings_.reset();
}

int GameSystem::update(float seconds) {
  if (fw::event::EventManager* events = fw::event::EventManager::instance()) events->update(seconds);
  // The list is null until the first start-up step has made it, and again after shutdown.
  if (jobList_) jobList_->step();
  reportSaveDataRepairs(repairTold_);
  return viewManager_ ? viewManager_->exitStatus() : 0;
}

void GameSystem::resize(int width, int height) {
  if (screenManager_) screenManager_->resize(width, height);
  if (viewManager_) viewManager_->resize(width, height);
}

void GameSystem::suspend() {
  if (!viewManager_) return;
  // Pauses the engine before the views are told; `resume` goes the opposite way, so the views are
  // awake again before the engine runs on.
  fw::setPaused(true);
  viewManager_->suspend();
}

void GameSystem::resume() {
  if (!viewManager_) return;
  viewManager_->resume();
  fw::setPaused(false);
}

void GameSystem::setBgm(const char* path) {
  // The assignment destroys the old holder, which stops and releases its music before the new
  // object is created.
  bgm_ = std::make_unique<BgmHolder>();
  bgm_->create(path);
}

void GameSystem::releaseBgm() { bgm_.reset(); }

// With "cg/a01" and position 2 the part compared is "a01"; with -1 it is the whole name. The match
// is exact, and a position outside the name gives false.
bool GameSystem::isGalleryImage(const char* name, int position) const {
  if (!name) return false;
  const char* tail = position == -1 ? name : name + position + 1;
  if (position != -1 && (position < 0 || size_t(position) >= std::strlen(name))) return false;
  for (const std::string& flag : galleryFlags_)
    if (flag == tail) return true;
  return false;
}

// Moving out leaves the member null, so the caller owns the job and a second call gets null.
std::unique_ptr<PlayDataJob> GameSystem::takeStartupLoad() { return std::move(startupLoad_); }
std::unique_ptr<PlayDataJob> GameSystem::takePendingLoad() { return std::move(pendingLoad_); }
void GameSystem::setPendingLoad(std::unique_ptr<PlayDataJob> job) { pendingLoad_ = std::move(job); }

void GameSystem::stopScenarioSounds(void* context) {
  if (viewManager_) viewManager_->stopScenarioSounds(context);
}

}  // namespace brisk::game
