#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/gamedata.h"
#include "game/menus/gesturemenupage.h"
#include "game/menus/menupage.h"
#include "game/menus/touchgesture.h"

namespace brisk::game {

class AdvPlayer;
class GalleryListModel;
class GalleryScreen;
class IdSetRecord;
class CgViewerScreen;

// The gallery's entries from the file (the array "cg" of its JSON document); none when the file
// cannot be read or is not JSON.
std::vector<GalleryEntry> loadGallerySpec(const char* path);

// The replay of a gallery scene: a scenario player of its own, made and given the gallery scenario
// when the page loads, drawing into the "cgviewer" screen's picture. Each push jumps the player to
// the chosen scene's label and plays it, Enter or a click on the picture asking for the next line,
// until the scenario ends and the page closes.
class GalleryPlaybackPage : public MenuPage {
public:
  enum PlayState : uint8_t { kPrepare = 0, kJump = 1, kWaitReady = 2, kPlaying = 3 };
  static constexpr int32_t kKeyEnter = 257;
  static constexpr int64_t kTicksPerSecond = 60000;
  // The player moves on only in steps longer than this.
  static constexpr double kMinimumStep = 0.01;
  // The frame's engine ticks; the default reads the engine instance's ".deltaTick".
  using TickSource = std::function<int64_t()>;

  explicit GalleryPlaybackPage(UiScreenManager* screens);
  ~GalleryPlaybackPage() override;

  bool onLoad() override;
  bool onUnload() override;
  void onOpen() override;
  void update(PageContext& context, float seconds) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;
  void draw() override;

  void setStartLabel(const std::string& label) { startLabel_ = label; }
  void setTickSource(TickSource ticks) { ticks_ = std::move(ticks); }
  AdvPlayer* player() const { return player_.get(); }
  CgViewerScreen* viewer() const { return viewer_; }
  uint8_t playState() const { return playState_; }
  const std::string& startLabel() const { return startLabel_; }
  // Engine ticks not yet given to the player.
  int64_t elapsedTicks() const { return elapsedTicks_; }

private:
  std::unique_ptr<AdvPlayer> player_;
  CgViewerScreen* viewer_ = nullptr;
  TickSource ticks_;
  int64_t elapsedTicks_ = 0;
  std::string startLabel_;
  uint8_t openStep_ = 0;
  uint8_t playState_ = kPrepare;
  bool advance_ = false;
};

// The gallery: the "gallery" screen's thumbnails of the gallery's scenes, of which the unlocked ones
// (their flag in the gallery unlocks of save slot 3) are chosen by a click or Enter and replayed over
// the gallery; "back", Escape or a two-finger tap leave it.
class GalleryPage : public GestureMenuPage {
public:
  enum State : uint8_t { kBrowsing = 0, kChosen = 1, kReplaying = 2 };
  static constexpr char kGalleryPath[] = "ws://data_spec/gallery/gallery.json";
  static constexpr int32_t kKeyEscape = 256, kKeyEnter = 257, kKeyRight = 262, kKeyLeft = 263;

  explicit GalleryPage(UiScreenManager* screens);
  ~GalleryPage() override;

  bool onLoad() override;
  void onOpen() override;
  // The screen hides; the cancel sound plays.
  void onClose() override;
  void update(PageContext& context, float seconds) override;
  void keyUp(PageContext& context, int32_t key, uint32_t modifiers) override;

  GalleryScreen* screen() const { return screen_; }
  GalleryPlaybackPage& playbackPage() { return *playback_; }
  const GalleryListModel* model() const { return model_.get(); }
  const std::vector<GalleryEntry>& entries() const { return entries_; }
  uint8_t state() const { return state_; }

private:
  // An unlocked row's scene is replayed from the next update on; anything else is ignored.
  bool choose(int32_t row);

  std::unique_ptr<GalleryPlaybackPage> playback_;
  std::unique_ptr<GalleryListModel> model_;
  std::vector<GalleryEntry> entries_;
  std::unique_ptr<IdSetRecord> unlocked_;
  GalleryScreen* screen_ = nullptr;
  uint8_t openStep_ = 0;
  uint8_t state_ = kBrowsing;
};

}  // namespace brisk::game
