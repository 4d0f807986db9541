#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "game/app/textmanager.h"
#include "game/menus/pagestack.h"
#include "game/save/saveslotwriter.h"
#include "game/save/scenejumpdata.h"
#include "game/views/pagestackview.h"

namespace brisk::game {

class AdvMessageWindow;
class AdvPlayer;
class DocumentRecord;
class IdSetRecord;
class AdvMenuPage;
class ScenarioCommand;
class UiScreenManager;

// Allocates and initialises a player (the in-game menus make theirs with it too).
std::unique_ptr<AdvPlayer> makeAdvPlayer();

// The view in which the story is played: it owns the adventure player and the in-game page, opens
// the message window, starts the scenario fresh or from save data, steps the player with the frame's
// engine ticks, runs an in-game load, and on the way out saves the system data, uploads the cloud
// copy and asks for the title.
//
// Its states: 0-3 start (player, page, window, begin), 11 runs, 4-9 an in-game load (fade out, save,
// begin again, fade in at once), 12-16 the way out (fade out, close the pages, save, cloud copy,
// stop the player and ask for view 2); 17 is the end.
class AdventureView : public PageStackView {
public:
  // 60000 engine ticks make a second; the player is stepped once more than 0.01 s has gathered.
  static constexpr int64_t kTicksPerSecond = 60000;
  static constexpr double kMinimumStep = 0.01;
  static constexpr char kSceneCentrePath[] = "ws://data_spec/adv/scenecenter.json";
  static constexpr char kSceneJumpPath[] = "ws://data_spec/adv/scenejump.json";
  static constexpr char kMessageWindow[] = "adv_msg_wnd";
  // The text packs every localised script brings along.
  static constexpr char kSpeakersPack[] = "__speakers__";
  static constexpr char kStaffrollPack[] = "__staffroll__";

  // The frame's engine ticks; the default reads the engine instance's ".deltaTick".
  using TickSource = std::function<int64_t()>;

  AdventureView(GameViewManager* manager, UiScreenManager* screens);
  ~AdventureView() override;

  int kind() const override { return 4; }
  int exitStatus() override { return 0; }
  void update(float seconds) override;
  void draw() override;
  // Touches and key releases reach the pages as on every page-stack view; so do the pointer, key
  // presses and the wheel here.
  void onInput4(int32_t x, int32_t y, int32_t buttons) override;
  void onInput8(int32_t key, int32_t second, bool* handled) override;
  void onInput5(float delta, bool* handled) override;
  void onResume() override;
  void onStopScenarioSounds(void* context) override;

  // The ticks of a ".deltaTick" value: an integer as it is, a float truncated, anything else 0.
  static int64_t ticksOfPackValue(const void* cursor);
  // The instance's ".deltaTick" read through the engine (0 without an instance).
  static int64_t engineDeltaTicks();
  // 2 at or below 2100 MB of video memory, 1 up to 3100 MB, 0 above.
  static int graphicsTierFor(uint64_t videoMemoryMegabytes);

  // ---- the player's hooks
  std::string openLocalizedScript(const std::string& path);
  void onScriptClosed(const std::string& name);
  std::string localizedDataPath(const std::string& path);
  void onImageShown(const std::string& path);
  bool onJumpOutOfScript(ScenarioCommand* node, const std::string& label);
  void applySceneCentre(const std::string& name);
  // "$id" through the text manager's current language; other texts (and every text without a text
  // manager) unchanged. Without allowEmpty an empty translation is the manager's marker.
  static std::string translateText(const std::string& text, bool allowEmpty);
  static std::string translateTextJapanese(const std::string& text);
  static std::string currentLanguageCode();

  // ---- steps of the states
  // One frame of play; true once the scenario has ended.
  bool stepPlayer();
  // The scenario has ended: when it ended on a fault (a script that could not be read, a jump to no
  // label), a test run or build ends on it; otherwise the line goes to the log of every build and the
  // system dialog "scenario_failed" tells the player before the title comes back.
  void endOfScenario();
  // Polled: true once play has begun (from a start-up or pending load, else the start scenario).
  bool beginPlay();
  // Queues the gallery unlocks and the player's system values. A save asked while its record is
  // still busy is remembered and queued once the record is idle.
  void saveSystemData();
  // Neither record busy and no save waiting.
  bool isSaveIdle() const;
  // What the save page saves: this game, the in-game page's picture of the frame shown, and the
  // view's own documents after the slot.
  SaveSlotSources saveSources();

  int state() const { return state_; }
  int64_t tickAccumulator() const { return tickAccumulator_; }
  AdvPlayer* player() const { return player_.get(); }
  AdvMenuPage* menuPage() const { return menuPage_.get(); }
  AdvMessageWindow* messageWindow() const { return messageWindow_; }
  const std::map<std::string, TextPackRef>& textPacks() const { return textPacks_; }
  IdSetRecord* galleryUnlocks() const { return galleryUnlocks_.get(); }
  DocumentRecord* advJob() const { return advJob_.get(); }
  const SceneCentreTable& sceneCentres() const { return *sceneCentres_; }
  const SceneJumpTable& sceneJumps() const { return *sceneJumps_; }
  void setTickSource(TickSource source) { ticks_ = std::move(source); }

private:
  // Whether the file layer finds the path (resolved to an absolute path first).
  static bool fileExists(const std::string& path);
  void installPlayerHooks();
  void queueSystemSave();
  void queueGallerySave();
  void flushWaitingSaves();

  int state_ = 0;
  int beginStep_ = 0;
  int64_t tickAccumulator_ = 0;
  std::unique_ptr<AdvPlayer> player_;
  std::unique_ptr<AdvMenuPage> menuPage_;
  std::unique_ptr<SceneCentreTable> sceneCentres_;
  std::unique_ptr<SceneJumpTable> sceneJumps_;
  std::unique_ptr<DocumentRecord> advJob_;
  std::unique_ptr<IdSetRecord> galleryUnlocks_;
  AdvMessageWindow* messageWindow_ = nullptr;
  std::map<std::string, TextPackRef> textPacks_;
  bool systemSaveWaiting_ = false;
  bool gallerySaveWaiting_ = false;
  bool systemSaveLogged_ = true;
  TickSource ticks_ = engineDeltaTicks;
};

}  // namespace brisk::game
