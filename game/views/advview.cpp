/*
 * Plays the story as a state machine that update() moves on frame by frame: a step that is not
 * ready leaves the state as it is and is asked again next frame. Play data and system values pass
 * between the save records and the player in beginPlay() and the queue methods, and the records
 * work in the background, so states 6 and 15 wait for them. The player calls back through hooks
 * for localised scripts, texts, gallery pictures and scene jumps. The page stack holds the in-game
 * page at its bottom, and a size above one means that a menu is open and the story stands still.
 */
#include "game/views/advview.h"

#include <cstring>
#include <utility>

#include "game/app/cloudsavefile.h"
#include "game/app/gamesystem.h"
#include "game/app/gameviewmanager.h"
#include "game/app/savejob.h"
#include "game/app/uiscreenmanager.h"
#include "game/app/uistringtable.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/hiscore/hiscore.h"
#include "mkmedia/soundmanager.h"
#include "game/menus/advmenupage.h"
#include "game/menus/ingamepages.h"
#include "game/menus/systemmessage.h"
#include "platform/gpu/device.h"
#include "game/player/adv_player.h"
#include "game/save/savedocument.h"
#include "game/save/saverecords.h"
#include "game/scene/message/adv_message_window.h"
#include "game/tester/advtester.h"
#include "game/script/adv_script_engine.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"

