#include "brisk/fw/movie/movieplayer.h"

#include <climits>
#include <cstdint>

#include "brisk/fw/util/fileutil.h"
#include "mkmedia/moviemanager.h"
#include "mkmedia/soundmanager.h"

namespace brisk::fw {

namespace {

using util::FileUtil;

std::unique_ptr<MoviePlayer>& instanceSlot() {
  static std::unique_ptr<MoviePlayer> player;
  return player;
}

// A file handle travels to the movie library as handle + 1: a failed open is then null, the
// library's "no file", and handle 0 stays usable.
void* tokenOf(int handle) { return handle < 0 ? nullptr : reinterpret_cast<void*>(intptr_t(handle) + 1); }
int handleOf(void* token) { return token ? int(reinterpret_cast<intptr_t>(token) - 1) : -1; }

size_t readMovieData(void* buffer, size_t size, size_t count, void* token) {
  const int handle = handleOf(token);
  if (handle < 0 || size == 0 || count == 0) return 0;
  const size_t wanted = count > size_t(INT_MAX) / size ? size_t(INT_MAX) : size * count;
  const int read = FileUtil::read(handle, buffer, int(wanted));
  return read < 0 ? 0 : size_t(read);
}

int seekMovieData(void* token, long offset, int origin) {
  const int handle = handleOf(token);
  if (handle < 0) return 0;
  return FileUtil::seek(handle, offset, origin) < 0 ? -1 : 0;
}

void* openMovieData(const char* path, const char* /*mode: always read*/) {
  return tokenOf(FileUtil::open(path, 0, FileUtil::defaultFileMode()));
}

int closeMovieData(void* token) {
  const int handle = handleOf(token);
  if (handle >= 0) FileUtil::close(handle);
  return 0;
}

long tellMovieData(void* token) {
  const int handle = handleOf(token);
  if (handle < 0) return 0;
  return long(FileUtil::seek(handle, 0, 1));
}

const mk::movie::MovieDataCallbacks kMovieDataCallbacks = {readMovieData, seekMovieData, openMovieData,
                                                           closeMovieData, tellMovieData};

}  // namespace

const mk::movie::MovieDataCallbacks& movieDataCallbacks() { return kMovieDataCallbacks; }

void MoviePlayer::createInstance(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) {
  if (!instanceSlot()) instanceSlot().reset(new MoviePlayer(std::move(provider)));
}

MoviePlayer* MoviePlayer::getInstance() { return instanceSlot().get(); }

void MoviePlayer::releaseInstance() { instanceSlot().reset(); }

MoviePlayer::MoviePlayer(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) {
  mk::sound::SoundManager::createInstance(std::move(provider), -1);
  mk::movie::MovieManager::createInstance();
  if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance())
    sound->setCategoryVolume(mk::sound::kSoundCategory3, 0.5f);
}

MoviePlayer::~MoviePlayer() {
  mk::movie::MovieManager::releaseInstance();
  mk::sound::SoundManager::releaseInstance();
  frameTexture_.release();
  secondTexture_.release();
}

bool MoviePlayer::isPlaying() const {
  if (frameTexture_.get()) return true;
  return playing_ && clip_ && !clip_->isDone();
}

void MoviePlayer::setTargetSize(int32_t width, int32_t height) {
  targetWidth_ = width;
  targetHeight_ = height;
}

void MoviePlayer::updateCropRect() {
  const MovieFrameTexture* texture = frameTexture_.get();
  // A minimised window reports 0 x 0: the last rectangle stays.
  if (!texture || targetWidth_ <= 0 || targetHeight_ <= 0) return;
  const float w = texture->width(), h = texture->height();
  const float ratio = float(targetWidth_) / float(targetHeight_);
  float width, height;
  if (h < w) {
    width = h * ratio;
    height = h;
    if (width > w) {
      height *= w / width;
      width = w;
    }
  } else {
    width = w;
    height = w / ratio;
    if (height > h) {
      width *= h / height;
      height = h;
    }
  }
  crop_ = {0.0f, width, 0.0f, height, int32_t(width), int32_t(height)};
}

}  // namespace brisk::fw
