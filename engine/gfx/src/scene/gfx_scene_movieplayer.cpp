/*
 * Manages movie players from creation to deletion, decoding their frames on worker threads and
 * uploading them to textures. The factory makes a player, which joins the active list; destroying
 * it only moves its entry to the retired list, where deletion normally waits until no decode is
 * running and the player has ended. scheduleDecodes() queues the decode jobs, and syncDecode()
 * takes the finished frames and uploads them. One mutex guards the lists and the decoding flags
 * shared with the workers.
 */
#include "zu/gfx/movieplayer.h"

#include <thread>

#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/gpuprofiler.h"

namespace zu::gfx::scene {

namespace {
// Only states 0 and 6 let collectRetiredLocked_() delete a player.
bool finished(const zuMoviePlayer* player) {
  const int32_t s = player->state();
  return s == 0 || s == 6;
}
}  // namespace

// The callback is kept only together with an owner, so passing null clears both. Replacing an
// owner does not call the previous callback.
void zuMoviePlayer::setOwnerPiece(zu::sg::zuMatter* owner, OwnerReleased released) {
  owner_ = zuGrab<zu::sg::zuMatter>(owner);
  released_ = owner ? released : nullptr;
}

void zuMoviePlayer::releaseOwnerPiece() {
  // Taken out first: the owner may go with the last reference, and must not find itself still held.
  zuGrab<zu::sg::zuMatter> owner = std::move(owner_);
  // Cleared before the call, so a second release, even from inside the callback, does nothing. The
  // local reference keeps the owner alive until the callback returns.
  const OwnerReleased released = released_;
  released_ = nullptr;
  if (owner && released) released(owner.get(), this);
}

zuMoviePlayerManager::zuMoviePlayerManager() { zuStonPtr<zuMoviePlayerManager>::set(this); }

zuMoviePlayerManager::~zuMoviePlayerManager() {
  // Stopped first, because a running job still uses its entry, its player and the mutex.
  decodeJobs_.stop();
  for (Retired& r : retired_) delete r.entry->player;
  for (auto& e : activeArray_) delete e->player;
  zuStonPtr<zuMoviePlayerManager>::clear(this);
}

// A second call replaces the factory but leaves a running pool and its worker count as they are.
void zuMoviePlayerManager::initialise(zuMoviePlayerFactory* factory, int workers) {
  factory_.reset(factory);
  activeArray_.reserve(32);
  retired_.reserve(32);
  if (!decodeJobs_.isRunning()) decodeJobs_.initialize(kDecodeJobsName, 256, workers);
}

zuMoviePlayer* zuMoviePlayerManager::createPlayer(const zuShortName16& extension, zuDevice* device, void* user) {
  if (!factory_) return nullptr;
  zuMoviePlayer* player = factory_->createPlayer(extension, device, user);
  if (!player) return nullptr;
  std::lock_guard<std::mutex> hold(mutex_);
  // Each entry has its own heap allocation: decode jobs hold a raw pointer to it, which has to
  // survive growth of the list and the move to the retired list.
  auto entry = std::make_unique<zuMoviePlayerEntry>();
  entry->player = player;
  activeArray_.push_back(std::move(entry));
  return player;
}

// The caller holds mutex_.
zuMoviePlayerEntry* zuMoviePlayerManager::findEntry_(zuMoviePlayer* player) {
  for (auto& e : activeArray_)
    if (e->player == player) return e.get();
  return nullptr;
}

void zuMoviePlayerManager::destroyPlayer(zuMoviePlayer* player) {
  if (!player) return;
  // The scene's piece lets go of the player before the player leaves the active list (outside the
  // manager's mutex: the piece may be freed here).
  player->releaseOwnerPiece();
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto it = activeArray_.begin(); it != activeArray_.end(); ++it) {
    if ((*it)->player != player) continue;
    (*it)->texture = nullptr;
    // The entry may move while its decode is still running; the collector checks the decoding flag
    // before it touches the player.
    retired_.push_back({std::move(*it), false});
    activeArray_.erase(it);
    return;
  }
  zuLogError("<DEBUG_ASSERT> false");
}

void zuMoviePlayerManager::setTexture(zuMoviePlayer* player, zuTexture* texture) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (zuMoviePlayerEntry* e = findEntry_(player)) {
    e->texture = texture;
  } else {
    zuLogError("<DEBUG_ASSERT> false");
  }
}

// Null means either an unknown player or one without a texture.
zuTexture* zuMoviePlayerManager::getTexture(zuMoviePlayer* player) {
  std::lock_guard<std::mutex> hold(mutex_);
  zuMoviePlayerEntry* e = findEntry_(player);
  return e ? e->texture.get() : nullptr;
}

