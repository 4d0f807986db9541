#pragma once

namespace brisk::game {

// Asks the application's system dialog queue for a message dialog of the system string `id`
// ("save_failed", "load_failed", "scenario_failed"); nothing without a queue.
void showSystemMessage(const char* id);

}  // namespace brisk::game
