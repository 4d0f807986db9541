/*
 * Works out where the program lives and which folder it works in, keeps that choice for the
 * process, and holds a page to open at exit. setupDirectories builds a ProgramFolders record with
 * chooseProgramFolders and passes it to useProgramFolders, which sets the file roots and the
 * working folder and then stores the record. The getters and getDeployText read that record, so
 * they mean something only after a successful setup. The exit page is separate state under its own
 * mutex.
 */
#include "brisk/fw/platform/tov/programfolders.h"

#include <mutex>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/fileutil.h"
#include "platform/os/folders.h"
#include "platform/os/open_url.h"

namespace brisk::fw {
namespace {

constexpr size_t kDeployTextLimit = 255;
constexpr int kFolderMode = 0700;

ProgramFolders& folders() {
  static ProgramFolders value;
  return value;
}

std::mutex& exitPageMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& exitPage() {
  static std::string page;
  return page;
}

// "jp.pvto.qel03" -> "pvto/qel03"; an identifier without a '.' is used whole.
std::string identifierFolders(const std::string& identifier) {
  // For "a.b" there is no earlier dot, so start is 0 and the result is "a/b". The last == 0 test
  // keeps last - 1 from wrapping when the identifier begins with its only dot.
  const size_t last = identifier.rfind('.');
  if (last == std::string::npos) return identifier;
  const size_t before = identifier.rfind('.', last == 0 ? 0 : last - 1);
  const size_t start = before == std::string::npos || before >= last ? 0 : before + 1;
  return identifier.substr(start, last - start) + "/" + identifier.substr(last + 1);
}

}  // namespace

ProgramFolders chooseProgramFolders(const std::string& programDirectory, const std::string& identifier,
                                    const std::string& localDataFolder) {
  ProgramFolders result;
  result.programDirectory = programDirectory;
  while (result.programDirectory.size() > 1 && result.programDirectory.back() == '/') result.programDirectory.pop_back();
  // The licence file decides the layout: without it the program directory is also the work
  // directory, with it the work goes to a folder under the local data folder, created here.
  result.licenceText = util::FileUtil::exists((result.programDirectory + "/LICENSE.txt").c_str());
  if (!result.licenceText) {
    result.workDirectory = result.programDirectory;
    return result;
  }
  result.workDirectory = localDataFolder + "/" + identifierFolders(identifier) + "/";
  util::FileUtil::makeDirectories(result.workDirectory.c_str(), kFolderMode);
  return result;
}

bool setupDirectories(const std::string& identifier) {
  const std::string program = platform::os::programFolder();
  if (program.empty()) return false;
  return useProgramFolders(chooseProgramFolders(program, identifier, platform::os::dataHomeFolder()));
}

// Returns false before the record is stored, so programFolders() keeps its earlier value when the
// work directory is missing or can't be entered.
bool useProgramFolders(ProgramFolders chosen) {
  util::FileUtil::setProgramRoot(chosen.programDirectory.c_str());
  if (chosen.licenceText) {
    if (!util::FileUtil::isDirectory(chosen.workDirectory.c_str())) return false;
    util::FileUtil::setUserRoot(chosen.workDirectory.c_str());
  }
  std::string working = chosen.workDirectory;
  // A lone "/" is kept, since stripping it would leave an empty path.
  if (working.size() > 1 && working.back() == '/') working.pop_back();
  if (!frame::setWorkingFolder(working)) return false;
  folders() = std::move(chosen);
  return true;
}

const ProgramFolders& programFolders() { return folders(); }
std::string getProgramDirectory() { return folders().programDirectory; }

// Takes at most the first 255 bytes of dep.dat. The buffer gets no terminator, so the string is
// built from the count read; a missing or empty file gives an empty string.
std::string readDeployText(const std::string& programDirectory) {
  char text[kDeployTextLimit];
  const int64_t read =
      util::FileUtil::readAt((programDirectory + "/dep.dat").c_str(), 0, text, int64_t(kDeployTextLimit));
  if (read <= 0) return {};
  return std::string(text, size_t(read));
}

// The first call reads the file and fixes the text for the whole process, so the folders must be
// in use before it.
const std::string& getDeployText() {
  static const std::string text = readDeployText(folders().programDirectory);
  return text;
}

void setExitPage(const std::string& url) {
  std::lock_guard<std::mutex> lock(exitPageMutex());
  exitPage() = url;
}

std::string pendingExitPage() {
  std::lock_guard<std::mutex> lock(exitPageMutex());
  return exitPage();
}

void openExitPage() {
  std::string url;
  {
    std::lock_guard<std::mutex> lock(exitPageMutex());
    // Swapping empties the stored page, so a second call opens nothing, and the lock is released
    // before openUrl runs.
    url.swap(exitPage());
  }
  if (url.empty()) return;
  switch (platform::os::openUrl(url)) {
    case platform::os::OpenUrlResult::Opened:
      break;
    case platform::os::OpenUrlResult::Refused:
      logPrintfWarn("exit page <%s> is no web address; not opened", url.c_str());
      break;
    case platform::os::OpenUrlResult::Failed:
      logPrintfWarn("exit page <%s> could not be opened", url.c_str());
      break;
  }
}

}  // namespace brisk::fw
