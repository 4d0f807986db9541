/*
 * Serves the kit's memory from one allocator that works either inside a buffer of the host or
 * through the host's allocate and release functions. A 16-byte record precedes each block; the
 * caller gets the address just after it, and release steps back to the record to undo the
 * accounting. One mutex guards blocks, labels and totals, a second one set-up and tear-down; where
 * both are needed, the set-up mutex is taken first. globalAllocator answers null before
 * setUpAllocator has succeeded and again after releaseAllocator.
 */
#include "sprite_particles/allocator.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "spark/sprite_particles/src/allocator_buffer_heap.h"

namespace sprite_particles {

namespace {

// Written before every block the kit hands out: what the accounting needs to take it back.
struct BlockRecord {
  uint32_t size;
  uint16_t label;
  uint16_t transient;
  uint32_t check;
  uint32_t reserved;
};
static_assert(sizeof(BlockRecord) == 16, "blocks after the record stay 16-byte aligned");

constexpr uint32_t kLiveBlock = 0x4B504C42;      // in use
constexpr uint32_t kReleasedBlock = 0x4B50465A;  // given back to the host: a second release is refused

struct Label {
  std::string moduleName;
  std::string typeName;
  const char* moduleKey;  // the texts last seen for this label, compared first
  const char* typeKey;
  uint64_t bytesInUse;
};

class KitAllocator final : public Allocator {
public:
  bool setUp(const MemoryRecord& record) {
    // A buffer wins when the record carries both a buffer and functions. If it is too small for
    // the heap, set-up fails without falling back to the functions.
    if (record.buffer != nullptr) {
      usesBuffer_ = true;
      return heap_.attach(record.buffer, record.bufferSize);
    }
    if (record.allocate != nullptr && record.release != nullptr) {
      hostAllocate_ = record.allocate;
      hostRelease_ = record.release;
      return true;
    }
    return false;
  }

  void* allocate(uint32_t size, const char* moduleName, const char* typeName, const char* sourceFile,
                 int32_t line) override {
    return take(size, moduleName, typeName, sourceFile, line, false);
  }

  void* allocateTransient(uint32_t size, const char* moduleName, const char* typeName, const char* sourceFile,
                          int32_t line) override {
    return take(size, moduleName, typeName, sourceFile, line, true);
  }

  void release(void* block) override {
    if (block == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    BlockRecord* record = static_cast<BlockRecord*>(block) - 1;
    // In the buffer the heap's tags tell; the host's blocks carry the record's check word.
    if (usesBuffer_ ? !heap_.owns(record) : record->check != kLiveBlock) {
      std::fprintf(stderr, "sprite_particles: release of %p, which is not a kit block in use: ignored\n", block);
      return;
    }
    // The record is used up before the memory goes back: in the buffer the heap's list links may
    // overwrite these 16 bytes, and the host may reuse its block at once.
    record->check = kReleasedBlock;
    usage_.bytesInUse -= record->size;
    usage_.blocksInUse -= 1;
    // Blocks taken when the label table was full carry kNoLabel, which lies beyond the largest
    // index: they count in the totals but under no label.
    if (record->label < labels_.size()) labels_[record->label].bytesInUse -= record->size;
    if (usesBuffer_) {
      heap_.release(record);
    } else {
      hostRelease_(record);
    }
  }

  AllocatorUsage usage() {
    std::lock_guard<std::mutex> lock(mutex_);
    return usage_;
  }

  // Compares characters, not addresses, so any pointers to the same texts will do; null counts as
  // the empty text. A pair never seen answers 0.
  uint64_t bytesByType(const char* moduleName, const char* typeName) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Label& label : labels_) {
      if (label.moduleName == text(moduleName) && label.typeName == text(typeName)) return label.bytesInUse;
    }
    return 0;
  }

  // Blocks still held at release: written out, by label, so the owner can find them.
  void reportLeaks() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (usage_.blocksInUse == 0) return;
    std::fprintf(stderr, "sprite_particles: %u blocks (%llu bytes) still allocated at release:\n", usage_.blocksInUse,
                 static_cast<unsigned long long>(usage_.bytesInUse));
    // Unlabelled blocks and blocks of size 0 are in the count above but add no line here.
    for (const Label& label : labels_) {
      if (label.bytesInUse == 0) continue;
      std::fprintf(stderr, "  %s/%s: %llu bytes\n", label.moduleName.c_str(), label.typeName.c_str(),
                   static_cast<unsigned long long>(label.bytesInUse));
    }
  }

private:
  static const char* text(const char* name) { return name != nullptr ? name : ""; }

