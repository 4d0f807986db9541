// The demo played from a fresh start, as a new user plays it, through the real program in this
// process: a fresh work folder and HOME (no data root, saves or brisk.config of the user's), the
// build's boot.dat beside the program, an offscreen 640 x 360 window on the software GPU, the runtime
// on fixed frame time (1/60 s a frame), the sound library on the audio capture (1/60 s of the device
// taken a frame), and input only as a user gives it: clicks and keys through the HID queue. The boot
// cards pass (tapped), the title shows, "new" (Right, then Enter) starts the configured script, and its
// first line reveals up to its key-wait stop (the frame matches its reference) while its voice is heard
// for a whole second; clicks page on, the second choice is clicked (the chosen branch's page matches
// its reference). There the system menu comes in (Right), "save" is chosen (Down, Enter), and a click
// on slot 4's row of the save page saves the game there (the page dated by a fixed clock in Tokyo's
// time); the system menu's "title" (Up, Enter) and the question's "ok" go back to the title.
// Over the title the save and load screens are opened: both list slot 4 with its number, date, text
// and thumbnail (frames compared). Then the title's load page (its second item) loads the slot, Enter
// on its row, and the saved page is back (the frame compared with the one at the save) with the saved
// values; the scenario plays on through the sky scene (its first line over the HUD, and its gunfire
// after 30 frames, match their references; the HUD's altitude and pitch labels are read back from its
// elements) to its end, saves, uploads the cloud copy and returns to the title.
// QEL_UPDATE_GOLDEN=1 writes the references.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "brisk/tests/pack_fixture.h"
#include "game/tests/demo_start_director.h"
#include "game/tests/fresh_start_support.h"
#include "game/tests/program_run_support.h"
#include "brisk/tests/program_screen.h"
#include "mkmedia/src/sound/platform/soundoutput.h"
#include "mkmedia/src/sound/soundobjectbase.h"
#include "platform/tests/test_support.h"
#include "brisk/game/applicationinfo.h"
#include "game/app/cloudsavefile.h"
#include "game/app/gameapplication.h"
#include "game/app/gamesystem.h"
#include "game/app/savejob.h"
#include "brisk/fw/frame/logoutput.h"
#include "crypto/md5.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "gui/core/guimanager.h"
#include "game/menus/gamescreen.h"
#include "game/menus/ingamepages.h"
#include "game/menus/ingamescreens.h"
#include "game/menus/loadpage.h"
#include "game/menus/savepage.h"
#include "gui/menu/guitransitionmanager.h"
#include "game/menus/saveslotlist.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nodes/textnode.h"
#include "zu/zvk/zvk.h"
#include "mkmedia/soundmanager.h"
#include "gui/nodes/guinode.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/audio/audio.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "game/menus/advmenupage.h"
#include "game/save/savedocument.h"
#include "game/save/saveslotwriter.h"
#include "platform/os/crt_rand.h"
#include "game/scene/message/adv_message_window.h"
#include "game/scene/timeline/adv_item_sprite.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_command.h"
#include "game/shooting/adv_shooting.h"
#include "game/shooting/adv_shooting_hud.h"
#include "game/timeline/adv_timeline.h"
#include "game/views/advview.h"
#include "game/views/bootview.h"
#include "game/views/titleview.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 360;
constexpr int kSettleFrames = 6;
constexpr int32_t kEnterKey = 257;
// The title menu's next item on a landscape window: the first press selects "new".
constexpr int32_t kRightKey = 262;
// The system menu's cursor keys.
constexpr int32_t kDownKey = 264, kUpKey = 265;
// The capture device's rate; a frame takes 1/60 s of it.
constexpr uint32_t kDeviceRate = 48000;
constexpr uint32_t kDeviceFramesPerFrame = kDeviceRate / 60;
constexpr char kFirstScript[] = "demo/scr/demo01.xml";
constexpr char kSecondScript[] = "demo/scr/demo02.xml";
constexpr char kSkyScript[] = "demo/scr/shooting.xml";
// The sky scene's first line (the HUD over the sky) and its frames of gunfire before the picture.
constexpr int kSkyLine = 18;
constexpr int kGunfireFrames = 30;
constexpr unsigned kSkySeed = 56;
constexpr int kSaveSlot = 4;
// 2026-12-19 09:30:00 UTC, 18:30 in Tokyo.
constexpr int64_t kSaveClockMs = 1797672600000;

std::mutex logMutex;
std::vector<std::pair<int, std::string>>& loggedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

AppView* currentView() {
  GameSystem* system = GameSystem::get();
  return system != nullptr && system->viewManager() != nullptr ? system->viewManager()->currentView() : nullptr;
}

// Steers the run from the main frame's update hooks, one step at a time.
class Director {
public:
  explicit Director(platform::audio::Capture& capture) : capture_(capture) {}

  void early() {
    // The device takes the frame's share of sound; what it took is kept only while the first voice
    // is listened to.
    capture_.pull(kDeviceFramesPerFrame);
    if (!listening_) capture_.clear();
    // Until the sky scene's gunfire starts, each frame begins with the player's two generators
    // seeded: the HUD's speed jitter and the bullets' spread are the same in every run.
    if (seeding_) {
      if (AdvPlayer* player = adventurePlayer(); player != nullptr && player->random) {
        platform::os::crtSrand(kSkySeed);
        player->random->seed(kSkySeed);
      }
    }
    if (pending_ == nullptr) return;
    if (!fw::testing::readBackBuffer(*pending_)) fail("no back buffer to read");
    pending_ = nullptr;
  }

