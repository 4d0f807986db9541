#include "brisk/fw/frame/mainframe.h"

#include <atomic>
#include <mutex>

namespace brisk::fw::frame {
namespace {

std::mutex& stateMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<IMainFrame>& frameSlot() {
  static std::shared_ptr<IMainFrame> frame;
  return frame;
}

std::string& folderSlot() {
  static std::string folder;
  return folder;
}

std::atomic<bool> debugSwitch_s{false};

}  // namespace

std::shared_ptr<IMainFrame> getMainFrame() {
  std::lock_guard<std::mutex> lock(stateMutex());
  return frameSlot();
}

void setMainFrame(std::shared_ptr<IMainFrame> frame) {
  std::shared_ptr<IMainFrame> previous;
  {
    std::lock_guard<std::mutex> lock(stateMutex());
    previous = std::move(frameSlot());
    frameSlot() = std::move(frame);
  }
  // The previous frame goes outside the lock: its destructor may read these values.
}

bool setWorkingFolder(std::string_view folder) {
  std::lock_guard<std::mutex> lock(stateMutex());
  folderSlot().assign(folder);
  return true;
}

std::string workingFolder() {
  std::lock_guard<std::mutex> lock(stateMutex());
  return folderSlot();
}

bool debugSwitch() { return debugSwitch_s.load(std::memory_order_relaxed); }
void setDebugSwitch(bool on) { debugSwitch_s.store(on, std::memory_order_relaxed); }

}  // namespace brisk::fw::frame
