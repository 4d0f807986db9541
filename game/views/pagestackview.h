#pragma once

#include <cstdint>

#include "game/menus/pagestack.h"
#include "game/views/appview.h"

namespace brisk::game {

class MenuPage;
class UiScreenManager;

// A view whose menus are pages on a stack: touches (begin, end, cancel, move) go to every page, key
// releases to the top page.
class PageStackView : public AppView {
public:
  PageStackView(GameViewManager* manager, UiScreenManager* screens) : AppView(manager), screens_(screens) {}

  void onInput0(const int32_t* x, const int32_t* y, int32_t count) override;
  void onInput1(const int32_t* x, const int32_t* y, int32_t count) override;
  void onInput2(const int32_t* x, const int32_t* y, int32_t count) override;
  void onInput3(const int32_t* x, const int32_t* y, int32_t count) override;
  void onInput9(int32_t key, int32_t second, bool* handled) override;

  PageStack& pages() { return pages_; }
  UiScreenManager* screenManager() const { return screens_; }

protected:
  // Unloads a page the view owns, giving its screens back (also those of a page still loading).
  void releasePage(MenuPage& page);

  UiScreenManager* screens_;
  PageStack pages_;
};

}  // namespace brisk::game
