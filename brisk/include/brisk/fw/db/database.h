#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brisk/fw/db/databaseobject.h"
#include "brisk/fw/db/savecontainer.h"
#include "brisk/fw/util/semaphore.h"

namespace brisk::fw::db {

// The process-wide save service: named values in two areas (0 the system's own, saved as
// "savesys.dat"; 1 the game's slots, "save%05d.dat"), loaded and saved as entries of the player's
// container on a worker thread, and the list of slot thumbnails for the load and save screens.
// Callers queue a request, then poll isBusy (or the request's result) once per frame.
class Database {
 public:
  static constexpr int SAVE_CONTEXT_MAX_NUM = 300;
  static constexpr int kSystemArea = 0;
  static constexpr int kSlotArea = 1;
  static constexpr int kQueuePlaces = 16;  // one place stays free: 15 requests wait at most
  static constexpr int kThumbnailReaders = 4;
  static constexpr const char* kThumbnailName = "_thumbnail_";

  // Results of a request, by its number.
  static constexpr int kResultPending = 0;
  static constexpr int kResultDone = 1;
  static constexpr int kResultUnknown = -1;         // no such request (or long forgotten)
  static constexpr int kResultNoEntry = -2;         // nothing saved there: the area keeps its values
  // A save that found the container damaged: it was kept aside and replaced, then written. (A load
  // reads the repaired container: kResultDone, or kResultNoEntry for an entry the repair lost.)
  static constexpr int kResultRepaired = -3;
  static constexpr int kResultContainerFull = -4;   // all 128 entries are used by other names
  static constexpr int kResultWriteFailed = -5;     // nothing was written; the container is as it was
  static constexpr int kResultRefused = -6;         // an area and save number that do not pair

  static void create();
  static void destroy();
  static Database* instance();

  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Polled until true: opens the player's container (made when missing) and starts the worker.
  bool open(const std::string& playerFolder);
  // Polled until true: stops the worker once the queued requests are done and empties the areas.
  // While the worker finishes, a poll waits up to `waitMs` for its end before answering.
  bool close(int waitMs = 0);
  bool isBusy() const;

  void setInteger(int area, const std::string& name, int64_t value);
  void setString(int area, const std::string& name, const std::string& text);
  void setThumbnail(int area, const std::string& name, const ThumbnailInfo& thumbnail);
  int64_t getInteger(int area, const std::string& name, int64_t defaultValue) const;
  // Leaves `out` alone when the name is absent or not a text.
  void getString(int area, const std::string& name, std::string& out) const;
  void removeThumbnail(int area, const std::string& name);

  // One context of a grouped save: its number, its thumbnail and what writes its values into the
  // area.
  struct GroupEntry {
    int contextNumber = 0;
    ThumbnailInfo thumbnail;
    std::function<void()> writeValues;
  };

  // Each returns the request's number, or -1 when the queue is full and the request was dropped.
  int requestLoad(int area, int contextNumber);
  int requestSave(int area, int contextNumber, const ThumbnailInfo& thumbnail);
  // Saves several contexts as one: for each entry in order its values are written into the area,
  // the area is taken with the thumbnail, as requestSave takes it, and then emptied. The worker
  // writes all of them with one replacement of the container, so every later load sees all of
  // them from this save or none. One request number and one result; an empty group, a repeated
  // context or one that does not pair with the area is refused.
  int requestSaveGroup(int area, const std::vector<GroupEntry>& entries);
  int requestThumbnailScan();
  int requestThumbnailRelease();
  int requestThumbnailLoad(int slot);
  int requestThumbnailPixelsRelease(int slot);  // below 0: every slot

  // kResultPending, kResultDone or a negative kResult code.
  int result(int requestNumber) const;

  // The thumbnail list; read only while isBusy is false.
  int thumbnailCount() const { return int(thumbnails_.size()); }
  const ThumbnailInfo* thumbnails() const { return thumbnails_.data(); }
  const std::string& containerPath() const { return containerPath_; }
  // The container's repairs since the last call, each handed out once; none before open.
  std::vector<SaveContainer::Repair> takeRepairs();
  // How the container names its damaged copies from now on (SaveContainer::setDamagedCopySuffix).
  void setDamagedCopySuffix(const std::string& suffix);

 private:
  enum Operation : int {
    kLoad = 0,
    kSave = 1,
    kThumbnailScan = 2,
    kThumbnailRelease = 3,
    kThumbnailLoad = 4,
    kThumbnailPixelsRelease = 5,
    kSaveGroup = 6,
  };
  struct Request {
    int operation = 0;
    int contextNumber = 0;
    int area = 0;
    int number = 0;
    std::unique_ptr<AreaMap> snapshot;  // what a save writes, taken when it was asked for
    std::vector<std::pair<int, std::unique_ptr<AreaMap>>> group;  // a grouped save's contexts
  };

  static bool pairs(int area, int contextNumber);
  int queue(Request request);
  int refuse(const char* condition);
  int refuseForMemory();
  void finish(int number, int result);
  void recordLocked(int number, int result);  // queueMutex_ held
  void workerMain();
  int handle(Request& request);  // the request's answer
  int load(int area, int contextNumber);
  int save(int contextNumber, const AreaMap& snapshot);
  int saveGroup(const std::vector<std::pair<int, std::unique_ptr<AreaMap>>>& group);
  // The area's values with the thumbnail under its name (the area's own thumbnail left out); null
  // when there is no memory for a copy.
  std::unique_ptr<AreaMap> snapshot(int area, const ThumbnailInfo& thumbnail);
  void scanThumbnails();
  void loadThumbnail(int slot);
  void releaseThumbnails();
  void releaseThumbnailPixels(int slot);
  DatabaseObject* objectForUpdateLocked(int area, const std::string& name, int type);
  template <typename Object>
  Object* findLocked(int area, const std::string& name) const;

  int openStep_ = 0;
  int closeStep_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> workerRunning_{false};
  std::thread worker_;
  Semaphore wake_;
  Semaphore ended_;  // posted by the worker as it ends

  mutable std::mutex queueMutex_;  // the ring, the busy flag and the results
  Request ring_[kQueuePlaces];
  int head_ = 0;
  int tail_ = 0;
  int count_ = 0;
  bool busy_ = false;
  std::map<int, int> results_;

  mutable std::mutex dataMutex_;  // both live areas and the thumbnail list
  AreaMap live_[2];
  std::vector<ThumbnailInfo> thumbnails_;

  std::string playerFolder_;
  std::string containerPath_;
  std::unique_ptr<SaveContainer> container_;
};

}  // namespace brisk::fw::db
