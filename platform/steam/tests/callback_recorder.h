#pragma once

#include <vector>

#include "platform/steam/steam_api.h"

namespace platform_test {

// Registers for one callback kind of the storefront layer and keeps every result delivered to it.
template <typename T>
class CallbackRecorder final : public ::platform::steam::CallbackBase {
public:
  CallbackRecorder() { ::platform::steam::SteamAPI_RegisterCallback(this, T::kCallbackId); }
  ~CallbackRecorder() override { ::platform::steam::SteamAPI_UnregisterCallback(this); }
  CallbackRecorder(const CallbackRecorder&) = delete;
  CallbackRecorder& operator=(const CallbackRecorder&) = delete;

  void Run(void* parameter) override { results.push_back(*static_cast<T*>(parameter)); }
  std::vector<T> results;
};

}  // namespace platform_test
