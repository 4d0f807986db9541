#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brisk/fw/db/databaseobject.h"

namespace brisk::game {

class SaveJob;

// The jobs waiting to load or save, run one at a time: only the first advances in a frame, so jobs
// end in the order they were queued. The list does not own its jobs.
class SaveJobList {
 public:
  SaveJobList() = default;
  ~SaveJobList();
  SaveJobList(const SaveJobList&) = delete;
  SaveJobList& operator=(const SaveJobList&) = delete;

  void add(SaveJob* job) { jobs_.push_back(job); }
  void remove(SaveJob* job);
  // One step of the first job; it leaves the list when it has ended.
  void step();
  // Every listed job to its end, in list order (shutdown).
  void runAll();
  bool empty() const { return jobs_.empty(); }
  size_t size() const { return jobs_.size(); }
  SaveJob* front() const { return jobs_.empty() ? nullptr : jobs_.front(); }

 private:
  std::deque<SaveJob*> jobs_;
};

// One load or save on the game's job list: idle, queued, then running until the work is done.
class SaveJob {
 public:
  enum State : uint8_t { kQueued = 0, kRunning = 1, kIdle = 2 };

  SaveJob() = default;
  virtual ~SaveJob();
  SaveJob(const SaveJob&) = delete;
  SaveJob& operator=(const SaveJob&) = delete;

  bool isBusy() const { return state_ != kIdle; }
  State state() const { return state_; }
  // Whether the job's last run ended in an error.
  bool hasFailed() const { return failed_; }
  // Only when idle: appended to the list, queued; false (nothing changes) otherwise.
  bool queue(SaveJobList& list);
  // One step; true once the job has ended.
  bool step();
  // Runs the job to its end, waiting in 10 ms sleeps (shutdown only).
  void runToEnd();

 protected:
  // Asks for the work: false when it was not taken (asked again at the next step).
  virtual bool start() = 0;
  // Whether the work asked for is done.
  virtual bool isComplete() const = 0;
  virtual void finish() = 0;
  void setFailed(bool failed) { failed_ = failed; }

 private:
  void end();

  SaveJobList* owner_ = nullptr;
  State state_ = kIdle;
  bool failed_ = false;
};

class SaveGroupJob;

// A job that loads or saves one slot of the framework's save service: its slot's named values are
// read after a load and written before a save.
class DatabaseJob : public SaveJob {
 public:
  bool queueLoad(SaveJobList& list, int slot);
  bool queueSave(SaveJobList& list, int slot);
  int databaseSlot() const { return slot_; }
  bool isSave() const { return save_; }

 protected:
  bool start() override;
  bool isComplete() const override;
  void finish() override;
  virtual void writeValues() = 0;
  virtual void readValues() = 0;
  // The header a save passes; null for the service's default.
  virtual const fw::db::ThumbnailInfo* slotHeader() const { return nullptr; }
  // The loaded slot's values for readValues: the default (or `out` left alone) when the value is
  // absent, or when nothing was saved in the slot, whatever the service's area still holds.
  int64_t readInteger(const char* name, int64_t defaultValue) const;
  void readString(const char* name, std::string& out) const;

 private:
  friend class SaveGroupJob;

  int slot_ = 0;
  bool save_ = false;
  bool slotEmpty_ = false;
  int request_ = -1;
};

// The system data (slot 0): volumes of the sound categories, the scroll setting, unlocked
// achievements, auto-save and the save slot used last.
class SystemDataJob : public DatabaseJob {
 public:
  static constexpr int kSlot = 0;

  SystemDataJob() = default;

  void addAchievement(const std::string& name) { achievements_.insert(name); }
  const std::set<std::string>& achievements() const { return achievements_; }
  bool autoSave() const { return autoSave_; }
  void setAutoSave(bool on) { autoSave_ = on; }
  uint8_t lastSave() const { return lastSave_; }
  void setLastSave(int slot) { lastSave_ = uint8_t(slot); }
  // The scroll setting lives where the game keeps it; the job's own flag until bound.
  void bindScrollFlag(bool* flag) { scroll_ = flag ? flag : &ownScroll_; }
  bool scroll() const { return *scroll_; }
  void setScroll(bool on) { *scroll_ = on; }

  // The stored percentage of a volume: its integer part after adding a half.
  static int volumePercent(float volume) { return int(volume * 100.0f + 0.5f); }

 protected:
  void writeValues() override;
  void readValues() override;

 private:
  std::set<std::string> achievements_;
  bool autoSave_ = false;
  uint8_t lastSave_ = 0;
  bool ownScroll_ = false;
  bool* scroll_ = &ownScroll_;
};

// Several records saved as one request of the save service: each record's values are written and
// taken in the order they were added, and the service replaces its file once for all of them, so
// they are stored all from this save or all as they were. A full queue is asked again at the next
// step; whether the write failed is the job's result. The records themselves stay idle.
class SaveGroupJob : public SaveJob {
 public:
  // Before queueing: the record, saved in the service's slot `slot`.
  void add(DatabaseJob* record, int slot) { records_.emplace_back(record, slot); }
  void clear() { records_.clear(); }
  const std::vector<std::pair<DatabaseJob*, int>>& records() const { return records_; }

 protected:
  bool start() override;
  bool isComplete() const override;
  void finish() override;

 private:
  std::vector<std::pair<DatabaseJob*, int>> records_;
  int request_ = -1;
};

// One save slot of a game in progress: the serialised game state under "adv", and the slot header
// with its thumbnail. Save slot n (0 to 49) lives in slot n + 10; another number is no save slot
// and is never queued.
class PlayDataJob : public DatabaseJob {
 public:
  static constexpr int kSaveSlots = 50;
  static constexpr int kFirstSlot = 10;

  explicit PlayDataJob(int saveSlot) : saveSlot_(saveSlot) {}

  static bool isSaveSlot(int saveSlot) { return saveSlot >= 0 && saveSlot < kSaveSlots; }
  int saveSlot() const { return saveSlot_; }
  int slotNumber() const { return saveSlot_ + kFirstSlot; }
  // False (nothing queued, the job failed) for a number that is no save slot.
  bool queueLoad(SaveJobList& list);
  bool queueSave(SaveJobList& list);

  const std::string& playData() const { return playData_; }
  // Logs the document's size ("playData size:%d").
  void setPlayData(std::string data);
  // The pixels stay the caller's until the save has been asked for.
  void setThumbnail(uint8_t* pixels, uint32_t byteCount, int width, int height);
  const fw::db::ThumbnailInfo& header() const { return header_; }

 protected:
  void writeValues() override;
  void readValues() override;
  const fw::db::ThumbnailInfo* slotHeader() const override { return &header_; }

 private:
  int saveSlot_;
  std::string playData_;
  fw::db::ThumbnailInfo header_;
};

}  // namespace brisk::game
