#include "brisk/fw/db/database.h"

#include <cstring>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/stringutil.h"
#include "platform/os/thread.h"

namespace brisk::fw::db {

namespace {

std::unique_ptr<Database> gInstance;

// The environment names the container, so saves against different servers stay apart.
std::string environmentName() {
  std::shared_ptr<frame::IMainFrame> mainFrame = frame::getMainFrame();
  return mainFrame ? mainFrame->getEnvironmentName() : std::string("rel");
}
std::atomic<int> gNextRequestNumber{1};

// Results of this many recent requests are kept; older numbers read as unknown.
constexpr int kRememberedResults = 256;

void releaseListPixels(ThumbnailInfo& info) {
  DatabaseObjectThumbnail::releasePixels(info.pixels);
  info.pixels = nullptr;
  info.pixelLength = 0;
}

}  // namespace

void Database::create() {
  if (!gInstance) gInstance = std::make_unique<Database>();
}

void Database::destroy() { gInstance.reset(); }

Database* Database::instance() { return gInstance.get(); }

Database::~Database() {
  if (worker_.joinable()) {
    stop_ = true;
    wake_.post();
    worker_.join();
  }
  releaseThumbnails();
}

bool Database::open(const std::string& playerFolder) {
  switch (openStep_) {
    case 0:
      playerFolder_ = playerFolder;
      containerPath_ = playerFolder_ + "/udat_" + environmentName() + ".bin";
      container_ = std::make_unique<SaveContainer>(containerPath_, util::keySettings().saveDirectoryKeyText());
      openStep_ = 1;
      return false;
    case 1:
      stop_ = false;
      workerRunning_ = true;
      worker_ = std::thread([this] { workerMain(); });
      openStep_ = 2;
      return false;
    default:
      closeStep_ = 0;
      return true;
  }
}

std::vector<SaveContainer::Repair> Database::takeRepairs() {
  return container_ ? container_->takeRepairs() : std::vector<SaveContainer::Repair>{};
}

void Database::setDamagedCopySuffix(const std::string& suffix) {
  if (container_) container_->setDamagedCopySuffix(suffix);
}

bool Database::close(int waitMs) {
  switch (closeStep_) {
    case 0:
      stop_ = true;
      wake_.post();
      closeStep_ = 1;
      return false;
    case 1:
      // The worker finishes the requests already queued; the poll waits at most waitMs for that.
      if (!ended_.waitUntil(std::chrono::milliseconds(waitMs), [this] { return !workerRunning_; })) return false;
      if (worker_.joinable()) worker_.join();
      closeStep_ = 2;
      return false;
    case 2: {
      std::lock_guard lock(dataMutex_);
      live_[0].clear();
      live_[1].clear();
      closeStep_ = 3;
    }
      releaseThumbnails();
      return false;
    default:
      openStep_ = 0;
      return true;
  }
}

bool Database::isBusy() const {
  std::lock_guard lock(queueMutex_);
  return busy_ || count_ > 0;
}

template <typename Object>
Object* Database::findLocked(int area, const std::string& name) const {
  if (area != kSystemArea && area != kSlotArea) return nullptr;
  auto it = live_[area].find(name);
  if (it == live_[area].end()) return nullptr;
  return dynamic_cast<Object*>(it->second.get());
}

// The object of that name, made as `type` when the name is absent; null when it cannot be made.
DatabaseObject* Database::objectForUpdateLocked(int area, const std::string& name, int type) {
  auto [it, added] = live_[area].try_emplace(name);
  if (added) {
    it->second = createObject(type);
    if (!it->second) {
      live_[area].erase(it);
      return nullptr;
    }
    it->second->setName(name);
  }
  return it->second.get();
}

void Database::setInteger(int area, const std::string& name, int64_t value) {
  if (area != kSystemArea && area != kSlotArea) return;
  std::lock_guard lock(dataMutex_);
  DatabaseObject* object = objectForUpdateLocked(area, name, DatabaseObject::kInteger);
  if (object != nullptr && object->asInteger() != nullptr) object->asInteger()->value = value;
}

void Database::setString(int area, const std::string& name, const std::string& text) {
  if (area != kSystemArea && area != kSlotArea) return;
  std::lock_guard lock(dataMutex_);
  DatabaseObject* object = objectForUpdateLocked(area, name, DatabaseObject::kString);
  if (object != nullptr && object->asString() != nullptr) object->asString()->text = text;
}

void Database::setThumbnail(int area, const std::string& name, const ThumbnailInfo& thumbnail) {
  if (area != kSystemArea && area != kSlotArea) return;
  std::lock_guard lock(dataMutex_);
  DatabaseObject* object = objectForUpdateLocked(area, name, DatabaseObject::kThumbnail);
  if (object != nullptr && object->asThumbnail() != nullptr) object->asThumbnail()->assign(thumbnail);
}

int64_t Database::getInteger(int area, const std::string& name, int64_t defaultValue) const {
  std::lock_guard lock(dataMutex_);
  const auto* object = findLocked<DatabaseObjectInteger>(area, name);
  return object != nullptr ? object->value : defaultValue;
}

void Database::getString(int area, const std::string& name, std::string& out) const {
  std::lock_guard lock(dataMutex_);
  if (const auto* object = findLocked<DatabaseObjectString>(area, name)) out = object->text;
}

void Database::removeThumbnail(int area, const std::string& name) {
  if (area != kSystemArea && area != kSlotArea) return;
  std::lock_guard lock(dataMutex_);
  auto it = live_[area].find(name);
  if (it != live_[area].end() && it->second->asThumbnail() != nullptr) live_[area].erase(it);
}

bool Database::pairs(int area, int contextNumber) {
  if (area == kSlotArea) return contextNumber >= 0 && contextNumber < SAVE_CONTEXT_MAX_NUM;
  return area == kSystemArea && contextNumber < 0;
}

int Database::refuse(const char* condition) {
  reportAssertion("fw/db/Database", __LINE__, nullptr, condition);
  int number = gNextRequestNumber++;
  finish(number, kResultRefused);
  return number;
}

// A save whose snapshot cannot be copied (no memory) is answered at once as not written.
int Database::refuseForMemory() {
  int number = gNextRequestNumber++;
  finish(number, kResultWriteFailed);
  return number;
}

int Database::queue(Request request) {
  request.number = gNextRequestNumber++;
  int number = request.number;
  bool queued = false;
  {
    std::lock_guard lock(queueMutex_);
    if ((tail_ + 1) % kQueuePlaces != head_) {
      ring_[tail_] = std::move(request);
      tail_ = (tail_ + 1) % kQueuePlaces;
      ++count_;
      results_[number] = kResultPending;
      results_.erase(results_.begin(), results_.lower_bound(number - kRememberedResults));
      queued = true;
    }
  }
  wake_.post();
  return queued ? number : -1;
}

void Database::finish(int number, int result) {
  std::lock_guard lock(queueMutex_);
  recordLocked(number, result);
}

void Database::recordLocked(int number, int result) {
  results_[number] = result;
  results_.erase(results_.begin(), results_.lower_bound(number - kRememberedResults));
}

int Database::result(int requestNumber) const {
  std::lock_guard lock(queueMutex_);
  auto it = results_.find(requestNumber);
  return it != results_.end() ? it->second : kResultUnknown;
}

int Database::requestLoad(int area, int contextNumber) {
  if (!pairs(area, contextNumber)) {
    return refuse(area == kSlotArea ? "(contextnum >= 0) && (contextnum < SAVE_CONTEXT_MAX_NUM)" : "contextnum < 0");
  }
  Request request;
  request.operation = kLoad;
  request.area = area;
  request.contextNumber = contextNumber;
  return queue(std::move(request));
}

std::unique_ptr<AreaMap> Database::snapshot(int area, const ThumbnailInfo& thumbnail) {
  auto snapshot = std::make_unique<AreaMap>();
  {
    std::lock_guard lock(dataMutex_);
    for (const auto& [name, object] : live_[area]) {
      if (name == kThumbnailName) continue;
      DatabaseObjectPtr copy = createObject(object->getType(), object.get());
      if (!copy) return nullptr;
      copy->setName(name);
      snapshot->emplace_hint(snapshot->end(), name, std::move(copy));
    }
  }
  DatabaseObjectPtr copy = createObject(DatabaseObject::kThumbnail);
  if (!copy) return nullptr;
  copy->asThumbnail()->assign(thumbnail);
  copy->setName(kThumbnailName);
  (*snapshot)[kThumbnailName] = std::move(copy);
  return snapshot;
}

int Database::requestSave(int area, int contextNumber, const ThumbnailInfo& thumbnail) {
  if (!pairs(area, contextNumber)) {
    return refuse(area == kSlotArea ? "(contextnum >= 0) && (contextnum < SAVE_CONTEXT_MAX_NUM)" : "contextnum < 0");
  }
  // The request carries its own copy of the area, thumbnail included: a later change of the live
  // values, or a second save queued behind it, does not change what this one writes.
  std::unique_ptr<AreaMap> values = snapshot(area, thumbnail);
  if (!values) return refuseForMemory();
  removeThumbnail(area, kThumbnailName);

  Request request;
  request.operation = kSave;
  request.area = area;
  request.contextNumber = contextNumber;
  request.snapshot = std::move(values);
  return queue(std::move(request));
}

int Database::requestSaveGroup(int area, const std::vector<GroupEntry>& entries) {
  if (entries.empty()) return refuse("!entries.empty()");
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!pairs(area, entries[i].contextNumber)) {
      return refuse(area == kSlotArea ? "(contextnum >= 0) && (contextnum < SAVE_CONTEXT_MAX_NUM)" : "contextnum < 0");
    }
    for (size_t k = 0; k < i; ++k) {
      if (entries[k].contextNumber == entries[i].contextNumber) return refuse("each context once");
    }
  }
  Request request;
  request.operation = kSaveGroup;
  request.area = area;
  bool copied = true;
  for (const GroupEntry& entry : entries) {
    if (entry.writeValues) entry.writeValues();
    std::unique_ptr<AreaMap> values = copied ? snapshot(area, entry.thumbnail) : nullptr;
    copied = copied && values != nullptr;
    {
      std::lock_guard lock(dataMutex_);
      live_[area].clear();
    }
    if (copied) request.group.emplace_back(entry.contextNumber, std::move(values));
  }
  if (!copied) return refuseForMemory();
  return queue(std::move(request));
}