namespace brisk::game {

namespace {

// The directory of a path up to and including its last "/" (empty without one), and the rest.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  // "a/b/c.json" gives "a/b/" and "c.json". As the slash stays with the directory, callers can put
  // "localized/" between the two, even when the directory is empty.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

SaveJobList* jobList() {
  GameSystem* game = GameSystem::get();
  return game ? game->jobList() : nullptr;
}

}  // namespace

std::unique_ptr<AdvPlayer> makeAdvPlayer() {
  auto player = std::make_unique<AdvPlayer>();
  player->initialize();
  return player;
}

// The gallery record lives as long as the view and is used for loading and saving alike, whereas
// advJob_ is made anew for each load or save of the system document.
AdventureView::AdventureView(GameViewManager* manager, UiScreenManager* screens)
    : PageStackView(manager, screens), menuPage_(std::make_unique<AdvMenuPage>(screens)),
      sceneCentres_(readSceneCentreTable(kSceneCentrePath)), sceneJumps_(readSceneJumpTable(kSceneJumpPath)),
      galleryUnlocks_(std::make_unique<IdSetRecord>()) {
  menuPage_->setView(this);
}

AdventureView::~AdventureView() {
  textPacks_.clear();
  // The stack holds a plain pointer to the in-game page, so it is emptied before that page is
  // released.
  pages_ = PageStack();
  // The records leave the job list as they go (a save still running is given up).
  galleryUnlocks_.reset();
  advJob_.reset();
  sceneJumps_.reset();
  sceneCentres_.reset();
  if (menuPage_) {
    releasePage(*menuPage_);
    menuPage_.reset();
  }
  if (player_) {
    player_->finalize();
    player_.reset();
  }
  // State 16 has already closed the window and cleared the pointer on the normal way out; this
  // closes it when the view goes earlier.
  if (messageWindow_ != nullptr && screens_ != nullptr) screens_->closeScreenByName(kMessageWindow);
}

// ---- frames

void AdventureView::update(float seconds) {
  if (fw::isDebugModeOne()) advDebugText("VIEW<ADVENTURE>", 0xFFFFFFFFu);
  pages_.update(seconds);
  // Runs before the states, so a save that had to wait is queued before states 6 and 15 ask
  // whether all is saved.
  flushWaitingSaves();
  // States that fall through run on in the same frame; the others wait for the next.
  for (bool again = true; again;) {
    again = false;
    switch (state_) {
      case 0:
        if (TextManager* texts = TextManager::getInstance()) {
          GameSystem* game = GameSystem::get();
          texts->language = game != nullptr && game->languageType() != 0 ? 1 : 0;
        }
        player_.reset();
        player_ = makeAdvPlayer();
        installPlayerHooks();
        player_->setHwSpecGen(graphicsTierFor(platform::gpu::DeviceDesc{}.videoMemoryBytes >> 20));
        state_ = 1;
        again = true;
        break;
      case 1:
        if (!menuPage_->load()) break;
        // The cast gives null when no screen opens or when it is of another kind, and state 2 then
        // goes no further.
        if (screens_ != nullptr) messageWindow_ = dynamic_cast<AdvMessageWindow*>(screens_->openScreen(kMessageWindow, true));
        state_ = 2;
        again = true;
        break;
      case 2:
        // A window that cannot open holds the view here.
        if (!player_->areBuiltinImagesReady() || messageWindow_ == nullptr || !messageWindow_->isReady()) break;
        messageWindow_->layout();
        player_->sceneJumpHook = [this](ScenarioCommand* node, std::string& label) { return onJumpOutOfScript(node, label); };
        player_->backgroundHook = [this](const std::string& image) { onImageShown(image); };
        player_->characterHook = [this](const std::string& image) { onImageShown(image); };
        menuPage_->setMessageWindow(messageWindow_);
        // This page stays at the bottom of the stack during play, which is why states 9 and 11
        // compare the size with 1 and not with 0.
        pages_.push(menuPage_.get());
        state_ = 3;
        break;
      case 3:
        // Takes two frames at least, since the first call only queues the loads.
        if (!beginPlay()) break;
        applySceneCentre(player_->getCurrentScriptPath());
        state_ = 11;
        break;
      case 11:
        if (pages_.size() > 1) {
          menuPage_->pauseSounds();
          // Going to the title is asked first, so it wins over a load reported in the same frame.
          if (menuPage_->goToTitleResult() == GoTitlePage::kConfirmed) {
            state_ = 12;
          } else if (menuPage_->takeLoaded()) {
            state_ = 4;
          }
        } else {
          menuPage_->resumeSounds();
          if (stepPlayer()) {
            endOfScenario();
            state_ = 12;
          }
        }
        break;
      case 4:
        if (screens_ != nullptr) screens_->fadeOut(0.5f, 0, 0, 0);
        state_ = 5;
        again = true;
        break;
      case 5:
        if (screens_ != nullptr && screens_->isFading()) break;
        state_ = 8;
        break;
      case 8:
        menuPage_->closeMenus();
        menuPage_->clearCapture();
        // beginPlay() reads the system document and the gallery unlocks back from their slots, so
        // what this play has gathered must be written first. State 6 holds the reload until both
        // saves are done.
        saveSystemData();
        state_ = 6;
        again = true;
        break;
      case 6:
        if (!isSaveIdle()) break;
        state_ = 7;
        again = true;
        break;
      case 7:
        if (!beginPlay()) break;
        state_ = 9;
        again = true;
        break;
      case 9:
        // Waits for the closed menu pages to leave the stack and for the player's preloading, so
        // the picture returns complete.
        if (pages_.size() > 1 || !player_->preloadAll()) break;
        // A fade of no length takes away the fade-out of state 4 at once.
        if (screens_ != nullptr) screens_->fadeIn(0.0f, 0, 0, 0);
        state_ = 11;
        break;
      case 12:
        if (screens_ != nullptr) screens_->fadeOut(0.5f, 0, 0, 0);
        state_ = 13;
        again = true;
        break;
      case 13:
        if (screens_ != nullptr && screens_->isFading()) break;
        player_->setRenderTarget(nullptr);
        pages_.closeAll();
        state_ = 14;
        again = true;
        break;
      case 14:
        saveSystemData();
        state_ = 15;
        again = true;
        break;
      case 15:
        if (!isSaveIdle()) break;
        // Starts only after both records are idle, so the local saves are finished before the
        // cloud copy is made.
        CloudSaveFile::save();
        state_ = 16;
        again = true;
        break;
      case 16:
        // The order counts: the page finishes only once the stack is empty, and unloads only once
        // it has finished. While one of them says no, the whole chain is asked again next frame.
        if (pages_.size() != 0 || !menuPage_->finish() || !menuPage_->unload()) break;
        if (!player_->finishLoads()) break;
        if (screens_ != nullptr) screens_->closeScreenByName(kMessageWindow);
        // Cleared so that the destructor does not close the window a second time.
        messageWindow_ = nullptr;
        player_->finalize();
        player_.reset();
        if (viewManager() != nullptr) viewManager()->requestView(2);
        state_ = 17;
        break;
      default:
        break;
    }
  }
  // The check is needed because state 16 lets the player go earlier in this same call.
  if (player_) player_->drawDebugOverlay();
}

void AdventureView::draw() {
  // State 5 stops after setting state 8, so the player is drawn once more there before the next
  // update reloads. The tester takes its picture after the player has drawn.
  if ((state_ == 8 || state_ == 11) && player_) {
    player_->draw();
    GameSystem* game = GameSystem::get();
    if (AdvTester* tester = game != nullptr ? game->tester() : nullptr) tester->captureFrame();
  }
}

bool AdventureView::stepPlayer() {
  const int64_t ticks = ticks_ ? ticks_() : 0;
  GameSystem* game = GameSystem::get();
  if (AdvTester* tester = game != nullptr ? game->tester() : nullptr) {
    if (tester->isFinished()) return true;
    // The tester is given the ticks of each frame as they come, including frames too short for the
    // player to be stepped.
    tester->onFrame(player_.get(), int32_t(ticks));
  }
  tickAccumulator_ += ticks;
  const double seconds = double(tickAccumulator_) / double(kTicksPerSecond);
  // The limit itself is not enough: 600 ticks are exactly 0.01 s and wait, 601 go on. With frames
  // of 416 ticks the player moves on every second one, by 832 ticks or about 0.0139 s.
  if (!(seconds > kMinimumStep)) return false;
  // All the gathered time goes into this step, so nothing is carried over. When the window holds
  // the player back below, that time is spent as well and does not reach the player later.
  tickAccumulator_ = 0;
  if (messageWindow_ != nullptr && !messageWindow_->update(player_.get(), float(seconds))) return false;
  return player_->update(float(seconds));
}

void AdventureView::endOfScenario() {
  GameSystem* game = GameSystem::get();
  AdvTester* tester = game != nullptr ? game->tester() : nullptr;
  const std::optional<AdvScenarioFault>& fault = player_->scenarioFault();
  if (!fault) {
    if (tester != nullptr) tester->endOfPlay();
    return;
  }
  std::string where = fault->file;
  if (fault->line > 0) where += " line " + std::to_string(fault->line);
  where += ": " + fault->reason;
  // A test run or build ends on it; a player is told, and the title follows.
  if (tester != nullptr && tester->failPlay(where)) return;
  fw::logPrintfFailure("the scenario could not be read: %s", where.c_str());
  showSystemMessage("scenario_failed");
}

int64_t AdventureView::ticksOfPackValue(const void* cursor) {
  tovPackReadResult value{};
  tovPackReadOne(cursor, &value);
  if (value.type == 2) return value.value.i;
  if (value.type == 4) return int64_t(value.value.f);
  return 0;
}

int64_t AdventureView::engineDeltaTicks() {
  tovHandleData* node = fw::tovwrap::getInstanceNode(AdvPlayer::engineInstance());
  if (node == nullptr) return 0;
  tov::Memory* memory = nullptr;
  int64_t ticks = 0;
  void* bytes = nullptr;
  if (tovGetPropertyValue(node, ".deltaTick", &memory) == tovSUCCESS && memory != nullptr &&
      tovGetMemoryPointer(memory, &bytes) == tovSUCCESS) {
    // The value lies inside the memory block, so it is read out before the block is released.
    ticks = ticksOfPackValue(bytes);
  }
  // The block and the node reference are released whether or not the read worked; without that,
  // each frame would leave one more behind.
  if (memory != nullptr) tovMemoryRelease(memory);
  tovReleaseReference(node);
  return ticks;
}

int AdventureView::graphicsTierFor(uint64_t megabytes) {
  // The limits lie a little above the round sizes: 2 GiB is 2048 and gives 2, 3 GiB is 3072 and
  // gives 1, 4 GiB is 4096 and gives 0.
  if (megabytes <= 2100) return 2;
  return megabytes <= 3100 ? 1 : 0;
}

// ---- begin and save

bool AdventureView::beginPlay() {
  SaveJobList* jobs = jobList();
  // The first call queues the loads and the later ones wait for them. The last sets the step back
  // to 0, so that state 7 can go through it all again for an in-game load.
  if (beginStep_ == 0) {
    if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance()) {
      for (int category : AdvMenuPage::kScenarioCategories) sound->pauseOff(mk::sound::SoundCategory(category));
    }
    advJob_ = std::make_unique<DocumentRecord>();
    // The record now holds a load, and flushWaitingSaves() would otherwise log it as a finished
    // save.
    systemSaveLogged_ = true;
    if (jobs != nullptr) {
      advJob_->queueLoad(*jobs, DocumentRecord::kSystemDocumentSlot);
      galleryUnlocks_->queueLoad(*jobs, IdSetRecord::kGalleryUnlockSlot);
    }
    beginStep_ = 1;
    return false;
  }
  if (advJob_->isBusy() || galleryUnlocks_->isBusy()) return false;
  AdvValueStore store;
  loadSystemDataDocument(store, advJob_->text());
  advLog(300, "systemData size:%d", int(advJob_->text().size()));
  advJob_.reset();

