#pragma once

// The playback controls of the in-game screens: a panel that slides up from the bottom edge with
// three toggles, "auto" (auto play), "fast" (skip) and "skip" (skip of read text). The toggles show
// the player's modes whenever the panel opens and after every frame; a click sets the mode through
// the in-game page. A click on its background ("backcol") or a flick down closes it, but only in
// landscape: in portrait the panel stays open. In landscape it closes by itself while a scripted
// autoplay runs.

#include <cstdint>

#include "game/menus/uicontroller.h"
#include "game/menus/uislidepanel.h"
#include "game/menus/uitogglebutton.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::game {

class AdvMenuPage;
class AdvPlayer;
class ControlScreen;

class PlaybackPanel : public UiSlidePanel {
public:
  PlaybackPanel();

  void onBound() override;
  // The slide, then the first toggle clicked this frame sets its mode (with the "enter01" sound), and
  // the toggles follow the player.
  void update(double seconds) override;
  void onOpenStarted() override { syncWithPlayer(); }
  void onShownIdle(UiSlideContent* content) override;
  bool canCaptureSwipe() override { return false; }

  void setScreen(ControlScreen* screen) { screen_ = screen; }
  ControlScreen* screen() const { return screen_; }
  // The toggles show the player's auto, skip and read-skip modes.
  void syncWithPlayer();
  UiToggleButton& autoToggle() { return auto_; }
  UiToggleButton& fastToggle() { return fast_; }
  UiToggleButton& skipToggle() { return skip_; }
  const nutmeg::NmQID& lastId() const { return lastId_; }

private:
  class Background : public UiEventController {
  public:
    explicit Background(PlaybackPanel& panel) : panel_(panel) {}
    void onNodeClicked(uint8_t, int32_t, int32_t) override { panel_.requestClose(); }
    void onNodeFlicked(uint8_t, int32_t direction) override;

  private:
    PlaybackPanel& panel_;
  };

  AdvMenuPage* page() const;
  AdvPlayer* player() const;

  ControlScreen* screen_ = nullptr;
  UiToggleButton auto_;
  UiToggleButton fast_;
  UiToggleButton skip_;
  Background backcol_{*this};
  nutmeg::NmQID lastId_;
};

}  // namespace brisk::game
