#include "zu/foundation/crashdump.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/os/crash.h"
#include "platform/os/debug.h"
#include "platform/os/folders.h"
#include "platform/os/system.h"
#include "zu/foundation/log.h"

namespace {

#ifdef ZU_BUILD_STAMP
constexpr const char* kDefaultLabel = ZU_BUILD_STAMP;
#else
constexpr const char* kDefaultLabel = "";
#endif

std::mutex settingsMutex_s;
char label_s[zuCrashDump::kLabelCapacity] = {};
bool labelSet_s = false;
bool installed_s = false;

// What the name needs besides the time, found at installation: the handler then only reads these.
char folder_s[1024] = {};
char program_s[256] = {};
char login_s[128] = {};

void copyText(char* out, size_t size, const std::string& text) {
  std::snprintf(out, size, "%s", text.c_str());
}

// Runs in the signal handler: decides whether to write and where.
bool chooseDumpPath(char* path, size_t size, void*) {
  if (platform::os::debuggerAttached()) return false;
  time_t now = time(nullptr);
  struct tm local{};
  localtime_r(&now, &local);
  return zuCrashDump::formatDumpPath(path, size, folder_s, program_s, label_s, local, login_s);
}

void onReported(const platform::os::CrashReportOutcome& outcome, void*) {
  if (!outcome.written) {
    zuLog(zuLOG_ERROR, "想定外のエラーを検出しましたがダンプファイルは出力できませんでした。");
    return;
  }
  // Where a desktop would show a message box, the text goes to the debugger output.
  char message[1400];
  std::snprintf(message, sizeof message,
                "想定外のエラーを検出\n"
                "下記にクラッシュダンプを保存しました。プログラマへ連絡してください。\n----\n\n%s\n",
                outcome.path);
  platform::os::debuggerOutput(message);
  zuLog(zuLOG_ERROR, "想定外のエラーを検出しダンプファイルを出力しました。");
}

void refreshNameParts() {
  // The desktop when the user has one, else the home folder.
  std::string folder = platform::os::desktopFolder();
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) folder = platform::os::homeFolder();
  copyText(folder_s, sizeof folder_s, folder);

  std::string program = platform::os::programPath();
  size_t slash = program.rfind('/');
  copyText(program_s, sizeof program_s, slash == std::string::npos ? program : program.substr(slash + 1));
  copyText(login_s, sizeof login_s, platform::os::loginName());
  if (!labelSet_s) std::snprintf(label_s, sizeof label_s, "%s", kDefaultLabel);
}

}  // namespace

void zuCrashDump::setLabel(const char* label) {
  std::lock_guard<std::mutex> lock(settingsMutex_s);
  std::snprintf(label_s, sizeof label_s, "%s", label != nullptr ? label : "");
  labelSet_s = true;
}

const char* zuCrashDump::label() {
  std::lock_guard<std::mutex> lock(settingsMutex_s);
  if (!labelSet_s) std::snprintf(label_s, sizeof label_s, "%s", kDefaultLabel);
  return label_s;
}

void zuCrashDump::installFilter() {
  std::lock_guard<std::mutex> lock(settingsMutex_s);
  refreshNameParts();
  if (installed_s) return;
  platform::os::CrashHandlerSettings settings;
  settings.choosePath = chooseDumpPath;
  settings.reported = onReported;
  installed_s = platform::os::installCrashHandler(settings);
  if (!installed_s) zuLogError("<zuCrashDump> the crash handler could not be installed");
}

bool zuCrashDump::isFilterInstalled() {
  std::lock_guard<std::mutex> lock(settingsMutex_s);
  return installed_s;
}

bool zuCrashDump::formatDumpPath(char* out, size_t size, const char* folder, const char* programName,
                                 const char* label, const struct tm& when, const char* login) {
  // Fixed buffers only: the crash handler calls this.
  if (out == nullptr || size == 0) return false;
  size_t used = 0;
  bool fits = true;
  auto put = [&](char c) {
    if (used + 1 < size) {
      out[used++] = c;
    } else {
      fits = false;
    }
  };
  // Copies text up to `end` (or its terminator); a name part has its spaces and slashes made '_'.
  auto putText = [&](const char* text, const char* end = nullptr) {
    for (const char* c = text != nullptr ? text : ""; c != end && *c != '\0'; ++c) put(*c);
  };
  auto putName = [&](const char* text) {
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) put((*c == ' ' || *c == '/') ? '_' : *c);
  };
  putText(folder);
  put('/');
  putText(programName, programName != nullptr ? std::strrchr(programName, '.') : nullptr);
  put('-');
  putName(label);
  char stamp[32];
  if (strftime(stamp, sizeof stamp, "-%Y%m%d_%H%M%S", &when) == 0) fits = false;
  if (fits) putText(stamp);
  put('-');
  putName(login);
  putText(".dmp");
  out[used] = '\0';
  if (!fits) out[0] = '\0';
  return fits;
}