  // Runs under the mutex, the host's call included. The mutex is not recursive, so a host function
  // that calls back into this allocator would deadlock.
  void* take(uint32_t size, const char* moduleName, const char* typeName, const char* sourceFile, int32_t line,
             bool transient) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Widened before the addition, so a size near 4 GiB does not wrap. A request for 100 bytes
    // asks for 116; the buffer heap adds its own 16-byte tag and rounds 132 up to 144.
    uint64_t total = uint64_t(size) + sizeof(BlockRecord);
    void* raw = usesBuffer_ ? heap_.allocate(total, transient) : hostAllocate_(total, 16);
    if (raw == nullptr) return nullptr;
    if ((reinterpret_cast<uintptr_t>(raw) & 15) != 0) {
      std::fprintf(stderr, "sprite_particles: the host's allocate answered %p, not 16-byte aligned (%s:%d)\n", raw,
                   text(sourceFile), line);
      // Reached only with the host's functions, since the heap's blocks are aligned. Nothing has
      // been counted yet, so nothing has to be undone.
      hostRelease_(raw);
      return nullptr;
    }
    uint16_t labelIndex = labelFor(moduleName, typeName);
    BlockRecord* record = static_cast<BlockRecord*>(raw);
    record->size = size;
    record->label = labelIndex;
    record->transient = transient ? 1 : 0;
    record->check = kLiveBlock;
    record->reserved = 0;
    usage_.bytesInUse += size;
    usage_.blocksInUse += 1;
    if (usage_.bytesInUse > usage_.peakBytesInUse) usage_.peakBytesInUse = usage_.bytesInUse;
    if (labelIndex < labels_.size()) labels_[labelIndex].bytesInUse += size;
    return record + 1;
  }

  // The label of a (module, type) pair, made on first use. Callers pass literals, so the texts'
  // addresses usually match and no comparison of characters is needed.
  uint16_t labelFor(const char* moduleName, const char* typeName) {
    moduleName = text(moduleName);
    typeName = text(typeName);
    for (size_t i = 0; i < labels_.size(); ++i) {
      Label& label = labels_[i];
      if (label.moduleKey == moduleName && label.typeKey == typeName) return uint16_t(i);
    }
    for (size_t i = 0; i < labels_.size(); ++i) {
      Label& label = labels_[i];
      if (label.moduleName == moduleName && label.typeName == typeName) {
        // Remembers the newest addresses, so the next call with the same literals matches in the
        // first loop.
        label.moduleKey = moduleName;
        label.typeKey = typeName;
        return uint16_t(i);
      }
    }
    if (labels_.size() >= kMaximumLabels) return kNoLabel;
    labels_.push_back(Label{moduleName, typeName, moduleName, typeName, 0});
    return uint16_t(labels_.size() - 1);
  }

  static constexpr size_t kMaximumLabels = 4096;
  static constexpr uint16_t kNoLabel = 0xFFFF;

  std::mutex mutex_;
  bool usesBuffer_ = false;
  BufferHeap heap_;
  HostAllocateFunction hostAllocate_ = nullptr;
  HostReleaseFunction hostRelease_ = nullptr;
  AllocatorUsage usage_;
  std::vector<Label> labels_;
};

std::mutex setUpMutex;
KitAllocator* current = nullptr;
// Read without a mutex by globalAllocator. The release store pairs with its acquire load, so a
// thread that sees the pointer also sees the finished set-up.
std::atomic<Allocator*> published{nullptr};

}  // namespace

bool setUpAllocator(const MemoryRecord& record) {
  std::lock_guard<std::mutex> lock(setUpMutex);
  if (current != nullptr) {
    std::fprintf(stderr, "sprite_particles: the allocator is set up already\n");
    return false;
  }
  KitAllocator* allocator = new (std::nothrow) KitAllocator();
  if (allocator == nullptr) return false;
  if (!allocator->setUp(record)) {
    delete allocator;
    return false;
  }
  current = allocator;
  published.store(allocator, std::memory_order_release);
  return true;
}

void releaseAllocator() {
  std::lock_guard<std::mutex> lock(setUpMutex);
  if (current == nullptr) return;
  // Withdrawn first, so new callers get null. A thread that fetched the pointer earlier must be
  // done with it, as the object is deleted below. Blocks still in use are reported, not given
  // back.
  published.store(nullptr, std::memory_order_release);
  current->reportLeaks();
  delete current;
  current = nullptr;
}

Allocator* globalAllocator() { return published.load(std::memory_order_acquire); }

AllocatorUsage allocatorUsage() {
  // Holding the set-up mutex keeps releaseAllocator from deleting the object during the call.
  std::lock_guard<std::mutex> lock(setUpMutex);
  return current != nullptr ? current->usage() : AllocatorUsage{};
}

uint64_t allocatorBytesByType(const char* moduleName, const char* typeName) {
  std::lock_guard<std::mutex> lock(setUpMutex);
  return current != nullptr ? current->bytesByType(moduleName, typeName) : 0;
}

}  // namespace sprite_particles
