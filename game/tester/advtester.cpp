/*
 * Drives a scripted test run or a build of tests from the command line. The constructor reads the
 * options in order and settles the folders, the selected test and the number of pictures;
 * prepareRun() then swaps the save data and must come before play. During play onFrame() keeps the
 * player in auto mode and feeds the recorder, while captureFrame() writes the pictures of a
 * selected test. A run ends through finish(), which asks for the quit once, and restoreSaveData()
 * brings the player's own file back. Engine and platform are reached through the functions in
 * host_, apart from logging and the file helpers.
 */
#include "game/tester/advtester.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "game/app/cloudsavefile.h"
#include "game/app/jsonvalues.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/gameengine.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "platform/os/system.h"
#include "game/player/adv_player.h"
#include "game/tester/advtestfiles.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"
#include "zu/tov/tov.h"

namespace brisk::game {
namespace {

// The engine instance's ".targetFramerate": an integer as it is, a float truncated, anything else 0.
int engineTargetFramerate() {
  tovHandleData* node = fw::tovwrap::getInstanceNode(fw::getEngineInstance());
  if (node == nullptr) return 0;
  tov::Memory* memory = nullptr;
  void* bytes = nullptr;
  int rate = 0;
  if (tovGetPropertyValue(node, ".targetFramerate", &memory) == tovSUCCESS && memory != nullptr &&
      tovGetMemoryPointer(memory, &bytes) == tovSUCCESS) {
    tovPackReadResult value{};
    tovPackReadOne(bytes, &value);
    if (value.type == 2) rate = int(value.value.i);
    if (value.type == 4) rate = int(value.value.f);
  }
  // The memory and the node are references owned here, so both are released whether or not the
  // property could be read.
  if (memory != nullptr) tovMemoryRelease(memory);
  tovReleaseReference(node);
  return rate;
}

void setEngineProperty(const char* name, int64_t value) {
  tovHandleData* node = fw::tovwrap::getInstanceNode(fw::getEngineInstance());
  if (node == nullptr) return;
  fw::tovwrap::setInstanceProperty(node, name, value);
  tovReleaseReference(node);
}

// A test-mode number: a decimal number at the start of the text (C locale), finite and not negative.
bool readSeconds(const std::string& text, double& out) {
  double value = 0.0;
  // from_chars skips no leading space or plus sign and stops at the first character that does not
  // fit: "12abc" reads as 12, " 12" fails. It also accepts "inf" and "nan", hence the finite test.
  // `out` is left alone on failure.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value) || value < 0.0) return false;
  out = value;
  return true;
}

}  // namespace

AdvTesterConfig readTesterConfig(const std::string& folder) {
  AdvTesterConfig config;
  std::ifstream in(folder + "/" + AdvTester::kConfigFile, std::ios::binary);
  // A missing file is an ordinary case and gives the defaults without a warning.
  if (!in) return config;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last argument turns exceptions off: malformed text comes back as a discarded value, tested
  // below.
  const json::Json document = json::Json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    fw::logPrintfWarn("advtest: %s/%s is not a JSON object: its defaults are used", folder.c_str(),
                      AdvTester::kConfigFile);
    return config;
  }
  config.width = json::intOf(json::member(document, "width"), 1024);
  config.height = json::intOf(json::member(document, "height"), 768);
  config.env = json::textOf(json::member(document, "env"));
  return config;
}

