#pragma once

#include <memory>

#include "brisk/fw/event/event.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::game {

// Every event the game posts to the framework's event manager: the framework posts none of its own,
// so the game's listeners read each event they receive as one of these. The target names who the
// event is for ("view": the current top-level view).
struct GameEvent : fw::event::Event {
  nutmeg::NmQID target;
};

// A live event for `target`, to post.
inline std::shared_ptr<GameEvent> makeGameEvent(const char* target, int32_t order = 0) {
  auto event = std::make_shared<GameEvent>();
  event->live = 1;
  event->order = order;
  event->target = nutmeg::NmQID(target);
  return event;
}

}  // namespace brisk::game