  void late() {
    if (done_.load() || pending_ != nullptr) return;
    ++frames_;
    if (frames_ > 20000) return fail("the run took more than 20000 frames");
    AppView* view = currentView();
    if (view == nullptr) return;
    auto* adventure = dynamic_cast<AdventureView*>(view);
    auto* title = dynamic_cast<TitleView*>(view);
    const bool titleShown = title != nullptr && title->state() == 4;
    switch (step_) {
      case 0:  // the boot cards: each tapped once it rests
        if (auto* boot = dynamic_cast<BootView*>(view)) {
          const int state = boot->state();
          if ((state == 4 || state == 7 || state == 10) && state != tappedCard_ && ++rested_ >= kSettleFrames) {
            click(kWidth / 2, kHeight / 2);
            tappedCard_ = state;
            rested_ = 0;
          }
          return;
        }
        if (titleShown) {
          if (++rested_ < kSettleFrames) return;
          key(kRightKey);
          key(kEnterKey);
          rested_ = 0;
          step_ = 1;
        }
        return;
      case 1:  // the first line at its key-wait stop; its voice plays from the frame after it began
        listenToFirstVoice(adventure);
        if (adventure == nullptr || adventure->state() != 11 || !atKeyWait(*adventure)) return;
        if (++rested_ < kSettleFrames) return;
        firstLine_ = currentLine(*adventure);
        pending_ = &firstPage_;
        rested_ = 0;
        step_ = 2;
        return;
      case 2:  // the line stays until its voice has been heard for a whole second
        if (adventure == nullptr) return fail("the adventure ended at its first line");
        listenToFirstVoice(adventure);
        if (!heardASecond() && ++rested_ < 1800) return;
        listening_ = false;
        rested_ = 0;
        step_ = 3;
        return;
      case 3:  // click on until the choices show, then the second
        if (adventure == nullptr) return fail("the adventure ended before its choices");
        if (choicesShown(*adventure)) {
          if (++rested_ < kSettleFrames) return;
          const mk::gui::GuiNode* button = choiceButton(*adventure, 1);
          if (button == nullptr) return fail("no second choice button");
          const std::array<float, 4>& box = *button->getBounds();
          click(int32_t((box[0] + box[2]) / 2), int32_t((box[1] + box[3]) / 2));
          rested_ = 0;
          step_ = 4;
          return;
        }
        clickToPageOn(*adventure);
        return;
      case 4:  // the chosen branch's page, revealed whole: taken, and the system menu opened (Right)
        if (adventure == nullptr) return fail("the adventure ended before the chosen branch");
        if (!wholePageShown(*adventure, 30)) return;
        branchLine_ = currentLine(*adventure);
        pending_ = &branchPage_;
        saved_ = adventure->player()->getScriptValues();
        key(kRightKey);
        rested_ = 0;
        step_ = 40;
        return;
      case 40: {  // the system menu in, at rest: its cursor to "save" (Down), then Enter
        if (adventure == nullptr) return fail("the adventure ended under the system menu");
        AdvMenuPage& page = *adventure->menuPage();
        if (adventure->pages().top() != &page.systemMenuPage() || !page.mainScreen()->panel().isShownIdle()) {
          if (++rested_ > 600) return fail("the system menu never came in");
          return;
        }
        if (++rested_ < kSettleFrames) return;
        key(kDownKey);
        key(kEnterKey);
        rested_ = 0;
        step_ = 41;
        return;
      }
      case 41: {  // the save page, its list showing the slots: its sources dated by the fixed clock, then a click on slot 4's row
        if (adventure == nullptr) return fail("the adventure ended under the save page");
        SavePage& page = adventure->menuPage()->systemMenuPage().savePage();
        SaveSlotList* list = page.slotList();
        const UiNodeHandle* row = list != nullptr && list->list() != nullptr ? list->list()->itemAt(kSaveSlot) : nullptr;
        const mk::gui::GuiNode* rowNode = row != nullptr ? testing::shownNode(row->nodes(), page.saveScreen()) : nullptr;
        if (adventure->pages().top() != &page || !page.saveScreen()->isShown() || list->state() != SaveSlotList::kIdle ||
            rowNode == nullptr || !rowNode->isVisibleInTree() || guiInTransition()) {
          if (++rested_ > 600) return fail("the save page never showed slot 4's row");
          return;
        }
        if (++rested_ < kSettleFrames) return;
        AdventureView* view = adventure;
        page.setSources([view] { return slotSources(*view); });
        rowBox_ = *rowNode->getBounds();
        testing::clickOnNode(rowNode);
        lastClick_ = frames_;
        rested_ = 0;
        step_ = 42;
        return;
      }
      case 42: {  // the slot saved (an empty slot: no question), its summary taken
        if (adventure == nullptr) return fail("the adventure ended while saving");
        SavePage& page = adventure->menuPage()->systemMenuPage().savePage();
        if (!page.hasSaved()) {
          if (++rested_ > 1800) return fail("the save page never saved");
          return;
        }
        if (page.lastSaveFailed()) return fail("the save in slot 4 failed");
        savedSlot_ = page.selectedSlot();
        if (const SaveSlotEntry* summary = page.slotList()->slotIndex()->getSummary(kSaveSlot)) summary_ = *summary;
        // What the slot holds now, read back as any load reads it.
        storedRecord_ = std::make_unique<PlayDataJob>(kSaveSlot);
        if (!storedRecord_->queueLoad(*GameSystem::get()->jobList())) return fail("slot 4's record could not be read");
        rested_ = 0;
        step_ = 43;
        return;
      }
      case 43:  // the save page gone, the system menu in front again: its cursor up to "title" (wrapping), Enter
        if (adventure == nullptr) return fail("the adventure ended after the save");
        if (storedRecord_->isBusy() || adventure->pages().top() != &adventure->menuPage()->systemMenuPage() ||
            !adventure->menuPage()->mainScreen()->panel().isShownIdle()) {
          if (++rested_ > 600) return fail("the system menu never came back after the save");
          return;
        }
        if (++rested_ < kSettleFrames) return;
        if (storedRecord_->hasFailed()) return fail("slot 4's record could not be read");
        savedDocument_ = storedRecord_->playData();
        storedRecord_.reset();
        key(kUpKey);
        key(kEnterKey);
        rested_ = 0;
        step_ = 44;
        return;
      case 44: {  // the question whether to go to the title: "ok"
        if (adventure == nullptr) return fail("the adventure ended before the question");
        GoTitlePage& page = adventure->menuPage()->goTitlePage();
        const mk::gui::GuiNode* ok =
            page.screen() != nullptr ? testing::shownNode(page.screen()->findNodesByName("ok"), page.screen()) : nullptr;
        if (adventure->pages().top() != &page || !page.screen()->isShown() || ok == nullptr || guiInTransition()) {
          if (++rested_ > 600) return fail("the question whether to go to the title never showed");
          return;
        }
        if (++rested_ < kSettleFrames) return;
        testing::clickOnNode(ok);
        lastClick_ = frames_;
        rested_ = 0;
        step_ = 6;
        return;
      }
      case 6:  // back at the title: the slot screens, then slot 4 loaded
        if (adventure != nullptr) return;
        if (!titleShown) return;
        titleAgain_ = true;
        rested_ = 0;
        slotScreen_ = 0;
        step_ = 20;
        return;
      case 20:  // over the title, the save screen and then the load screen, each opened and reloaded
        if (slotScreen_ == 2) {
          // The title's second item: its load page.
          key(kRightKey);
          key(kRightKey);
          key(kEnterKey);
          rested_ = 0;
          step_ = 7;
          return;
        }
        openedScreen_ = GameSystem::get()->screenManager()->openScreen(slotScreen_ == 0 ? "save" : "load", false);
        if (openedScreen_ == nullptr) return fail("no slot screen");
        step_ = 21;
        return;
      case 21:
        if (!openedScreen_->isReady()) return;
        openedScreen_->reload();
        openedScreen_->show(false, true);
        rested_ = 0;
        step_ = 22;
        return;
      case 22: {  // its list shows slot 4 selected, its picture faded in: the frame is taken
        SaveSlotList* list = slotList(*openedScreen_);
        if (list == nullptr) return fail("the slot screen holds no slot list");
        const auto* item = list->list() != nullptr
                               ? dynamic_cast<const SaveSlotItem*>(list->list()->itemAt(list->list()->currentIndex()))
                               : nullptr;
        if (!openedScreen_->isShown() || list->state() != SaveSlotList::kIdle || item == nullptr ||
            item->thumbnailState() != SaveSlotItem::kShown) {
          if (++rested_ > 600) return fail("the slot screen never showed its current slot");
          return;
        }
        if (++rested_ < kSettleFrames) return;
        SlotScreenSeen& seen = slotScreens_[slotScreen_];
        seen.items = list->list()->itemCount();
        seen.slot = item->slot();
        seen.number = nodeText(item->nodes(), "num");
        seen.date = nodeText(openedScreen_, "date");
        seen.text = nodeText(openedScreen_, "text");
        seen.count = nodeText(openedScreen_, "count");
        seen.thumbnail = readTexture(item->texture(), 512, 300);
        for (mk::gui::GuiNode* thumb : const_cast<SaveSlotItem*>(item)->thumbnailPart().nodes()) {
          if (thumb->isVisibleInTree() && thumb->getBounds() != nullptr) seen.thumbBox = *thumb->getBounds();
        }
        pending_ = &seen.frame;
        step_ = 23;
        return;
      }
      case 23:  // closed again
        GameSystem::get()->screenManager()->closeScreenOf(openedScreen_);
        openedScreen_ = nullptr;
        ++slotScreen_;
        step_ = 20;
        return;
      case 7: {  // the load page over the title, slot 4 its current row: Enter
        if (title == nullptr) return fail("the title went before the load page showed");
        LoadPage& page = title->page().loadPage();
        SaveSlotList* list = page.slotList();
        const auto* item = list != nullptr && list->list() != nullptr
                               ? dynamic_cast<const SaveSlotItem*>(list->list()->itemAt(list->list()->currentIndex()))
                               : nullptr;
        if (title->pages().top() != &page || page.loadScreen() == nullptr || !page.loadScreen()->isShown() ||
            list->state() != SaveSlotList::kIdle || item == nullptr || !item->isLoaded()) {
          if (++waited_ > 600) return fail("the load page never showed slot 4");
          rested_ = 0;
          return;
        }
        if (item->slot() != kSaveSlot) return fail("the load page's current row is not slot 4");
        if (++rested_ < kSettleFrames) return;
        key(kEnterKey);
        loadStart_ = std::chrono::steady_clock::now();
        step_ = 24;
        return;
      }
      case 24:  // the slot's record handed to the game as the load page reads it
        if (title == nullptr) return fail("the title went before the load page handed its record over");
        if (title->page().loadPage().state() == LoadPage::kFailed) return fail("the load of slot 4 failed");
        if (const PlayDataJob* loaded = GameSystem::get()->pendingLoad()) {
          loadedDocument_ = loaded->playData();
          loadSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart_).count();
          step_ = 8;
        }
        return;
      case 8:  // the saved page again, revealed whole
        if (title != nullptr) return;
        if (adventure == nullptr) return fail("no adventure after the load");
        if (!wholePageShown(*adventure, 30)) return;
        resumedLine_ = currentLine(*adventure);
        resumed_ = adventure->player()->getScriptValues();
        pending_ = &resumedPage_;
        step_ = 9;
        return;
      case 9:  // on to the end (the sky scene's two pictures taken) and back to the title
        if (adventure != nullptr) {
          if (sky_ < 3) return watchTheSkyScene(*adventure);
          clickToPageOn(*adventure);
          return;
        }
        if (sky_ < 3) return fail("the demo ended before the sky scene's gunfire was seen");
        if (!titleShown) return;
        saveFile_ = CloudSaveFile::saveDataFilePath();
        saveBytes_ = platform::os::readFile(saveFile_).value_or("");
        if (GameSystem::get()->systemData() != nullptr) achievements_ = GameSystem::get()->systemData()->achievements();
        {
          const std::string cloud = platform::steam::standInFolder(getApplicationNumber()) + "/cloud/";
          cloudBytes_ = platform::os::readFile(cloud + CloudSaveFile::kDataName).value_or("");
          cloudVersion_ = platform::os::readFile(cloud + CloudSaveFile::kVersionName).value_or("");
        }
        done_.store(true);
        return;
      default:
        return;
    }
  }

  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const fw::testing::ScreenFrame& firstPage() const { return firstPage_; }
  const fw::testing::ScreenFrame& branchPage() const { return branchPage_; }
  const fw::testing::ScreenFrame& resumedPage() const { return resumedPage_; }
  int firstLine() const { return firstLine_; }
  int branchLine() const { return branchLine_; }
  int resumedLine() const { return resumedLine_; }
  bool titleAgain() const { return titleAgain_; }
  bool voiceStarted() const { return voiceStarted_; }
  bool voicePlaying() const { return voicePlaying_; }
  // The first voice's stream from its first sound: how long it ran, and how many of the first
  // second's tenths held sound.
  double voiceSeconds() const { return voiceSeconds_; }
  int voiceTenthsHeard() const { return voiceTenths_; }
  int streamCount() const { return streamCount_; }
  const std::string& saveFile() const { return saveFile_; }
  const std::string& saveBytes() const { return saveBytes_; }
  const std::string& cloudBytes() const { return cloudBytes_; }
  const std::string& cloudVersion() const { return cloudVersion_; }
  const std::set<std::string>& achievements() const { return achievements_; }
  const AdvValueStore& saved() const { return saved_; }
  const AdvValueStore& resumed() const { return resumed_; }
  const std::string& savedDocument() const { return savedDocument_; }
  // The slot the save page saved into, and where its row was clicked.
  int savedSlot() const { return savedSlot_; }
  const std::array<float, 4>& rowBox() const { return rowBox_; }
  const SaveSlotEntry& summary() const { return summary_; }
  const std::string& loadedDocument() const { return loadedDocument_; }
  // The time from Enter on the load page until its record was handed over.
  double loadSeconds() const { return loadSeconds_; }
  // What the save screen (0) and the load screen (1) showed of their current slot.
  struct SlotScreenSeen {
    fw::testing::ScreenFrame frame;
    int32_t items = 0;
    int slot = -1;
    std::string number, date, text, count;
    std::vector<uint8_t> thumbnail;
    std::array<float, 4> thumbBox{};
  };
  const SlotScreenSeen& slotScreen(int which) const { return slotScreens_[which]; }
  const fw::testing::ScreenFrame& skyHud() const { return skyHud_; }
  const fw::testing::ScreenFrame& skyGunfire() const { return skyGunfire_; }
  // The HUD's altitude labels (four a rung, upper left, lower left, upper right, lower right) and
  // pitch labels (a rung each, from the lowest), as the first line of the sky scene showed them.
  const std::vector<std::string>& altitudeLabels() const { return altitudeLabels_; }
  const std::vector<std::string>& pitchLabels() const { return pitchLabels_; }

