#pragma once

// What a timeline player's notify handler receives for each notify clip it plays.

#include <cstdint>

namespace tov {

enum NotifyEvent : int32_t {
  NOTIFY_INSTANT = 0,   // a clip without duration
  NOTIFY_BEGIN = 1,
  NOTIFY_FRAME = 2,
  NOTIFY_END = 3,
};

struct NotifyCallbackArgs {
  char timeline[16];    // the name the timeline plays under (16 bytes, zero-filled)
  const void* param;    // cursor on the clip's parameter value; null when the clip has none
  int32_t duration;     // frames
  int32_t frame;        // frames since the clip's first frame
};

}  // namespace tov
