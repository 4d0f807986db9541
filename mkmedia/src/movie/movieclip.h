/*
 * Declares the clip side of the movie module. Requests from the host are meant to travel as
 * numbered tasks: the clip posts a command with its own index, the manager's ring holds it, and
 * the manager's dispatch calls the matching task method during its update. Getters with inline
 * bodies return stored fields at once, so what they report is as fresh as the last task or update
 * that wrote the field. The manager creates and deletes clips, and it also has the decoder clip
 * destroyed before the clip itself goes.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mkmedia/moviemanager.h"
#include "mkmedia/soundmanager.h"
#include "mkmedia/soundresource.h"

namespace mk::theora {
class TheoraVideoClip;
}

namespace mk::movie {

class MovieManagerImpl;

// The clip the host holds: creates the decoder clip and the companion sound, keeps the newest frame
// in a pixel buffer (and an OpenGL texture when asked), turns requests into tasks on the manager's
// queue and answers queries from values the tasks cached.
class MovieClip : public IMovieClip {
public:
  // Serves a movie's companion kwd sound file, read whole through the movie data callbacks.
  class KwdProvider : public mk::sound::ISoundResourceProvider {
  public:
    KwdProvider(const std::string& path, const MovieDataCallbacks& callbacks);
    int getSize(const mk::sound::SoundResourceId& id) override;
    int readData(const mk::sound::SoundResourceId& id, int offset, unsigned char* buffer, int size) override;
    bool loaded() const { return loaded_; }

  private:
    bool loaded_ = false;
    std::vector<uint8_t> data_;
  };

  MovieClip(MovieManagerImpl* manager, int index, const LoadMovieOption& option,
            std::shared_ptr<MovieDataCallbacks> callbacks);
  ~MovieClip() override;

  // Marking a clip deletes nothing by itself; the manager's next release() call sweeps its list
  // and destroys every marked clip.
  bool isReleaseMarked() override { return releaseMark_; }
  bool isReady() override;
  void markForRelease() override { releaseMark_ = true; }
  void update(float seconds) override;
  // The texture name doubles as the truth value: it starts at 0, a name GL never generates for a
  // texture.
  int isOpened() override { return textureName_; }
  void setFrameListener(IMovieFrameListener* listener) override { listener_ = listener; }
  float getHeight() override { return videoHeight_; }
  float getWidth() override { return videoWidth_; }
  float getPictureLeft() override { return pictureLeft_; }
  float getPictureTop() override { return pictureTop_; }
  float getPictureRight() override { return pictureRight_; }
  float getPictureBottom() override { return pictureBottom_; }
  int getTextureHeight() override { return textureHeight_; }
  int getTextureWidth() override { return textureWidth_; }
  // Hands out the stored pointer without copying, and null as long as no buffer has been set.
  uint8_t* getFrameData() override { return frameData_; }
  float getAudioGain() override;
  void setAudioGain(float gain) override;
  float getPlaybackSpeed() override;
  void setPlaybackSpeed(float speed) override;
  int getFrameQueueSize() override;
  void setFrameQueueSize(int frames) override;
  float getProgressRate() override;
  int getReadyFrames() override;
  int getFps() override;
  void setAutoRestart(bool on) override;
  void switchPlayPause() override;
  void switchPlayStop() override;
  void play() override;
  void stop() override;
  void pause() override;
  void restart() override;
  void closeAudio() override;
  bool openAudio() override;
  // Gates the periodic work: the manager skips an update task entirely, audio decoding and
  // transfer included, while this is false.
  bool isPresenting() override { return presenting_; }
  bool isPaused() override;
  bool isDone() override;
  bool getAutoRestart() override { return cachedAutoRestart_; }
  void enableSmoothing() override { smoothing_ = true; }
  void seek(float seconds) override;
  float getDuration() override;
  float getAudioTime() override;
  int getLoadState() override { return loadState_; }
  void setRgbxOutput() override { rgbx_ = true; }
  void setBgrxOutput() override { bgrx_ = true; }
  void reserved() override {}
  void* reservedPointer() override { return nullptr; }

  // Task bodies, run by the manager's queue.
  void taskLoad();
  // Runs with the global decode lock held by the manager's dispatch. That lock is a plain
  // std::mutex, so this body must not lock it again.
  void taskUpdate(float seconds);
  // Reached by two commands, as the second half of an update and as a task of its own; in both
  // cases dispatch calls it without the decode lock.
  void taskTransfer();
  void taskPopFrame();
  void taskGetReadyFrames();
  void taskGetProgressRate();
  void taskGetPlaybackSpeed();
  void taskSetPlaybackSpeed(float speed);
  void taskGetAudioGain();
  void taskSetAudioGain(float gain);
  void taskGetFrameQueueSize();
  void taskSetFrameQueueSize(int frames);
  void taskGetFps();
  void taskSetAutoRestart(bool on);
  void taskSwitchPlayPause();
  void taskSwitchPlayStop();
  void taskPlay();
  void taskStop();
  void taskPause();
  void taskRestart();
  void taskGetPause();
  void taskGetDone();
  void taskSeek(float seconds);

  // Option setters.
  void setExactSize(bool on) { exactSize_ = on; }
  void setPermitExactSize(bool on) { permitExactSize_ = on; }
  // The first parameter is an index into storedFlags_, so only 0, 1 and 2 are valid; it is not a
  // bit mask.
  void setStoredFlag(int bit, bool on);
  void setSmallVideoRule(bool on) { smallVideoRule_ = on; }
  // Texture output starts enabled and this setter can only turn it off, so call it before the load
  // task runs, as the manager does.
  void clearGlTexture() { glTexture_ = false; }

  mk::theora::TheoraVideoClip* decoderClip() { return decoder_; }
  // The video manager destroys the decoder clip; the clip forgets it.
  void forgetDecoderClip() { decoder_ = nullptr; }
  int index() const { return index_; }
  int displayedFrame() const { return displayedFrame_; }
  const std::shared_ptr<mk::sound::SoundObject>& companionSound() const { return sound_; }

private:
  bool loadedDecoder() const;
  bool pixelBytes4() const { return rgbx_ || bgrx_; }
  void prepareBuffer();
  void upload();
  // The argument must be posted in the form dispatch reads for that command. A float 1.0 has the
  // bits 0x3F800000: read as a queue size it would be 1065353216, and the auto-restart command,
  // which tests only the low byte, would see false.
  void post(int command, float argument = 0.0f);
  void postInt(int command, int argument);

  int cachedFps_ = 0;
  // Starts at -2, which no real frame count can equal.
  int cachedReady_ = -2;
  int cachedQueueSize_;
  float cachedGain_ = 0.0f;
  float cachedProgress_ = -1.0f;
  float cachedSpeed_ = 0.0f;
  bool cachedAutoRestart_ = false;
  bool cachedPaused_ = false;
  bool cachedDone_ = false;
  float videoHeight_ = 0.0f, videoWidth_ = 0.0f;
  uint8_t* frameData_ = nullptr;
  int displayedFrame_ = -1;
  // Not owned: the video manager destroys it, so this must be cleared through forgetDecoderClip()
  // once that has happened.
  mk::theora::TheoraVideoClip* decoder_ = nullptr;
  // A plain back pointer is enough because the manager destroys its remaining clips in its own
  // destructor and so outlives them.
  MovieManagerImpl* manager_;
  // The clip's slot in the manager's list and the address on its tasks; it must not change while
  // the clip lives.
  int index_;
  int loadState_ = 0;
  std::shared_ptr<KwdProvider> provider_;
  // Declared after provider_, so on destruction this reference is dropped before the provider's.
  std::shared_ptr<mk::sound::SoundObject> sound_;
  std::shared_ptr<MovieDataCallbacks> callbacks_;
  int textureName_ = 0;
  // This and the next field start at -1, below any frame number counted from 0.
  int lastTransferred_ = -1;
  int lastUploaded_ = -1;
  bool presenting_ = false;
  bool releaseMark_ = false;
  bool smoothing_ = false;
  bool readyLatch_ = false;
  bool rgbx_ = false;
  bool bgrx_ = false;
  bool exactSize_ = false;
  bool permitExactSize_ = false;
  bool storedFlags_[3] = {false, false, false};
  bool smallVideoRule_ = false;
  bool glTexture_ = true;
  bool noFrame_ = false;
  float syncTarget_ = -1.0f;  // the sound position of a pending picture adjustment
  float pictureLeft_ = 0.0f, pictureTop_ = 0.0f, pictureRight_ = 0.0f, pictureBottom_ = 0.0f;
  IMovieFrameListener* listener_ = nullptr;
  LoadMovieOption option_;
  int textureWidth_ = 0, textureHeight_ = 0;
  int frameWidth_ = 0, frameHeight_ = 0;
};

}  // namespace mk::movie
