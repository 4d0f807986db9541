#pragma once

namespace brisk::fw::json {

// The JSON library's process-wide start flag, set by the service libraries' start-up.
class JsonManager {
public:
  static void initialize();  // reported when already set
  static void finalize();    // reported when not set
  static bool isInitialized();
};

}  // namespace brisk::fw::json
