#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/savejob.h"
#include "game/save/saveslotindex.h"

namespace brisk::game {

class AdvPlayer;

// The date a slot summary shows for a point in time (ms since 1970): the local time in force then,
// daylight saving included, as "YYYY/MM/DD hh:mm:ss".
std::string saveSlotDate(int64_t pointMs);

// A slot thumbnail: the screen picture shrunk by 0.4, nearest pixel (1280 x 750 gives 512 x 300).
struct SaveThumbnail {
  std::vector<uint8_t> pixels;  // 8-bit red, green, blue, alpha, rows from the top
  int32_t width = 0;
  int32_t height = 0;
};
// Empty when the picture is too small to shrink or its byte count is not width x height x 4.
SaveThumbnail shrinkScreenPicture(const uint8_t* pixels, size_t byteCount, int32_t width, int32_t height);

// What a slot save reads and writes beside the slot itself.
struct SaveSlotSources {
  SaveJobList* jobs = nullptr;
  SystemDataJob* systemData = nullptr;
  // The game in progress: its values and the message it shows.
  const AdvPlayer* player = nullptr;
  // The screen picture of the thumbnail, as UiScreenViewer::readScreenTexture gives it (1280 x 750);
  // empty, or none: the slot is saved without a picture.
  std::function<std::vector<uint8_t>()> readScreen;
  // The adventure view's own documents (its system data and gallery unlocks), saved after the slot,
  // and whether they are saved.
  std::function<void()> saveSystemDocuments;
  std::function<bool()> systemDocumentsSaved;
  // Milliseconds since 1970 for the summary's date; null: the system clock.
  std::function<int64_t()> clockMs;
};

// Saves the game in progress to one of the fifty save slots. The slot record (the play-data
// document and the thumbnail), the slot's summary in the index and the system data's last-saved
// slot go as one grouped save, so they are stored together or not at all; the adventure view's own
// documents follow as their jobs. A failed save leaves the index's summary and the last-saved slot
// as they were. Driven once a frame; the job list is stepped by its owner.
class SaveSlotWriter {
 public:
  explicit SaveSlotWriter(SaveSlotSources sources);
  ~SaveSlotWriter();
  SaveSlotWriter(const SaveSlotWriter&) = delete;
  SaveSlotWriter& operator=(const SaveSlotWriter&) = delete;

  // Starts the save of `slot` (0 to 49) into `index`, which holds the stored summaries (the save
  // list's); without one the stored index is loaded first, and a failed load saves nothing. False,
  // and nothing happens, for another slot number, while a save runs, or without a job list or
  // system data.
  bool start(int slot, SaveSlotIndex* index = nullptr);
  // One frame's step; true once the save has ended (at once when none runs).
  bool step();
  bool isBusy() const { return state_ != State::kIdle; }
  bool hasFailed() const { return failed_; }
  int slot() const { return slot_; }
  // The last save's record (its document and thumbnail) and the index it updated.
  const PlayDataJob* record() const { return record_.get(); }
  const SaveSlotIndex* index() const { return index_; }
  const SaveThumbnail& thumbnail() const { return thumbnail_; }

 private:
  enum class State { kIdle, kLoadingIndex, kWaiting, kSaving };
  void queueSave();
  void end(bool failed);

  SaveSlotSources sources_;
  State state_ = State::kIdle;
  bool failed_ = false;
  int slot_ = -1;
  SaveSlotIndex* index_ = nullptr;
  std::unique_ptr<SaveSlotIndex> ownIndex_;
  std::unique_ptr<PlayDataJob> record_;
  SaveThumbnail thumbnail_;
  SaveGroupJob group_;
  SaveSlotEntry previousSummary_;
  uint8_t previousLastSave_ = 0;
};

}  // namespace brisk::game
