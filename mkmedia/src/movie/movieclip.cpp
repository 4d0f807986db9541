/*
 * Plays one movie clip: it opens the decoder and an optional companion sound, copies decoded
 * frames into a pixel buffer and passes them on to a texture and a listener. Playback requests are
 * posted to the manager under the clip's index, and the task methods carry them out later, storing
 * what the cached getters answer. update prepares the buffer, posts the decoder's step and calls
 * upload once enough frames are ready. taskTransfer brings in the pixels that upload hands on, and
 * the two share frameData_ under one lock.
 */
#include "mkmedia/src/movie/movieclip.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "mkmedia/src/sound/soundobjectbase.h"
#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/src/theoraplayer/theoraaudiointerface.h"
#include "mkmedia/src/theoraplayer/theorabuffer.h"
#include "mkmedia/src/theoraplayer/theoravideoclip.h"
#include "mkmedia/src/theoraplayer/theoravideomanager.h"
#include "mkmedia/src/movie/moviegl.h"
#include "mkmedia/src/movie/moviemanagerimpl.h"
#include "mkmedia/src/movie/player/moviedatasource.h"

namespace mk::movie {

namespace {

constexpr unsigned kGlTexture2d = 0x0DE1;
constexpr unsigned kGlUnpackAlignment = 0x0CF5;
constexpr unsigned kGlRgba = 0x1908;
constexpr unsigned kGlRgb = 0x1907;
constexpr unsigned kGlUnsignedByte = 0x1401;
constexpr unsigned kGlTextureMinFilter = 0x2801;
constexpr unsigned kGlTextureMagFilter = 0x2800;
constexpr int kGlLinear = 0x2601;

// The library-wide frame lock shared by transfer and upload.
std::atomic<int> gFrameLock{1};  // 1 = free

// exchange stores 0 and returns the old value, so just the caller that read 1 owns the lock; the
// others retry after a millisecond. It is not recursive: taking it again on the same thread would
// wait forever.
void lockFrame() {
  while (gFrameLock.exchange(0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void unlockFrame() { gFrameLock.store(1); }

// Gives the smallest power of two not below v: 640 becomes 1024 and 512 stays 512. Zero and
// negative sizes give 1, and the loop stops at 1 << 30 so that p cannot overflow.
int nextPowerOfTwo(int v) {
  int p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// 3 x 3 weighted sum (1 2 1 / 2 4 2 / 1 2 1, sixteenths) of each byte of each pixel; neighbours
// outside the picture are left out.
void smoothInto(uint8_t* out, const uint8_t* in, int width, int height, int bytes) {
  // The weights add up to 16, so a sum is at most 16 x 255 = 4080 and the result fits a byte. in
  // and out must be separate buffers, because later pixels still read the unsmoothed neighbours.
  static constexpr int kWeights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < bytes; ++c) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          const int yy = y + dy;
          if (yy < 0 || yy >= height) continue;
          for (int dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx;
            if (xx < 0 || xx >= width) continue;
            sum += kWeights[dy + 1][dx + 1] * in[(size_t(yy) * size_t(width) + size_t(xx)) * size_t(bytes) + size_t(c)];
          }
        }
        out[(size_t(y) * size_t(width) + size_t(x)) * size_t(bytes) + size_t(c)] = uint8_t(sum / 16);
      }
    }
  }
}

}  // namespace

// ---- companion sound provider ----

MovieClip::KwdProvider::KwdProvider(const std::string& path, const MovieDataCallbacks& cb) {
  if (!cb.open) return;
  void* handle = cb.open(path.c_str(), "rb");
  if (!handle) return;
  cb.seek(handle, 0, SEEK_END);
  const long size = cb.tell(handle);
  if (size > 0 && size < long(INT32_MAX)) {
    cb.seek(handle, 0, SEEK_SET);
    data_.resize(size_t(size));
    size_t got = 0;
    while (got < data_.size()) {
      // An element size of 1 makes the result a byte count, and a short read goes on from got.
      // Data that ends early is dropped whole, so getSize answers -1 instead of offering a
      // truncated sound.
      const size_t n = cb.read(data_.data() + got, 1, data_.size() - got, handle);
      if (n == 0) break;
      got += n;
    }
    loaded_ = got == data_.size();
    if (!loaded_) data_.clear();
  }
  cb.close(handle);
}

