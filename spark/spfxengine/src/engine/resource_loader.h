#pragma once

// Turns a load request of the data holder into a call of the request's completion with the request's
// memory images. Requests wait in a first-in-first-out queue and are worked through at once on the
// requesting thread, so a request's completion has run when request() returns; the queue lets an
// owner cancel a request (its completion then never runs) and the execution lock keeps a completion
// and a cancellation of one request apart. No file is opened here.

#include <cstdint>

#include "spark/spfxengine/src/engine/common/delegate.h"

namespace SPFXEngine {

// What a request runs with its images: a delegate, one reference held by the request.
using LoadCompletion = Delegate<void(const void* image, uint32_t size, const void* secondImage, uint32_t secondSize)>;

struct FileInfo;

class ResourceLoader {
public:
  // False when the work data cannot be allocated.
  static bool initialise();
  static void teardown();
  static bool isInitialised();

  // Queues a request (its record stored in *pendingSlot first, so the owner can cancel it), then
  // works through the front of the queue once. A copy flag makes the loader keep its own copy of that
  // image, so the caller may free its bytes at once. One reference of `completion` is added. True
  // unless the loader is not set up or has no room.
  static bool request(const char* name, const void* image, uint32_t size, bool copy, const char* secondName,
                      const void* secondImage, uint32_t secondSize, bool secondCopy, LoadCompletion* completion,
                      FileInfo** pendingSlot);
  // The request's completion will not run (null: nothing).
  static void cancel(FileInfo* request);

  // Requests waiting in the queue.
  static uint32_t queuedCount();
  // While held, requests only wait in the queue; letting go works through it front to back. For
  // the rows that watch the queue.
  static void holdForTesting(bool hold);
};

}  // namespace SPFXEngine
