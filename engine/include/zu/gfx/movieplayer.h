#pragma once

// Movie players that feed movie textures. The manager pairs each active player with the texture it
// writes into, gives players that ask for it decoding work on its job pool, and copies finished
// frames into their textures once per frame on the render thread. Players come from a factory the
// renderer installs; a player handed back is retired and freed once its decode job has ended and it
// reads finished.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "zu/foundation/jobmanager.h"
#include "zu/foundation/reference.h"
#include "zu/foundation/singleton.h"
#include "zu/gfx/texture.h"
#include "zu/pack/packfile.h"
#include "zu/sg/matter.h"

class zuContext;
class zuDevice;

namespace zu::gfx::scene {

// A finished frame a player hands over: its pixels and their byte count, valid until frameConsumed.
// A frame that gives its size (both non-zero) is tightly packed 32-bit texels: the manager sizes the
// target texture to it on the render thread before the upload. Without one the frame fills the
// target texture as it stands.
struct zuMovieFrame {
  const void* pixels = nullptr;
  uint32_t size = 0;
  uint32_t width = 0, height = 0;
};

struct zuMoviePlayerEntry;

class zuMoviePlayer {
public:
  // Told when the player's model lets it go (zuMoviePlayerManager::destroyPlayer), just before the
  // player drops its reference to the owner: from then on the owner must not reach the player.
  using OwnerReleased = void (*)(zu::sg::zuMatter* owner, zuMoviePlayer* player);
  // A player that reads stopped (4) shows the frame it has and takes no new one until it plays.
  static constexpr int32_t kStateStopped = 4;

  virtual ~zuMoviePlayer() { releaseOwnerPiece(); }
  // 0 and 6: finished (a retired player is freed once it reads so); 4: stopped.
  virtual int32_t state() const = 0;
  virtual void close() = 0;
  virtual bool needsDecode() = 0;
  // Runs on a decode worker.
  virtual void decode(zuMoviePlayerEntry* entry) = 0;
  virtual bool takeFrame(zuMovieFrame* frame) = 0;
  virtual void frameConsumed() = 0;
  // What the movie material uses.
  virtual bool open(const char* path) = 0;
  virtual void play() = 0;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  virtual zvkFormat format() const = 0;
  // A texture the player writes itself; null when the manager is to upload its frames.
  virtual zuTexture* ownTexture() const { return nullptr; }
  virtual void setVisible(bool) {}
  // The clip steps of the model that shows the movie (zuModel::advanceClips, resetClipMarks and
  // syncMovies): the clock moved by `delta` ticks (60000 a second), the per-frame reset before the
  // clocks move, the current frame number and a seek to a frame. A player whose frames come from
  // elsewhere keeps to its own pace and leaves them as they are.
  virtual void advance(int32_t /*delta*/) {}
  virtual void resetFrame() {}
  virtual int32_t currentFrame() const { return 0; }
  virtual void seek(int32_t /*frame*/) {}
  // The scene's playback controls (the movie decoder piece): stop, the position a rewind seeks to,
  // and a frame the host hands in (width x height 32-bit texels, copied before the call returns).
  // A player without such controls ignores them; bindFrame then answers false.
  virtual void stop() {}
  virtual uint32_t startPosition() const { return 0; }
  virtual bool bindFrame(uint32_t /*width*/, uint32_t /*height*/, const void* /*pixels*/) { return false; }
  // The object a take's "movieDecoder" curves animate: the owner piece; null when the player has none.
  virtual zu::sg::zuMatter* decoder() { return owner_.get(); }

  // The scene object that drives the player: held by a counted reference until the player is let go
  // (releaseOwnerPiece, run by the manager's destroyPlayer and by the destructor), which tells it
  // through `released` first. A new owner replaces the old one without telling it.
  void setOwnerPiece(zu::sg::zuMatter* owner, OwnerReleased released);
  zu::sg::zuMatter* ownerPiece() const { return owner_.get(); }
  void releaseOwnerPiece();

private:
  zuGrab<zu::sg::zuMatter> owner_;
  OwnerReleased released_ = nullptr;
};

class zuMoviePlayerFactory {
public:
  virtual ~zuMoviePlayerFactory() = default;
  // A player for files of the extension, or null; the other arguments are the caller's, passed on.
  virtual zuMoviePlayer* createPlayer(const zuShortName16& extension, zuDevice* device, void* user) = 0;
};

struct zuMoviePlayerEntry {
  zuMoviePlayer* player = nullptr;
  zuGrab<zuTexture> texture;   // the target the frames go to
  const void* pixels = nullptr;
  uint32_t pixelBytes = 0;
  bool ready = false;
  bool decoding = false;   // under the manager's mutex
};

class zuMoviePlayerManager {
public:
  static constexpr const char* kDecodeJobsName = "zuMoviePlayerManager:decode";

  // Registers itself in its slot; a second live manager fails the check.
  zuMoviePlayerManager();
  virtual ~zuMoviePlayerManager();
  zuMoviePlayerManager(const zuMoviePlayerManager&) = delete;
  zuMoviePlayerManager& operator=(const zuMoviePlayerManager&) = delete;

  // Takes the factory (a previous one is deleted) and starts the decode pool (`workers` < 0: one per
  // hardware thread).
  void initialise(zuMoviePlayerFactory* factory, int workers = -1);

  virtual zuMoviePlayer* createPlayer(const zuShortName16& extension, zuDevice* device, void* user);
  // The entry leaves the active list at once; the player is closed and freed once its decode job has
  // ended and it reads finished.
  virtual void destroyPlayer(zuMoviePlayer* player);
  virtual void setTexture(zuMoviePlayer* player, zuTexture* texture);
  virtual zuTexture* getTexture(zuMoviePlayer* player);

  // The renderer's steps: decodes before the scene update, uploads after drawing, then collection.
  void scheduleDecodes();
  void syncDecode(zuContext* context);
  void collectRetired();
  // Waits up to `patience` for retired players to finish, stops the decode pool, and frees what is
  // still retired with a line.
  void shutdown(std::chrono::milliseconds patience = std::chrono::milliseconds(2000));

  size_t activeCount();
  size_t retiredCount();
  const zuJobManager& decodeJobs() const { return decodeJobs_; }

private:
  struct Retired {
    std::unique_ptr<zuMoviePlayerEntry> entry;
    bool closed = false;
  };
  zuMoviePlayerEntry* findEntry_(zuMoviePlayer* player);
  void collectRetiredLocked_();

  std::mutex mutex_;
  std::unique_ptr<zuMoviePlayerFactory> factory_;
  std::vector<std::unique_ptr<zuMoviePlayerEntry>> activeArray_;
  std::vector<Retired> retired_;
  zuJobManager decodeJobs_;
};

}  // namespace zu::gfx::scene