int MovieClip::KwdProvider::getSize(const mk::sound::SoundResourceId&) { return loaded_ ? int(data_.size()) : -1; }

int MovieClip::KwdProvider::readData(const mk::sound::SoundResourceId&, int offset, unsigned char* buffer, int size) {
  // The size is compared with what is left after offset, which cannot overflow as offset + size
  // could. Of 100 bytes, a read of 20 at offset 90 gives -1, not the 10 that remain.
  if (!loaded_ || offset < 0 || size < 0 || size_t(offset) > data_.size() || size_t(size) > data_.size() - size_t(offset)) {
    return -1;
  }
  std::memcpy(buffer, data_.data() + offset, size_t(size));
  return size;
}

// ---- clip ----

MovieClip::MovieClip(MovieManagerImpl* manager, int index, const LoadMovieOption& option,
                     std::shared_ptr<MovieDataCallbacks> callbacks)
    : cachedQueueSize_(option.frameCount != 0 ? option.frameCount : -1),
      manager_(manager),
      index_(index),
      callbacks_(std::move(callbacks)),
      option_(option) {}

// The texture is deleted through the GL table, so a clip that has one must be destroyed where its
// GL context is current. decoder_ came from the video manager and is not released here.
MovieClip::~MovieClip() {
  if (sound_) sound_->stop(0.0f);
  const MovieGlFunctions* gl = movieGlFunctions();
  if (glTexture_ && textureName_ > 0 && gl) {
    const unsigned name = unsigned(textureName_);
    gl->deleteTextures(1, &name);
  }
  mk::theora::freePictureBuffer(frameData_);
  frameData_ = nullptr;
}

void MovieClip::setStoredFlag(int bit, bool on) {
  if (bit >= 0 && bit < 3) storedFlags_[bit] = on;
}

bool MovieClip::loadedDecoder() const { return decoder_ && decoder_->isLoaded(); }

void MovieClip::post(int command, float argument) { manager_->postTaskFloat(command, index_, argument); }

void MovieClip::postInt(int command, int argument) { manager_->postTask(command, index_, uint32_t(argument)); }

void MovieClip::taskLoad() {
  auto source = MovieDataSource::createMovieDataSource(option_, callbacks_);
  const int mode = rgbx_ ? 2 : bgrx_ ? 5 : 1;
  mk::theora::TheoraVideoManager* video = manager_->videoManager();
  if (source && video) {
    decoder_ = video->createVideoClip(std::move(source), mode, cachedQueueSize_);
    if (decoder_ && decoder_->refusedPicture()) {
      // A picture too large for the frame buffers: no decoder clip.
      video->destroyVideoClip(decoder_);
      decoder_ = nullptr;
    }
  }
  // A source that cannot be made, a missing video manager and a refused picture all end in load
  // state 2. The companion sound is still set up, since it does not depend on the decoder.
  if (!decoder_) loadState_ = 2;
  if (!option_.soundPath.empty() && callbacks_) {
    provider_ = std::make_shared<KwdProvider>(option_.soundPath, *callbacks_);
    if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance()) {
      sound_ = sound->create(provider_, mk::sound::kSoundCategory3);
    }
  }
}