  GameSystem* game = GameSystem::get();
  std::unique_ptr<PlayDataJob> load = game != nullptr ? game->takeStartupLoad() : nullptr;
  // A start-up load comes first; a pending one is taken only when there is none, and so stays with
  // the game otherwise.
  if (!load && game != nullptr) load = game->takePendingLoad();
  if (load) {
    loadPlayDataDocument(store, load->playData());
    advLog(300, "playData size:%d", int(load->playData().size()));
    // The saved game's position, not the one the system data last recorded, is where play resumes.
    for (const char* key : AdvPlayer::kPositionValues) {
      const auto saved = store.playValues.find(key);
      // Only positions the saved game has are copied; for a missing one the system data's value
      // stays.
      if (saved != store.playValues.end()) store.systemValues[key] = saved->second;
    }
    player_->setSaveData(store);
  } else {
    player_->applySystemData(store);
    player_->loadScriptRelative(game != nullptr ? game->config().start : std::string(), true);
  }
  load.reset();
  // The modes are switched off after the data is in, so play begins at normal pace whatever was
  // set before.
  player_->setAutoMode(false);
  player_->setReadSkipMode(false);
  player_->setSkipMode(false);
  if (messageWindow_ != nullptr) messageWindow_->clearTexts();
  beginStep_ = 0;
  return true;
}

