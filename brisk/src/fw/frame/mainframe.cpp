/*
 * Holds the process-wide main frame and forwards the run's events to its services and sub-frames.
 * createInstance() builds the one MainFrame and also publishes it through setMainFrame(), so
 * getInstance() and getMainFrame() reach the same object. One mutex guards both pointers and the
 * working folder, and nothing that may call back into these functions is run while it is held.
 * createRunnableMainFrame() wraps the instance in the narrow interface that the run loop drives.
 * Suspend and resume walk the services and the chain of child frames.
 */
#include "brisk/fw/frame/mainframe.h"

#include <atomic>
#include <mutex>

#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/tovwindow.h"
#include "mkmedia/soundmanager.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/os/clock.h"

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

std::shared_ptr<MainFrame>& instanceSlot() {
  static std::shared_ptr<MainFrame> frame;
  return frame;
}

// Both counters rise on suspend and fall on resume, so two suspends need two resumes to reach zero
// again.
std::atomic<int> suspendCounts[2];

}  // namespace

std::shared_ptr<IMainFrame> getMainFrame() {
  std::lock_guard<std::mutex> lock(stateMutex());
  // The caller gets a shared copy, so the frame stays alive for it even if another thread replaces
  // the slot.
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

void MainFrame::createInstance(int width, int height, int flags) {
  {
    std::lock_guard<std::mutex> lock(stateMutex());
    // An existing instance is kept, and programServices() is not called for nothing.
    if (instanceSlot()) return;
  }
  createInstance(width, height, flags, programServices());
}

void MainFrame::createInstance(int width, int height, int flags, MainFrameServices services) {
  {
    std::lock_guard<std::mutex> lock(stateMutex());
    if (instanceSlot()) return;
  }
  // Built outside the lock: the constructor calls workingFolder(), which takes the same
  // non-recursive mutex and would deadlock. The working folder must be set before this point,
  // since the constructor derives its directories from it.
  std::shared_ptr<MainFrame> frame(new MainFrame(width, height, flags, std::move(services)));
  frame->setCursorWarp([](int32_t dx, int32_t dy) { brisk::fw::warpCursor(dx, dy); });
  {
    std::lock_guard<std::mutex> lock(stateMutex());
    instanceSlot() = frame;
  }
  setMainFrame(frame);
}

std::shared_ptr<MainFrame> MainFrame::getInstance() {
  std::lock_guard<std::mutex> lock(stateMutex());
  return instanceSlot();
}

void MainFrame::releaseInstance() {
  std::shared_ptr<MainFrame> previous;
  {
    std::lock_guard<std::mutex> lock(stateMutex());
    previous = std::move(instanceSlot());
  }
  // A frame that someone else passed to setMainFrame() stays in place. The local reference keeps
  // the instance alive until both slots are cleared, so its destructor runs outside the lock, or
  // later if the run still holds it.
  if (getMainFrame().get() == previous.get()) setMainFrame(nullptr);
}

void MainFrame::setCommandLine(int argc, char** argv) {
  if (argc <= 0) {
    commandLine_.clear();
    return;
  }
  // A null entry becomes an empty string, because a std::string must not be built from null.
  for (int i = 0; i < argc; ++i) commandLine_.emplace_back(argv[i] ? argv[i] : "");
}

// The mask maps any number to one of the two counters: 2 reads the first, -1 the second. Relaxed
// order is enough, as the counters guard no other data.
int MainFrame::suspendCount(int which) { return suspendCounts[which & 1].load(std::memory_order_relaxed); }

void MainFrame::onSuspend() {
  // The clip is paused before the sound manager is suspended, and onResume() restarts it after the
  // sound manager has resumed, so a clip does not play against suspended sound.
  if (services_.moviePlayer->hasClip()) services_.moviePlayer->pauseClip();
  // Each frame links to the next through its own child pointer, so this visits the chain from the
  // outermost frame inwards.
  for (FrameBase* frame = child; frame; frame = frame->child) frame->onSuspend();
  services_.commonDialog->noteSuspend(platform::os::performanceCounter());
  services_.versionCheck->onSuspend();
  // The sound manager may not exist, for instance when it was never created, so it is looked up
  // each time.
  if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance()) sound->suspend();
  for (auto& count : suspendCounts) count.fetch_add(1, std::memory_order_relaxed);
}

void MainFrame::onResume() {
  for (auto& count : suspendCounts) count.fetch_sub(1, std::memory_order_relaxed);
  services_.commonDialog->resumeCheck();
  services_.versionCheck->onResume();
  if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance()) sound->resume();
  for (FrameBase* frame = child; frame; frame = frame->child) frame->onResume();
  if (services_.moviePlayer->hasClip()) services_.moviePlayer->playClip();
}

