/*
 * Passes movie frames from a host to the renderer through a set of buffers owned by the player.
 * setFrame copies pixels in and marks that buffer as the latest; takeFrame lends its memory out,
 * and frameConsumed then retires it. The mutex guards the indexes, serial numbers and flags that
 * these calls share.
 */
#include "zu/gfx/externalmovieplayer.h"

#include <cstring>

namespace zu::gfx::scene {

bool zuExternalMoviePlayer::setFrame(uint32_t width, uint32_t height, const void* pixels) {
  if (!pixels || width == 0 || height == 0) return false;
  // Rows are tightly packed at 4 bytes a texel, so 1920 by 1080 takes 8294400 bytes. The cast
  // keeps the product from being worked out in 32 bits.
  const size_t bytes = size_t(width) * height * 4;
  std::lock_guard<std::mutex> hold(mutex_);
  Buffer& b = writeBuffer_();
  b.texels.resize(bytes);
  std::memcpy(b.texels.data(), pixels, bytes);
  b.width = width;
  b.height = height;
  latest_ = int32_t(&b - buffers_);
  width_ = width;
  height_ = height;
  ++serial_;
  available_ = true;
  return true;
}

bool zuExternalMoviePlayer::getFrame(const void** pixels, uint32_t* pitch) {
  if (!pixels) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  if (!available_ || latest_ < 0) return false;
  // Records which buffer is lent out: the caller gets a pointer into it, not a copy.
  read_ = latest_;
  *pixels = buffers_[read_].texels.data();
  if (pitch) *pitch = buffers_[read_].width * 4;
  return true;
}

int32_t zuExternalMoviePlayer::state() const {
  std::lock_guard<std::mutex> hold(mutex_);
  // Closed wins over stopped, so stopping or playing a closed player does not change the state it
  // reports.
  return closed_ ? 6 : stopped_ ? kStateStopped : 1;
}

void zuExternalMoviePlayer::play() {
  std::lock_guard<std::mutex> hold(mutex_);
  stopped_ = false;
}

void zuExternalMoviePlayer::stop() {
  std::lock_guard<std::mutex> hold(mutex_);
  stopped_ = true;
}

void zuExternalMoviePlayer::close() {
  std::lock_guard<std::mutex> hold(mutex_);
  closed_ = true;
}

bool zuExternalMoviePlayer::takeFrame(zuMovieFrame* frame) {
  std::lock_guard<std::mutex> hold(mutex_);
  // A stopped player gives out no frame here but keeps the latest one, which can be taken after
  // play.
  if (!frame || !available_ || latest_ < 0 || stopped_) return false;
  read_ = latest_;
  const Buffer& b = buffers_[read_];
  frame->pixels = b.texels.data();
  frame->size = uint32_t(b.texels.size());
  frame->width = b.width;
  frame->height = b.height;
  // frameConsumed compares this with serial_: with 5 taken and 6 already sent, the numbers differ
  // and frame 6 stays available.
  taken_ = serial_;
  return true;
}

// A frame the host sent after the take still waits for the next one.
void zuExternalMoviePlayer::frameConsumed() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (serial_ == taken_) available_ = false;
}

uint32_t zuExternalMoviePlayer::width() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return width_;
}

uint32_t zuExternalMoviePlayer::height() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return height_;
}

void zuExternalMoviePlayer::setVisible(bool visible) {
  std::lock_guard<std::mutex> hold(mutex_);
  enabled_ = visible;
}

zuMoviePlayer* zuExternalMoviePlayerFactory::createPlayer(const zuShortName16&, zuDevice*, void*) {
  return new zuExternalMoviePlayer;
}

}  // namespace zu::gfx::scene
