#include "game/menus/ingamescreens.h"

#include "game/menus/advmenupage.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::game {

void InGameScreen::bindWidgets() {
  bindWidget(&drawer_, "drawer_wid");
  bindWidget(&panel(), panelName_);
  // The panel's own nodes are its content: they take input only while it is shown, so that neither a
  // click nor the pad focus (whose decide key is Enter, the key that turns the page) reaches the
  // buttons of a panel slid out of view.
  content_.bindToNodes(panel().nodes());
  panel().setContent(&content_);
  content_.setEnabled(!panel().isHidden());
  bindWidget(&tab_, "_tab_wid");
  if (hasFilter_) bindWidget(&filter_, "filter_wid");
  tab_.hide();
  if (hasFilter_) filter_.hide();
}

bool InGameScreen::pageActive() const { return page_ != nullptr && page_->isActive(); }

void InGameScreen::onHandleEnter() {
  if (pageActive() && page_->canOpenMenu()) tab_.show();
}

void InGameScreen::onHandleOrTabLeft() {
  if (pageActive()) tab_.startHideCountdown();
}

void InGameScreen::onTabClicked() {
  if (pageActive() && page_->canOpenMenu()) openPanel();
}

void InGameScreen::onPanelOpening() {
  if (pageActive()) tab_.hideWith(nutmeg::NmQID("out_start"));
}

bool MainScreen::openPanel() { return menuPage()->openSystemMenu(); }

bool ControlScreen::openPanel() { return menuPage()->openControlPanel(); }

void ControlScreen::applyOrientation() {
  if (AdvMenuPage::isLandscape()) return;
  if (panel_.isHidden()) {
    panel_.openNow();
  } else {
    panel_.releaseSwipe();
  }
}

bool BacklogScreen::openPanel() { return menuPage()->openBacklog(); }

void BacklogScreen::setMenuPage(AdvMenuPage* page) {
  InGameScreen::setMenuPage(page);
  panel_.setPlayer(page != nullptr ? page->player() : nullptr);
}

}  // namespace brisk::game
