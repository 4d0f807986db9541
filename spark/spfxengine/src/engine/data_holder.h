#pragma once

// The registry of effect data: one reference-counted entry per effect name, owning the kit data made
// from the effect's two memory images. Handles given out point into the entry, past its count. An
// entry released to zero leaves the name map at once and is destroyed by the next cleanup (the start
// of every update), so a handle stays readable for the rest of the frame.

#include <atomic>
#include <cstdint>

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/kit_calls.h"

namespace SPFXEngine {

struct FileInfo;

class DataHolder {
public:
  enum State : int32_t { kCreated = 0, kLoading = 1, kLoaded = 2, kFailed = 3 };

  class Entry;

  // The entry's body: what a handle points at.
  struct Record {
    Entry* owner = nullptr;
    FileInfo* pending = nullptr;
    std::atomic<int32_t> state{kCreated};
    uint64_t kitData = 0;
    String name{"empty"};
  };

  class Entry {
  public:
    explicit Entry(const KitCalls& kit);
    virtual ~Entry();
    virtual int32_t addReference();
    // Under the name-map lock; at zero the entry dies (see DataHolder::release).
    virtual int32_t release();
    virtual int32_t referenceCount() const;

    // The load's completion: the kit data from the images; loaded, or failed when the kit refuses them.
    void complete(const void* image, uint32_t size, const void* secondImage, uint32_t secondSize);

    void* handle() { return &record_; }
    Record& record() { return record_; }

  private:
    std::atomic<int32_t> count_{1};
    Record record_;
    const KitCalls& kit_;
  };

  // False when the work data cannot be allocated. The kit table stays in use until teardown.
  static bool initialise(const KitCalls& kit);
  static void teardown();
  static bool isInitialised();

  // An entry for `name` with one reference added, or null.
  static void* find(const char* name);
  // The entry of that name (one reference added) when there is one; else, with data and a size, a
  // new entry whose load runs at once: null when the kit refuses the images (the entry is given up).
  static void* load(const char* name, const void* data, uint32_t size, bool copy, const char* secondName,
                    const void* secondData, uint32_t secondSize, bool secondCopy, const char* sourceFile, int32_t line,
                    const char* tag);
  // Drops one reference; answers the new count.
  static int32_t release(void* handle);
  // Destroys dead entries from the front of the dead list (at the start of every update).
  static void cleanup();

  static Entry* entryOf(void* handle);
  static int32_t stateOf(void* handle);
  static uint64_t kitDataOf(void* handle);

  // For the rows that watch the registry.
  static uint32_t entryCount();
  static uint32_t deadCount();
};

}  // namespace SPFXEngine
