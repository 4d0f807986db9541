#pragma once

#include <cstdint>
#include <memory>

#include "mkmedia/moviedata.h"
#include "nutmeg/nmlog.h"

namespace mk::movie {
class IMovieClip;
}
namespace mk::sound {
class ISoundResourceProvider;
}

namespace brisk::fw {

// The picture a movie's frames are uploaded into, shared by the player and the GUI's draws.
class MovieFrameTexture : public nutmeg::NmRefCountedAttr {
public:
  MovieFrameTexture(uint16_t width, uint16_t height) : width_(width), height_(height) {}
  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }

private:
  uint16_t width_;
  uint16_t height_;
};

// The part of the frame texture the movie's picture is cut from, for the target's aspect ratio.
struct MovieCropRect {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
  int32_t width = 0;
  int32_t height = 0;
};

// The framework's movie player, one per process. Creating it brings the media library up: the
// sound manager (with the given default resource provider) and the movie manager; releasing it
// takes them down again, the movie manager first. The menu layer opens, plays and draws clips
// through it.
class MoviePlayer {
public:
  // Creates the player once; nothing when it exists.
  static void createInstance(std::shared_ptr<mk::sound::ISoundResourceProvider> provider);
  static MoviePlayer* getInstance();
  static void releaseInstance();

  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // While a frame texture is held, or while playing a clip that has not finished.
  bool isPlaying() const;

  // The screen size the movie is shown at (640 x 480 until the first resize).
  void setTargetSize(int32_t width, int32_t height);
  int32_t targetWidth() const { return targetWidth_; }
  int32_t targetHeight() const { return targetHeight_; }
  // Recomputes the crop rectangle from the frame texture and the target size (nothing without a
  // frame texture).
  void updateCropRect();
  const MovieCropRect& cropRect() const { return crop_; }

  mk::movie::IMovieClip* clip() const { return clip_; }
  bool playingFlag() const { return playing_; }
  void setPlayingFlag(bool on) { playing_ = on; }
  MovieFrameTexture* frameTexture() const { return frameTexture_.get(); }
  void setFrameTexture(MovieFrameTexture* texture) { frameTexture_.assign(texture); }

  // The menu layer's quality level for movies (the main frame's memory level or its override).
  int32_t qualityLevel() const { return menuValues_[0]; }
  void setQualityLevel(int32_t level) { menuValues_[0] = level; }

private:
  explicit MoviePlayer(std::shared_ptr<mk::sound::ISoundResourceProvider> provider);
  ~MoviePlayer();
  friend struct std::default_delete<MoviePlayer>;

  mk::movie::IMovieClip* clip_ = nullptr;
  nutmeg::NmRefCounted<MovieFrameTexture> frameTexture_;
  nutmeg::NmRefCounted<MovieFrameTexture> secondTexture_;
  MovieCropRect crop_;
  int32_t targetWidth_ = 640;
  int32_t targetHeight_ = 480;
  bool playing_ = false;
  int32_t menuValues_[3] = {0, 0, 0};
};

// How the movie library reads movie and companion sound files: through the framework's file layer.
// A file that failed to open reads as empty.
const mk::movie::MovieDataCallbacks& movieDataCallbacks();

}  // namespace brisk::fw
