/*
 * Runs the gallery menu and the replay of a chosen scene. The gallery page opens its screen, reads
 * the entries and the unlock record, and fills the panel; a chosen unlocked row gives its label to
 * the playback page, which is then pushed on top. The playback page owns a separate player that it
 * creates on load, jumps to the label and steps with engine ticks until the script ends. Both
 * pages load over repeated onLoad calls, with openStep_ remembering how far they got, and do their
 * work only while in front.
 */
#include "game/menus/gallerypage.h"

#include <string>

#include "game/app/gamesystem.h"
#include "game/app/savejob.h"
#include "brisk/fw/util/fileutil.h"
#include "game/menus/gallerylist.h"
#include "game/menus/gamescreen.h"
#include "game/menus/menusounds.h"
#include "game/menus/uiscreenviewer.h"
#include "game/player/adv_player.h"
#include "game/save/saverecords.h"
#include "game/views/advview.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::game {

using nutmeg::NmQID;

// Each failure, be it a null path, one that does not resolve or a file that cannot be read, gives
// an empty list, so the gallery simply has no rows.
std::vector<GalleryEntry> loadGallerySpec(const char* path) {
  std::vector<GalleryEntry> entries;
  char absolute[1024] = {};
  if (path == nullptr || !tovGetAbsolutePath(absolute, path, sizeof absolute)) return entries;
  const std::shared_ptr<fw::util::FileBuffer> file = fw::util::FileUtil::readFile(absolute);
  if (!file || !file->data()) return entries;
  readGalleryEntries(std::string(reinterpret_cast<const char*>(file->data()), size_t(file->size())), entries);
  return entries;
}

// ---- GalleryPlaybackPage ----

GalleryPlaybackPage::GalleryPlaybackPage(UiScreenManager* screens)
    : MenuPage(screens), ticks_([] { return AdventureView::engineDeltaTicks(); }) {}

GalleryPlaybackPage::~GalleryPlaybackPage() {
  if (player_) player_->finalize();
}

// The first call opens the screen and creates the player; later calls return false until the
// screens are open and the built-in images are ready. Only then is the viewer's texture taken as
// render target and the script loaded.
bool GalleryPlaybackPage::onLoad() {
  if (openStep_ == 0) {
    UiScreen* screen = openScreen("cgviewer");
    viewer_ = screen != nullptr ? static_cast<CgViewerScreen*>(screen->asViewerScreen()) : nullptr;
    if (player_) player_->finalize();
    player_ = std::make_unique<AdvPlayer>();
    player_->initialize();
    openStep_ = 1;
  }
  if (openStep_ != 1) return false;
  if (!allScreensOpen() || !player_->areBuiltinImagesReady()) return false;
  player_->setRenderTarget(viewer_ != nullptr ? viewer_->viewer().texture() : nullptr);
  const GameSystem* game = GameSystem::get();
  player_->loadScriptRelative(game != nullptr ? game->config().gallery : std::string(), false);
  return true;
}

bool GalleryPlaybackPage::onUnload() {
  // A page that was never loaded has nothing to give back and reports success.
  if (openStep_ != 1) return openStep_ == 0;
  if (player_) {
    // The player is stopped and detached from the viewer's texture before it is finalized and
    // destroyed.
    player_->requestStop();
    player_->setRenderTarget(nullptr);
    player_->finalize();
    player_.reset();
  }
  openStep_ = 0;
  return true;
}

void GalleryPlaybackPage::onOpen() {
  MenuPage::onOpen();
  playState_ = kPrepare;
}

void GalleryPlaybackPage::keyUp(PageContext&, int32_t key, uint32_t) {
  // Enter only raises a flag here; update consumes it, so a key and a click in the same frame
  // count as one request.
  if (playState_ == kPlaying && key == kKeyEnter && player_) advance_ = true;
}

void GalleryPlaybackPage::draw() {
  if (player_) player_->draw();
}

void GalleryPlaybackPage::update(PageContext& context, float) {
  // While another page covers this one, neither the script nor the tick count moves.
  if (!context.inFront || !player_) return;
  switch (playState_) {
    case kPrepare:
      if (viewer_ != nullptr) viewer_->viewer().clearScreenTexture();
      playState_ = kJump;
      // The states fall through, so a replay whose preload is already complete goes from clearing
      // the picture to playing within one update.
      [[fallthrough]];
    case kJump:
      player_->startAtLabel(startLabel_);
      playState_ = kWaitReady;
      [[fallthrough]];
    case kWaitReady:
      if (!player_->preloadAll()) return;
      // Drops a request left over from an earlier replay, which would otherwise skip the first
      // line.
      advance_ = false;
      playState_ = kPlaying;
      [[fallthrough]];
    case kPlaying: {
      if (viewer_ != nullptr && viewer_->takeAdvanceRequest()) advance_ = true;
      if (advance_) player_->checkInputAllowed();
      // Read once and reused below, so the press that meets the end of the script gets the cancel
      // sound rather than the enter sound.
      const bool ended = player_->isScriptEnded();
      if (ended) {
        requestClose();
      } else {
        // Short frames add up until they pass 0.01 s, which is 600 ticks. With 500 ticks a frame,
        // the first is held back and the second hands the player 1000 ticks, about 0.0167 s, after
        // which the count restarts.
        elapsedTicks_ += ticks_ ? ticks_() : 0;
        const double seconds = double(elapsedTicks_) / double(kTicksPerSecond);
        if (seconds > kMinimumStep) {
          player_->update(float(seconds));
          elapsedTicks_ = 0;
        }
      }
      if (advance_) {
        advance_ = false;
        playMenuSound(ended ? kSoundCancel : kSoundEnter01);
      }
      return;
    }
    default:
      return;
  }
}

