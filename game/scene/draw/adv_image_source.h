#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mkmedia/moviemanager.h"
#include "game/player/adv_counted.h"
#include "zu/zvk/zvk.h"

struct tovHandleData;
struct zvkTextureData;

namespace brisk::game {

class AdvPlayer;
struct AdvSpriteParams;

// A named, counted image of the scene: the frames of an image animation (one engine texture resource
// each, loaded asynchronously) or one movie clip of the media library whose decoded frames are copied
// into a texture of its own. The player makes the sources and keeps them by name; scene objects drive
// them through an AdvImagePlayer.
//
// A movie source hears each decoded frame as the clip's frame listener, on the render thread inside the
// movie manager's update. With the heading flag the clip plays until its first frame arrives and is
// paused there, so the picture stands on that frame until a player starts it.
class AdvImageSource : public AdvCounted, public mk::movie::IMovieFrameListener {
 public:
  static constexpr int32_t kHeadingWaitLimit = 100;
  enum MovieState : int32_t { kMovieNew = 0, kMoviePlaying = 1, kMovieStopped = 2 };

  // Stills: takes over one reference of each handle (a null entry stands for a load that never
  // started). The animation description, when there is one, gives the frame rate and the loop flag.
  AdvImageSource(std::shared_ptr<const AdvSpriteParams> animation, std::vector<tovHandleData*> textures);
  // A movie: takes over the clip (released through the movie manager with the source).
  AdvImageSource(mk::movie::IMovieClip* clip, bool heading);
  ~AdvImageSource() override;

  void setName(std::string text) { name_ = std::move(text); }
  const std::string& getName() const { return name_; }

  // The movie texture for a movie (index ignored); else the texture of frame `index` once its resource
  // has loaded, null while it loads, after a failed load and for an index outside the frames.
  zvkTextureData* getTexture(int32_t index);
  // A movie's frame size; the first still's texture size clamped to 8..8192 (8 until it has loaded).
  int32_t getWidth();
  int32_t getHeight();
  int32_t getFrameCount() const { return clip_ ? 1 : static_cast<int32_t>(resources_.size()); }
  bool isMovie() const { return clip_ != nullptr; }
  // A movie: the clip reports a load state. Stills: a resource still loads.
  bool isLoading();
  // Stills: every resource has loaded. A movie: its frame size is known, and, while it heads for its
  // first frame, only after the first kHeadingWaitLimit queries.
  bool isReady();
  // The clip could not be opened, or a still's load ended without a texture (or never started).
  bool hasFailed();
  // Without a clip or once stopped: true; else the clip's answer, asked once until the next advance.
  bool isMovieDone();
  // Makes the movie texture of a ready movie (once), cleared, with the frame that came before it.
  void createMovieTexture(AdvPlayer& player);
  // The frame listener: pixel kind 0 (three bytes a pixel) is refused, kinds 1 and 2 (four) go into the
  // movie texture, or are kept until it exists.
  void onMovieFrame(int32_t kind, const uint8_t* pixels, int32_t width, int32_t height);
  void onFrame(int format, const uint8_t* pixels, int width, int height) override {
    onMovieFrame(format, pixels, width, height);
  }

  const AdvSpriteParams* animation() const { return animation_.get(); }
  mk::movie::IMovieClip* clip() const { return clip_; }
  zvkTextureData* movieTexture() const { return movieTexture_.get(); }
  bool hasFrameArrived() const { return frameArrived_; }
  bool isTextureUpdated() const { return textureUpdated_; }
  void clearTextureUpdated() { textureUpdated_ = false; }
  int32_t framesReceived() const { return framesReceived_; }
  bool isHeading() const { return heading_; }
  int32_t movieState() const { return movieState_; }
  // Starts a movie that is not playing, and stops one that is not stopped (the image player's calls).
  void playMovie();
  void stopMovie();
  void resetDoneCache() { doneCached_ = false; }

 private:
  void upload(const uint8_t* pixels, int32_t width, int32_t height);

  std::string name_;
  std::shared_ptr<const AdvSpriteParams> animation_;
  std::vector<tovHandleData*> resources_;
  std::vector<zvkTextureData*> textures_;  // each filled once its resource has loaded
  bool frameArrived_ = false;
  mk::movie::IMovieClip* clip_ = nullptr;
  zvk::UniqueTexture movieTexture_;
  std::vector<uint8_t> pendingPixels_;
  int32_t pendingWidth_ = 0;
  int32_t pendingHeight_ = 0;
  int32_t framesReceived_ = 0;
  bool heading_ = false;
  int32_t headingWait_ = 0;
  bool textureUpdated_ = false;
  int32_t movieState_ = kMovieNew;
  bool doneCached_ = false;
  bool done_ = true;
};

}  // namespace brisk::game