void zuMoviePlayerManager::scheduleDecodes() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto& e : activeArray_) {
    if (e->decoding || !e->player->needsDecode()) continue;
    // Set under the mutex before the job is queued, so a later call cannot queue a second decode
    // for the same entry.
    e->decoding = true;
    decodeJobs_.enqueue(
        [this](void* data) {
          zuMoviePlayerEntry* entry = static_cast<zuMoviePlayerEntry*>(data);
          entry->player->decode(entry);
          // The decode itself runs without the mutex, so other movies and manager calls need not
          // wait for it. The lock covers only the flag.
          std::lock_guard<std::mutex> done(mutex_);
          entry->decoding = false;
        },
        e.get());
  }
}

void zuMoviePlayerManager::syncDecode(zuContext* context) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (activeArray_.empty() || !context) return;
  context->beginCommand(nullptr, 0);
  {
    zuGpuProfileScope scope(context, "zuMoviePlayerManager.syncDecode");
    for (auto& e : activeArray_) {
      zuMovieFrame frame;
      e->ready = e->player->takeFrame(&frame);
      if (e->ready && e->texture) {
        e->pixels = frame.pixels;
        e->pixelBytes = frame.size;
        // A frame of another size resizes the target here, on the render thread, before its upload.
        zuTexture* t = e->texture.get();
        if (frame.width && frame.height && t->getZvkTexture() &&
            (frame.width != t->getWidth() || frame.height != t->getHeight()) &&
            t->resize2D(frame.width, frame.height) != zvkSUCCESS) {
          zuLogError("<zuMoviePlayerManager::syncDecode> the movie texture could not take a %u x %u frame", frame.width,
                     frame.height);
          // The entry stays ready, so the second pass still reports the frame as consumed but
          // skips the upload.
          e->pixels = nullptr;
        }
      }
    }
    // Every frame taken above is reported as consumed, even for an entry without a texture; only
    // the upload needs pixels and a texture handle.
    for (auto& e : activeArray_) {
      if (!e->ready) continue;
      e->player->frameConsumed();
      zuTexture* t = e->texture.get();
      if (t && e->pixels && t->getZvkTexture()) {
        const zvkTextureSubresource sub{0, 0, 1};
        const zvkOffset3D origin{0, 0, 0};
        const zvkExtent3D extent{t->getWidth(), t->getHeight(), 1};
        zvkUpdateTexture(t->getZvkTexture(), &sub, &origin, &extent, e->pixelBytes, e->pixels);
      }
      e->ready = false;
      e->pixels = nullptr;
      e->pixelBytes = 0;
    }
  }
  context->endCommand();
  context->submit();
}

// The caller holds mutex_. A player may need several passes: it is skipped while decoding, closed
// once, and deleted only when it reports an end state.
void zuMoviePlayerManager::collectRetiredLocked_() {
  for (auto it = retired_.begin(); it != retired_.end();) {
    zuMoviePlayerEntry* e = it->entry.get();
    if (e->decoding) {
      ++it;
      continue;
    }
    if (!it->closed) {
      e->player->close();
      it->closed = true;
    }
    if (finished(e->player)) {
      delete e->player;
      it = retired_.erase(it);
    } else {
      ++it;
    }
  }
}

void zuMoviePlayerManager::collectRetired() {
  std::lock_guard<std::mutex> hold(mutex_);
  collectRetiredLocked_();
}

void zuMoviePlayerManager::shutdown(std::chrono::milliseconds patience) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Players still active are only logged here; they stay in the list until the destructor
    // deletes them.
    if (!activeArray_.empty()) zuLogError("<DEBUG_ASSERT> activeArray_.empty()");
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    {
      // Released before the sleep, so workers can clear their decoding flags between passes. One
      // pass runs even with zero patience, as the deadline is checked afterwards.
      std::lock_guard<std::mutex> hold(mutex_);
      collectRetiredLocked_();
      if (retired_.empty()) break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Jobs that run finish before the pool stops; queued ones are dropped.
  decodeJobs_.stop();
  // Not held across stop(): a running job needs this mutex to clear its flag, and stop() waits for
  // running jobs, so the two would deadlock.
  std::lock_guard<std::mutex> hold(mutex_);
  if (!retired_.empty()) {
    zuLogWarn("<zuMoviePlayerManager::shutdown> %zu movie players did not finish within %lld ms; freed", retired_.size(),
              static_cast<long long>(patience.count()));
    for (Retired& r : retired_) {
      // A player that was decoding on every pass has not been closed yet. The workers have
      // stopped, so the decoding flag no longer matters.
      if (!r.closed) r.entry->player->close();
      delete r.entry->player;
    }
    retired_.clear();
  }
}

size_t zuMoviePlayerManager::activeCount() {
  std::lock_guard<std::mutex> hold(mutex_);
  return activeArray_.size();
}

// Falls only when collectRetired() or shutdown() runs, not when a player ends by itself.
size_t zuMoviePlayerManager::retiredCount() {
  std::lock_guard<std::mutex> hold(mutex_);
  return retired_.size();
}

}  // namespace zu::gfx::scene