const ResidentEntry* MainFrame::findResident(const char* name) const {
  // A null name, a missing table and an unknown name are for the caller to treat as not found.
  return resident_ && name ? resident_->find(name) : nullptr;
}

void MainFrame::closeCommonDialog() { services_.commonDialog->close(); }
void MainFrame::resetCommonDialog() {
  services_.commonDialog->reset();
  dialogState_ = 0;
}

void MainFrame::screenSize(int32_t& width, int32_t& height) const {
  width = width_;
  height = height_;
}

void MainFrame::warpCursor(int32_t dx, int32_t dy) {
  // Does nothing until a warp function is set; createInstance() installs the one that moves the
  // real pointer.
  if (cursorWarp_) cursorWarp_(dx, dy);
}

bool MainFrame::acceptsMouseInput() const { return input_->accepted(); }

// The pad manager clicks where the window last put the pointer.
void MainFrame::pointerPosition(int32_t& x, int32_t& y) const { input_->pointerPosition(x, y); }

void MainFrame::wheelInput(int32_t step) { input_->inputWheel(float(step)); }

bool MainFrame::offerToSubFrames(const io::hid::HidEvent& event) {
  bool handled = false;
  // deliverToFrame() reports through the flag, and the first frame that handles the event ends the
  // walk, so frames further in do not see it.
  for (FrameBase* frame = child; frame && !handled; frame = frame->child) deliverToFrame(*frame, event, &handled);
  return handled;
}

void MainFrame::stepSingleFrame() { services_.engine->stepSingleFrame(); }

void MainFrame::onTouchesBeganOverlays(const int32_t* x, const int32_t* y, int32_t count) {
  services_.overlays->touchesBegan(x, y, count);
  services_.commonDialog->noteTap();
}

void MainFrame::onDebugCameraInput(const io::hid::HidEvent& event) {
  // The world does not exist until step 10 of onInitialize(), so earlier events are dropped here.
  if (world_ && world_->debugCameraCurrent()) world_->debugCameraInput(event);
}

namespace {

// The run's view of the main frame.
class RunnableMainFrame final : public IRunnableMainFrame {
public:
  // Shares ownership, so the frame survives releaseInstance() for as long as the run holds this
  // wrapper.
  explicit RunnableMainFrame(std::shared_ptr<MainFrame> frame) : frame_(std::move(frame)) {}
  int onInitialize(float frameTime) override { return frame_->onInitialize(frameTime); }
  int onUpdate(float frameTime) override { return frame_->onUpdate(frameTime); }
  void applyGuiViewportOffset() override { frame_->applyGuiViewportOffset(); }
  void onDraw() override { frame_->onDraw(); }
  void onPostDraw() override { frame_->onPostDraw(); }
  int onFinalize(float frameTime) override { return frame_->onFinalize(frameTime); }
  void onResolutionUpdated(int width, int height) override { frame_->onResolutionUpdated(width, height); }
  void requestQuit() override { frame_->requestQuit(); }
  int exitStatus() const override { return frame_->exitStatus(); }
  void setFrameStartStamp(int64_t nanoseconds) override { frame_->setFrameStartStamp(nanoseconds); }
  void measureFrameTime() override { frame_->measureRenderTime(); }
  void setCursorInside(bool inside) override { frame_->setCursorInside(inside); }
  // The hook belongs to the input object, which the constructor creates, so it can be set before
  // onInitialize() runs.
  void setKeyInjectionHook(KeyInjection hook) override { frame_->input().setKeyHook(std::move(hook)); }
  void setCommandLine(int argc, char** argv) override { frame_->setCommandLine(argc, argv); }

private:
  std::shared_ptr<MainFrame> frame_;
};

}  // namespace

std::shared_ptr<IRunnableMainFrame> createRunnableMainFrame(int width, int height, int flags) {
  // If an instance already exists this changes nothing: the new size and flags are ignored and the
  // wrapper refers to the existing frame.
  MainFrame::createInstance(width, height, flags);
  return std::make_shared<RunnableMainFrame>(MainFrame::getInstance());
}

bool debugSwitch() { return debugSwitch_s.load(std::memory_order_relaxed); }
void setDebugSwitch(bool on) {
  debugSwitch_s.store(on, std::memory_order_relaxed);
  // The GUI memory space's peak at exit is a debug aid like the others.
  nutmeg::NmOsMemorySpace::setExitReport(on);
}

}  // namespace brisk::fw::frame
