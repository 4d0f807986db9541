/*
 * Connects the game to the sound library: a provider feeds it file contents, a holder keeps one
 * music object, and a set of menu sounds is requested ahead and played by index. Workspace paths
 * are made absolute before they become resource ids, and the provider opens those ids as they are.
 * The sound manager is fetched anew at each use and may be null, in which case the sound calls do
 * nothing.
 */
#include "game/app/gamesound.h"

#include <cstdio>

#include "brisk/fw/util/fileutil.h"
#include "zu/tov/instance.h"

namespace brisk::game {

namespace {

// A static inside the function is built at first use, so a log line does not depend on the order
// in which globals are set up.
GameSoundLogWriter& soundLogWriter() {
  static GameSoundLogWriter writer;
  return writer;
}

void soundLog(int32_t level, const char* text) {
  if (soundLogWriter()) {
    soundLogWriter()(level, text);
  } else {
    tovLogMessage(level, text);
  }
}

// The absolute path of a path through the engine; "" when it cannot be resolved.
std::string soundAbsolutePath(const char* path) {
  char buffer[1024] = {};
  return tovGetAbsolutePath(buffer, path, sizeof buffer) ? std::string(buffer) : std::string();
}

// Closes the handle on every way out.
struct OpenFile {
  int handle;
  ~OpenFile() {
    if (handle >= 0) fw::util::FileUtil::close(handle);
  }
};

}  // namespace

void setGameSoundLogWriter(GameSoundLogWriter writer) { soundLogWriter() = std::move(writer); }

// ---- provider

int GameSoundProvider::getSize(const mk::sound::SoundResourceId& path) {
  const int64_t size = fw::util::FileUtil::getSize(path.c_str());
  // The library takes an int, so a larger size is refused here and not cut off by the cast. A
  // negative size from the file layer passes through.
  if (size > INT32_MAX) return -2;
  return int(size);
}

// Always serves the whole rest of the file, never a part of it. For a file of 1000 bytes and
// offset 200, 800 bytes are wanted: a buffer of 500 gives -2, one of 800 or more gives 800. An
// offset equal to the file size gives 0.
int GameSoundProvider::readData(const mk::sound::SoundResourceId& path, int offset, unsigned char* buffer, int size) {
  using fw::util::FileUtil;
  OpenFile file{FileUtil::open(path.c_str(), 0x8000, FileUtil::defaultFileMode())};
  if (file.handle < 0) return -1;
  const int64_t fileSize = FileUtil::getSize(path.c_str());
  if (fileSize < 0 || fileSize > INT32_MAX || offset < 0 || offset > fileSize) return -2;
  const int wanted = int(fileSize - offset);
  if (size < wanted) return -2;
  bool complete = FileUtil::seek(file.handle, offset, SEEK_SET) == offset;
  int got = 0;
  // One read may bring fewer bytes than asked for, so the loop goes on from where it got to. An
  // end of file or an error stops it and leads to the -3 below.
  while (complete && got < wanted) {
    const int read = FileUtil::read(file.handle, buffer + got, wanted - got);
    if (read <= 0) break;
    got += read;
  }
  if (!complete || got < wanted) {
    char line[1024];
    std::snprintf(line, sizeof line, "failed to read sound file <%s>", path.c_str());
    soundLog(400, line);
    return -3;
  }
  return wanted;
}

// ---- background music

void BgmHolder::create(const char* path) {
  mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance();
  if (!manager) return;
  object_ = manager->create(mk::sound::SoundResourceId(soundAbsolutePath(path)), mk::sound::kSoundCategory4);
}

void BgmHolder::play() {
  if (!object_) return;
  mk::sound::SoundPlayInfo info;
  info.flags = mk::sound::kSoundPlayLoop;
  object_->play(info);
}

void BgmHolder::setVolume(float volume, float seconds) {
  if (object_) object_->setVolume(volume, seconds);
}

void BgmHolder::release() {
  if (!object_) return;
  object_->stop(0.0f);
  // The manager gets the object back before this holder drops its own reference. If the manager is
  // already gone, only the reference is dropped.
  if (mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance()) manager->release(object_);
  object_.reset();
}

// ---- system sounds

const char* const SystemSounds::kFiles[kCount] = {
    "ws://data/se/cancel.kwd",       "ws://data/se/enter01.kwd", "ws://data/se/enter02.kwd",
    "ws://data/se/listrotation.kwd", "ws://data/se/menu.kwd",    "ws://data/se/window.kwd",
};

SystemSounds::SystemSounds() {
  mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance();
  for (int i = 0; i < kCount; ++i) {
    // Paths are UTF-8 throughout: nothing to convert.
    ids_[i] = mk::sound::SoundResourceId(soundAbsolutePath(kFiles[i]));
    // Each request here is matched by an unload request in the destructor. The ids are filled in
    // even without a manager, so `id` works in a silent game.
    if (manager) manager->loadRequest(ids_[i]);
  }
  info_.flags = mk::sound::kSoundPlayFadeWhileNewer | mk::sound::kSoundPlayFinishAfterStop;
}

SystemSounds::~SystemSounds() {
  if (mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance()) {
    for (const auto& id : ids_) manager->unloadRequest(id);
  }
}

void SystemSounds::play(int index) {
  // An index outside the table is ignored, which protects the access to `ids_` below.
  if (index < 0 || index >= kCount) return;
  mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance();
  if (!manager) return;
  std::shared_ptr<mk::sound::SoundObject> object = manager->create(ids_[index], mk::sound::kSoundCategory1);
  if (!object) return;
  object->setVolume(1.0f, 0.0f);
  object->play(info_);
}

}  // namespace brisk::game
