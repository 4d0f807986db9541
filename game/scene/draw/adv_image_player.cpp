/*
 * Turns played time into the frame an image source shows. advance() adds the delta and picks a
 * frame by time or from an explicit order; the owner then checks hasNewFrame(), draws getTexture()
 * and calls acknowledgeFrame(). A movie's index stays 0, so its new pictures are reported through
 * the source's updated flag instead.
 */
#include "game/scene/draw/adv_image_player.h"

#include <algorithm>
#include <cmath>

#include "game/dataspec/adv_scene_specs.h"
#include "game/player/adv_player.h"
#include "game/scene/draw/adv_image_source.h"

namespace brisk::game {

namespace {

// Frame numbers are taken modulo the frame count; an empty source shows its frame 0.
int32_t wrapFrame(int32_t frame, int32_t count) {
  if (count <= 0) return 0;
  const int32_t wrapped = frame % count;
  // The remainder takes the sign of the dividend: frame -1 of 4 gives -1, which becomes 3.
  return wrapped < 0 ? wrapped + count : wrapped;
}

}  // namespace

AdvImagePlayer::AdvImagePlayer(AdvImageSource* source) : source_(source) {
  if (source && source->animation()) frameRate_ = source->animation()->anim_fps;
}

AdvImagePlayer::~AdvImagePlayer() = default;

zvkTextureData* AdvImagePlayer::getTexture() { return source_ ? source_->getTexture(currentFrame_) : nullptr; }

// shownFrame_ starts at -1 and currentFrame_ at 0, so the first still counts as new before any
// acknowledgement.
bool AdvImagePlayer::hasNewFrame() {
  if (isMovie()) return source_->isTextureUpdated();
  return currentFrame_ != shownFrame_;
}

int32_t AdvImagePlayer::acknowledgeFrame() {
  if (isMovie()) source_->clearTextureUpdated();
  shownFrame_ = currentFrame_;
  return shownFrame_;
}

bool AdvImagePlayer::isMovie() const { return source_ && source_->isMovie(); }

bool AdvImagePlayer::isFrameReady() const { return isMovie() ? source_->hasFrameArrived() : true; }

bool AdvImagePlayer::isDone() { return source_ ? source_->isMovieDone() : true; }

void AdvImagePlayer::setFrameOrder(std::vector<int32_t> order) {
  // One pass is set explicitly, because 0 would let the animation's loop flag make the order
  // endless.
  repeat_ = 1;
  pingPong_ = false;
  elapsed_ = 0.0f;
  finished_ = false;
  order_ = std::move(order);
}

void AdvImagePlayer::setRepeat(int32_t repeat, bool pingPong) {
  repeat_ = repeat;
  pingPong_ = pingPong;
  elapsed_ = 0.0f;
  finished_ = false;
  // advance() prefers a non-empty order, so a leftover one would hide the new repeat mode.
  order_.clear();
}

std::vector<int32_t> AdvImagePlayer::makeReverseOrder() const {
  const int32_t count = source_ ? source_->getFrameCount() : 0;
  std::vector<int32_t> order;
  for (int32_t frame = count - 1; frame >= 0; --frame) {
    advLog(200, "%d", frame);
    order.push_back(frame);
  }
  return order;
}

void AdvImagePlayer::stop() {
  // Without this flag the next advance() would see a clip that is not playing and start it again.
  finished_ = true;
  if (isMovie()) source_->stopMovie();
}

void AdvImagePlayer::advance(float delta) {
  if (!source_) return;
  if (!finished_) {
    if (isMovie() && source_->movieState() != AdvImageSource::kMoviePlaying) source_->playMovie();
    elapsed_ += delta;
  }
  const int32_t count = source_->getFrameCount();
  const bool animated = source_->animation() != nullptr;
  if (!order_.empty()) {
    const int32_t length = static_cast<int32_t>(order_.size());
    int32_t position = 0;
    if (animated && length > 1) {
      position = indexFromTime(length);
    } else {
      // An order with one entry, or a source without an animation, has nothing to time: its first
      // entry shows and playback ends at once.
      finished_ = true;
    }
    currentFrame_ = wrapFrame(order_[position], count);
  } else {
    currentFrame_ = animated && count > 1 ? indexFromTime(count) : 0;
  }
  source_->resetDoneCache();
}

// Needs n above 0 and a source with an animation, which advance() checks first. At 30 frames a
// second and speed 1, 0.5 seconds give step 15; an endless run over 4 frames shows 15 % 4 = 3.
int32_t AdvImagePlayer::indexFromTime(int32_t n) {
  // A time, rate or speed that is negative or not finite counts as the start; the product is kept far
  // below the 64-bit limit so that the pass arithmetic cannot overflow.
  const double product = static_cast<double>(frameRate_) * speed_ * elapsed_;
  int64_t a = frameRate_ > 0.0f && product > 0.0 ? static_cast<int64_t>(std::min(std::trunc(product), 1e15)) : 0;
  const bool endless = repeat_ == -1 || (repeat_ == 0 && source_->animation()->anim_loop);
  const int64_t period = pingPong_ ? 2 * int64_t(n) : int64_t(n);
  if (!endless) {
    const int64_t total = period * std::max<int64_t>(repeat_, 1);
    // One pass of 4 frames has total 4: step 4 is held at 3 but does not finish yet, step 5 does.
    if (total < a) finished_ = true;
    a = std::min(a, total - 1);
  }
  a %= period;
  // The way back mirrors the index and shows the end frame twice: for n = 4, steps 0 to 7 give 0 1
  // 2 3 3 2 1 0.
  if (pingPong_ && a >= n) a = n - (a % n) - 1;
  return static_cast<int32_t>(a);
}

}  // namespace brisk::game