void AdventureView::saveSystemData() {
  queueGallerySave();
  queueSystemSave();
}

void AdventureView::queueGallerySave() {
  SaveJobList* jobs = jobList();
  gallerySaveWaiting_ = jobs == nullptr || !galleryUnlocks_->queueSave(*jobs, IdSetRecord::kGalleryUnlockSlot);
  // Without a job list no save can ever be queued. Leaving the flag set would keep isSaveIdle()
  // false for good and hold the view in state 6 or 15.
  if (jobs == nullptr) gallerySaveWaiting_ = false;
}

void AdventureView::queueSystemSave() {
  SaveJobList* jobs = jobList();
  if (jobs == nullptr || !player_) {
    systemSaveWaiting_ = false;
    return;
  }
  // Replacing a record that is still saving would give up its save: this one waits for it.
  if (advJob_ && advJob_->isBusy()) {
    systemSaveWaiting_ = true;
    return;
  }
  // The frame only hands the values over: the document is made on a thread of its own, and its size
  // logged once the save is done.
  advJob_ = std::make_unique<DocumentRecord>();
  advJob_->queueSystemDocumentSave(*jobs, DocumentRecord::kSystemDocumentSlot, player_->getScriptValues());
  // Has flushWaitingSaves() log the size once this save is over.
  systemSaveLogged_ = false;
  systemSaveWaiting_ = false;
}

void AdventureView::flushWaitingSaves() {
  // The size is logged before a waiting save is queued below, because queueSystemSave() replaces
  // the record and its text with it.
  if (!systemSaveLogged_ && advJob_ && !advJob_->isBusy()) {
    advLog(300, "systemData size:%d", int(advJob_->text().size()));
    systemSaveLogged_ = true;
  }
  if (gallerySaveWaiting_ && !galleryUnlocks_->isBusy()) queueGallerySave();
  if (systemSaveWaiting_ && !(advJob_ && advJob_->isBusy())) queueSystemSave();
}

