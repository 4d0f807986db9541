#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "mkmedia/soundmanager.h"
#include "mkmedia/soundresource.h"

namespace brisk::game {

// Where the game's sound lines go: the engine log unless a writer is set (tests capture lines).
using GameSoundLogWriter = std::function<void(int32_t level, const char* text)>;
void setGameSoundLogWriter(GameSoundLogWriter writer);

// Serves the sound manager the game's sound files by path through the framework's file layer. It
// keeps no state: the sound library's file thread may call it at any time.
class GameSoundProvider final : public mk::sound::ISoundResourceProvider {
 public:
  // The file's size, negative when it does not exist.
  int getSize(const mk::sound::SoundResourceId& path) override;
  // Reads the file from byte `offset` to its end into the buffer: the bytes read; -1 when the file
  // cannot be opened, -2 when the buffer is too small (or the offset lies outside the file), -3 when
  // fewer bytes than that could be read (with a log line).
  int readData(const mk::sound::SoundResourceId& path, int offset, unsigned char* buffer, int size) override;
};

// The one background-music object the title plays (category 4).
class BgmHolder {
 public:
  BgmHolder() = default;
  ~BgmHolder() { release(); }
  BgmHolder(const BgmHolder&) = delete;
  BgmHolder& operator=(const BgmHolder&) = delete;

  // Makes the music object of a path ("ws://..." or absolute); nothing when the manager makes none.
  void create(const char* path);
  void play();
  void setVolume(float volume, float seconds);
  // Stops at once and gives the object back.
  void release();
  const std::shared_ptr<mk::sound::SoundObject>& object() const { return object_; }

 private:
  std::shared_ptr<mk::sound::SoundObject> object_;
};

// The short menu sounds, loaded ahead and played in category 1 at full object volume; the category
// volume alone sets their loudness.
class SystemSounds {
 public:
  static constexpr int kCount = 6;
  static const char* const kFiles[kCount];

  SystemSounds();
  ~SystemSounds();
  SystemSounds(const SystemSounds&) = delete;
  SystemSounds& operator=(const SystemSounds&) = delete;

  void play(int index);
  void playCancel() { play(0); }
  void playEnter() { play(1); }
  void playEnterAlt() { play(2); }
  void playListRotation() { play(3); }
  void playWindow() { play(5); }

  const mk::sound::SoundResourceId& id(int index) const { return ids_[index]; }
  const mk::sound::SoundPlayInfo& playInfo() const { return info_; }

 private:
  mk::sound::SoundPlayInfo info_;
  mk::sound::SoundResourceId ids_[kCount];
};

}  // namespace brisk::game
