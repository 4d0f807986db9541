#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/nutmeg/nmqid.h"

namespace brisk::fw::frame {

class MenuApi;

// One system dialog asked for: its kind, the form of its arguments and the callbacks.
struct DialogRequest {
  enum Form : int32_t { kMessageId = 1, kText = 2, kCode = 4 };

  int32_t kind = 0;
  int32_t form = 0;
  nutmeg::NmQID id;
  std::string text, secondText;
  int32_t code = 0;
  // With the kind, when the dialog has opened.
  std::function<void(int32_t kind)> opened;
  // With the completion code, when the dialog has closed. Kind 4 sends codes 4 to `second`, kind 9
  // its code and the entered text to `input`.
  std::function<void(int32_t code)> result;
  std::function<void(int32_t code)> second;
  std::function<void(int32_t code, const std::string& text)> input;
};

// The application's queue of system dialogs: one open at a time, opened while no menu object of the
// menu API is open. Requests may be added from any thread; the rest runs on the render thread.
class SystemDialogQueue {
public:
  void push(std::unique_ptr<DialogRequest> request);
  // The frame's step: completes the open dialog once it has a result, then opens the next request.
  void step(MenuApi& menus);
  size_t pendingCount() const;
  // The message ids of the requests waiting, oldest first.
  std::vector<nutmeg::NmQID> pendingIds() const;
  int32_t currentHandle() const { return handle_; }
  void setDelay(int32_t frames) { delay_ = frames; }

private:
  void complete(MenuApi& menus);
  void openNext(MenuApi& menus);

  mutable std::mutex mutex_;
  std::deque<std::unique_ptr<DialogRequest>> pending_;
  std::unique_ptr<DialogRequest> current_;
  int32_t handle_ = 0;
  int32_t delay_ = 0;
};

// The process-wide queue: made by the application sub-frame's set-up, deleted by its teardown.
SystemDialogQueue* systemDialogQueue();
SystemDialogQueue& createSystemDialogQueue();
void deleteSystemDialogQueue();

}  // namespace brisk::fw::frame
