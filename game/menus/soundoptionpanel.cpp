/*
 * Connects the volume sliders to the sound manager and the switch to the game's scroll setting.
 * Each slider carries a callback built from its row of kRows, so a move is written at once, while
 * onBound() reads the current values back into the controls. Both directions cope with a missing
 * sound manager or game system.
 */
#include "game/menus/soundoptionpanel.h"

#include "game/app/gamesystem.h"
#include "mkmedia/soundmanager.h"

namespace brisk::game {

namespace {

SoundSlider::Callback setsCategories(const SoundOptionPanel::Row& row) {
  // The row is copied into the callback, which outlives this call.
  return [row](int32_t, double value) {
    mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance();
    if (sound == nullptr) return;
    // categoryCount decides how many entries count: "bgm" sets 4 and 3, while "se" sets only 6 and
    // ignores its trailing 0.
    for (int i = 0; i < row.categoryCount; ++i)
      sound->setCategoryVolume(mk::sound::SoundCategory(row.categories[i]), float(value));
  };
}

}  // namespace

void SoundSlider::onValueChanged(int32_t index, int32_t percent, double value) {
  UiSlider::onValueChanged(index, percent, value);
  if (callback_) callback_(percent, value);
}

void SoundOptionCheck::onChanged(uint8_t, int32_t, int32_t b) {
  if (GameSystem* game = GameSystem::get()) game->scroll = b == 0;
}

SoundOptionPanel::SoundOptionPanel()
    : sliders_{SoundSlider(setsCategories(kRows[0])), SoundSlider(setsCategories(kRows[1])),
               SoundSlider(setsCategories(kRows[2])), SoundSlider(setsCategories(kRows[3]))} {}

void SoundOptionPanel::onBound() {
  mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance();
  for (size_t i = 0; i < kRows.size(); ++i) {
    sliders_[i].bindInNodes(nodes(), kRows[i].name);
    if (sound != nullptr) sliders_[i].setValue(sound->getCategoryVolume(mk::sound::SoundCategory(kRows[i].readCategory)));
  }
  addPart(&check_, "vision2");
  const GameSystem* game = GameSystem::get();
  // Without a game system scroll counts as on, so the switch shows off.
  check_.setCheckState(!(game != nullptr ? game->scroll : true));
}

void SoundOptionPanel::resetDefaults() {
  for (size_t i = 0; i < kRows.size(); ++i) sliders_[i].setValue(kRows[i].defaultValue);
  check_.setCheckState(true);
}

}  // namespace brisk::game
