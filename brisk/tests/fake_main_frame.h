#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"

namespace brisk::fw::testing {

// A main frame for tests: a data folder of the test's choosing. Installing it through
// ScopedMainFrame also sets the working folder and the debug switch, and puts back what was there.
class FakeMainFrame final : public frame::IMainFrame {
public:
  explicit FakeMainFrame(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}
  const char* getWorkDirectoryCStr() const override { return dataFolder_.c_str(); }
  std::string getEnvironmentName() const override { return environmentName; }
  std::string getPlayerFolder() const override { return playerFolder; }
  int getLanguageIndex() const override { return languageIndex; }
  const frame::ResidentEntry* findResident(const char* name) const override {
    const auto it = residents.find(name);
    return it == residents.end() ? nullptr : &it->second;
  }
  int getCommonDialogMode() const override { return commonDialogMode; }
  void setCommonDialogMode(int mode) override { commonDialogMode = mode; }
  void closeCommonDialog() override { commonDialogCalls += "close "; }
  void resetCommonDialog() override { commonDialogCalls += "reset "; }

  std::string environmentName = "dev";
  std::string playerFolder;
  int languageIndex = 0;
  std::map<std::string, frame::ResidentEntry> residents;
  int commonDialogMode = 0;
  std::string commonDialogCalls;

private:
  std::string dataFolder_;
};

class ScopedMainFrame {
public:
  // The data folder is the working folder followed by "/data", as the main frame makes it.
  explicit ScopedMainFrame(const std::string& workingFolder, bool debug = false)
      : frame_(std::make_shared<FakeMainFrame>(workingFolder + "/data")),
        previousFrame_(frame::getMainFrame()),
        previousFolder_(frame::workingFolder()),
        previousDebug_(frame::debugSwitch()) {
    frame::setWorkingFolder(workingFolder);
    frame::setDebugSwitch(debug);
    frame::setMainFrame(frame_);
  }
  ~ScopedMainFrame() {
    frame::setMainFrame(previousFrame_);
    frame::setWorkingFolder(previousFolder_);
    frame::setDebugSwitch(previousDebug_);
  }
  ScopedMainFrame(const ScopedMainFrame&) = delete;
  ScopedMainFrame& operator=(const ScopedMainFrame&) = delete;

  FakeMainFrame& frame() { return *frame_; }

private:
  std::shared_ptr<FakeMainFrame> frame_;
  std::shared_ptr<frame::IMainFrame> previousFrame_;
  std::string previousFolder_;
  bool previousDebug_;
};

// Lines the framework's log output receives while it lives (one at a time).
class CapturedLog {
public:
  struct Line {
    int level;
    std::string text;
  };
  CapturedLog() : previous_(logOutput()) {
    store().clear();
    setLogOutput([](int level, const char* text) { store().push_back({level, text}); });
  }
  ~CapturedLog() { setLogOutput(previous_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  const std::vector<Line>& lines() const { return store(); }
  bool contains(const std::string& part) const {
    for (const Line& line : store())
      if (line.text.find(part) != std::string::npos) return true;
    return false;
  }

private:
  static std::vector<Line>& store() {
    static std::vector<Line> lines;
    return lines;
  }
  LogOutput previous_;
};

}  // namespace brisk::fw::testing