int Database::requestThumbnailScan() {
  Request request;
  request.operation = kThumbnailScan;
  return queue(std::move(request));
}

int Database::requestThumbnailRelease() {
  Request request;
  request.operation = kThumbnailRelease;
  return queue(std::move(request));
}

int Database::requestThumbnailLoad(int slot) {
  Request request;
  request.operation = kThumbnailLoad;
  request.contextNumber = slot;
  return queue(std::move(request));
}

int Database::requestThumbnailPixelsRelease(int slot) {
  Request request;
  request.operation = kThumbnailPixelsRelease;
  request.contextNumber = slot;
  return queue(std::move(request));
}

void Database::workerMain() {
  platform::os::setCurrentThreadName("db_worker");
  // Requests queued before the stop are still handled: a save asked for is never dropped.
  for (bool stopping = false; !stopping;) {
    wake_.wait();
    stopping = stop_;
    for (;;) {
      Request request;
      {
        std::lock_guard lock(queueMutex_);
        if (count_ == 0) {
          busy_ = false;
          break;
        }
        busy_ = true;
        request = std::move(ring_[head_]);
        head_ = (head_ + 1) % kQueuePlaces;
        --count_;
      }
      const int result = handle(request);
      // The answer and the idle mark change under one lock: whoever reads the answer of the
      // last queued request also reads the database as idle.
      std::lock_guard lock(queueMutex_);
      recordLocked(request.number, result);
      if (count_ == 0) busy_ = false;
    }
  }
  workerRunning_ = false;
  ended_.post();
}