AdvTesterHost AdvTesterHost::program() {
  AdvTesterHost host;
  host.workFolder = [] { return fw::frame::workingFolder(); };
  host.saveDataPath = [] { return CloudSaveFile::saveDataFilePath(); };
  host.targetFramerate = engineTargetFramerate;
  host.setTargetFramerate = [](int rate) { setEngineProperty(".targetFramerate", rate); };
  host.hideDebugText = [] { setEngineProperty(".displayDebugText", 0); };
  host.viewportSize = [](int& width, int& height) {
    fw::IGameEngine* engine = fw::getGameEngine();
    if (engine == nullptr) return false;
    fw::GameEngineRect viewport{};
    engine->getViewport(viewport);
    // The absolute value gives a positive size whichever way round the edges are.
    width = int(std::fabs(viewport.right - viewport.left));
    height = int(std::fabs(viewport.bottom - viewport.top));
    return true;
  };
  host.saveScreenShot = [](const std::string& path) {
    if (tovInstanceData* engine = fw::getEngineInstance()) tovSaveScreenShot(engine, path.c_str());
  };
  host.requestQuit = [](int status) { fw::requestQuit(status); };
  host.setDamagedCopySuffix = [](const std::string& suffix) {
    if (fw::db::Database* database = fw::db::Database::instance()) database->setDamagedCopySuffix(suffix);
  };
  return host;
}

AdvTester::AdvTester() : AdvTester(platform::os::commandLine()) {}

// The frame total is worked out last, because both -ttime and a selected test set seconds_;
// whichever comes later on the command line decides. The fraction of a frame is cut off.
AdvTester::AdvTester(std::vector<std::string> commandLine, AdvTesterHost host) : host_(std::move(host)) {
  readCommandLine(commandLine);
  if (refused_) leaveTestMode();
  totalFrames_ = int32_t(double(kFramesPerSecond) * seconds_);
}

AdvTester::~AdvTester() { restoreSaveData(); }

// `format` must hold exactly one %s, filled with `value`. Setting refused_ also stops the option
// loop in readCommandLine().
void AdvTester::refuse(const char* format, const std::string& value) {
  fw::logPrintfFailure(format, value.c_str());
  refused_ = true;
}

// refused_ is not touched here, so after a refusal prepareRun() still ends the program instead of
// starting normal play.
void AdvTester::leaveTestMode() {
  flags_ &= ~(kActive | kTestSelected);
  selected_.reset();
}

// Argument 0 is the program's name. Order matters: -tctx needs the root set by -tdir, and -tname
// searches the list loaded by -tctx. An option without its value ends the reading, and what was
// read before it stands.
void AdvTester::readCommandLine(const std::vector<std::string>& arguments) {
  const size_t count = arguments.size();
  for (size_t at = 1; at < count && !refused_; ++at) {
    const std::string& option = arguments[at];
    const bool hasValue = at + 1 < count;
    if (option == "-tdir") {
      if (!hasValue) return;
      setRoot(arguments[++at]);
    } else if (option == "-tctx") {
      if (!hasValue) return;
      setContext(arguments[++at]);
    } else if (option == "-tname") {
      if (!hasValue) return;
      selectTest(arguments[++at]);
    } else if (option == "-ttime") {
      if (!hasValue) return;
      setSeconds(arguments[++at]);
    } else if (option == "-tbuild") {
      // Four values must follow: with -tbuild at 1 the last one is at 5, so count has to be at
      // least 6.
      if (at + 4 >= count) return;
      makeRecorder(arguments[at + 1], arguments[at + 2], arguments[at + 3], arguments[at + 4]);
      at += 4;
    }
  }
  // A run of a test the list does not hold could never end: it is refused, naming the list.
  if (nameGiven_ && !selected_ && !refused_) {
    if (nameListFile_.empty()) {
      refuse("advtest: -tname <%s> comes before any -tctx: no test list holds it, the run does not start", testName_);
    } else {
      fw::logPrintfFailure("advtest: the test list %s holds no test named <%s>: the run does not start",
                           nameListFile_.c_str(), testName_.c_str());
      refused_ = true;
    }
  }
}

