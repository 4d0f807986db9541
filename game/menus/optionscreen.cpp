/*
 * Copies the default volumes into the option list's sliders and turns its switch on.
 */
#include "menus/optionscreen.h"

namespace brisk::game {

void OptionScreen::resetToDefaults() {
  for (size_t i = 0; i < kDefaultVolumes.size(); ++i) optionList_.sliders[i] = kDefaultVolumes[i];
  optionList_.switchOn = true;
}

}  // namespace brisk::game