int Database::handle(Request& request) {
  int result = kResultDone;
  switch (request.operation) {
    case kLoad:
      result = load(request.area, request.contextNumber);
      break;
    case kSave:
      result = save(request.contextNumber, *request.snapshot);
      break;
    case kSaveGroup:
      result = saveGroup(request.group);
      break;
    case kThumbnailScan:
      scanThumbnails();
      break;
    case kThumbnailRelease:
      releaseThumbnails();
      break;
    case kThumbnailLoad:
      loadThumbnail(request.contextNumber);
      break;
    case kThumbnailPixelsRelease:
      releaseThumbnailPixels(request.contextNumber);
      break;
    default:
      break;
  }
  request.snapshot.reset();
  request.group.clear();
  return result;
}

int Database::load(int area, int contextNumber) {
  const std::string name = SaveContainer::entryName(contextNumber);
  SaveContainer::ReadStatus status;
  EntryData data = container_->readEntry(name, &status);
  if (status == SaveContainer::ReadStatus::kDamaged) {
    // The load reads what the repaired container holds: the entry carried over, or none when the
    // repair lost it (what it lost is told through takeRepairs).
    if (container_->repair() != SaveContainer::kWrittenAfterRepair) return kResultWriteFailed;
    data = container_->readEntry(name, &status);
  }
  if (!data) return kResultNoEntry;
  std::vector<DatabaseObjectPtr> objects = readRecordList(data.data(), data.size());
  std::lock_guard lock(dataMutex_);
  live_[area].clear();
  for (DatabaseObjectPtr& object : objects) {
    std::string key = object->name();
    live_[area].try_emplace(std::move(key), std::move(object));  // the first of a repeated name stays
  }
  return kResultDone;
}

