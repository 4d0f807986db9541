/*
 * Binds each screen's widgets, adapts the menu to the language and turns clicks into decided ids.
 * Setup runs in that order: the virtual bindWidgets first, then the language passes picked by the
 * screen's mask. Later a button click is compared with the accepted ids, and a match stays as the
 * decided id until someone reads it.
 */
#include "game/menus/gamescreen.h"

#include <string>

#include "game/app/gamesystem.h"
#include "game/app/language.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/textnode.h"

namespace brisk::game {

using nutmeg::NmQID;

GameScreen::GameScreen(UiScreenManager* manager, uint32_t featureMask, uint8_t passes,
                       std::initializer_list<const char*> acceptedIds)
    : UiScreen(manager), featureMask_(featureMask), passes_(passes) {
  accepted_.reserve(acceptedIds.size());
  for (const char* id : acceptedIds) accepted_.emplace_back(id);
  const GameSystem* system = GameSystem::get();
  // An existing game system with an empty language code also falls back to "ja".
  language_ = system != nullptr && !system->languageCode().empty() ? system->languageCode() : "ja";
}

void GameScreen::onSetup() {
  bindWidgets();
  localize();
}

void GameScreen::localize() {
  if (menu() == nullptr) return;
  // Each bit is tested by itself: a mask of 5 (1 + 4) runs captions and image labels and skips
  // both PC passes.
  if ((passes_ & kCaptions) != 0) localizeCaptions(menu());
  if ((passes_ & kPcCaptions) != 0) localizePcCaptions(menu());
  if ((passes_ & kImageLabels) != 0) localizeImageLabels(menu(), language_.c_str());
  if ((passes_ & kPcImageLabels) != 0) localizePcImageLabels(menu(), language_.c_str());
}

void GameScreen::onButtonClicked(mk::gui::GuiNode*, const NmQID* id, int32_t, int32_t) {
  if (id == nullptr) return;
  for (const NmQID& accepted : accepted_) {
    if (*id == accepted) {
      setDecidedId(accepted);
      return;
    }
  }
}

void BackOnClickScreen::onClick(mk::gui::CollisionNode*, int32_t, int32_t) { setDecidedId(NmQID("back")); }

void CgViewerScreen::update(float seconds) {
  GameScreen::update(seconds);
  // The flag is tested first, so without it takeClick is not called at all.
  if (!controller_.frameFlag() || !controller_.area().takeClick()) return;
  controller_.clearFrameFlag();
  advance_ = true;
}

bool CgViewerScreen::takeAdvanceRequest() {
  // The request is one flag, so several clicks between two calls yield a single advance.
  const bool was = advance_;
  advance_ = false;
  return was;
}

void TitleScreen::bindWidgets() {
  bindWidget(&titleMenu_, "main");
  bindWidget(&achievement_, "achievement");
  achievement_.hide();
  const std::string version = fw::getVersionLabel();
  for (mk::gui::GuiNode* node : findNodesByName("_ver"))
    if (mk::gui::TextNode* text = node->asTextNode()) text->setText(version.c_str());
}

void BootScreen::bindWidgets() {
  bindWidget(&corp_, "corp");
  corp_.show();
  bindWidget(&ages_, "ages");
  ages_.hide();
  bindWidget(&caution_, "caution");
  caution_.hide();
}

void BootScreen::showAges() {
  // Both other cards are hidden, so this works whichever card was up.
  corp_.hide();
  caution_.hide();
  ages_.show();
}

void BootScreen::showCaution() {
  corp_.hide();
  ages_.hide();
  caution_.show();
}

}  // namespace brisk::game