// Called by update for as long as textureName_ is 0. Each early return leaves it at 0, so a
// missing size, a failed allocation or a failed genTextures is tried again; a texture name or -1
// ends the retries.
void MovieClip::prepareBuffer() {
  frameWidth_ = decoder_->getWidth();
  frameHeight_ = decoder_->getHeight();
  if (frameWidth_ <= 0 || frameHeight_ <= 0) return;
  videoWidth_ = float(frameWidth_);
  videoHeight_ = float(frameHeight_);
  // A 640 x 360 video gets a 1024 x 512 texture, of which the picture fills 0.625 by 0.703125.
  textureWidth_ = nextPowerOfTwo(frameWidth_);
  textureHeight_ = nextPowerOfTwo(frameHeight_);
  if (smallVideoRule_ && videoWidth_ <= 512.1f) exactSize_ = false;
  if (exactSize_ && permitExactSize_) {
    textureWidth_ = frameWidth_;
    textureHeight_ = frameHeight_;
    mk::sound::debug::print("****** use EGLImage same size texture");
  }
  // The product is formed in 64 bits, as large sides could exceed an int. 1024 x 512 at 3 bytes is
  // 1572864.
  const int64_t bytes = int64_t(textureWidth_) * textureHeight_ * (pixelBytes4() ? 4 : 3);
  uint8_t* buffer = frameData_ ? frameData_ : mk::theora::allocatePictureBuffer(bytes, "MovieClip", 0);
  if (!buffer) return;
  frameData_ = buffer;
  pictureLeft_ = float(decoder_->getSubFrameOffsetX());
  // The top is the larger y value: offset 8 and height 360 give a top of 368 and a bottom of 8.
  pictureTop_ = float(decoder_->getSubFrameOffsetY() + decoder_->getSubFrameHeight());
  pictureRight_ = float(decoder_->getSubFrameOffsetX() + decoder_->getSubFrameWidth());
  pictureBottom_ = float(decoder_->getSubFrameOffsetY());
  const MovieGlFunctions* gl = movieGlFunctions();
  if (glTexture_ && gl) {
    unsigned name = 0;
    gl->genTextures(1, &name);
    if (name == 0) return;  // tried again at the next update
    gl->bindTexture(kGlTexture2d, name);
    if (rgbx_) {
      gl->pixelStorei(kGlUnpackAlignment, 4);
      gl->texImage2D(kGlTexture2d, 0, int(kGlRgba), textureWidth_, textureHeight_, 0, kGlRgba, kGlUnsignedByte, frameData_);
    } else if (!bgrx_) {
      gl->pixelStorei(kGlUnpackAlignment, 2);
      gl->texImage2D(kGlTexture2d, 0, int(kGlRgb), textureWidth_, textureHeight_, 0, kGlRgb, kGlUnsignedByte, frameData_);
    }
    // Level 0 alone is supplied, while OpenGL's default minifying filter expects mipmaps; without
    // a plain filter the texture would be incomplete.
    gl->texParameteri(kGlTexture2d, kGlTextureMinFilter, kGlLinear);
    gl->texParameteri(kGlTexture2d, kGlTextureMagFilter, kGlLinear);
    gl->bindTexture(kGlTexture2d, 0);
    textureName_ = int(name);
  } else {
    textureName_ = -1;
  }
  const float uvRight = videoWidth_ / float(textureWidth_);
  const float uvBottom = videoHeight_ / float(textureHeight_);
  mk::sound::debug::print(
      "****** videoWidth:%f videoHeight:%f powW:%d powH:%d uvLeft:%f uvRight:%f uvTop:%f uvBottom:%f",
      double(videoWidth_), double(videoHeight_), textureWidth_, textureHeight_, 0.0, double(uvRight), 0.0,
      double(uvBottom));
  mk::sound::debug::print("****** videoPicWidth:%f videoPicHeight:%f videoPicX:%f videoPicY:%f",
                          double(decoder_->getSubFrameWidth()), double(decoder_->getSubFrameHeight()),
                          double(decoder_->getSubFrameOffsetX()), double(decoder_->getSubFrameOffsetY()));
}

void MovieClip::update(float seconds) {
  if (!decoder_) return;
  if (textureName_ == 0) prepareBuffer();
  if (decoder_->isDone() && decoder_->getTimer()->isPaused()) return;
  post(TASK_UPDATE_MOVIE, seconds);
  if (!presenting_) {
    // Silent until enough frames are queued (the duration in seconds is compared with the ratio).
    const int r = getReadyFrames();
    const int s = getFrameQueueSize();
    // With 16 frames wanted, 12 ready ones are below 12.8 and the clip waits, while 13 let it
    // start. A clip no longer than the ratio (0.6 seconds at 12 of 16) starts without waiting.
    // Once presenting_ is set, a later shortage no longer holds back the upload.
    const float ratio = s != 0 ? 0.8f * float(r) / float(s) : 0.0f;
    if (decoder_->getDuration() > ratio && float(r) < 0.8f * float(s)) return;
    presenting_ = true;
  }
  upload();
}

