#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/tester/advcapturerecorder.h"
#include "game/tester/advtestlist.h"

namespace brisk::game {

class AdvPlayer;

// "tester-config.json" in the root folder: the screen size the tests were made at and the env name,
// the folder below the root that takes the screenshots.
struct AdvTesterConfig {
  int32_t width = 1280;
  int32_t height = 750;
  std::string env;
};

// The configuration from `folder`/"tester-config.json": a key that is missing (or of another kind)
// gives its default (1024, 768, ""); without the file, or with one that is not a JSON object, the
// no-file values (1280, 750, "").
AdvTesterConfig readTesterConfig(const std::string& folder);

// What the tester reaches outside itself; the defaults are the program's own (the main frame's work
// folder, the save data file, the engine instance, the game engine's viewport, the quit request).
struct AdvTesterHost {
  std::function<std::string()> workFolder;
  std::function<std::string()> saveDataPath;
  std::function<int()> targetFramerate;
  std::function<void(int)> setTargetFramerate;
  std::function<void()> hideDebugText;
  // Width and height of the game's viewport; false without one.
  std::function<bool(int&, int&)> viewportSize;
  std::function<void(const std::string&)> saveScreenShot;
  std::function<void(int)> requestQuit;
  // The suffix of the names the save service gives damaged copies of the save data file.
  std::function<void(const std::string&)> setDamagedCopySuffix;
  static AdvTesterHost program();
};

// The unattended test mode, chosen on the command line:
//   -tdir R            the root folder (R below the work folder, else R itself; it must exist)
//   -tctx C            the context: its list R/C/context-config.json, its screenshots under
//                      R/<env>/_temp/C/captures (that folder emptied first)
//   -tname N           run the list's test named N (a name the list does not hold, or no list yet,
//                      refuses the command line): its save data put in place of the player's
//                      (kept aside as "<save>.advtest-backup" and put back afterwards), the game
//                      started at its save slot, every frame written as a PNG for its seconds
//   -ttime S           the seconds of the run instead (after -tname)
//   -tbuild F I D L    a build: play for D seconds, a test every I seconds into the list of R/F,
//                      named L-0, L-1 ...; the player's save data is copied aside as
//                      "<save>.advtest-backup" first and put back afterwards
// Any test option sets auto play. A finished run or build ends the program through the main frame's
// quit path with status 0; one that cannot start (a folder or name refused) with status 1; one whose
// scenario cannot be read with status 2. Each failure leaves an "advtest:" line in every build. Render
// thread only.
class AdvTester {
public:
  static constexpr int kActive = 1;
  static constexpr int kTestSelected = 2;
  static constexpr int kFinished = 4;
  static constexpr int kFramesPerSecond = 30;
  static constexpr int kCompleted = 0;
  static constexpr int kCannotStart = 1;
  static constexpr int kScenarioUnreadable = 2;
  static constexpr char kConfigFile[] = "tester-config.json";
  static constexpr char kBackupSuffix[] = ".advtest-backup";
  // While a test's save data is in the player's place, damaged copies of it are named apart from the
  // player's own (".bad").
  static constexpr char kDamagedCopySuffix[] = ".advtest-bad";

  // Reads the command line (program name first) and sets the folders, list and recorder up.
  explicit AdvTester(std::vector<std::string> commandLine, AdvTesterHost host = AdvTesterHost::program());
  // The process's own command line.
  AdvTester();
  // Puts the player's save data back when a run replaced it.
  virtual ~AdvTester();
  AdvTester(const AdvTester&) = delete;
  AdvTester& operator=(const AdvTester&) = delete;

