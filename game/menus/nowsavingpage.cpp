#include "game/menus/nowsavingpage.h"

#include <cmath>
#include <cstdint>

namespace brisk::game {

bool NowSavingPage::onLoad() {
  if (loadStep_ == 0) {
    screen_ = openScreen("now_saving");
    loadStep_ = 1;
  }
  return loadStep_ == 1;
}

void NowSavingPage::update(PageContext& context, float seconds) {
  if (!context.inFront) return;
  if (updateStep_ == 0) {
    elapsed_ = 0;
    updateStep_ = 1;
  }
  const float ticks = std::trunc(seconds * float(kTicksPerSecond));
  // A frame that would overflow the count ends it at the largest count.
  if (ticks <= 0.0f) return;
  elapsed_ = ticks >= float(INT32_MAX - elapsed_) ? INT32_MAX : elapsed_ + int32_t(ticks);
}

}  // namespace brisk::game