// A folder below the work folder wins over the same text taken as a path of its own. The env name
// must be plain because the temp folder, whose context folders get emptied, is built from it.
void AdvTester::setRoot(const std::string& folder) {
  flags_ |= kActive;
  const std::string work = host_.workFolder ? host_.workFolder() : std::string();
  const std::string belowWork = work + "/" + folder;
  if (!work.empty() && testfiles::isFolder(belowWork)) {
    root_ = belowWork;
  } else if (testfiles::isFolder(folder)) {
    root_ = folder;
  } else {
    // Even a refused root leaves a config_ with default values behind, so the pointer is set once
    // -tdir has been handled.
    config_ = std::make_unique<AdvTesterConfig>();
    return refuse("advtest: -tdir <%s> is no folder: the test mode stays off", folder);
  }
  config_ = std::make_unique<AdvTesterConfig>(readTesterConfig(root_));
  if (!isPlainName(config_->env))
    return refuse("advtest: the env name <%s> is not one plain folder name: the test mode stays off", config_->env);
  outputFolder_ = root_ + "/" + config_->env;
  tempFolder_ = outputFolder_ + "/_temp";
  testfiles::makeFolders(tempFolder_);
}

// With root R, env E and name C, the tests are read from R/C and the pictures go to
// R/E/_temp/C/captures. All checks come before removeContents(), since that step cannot be undone.
void AdvTester::setContext(const std::string& name) {
  if (!isPlainName(name)) return refuse("advtest: -tctx <%s> is not one plain folder name: the test mode stays off", name);
  if (root_.empty()) return refuse("advtest: -tctx <%s> comes before -tdir: the test mode stays off", name);
  contextName_ = name;
  contextFolder_ = root_ + "/" + name;
  contextTempFolder_ = tempFolder_ + "/" + name;
  // Emptied only when it is (through any link) the context's own folder inside the temp folder.
  if (testfiles::exists(contextTempFolder_) && !testfiles::liesDirectlyIn(contextTempFolder_, tempFolder_))
    return refuse("advtest: <%s> leads outside the temp folder: nothing is removed, the test mode stays off",
                  contextTempFolder_);
  // Pictures of an earlier run go first; otherwise a shorter run would leave old ones among its
  // own.
  testfiles::removeContents(contextTempFolder_);
  testfiles::makeFolders(contextTempFolder_);
  testList_ = std::make_unique<AdvTestList>(readTestList(contextFolder_, kTestListFile));
  capturesFolder_ = contextTempFolder_ + "/captures";
  testfiles::makeFolders(capturesFolder_);
}

// Takes the first entry of that name and copies it. When none matches, selected_ is not set here
// and readCommandLine() decides what follows; nameListFile_ is kept for its message.
void AdvTester::selectTest(const std::string& name) {
  testName_ = name;
  nameGiven_ = true;
  nameListFile_ = contextFolder_.empty() ? std::string() : contextFolder_ + "/" + kTestListFile;
  if (name.empty() || !testList_) return;
  for (const AdvTestEntry& entry : *testList_) {
    if (entry.name != name) continue;
    if (!isPlainName(entry.file))
      return refuse("advtest: the test's file <%s> is not a plain file name in its list's folder: the run does not start",
                    entry.file);
    selected_ = entry;
    // The test's own length replaces the seconds set so far; a -ttime after -tname overrides it
    // again.
    seconds_ = double(entry.captureSeconds);
    flags_ |= kTestSelected;
    return;
  }
}

void AdvTester::setSeconds(const std::string& text) {
  double value = 0.0;
  // The upper bound keeps the frame total within int32_t for the constructor's cast. A rejected
  // value leaves the earlier seconds in force.
  if (!readSeconds(text, value) || value * kFramesPerSecond > double(INT32_MAX)) {
    fw::logPrintfError("advtest: -ttime <%s> is not a number of seconds: %g s stay", text.c_str(), seconds_);
    return;
  }
  seconds_ = value;
}