private:
  static AdvPlayer* adventurePlayer() {
    auto* adventure = dynamic_cast<AdventureView*>(currentView());
    return adventure != nullptr ? adventure->player() : nullptr;
  }
  // The first scene layer of the player's lanes whose HUD shows its gauges, or whose gunfire is on.
  static AdvTimelineScene* skyLayer(AdvPlayer& player, bool gunfire) {
    if (!player.laneResolver) return nullptr;
    for (int index : {0, 1}) {
      auto* lane = dynamic_cast<AdvTimeline*>(player.laneResolver->lane(index));
      for (int layer : {1, 0}) {
        AdvTimelineScene* scene = lane != nullptr ? lane->layer(layer) : nullptr;
        if (scene == nullptr) continue;
        if (gunfire ? scene->shooting() != nullptr && scene->shooting()->isActive()
                    : scene->hud() != nullptr && scene->hud()->element(kHudGaugeAltitudeText0) != nullptr) {
          return scene;
        }
      }
    }
    return nullptr;
  }
  // The sky scene: its first line shown whole over the HUD is taken with the HUD's labels (0 to 1),
  // the page turned (1 to 2), and the frame after 30 frames of gunfire taken without a click (2 to 3).
  void watchTheSkyScene(AdventureView& view) {
    AdvPlayer* player = view.player();
    const bool inSky = player != nullptr && player->currentMessage != nullptr && player->currentMessage->script &&
                       player->currentMessage->script->name == kSkyScript;
    switch (sky_) {
      case 0: {
        if (!inSky) {
          clickToPageOn(view);
          return;
        }
        seeding_ = true;
        if (!wholePageShown(view, kSkyLine)) return;
        AdvTimelineScene* layer = skyLayer(*player, false);
        if (layer == nullptr) return fail("the sky scene's first line shows no HUD");
        const auto label = [&](int32_t id) {
          const AdvItemSprite* item = layer->hud()->element(id);
          return item != nullptr && item->textImage() != nullptr ? item->name() : std::string("(none)");
        };
        for (int32_t id = kHudGaugeAltitudeText0; id < kHudGaugeAltitudeText0 + 16; ++id) altitudeLabels_.push_back(label(id));
        for (int32_t id = kHudGaugePitchText0; id < kHudGaugePitchText0 + 4; ++id) pitchLabels_.push_back(label(id));
        pending_ = &skyHud_;
        sky_ = 1;
        return;
      }
      case 1:
        if (!view.player()->isWaitingForReader()) return;
        click(kWidth / 2, kHeight - 20);
        rested_ = 0;
        sky_ = 2;
        return;
      case 2:
        if (skyLayer(*player, true) == nullptr) {
          if (++rested_ > 600) return fail("the sky scene's gunfire never started");
          return;
        }
        if (seeding_) {
          seeding_ = false;
          gunfireFrames_ = 0;
        }
        if (++gunfireFrames_ < kGunfireFrames) return;
        pending_ = &skyGunfire_;
        sky_ = 3;
        return;
      default:
        return;
    }
  }
  // The GUI drops touches while any of its transitions runs.
  static bool guiInTransition() {
    return GameSystem::get()->screenManager()->getGuiManager()->getTransitionManager()->isBusy();
  }
  static SaveSlotList* slotList(UiScreen& screen) {
    if (auto* save = dynamic_cast<SaveScreen*>(screen.asSaveScreen())) return &save->slotList();
    if (auto* load = dynamic_cast<LoadScreen*>(screen.asLoadScreen())) return &load->slotList();
    return nullptr;
  }
  // The text of the first text or number node of that name below (or among) the nodes.
  static std::string nodeText(const std::vector<mk::gui::GuiNode*>& roots, const char* name) {
    for (mk::gui::GuiNode* root : roots) {
      mk::gui::GuiNode* node = root->findByName(nutmeg::NmQID(name));
      if (node == nullptr) continue;
      if (mk::gui::TextNode* text = node->asTextNode()) return text->getText();
      if (mk::gui::NumericalNode* number = node->asNumericalNode()) return number->text();
    }
    return "";
  }
  static std::string nodeText(UiScreen* screen, const char* name) { return nodeText(screen->findNodesByName(name), name); }
  static std::vector<uint8_t> readTexture(zvkTextureData* texture, uint32_t width, uint32_t height) {
    if (texture == nullptr) return {};
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    const zvkTextureSubresource layer{0, 0, 1};
    const zvkOffset3D origin{0, 0, 0};
    const zvkExtent3D extent{width, height, 1};
    if (zvkReadTexture(texture, &layer, &origin, &extent, uint32_t(pixels.size()), pixels.data()) != zvkSUCCESS) return {};
    return pixels;
  }
  // A save as the save page makes it: the in-game page's screen picture taken from the frame shown.
  static SaveSlotSources slotSources(AdventureView& view) {
    return testing::DemoStartDirector::slotSources(view, kSaveClockMs);
  }
  void fail(const std::string& what) {
    if (failure_.empty()) failure_ = what;
    done_.store(true);
  }
  static bool atKeyWait(AdventureView& view) {
    AdvMessageWindow* window = view.messageWindow();
    return window != nullptr && window->presenter && window->presenter->isAtKeyWait() &&
           view.player()->isWaitingForReader();
  }
  static AdvSoundEntry* voiceEntry(AdventureView& view, const std::string& name) {
    const auto voice = view.player()->voiceSounds.find(name);
    return voice == view.player()->voiceSounds.end() || !voice->second.sound ? nullptr : &voice->second;
  }
  static int currentLine(AdventureView& view) {
    AdvPlayer* player = view.player();
    return player != nullptr && player->currentMessage != nullptr ? player->currentMessage->line : -1;
  }
  static bool choicesShown(AdventureView& view) {
    AdvPlayer* player = view.player();
    const mk::gui::GuiNode* button = choiceButton(view, 1);
    return player != nullptr && !player->getBranchRecords().empty() && button != nullptr && button->isVisible();
  }
  static const mk::gui::GuiNode* choiceButton(AdventureView& view, size_t index) {
    AdvMessageWindow* window = view.messageWindow();
    if (window == nullptr) return nullptr;
    const size_t set = size_t(window->isLandscape());
    if (set >= window->layoutSets.size() || index >= window->layoutSets[set].branches.size()) return nullptr;
    return window->layoutSets[set].branches[index];
  }
  // Whether the line's page shows whole and waits for the reader, the last click's tap mark gone;
  // clicks on past key-wait stops (and other lines) until it does.
  bool wholePageShown(AdventureView& view, int line) {
    if (view.state() != 11 || view.player() == nullptr) return false;
    if (!view.player()->isWaitingForReader() || atKeyWait(view) || currentLine(view) != line) {
      clickToPageOn(view);
      return false;
    }
    return frames_ - lastClick_ >= 60;
  }
  // The first line's voice: started in the frame after its line began, heard playing, and its mixer
  // channel (the capture's stream of the same number) from the capture emptied at the line's start.
  void listenToFirstVoice(AdventureView* view) {
    if (view == nullptr || view->player() == nullptr || currentLine(*view) != 13) return;
    if (messageFrame_ < 0) {
      messageFrame_ = frames_;
      capture_.clear();
      listening_ = true;
    }
    AdvSoundEntry* voice = voiceEntry(*view, "mio001");
    if (frames_ == messageFrame_ + 1) voiceStarted_ = voice != nullptr && view->player()->isSoundEntryPlaying(*voice, false);
    voicePlaying_ = voicePlaying_ || (voice != nullptr && voice->sound && voice->sound->isPlaying());
    if (voiceChannel_ < 0 && voice != nullptr && voice->sound && voice->sound->getBase() != nullptr) {
      voiceChannel_ = voice->sound->getBase()->channel();
    }
  }
  // Once the voice's stream has run a second from its first sound: how many tenths of that second
  // held sound. False until then.
  bool heardASecond() {
    if (voiceChannel_ < 0) return false;
    streamCount_ = capture_.streamCount();
    const std::vector<uint8_t> bytes = capture_.streamBytes(voiceChannel_);
    const platform::audio::WaveFormat& format = capture_.mixFormat();
    const size_t frameBytes = format.blockAlign, channels = format.channels;
    const size_t frames = bytes.size() / frameBytes;
    const auto level = [&](size_t frame) {
      float peak = 0.0f;
      for (size_t c = 0; c < channels; ++c) {
        float value;
        std::memcpy(&value, bytes.data() + frame * frameBytes + c * sizeof(float), sizeof value);
        peak = std::max(peak, std::fabs(value));
      }
      return peak;
    };
    constexpr float kSilence = 1e-3f;
    size_t first = 0;
    while (first < frames && level(first) <= kSilence) ++first;
    voiceSeconds_ = double(frames - first) / double(format.samplesPerSec);
    if (frames - first < format.samplesPerSec) return false;
    const size_t tenth = format.samplesPerSec / 10;
    voiceTenths_ = 0;
    for (size_t at = first; at + tenth <= first + format.samplesPerSec; at += tenth) {
      bool heard = false;
      for (size_t f = at; f < at + tenth && !heard; ++f) heard = level(f) > kSilence;
      voiceTenths_ += heard;
    }
    return true;
  }
  // A click low on the message box once the reader is waited for, every twentieth frame at most.
  void clickToPageOn(AdventureView& view) {
    if (view.player() == nullptr || !view.player()->isWaitingForReader()) return;
    if (frames_ - lastClick_ < 20) return;
    click(kWidth / 2, kHeight - 20);
  }
  void click(int32_t x, int32_t y) {
    fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    hid->pushLeftButtonUp(x, y);
    lastClick_ = frames_;
  }
  void key(int32_t code) {
    fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
    hid->pushKeyDown(code, 0);
    hid->pushKeyUp(code, 0);
  }

  platform::audio::Capture& capture_;
  std::atomic<bool> done_{false};
  std::string failure_;
  fw::testing::ScreenFrame firstPage_, branchPage_, resumedPage_;
  fw::testing::ScreenFrame* pending_ = nullptr;
  int step_ = 0;
  int rested_ = 0;
  int tappedCard_ = 0;
  int64_t frames_ = 0, lastClick_ = -100;
  int firstLine_ = -1, branchLine_ = -1, resumedLine_ = -1;
  bool titleAgain_ = false;
  bool listening_ = false;
  int64_t messageFrame_ = -1;
  bool voiceStarted_ = false;
  bool voicePlaying_ = false;
  int voiceChannel_ = -1;
  double voiceSeconds_ = 0.0;
  int voiceTenths_ = 0;
  int streamCount_ = 0;
  std::string saveFile_, saveBytes_, cloudBytes_, cloudVersion_;
  std::set<std::string> achievements_;
  AdvValueStore saved_, resumed_;
  std::unique_ptr<PlayDataJob> storedRecord_;
  int savedSlot_ = -1;
  std::array<float, 4> rowBox_{};
  int waited_ = 0;
  std::chrono::steady_clock::time_point loadStart_;
  double loadSeconds_ = 0.0;
  std::string savedDocument_, loadedDocument_;
  SaveSlotEntry summary_;
  int slotScreen_ = 0;
  UiScreen* openedScreen_ = nullptr;
  SlotScreenSeen slotScreens_[2];
  int sky_ = 0;
  bool seeding_ = false;
  int gunfireFrames_ = 0;
  fw::testing::ScreenFrame skyHud_, skyGunfire_;
  std::vector<std::string> altitudeLabels_, pitchLabels_;
};

