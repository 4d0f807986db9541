#include "spark/spfxengine/src/engine/data_holder.h"

#include <deque>
#include <mutex>

#include "spark/spfxengine/src/engine/holder_listeners.h"
#include "spark/spfxengine/src/engine/resource_loader.h"

namespace SPFXEngine {

namespace {

struct DataWorkData {
  explicit DataWorkData(const KitCalls& calls) : kit(calls) {}
  const KitCalls& kit;
  Map<String, DataHolder::Entry*> names;  // byte-wise order
  Set<DataHolder::Entry*> entries;
  std::deque<DataHolder::Entry*, StlAllocator<DataHolder::Entry*>> dead;
  // Taken in this order where more than one is held.
  std::recursive_mutex namesMutex;
  std::recursive_mutex entriesMutex;
  std::recursive_mutex deadMutex;
};

DataWorkData* gData = nullptr;

void destroyEntry(DataHolder::Entry* entry) { destroyObject(entry); }

// Destroys dead entries from the front; with `all`, also those still loading.
void destroyDead(bool all) {
  std::lock_guard<std::recursive_mutex> lock(gData->deadMutex);
  while (!gData->dead.empty()) {
    DataHolder::Entry* entry = gData->dead.front();
    if (!all && entry->record().state == DataHolder::kLoading) break;
    gData->dead.pop_front();
    destroyEntry(entry);
  }
}

}  // namespace

// --- Entry ---

DataHolder::Entry::Entry(const KitCalls& kit) : kit_(kit) {
  record_.owner = this;
  std::lock_guard<std::recursive_mutex> lock(gData->entriesMutex);
  gData->entries.insert(this);
}

DataHolder::Entry::~Entry() {
  if (gData) {
    std::lock_guard<std::recursive_mutex> lock(gData->entriesMutex);
    gData->entries.erase(this);
  }
  if (record_.kitData != 0) kit_.releaseData(record_.kitData);
  record_.kitData = 0;
}

int32_t DataHolder::Entry::addReference() { return count_.fetch_add(1, std::memory_order_acq_rel) + 1; }

int32_t DataHolder::Entry::release() {
  std::lock_guard<std::recursive_mutex> lock(gData->namesMutex);
  int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) {
    auto found = gData->names.find(record_.name);
    if (found != gData->names.end() && found->second == this) gData->names.erase(found);
    ResourceLoader::cancel(record_.pending);
    record_.state = kFailed;
    std::lock_guard<std::recursive_mutex> deadLock(gData->deadMutex);
    gData->dead.push_back(this);
  }
  return count;
}

void DataHolder::Entry::complete(const void* image, uint32_t size, const void* secondImage, uint32_t secondSize) {
  record_.pending = nullptr;
  if (DataListenner* listener = DataListenner::create(kit_)) {
    record_.kitData = kit_.createData(image, size, secondImage, secondSize, listener);
    listener->release();
  }
  record_.state = record_.kitData != 0 ? kLoaded : kFailed;
}

int32_t DataHolder::Entry::referenceCount() const { return count_.load(std::memory_order_acquire); }

// --- DataHolder ---

bool DataHolder::initialise(const KitCalls& kit) {
  if (gData) return true;
  gData = createObject<DataWorkData>(SPFX_TAG("DataHolder.WorkData"), kit);
  return gData != nullptr;
}

void DataHolder::teardown() {
  if (!gData) return;
  destroyDead(true);
  for (;;) {
    Entry* first = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(gData->entriesMutex);
      if (gData->entries.empty()) break;
      first = *gData->entries.begin();
    }
    first->release();
    destroyDead(true);
  }
  destroyObject(gData);
  gData = nullptr;
}

bool DataHolder::isInitialised() { return gData != nullptr; }

void* DataHolder::find(const char* name) {
  if (!gData || !name) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(gData->namesMutex);
  auto found = gData->names.find(String(name));
  if (found == gData->names.end()) return nullptr;
  found->second->addReference();
  return found->second->handle();
}

void* DataHolder::load(const char* name, const void* data, uint32_t size, bool copy, const char* secondName,
                       const void* secondData, uint32_t secondSize, bool secondCopy, const char* sourceFile,
                       int32_t line, const char* tag) {
  if (!gData || !name) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(gData->namesMutex);
  if (void* existing = find(name)) return existing;
  if (!data || size == 0) return nullptr;

  Entry* entry = createObject<Entry>(AllocationTag{tag ? tag : "DataHolder::Entry", sourceFile, line}, gData->kit);
  if (!entry) return nullptr;
  Record& record = entry->record();
  record.name = name;
  gData->names.emplace(record.name, entry);
  record.state = kLoading;
  LoadCompletion* completion = makeMemberDelegate(entry, &Entry::complete);
  bool requested = completion && ResourceLoader::request(name, data, size, copy, secondName, secondData, secondSize,
                                                         secondCopy, completion, &record.pending);
  if (completion) completion->release();
  if (!requested) record.state = kFailed;
  return entry->handle();
}

int32_t DataHolder::release(void* handle) {
  Entry* entry = entryOf(handle);
  return entry ? entry->release() : 0;
}

void DataHolder::cleanup() {
  if (gData) destroyDead(false);
}

DataHolder::Entry* DataHolder::entryOf(void* handle) { return handle ? static_cast<Record*>(handle)->owner : nullptr; }

int32_t DataHolder::stateOf(void* handle) {
  return handle ? static_cast<Record*>(handle)->state.load(std::memory_order_acquire) : kFailed;
}

uint64_t DataHolder::kitDataOf(void* handle) { return handle ? static_cast<Record*>(handle)->kitData : 0; }

uint32_t DataHolder::entryCount() {
  if (!gData) return 0;
  std::lock_guard<std::recursive_mutex> lock(gData->entriesMutex);
  return static_cast<uint32_t>(gData->entries.size());
}

uint32_t DataHolder::deadCount() {
  if (!gData) return 0;
  std::lock_guard<std::recursive_mutex> lock(gData->deadMutex);
  return static_cast<uint32_t>(gData->dead.size());
}

}  // namespace SPFXEngine
