/*
 * Runs the movie manager: a reference-counted singleton that creates clips, queues work for them
 * and carries it out once per host frame. Loading builds an option record, places a new clip in a
 * slot and posts its load task, so the real loading happens in a later update(). Each update()
 * first updates the clips and then empties the task ring, where dispatch finds the clip by its
 * slot index and calls the matching task method. Clips and their decoder clips are destroyed here,
 * always decoder first.
 */
#include "mkmedia/src/movie/moviemanagerimpl.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "mkmedia/src/libraryexit.h"
#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/src/theoraplayer/theoravideoclip.h"
#include "mkmedia/src/theoraplayer/theoravideomanager.h"
#include "mkmedia/src/movie/audiowrap/defaultaudiointerface.h"
#include "mkmedia/soundmanager.h"
#include "mkmedia/src/movie/movieclip.h"

namespace mk::movie {

namespace {

MovieManager* gInstance = nullptr;
int gCreationCount = 0;

// Undoes postTaskFloat by copying bits, not converting the value: 0x3FC00000 comes back as 1.5. A
// memcpy avoids the undefined behaviour of reading through a cast pointer.
float asFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The device table of lookupDeviceMode: neutral rows of this library's own. Each row: model name,
// third name, device code, and the flag bytes that become the answer's bits.
struct DeviceRow {
  const char* chip;
  const char* model;
  const char* third;
  const char* code;
  uint8_t flags[8];
};
constexpr DeviceRow kDevices[] = {
    {"chip-a", "model-one", "", "", {1, 0, 0, 0, 0, 0, 0, 0}},
    {"chip-b", "model-two", "", "code-2", {0, 1, 1, 0, 1, 0, 0, 0}},
    {"chip-b", "model-two", "", "code-3", {0, 0, 0, 0, 0, 1, 1, 1}},
    {"chip-c", "", "board-x", "", {1, 1, 0, 0, 1, 1, 0, 0}},
};

}  // namespace

MovieManager::~MovieManager() = default;

// Calls are counted, so two creations need two releases before the instance goes away. A missing
// sound manager is only reported; creation continues.
void MovieManager::createInstance() {
  if (!mk::sound::SoundManager::getInstance()) mk::sound::debug::print("sound manager is not created!");
  if (gCreationCount == 0) {
    endLibraryThreadsAtExit();
    gInstance = new MovieManagerImpl();
    gCreationCount = 1;
  } else {
    ++gCreationCount;
  }
}

MovieManager* MovieManager::getInstance() { return gInstance; }

void MovieManager::releaseInstance() {
  // Surplus releases are ignored, which keeps the count from going negative and the next creation
  // working.
  if (gCreationCount <= 0) return;
  if (--gCreationCount == 0) {
    delete gInstance;
    gInstance = nullptr;
  }
}

MovieManagerImpl::MovieManagerImpl()
    : callbacks_(std::make_shared<MovieDataCallbacks>(defaultMovieDataCallbacks())),
      video_(std::make_unique<mk::theora::TheoraVideoManager>()) {
  // Installed in the constructor so that the factory is in place before any clip can be created.
  video_->setAudioInterfaceFactory(std::make_unique<DefaultAudioInterfaceFactory>());
}

void MovieManagerImpl::endThreads() { video_->endThreads(); }

// Clips go first because destroyClip still needs the video manager to destroy their decoder clips.
MovieManagerImpl::~MovieManagerImpl() {
  for (MovieClip*& clip : clips_) {
    if (clip) destroyClip(clip);
    clip = nullptr;
  }
  clips_.clear();
  video_.reset();
}

void MovieManagerImpl::destroyClip(MovieClip* clip) {
  if (clip->decoderClip()) video_->destroyVideoClip(clip->decoderClip());
  // The decoder clip is already gone here; clearing the pointer keeps the clip's destructor from
  // seeing a dangling one.
  clip->forgetDecoderClip();
  delete clip;
}

// The first matching row wins, so row order matters. An empty or null string on either side
// matches anything: three nulls pick the first row and give 1+2+4 = 7. For "model-two" with
// "code-3", row one fails on the model and row two on the code, and row three gives
// 1+4+0x10+0x20+0x40 = 0x75. Bit 0 is set in every answer, and alone when nothing matches.
int MovieManagerImpl::lookupDeviceMode(const char* model, const char* deviceCode, const char* thirdName) {
  auto empty = [](const char* s) { return !s || !*s; };
  for (const DeviceRow& row : kDevices) {
    if (!empty(model) && !empty(row.model) && std::strcmp(model, row.model) != 0) continue;
    if (!empty(thirdName) && !empty(row.third) && std::strcmp(thirdName, row.third) != 0) continue;
    if (!empty(deviceCode) && !empty(row.code) && std::strcmp(deviceCode, row.code) != 0) continue;
    int flags = 1;
    if (row.flags[0]) flags |= 0x2;
    // The one inverted flag: a zero in the table sets the bit.
    if (!row.flags[1]) flags |= 0x4;
    if (row.flags[4]) flags |= 0x8;
    if (row.flags[5]) flags |= 0x10;
    if (row.flags[7]) flags |= 0x20;
    if (row.flags[6]) flags |= 0x40;
    if (row.flags[2]) flags |= 0x400;
    return flags;
  }
  return 1;
}

IMovieClip* MovieManagerImpl::load(const char* path, int flags, int frameCount) {
  LoadMovieOption option;
  option.sourceKind = LoadMovieOption::kFileName;
  option.name = path ? path : "";
  option.flags = flags;
  option.frameCount = frameCount;
  const MovieDataCallbacks& cb = *callbacks_;
  // Takes the first ".ogv" anywhere in the name, case-sensitively: "op.ogv" looks for "op.kwd". A
  // name without it gets no companion sound.
  const size_t at = option.name.find(".ogv");
  if (at != std::string::npos) {
    std::string sound = option.name;
    sound.replace(at, 4, ".kwd");
    // Opened only to learn whether the file exists; the path is stored just when that succeeds.
    if (void* handle = cb.open(sound.c_str(), "rb")) {
      cb.close(handle);
      option.soundPath = sound;
    }
  }
  if (flags & kMovieReadWholeFile) {
    option.sourceKind = LoadMovieOption::kMemory;
    if (void* handle = cb.open(option.name.c_str(), "rb")) {
      cb.seek(handle, 0, SEEK_END);
      const long size = cb.tell(handle);
      cb.seek(handle, 0, SEEK_SET);
      // A negative result from tell is treated as size 0, since casting it to size_t would ask for
      // a huge buffer.
      auto data = std::make_shared<std::vector<uint8_t>>(size_t(size > 0 ? size : 0));
      size_t got = 0;
      // The read callback may deliver less than requested, so the loop continues until the buffer
      // is full. A read of 0 before that abandons the load and returns null, after closing the
      // handle.
      while (got < data->size()) {
        const size_t n = cb.read(data->data() + got, 1, data->size() - got, handle);
        if (n == 0) {
          cb.close(handle);
          return nullptr;
        }
        got += n;
      }
      cb.close(handle);
      option.data = std::move(data);
    }
  }
  return createClip(std::move(option));
}

// Copies the bytes, so the caller may free its buffer on return. Null data or a length of 0 or
// less leaves an empty vector, not a null pointer. No companion sound is looked up on this path.
IMovieClip* MovieManagerImpl::loadFromMemory(const char* name, const void* data, int length, int flags,
                                             int frameCount) {
  LoadMovieOption option;
  option.sourceKind = LoadMovieOption::kMemory;
  option.name = name ? name : "";
  option.flags = flags;
  option.frameCount = frameCount;
  const auto* bytes = static_cast<const uint8_t*>(data);
  option.data = std::make_shared<std::vector<uint8_t>>();
  if (bytes && length > 0) option.data->assign(bytes, bytes + length);
  return createClip(std::move(option));
}

MovieClip* MovieManagerImpl::createClip(LoadMovieOption option) {
  // The defaults replace the whole flag word, so other bits passed alongside this one are lost.
  if (option.flags & kMovieUseDefaultFlags) option.flags = defaultFlags_;
  mk::sound::SoundMixer* mixer = mk::sound::SoundMixer::instance();
  const bool legacy = mixer && mixer->legacyMode.load();
  // Without a mixer the non-legacy minimums apply. Flags 0 with 12 frames become flags 1 with 30
  // frames; this runs after the default substitution, so a default of 0 is raised as well.
  if (!legacy) {
    if (option.flags == 0) option.flags = 1;
    if (option.frameCount < 30) option.frameCount = 30;
  }
  // Picks the first empty slot, or the end of the list if there is none: with slots {A, empty, C}
  // the new clip gets index 1.
  int index = int(clips_.size());
  for (size_t i = 0; i < clips_.size(); ++i) {
    if (!clips_[i]) {
      index = int(i);
      break;
    }
  }
  auto* clip = new MovieClip(this, index, option, callbacks_);
  const int f = option.flags;
  if (f & kMovieRgbx) clip->setRgbxOutput();
  if (f & kMovieBgrx) clip->setBgrxOutput();
  // A static switch, not a per-clip one: it affects the video manager as a whole, and loading a
  // clip without the flag does not turn it off.
  if (f & kMovieSplitConversion) mk::theora::TheoraVideoManager::setParallelConversion(true);
  clip->setExactSize(f & kMovieExactSize);
  clip->setPermitExactSize(f & kMoviePermitExactSize);
  clip->setStoredFlag(0, f & kMovieStoredFlag5);
  clip->setStoredFlag(1, f & kMovieStoredFlag8);
  clip->setStoredFlag(2, f & kMovieStoredFlag9);
  clip->setSmallVideoRule(f & kMovieSmallVideoRule);
  if (f & kMovieNoTexture) clip->clearGlTexture();
  if (index < int(clips_.size())) {
    clips_[size_t(index)] = clip;
  } else {
    clips_.push_back(clip);
  }
  mk::sound::debug::print("mcs = %d / mcc = %d  add = %X", int(clips_.size()), 1,
                          unsigned(reinterpret_cast<uintptr_t>(clip)));
  // Must follow the insertion above, because dispatch discards a task whose slot is empty. The
  // flag setters have also run by then, so the load task sees the final settings.
  postTask(TASK_LOAD_MOVIE, index, 0);
  return clip;
}

void MovieManagerImpl::release(IMovieClip*& clip) {
  if (!clip) return;
  clip->markForRelease();
  clip = nullptr;
  // A released clip's entry becomes empty rather than being erased, so the indexes of later clips
  // (and the tasks they queued) stay theirs; creation reuses empty entries.
  for (MovieClip*& entry : clips_) {
    if (entry && entry->isReleaseMarked()) {
      destroyClip(entry);
      entry = nullptr;
    }
  }
}

void MovieManagerImpl::setDataCallbacks(const MovieDataCallbacks* callbacks) {
  if (!callbacks) return;
  // Makes a new table instead of overwriting the old one, so clips that already share the old one
  // keep it and only later loads use the replacement.
  callbacks_ = std::make_shared<MovieDataCallbacks>(*callbacks);
}

void MovieManagerImpl::postTask(int32_t command, int32_t clipIndex, uint32_t argument) {
  const uint16_t next = uint16_t((write_ + 1) % kTaskSlots);
  // One slot stays unused so that equal positions can only mean empty. With read_ at 0 and write_
  // at 29, next wraps to 0 and the task is dropped.
  if (next == read_) return;
  tasks_[write_] = Task{command, clipIndex, argument};
  ++pending_;
  write_ = next;
}

void MovieManagerImpl::postTaskFloat(int32_t command, int32_t clipIndex, float argument) {
  uint32_t bits;
  std::memcpy(&bits, &argument, sizeof bits);
  postTask(command, clipIndex, bits);
}

void MovieManagerImpl::update(float seconds) {
  // Clips are updated before the ring is drained, so tasks posted by those updates run within the
  // same call.
  for (size_t i = 0; i < clips_.size(); ++i) {
    if (clips_[i]) clips_[i]->update(seconds);
  }
  drain();
}

void MovieManagerImpl::drain() {
  while (read_ != write_) {
    // The task is copied and its slot freed before dispatch, so a task body may itself post. The
    // loop then runs that new task too, which means a body that always posts another would never
    // let it end.
    const Task task = tasks_[read_];
    --pending_;
    read_ = uint16_t((read_ + 1) % kTaskSlots);
    dispatch(task);
  }
}

void MovieManagerImpl::dispatch(const Task& task) {
  // A task can outlive its clip; an index out of range or an emptied slot makes it a no-op.
  MovieClip* clip = task.clipIndex >= 0 && task.clipIndex < int(clips_.size()) ? clips_[size_t(task.clipIndex)] : nullptr;
  if (!clip) return;
  const float f = asFloat(task.argument);
  switch (task.command) {
    case TASK_LOAD_MOVIE: clip->taskLoad(); break;
    case TASK_UPDATE_MOVIE:
      if (clip->isPresenting()) {
        {
          // The lock covers the picture update and the audio decoding together, and the inner
          // scope releases it before the transfer.
          std::lock_guard<std::mutex> decode(mk::theora::TheoraVideoManager::decodeLock());
          clip->taskUpdate(f);
          // The clip can be without a decoder here, so the pointer is checked after taskUpdate has
          // run.
          if (clip->decoderClip()) clip->decoderClip()->decodeAudio();
        }
        clip->taskTransfer();
      }
      break;
    case TASK_TRANSFER_FRAME: clip->taskTransfer(); break;
    case TASK_POP_FRAME: clip->taskPopFrame(); break;
    case TASK_PLAY_MOVIE: clip->taskPlay(); break;
    case TASK_STOP_MOVIE: clip->taskStop(); break;
    case TASK_PAUSE_MOVIE: clip->taskPause(); break;
    case TASK_RESTART_MOVIE: clip->taskRestart(); break;
    case TASK_SEEK_TIME: clip->taskSeek(f); break;
    case TASK_SET_PLAYBACKSPEED: clip->taskSetPlaybackSpeed(f); break;
    case TASK_GET_PLAYBACKSPEED: clip->taskGetPlaybackSpeed(); break;
    case TASK_SET_AUDIOGAIN: clip->taskSetAudioGain(f); break;
    case TASK_GET_AUDIOGAIN: clip->taskGetAudioGain(); break;
    // Integer arguments are taken from the raw bits, not from f, which would be a meaningless
    // float for them.
    case TASK_SET_FRAMEQUEUESIZE: clip->taskSetFrameQueueSize(int32_t(task.argument)); break;
    case TASK_GET_FRAMEQUEUESIZE: clip->taskGetFrameQueueSize(); break;
    case TASK_SET_AUTORESTART: clip->taskSetAutoRestart((task.argument & 0xFF) != 0); break;
    case TASK_GET_FPS: clip->taskGetFps(); break;
    case TASK_GET_READYFRAMES: clip->taskGetReadyFrames(); break;
    case TASK_GET_PROGRESSRATE: clip->taskGetProgressRate(); break;
    case TASK_GET_PAUSE: clip->taskGetPause(); break;
    case TASK_GET_DONE: clip->taskGetDone(); break;
    case TASK_SWITCH_PRAY_PAUSE: clip->taskSwitchPlayPause(); break;
    case TASK_SWITCH_PRAY_STOP: clip->taskSwitchPlayStop(); break;
    case TASK_DELETE_THREAD: mk::sound::debug::print("end THREAD\n"); break;
    default: mk::sound::debug::print("unk task command (%d)\n", task.command); break;
  }
}

}  // namespace mk::movie
