#include "brisk/fw/frame/mainframemedia.h"

#include "brisk/fw/frame/systemsounds.h"
#include "brisk/fw/movie/movieplayer.h"
#include "mkmedia/moviemanager.h"

namespace brisk::fw::frame {

namespace {

// Frames stay in the clip's pixel buffer as 4-byte R, G, B, pad pixels; the GUI uploads them.
constexpr int kMovieOutputMode = mk::movie::kMovieRgbx | mk::movie::kMovieDeviceFlag10 | mk::movie::kMovieNoTexture;
static_assert(kMovieOutputMode == 3073);

fw::MoviePlayer* player() { return fw::MoviePlayer::getInstance(); }

}  // namespace

void MediaMoviePlayer::create(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) {
  fw::MoviePlayer::createInstance(std::move(provider));
}

void MediaMoviePlayer::connectMovieManager() {
  mk::movie::MovieManager* movies = mk::movie::MovieManager::getInstance();
  if (!movies) return;
  movies->setDataCallbacks(&movieDataCallbacks());
  movies->setDefaultOutputMode(kMovieOutputMode);
}

void MediaMoviePlayer::setQualityLevel(int level) {
  if (fw::MoviePlayer* p = player()) p->setQualityLevel(level);
}

void MediaMoviePlayer::start(const std::string& path, const std::string& /*parameters*/) {
  fw::MovieOptions options;
  options.fitMode = 2;
  options.subtitles = 1;
  if (fw::MoviePlayer* p = player()) p->open(path, options);
}

void MediaMoviePlayer::advance(float frameTime) {
  if (fw::MoviePlayer* p = player()) p->update(frameTime);
}

void MediaMoviePlayer::draw() {
  if (fw::MoviePlayer* p = player()) p->draw();
}

void MediaMoviePlayer::playClip() {
  if (hasClip()) player()->clip()->play();
}

void MediaMoviePlayer::pauseClip() {
  if (hasClip()) player()->clip()->pause();
}

void MediaMoviePlayer::releaseClip() {
  if (fw::MoviePlayer* p = player()) p->releaseClip();
}

bool MediaMoviePlayer::hasClip() const { return player() && player()->clip(); }

bool MediaMoviePlayer::isPlaying() const { return player() && player()->isPlaying(); }

bool MediaMoviePlayer::playingFlag() const { return player() && player()->playingFlag(); }

void MediaMoviePlayer::setPlayingFlag(bool on) {
  if (fw::MoviePlayer* p = player()) p->setPlayingFlag(on);
}

bool MediaMoviePlayer::holdsFrameTexture() const { return player() && player()->frameTexture(); }

bool MediaMoviePlayer::clipDone() const { return !hasClip() || player()->clip()->isDone(); }

void MediaMoviePlayer::resize(int width, int height) {
  fw::MoviePlayer* p = player();
  if (!p) return;
  p->setTargetSize(width, height);
  p->updateCropRect();
}

void MediaMoviePlayer::destroy() { fw::MoviePlayer::releaseInstance(); }

void ShellSystemSounds::load(const std::string& dataRoot) { loadSystemSounds(dataRoot); }

void ShellSystemSounds::release() { releaseSystemSounds(); }

void ShellSystemSounds::feedStatistics(float frameTime, const float values[5]) {
  for (int i = 0; i < kStatisticsCount; ++i) statistics_[size_t(i)].add(frameTime, values[i]);
}

}  // namespace brisk::fw::frame