SaveSlotSources AdventureView::saveSources() {
  SaveSlotSources sources;
  GameSystem* game = GameSystem::get();
  sources.jobs = game != nullptr ? game->jobList() : nullptr;
  sources.systemData = game != nullptr ? game->systemData() : nullptr;
  // A plain pointer, good only until the player is replaced or released. The functions below
  // likewise hold the page and this view, so the sources must not be used after the view is gone.
  sources.player = player_.get();
  AdvMenuPage* page = menuPage_.get();
  // Under the system menu the picture holds the play as it was shown before the menu came in; a save
  // made without it takes the frame shown now.
  sources.readScreen = [page] {
    // No picture held and no frame captured gives an empty result instead of reading a texture
    // that was never filled.
    if (!page->hasMenuPicture() && !page->captureShownFrame()) return std::vector<uint8_t>{};
    return page->screenViewer().readScreenTexture();
  };
  sources.saveSystemDocuments = [this] { saveSystemData(); };
  sources.systemDocumentsSaved = [this] { return isSaveIdle(); };
  return sources;
}

bool AdventureView::isSaveIdle() const {
  // The waiting flags count too: between a record falling idle and its second save being queued
  // neither record is busy, yet the newest values are not written.
  return !galleryUnlocks_->isBusy() && !(advJob_ && advJob_->isBusy()) && !gallerySaveWaiting_ && !systemSaveWaiting_;
}

// ---- hooks

void AdventureView::installPlayerHooks() {
  // The player's names for the hooks: the script path and closed-script hooks, the busy pair, the
  // staff-roll path (the data path), and the five text hooks: ruby (empty allowed), speaker, message
  // text, the speaker's name for its colours (the Japanese text) and the staff roll's (empty allowed).
  player_->scriptPathHook = [this](const std::string& path) { return openLocalizedScript(path); };
  player_->sceneLeftHook = [this](const std::string& name) { onScriptClosed(name); };
  player_->holdBeginHook = [] {
    // The game is looked up at each call and not captured, so the hook does nothing when there is
    // none.
    if (GameSystem* game = GameSystem::get()) game->scrollSuspended = true;
  };
  player_->holdEndHook = [] {
    if (GameSystem* game = GameSystem::get()) game->scrollSuspended = false;
  };
  player_->staffrollPathHook = [this](const std::string& path) { return localizedDataPath(path); };
  player_->rubyHook = [](const std::string& text) { return translateText(text, true); };
  player_->speakerHook = [](const std::string& text) { return translateText(text, false); };
  player_->textHook = [](const std::string& text) { return translateText(text, false); };
  player_->colourKeyHook = [](const std::string& text) { return translateTextJapanese(text); };
  player_->staffrollTextHook = [](const std::string& text) { return translateText(text, true); };
  player_->languageHook = [] { return currentLanguageCode(); };
}

bool AdventureView::fileExists(const std::string& path) {
  const std::string absolute = AdvPlayer::absolutePath(path);
  return !absolute.empty() && fw::util::FileUtil::exists(absolute.c_str());
}

std::string AdventureView::openLocalizedScript(const std::string& path) {
  const auto [dir, file] = splitPath(path);
  const size_t dot = file.rfind('.');
  // Only the last extension is cut: "a.b.json" has the stem "a.b" and the pack "a.b.zupack".
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string localDir = dir + "localized/";
  // Without a localised copy the script is opened where it is and no pack is loaded.
  if (!fileExists(localDir + file)) return path;
  if (TextManager* texts = TextManager::getInstance()) {
    // Kept under the path asked for, not the localised one returned, as onScriptClosed() looks for
    // it by that path.
    if (fileExists(localDir + stem + ".zupack")) textPacks_[path] = texts->loadTextPack(localDir + stem + ".zupack");
    textPacks_[kSpeakersPack] = texts->loadTextPack(localDir + kSpeakersPack + ".zupack");
    textPacks_[kStaffrollPack] = texts->loadTextPack(localDir + kStaffrollPack + ".zupack");
  }
  return localDir + file;
}

