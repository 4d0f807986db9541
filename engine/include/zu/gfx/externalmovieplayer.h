#pragma once

// The movie player whose frames the host decodes: the host hands each finished frame over with
// setFrame (from any thread), the player copies it into one of its own two buffers under its mutex,
// and the manager's frame step on the render thread takes the last whole frame from the other one.
// The player decodes nothing itself; its clock is the host's, so the clip steps leave it as it is.
// Stopped, it keeps receiving the host's frames but hands none to the manager, so its texture holds
// the picture it showed; play lets the latest frame through again.

#include <cstdint>
#include <mutex>
#include <vector>

#include "zu/gfx/movieplayer.h"

namespace zu::gfx::scene {

class zuExternalMoviePlayer final : public zuMoviePlayer {
public:
  // The frame size before the host's first frame.
  static constexpr uint32_t kInitialSize = 16;

  zuExternalMoviePlayer() = default;
  ~zuExternalMoviePlayer() override = default;
  zuExternalMoviePlayer(const zuExternalMoviePlayer&) = delete;
  zuExternalMoviePlayer& operator=(const zuExternalMoviePlayer&) = delete;

  // The host's frame: width x height 32-bit RGBA texels, rows tightly packed, copied before the call
  // returns (the caller's bytes are not kept). A frame without texels or of no size is refused.
  bool setFrame(uint32_t width, uint32_t height, const void* pixels);
  // The last whole frame: its texels (the player's own, valid until the next getFrame or takeFrame)
  // and row pitch in bytes. False, writing nothing, when `pixels` is null or no frame is waiting.
  bool getFrame(const void** pixels, uint32_t* pitch);

  // The manager's side.
  int32_t state() const override;
  void close() override;
  bool needsDecode() override { return false; }
  void decode(zuMoviePlayerEntry*) override {}
  bool takeFrame(zuMovieFrame* frame) override;
  void frameConsumed() override;
  // The movie material's side: the host opens nothing, so any path opens.
  bool open(const char*) override { return true; }
  void play() override;
  // The scene's side: stop, and the host's frames through the movie decoder piece (as setFrame).
  void stop() override;
  bool bindFrame(uint32_t width, uint32_t height, const void* pixels) override { return setFrame(width, height, pixels); }
  uint32_t width() const override;
  uint32_t height() const override;
  zvkFormat format() const override { return zvkFormat::R8G8B8A8_UNORM; }
  void setVisible(bool visible) override;

private:
  struct Buffer {
    std::vector<uint8_t> texels;
    uint32_t width = 0, height = 0;
  };
  // The frame handed out last and the one the host writes next; under mutex_.
  Buffer& writeBuffer_() { return buffers_[read_ < 0 ? (latest_ + 1) % 2 : 1 - read_]; }

  mutable std::mutex mutex_;
  Buffer buffers_[2];
  int32_t latest_ = -1;      // the buffer of the last whole frame; -1 before the first
  int32_t read_ = -1;        // the buffer getFrame or takeFrame handed out; the host does not touch it
  bool available_ = false;   // a frame waits that has not been consumed
  uint64_t serial_ = 0;      // frames received
  uint64_t taken_ = 0;       // the serial of the frame takeFrame handed out
  uint32_t width_ = kInitialSize, height_ = kInitialSize;
  bool enabled_ = true;
  bool closed_ = false;
  bool stopped_ = false;
};

// What the renderer gives the manager: every player it makes is an external one, whatever the
// movie file's extension.
class zuExternalMoviePlayerFactory final : public zuMoviePlayerFactory {
public:
  zuMoviePlayer* createPlayer(const zuShortName16& extension, zuDevice* device, void* user) override;
};

}  // namespace zu::gfx::scene