  // Once, right after construction: the frame rate, the screen check, the selected test's save data
  // in place, or for a build the player's copied aside (and in any other start a backup left by a
  // run or build that was cut short put back).
  virtual void prepareRun();
  // Every frame of play: auto play, the debug text off, the recorder advanced; true.
  bool onFrame(AdvPlayer* player, int32_t ticks);
  // After each drawn frame of play: one screenshot, or the end of the run once all are written.
  void captureFrame();
  // The adventure view left play (the scenario ended): a run ends there, with the pictures it has,
  // and a build with the tests it has, rather than wait at the title for frames that never come.
  void endOfPlay();
  // Play ended because the scenario could not be read (`where` names the file, its line and why): a
  // run or a build ends there with status 2 and an "advtest:" line naming it. False when the test
  // mode plays no test (no option, or -tdir alone): the game then goes on as it does without one.
  bool failPlay(const std::string& where);

  virtual int flags() const { return flags_; }
  bool isActive() const { return (flags() & kActive) != 0; }
  bool isTestSelected() const { return (flags() & kTestSelected) != 0; }
  bool isFinished() const { return (flags() & kFinished) != 0; }
  // Whether "-tbuild" made a recorder: the game then starts a new game straight away.
  bool isBuilding() const { return isActive() && recorder_ != nullptr; }
  // The selected test's save slot; -1 when no test is selected.
  virtual int getSelectedSaveSlot() const;
  // Whether the player's save data is kept aside: the save data file is a test's, or a build's.
  bool keepsPlayerSaveDataAside() const { return placed_ || copiedAside_; }

  const std::string& rootFolder() const { return root_; }
  const std::string& contextFolder() const { return contextFolder_; }
  const std::string& outputFolder() const { return outputFolder_; }
  const std::string& tempFolder() const { return tempFolder_; }
  const std::string& contextTempFolder() const { return contextTempFolder_; }
  const std::string& capturesFolder() const { return capturesFolder_; }
  const std::string& testName() const { return testName_; }
  const std::string& contextName() const { return contextName_; }
  const AdvTesterConfig* config() const { return config_.get(); }
  const AdvTestList* testList() const { return testList_.get(); }
  const AdvTestEntry* selectedTest() const { return selected_ ? &*selected_ : nullptr; }
  AdvCaptureRecorder* recorder() const { return recorder_.get(); }
  double seconds() const { return seconds_; }
  int32_t totalFrames() const { return totalFrames_; }
  int32_t frameCounter() const { return frameCounter_; }
  // A test option was refused: the test mode stays off and the program ends with status 1.
  bool refused() const { return refused_; }
  std::string saveDataPath() const { return host_.saveDataPath ? host_.saveDataPath() : std::string(); }

private:
  void readCommandLine(const std::vector<std::string>& arguments);
  void setRoot(const std::string& folder);
  void setContext(const std::string& name);
  void selectTest(const std::string& name);
  void setSeconds(const std::string& text);
  void makeRecorder(const std::string& folder, const std::string& interval, const std::string& duration,
                    const std::string& label);
  void refuse(const char* format, const std::string& value);
  // The test mode off and no test selected, as after a refused option.
  void leaveTestMode();
  bool placeTestData();
  bool copySaveDataAside();
  void restoreSaveData();
  void finish(int status = kCompleted);

  AdvTesterHost host_;
  std::string root_, contextFolder_, outputFolder_, tempFolder_, contextTempFolder_;
  std::string testName_, contextName_, capturesFolder_;
  std::unique_ptr<AdvCaptureRecorder> recorder_;
  std::unique_ptr<AdvTesterConfig> config_;
  std::unique_ptr<AdvTestList> testList_;
  // A copy: a later "-tctx" replaces the list it was chosen from.
  std::optional<AdvTestEntry> selected_;
  double seconds_ = 5.0;
  int32_t totalFrames_ = 0;
  int32_t frameCounter_ = 0;
  int flags_ = 0;
  bool refused_ = false;
  // "-tname" was given, and the list file it was looked up in (empty before any "-tctx").
  bool nameGiven_ = false;
  std::string nameListFile_;
  bool quitRequested_ = false;
  // The test's save data replaced the player's file (which may not have existed).
  bool placed_ = false;
  // A build plays on a copy of the player's file, which stays aside.
  bool copiedAside_ = false;
};

}  // namespace brisk::game