// ---- GalleryPage ----

GalleryPage::GalleryPage(UiScreenManager* screens)
    : GestureMenuPage(screens), playback_(std::make_unique<GalleryPlaybackPage>(screens)) {}

GalleryPage::~GalleryPage() = default;

// Step 0 opens the screen and queues the unlock record's load, step 1 waits for both and fills the
// panel, and step 2 means done, so further calls change nothing.
bool GalleryPage::onLoad() {
  if (openStep_ == 0) {
    UiScreen* screen = openScreen("gallery");
    screen_ = screen != nullptr ? static_cast<GalleryScreen*>(screen->asGalleryScreen()) : nullptr;
    addChild(playback_.get());
    unlocked_ = std::make_unique<IdSetRecord>();
    if (GameSystem* game = GameSystem::get(); game != nullptr && game->jobList() != nullptr)
      unlocked_->queueLoad(*game->jobList(), IdSetRecord::kGalleryUnlockSlot);
    openStep_ = 1;
  }
  if (openStep_ == 2) return true;
  if (!allScreensOpen() || unlocked_->isBusy()) return false;
  // The model's items point into entries_, so the entries are filled before the model is built and
  // must stay unchanged while it lives.
  entries_ = loadGallerySpec(kGalleryPath);
  // The model goes first: the rows the panel makes take their pictures from it.
  model_ = std::make_unique<GalleryListModel>(entries_);
  int32_t unlocked = 0;
  for (int32_t i = 0; i < model_->size(); ++i) {
    GalleryListItem* item = model_->item(i);
    // The unlocked bits are settled before the reload below, since a thumbnail reads its bit when
    // it is bound.
    item->setUnlocked(unlocked_->contains(item->entry()->flag));
    unlocked += item->isUnlocked() ? 1 : 0;
  }
  if (screen_ != nullptr) {
    UiGalleryPanel& panel = screen_->gallery();
    panel.setModel(model_.get());
    // The count only sets how many rows are wanted; reload then makes them, so model and count
    // both come first.
    panel.setItemCount(int32_t(entries_.size()));
    panel.reload();
    panel.setUnlockedCount(unlocked);
  }
  openStep_ = 2;
  return true;
}

void GalleryPage::onOpen() {
  MenuPage::onOpen();
  state_ = kBrowsing;
}

void GalleryPage::onClose() {
  MenuPage::onClose();
  playMenuSound(kSoundCancel);
}

// Shared by clicks and Enter. A locked or out-of-range row returns false and leaves the page
// browsing with its previous label.
bool GalleryPage::choose(int32_t row) {
  const GalleryListItem* item = model_ != nullptr ? model_->item(row) : nullptr;
  if (item == nullptr || !item->isUnlocked()) return false;
  playback_->setStartLabel(item->entry()->label);
  state_ = kChosen;
  return true;
}

void GalleryPage::update(PageContext& context, float seconds) {
  gesture_.addTime(seconds);
  // A second pass runs only after an accepted click, so the replay is pushed in the same update;
  // the chosen state never asks for another.
  for (bool again = true; again;) {
    again = false;
    switch (state_) {
      case kChosen:
        if (!context.inFront) break;
        playMenuSound(kSoundEnter01);
        context.push(playback_.get());
        state_ = kReplaying;
        break;
      case kReplaying:
        // The replay covers this page, so being in front again means that it has closed.
        if (context.inFront) state_ = kBrowsing;
        break;
      case kBrowsing: {
        if (!context.inFront || screen_ == nullptr) break;
        // A two-finger tap takes the place of the screen's decided button and so acts exactly like
        // "back".
        const NmQID id = gesture_.event() == TouchGesture::kTwoFingerTap ? NmQID("back") : screen_->decidedId();
        if (id == NmQID("back")) {
          screen_->clearDecidedId();
          requestClose();
          break;
        }
        int32_t row = 0;
        // Taking the choice clears it even when choose refuses the row, so a click on a locked
        // picture is not tried again at each update.
        if (screen_->gallery().takeChosen(row) && choose(row)) again = true;
        break;
      }
      default:
        break;
    }
  }
  // A gesture lasts for one update, even one in which the state ignored it.
  gesture_.clearEvent();
}

void GalleryPage::keyUp(PageContext& context, int32_t key, uint32_t) {
  // Keys are dropped once a row is chosen or while the replay is on top, so Enter cannot choose
  // twice.
  if (!context.inFront || state_ != kBrowsing || screen_ == nullptr) return;
  UiGalleryPanel& panel = screen_->gallery();
  switch (key) {
    case kKeyEscape:
      requestClose();
      break;
    case kKeyEnter:
      if (panel.list() != nullptr) choose(panel.list()->currentIndex());
      break;
    case kKeyRight:
      panel.stepForward();
      break;
    case kKeyLeft:
      panel.stepBack();
      break;
    default:
      break;
  }
}

}  // namespace brisk::game
