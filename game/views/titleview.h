#pragma once

#include <cstdint>

#include "game/menus/titlepage.h"
#include "game/views/pagestackview.h"

namespace brisk::game {

// The title: its page faded in over a second with the title music playing in a loop, until the page
// asks for play, chooses a view or its load page has loaded a save (view 4: the music fades to
// silence over a second with the screen and is released once the pages have closed; the gallery,
// view 3, keeps the music playing, so the gallery and back keep it). While the page is in its quit
// state the view's exit status is -1.
class TitleView : public PageStackView {
public:
  static constexpr char kMusicPath[] = "ws://data_spec/bgm/title.kwd";
  static constexpr int kPlayView = 4;

  TitleView(GameViewManager* manager, UiScreenManager* screens);
  ~TitleView() override;

  int kind() const override { return 2; }
  void update(float seconds) override;
  int exitStatus() override;
  // Key presses go to the top page.
  void onInput8(int32_t key, int32_t second, bool* handled) override;

  int state() const { return state_; }
  int nextViewId() const { return nextViewId_; }
  TitlePage& page() { return page_; }

private:
  int state_ = 0;
  int nextViewId_ = 0;
  bool closeAsked_ = false;
  TitlePage page_;
};

}  // namespace brisk::game