TEST(AdventureProgram, ANewUserPlaysTheDemoFromTheTitleToItsEndAndBack) {
  FreshStart start;
  start.prepare(kWidth, kHeight);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::string& dataRoot = start.dataRoot;
  ASSERT_FALSE(fs::exists(fs::path(dataRoot) / "root" / "assets" / "data_spec"));
  Application& app = Application::instance();
  ASSERT_EQ(fw::getApplication(), &app);

  loggedLines().clear();
  fw::setLogOutput(+[](int level, const char* text) {
    std::lock_guard<std::mutex> lock(logMutex);
    loggedLines().emplace_back(level, text ? text : "");
  });
  // The sound library opens its streams on the capture device, which the director runs.
  platform::audio::Capture capture(platform::audio::makeWaveFormat(true, 2, kDeviceRate));
  Director director(capture);
  // The demo is played twice on fixed frame time, so the run lasts as many frames as it does; on a
  // loaded machine llvmpipe's frames are slow enough to need more than the usual 90 s.
  const int status = testing::runProgramSteered([&] { director.early(); }, [&](float) { director.late(); },
                                                [&] { return director.done(); },
                                                "the demo was played; the main frame's finalise never finished",
                                                "the demo was never played to its end", std::chrono::seconds(300));
  fw::setLogOutput(nullptr);

  EXPECT_EQ(status, fw::kExitOk);
  ASSERT_EQ(director.failure(), "");
  ASSERT_TRUE(director.done());
  // The data root holds the unpacked demo and its digest.
  EXPECT_TRUE(fs::exists(fs::path(dataRoot) / "root" / "assets" / "data_spec" / "adv" / "demo" / "scr" / "demo01.xml"));
  {
    // Its digest is the boot.dat's MD5, so a second start unpacks nothing.
    std::ifstream in(fs::path(dataRoot) / ".hash_bootdat_app.dat", std::ios::binary);
    std::string digest((std::istreambuf_iterator<char>(in)), {});
    std::ifstream boot(DEMO_BOOT_DAT, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(boot)), {});
    uint8_t expected[16];
    qel::crypto::md5Digest(bytes.data(), bytes.size(), expected);
    EXPECT_EQ(digest, std::string(reinterpret_cast<const char*>(expected), 16));
  }
  // The first line of the scene, at its key-wait stop; the chosen branch's voiced line.
  EXPECT_EQ(director.firstLine(), 13);
  EXPECT_EQ(director.branchLine(), 30);
  EXPECT_TRUE(director.titleAgain());
  // The jump out of the first script unlocked its achievement.
  EXPECT_EQ(director.achievements(), (std::set<std::string>{"ACH_DEMO01"}));
  // The first line's voice is started in the frame after the line began (the library's thread then
  // takes a moment) and is heard playing while the line shows: its stream (the capture holds one per
  // mixer channel, in channel order) carries sound through a whole second from its first sound.
  EXPECT_TRUE(director.voiceStarted());
  EXPECT_TRUE(director.voicePlaying());
  EXPECT_EQ(director.streamCount(), mk::sound::kOutputVoices);
  EXPECT_GE(director.voiceSeconds(), 1.0);
  EXPECT_EQ(director.voiceTenthsHeard(), 10);
  const double offShare = 0.01;
  // A frame of the run against its reference picture of that name in game/tests/data/views.
  const auto expectFrame = [&](const fw::testing::ScreenFrame& frame, const char* name) {
    ASSERT_EQ(frame.width, uint32_t(kWidth)) << name;
    nutmeg::testing::expectMatchesReference(frame.rgba, frame.width, frame.height,
                                            std::string(QEL_SOURCE_ROOT + "/game/tests/data/views/") + name, offShare);
  };
  fw::testing::ScreenFrame first = director.firstPage(), branch = director.branchPage();
  // The thumbnail and the resumed page below are read against the branch's page.
  ASSERT_EQ(branch.width, uint32_t(kWidth));
  expectFrame(first, "adventure_first_line.png");
  expectFrame(branch, "adventure_branch.png");
  // The sky scene after the choice: its first line over the sky and the HUD, and its gunfire after
  // 30 frames, the flares and sparks over the HUD. The scene's gauge setup puts the altitude at 1200 m,
  // which the demo's episode ("qel00") reads in tens of feet: 393.7, so the tape's rungs are 380 to
  // 410, each labelled with itself below and five more above; its pitch ladder stands at 12 degrees
  // (rungs 0 to 30).
  expectFrame(director.skyHud(), "adventure_sky_hud.png");
  expectFrame(director.skyGunfire(), "adventure_sky_gunfire.png");
  std::vector<std::string> altitude;
  for (int rung : {380, 390, 400, 410}) {
    for (int shown : {rung + 5, rung, rung + 5, rung}) altitude.push_back(std::to_string(shown));
  }
  EXPECT_EQ(director.altitudeLabels(), altitude);
  EXPECT_EQ(director.pitchLabels(), (std::vector<std::string>{"00", "10", "20", "30"}));
  {
    std::lock_guard<std::mutex> lock(logMutex);
    for (const auto& [level, line] : loggedLines()) EXPECT_LT(level, 400) << line;
  }
  // The saves of the way out reached the save data file, and its cloud copy holds the same bytes.
  ASSERT_FALSE(director.saveFile().empty());
  EXPECT_GT(director.saveBytes().size(), 0u);
  EXPECT_EQ(director.cloudBytes(), director.saveBytes());
  EXPECT_EQ(director.cloudVersion(), CloudSaveFile::kVersion);
  // The storefront stand-in holds the achievement too.
  const std::string unlocked =
      platform::os::readFile(platform::steam::standInFolder(getApplicationNumber()) + "/achievements.json").value_or("");
  EXPECT_NE(unlocked.find("\"ACH_DEMO01\""), std::string::npos) << unlocked;

  // Slot 4 gave back what was saved at the branch's page (the record the save page wrote, as it is
  // stored), and play resumed there: the same page (as the frame at the save showed it), the saved
  // values, and the lines read before the save (the first script up to the branch's line; the rest of
  // it and the second script were not reached yet).
  EXPECT_FALSE(director.savedDocument().empty());
  EXPECT_EQ(director.loadedDocument(), director.savedDocument());
  EXPECT_GE(director.loadSeconds(), 1.0) << "the loading notice stays a second";
  // The slot's summary: the save's date, the saved position's script and the line shown.
  EXPECT_EQ(director.summary().flag, 1);
  EXPECT_EQ(director.summary().date, "2026/12/19 18:30:00");
  {
    AdvValueStore saved;
    ASSERT_TRUE(loadPlayDataDocument(saved, director.savedDocument()));
    ASSERT_EQ(saved.playValues.count("__script_path__"), 1u);
    EXPECT_EQ(director.summary().script, saved.playValues.at("__script_path__"));
  }
  EXPECT_FALSE(director.summary().text.empty());
  // The slot was the one clicked.
  EXPECT_EQ(director.savedSlot(), kSaveSlot);
  // The thumbnail, as the save screen's row shows it over the title, is the frame shown at the save,
  // stretched to the screen picture's 1280 x 750 and shrunk by 0.4: never black.
  const SaveThumbnail thumbnail{director.slotScreen(0).thumbnail, 512, 300};
  ASSERT_EQ(thumbnail.pixels.size(), size_t(512 * 300 * 4));
  {
    std::vector<uint8_t> expected(thumbnail.pixels.size());
    for (size_t row = 0; row < 300; ++row) {
      for (size_t column = 0; column < 512; ++column) {
        const size_t y = row * 5 / 2 * kHeight / 750, x = column * 5 / 2 * kWidth / 1280;
        std::memcpy(&expected[(row * 512 + column) * 4], &branch.rgba[(y * kWidth + x) * 4], 4);
      }
    }
    EXPECT_LE(nutmeg::testing::countOffPixels(thumbnail.pixels, expected), size_t(512 * 300 * offShare));
    size_t lit = 0;
    for (size_t i = 0; i < thumbnail.pixels.size(); i += 4) lit += (thumbnail.pixels[i] | thumbnail.pixels[i + 1] | thumbnail.pixels[i + 2]) != 0;
    EXPECT_GT(lit, size_t(512 * 300 / 20)) << "the thumbnail is black";
    // Opaque, as the window showed it (the blending's alpha would darken it wherever it is drawn).
    size_t opaque = 0;
    for (size_t i = 3; i < thumbnail.pixels.size(); i += 4) opaque += thumbnail.pixels[i] == 0xff;
    EXPECT_EQ(opaque, size_t(512 * 300));
    nutmeg::testing::expectMatchesReference(thumbnail.pixels, 512, 300,
                                            QEL_SOURCE_ROOT + "/game/tests/data/views/adventure_save_thumbnail.png",
                                            offShare);
  }
  // Over the title after the run, the save screen (fifty slots) and the load screen (the one used)
  // show slot 4 as saved: selected, numbered 5, its date and text beside the list, the count 1 and,
  // in its row, the saved thumbnail, faded in and not black on the screen (its place's mean colour the
  // picture's).
  const auto meanColour = [](const std::vector<uint8_t>& rgba, uint32_t width, int left, int top, int right,
                             int bottom) {
    std::array<double, 3> sum{};
    size_t count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const std::array<int, 3> p = nutmeg::testing::pixelAt(rgba, width, x, y);
        for (size_t k = 0; k < 3; ++k) sum[k] += p[k];
        ++count;
      }
    }
    for (double& channel : sum) channel /= double(count > 0 ? count : 1);
    return sum;
  };
  // The share of pixels with a channel above 24.
  const auto litShare = [](const std::vector<uint8_t>& rgba, uint32_t width, int left, int top, int right, int bottom) {
    size_t lit = 0, count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x, ++count) {
        const std::array<int, 3> p = nutmeg::testing::pixelAt(rgba, width, x, y);
        lit += std::max({p[0], p[1], p[2]}) > 24;
      }
    }
    return double(lit) / double(count > 0 ? count : 1);
  };
  const std::array<double, 3> pictureMean = meanColour(thumbnail.pixels, 512, 0, 0, 512, 300);
  const double pictureLit = litShare(thumbnail.pixels, 512, 0, 0, 512, 300);
  EXPECT_GT(pictureLit, 0.05);
  for (int which : {0, 1}) {
    SCOPED_TRACE(which == 0 ? "save screen" : "load screen");
    const Director::SlotScreenSeen& seen = director.slotScreen(which);
    EXPECT_EQ(seen.items, which == 0 ? 50 : 1);
    EXPECT_EQ(seen.slot, kSaveSlot);
    EXPECT_EQ(seen.number, "5");
    EXPECT_EQ(seen.date, "2026/12/19 18:30:00");
    EXPECT_EQ(seen.text, director.summary().text);
    EXPECT_EQ(seen.count, "1");
    if (which == 1) {
      EXPECT_TRUE(seen.thumbnail == thumbnail.pixels) << "the row's picture is not the saved thumbnail";
    }
    ASSERT_EQ(seen.frame.width, uint32_t(kWidth));
    nutmeg::testing::expectMatchesReference(
        seen.frame.rgba, seen.frame.width, seen.frame.height,
        QEL_SOURCE_ROOT + (which == 0 ? "/game/tests/data/views/slots_save.png"
                   : "/game/tests/data/views/slots_load.png"),
        offShare);
    const int left = int(seen.thumbBox[0]) + 1, top = int(seen.thumbBox[1]) + 1;
    const int right = int(seen.thumbBox[2]) - 1, bottom = int(seen.thumbBox[3]) - 1;
    ASSERT_TRUE(left >= 0 && top >= 0 && right <= kWidth && bottom <= kHeight && right - left > 40 && bottom - top > 20)
        << left << "," << top << " " << right << "," << bottom;
    const std::array<double, 3> shown = meanColour(seen.frame.rgba, seen.frame.width, left, top, right, bottom);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(shown[k], pictureMean[k], 12.0) << k;
    EXPECT_GT(litShare(seen.frame.rgba, seen.frame.width, left, top, right, bottom), pictureLit / 2)
        << "the thumbnail shows black";
  }
  EXPECT_EQ(director.resumedLine(), 30);
  const fw::testing::ScreenFrame& resumed = director.resumedPage();
  ASSERT_EQ(resumed.rgba.size(), branch.rgba.size());
  EXPECT_LE(nutmeg::testing::countOffPixels(resumed.rgba, branch.rgba), size_t(kWidth * kHeight * offShare));
  ASSERT_FALSE(director.saved().playValues.empty());
  for (const auto& [key, value] : director.saved().playValues) {
    const auto found = director.resumed().playValues.find(key);
    ASSERT_NE(found, director.resumed().playValues.end()) << key;
    EXPECT_EQ(found->second, value) << key;
  }
  const auto readLines = [&](const char* script) {
    for (const auto& [path, lines] : director.resumed().readLines) {
      if (path.size() >= std::strlen(script) && path.compare(path.size() - std::strlen(script), std::string::npos, script) == 0) {
        return lines;
      }
    }
    return std::set<int>();
  };
  const std::set<int> firstScript = readLines(kFirstScript), secondScript = readLines(kSecondScript);
  for (int line : {13, 14, 19, 30}) EXPECT_EQ(firstScript.count(line), 1u) << line;
  EXPECT_EQ(firstScript.count(36), 0u);
  EXPECT_TRUE(secondScript.empty());
}

}  // namespace
}  // namespace brisk::game
