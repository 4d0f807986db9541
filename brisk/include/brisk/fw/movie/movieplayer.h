#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/menu/menuapi.h"
#include "mkmedia/moviedata.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmtexture.h"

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

// How a movie is shown: the fit mode (0 full width, 2 inside the screen, 3 stretched, any other
// filling it), the picture at its own size (a quarter larger when narrower than half the screen), a
// mirrored picture, and the subtitles beside the movie.
struct MovieOptions {
  int32_t fitMode = 0;
  uint8_t nativeSize = 0;
  uint8_t flip = 0;
  uint8_t subtitles = 0;
};

// Where a movie's picture goes on the screen, in pixels from the top left; the native size gives its
// vertical edges bottom first (y0 below y1).
struct MovieRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The destination of a picture rectangle (texels: left, top, right, bottom) on a W x H screen; false
// (nothing drawn) when the picture has no height.
bool movieDestination(float left, float top, float right, float bottom, int32_t screenWidth, int32_t screenHeight,
                      int32_t fitMode, bool nativeSize, MovieRect& out);

// The subtitle file of a movie: the path with everything from ".ogv" on replaced by ".sub"; empty
// when the path holds no ".ogv".
std::string subtitlePathFor(const std::string& moviePath);
// The code of a language index in subtitle member names ("jp", "us", ... "ru"); "" above 10.
const char* subtitleLanguageCode(int language);
// The lines of a subtitle document for a language: the list "subtitle_<code>", else "subtitle_us",
// else "subtitle_jp". False (no subtitles) for a document that does not parse, without any of the
// three lists, or whose chosen list holds an element without a string "text" and a numeric "time".
bool parseSubtitles(const std::string& document, int language, std::vector<menu::SubtitleEntry>& out);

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

  // Takes the options; without a current clip asks the movie manager for one and, when one came and
  // the options ask for subtitles, opens the movie's subtitles.
  void open(const std::string& path, const MovieOptions& options);
  // Reads the movie's ".sub" file in the current language and opens the subtitle dialog with it.
  void loadSubtitles(const std::string& path);
  // Advances the sound and movie managers; the subtitles follow the clip's audio time.
  void update(float seconds);
  // Uploads the clip's frame and draws it over a black screen (a ready, open clip only).
  void draw();
  // Stops and closes the subtitles, releases the clip and its picture, clears the playing flag.
  void releaseClip();
  int32_t subtitleHandle() const { return subtitleHandle_; }
  // The picture the frames are uploaded into (null until the first draw of a clip).
  nutmeg::dw::NmTexture* pictureTexture() const { return picture_.get(); }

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
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> picture_;
  int32_t fitMode_ = 0;
  uint8_t nativeSize_ = 0;
  uint8_t flip_ = 0;
  int32_t subtitleHandle_ = 0;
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