void MovieClip::taskUpdate(float seconds) {
  if (!decoder_) return;
  decoder_->update(seconds);
  if (!sound_ || !sound_->getBase()) return;
  const float s = sound_->getBase()->playSeconds();
  const float fps = decoder_->getFps();
  // The companion sound leads: frame 60 at 30 fps is 2.0 seconds, so sound at 2.4 passes the 2.3
  // limit and the decoder is sent to 2.4. A picture ahead of the sound is left alone.
  const float m = fps > 0.001f && displayedFrame_ >= 0 ? float(displayedFrame_) / fps : 0.0f;
  // One adjustment at a time: until a picture from the new position has been transferred, the
  // shown frame is still the one from before the seek.
  if (s > m + 0.3f && !noFrame_ && syncTarget_ < 0) {
    mk::sound::debug::print("[%.3f] sound: %.3f movie %.3f adjust\n", double(s - m), double(s), double(m));
    decoder_->setSeekRequest(s);
    // Each seek request in this code is followed by clearEndOfFile. Keep the pair together, as a
    // clip that had reached its end would otherwise still carry the mark after the seek.
    decoder_->clearEndOfFile();
    syncTarget_ = s;
  }
}

void MovieClip::taskTransfer() {
  if (!decoder_) return;
  mk::theora::TheoraVideoFrame* frame = decoder_->getNextFrame();
  if (!frame) {
    noFrame_ = true;
    return;
  }
  noFrame_ = false;
  // The adjustment counts as done when the seek request has been taken (it then reads below 0) and
  // the frame is at most 0.5 seconds before the target: for 10.0, a frame at 9.5 or later.
  if (syncTarget_ >= 0 && decoder_->getSeekRequest() < 0 && frame->timeToDisplay >= syncTarget_ - 0.5f) {
    syncTarget_ = -1.0f;
  }
  lockFrame();
  if (frameData_ && frame->buffer && frame->frameNumber != lastTransferred_) {
    lastTransferred_ = frame->frameNumber;
    displayedFrame_ = frame->frameNumber;
    const int bytes = pixelBytes4() ? 4 : 3;
    // Rows are packed at the video width, not the texture width: 640 x 360 at 3 bytes fills the
    // first 691200 bytes of the buffer. A smaller frame buffer is not read, as the copy would run
    // past its end.
    const int64_t size = int64_t(frameWidth_) * frameHeight_ * bytes;
    if (size <= frame->bufferSize) {
      if (smoothing_) {
        smoothInto(frameData_, frame->buffer, frameWidth_, frameHeight_, bytes);
      } else {
        std::memcpy(frameData_, frame->buffer, size_t(size));
      }
    }
  }
  unlockFrame();
}

void MovieClip::upload() {
  const MovieGlFunctions* gl = glTexture_ && textureName_ > 0 ? movieGlFunctions() : nullptr;
  if (gl) gl->flush();
  lockFrame();
  if (displayedFrame_ != lastUploaded_) {
    lastUploaded_ = displayedFrame_;
    // The listener runs with the frame lock held, so no transfer of any clip can change pixels
    // meanwhile. It gets the clip's own buffer, which a later transfer overwrites, so a listener
    // that keeps the frame has to copy it.
    if (listener_) listener_->onFrame(rgbx_ ? 1 : bgrx_ ? 2 : 0, frameData_, frameWidth_, frameHeight_);
    if (gl) {
      gl->bindTexture(kGlTexture2d, unsigned(textureName_));
      if (!(exactSize_ && permitExactSize_)) {
        if (rgbx_) {
          gl->texSubImage2D(kGlTexture2d, 0, 0, 0, frameWidth_, frameHeight_, kGlRgba, kGlUnsignedByte, frameData_);
        } else if (!bgrx_) {
          gl->texSubImage2D(kGlTexture2d, 0, 0, 0, frameWidth_, frameHeight_, kGlRgb, kGlUnsignedByte, frameData_);
        }
      }
      gl->flush();
    }
  }
  unlockFrame();
}

