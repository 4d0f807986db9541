/*
 * Supplies textures either from a list of asynchronously loaded stills or from a movie clip that
 * delivers decoded pixels; nearly every query branches on clip_ first. Stills are polled without
 * waiting and their textures cached once loaded. Movie pixels arrive in onMovieFrame(), which
 * uploads them, or keeps the latest frame until createMovieTexture() has made the texture. The
 * updated flag set there tells the image player that there is a new picture to draw.
 */
#include "game/scene/draw/adv_image_source.h"

#include <algorithm>
#include <cstring>

#include "game/dataspec/adv_scene_specs.h"
#include "game/scene/draw/adv_draw_state.h"
#include "game/menus/textureinfo.h"
#include "game/player/adv_player.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"
#include "zu/tov/tov.h"

namespace brisk::game {

namespace {

constexpr int32_t kMinStillSize = 8;
constexpr int32_t kMaxStillSize = 8192;

}  // namespace

// textures_ gets the length of resources_, so one bounds check covers both. resources_ must stay
// declared before textures_, since its size is read during initialisation.
AdvImageSource::AdvImageSource(std::shared_ptr<const AdvSpriteParams> animation, std::vector<tovHandleData*> textures)
    : animation_(std::move(animation)), resources_(std::move(textures)), textures_(resources_.size(), nullptr) {}

AdvImageSource::AdvImageSource(mk::movie::IMovieClip* clip, bool heading) : clip_(clip) {
  if (!clip_) return;
  clip_->setAutoRestart(false);
  // The listener is registered before play(), so the first decoded frame cannot be missed.
  clip_->setFrameListener(this);
  if (heading) {
    // The clip is played directly and movieState_ stays kMovieNew; with kMoviePlaying set here, a
    // later playMovie() would return without restarting the paused clip.
    clip_->play();
    heading_ = true;
    headingWait_ = 0;
  } else {
    clip_->pause();
  }
}

AdvImageSource::~AdvImageSource() {
  if (clip_) {
    // The listener goes first, so that no frame reaches this object while the clip stops and the
    // members are torn down.
    clip_->setFrameListener(nullptr);
    clip_->stop();
    if (mk::movie::MovieManager* manager = mk::movie::MovieManager::getInstance()) manager->release(clip_);
  }
  pendingPixels_.clear();
  movieTexture_.reset();
  for (tovHandleData* handle : resources_) {
    if (handle) tovReleaseReference(handle);
  }
}

// ---- frames and sizes

zvkTextureData* AdvImageSource::getTexture(int32_t index) {
  if (clip_) return movieTexture_.get();
  if (index < 0 || index >= static_cast<int32_t>(resources_.size())) return nullptr;
  tovHandleData* handle = resources_[index];
  // The zero timeout makes this a poll. A handle that is not loaded yet leaves the entry null, and
  // the next call tries again.
  if (!textures_[index] && handle && tovWaitResource(handle, 0) == tovSUCCESS) textures_[index] = TextureInfo::getInternalTexture(handle);
  return textures_[index];
}

int32_t AdvImageSource::getWidth() {
  if (clip_) return static_cast<int32_t>(clip_->getWidth());
  // The getTexture(0) call doubles as the loaded test, so the size property is read only from a
  // loaded resource. The first still speaks for all frames.
  if (resources_.empty() || !getTexture(0)) return kMinStillSize;
  return static_cast<int32_t>(std::clamp<int64_t>(TextureInfo::integerProperty(resources_[0], ".textureWidth"), kMinStillSize, kMaxStillSize));
}

int32_t AdvImageSource::getHeight() {
  if (clip_) return static_cast<int32_t>(clip_->getHeight());
  if (resources_.empty() || !getTexture(0)) return kMinStillSize;
  return static_cast<int32_t>(std::clamp<int64_t>(TextureInfo::integerProperty(resources_[0], ".textureHeight"), kMinStillSize, kMaxStillSize));
}

// ---- loading

bool AdvImageSource::isLoading() {
  if (clip_) return clip_->getLoadState() != 0;
  for (tovHandleData* handle : resources_) {
    if (handle && tovWaitResource(handle, 0) == tovERROR_NOT_READY) return true;
  }
  return false;
}

bool AdvImageSource::isReady() {
  if (clip_) {
    // This counts calls, not time: while no frame arrives, queries 1 to 100 answer false and the
    // 101st goes on to the size check. The first frame clears heading_ and ends the wait early.
    if (heading_ && headingWait_ < kHeadingWaitLimit) {
      ++headingWait_;
      return false;
    }
    return getWidth() >= 1 && getHeight() >= 1;
  }
  for (tovHandleData* handle : resources_) {
    if (!handle || tovWaitResource(handle, 0) != tovSUCCESS) return false;
  }
  return true;
}

bool AdvImageSource::hasFailed() {
  if (clip_) return clip_->getLoadState() == 2;
  for (tovHandleData* handle : resources_) {
    if (!handle) return true;
    const tovStatus status = tovWaitResource(handle, 0);
    // Not ready means still loading, so only other statuses count as failure.
    if (status != tovSUCCESS && status != tovERROR_NOT_READY) return true;
  }
  return false;
}

// ---- the movie

bool AdvImageSource::isMovieDone() {
  // A clip that was never started is still asked; only a stopped one is done without asking.
  if (!clip_ || movieState_ == kMovieStopped) return true;
  if (!doneCached_) {
    done_ = clip_->isDone();
    doneCached_ = true;
  }
  return done_;
}

void AdvImageSource::playMovie() {
  if (!clip_ || movieState_ == kMoviePlaying) return;
  clip_->play();
  movieState_ = kMoviePlaying;
}

void AdvImageSource::stopMovie() {
  if (!clip_ || movieState_ == kMovieStopped) return;
  clip_->stop();
  movieState_ = kMovieStopped;
}

void AdvImageSource::createMovieTexture(AdvPlayer& player) {
  if (!clip_ || movieTexture_) return;
  const int32_t width = getWidth();
  const int32_t height = getHeight();
  if (width <= 0 || height <= 0) {
    advLog(400, "FAILED TO CREATE MOVIE TEXTURE!");
    return;
  }
  zvkCreateTextureArgs args{};
  args.code = 1802;
  args.desc.code = 5400;
  args.desc.format = zvkFormat::R8G8B8A8_UNORM;
  args.desc.extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  args.name = "MovieTexture";
  zvkTextureData* texture = nullptr;
  if (zvkCreateTexture(tovGetDrawHandle(AdvPlayer::engineInstance()), &args, &texture) != zvkSUCCESS) texture = nullptr;
  // A failed creation leaves this empty, so a later call tries again.
  movieTexture_ = zvk::UniqueTexture(texture);
  if (!texture) return;
  // The clear is recorded ahead of the upload below; in the other order it could wipe the kept
  // frame.
  player.recordCommands("MovieTexture Initialize", [texture](zvkCommandBufferData* commandBuffer) {
    zvkCmdClearTextureArgs clear{};
    clear.code = zvkCMD_CLEAR_TEXTURE_ARGS_CODE;
    clear.texture = texture;
    clear.range = {0, 65535, 0, 32767};
    zvkCmdClearTexture(commandBuffer, &clear);
    advgpu::forgetContents(texture);
  });
  if (!pendingPixels_.empty()) {
    upload(pendingPixels_.data(), pendingWidth_, pendingHeight_);
    pendingPixels_.clear();
    // The buffer is not needed once the texture exists, and one 1920 by 1080 frame holds 8,294,400
    // bytes.
    pendingPixels_.shrink_to_fit();
  }
  // Set even when no frame was kept, so that the player also reports the freshly cleared texture.
  textureUpdated_ = true;
}

void AdvImageSource::onMovieFrame(int32_t kind, const uint8_t* pixels, int32_t width, int32_t height) {
  // The arrival is noted and the heading ended before the pixels are checked, so a refused frame
  // also pauses the clip and makes the player's isFrameReady() true.
  frameArrived_ = true;
  if (heading_) {
    if (clip_) clip_->pause();
    heading_ = false;
    advLog(200, "ready movie heading");
  }
  if (kind != 1 && kind != 2) {
    advLog(400, "非対応のピクセルフォーマットです");
    return;
  }
  if (!pixels || width <= 0 || height <= 0) return;
  ++framesReceived_;
  if (!movieTexture_) {
    // The copy replaces any frame kept earlier, so only the newest survives. The updated flag
    // stays untouched, as there is no texture to draw yet.
    pendingPixels_.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    pendingWidth_ = width;
    pendingHeight_ = height;
    return;
  }
  upload(pixels, width, height);
  textureUpdated_ = true;
}

// Expects an existing movieTexture_ and tightly packed rows of four bytes a pixel. The sizes are
// widened before multiplying, so the product is not formed in 32-bit int.
void AdvImageSource::upload(const uint8_t* pixels, int32_t width, int32_t height) {
  const zvkTextureSubresource subresource{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  advgpu::forgetContents(movieTexture_.get());
  zvkUpdateTexture(movieTexture_.get(), &subresource, &origin, &extent,
                   static_cast<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4), pixels);
}

}  // namespace brisk::game