// Bad values only leave the recorder unmade; unlike refuse(), they do not stop the run. The
// interval's bound in ticks allows about 35791 s (2147483647 / 60000).
void AdvTester::makeRecorder(const std::string& folder, const std::string& interval, const std::string& duration,
                             const std::string& label) {
  double every = 0.0, length = 0.0;
  if (!readSeconds(interval, every) || !readSeconds(duration, length) ||
      every * AdvCaptureRecorder::kTicksPerSecond > double(INT32_MAX)) {
    fw::logPrintfError("advtest: -tbuild interval <%s> or duration <%s> is not a number of seconds: no build",
                       interval.c_str(), duration.c_str());
    return;
  }
  if (!isPlainName(folder) || root_.empty()) {
    fw::logPrintfError("advtest: -tbuild folder <%s> is not one plain folder name under -tdir: no build", folder.c_str());
    return;
  }
  recorder_ = std::make_unique<AdvCaptureRecorder>(*this, folder, float(every), float(length), label);
}

// -1 means that no test is selected.
int AdvTester::getSelectedSaveSlot() const { return selected_ ? selected_->data : -1; }

void AdvTester::prepareRun() {
  if (refused_) {
    quitRequested_ = true;
    if (host_.requestQuit) host_.requestQuit(kCannotStart);
    return;
  }
  if (!isActive()) {
    // Normal play also looks for a backup, so save data left aside by a test run that was cut
    // short returns here.
    restoreSaveData();
    return;
  }
  if (host_.targetFramerate && host_.setTargetFramerate && host_.targetFramerate() != kFramesPerSecond)
    host_.setTargetFramerate(kFramesPerSecond);
  int width = 0, height = 0;
  // A different resolution is only logged; the run goes on.
  if (host_.viewportSize && host_.viewportSize(width, height) && (width != config_->width || height != config_->height))
    fw::logPrintfError("advtest: 画面解像度(%dx%d)がテスト解像度(%dx%d)と一致していません！ ", width, height, config_->width,
                       config_->height);
  if (isTestSelected()) {
    if (!placeTestData()) {
      leaveTestMode();
      refused_ = quitRequested_ = true;
      if (host_.requestQuit) host_.requestQuit(kCannotStart);
      return;
    }
  } else {
    // Any older backup goes back first. Otherwise copySaveDataAside() would write over it, and the
    // player's data in it would be lost.
    restoreSaveData();
    if (isBuilding() && !copySaveDataAside()) {
      recorder_.reset();
      refused_ = quitRequested_ = true;
      if (host_.requestQuit) host_.requestQuit(kCannotStart);
      return;
    }
  }
  frameCounter_ = 0;
}

// Moves the player's file to the backup name, then copies the test's data into its place. An
// existing backup is never replaced: in that case the file now in place is simply overwritten by
// the test's.
bool AdvTester::placeTestData() {
  const std::string save = saveDataPath();
  if (save.empty()) {
    fw::logPrintfFailure("advtest: there is no save data file to put the test <%s> in", testName_.c_str());
    return false;
  }
  const std::string backup = save + kBackupSuffix;
  if (testfiles::exists(backup)) {
    // Left by a run that was cut short: it holds the player's own save data, which must not go.
    fw::logPrintf("advtest: %s is kept: the player's save data from before an earlier run", backup.c_str());
  } else if (testfiles::exists(save) && !testfiles::moveFile(save, backup)) {
    fw::logPrintfFailure("advtest: %s could not be kept aside: the run does not start", save.c_str());
    return false;
  }
  // Set before the copy, so that restoreSaveData() also undoes a failed one: it moves the backup
  // back or, without a backup, removes what was written.
  placed_ = true;
  if (host_.setDamagedCopySuffix) host_.setDamagedCopySuffix(kDamagedCopySuffix);
  if (!testfiles::copyFile(selected_->path, save)) {
    fw::logPrintfFailure("advtest: the test's save data %s could not be put in place: the run does not start",
                         selected_->path.c_str());
    restoreSaveData();
    return false;
  }
  return true;
}

