/*
 * Queues load requests and runs each one's completion with its memory images on the thread that
 * takes it from the queue. request() builds a record, queues it and, unless the queue is held, has
 * processFront take one record from the front, run it and destroy it. One mutex guards the queue
 * and the hold flag; a second, recursive one is held while a completion runs, and cancel takes it
 * too. initialise must come first, since the other calls do nothing useful without the work data.
 */
#include "spark/spfxengine/src/engine/resource_loader.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "spark/spfxengine/src/engine/allocator.h"

namespace SPFXEngine {

// One queued request. It owns one reference of the completion and those images whose copied flag
// is set; other image pointers still belong to the caller and must stay valid until the completion
// has run.
struct FileInfo {
  LoadCompletion* completion = nullptr;
  String name;
  const void* image = nullptr;
  uint32_t size = 0;
  String secondName;
  const void* secondImage = nullptr;
  uint32_t secondSize = 0;
  // Cleared by cancel; the record stays in the queue and is destroyed in its turn without running.
  uint8_t live = 1;
  uint8_t imageCopied = 0;
  uint8_t secondImageCopied = 0;
  // The owner's pending slot, cleared when the record goes so the owner never cancels a freed one.
  FileInfo** pendingSlot = nullptr;
};

namespace {

struct LoaderWorkData {
  std::deque<FileInfo*, StlAllocator<FileInfo*>> queue;
  std::mutex queueMutex;
  // Recursive: a completion may make a request of its own.
  std::recursive_mutex executionMutex;
  // Guarded by queueMutex, like the queue.
  bool held = false;
};

LoaderWorkData* gLoader = nullptr;

// A copy of `size` bytes from the transient allocation, labelled with the image's name.
const void* copyImage(const char* name, const void* image, uint32_t size) {
  void* copy = allocateTransientBlock(size, AllocationTag{name && *name ? name : "FileInfo.Image", __FILE__, __LINE__});
  if (copy) std::memcpy(copy, image, size);
  return copy;
}

void destroyRequest(FileInfo* request) {
  // The slot is cleared only if it still names this record. If an owner queues A and then B with
  // one slot while the queue is held, destroying A leaves B's entry in place.
  if (request->pendingSlot && *request->pendingSlot == request) *request->pendingSlot = nullptr;
  if (request->completion) request->completion->release();
  if (request->imageCopied) releaseBlock(const_cast<void*>(request->image));
  if (request->secondImageCopied) releaseBlock(const_cast<void*>(request->secondImage));
  // The record was built by placement new, so its destructor is called by hand to free the two
  // strings before the block goes back.
  request->~FileInfo();
  releaseBlock(request);
}

// Takes the front request, runs its completion unless it was cancelled, and destroys it. False when
// the queue is empty.
bool processFront() {
  FileInfo* request = nullptr;
  {
    // The queue lock ends with this block, before the completion runs: a completion that makes a
    // request locks queueMutex again, and that mutex is not recursive.
    std::lock_guard<std::mutex> lock(gLoader->queueMutex);
    if (gLoader->queue.empty()) return false;
    request = gLoader->queue.front();
    gLoader->queue.pop_front();
  }
  std::lock_guard<std::recursive_mutex> execution(gLoader->executionMutex);
  if (request->live && request->completion)
    request->completion->invoke(request->image, request->size, request->secondImage, request->secondSize);
  destroyRequest(request);
  return true;
}

}  // namespace

bool ResourceLoader::initialise() {
  if (gLoader) return true;
  gLoader = createObject<LoaderWorkData>(SPFX_TAG("ResourceLoader.WorkData"));
  return gLoader != nullptr;
}

// Waiting requests are destroyed without running their completions, and their owners' slots are
// cleared. The execution lock is not taken, so no completion may be running on another thread.
void ResourceLoader::teardown() {
  if (!gLoader) return;
  for (;;) {
    FileInfo* request = nullptr;
    {
      std::lock_guard<std::mutex> lock(gLoader->queueMutex);
      if (gLoader->queue.empty()) break;
      request = gLoader->queue.front();
      gLoader->queue.pop_front();
    }
    destroyRequest(request);
  }
  destroyObject(gLoader);
  gLoader = nullptr;
}

bool ResourceLoader::isInitialised() { return gLoader != nullptr; }

bool ResourceLoader::request(const char* name, const void* image, uint32_t size, bool copy, const char* secondName,
                             const void* secondImage, uint32_t secondSize, bool secondCopy, LoadCompletion* completion,
                             FileInfo** pendingSlot) {
  if (!gLoader) return false;
  void* block = allocateTransientBlock(sizeof(FileInfo), SPFX_TAG("FileInfo"));
  if (!block) return false;
  FileInfo* request = new (block) FileInfo();
  request->name = name ? name : "";
  request->secondName = secondName ? secondName : "";
  request->image = image;
  request->size = size;
  request->secondImage = secondImage;
  request->secondSize = secondSize;
  // A null or empty image is not copied even when a copy was asked for; the pointer is passed on
  // as it is and that does not count as a failure.
  if (copy && image && size) {
    request->image = copyImage(name, image, size);
    request->imageCopied = request->image != nullptr;
  }
  if (secondCopy && secondImage && secondSize) {
    request->secondImage = copyImage(secondName, secondImage, secondSize);
    request->secondImageCopied = request->secondImage != nullptr;
  }
  if ((copy && image && size && !request->imageCopied) ||
      (secondCopy && secondImage && secondSize && !request->secondImageCopied)) {
    // Completion and slot are not yet in the record, so this frees only the record and whichever
    // copy succeeded. The caller's reference count and slot stay untouched.
    destroyRequest(request);
    return false;
  }
  if (completion) completion->addReference();
  request->completion = completion;
  request->pendingSlot = pendingSlot;
  if (pendingSlot) *pendingSlot = request;

  bool held = false;
  {
    std::lock_guard<std::mutex> lock(gLoader->queueMutex);
    gLoader->queue.push_back(request);
    // Read under the same lock as the push. A request queued before the hold ends is worked
    // through by holdForTesting, and one queued after it sees the flag down and calls processFront
    // itself.
    held = gLoader->held;
  }
  if (!held) processFront();
  return true;
}

void ResourceLoader::cancel(FileInfo* request) {
  if (!request || !gLoader) return;
  // Waits for a completion running on another thread, so once this returns the cancelled one is
  // not in the middle of running.
  std::lock_guard<std::recursive_mutex> execution(gLoader->executionMutex);
  request->live = 0;
}

uint32_t ResourceLoader::queuedCount() {
  if (!gLoader) return 0;
  std::lock_guard<std::mutex> lock(gLoader->queueMutex);
  return static_cast<uint32_t>(gLoader->queue.size());
}

void ResourceLoader::holdForTesting(bool hold) {
  if (!gLoader) return;
  {
    std::lock_guard<std::mutex> lock(gLoader->queueMutex);
    gLoader->held = hold;
  }
  if (!hold)
    while (processFront()) {
    }
}

}  // namespace SPFXEngine
