#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/menus/uicontroller.h"
#include "game/menus/uiloglistcontroller.h"
#include "game/menus/uislidepanel.h"

namespace mk::sound {
class SoundObject;
}

namespace brisk::game {

class AdvPlayer;
struct AdvBacklogRecord;
class BacklogList;
class BacklogPanel;

// One row of the backlog: a copy of its message (speaker, text and voices, so that the player
// dropping its oldest entries leaves the open backlog whole) and the line built from it, laid into
// the row's "text" nodes with their "autobox" grown to fit. A click on the row's "itemcol" stops every
// voice and plays the row's again.
class BacklogItem : public UiContainerController {
public:
  BacklogItem(int32_t row, BacklogList* list, const AdvBacklogRecord& entry);

  void onBound() override;
  void onNodeAdded(mk::gui::GuiNode* row) override;
  // The list's replays stopped, then each of the row's voices started, in order.
  void replayVoices();
  void onClicked();

  int32_t row() const { return row_; }
  const std::string& line() const { return line_; }
  const std::vector<std::string>& voices() const { return voices_; }

private:
  class Hit : public UiEventController {
  public:
    explicit Hit(BacklogItem& item) : item_(item) {}
    void onNodeClicked(uint8_t, int32_t, int32_t) override { item_.onClicked(); }

  private:
    BacklogItem& item_;
  };

  int32_t row_;
  BacklogList* list_;
  std::string speaker_;
  std::string text_;
  std::vector<std::string> voices_;
  std::string line_;
  Hit itemcol_{*this};
};

// The backlog's log list: one row per entry of the player's backlog, and the voices its rows replay
// (the replayed-voice category), stopped at once when the next row replays or the list closes.
class BacklogList : public UiLogListController {
public:
  explicit BacklogList(BacklogPanel* panel) : panel_(panel) {}
  ~BacklogList() override;

  std::unique_ptr<UiNodeHandle> createItem(int32_t row) override;
  void stopVoices();
  // A voice of the player made for replay, played at full volume; nothing when it has no file.
  void playVoice(const std::string& name);

  AdvPlayer* player() const;
  const std::vector<std::shared_ptr<mk::sound::SoundObject>>& voices() const { return voices_; }

private:
  BacklogPanel* panel_;
  std::vector<std::shared_ptr<mk::sound::SoundObject>> voices_;
};

// The backlog's sliding panel, in from the left: once open it lists the player's backlog scrolled to
// the newest entry; a click on its background ("backcol") or a flick to the left closes it; closed, its
// voices stop and its rows go.
class BacklogPanel : public UiSlidePanel {
public:
  BacklogPanel() = default;

  void onBound() override;
  void onOpened() override;
  void onClosed() override;
  bool canCaptureSwipe() override { return true; }

  // The player whose backlog is listed and whose voices replay.
  void setPlayer(AdvPlayer* player) { player_ = player; }
  AdvPlayer* player() const { return player_; }
  BacklogList& list() { return list_; }

private:
  class Background : public UiEventController {
  public:
    explicit Background(BacklogPanel& panel) : panel_(panel) {}
    void onNodeClicked(uint8_t, int32_t, int32_t) override { panel_.requestClose(); }
    void onNodeFlicked(uint8_t, int32_t direction) override {
      if (direction == 4) panel_.requestClose();
    }

  private:
    BacklogPanel& panel_;
  };

  AdvPlayer* player_ = nullptr;
  BacklogList list_{this};
  Background backcol_{*this};
};

}  // namespace brisk::game