bool AdvTester::copySaveDataAside() {
  const std::string save = saveDataPath();
  if (save.empty()) {
    fw::logPrintfError("advtest: there is no save data file for the build to play on");
    return false;
  }
  // The build saves into the slots of the player's file: a copy of it waits aside, whole or not at
  // all, until the build has ended.
  if (testfiles::exists(save) && !testfiles::copyFile(save, save + kBackupSuffix)) {
    fw::logPrintfError("advtest: %s could not be copied aside: the build does not start", save.c_str());
    return false;
  }
  // Set even when there was no file to copy: restoreSaveData() then knows that a save file found
  // later came from the build, and removes it.
  copiedAside_ = true;
  return true;
}

// The backup's presence on disk decides first, not the flags, so a later process can restore what
// an earlier one left. With no backup and neither flag set, the save file is not touched.
void AdvTester::restoreSaveData() {
  const std::string save = saveDataPath();
  if (save.empty()) return;
  const std::string backup = save + kBackupSuffix;
  if (testfiles::exists(backup)) {
    if (testfiles::moveFile(backup, save)) fw::logPrintf("advtest: the player's save data is back from %s", backup.c_str());
  } else if (placed_ || copiedAside_) {
    // The player had no save data before the run or build.
    testfiles::removeFile(save);
  }
  if (placed_ && host_.setDamagedCopySuffix) host_.setDamagedCopySuffix(fw::db::SaveContainer::kDamagedCopySuffix);
  // Clearing both makes a second call harmless: the destructor calls this again, and a flag still
  // set with the backup gone would delete the restored file.
  placed_ = copiedAside_ = false;
}

// The first status wins: once a quit is requested, later calls only set the flag again.
void AdvTester::finish(int status) {
  flags_ |= kFinished;
  if (quitRequested_) return;
  quitRequested_ = true;
  if (host_.requestQuit) host_.requestQuit(status);
}

bool AdvTester::onFrame(AdvPlayer* player, int32_t ticks) {
  if (isActive()) {
    if (player != nullptr) {
      // Set again on each frame, so a change made during play does not last.
      player->setAutoMode(true);
      player->setSkipMode(false);
      player->setReadSkipMode(false);
    }
    if (host_.hideDebugText) host_.hideDebugText();
  }
  if (recorder_) {
    recorder_->update(ticks);
    // The recorder stays done, so this is reached on each later frame too; finish() still asks for
    // only one quit.
    if (recorder_->state() == AdvCaptureRecorder::kDone) finish();
  }
  return true;
}

// A scenario shorter than the run ends it here, because no further pictures would come. When
// active with neither a test nor a build, the end of play is left alone.
void AdvTester::endOfPlay() {
  if (!isActive() || isFinished()) return;
  if (isTestSelected()) {
    fw::logPrintf("advtest: the scenario ended after %d of %d pictures", int(frameCounter_), int(totalFrames_));
  } else if (recorder_) {
    fw::logPrintf("advtest: the scenario ended after %d tests of the build", recorder_->recordIndex());
  } else {
    return;
  }
  finish();
}

// The result tells the caller whether the tester has dealt with the failure: false outside a test
// or build, true otherwise, also when the run has already finished.
bool AdvTester::failPlay(const std::string& where) {
  if (!isActive() || (!isTestSelected() && !recorder_)) return false;
  if (isFinished()) return true;
  fw::logPrintfFailure("advtest: the scenario could not be read: %s: the %s ends with status %d", where.c_str(),
                       isTestSelected() ? "run" : "build", kScenarioUnreadable);
  finish(kScenarioUnreadable);
  return true;
}

void AdvTester::captureFrame() {
  if (!isActive() || !isTestSelected() || isFinished()) return;
  // The end is noticed one call after the last picture: with a total of 3, calls one to three
  // write 00000.png to 00002.png and the fourth finishes. A total of 0 finishes at once without a
  // picture.
  if (frameCounter_ >= totalFrames_) return finish();
  char name[24];
  std::snprintf(name, sizeof name, "/%05d.png", int(frameCounter_));
  ++frameCounter_;
  if (host_.saveScreenShot) host_.saveScreenShot(capturesFolder_ + name);
}

}  // namespace brisk::game
