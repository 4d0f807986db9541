/*
 * Shows system dialogs one at a time. push stores requests under a mutex; step opens the front one
 * through the menu API, polls its result, reports that to the request's callbacks and moves on.
 * current_ and handle_ describe the dialog on screen and are used outside the lock, so step must
 * not run on two threads at once. The shared instance exists between createSystemDialogQueue and
 * deleteSystemDialogQueue.
 */
#include "brisk/fw/frame/application/systemdialogqueue.h"

#include "brisk/fw/frame/subframeservices.h"

namespace brisk::fw::frame {
namespace {

std::unique_ptr<SystemDialogQueue> queue_s;

// The menu call for a request's form and kind; 0 when none matches.
int openFor(MenuApi& menus, const DialogRequest& r) {
  // The first form bit that is set decides, in the order id, text, code. A request with kMessageId
  // and kCode but kind 6 gives 0 and never reaches the code switch.
  if (r.form & DialogRequest::kMessageId) {
    switch (r.kind) {
      case 1: return menus.openMessageDialog(r.id);
      case 2: return menus.openConfirmDialog(r.id);
      case 5: return menus.openChoiceDialog(r.id);
      case 9: return menus.openInputDialog(r.id, r.text);
      default: return 0;
    }
  }
  if (r.form & DialogRequest::kText) {
    switch (r.kind) {
      case 1: return menus.openMessageDialogText(r.text);
      case 2: return menus.openConfirmDialogText(r.text);
      case 5: return menus.openChoiceDialogText(r.text, false);
      case 9: return menus.openInputDialogText(r.text, r.secondText);
      default: return 0;
    }
  }
  if (r.form & DialogRequest::kCode) {
    switch (r.kind) {
      case 6: return menus.openCodeDialog(r.code);
      case 7: return menus.openCodeDialogA(r.code);
      case 8: return menus.openCodeDialogB(r.code);
      default: return 0;
    }
  }
  return 0;
}

}  // namespace

void SystemDialogQueue::push(std::unique_ptr<DialogRequest> request) {
  if (!request) return;
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(request));
}

size_t SystemDialogQueue::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::vector<nutmeg::NmQID> SystemDialogQueue::pendingIds() const {
  std::lock_guard lock(mutex_);
  std::vector<nutmeg::NmQID> ids;
  for (const auto& request : pending_) ids.push_back(request->id);
  return ids;
}

void SystemDialogQueue::step(MenuApi& menus) {
  if (delay_ >= 1) {
    --delay_;
    return;
  }
  // A negative result means the dialog is still open. Once complete has cleared current_, openNext
  // can show the next request within the same step.
  if (current_ && menus.getDialogResult(handle_) >= 0) complete(menus);
  openNext(menus);
}

void SystemDialogQueue::openNext(MenuApi& menus) {
  if (current_ || menus.hasOpenMenuObject()) return;
  {
    // The lock covers only the move out of pending_, so the opened callback below can call push
    // without deadlocking on mutex_.
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    current_ = std::move(pending_.front());
    pending_.pop_front();
  }
  handle_ = openFor(menus, *current_);
  // A request that could not be opened is dropped without any callback, and the next step tries
  // the one behind it.
  if (handle_ == 0) {
    current_.reset();
    return;
  }
  if (current_->opened) current_->opened(current_->kind);
}

void SystemDialogQueue::complete(MenuApi& menus) {
  const int d = menus.getDialogResult(handle_);
  DialogRequest& r = *current_;
  const auto send = [](const std::function<void(int32_t)>& callback, int32_t code) {
    if (callback) callback(code);
  };
  switch (r.kind) {
    case 1: send(r.result, 0); break;
    case 2:
    case 3: send(r.result, d != 0 ? 2 : 1); break;
    case 4: send(r.second, d != 0 ? 4 : 3); break;
    case 5:
    case 8: send(r.result, 1); break;
    case 6:
    case 7: send(r.result, 5); break;
    case 9:
      // The text has to be fetched before closeDialog gives the handle up.
      if (r.input) r.input(d != 0 ? 2 : 1, menus.getDialogText(handle_));
      break;
    default: break;
  }
  menus.closeDialog(handle_);
  current_.reset();
  handle_ = 0;
  delay_ = 0;
}

SystemDialogQueue* systemDialogQueue() { return queue_s.get(); }

SystemDialogQueue& createSystemDialogQueue() {
  if (!queue_s) queue_s = std::make_unique<SystemDialogQueue>();
  return *queue_s;
}

void deleteSystemDialogQueue() { queue_s.reset(); }

}  // namespace brisk::fw::frame
