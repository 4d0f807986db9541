#pragma once

#include <cstdint>
#include <string>

#include "game/tester/advtestlist.h"

namespace brisk::game {

class AdvPlayer;
class AdvTester;

// The bookkeeping of a build ("-tbuild"): it keeps the play time and says when a capture is due;
// the game saves into the recorder's slot, then the recorder writes a test for that save into its
// list and copies the save data file beside it (udat_0.bin for the first 30 captures, udat_1.bin
// for the next 30 and so on); the page that saved acknowledges, and play time runs on. The build is
// done once its duration of play has passed (time spent waiting for a save does not count).
class AdvCaptureRecorder {
public:
  enum State : uint8_t { kRunning = 0, kCaptureDue = 1, kCaptured = 2, kDone = 3 };
  static constexpr int64_t kTicksPerSecond = 60000;
  static constexpr int kSlotsPerFile = 30;

  // `interval` and `duration` in seconds, at or above 0; `folderName` a plain folder name under the
  // tester's root folder (made when missing; an existing list there is continued from its start).
  AdvCaptureRecorder(AdvTester& tester, const std::string& folderName, float interval, float duration,
                     const std::string& label);

  // Only while running: adds the frame's ticks to the play time; done once it reaches the duration,
  // else a capture is due once the interval since the last one has passed.
  void update(int64_t ticks);
  // Only while a capture is due, after the game saved into `slot()`: the test for that save.
  void record(const AdvPlayer* player);
  // A recorded capture back to running, with a new interval.
  void acknowledge();
  // Copies the save data file to `dataFileName` beside the list, then writes the list.
  void storeCapture(const std::string& dataFileName);

  State state() const { return state_; }
  int slot() const { return slot_; }
  int fileIndex() const { return fileIndex_; }
  int recordIndex() const { return recordIndex_; }
  const std::string& folderPath() const { return folderPath_; }
  const AdvTestList& list() const { return list_; }

  // The entry text for a message's speaker and display text: "【speaker】" (none without a
  // speaker) and the text up to its first "\n" code, without "\p" and "\f".
  static std::string captionOf(const std::string& speaker, const std::string& text);

private:
  AdvTester& tester_;
  std::string folderPath_;
  std::string label_;
  AdvTestList list_;
  int fileIndex_ = 0;
  float duration_;
  float interval_;
  int64_t ticksSinceCapture_;
  int64_t totalTicks_ = 0;
  int slot_ = 0;
  int recordIndex_ = 0;
  State state_ = kRunning;
};

}  // namespace brisk::game
