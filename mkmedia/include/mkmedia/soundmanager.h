#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mkmedia/api.h"
#include "mkmedia/soundresource.h"

namespace mk::sound {

// Categories 0 to 7: each has a volume, a speed and a pause flag. Pausing category 0 freezes every
// object; category 5 holds voices, which switch voice ducking on and are never ducked.
enum SoundCategory : int {
  kSoundCategory0 = 0,
  kSoundCategory1,
  kSoundCategory2,
  kSoundCategory3,
  kSoundCategory4,
  kSoundCategoryVoice,
  kSoundCategory6,
  kSoundCategory7,
};
constexpr int kSoundCategoryCount = 8;

struct SoundVector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Flags of SoundPlayInfo.
enum SoundPlayFlags : int {
  kSoundPlayLoop = 1,               // at the end, go on from the beginning
  kSoundPlayFinishAfterStop = 2,    // a stop or the end ends the object; else it waits for play
  kSoundPlayIgnoreLoopEntry = 4,    // ignore a container's loop points
  kSoundPlayLinger = 8,             // stay active one more second after the end
  kSoundPlaySilentWhileOlder = 16,  // silent while an older object of the same id plays
  kSoundPlayFadeWhileNewer = 32,    // fade out while a newer object of the same id plays
};

struct SoundPlayInfo {
  int flags = 0;
  float delay = 0.0f;         // seconds after the decoder is ready before the first play
  float holdAfterEnd = 0.0f;  // seconds a non-looping object keeps its channel after the end
  float startOffset = 0.0f;   // where playing starts, in seconds; 0 or less: the beginning
};

struct SoundStatus {
  int serial = 0;
  SoundResourceId id;
  int channelCount = 0;
  int decoderKind = -1;  // 0 Ogg, 1 WAV PCM, 2 WAV IMA ADPCM, -1 none
  float sampleRate = 0.0f;
  float pan = 0.0f;
  float volume = 0.0f;  // the effective volume applied to the blocks
  SoundVector position;
  int category = 0;
};

class SoundObjectBase;

// One playable instance of a sound. Calls only store values; the library's threads act on them at
// their next pass.
class MK_API SoundObject {
public:
  SoundObject();
  SoundObject(const SoundResourceId& id, SoundCategory category);
  SoundObject(std::shared_ptr<ISoundResourceProvider> provider, SoundCategory category);
  ~SoundObject();
  SoundObject(const SoundObject&) = delete;
  SoundObject& operator=(const SoundObject&) = delete;

  void play(const SoundPlayInfo& info);
  void stop(float fade);
  void stopWithDelay(float delay);
  void stopImmediately();
  void setVolume(float volume, float fade);
  void setPan(float pan, float fade);
  void setSpeed(float speed);
  // 1 to 63; 0 and 64 and above are reported on the debug log and ignored.
  void setLayer(unsigned char layer);
  unsigned char getLayer() const;
  void setTag(unsigned tag);
  unsigned getTag() const;
  const SoundResourceId& getId() const;
  void setPosition(const SoundVector& position);
  void enable3d(bool on);
  void suspend();
  void resume();
  bool isActive() const;
  bool isPlaying() const;
  bool hasResource() const;
  void getStatus(SoundStatus* out) const;
  void dump() const;

  SoundObjectBase* getBase() const { return base_; }

  // Objects and managers come from SoundMemoryAllocator.
  static void* operator new(std::size_t size);
  static void operator delete(void* p);

private:
  SoundObjectBase* base_;
};

class MK_API ISoundObjectWalker {
public:
  virtual void visit(std::shared_ptr<SoundObject> object) = 0;
  virtual ~ISoundObjectWalker() = default;
};

class SoundManagerBase;

// The sound half's one entry: a process-wide manager created with a default provider, brought up
// and torn down by polling.
class MK_API SoundManager {
public:
  virtual ~SoundManager();

  static void createInstance(std::shared_ptr<ISoundResourceProvider> provider, int poolSize);
  static SoundManager* getInstance();
  static void releaseInstance();