bool MovieClip::isReady() {
  if (readyLatch_) return true;
  if (!decoder_) return false;
  mk::theora::TheoraVideoFrame* frame = decoder_->getNextFrame();
  // Asks for a decoded frame and an allocated pixel buffer, not for a finished copy. Once true,
  // the answer stays true even when the decoder has no frame at hand.
  if (frame && frameData_ && frame->buffer) readyLatch_ = true;
  return readyLatch_;
}

// ---- requests ----

float MovieClip::getAudioGain() {
  // The cached getters share this pattern: post the query, then answer the stored value. A get
  // right after setAudioGain(0.5) still returns the old gain, because both tasks are waiting in
  // the queue.
  post(TASK_GET_AUDIOGAIN);
  return cachedGain_;
}
void MovieClip::setAudioGain(float gain) { post(TASK_SET_AUDIOGAIN, gain); }
float MovieClip::getPlaybackSpeed() {
  post(TASK_GET_PLAYBACKSPEED);
  return cachedSpeed_;
}
void MovieClip::setPlaybackSpeed(float speed) { post(TASK_SET_PLAYBACKSPEED, speed); }
int MovieClip::getFrameQueueSize() {
  post(TASK_GET_FRAMEQUEUESIZE);
  return cachedQueueSize_;
}
void MovieClip::setFrameQueueSize(int frames) { postInt(TASK_SET_FRAMEQUEUESIZE, frames); }
float MovieClip::getProgressRate() {
  post(TASK_GET_PROGRESSRATE);
  return cachedProgress_;
}
int MovieClip::getReadyFrames() {
  post(TASK_GET_READYFRAMES);
  return cachedReady_;
}
int MovieClip::getFps() {
  post(TASK_GET_FPS);
  return cachedFps_;
}
void MovieClip::setAutoRestart(bool on) { postInt(TASK_SET_AUTORESTART, on ? 1 : 0); }
void MovieClip::switchPlayPause() { post(TASK_SWITCH_PRAY_PAUSE); }
void MovieClip::switchPlayStop() { post(TASK_SWITCH_PRAY_STOP); }
void MovieClip::play() { post(TASK_PLAY_MOVIE); }
void MovieClip::stop() { post(TASK_STOP_MOVIE); }
void MovieClip::pause() { post(TASK_PAUSE_MOVIE); }
void MovieClip::restart() { post(TASK_RESTART_MOVIE); }
bool MovieClip::isPaused() {
  post(TASK_GET_PAUSE);
  return cachedPaused_;
}
bool MovieClip::isDone() {
  post(TASK_GET_DONE);
  return cachedDone_;
}
void MovieClip::seek(float seconds) { post(TASK_SEEK_TIME, seconds); }

void MovieClip::closeAudio() {
  if (decoder_ && decoder_->getAudioInterface()) decoder_->getAudioInterface()->closeOutput();
}

bool MovieClip::openAudio() {
  // The answer is true without a decoder, but false for a decoder without an audio interface. Like
  // closeAudio, this acts at once instead of being queued.
  if (!decoder_) return true;
  if (mk::theora::TheoraAudioInterface* audio = decoder_->getAudioInterface()) return audio->openOutput();
  return false;
}

float MovieClip::getDuration() { return decoder_ ? decoder_->getDuration() : 0.0f; }

float MovieClip::getAudioTime() { return loadedDecoder() ? decoder_->getTimer()->getTime() : 0.0f; }

// ---- task bodies ----

