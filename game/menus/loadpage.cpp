#include "menus/loadpage.h"

namespace brisk::game {

void LoadPage::update(PageContext& context, float) {
  if (context.inFront && !isClosed()) requestClose();
}

bool LoadPage::takeLoaded() {
  const bool was = loaded_;
  loaded_ = false;
  return was;
}

}  // namespace brisk::game
