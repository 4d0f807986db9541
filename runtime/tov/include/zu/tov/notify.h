#pragma once

// The events a timeline player reports for the notify clips it plays.

#include <cstdint>

namespace tov {

enum NotifyEvent : int32_t {
  NOTIFY_INSTANT = 0,   // a clip without duration
  NOTIFY_BEGIN = 1,
  NOTIFY_FRAME = 2,
  NOTIFY_END = 3,
};

}  // namespace tov