namespace {

int resultOfWrite(int written) {
  switch (written) {
    case SaveContainer::kWritten:
      return Database::kResultDone;
    case SaveContainer::kWrittenAfterRepair:
      return Database::kResultRepaired;
    case SaveContainer::kContainerFull:
      return Database::kResultContainerFull;
    default:
      return Database::kResultWriteFailed;
  }
}

}  // namespace

int Database::save(int contextNumber, const AreaMap& snapshot) {
  if (snapshot.empty()) return kResultDone;
  std::vector<uint8_t> list = writeRecordList(snapshot);
  return resultOfWrite(container_->writeEntry(SaveContainer::entryName(contextNumber), list.data(), list.size()));
}

int Database::saveGroup(const std::vector<std::pair<int, std::unique_ptr<AreaMap>>>& group) {
  std::vector<std::vector<uint8_t>> lists;
  std::vector<SaveContainer::EntryWrite> writes;
  lists.reserve(group.size());
  for (const auto& [contextNumber, values] : group) {
    if (values->empty()) continue;
    lists.push_back(writeRecordList(*values));
    writes.push_back({SaveContainer::entryName(contextNumber), lists.back().data(), lists.back().size()});
  }
  if (writes.empty()) return kResultDone;
  return resultOfWrite(container_->writeEntries(writes));
}

void Database::scanThumbnails() {
  // Readers take slots in turn from a shared counter; the worker waits for them by joining.
  std::vector<std::unique_ptr<DatabaseObjectThumbnail>> found(SAVE_CONTEXT_MAX_NUM);
  std::atomic<int> nextSlot{0};
  auto reader = [&] {
    platform::os::setCurrentThreadName("db_thumbnail");
    for (int slot = nextSlot++; slot < SAVE_CONTEXT_MAX_NUM; slot = nextSlot++) {
      std::unique_ptr<DatabaseObjectThumbnail> thumbnail;
      EntryData data = container_->readEntry(SaveContainer::entryName(slot));
      if (data) {
        for (DatabaseObjectPtr& object : readRecordList(data.data(), data.size())) {
          if (object->asThumbnail() == nullptr) continue;
          thumbnail.reset(static_cast<DatabaseObjectThumbnail*>(object.release()));  // the last one counts
        }
      }
      if (!thumbnail) thumbnail.reset(new DatabaseObjectThumbnail);
      if (!thumbnail) continue;  // no memory: the slot is left out of the list
      uint32_t length = 0;
      DatabaseObjectThumbnail::releasePixels(thumbnail->takePixels(&length));
      found[size_t(slot)] = std::move(thumbnail);
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < kThumbnailReaders; ++i) readers.emplace_back(reader);
  for (std::thread& thread : readers) thread.join();

  std::lock_guard lock(dataMutex_);
  for (ThumbnailInfo& info : thumbnails_) releaseListPixels(info);
  thumbnails_.clear();
  thumbnails_.reserve(SAVE_CONTEXT_MAX_NUM);
  for (const auto& thumbnail : found) {
    if (!thumbnail) continue;
    ThumbnailInfo info;
    thumbnail->copyTextsTo(info);
    thumbnails_.push_back(info);
  }
}

void Database::loadThumbnail(int slot) {
  {
    std::lock_guard lock(dataMutex_);
    if (slot < 0 || slot >= int(thumbnails_.size())) return;
  }
  EntryData data = container_->readEntry(SaveContainer::entryName(slot));
  if (!data) return;
  for (DatabaseObjectPtr& object : readRecordList(data.data(), data.size())) {
    DatabaseObjectThumbnail* thumbnail = object->asThumbnail();
    if (thumbnail == nullptr) continue;
    std::lock_guard lock(dataMutex_);
    ThumbnailInfo& info = thumbnails_[size_t(slot)];
    releaseListPixels(info);
    thumbnail->copyTextsTo(info);
    info.pixels = thumbnail->takePixels(&info.pixelLength);
    return;
  }
}

void Database::releaseThumbnails() {
  std::lock_guard lock(dataMutex_);
  for (ThumbnailInfo& info : thumbnails_) releaseListPixels(info);
  thumbnails_.clear();
}

void Database::releaseThumbnailPixels(int slot) {
  std::lock_guard lock(dataMutex_);
  if (slot < 0) {
    for (ThumbnailInfo& info : thumbnails_) releaseListPixels(info);
  } else if (slot < int(thumbnails_.size())) {
    releaseListPixels(thumbnails_[size_t(slot)]);
  }
}

}  // namespace brisk::fw::db