void MovieClip::taskPopFrame() {
  if (loadedDecoder()) decoder_->dropFrontFrame();
}
void MovieClip::taskGetReadyFrames() { cachedReady_ = decoder_ ? decoder_->getNumReadyFrames() : -2; }
void MovieClip::taskGetProgressRate() {
  // A duration of 0 or less gives 0 and avoids the division; 30 of 120 seconds gives 0.25.
  cachedProgress_ = loadedDecoder() && decoder_->getDuration() > 0
                        ? decoder_->getTimer()->getTime() / decoder_->getDuration()
                        : 0.0f;
}
void MovieClip::taskGetPlaybackSpeed() { cachedSpeed_ = decoder_ ? decoder_->getTimer()->getSpeed() : 0.0f; }
void MovieClip::taskSetPlaybackSpeed(float speed) {
  if (decoder_) decoder_->getTimer()->setSpeed(speed);
  cachedSpeed_ = speed;
}
void MovieClip::taskGetAudioGain() { cachedGain_ = decoder_ ? decoder_->getAudioGain() : 0.0f; }
void MovieClip::taskSetAudioGain(float gain) {
  // The decoder gets the gain limited to 0 to 1, while cachedGain_ keeps the requested value until
  // the next query: 1.5 sets 1.0 and reads back as 1.5 until then.
  if (decoder_) decoder_->setAudioGain(std::clamp(gain, 0.0f, 1.0f));
  cachedGain_ = gain;
}
void MovieClip::taskGetFrameQueueSize() {
  // -1 stands for no decoder, 0 for one that is not loaded yet.
  cachedQueueSize_ = !decoder_ ? -1 : decoder_->isLoaded() ? decoder_->getNumPrecachedFrames() : 0;
}
void MovieClip::taskSetFrameQueueSize(int frames) {
  if (loadedDecoder() && frames != decoder_->getNumPrecachedFrames()) decoder_->setNumPrecachedFrames(frames);
  cachedQueueSize_ = frames;
}
void MovieClip::taskGetFps() { cachedFps_ = loadedDecoder() ? int(decoder_->getFps()) : 0; }
void MovieClip::taskSetAutoRestart(bool on) {
  cachedAutoRestart_ = on;
  if (decoder_) decoder_->setAutoRestart(on);
}
void MovieClip::taskSwitchPlayPause() {
  if (!loadedDecoder()) return;
  mk::theora::TheoraTimer* t = decoder_->getTimer();
  if (t->isPaused()) {
    t->play();
  } else {
    t->pause();
  }
}
void MovieClip::taskSwitchPlayStop() {
  if (!loadedDecoder()) return;
  mk::theora::TheoraTimer* t = decoder_->getTimer();
  if (t->isPaused()) {
    t->play();
  } else {
    t->pause();
    decoder_->setSeekRequest(0.0f);
    decoder_->clearEndOfFile();
  }
}
void MovieClip::taskPlay() {
  // The default info sets no flags: the sound does not loop, and after its end or a stop it waits
  // for the next play.
  if (sound_) sound_->play(mk::sound::SoundPlayInfo{});
  if (loadedDecoder()) decoder_->getTimer()->play();
}
void MovieClip::taskStop() {
  if (sound_) sound_->stop(0.0f);
  if (!loadedDecoder()) return;
  decoder_->getTimer()->pause();
  // Stopping also rewinds, so the next play starts from the beginning; taskPause keeps the
  // position.
  decoder_->setSeekRequest(0.0f);
  decoder_->clearEndOfFile();
}
void MovieClip::taskPause() {
  if (loadedDecoder()) decoder_->getTimer()->pause();
}
void MovieClip::taskRestart() {
  if (decoder_) decoder_->restart();
}
// Without a decoder the clip counts as paused, and in taskGetDone as done, so a host waiting for
// the end does not wait on a movie that failed to open. A decoder still loading is not paused.
void MovieClip::taskGetPause() { cachedPaused_ = !decoder_ ? true : decoder_->isLoaded() && decoder_->getTimer()->isPaused(); }
void MovieClip::taskGetDone() { cachedDone_ = !decoder_ || decoder_->isDone(); }
void MovieClip::taskSeek(float seconds) {
  if (!decoder_) return;
  decoder_->setSeekRequest(seconds);
  decoder_->clearEndOfFile();
}

}  // namespace mk::movie