void AdventureView::onScriptClosed(const std::string& name) {
  // The player names the script it left by its name in the data folder; the packs were kept under
  // the path its open asked for.
  textPacks_.erase(name);
  // The name may be given in either form, so both are tried; erasing a key that is not there does
  // nothing.
  if (player_) textPacks_.erase(player_->specPath(name));
  for (const auto& [key, pack] : textPacks_) {
    // The two shared packs stay while some script still has a pack of its own. If B was opened
    // before A closed, B's pack ends the loop here; once only the shared ones are left, they go
    // too.
    if (key != kSpeakersPack && key != kStaffrollPack) return;
  }
  textPacks_.clear();
}

std::string AdventureView::localizedDataPath(const std::string& path) {
  const auto [dir, file] = splitPath(path);
  const std::string localized = dir + "localized/" + file;
  // A file without a localised version is used as it is, so not every data file needs one.
  return fileExists(localized) ? localized : path;
}

std::string AdventureView::translateText(const std::string& text, bool allowEmpty) {
  const TextManager* texts = TextManager::getInstance();
  if (text.empty() || text[0] != '$' || texts == nullptr) return text;
  return texts->getCurrentText(text.substr(1), allowEmpty);
}

std::string AdventureView::translateTextJapanese(const std::string& text) {
  const TextManager* texts = TextManager::getInstance();
  if (text.empty() || text[0] != '$' || texts == nullptr) return text;
  return texts->getText(text.substr(1), false, 0);
}

std::string AdventureView::currentLanguageCode() {
  const TextManager* texts = TextManager::getInstance();
  return texts ? texts->getLanguageCode() : std::string();
}

void AdventureView::onImageShown(const std::string& path) {
  const std::string name = splitPath(path).second;
  GameSystem* game = GameSystem::get();
  // The gallery knows pictures by file name alone, so "bg/a.png" is looked up as "a.png". The
  // unlock is only noted here and reaches the disk with the next saveSystemData().
  if (game != nullptr && game->isGalleryImage(name.c_str(), -1)) galleryUnlocks_->add(name);
}

bool AdventureView::onJumpOutOfScript(ScenarioCommand* /*node*/, const std::string& label) {
  GameSystem* game = GameSystem::get();
  // The achievement belongs to the script being left, so its path is read before
  // openScriptRelative() makes another one current.
  const std::string script = player_ ? player_->getCurrentScriptPath() : std::string();
  if (game != nullptr && game->uiStrings() != nullptr) {
    const UISTRING* row = game->uiStrings()->findByLabel(script.c_str());
    const char* achievement = row != nullptr ? row->achievement() : nullptr;
    if (achievement != nullptr && *achievement != '\0') {
      hiscore::unlockAchievement(achievement);
      if (SystemDataJob* system = game->systemData()) {
        // The unlock is also noted in the game's own system data and queued at once, without
        // waiting for the saves of states 8 and 14.
        system->addAchievement(achievement);
        if (game->jobList() != nullptr) system->queueSave(*game->jobList(), SystemDataJob::kSlot);
      }
    }
  }
  const auto target = sceneJumps_->find(label);
  // The achievement is granted before this point, so it counts even when the label leads nowhere.
  // An unknown label and a script that does not open both give false.
  if (target == sceneJumps_->end()) return false;
  if (!player_ || !player_->openScriptRelative(target->second)) return false;
  applySceneCentre(target->second);
  return true;
}

void AdventureView::applySceneCentre(const std::string& name) {
  const auto centre = sceneCentres_->find(name);
  // A script without an entry leaves the centre set before it in place.
  if (centre != sceneCentres_->end()) menuPage_->setCaptureCentre(centre->second.x, centre->second.y);
}

// ---- input

void AdventureView::onInput4(int32_t x, int32_t y, int32_t buttons) {
  // Going through the unsigned 32-bit type keeps the top bit from spreading: 0x80000000 stays that
  // value instead of filling the upper half of the 64 bits.
  pages_.pointerEvent(x, y, uint64_t(uint32_t(buttons)), 0);
}
// The flag for a handled key is left untouched, here as for the wheel below.
void AdventureView::onInput8(int32_t key, int32_t second, bool*) { pages_.keyDown(key, uint32_t(second)); }
void AdventureView::onInput5(float delta, bool*) { pages_.wheel(delta, 0); }
void AdventureView::onResume() { pages_.resume(); }
void AdventureView::onStopScenarioSounds(void*) { menuPage_->stopPausedSounds(); }

}  // namespace brisk::game
