/*
 * Runs the captures of a build as a small state machine driven from outside. update() counts ticks
 * and turns running into due or done, record() turns due into captured once the game has saved,
 * and acknowledge() turns captured back into running. Each of the three returns without effect in
 * any other state. storeCapture() does the file work for record(), asking the tester for the save
 * data path.
 */
#include "game/tester/advcapturerecorder.h"

#include <cstdio>

#include "game/player/adv_player.h"
#include "game/tester/advtester.h"
#include "game/tester/advtestfiles.h"

namespace brisk::game {
namespace {

double secondsOf(int64_t ticks) { return double(ticks) * (1.0 / double(AdvCaptureRecorder::kTicksPerSecond)); }

// `code` must not be empty: find() would match at 0 forever.
void eraseAll(std::string& text, const std::string& code) {
  for (size_t at; (at = text.find(code)) != std::string::npos;) text.erase(at, code.size());
}

}  // namespace

// The tick count starts at a whole interval, so the first update() already makes a capture due
// unless the duration is reached: an interval of 5 s starts at 300000 ticks.
AdvCaptureRecorder::AdvCaptureRecorder(AdvTester& tester, const std::string& folderName, float interval,
                                       float duration, const std::string& label)
    : tester_(tester),
      folderPath_(tester.rootFolder() + "/" + folderName),
      label_(label),
      duration_(duration),
      interval_(interval),
      ticksSinceCapture_(int64_t(double(interval) * double(kTicksPerSecond))) {
  if (testfiles::isFolder(folderPath_)) {
    list_ = readTestList(folderPath_, kTestListFile);
  } else {
    testfiles::makeFolders(folderPath_);
  }
}

void AdvCaptureRecorder::update(int64_t ticks) {
  if (state_ != kRunning) return;
  totalTicks_ += ticks;
  // The duration is tested first, so a frame that reaches both limits ends the build without a
  // last capture.
  if (secondsOf(totalTicks_) >= double(duration_)) {
    state_ = kDone;
    return;
  }
  ticksSinceCapture_ += ticks;
  if (secondsOf(ticksSinceCapture_) >= double(interval_)) state_ = kCaptureDue;
}

void AdvCaptureRecorder::acknowledge() {
  if (state_ != kCaptured) return;
  ticksSinceCapture_ = 0;
  state_ = kRunning;
}

std::string AdvCaptureRecorder::captionOf(const std::string& speaker, const std::string& text) {
  std::string caption;
  if (!speaker.empty()) caption = "【" + speaker + "】";
  std::string shown = text;
  eraseAll(shown, "\\p");
  eraseAll(shown, "\\f");
  // Without a "\n" code find() gives npos and substr() keeps the whole text.
  return caption + shown.substr(0, shown.find("\\n"));
}

void AdvCaptureRecorder::record(const AdvPlayer* player) {
  if (state_ != kCaptureDue) return;
  char dataFile[32];
  std::snprintf(dataFile, sizeof dataFile, "udat_%d.bin", fileIndex_);
  // An index inside a list read from disk reuses that entry and keeps its headSeconds; an appended
  // entry gets the play time so far.
  if (size_t(recordIndex_) >= list_.size()) {
    AdvTestEntry entry;
    entry.headSeconds = float(secondsOf(totalTicks_));
    list_.push_back(entry);
  }
  AdvTestEntry& entry = list_[size_t(recordIndex_)];
  entry.text.clear();
  if (player != nullptr && !player->getMessageLines().empty()) {
    const AdvMessageLine& first = player->getMessageLines().front();
    entry.text = captionOf(first.speaker, first.text);
  }
  entry.name = label_ + "-" + std::to_string(recordIndex_);
  entry.original = label_;
  entry.file = dataFile;
  entry.path = folderPath_ + "/" + entry.file;
  entry.data = slot_;
  entry.captureSeconds = interval_;
  storeCapture(dataFile);
  ++recordIndex_;
  // Captures 0 to 29 take slots 0 to 29 of file 0; capture 30 takes slot 0 of file 1.
  if (++slot_ == kSlotsPerFile) {
    slot_ = 0;
    ++fileIndex_;
  }
  state_ = kCaptured;
}

void AdvCaptureRecorder::storeCapture(const std::string& dataFileName) {
  // The save data copy is in place before the list names it, so a build cut short at any moment
  // leaves every listed test with its file; each file is replaced whole (a temporary file, synced,
  // renamed, the folder synced). Failures are not reported: the build goes on.
  const std::string save = tester_.saveDataPath();
  if (!save.empty()) testfiles::copyFile(save, folderPath_ + "/" + dataFileName);
  writeTestList(list_, folderPath_, kTestListFile);
}

}  // namespace brisk::game
