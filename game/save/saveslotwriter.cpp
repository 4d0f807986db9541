/*
 * Saves the running game to a slot over several frames. start checks the request and, when the
 * caller gives no index, loads the stored one; step then waits until the shared records are free,
 * lets queueSave fill them and queue the group, and waits for the group and the documents after
 * it. queueSave changes the last-saved slot and the summary in memory before anything is stored,
 * so it keeps the old values and end puts them back when the group fails.
 */
#include "game/save/saveslotwriter.h"

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/time/time.h"
#include "game/menus/backlogline.h"
#include "game/menus/uiscreenviewer.h"
#include "game/player/adv_player.h"
#include "game/save/savedocument.h"

namespace brisk::game {

namespace {

// The date format "YYYY/MM/DD hh:mm:ss" of the framework's date values.
constexpr int kDateFormat = 10;

int64_t systemMilliseconds() { return fw::DateTime::now().time; }

}  // namespace

std::string saveSlotDate(int64_t pointMs) {
  fw::DateTime date;
  date.time = pointMs;
  // The bias is asked for the point itself, not for now, so a summer date shown in winter keeps
  // its summer time.
  date.offset = fw::Time::getLocalBias(pointMs);
  date.normalize();
  return date.format(kDateFormat);
}

SaveThumbnail shrinkScreenPicture(const uint8_t* pixels, size_t byteCount, int32_t width, int32_t height) {
  SaveThumbnail out;
  if (pixels == nullptr || width <= 0 || height <= 0 || byteCount != size_t(width) * size_t(height) * 4) return out;
  // 0.4 of each side, each output pixel the source pixel at its position divided by 0.4 (2.5).
  const int32_t newWidth = int32_t(int64_t(width) * 2 / 5);
  const int32_t newHeight = int32_t(int64_t(height) * 2 / 5);
  // A side of 1 or 2 pixels shrinks to nothing: 2 * 2 / 5 is 0, while 3 * 2 / 5 is 1.
  if (newWidth <= 0 || newHeight <= 0) return out;
  out.pixels.resize(size_t(newWidth) * size_t(newHeight) * 4);
  for (int32_t row = 0; row < newHeight; ++row) {
    // Rows 0, 1, 2, 3 take the source rows 0, 2, 5, 7; for a height of 750 the last row, 299,
    // takes 747, so the index stays inside the picture.
    const uint8_t* source = pixels + size_t(int64_t(row) * 5 / 2) * size_t(width) * 4;
    uint8_t* target = out.pixels.data() + size_t(row) * size_t(newWidth) * 4;
    for (int32_t column = 0; column < newWidth; ++column) {
      const uint8_t* pixel = source + size_t(int64_t(column) * 5 / 2) * 4;
      std::copy(pixel, pixel + 4, target + size_t(column) * 4);
    }
  }
  out.width = newWidth;
  out.height = newHeight;
  return out;
}

SaveSlotWriter::SaveSlotWriter(SaveSlotSources sources) : sources_(std::move(sources)) {}

SaveSlotWriter::~SaveSlotWriter() = default;

bool SaveSlotWriter::start(int slot, SaveSlotIndex* index) {
  if (state_ != State::kIdle || !PlayDataJob::isSaveSlot(slot) || sources_.jobs == nullptr ||
      sources_.systemData == nullptr) {
    if (!PlayDataJob::isSaveSlot(slot)) fw::logPrintfError("no save slot %d: not saved", slot);
    return false;
  }
  slot_ = slot;
  failed_ = false;
  record_.reset();
  thumbnail_ = {};
  index_ = index;
  if (index_ == nullptr) {
    // Frees the index of an earlier save, so a pointer to it taken from index() must not be used
    // after this.
    ownIndex_ = std::make_unique<SaveSlotIndex>();
    index_ = ownIndex_.get();
    if (!ownIndex_->queueLoad(*sources_.jobs, SaveSlotIndex::kSlot)) {
      index_ = nullptr;
      return false;
    }
    state_ = State::kLoadingIndex;
  } else {
    state_ = State::kWaiting;
  }
  return true;
}

bool SaveSlotWriter::step() {
  switch (state_) {
    case State::kIdle:
      return true;
    case State::kLoadingIndex:
      if (index_->isBusy()) return false;
      // Saved over an index that could not be read, the other slots' summaries would be lost.
      if (index_->hasFailed()) {
        end(true);
        return true;
      }
      state_ = State::kWaiting;
      [[fallthrough]];
    case State::kWaiting:
      // The records join the group only while nothing else loads or saves them.
      if (index_->isBusy() || sources_.systemData->isBusy()) return false;
      queueSave();
      state_ = State::kSaving;
      return false;
    case State::kSaving:
      if (group_.isBusy()) return false;
      // The documents were asked for along with the group, so they are waited for even when the
      // group failed; the result comes from the group alone.
      if (sources_.systemDocumentsSaved && !sources_.systemDocumentsSaved()) return false;
      end(group_.hasFailed());
      return true;
  }
  return true;
}

void SaveSlotWriter::queueSave() {
  SystemDataJob& system = *sources_.systemData;
  previousLastSave_ = system.lastSave();
  system.setLastSave(slot_);

  AdvValueStore values;
  if (sources_.player != nullptr) values = sources_.player->getPlayValues();
  record_ = std::make_unique<PlayDataJob>(slot_);
  record_->setPlayData(makePlayDataDocument(values));

  const std::vector<uint8_t> screen = sources_.readScreen ? sources_.readScreen() : std::vector<uint8_t>{};
  if (screen.empty()) {
    fw::logPrintfWarn("save thumbnail is null");
  } else {
    const auto [width, height] = UiScreenViewer::screenTextureSize();
    // A size that does not match the bytes gives an empty thumbnail; the save then goes on without
    // a picture.
    thumbnail_ = shrinkScreenPicture(screen.data(), screen.size(), int32_t(width), int32_t(height));
    if (thumbnail_.pixels.empty()) {
      fw::logPrintfWarn("save thumbnail can't converted");
    } else {
      record_->setThumbnail(thumbnail_.pixels.data(), uint32_t(thumbnail_.pixels.size()), thumbnail_.width,
                            thumbnail_.height);
    }
  }

  // start has checked the slot number, which this dereference relies on.
  SaveSlotEntry& summary = *index_->getSummary(slot_);
  previousSummary_ = summary;
  summary.flag = 1;
  summary.date = saveSlotDate(sources_.clockMs ? sources_.clockMs() : systemMilliseconds());
  summary.script.clear();
  if (const auto found = values.playValues.find(AdvPlayer::kPositionValues[0]); found != values.playValues.end()) {
    summary.script = found->second;
  }
  summary.text.clear();
  if (sources_.player != nullptr && !sources_.player->getMessageLines().empty()) {
    const AdvMessageLine& line = sources_.player->getMessageLines().front();
    summary.text = BacklogLine::build(line.speaker, line.text);
  }

  // The group is reused from save to save, so it is emptied before the new members join. They are
  // held by pointer; start refuses while a save runs, so record_ and index_ are not replaced under
  // it.
  group_.clear();
  group_.add(&system, SystemDataJob::kSlot);
  group_.add(record_.get(), record_->slotNumber());
  group_.add(index_, SaveSlotIndex::kSlot);
  group_.queue(*sources_.jobs);
  if (sources_.saveSystemDocuments) sources_.saveSystemDocuments();
}

void SaveSlotWriter::end(bool failed) {
  // Tested before state_ is reset below: a failed index load also ends here, but at that point
  // queueSave has not yet changed anything or noted old values.
  if (failed && state_ == State::kSaving) {
    // Nothing of the group was stored: the records show what the save data holds.
    sources_.systemData->setLastSave(previousLastSave_);
    *index_->getSummary(slot_) = previousSummary_;
  }
  failed_ = failed;
  state_ = State::kIdle;
}

}  // namespace brisk::game
