#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "brisk/fw/frame/mainframeservices.h"

namespace brisk::fw::frame {

class MainFrame;

// The FL runtime's system data: one text kept in the save database under "sys_fl" in the system
// area. A save or a load is a step function polled once per frame (the main frame polls the pending
// one); each answers 0 while working, 1 when done and -1 when the other operation is in progress
// or no save database is open.
class FlSystemData {
public:
  static constexpr const char* kName = "sys_fl";
  enum Operation : int32_t { kNone = 0, kSave = 1, kLoad = 2 };

  int save();
  int load();
  // Runs the operation in progress, if any, and its completion once it is done.
  void step();
  // Calls and clears the completion callback.
  void complete();

  int32_t operation() const { return operation_; }
  bool loading() const { return operation_ == kLoad; }
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }

private:
  int32_t operation_ = kNone;
  int32_t step_ = 0;
  std::function<void()> completion_;
  std::string text_;
};

// The main frame's FL system store over the save database.
class FlSystemDataStore final : public FlSystemStore {
public:
  void step() override { data_.step(); }
  // Saves the data at shutdown; done at once when no database is open.
  bool saveStep() override { return data_.save() != 0; }
  void remountExpansionPack() override {}
  void unmountExpansionPack() override {}
  FlSystemData* systemData() override { return &data_; }

private:
  FlSystemData data_;
};

// The sub-frames that need the FL system data wait until no load of it is running.
bool flSystemLoadFinished(MainFrame& frame);

}  // namespace brisk::fw::frame
