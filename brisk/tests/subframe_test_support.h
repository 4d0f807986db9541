#pragma once

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/frame/subframeservices.h"
#include "brisk/tests/mainframe_recording_services.h"
#include "brisk/tests/mainframe_test_support.h"

namespace brisk::fw::testing {

// The framework's GUI manager, its calls from the sub-frames logged first as "gui.<operation>".
class RecordingGuiManager final : public mk::gui::GuiManager {
public:
  explicit RecordingGuiManager(CallLog& log) : log_(log) {}
  void initialize(const char* root, int32_t width, int32_t height) override {
    log_.push_back("gui.initialize(" + std::to_string(width) + "x" + std::to_string(height) + ")");
    GuiManager::initialize(root, width, height);
  }
  void terminate() override {
    log_.push_back("gui.terminate");
    GuiManager::terminate();
  }
  void setBehavior(mk::gui::IGuiBehavior* behavior) override {
    log_.push_back(behavior ? "gui.behavior" : "gui.behavior(none)");
    GuiManager::setBehavior(behavior);
  }
  mk::gui::GuiMenu* loadMenu(const char* name) override {
    log_.push_back(std::string("gui.load ") + name);
    return GuiManager::loadMenu(name);
  }
  void setHashLongIds(uint8_t on) override {
    log_.push_back("gui.hashLongIds");
    GuiManager::setHashLongIds(on);
  }
  void setDebugTextEnabled(uint8_t on) override {
    log_.push_back("gui.debugText");
    GuiManager::setDebugTextEnabled(on);
  }
  void printDebugText(const mk::gui::GuiColor& color, const char* format, ...) override
      __attribute__((format(printf, 3, 4))) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    log_.push_back(std::string("gui.print ") + text);
    GuiManager::printDebugText(color, "%s", text);
  }
  void clearDebugText() override {
    log_.push_back("gui.clearDebugText");
    GuiManager::clearDebugText();
  }

private:
  CallLog& log_;
};

// The GUI system, whose managers record into the log; `manager` is the last one made.
class SubFrameGui final : public mk::gui::GuiSystem {
public:
  explicit SubFrameGui(CallLog& log, RecordingGuiManager** made) : log_(log), made_(made) {}

protected:
  mk::gui::GuiManager* newManager() override { return *made_ = new RecordingGuiManager(log_); }

private:
  CallLog& log_;
  RecordingGuiManager** made_;
};

// A menu API that answers from its fields and logs what it is asked as "menu.<operation>".
class ScriptedMenuApi final : public frame::NoMenuApi {
public:
  explicit ScriptedMenuApi(CallLog& log) : log_(log) {}
  bool initialize() override { return ready; }
  bool finalize() override { return finalized; }
  void update(float) override { ++updates; }
  int openPadConfig() override {
    log_.push_back("menu.open padconfig");
    return makeObjects ? nextHandle++ : 0;
  }
  bool hasOpenMenuObject() const override { return objectOpen; }
  int openMessageDialog(const nutmeg::NmQID&) override { return open("message(id)"); }
  int openConfirmDialog(const nutmeg::NmQID&) override { return open("confirm(id)"); }
  int openChoiceDialog(const nutmeg::NmQID&) override { return open("choice(id)"); }
  int openInputDialog(const nutmeg::NmQID&, const std::string& text) override { return open("input(id," + text + ")"); }
  int openMessageDialogText(const std::string& text) override { return open("message(" + text + ")"); }
  int openConfirmDialogText(const std::string& text) override { return open("confirm(" + text + ")"); }
  int openChoiceDialogText(const std::string& text, bool flag) override {
    return open("choice(" + text + (flag ? ",true)" : ",false)"));
  }
  int openInputDialogText(const std::string& text, const std::string& second) override {
    return open("input(" + text + "," + second + ")");
  }
  int openCodeDialog(int code) override { return open("code(" + std::to_string(code) + ")"); }
  int openCodeDialogA(int code) override { return open("codeA(" + std::to_string(code) + ")"); }
  int openCodeDialogB(int code) override { return open("codeB(" + std::to_string(code) + ")"); }
  int getDialogResult(int handle) override {
    const auto it = results.find(handle);
    return it == results.end() ? -1 : it->second;
  }
  std::string getDialogText(int) override { return enteredText; }
  void closeDialog(int handle) override { log_.push_back("menu.close " + std::to_string(handle)); }

  bool ready = true, finalized = true, makeObjects = true, objectOpen = false;
  int nextHandle = 1;  // 0: no dialog opens
  int updates = 0;
  std::map<int, int> results;
  std::string enteredText;

private:
  int open(const std::string& what) {
    log_.push_back("menu.open " + what);
    return nextHandle == 0 ? 0 : nextHandle++;
  }
  CallLog& log_;
};

class ScriptedVersionCheck final : public frame::VersionCheck {
public:
  explicit ScriptedVersionCheck(CallLog& log) : log_(log) {}
  void update() override {}
  void updatePatchDownloader(float) override {}
  void prepare() override { log_.push_back("version.prepare"); }
  bool step() override { return done; }
  bool idle() const override { return isIdle; }
  bool updateRequired() const override { return required; }
  void reset() override {
    log_.push_back("version.reset");
    required = false;
  }
  void connectConductor() override { log_.push_back("version.conductor"); }
  bool done = true, isIdle = true, required = false;

private:
  CallLog& log_;
};

class FadeLog final : public frame::NoVfxManager {
public:
  explicit FadeLog(CallLog& log) : log_(log) {}
  void fadeToBlack(float seconds) override { log_.push_back("vfx.fadeOut " + std::to_string(int(seconds))); }
  void fadeFromBlack(float seconds) override { log_.push_back("vfx.fadeIn " + std::to_string(int(seconds))); }

private:
  CallLog& log_;
};

// A main frame (not the process-wide one) whose sub-frame services are the doubles above; the rest
// records into the same log.
struct SubFrameBench {
  // The GUI is set up as the main frame's initialise does, for the sub-frames to use.
  SubFrameBench() : fixture(services()) { fixture.frame().setUpGui(); }
  frame::MainFrameServices services() {
    frame::MainFrameServices s = recordingServices(log);
    s.makeGui = [this] { return new SubFrameGui(log, &guiManager); };
    auto menus = std::make_unique<ScriptedMenuApi>(log);
    menuApi = menus.get();
    s.menuApi = std::move(menus);
    auto version = std::make_unique<ScriptedVersionCheck>(log);
    versionCheck = version.get();
    s.versionCheck = std::move(version);
    s.vfx = std::make_unique<FadeLog>(log);
    return s;
  }
  frame::MainFrame& frame() { return fixture.frame(); }
  // The log from `from` on.
  CallLog since(size_t from) const { return CallLog(log.begin() + long(from), log.end()); }

  CallLog log;
  RecordingGuiManager* guiManager = nullptr;
  ScriptedMenuApi* menuApi = nullptr;
  ScriptedVersionCheck* versionCheck = nullptr;
  MainFrameFixture fixture;
};

}  // namespace brisk::fw::testing
