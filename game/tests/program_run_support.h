#pragma once

// Steering the real program from its main frame's update hooks, as a user steers it: the view the
// game shows, clicks and keys through the HID queue, the nodes a screen shows now, the boot cards
// tapped, an options slider dragged and read, the run's log, the level of one sound's stream on the
// audio capture, and one run of the program with the steering hooks installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "brisk/tests/program_screen.h"
#include "game/app/gamesystem.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "gui/menu/guimenu.h"
#include "game/menus/optionscreen.h"
#include "game/menus/uicontroller.h"
#include "game/menus/uiscreen.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/audio/audio.h"
#include "game/views/appview.h"
#include "game/views/bootview.h"

namespace brisk::game::testing {

inline AppView* currentView() {
  GameSystem* system = GameSystem::get();
  return system != nullptr && system->viewManager() != nullptr ? system->viewManager()->currentView() : nullptr;
}

// Of the handle's nodes, the one in the layer the screen shows now; null when none is.
inline mk::gui::GuiNode* shownNode(const std::vector<mk::gui::GuiNode*>& nodes, const UiScreen* screen) {
  mk::gui::GuiLayer* layer = screen != nullptr && screen->menu() != nullptr ? screen->menu()->currentLayer() : nullptr;
  for (mk::gui::GuiNode* node : nodes)
    if (node->getLayer() == layer) return node;
  return nullptr;
}
inline mk::gui::GuiNode* shownNode(const UiNodeHandle& handle, const UiScreen* screen) {
  return shownNode(handle.nodes(), screen);
}

// A press and release of the left button at the point, all in the next frame.
inline void clickAt(int32_t x, int32_t y) {
  fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
  hid->pushMouseMove(x, y);
  hid->pushLeftButtonDown(x, y);
  hid->pushLeftButtonUp(x, y);
}
// A click on the node's centre; false without a node.
inline bool clickOnNode(const mk::gui::GuiNode* node) {
  if (node == nullptr || node->getBounds() == nullptr) return false;
  const std::array<float, 4>& box = *node->getBounds();
  clickAt(int32_t((box[0] + box[2]) / 2), int32_t((box[1] + box[3]) / 2));
  return true;
}
inline void pressKey(int32_t code) {
  fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
  hid->pushKeyDown(code, 0);
  hid->pushKeyUp(code, 0);
}

// A press and release of the key as the desktop's window hands them over: besides the HID queue they
// reach the game pad manager, which leaves its mouse-pad mode and gives the GUI the pad bits of its
// action table (the arrows, Enter and Escape).
inline void windowKey(int32_t code) {
  std::shared_ptr<fw::frame::MainFrame> main = fw::frame::MainFrame::getInstance();
  if (main == nullptr) return;
  main->input().inputKey(1, code, 0);
  main->input().inputKey(0, code, 0);
}

// Taps each boot card at the window's centre once it has rested `settle` frames, as a user ends its
// wait.
class BootCardTapper {
public:
  BootCardTapper(int width, int height, int settle) : x_(width / 2), y_(height / 2), settle_(settle) {}
  // One frame: false when the view is no longer the boot view.
  bool step(AppView* view) {
    auto* boot = dynamic_cast<BootView*>(view);
    if (boot == nullptr) return false;
    const int state = boot->state();
    if ((state == 4 || state == 7 || state == 10) && state != tapped_ && ++rested_ >= settle_) {
      clickAt(x_, y_);
      tapped_ = state;
      rested_ = 0;
    }
    return true;
  }

private:
  int32_t x_, y_;
  int settle_;
  int tapped_ = 0;
  int rested_ = 0;
};

// An options slider's knob held and carried past its track's right end, a step a frame.
class SliderDrag {
public:
  // Presses the knob of the slider row; false without its knob and track.
  bool start(mk::gui::GuiNode* row) {
    mk::gui::GuiNode* knob = row != nullptr ? row->findByName(nutmeg::NmQID("knob")) : nullptr;
    mk::gui::GuiNode* track = row != nullptr ? row->findByName(nutmeg::NmQID("pstg_slider")) : nullptr;
    if (knob == nullptr || track == nullptr) return false;
    const std::array<float, 4> k = *knob->getBounds();
    x_ = int32_t((k[0] + k[2]) / 2);
    y_ = int32_t((k[1] + k[3]) / 2);
    end_ = int32_t((*track->getBounds())[2]) + 10;
    fw::io::hid::HidSys::instance()->pushMouseMove(x_, y_);
    fw::io::hid::HidSys::instance()->pushLeftButtonDown(x_, y_);
    return true;
  }
  // One frame of the drag: true once the button has been released at the end.
  bool step() {
    fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
    if (x_ < end_) {
      x_ = std::min(x_ + 12, end_);
      hid->pushMouseMove(x_, y_);
      return false;
    }
    hid->pushLeftButtonUp(x_, y_);
    return true;
  }

private:
  int32_t x_ = 0, y_ = 0, end_ = 0;
};

// The read-out of the options' sound slider `index` (0 the music) as the screen shows it; "?" without
// one.
inline std::string sliderPercent(OptionScreen& options, int index) {
  mk::gui::GuiNode* row = shownNode(options.soundPanel().slider(index), &options);
  mk::gui::GuiNode* number = row != nullptr ? row->findByName(nutmeg::NmQID("pstg_num")) : nullptr;
  return number != nullptr && number->asNumericalNode() != nullptr ? number->asNumericalNode()->text() : "?";
}

// Every line the framework logs while it lives, from any thread.
class RunLog {
public:
  RunLog() {
    std::lock_guard<std::mutex> lock(mutex());
    lines().clear();
    fw::setLogOutput(+[](int level, const char* text) {
      std::lock_guard<std::mutex> held(mutex());
      lines().emplace_back(level, text ? text : "");
    });
  }
  ~RunLog() { fw::setLogOutput(nullptr); }
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // The lines logged at the error level (400) or above.
  std::vector<std::string> errors() const {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<std::string> found;
    for (const auto& [level, line] : lines())
      if (level >= 400) found.push_back(line);
    return found;
  }

private:
  static std::mutex& mutex() {
    static std::mutex made;
    return made;
  }
  static std::vector<std::pair<int, std::string>>& lines() {
    static std::vector<std::pair<int, std::string>> made;
    return made;
  }
};

// The loudest sample of the capture's stream (one per mixer channel), 0 without one.
inline float streamPeak(const platform::audio::Capture& capture, int channel) {
  if (channel < 0 || channel >= capture.streamCount()) return 0.0f;
  const std::vector<uint8_t> bytes = capture.streamBytes(channel);
  float peak = 0.0f;
  for (size_t at = 0; at + sizeof(float) <= bytes.size(); at += sizeof(float)) {
    float value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    peak = std::max(peak, std::fabs(value));
  }
  return peak;
}

// Runs the program on fixed frame time (1/60 s a frame) until `done` or for at most `limit`: `early`
// before everything of each frame, `late` after it. The program's exit status.
inline int runProgramSteered(const std::function<void()>& early, const std::function<void(float)>& late,
                             const std::function<bool()>& done, const char* doneLine, const char* notDoneLine,
                             std::chrono::seconds limit = std::chrono::seconds(90)) {
  fw::setMainFrameMaker({[&](int width, int height, int flags) {
                           std::shared_ptr<fw::frame::IRunnableMainFrame> made =
                               fw::frame::createRunnableMainFrame(width, height, flags);
                           std::shared_ptr<fw::frame::MainFrame> main = fw::frame::MainFrame::getInstance();
                           // The main frame hands its tick mode to the runtime every frame.
                           main->input().setTickMode(1);
                           using fw::frame::CallbackList;
                           main->input().callbacks().add<CallbackList::kUpdate>(-1000, true, [&](float) { early(); });
                           main->input().callbacks().add<CallbackList::kUpdate>(
                               1000, true, [&](float frameTime) { late(frameTime); });
                           return made;
                         },
                         &fw::frame::MainFrame::releaseInstance});
  const int status = fw::testing::runMainUntil(done, doneLine, notDoneLine, limit);
  fw::setMainFrameMaker({});
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);
  return status;
}

}  // namespace brisk::game::testing
