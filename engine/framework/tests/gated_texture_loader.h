#pragma once

// A texture loader for the light rows: every name but ".txb" loads as a 1 x 1 texture of its own
// (kept in `loaded`, one reference each), and while the gate is closed a load waits until it opens, so
// a row can hold an asynchronous load in the middle.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/test_texture_loader.h"
#include "zu/gfx/device.h"

namespace amf::testing {

class GatedTextureLoader final : public gfx::testing::TestTextureLoader {
public:
  explicit GatedTextureLoader(zuDevice* device) : device_(device) {}
  zuGrab<zuTexture> loadTexture(const char* name) override {
    std::unique_lock<std::mutex> lock(mutex_);
    asked.emplace_back(name);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    if (std::string(name) == ".txb") return {};
    const uint32_t white = 0xFFFFFFFF;
    const zuTextureInitData texel{&white, 4, 4};
    zuGrab<zuTexture> t = device_->createTexture2D(gfx::testing::texture2D(1, 1), &texel);
    loaded.push_back(t);
    return t;
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Loads begun so far.
  int starts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  // Returns once `n` loads have begun in all.
  void waitForStarts(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= n; });
  }

  std::vector<zuGrab<zuTexture>> loaded;

private:
  zuDevice* device_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int started_ = 0;
};

}  // namespace amf::testing