  // 0 while in progress, 1 when ready, -20 for a rate above 48000.
  int doInitialize(int sampleRate);
  // 0 while in progress, 1 when done.
  int doTerminate();
  // The same step; where the machine waits for one of the library's threads to end, the call waits
  // for it, up to `waitMs`, before it returns, so a caller polling between sleeps need not sleep out
  // the thread's last loop.
  int doTerminate(int waitMs);
  void reset();

  std::shared_ptr<SoundObject> create(const SoundResourceId& id, SoundCategory category);
  std::shared_ptr<SoundObject> create(std::shared_ptr<ISoundResourceProvider> provider, SoundCategory category);
  void release(std::shared_ptr<SoundObject> object);
  void loadRequest(const SoundResourceId& id);
  void unloadRequest(const SoundResourceId& id);
  bool isLoaded(const SoundResourceId& id);
  // Returns once the id is cached, or once every load queued before the call has been handled
  // (the id could not be had: logged).
  void waitUntilLoaded(const SoundResourceId& id);
  void addResourceProvider(std::shared_ptr<ISoundResourceProvider> provider);
  void removeResourceProvider(std::shared_ptr<ISoundResourceProvider> provider);
  void walkObjects(SoundCategory category, ISoundObjectWalker* walker);
  int getStatus(SoundStatus* out, int count);
  void dump();

  void setMasterVolume(float volume);
  float getMasterVolume();
  // Categories outside 0-7 are ignored by the setters; the getters answer 0 for them.
  void setCategoryVolume(SoundCategory category, float volume);
  float getCategoryVolume(SoundCategory category);
  void setCategorySpeed(SoundCategory category, float speed);
  void setLayerVolume(unsigned char layer, float volume);
  float getLayerVolume(unsigned char layer);
  void setLayerSpeed(unsigned char layer, float speed);
  float getLayerSpeed(unsigned char layer);
  void setAudibleByLayer(unsigned char layer, bool audible);
  void setSilentMode(bool on);
  bool getSilentMode();
  void setLegacyMode();
  void setSpeedUnaffectedTime(float seconds);
  void onUpdate(float seconds);
  void pauseOn(SoundCategory category);
  void pauseOff(SoundCategory category);
  void setVoiceAutoDuckingMode(bool on, float level);

  void setEarPosition(const SoundVector& position);
  void setFaceDirection(const SoundVector& front, const SoundVector& up);
  void setEarRange(float farDistance, float nearDistance);
  void enable3d(bool on);

  void suspend();
  void resume();

  void enableDebugLog(bool on);
  // Where the sound output's own messages go (the system sound library's lines while the device is
  // looked for, and the note that none opened): `log` takes each line with a level (300 for the
  // one the silence comes from, 100 for the others). Null: standard error. Before createInstance.
  static void setOutputMessageLog(void (*log)(int level, const char* line));
  void getSoundMemoryInfo(char* buffer, int size);

  // File hooks of the file provider. Write, unlink, rename and chmod are accepted and never used:
  // the library never changes a file.
  static void setCallback_open_l(int (*hook)(const char* path, int flags, int mode));
  static void setCallback_read_l(int (*hook)(int handle, void* buffer, unsigned int size));
  static void setCallback_close_l(int (*hook)(int handle));
  static void setCallback_lseek64_l(int64_t (*hook)(int handle, int64_t offset, int origin));
  static void setCallback_write_l(int (*hook)(int handle, const void* data, unsigned int size));
  static void setCallback_unlink_l(int (*hook)(const char* path));
  static void setCallback_rename_l(int (*hook)(const char* from, const char* to));
  static void setCallback_chmod_l(int (*hook)(const char* path, int mode));
  static void setHalfChannelMode(bool on);

  SoundManagerBase* getBase() const { return base_; }

  static void* operator new(std::size_t size);
  static void operator delete(void* p);

private:
  SoundManager();
  SoundManagerBase* base_;
};

}  // namespace mk::sound
