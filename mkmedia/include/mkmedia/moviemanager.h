#pragma once

#include <cstdint>

#include "mkmedia/api.h"
#include "mkmedia/moviedata.h"

namespace mk::movie {

// Receives each new frame of a clip as it is uploaded.
class MK_API IMovieFrameListener {
public:
  // format: 1 = R, G, B, pad; 2 = B, G, R, pad; 0 = R, G, B. Rows are packed at width pixels.
  virtual void onFrame(int format, const uint8_t* pixels, int width, int height) = 0;
  virtual ~IMovieFrameListener() = default;
};

// A movie as the host sees it. Requests are queued and carried out at the next
// MovieManager::update; getters marked "cached" queue their query and answer the value the previous
// update computed.
class MK_API IMovieClip {
public:
  virtual ~IMovieClip() = default;
  virtual bool isReleaseMarked() = 0;
  // Latched: true once a frame has been shown into the pixel buffer.
  virtual bool isReady() = 0;
  virtual void markForRelease() = 0;
  virtual void update(float seconds) = 0;
  // 0 until the pixel buffer is prepared, then the OpenGL texture name or -1 without a texture.
  virtual int isOpened() = 0;
  virtual void setFrameListener(IMovieFrameListener* listener) = 0;
  virtual float getHeight() = 0;
  virtual float getWidth() = 0;
  virtual float getPictureLeft() = 0;
  virtual float getPictureTop() = 0;
  virtual float getPictureRight() = 0;
  virtual float getPictureBottom() = 0;
  virtual int getTextureHeight() = 0;
  virtual int getTextureWidth() = 0;
  // The newest frame: rows packed at the video width.
  virtual uint8_t* getFrameData() = 0;
  virtual float getAudioGain() = 0;  // cached
  virtual void setAudioGain(float gain) = 0;
  virtual float getPlaybackSpeed() = 0;  // cached
  virtual void setPlaybackSpeed(float speed) = 0;
  virtual int getFrameQueueSize() = 0;  // cached
  virtual void setFrameQueueSize(int frames) = 0;
  virtual float getProgressRate() = 0;  // cached
  virtual int getReadyFrames() = 0;     // cached
  virtual int getFps() = 0;             // cached
  virtual void setAutoRestart(bool on) = 0;
  virtual void switchPlayPause() = 0;
  virtual void switchPlayStop() = 0;
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual void pause() = 0;
  virtual void restart() = 0;
  virtual void closeAudio() = 0;
  virtual bool openAudio() = 0;
  virtual bool isPresenting() = 0;
  virtual bool isPaused() = 0;  // cached
  virtual bool isDone() = 0;    // cached
  virtual bool getAutoRestart() = 0;
  virtual void enableSmoothing() = 0;
  virtual void seek(float seconds) = 0;
  virtual float getDuration() = 0;
  virtual float getAudioTime() = 0;
  // 0, or 2 when the movie could not be opened for decoding.
  virtual int getLoadState() = 0;
  virtual void setRgbxOutput() = 0;
  virtual void setBgrxOutput() = 0;
  virtual void reserved() = 0;
  virtual void* reservedPointer() = 0;
};

// Output-mode flags of load and loadFromMemory.
enum LoadMovieFlags : int32_t {
  kMovieRgbx = 0x1,               // 4-byte R, G, B, pad pixels
  kMovieSplitConversion = 0x2,    // split RGB conversion over two threads (stays on once set)
  kMovieExactSize = 0x8,          // texture of the video size (with kMoviePermitExactSize)
  kMoviePermitExactSize = 0x10,
  kMovieStoredFlag5 = 0x20,
  kMovieSmallVideoRule = 0x40,    // no exact size for videos at most 512 pixels wide
  kMovieBgrx = 0x80,              // 4-byte B, G, R, pad pixels (without kMovieRgbx)
  kMovieStoredFlag8 = 0x100,
  kMovieStoredFlag9 = 0x200,
  kMovieDeviceFlag10 = 0x400,
  kMovieNoTexture = 0x800,        // frames in the pixel buffer only
  kMovieReadWholeFile = 0x1000,   // read the file into memory first
  kMovieUseDefaultFlags = int32_t(0x80000000u),
};

// The movie half's one entry: created once by the host, updated once per frame on the host's
// frame thread, released before the sound manager.
class MK_API MovieManager {
public:
  MovieManager() = default;
  MovieManager(const MovieManager&) = default;
  virtual ~MovieManager();

  static void createInstance();
  static MovieManager* getInstance();
  static void releaseInstance();

  // Flags for a device from a table of known devices; 1 when none matches.
  virtual int lookupDeviceMode(const char* model, const char* deviceCode, const char* thirdName) = 0;
  virtual void setDefaultOutputMode(int flags) = 0;
  virtual int getDefaultOutputMode() = 0;
  virtual IMovieClip* load(const char* path, int flags, int frameCount) = 0;
  virtual IMovieClip* loadFromMemory(const char* name, const void* data, int length, int flags, int frameCount) = 0;
  // Releases the clip and clears the caller's pointer.
  virtual void release(IMovieClip*& clip) = 0;
  virtual void update(float seconds) = 0;
  virtual void setDataCallbacks(const MovieDataCallbacks* callbacks) = 0;
  virtual void requestShutdown() = 0;
};

// OpenGL 1.1 texture functions the host hands to the library (empty by default: clips then keep
// their frames in their pixel buffers only, as with kMovieNoTexture).
struct MovieGlFunctions {
  void (*genTextures)(int n, unsigned* textures);
  void (*deleteTextures)(int n, const unsigned* textures);
  void (*bindTexture)(unsigned target, unsigned texture);
  void (*pixelStorei)(unsigned name, int value);
  void (*texImage2D)(unsigned target, int level, int internalFormat, int width, int height, int border,
                     unsigned format, unsigned type, const void* pixels);
  void (*texSubImage2D)(unsigned target, int level, int x, int y, int width, int height, unsigned format,
                        unsigned type, const void* pixels);
  void (*texParameteri)(unsigned target, unsigned name, int value);
  void (*flush)();
};
// Copies the table (null empties it). Clips created afterwards use it.
MK_API void setMovieGlFunctions(const MovieGlFunctions* functions);

}  // namespace mk::movie
