/*
 * Gives the application plain functions over the main frame, the engine instance, the GUI, the
 * configuration and the operating system. Calls that need the main frame look it up each time and
 * fall back to a neutral answer or do nothing while there is none. Start options, the configured
 * language and the application pointer live in atomics here, apart from the main frame, so they
 * can be set before it exists.
 */
#include "brisk/fw/platform/tov/platformapi.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainconfig.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/systemconfig.h"
#include "mkmedia/soundmanager.h"
#include "platform/os/file.h"
#include "platform/os/open_url.h"
#include "platform/os/system.h"
#include "zu/tov/instance.h"

namespace brisk::fw {
namespace {

std::atomic<bool> windowless_s{false};
std::atomic<bool> resolutionHold_s{false};
// Starts at -1, which getConfiguredLanguage answers until setLanguageCode has run.
std::atomic<int> configuredLanguage_s{-1};
// A bare pointer that nothing here deletes: whoever sets it keeps the application alive, or sets
// null before it goes.
std::atomic<game::IApplication*> application_s{nullptr};

constexpr const char* kMainSection = "brisk";

// Callers keep the result in a local, so the frame cannot be destroyed between their null check
// and their last use of it.
std::shared_ptr<frame::MainFrame> mainFrame() { return frame::MainFrame::getInstance(); }

// substr cuts the length to what is there, so a text shorter than the prefix compares unequal and
// does not throw.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// ---- the main frame and the engine ----

void setApplication(game::IApplication* application) { application_s.store(application); }
game::IApplication* getApplication() { return application_s.load(); }

void requestQuit(int status) {
  if (const auto frame = mainFrame()) frame->requestQuit(status);
}

// The frame and the sound manager are handled separately: the sound category is paused or resumed
// even when there is no main frame.
void setPaused(bool paused) {
  if (const auto frame = mainFrame()) frame->setPausedByte(paused);
  if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance()) {
    if (paused)
      sound->pauseOn(mk::sound::kSoundCategory0);
    else
      sound->pauseOff(mk::sound::kSoundCategory0);
  }
}

// The local shared pointer ends with the call, so the returned pointer does not keep the frame
// alive.
IGameEngine* getGameEngine() {
  const auto frame = mainFrame();
  return frame ? frame->gameEngine() : nullptr;
}

bool isDebugStringShown() {
  const auto frame = mainFrame();
  return frame && frame->config().dispDebugString;
}

bool isDebugModeOne() {
  const auto frame = mainFrame();
  return frame && frame->config().dispDebugString && frame->config().dispDebugMode == 1;
}

std::string getVersionLabel() {
  const auto frame = mainFrame();
  return frame ? frame->versionLabel() : std::string();
}

int getMemoryLevel() {
  const auto frame = mainFrame();
  return frame ? frame->memoryLevel() : 0;
}

bool isTextureLow() {
  const auto frame = mainFrame();
  return frame && frame->lowTexture();
}

tovInstanceData* getEngineInstance() { return tovwrap::instance(); }

zvkInstanceData* getDrawHandle() {
  tovInstanceData* instance = tovwrap::instance();
  return instance ? tovGetDrawHandle(instance) : nullptr;
}

bool getPlatformOption() { return false; }

// The three arguments are ignored. The low texture mode is handed over once, at creation, so a
// later change in the frame does not reach the manager from here.
mk::gui::GuiManager* createGuiManager(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {
  const auto frame = mainFrame();
  if (!frame || !frame->gui()) return nullptr;
  mk::gui::GuiManager* manager = frame->gui()->createManager();
  if (manager) manager->setTextureLowMode(frame->lowTexture() ? 1 : 0);
  return manager;
}

// destroyManager gets the address of this parameter, so the caller's own pointer stays as it was
// and must not be used afterwards.
void destroyGuiManager(mk::gui::GuiManager* manager) {
  const auto frame = mainFrame();
  if (manager && frame && frame->gui()) frame->gui()->destroyManager(&manager);
}

void pushMousePosition() {
  if (io::hid::HidSys* hid = io::hid::HidSys::instance()) hid->pushMousePosition();
}

// ---- the shell ----

int shellOpen(const char* target) {
  // A null target becomes an empty string, since building a std::string from null is undefined.
  const std::string url = target ? target : "";
  switch (platform::os::openUrl(url)) {
    case platform::os::OpenUrlResult::Opened:
      return kShellOpened;
    case platform::os::OpenUrlResult::Refused:
      // The target itself stays out of the log: it may carry what the user would not want kept.
      logPrintfWarn("shellOpen: refused a target that is not an http or https address\n");
      return kShellNoAssociation;
    // Leaves the switch for the shared ending below, which logs the failure and answers
    // kShellFileNotFound.
    case platform::os::OpenUrlResult::Failed:
      break;
  }
  logPrintfWarn("shellOpen: no browser could be started\n");
  return kShellFileNotFound;
}

// ---- "brisk.config" ----

std::string getConfigPath() { return util::SystemConfig::main().getPath(); }

// Loads the tree if there is none yet, so repeated calls keep the values already read;
// reloadConfig is the way to read them again.
bool loadConfig() {
  util::SystemConfig& config = util::SystemConfig::main();
  if (!config.hasTree()) config.loadTree();
  return config.hasTree();
}

bool reloadConfig() {
  util::SystemConfig& config = util::SystemConfig::main();
  // The old tree goes before the new one is read, so a failed load does not fall back to the
  // earlier values.
  config.releaseTree();
  return config.loadTree();
}

// A key that is present with an empty value counts as missing, because the test is on the text.
bool hasConfigValue(const char* key) {
  const util::SystemConfig& config = util::SystemConfig::main();
  return config.hasTree() && key && *key && !config.getString(kMainSection, key).empty();
}

std::string getConfigString(const char* key) {
  return key ? util::SystemConfig::main().getString(kMainSection, key) : std::string();
}

std::string getConfigStringOr(const char* key, const std::string& fallback) {
  return key ? util::SystemConfig::main().getStringOr(kMainSection, key, fallback) : fallback;
}

void setAppConfigSection(const std::string& name) { util::SystemConfig::main().setAppConfigSection(name); }

// The fallback also answers while no application section has been named through
// setAppConfigSection.
std::string getAppConfigStringOr(const char* key, const std::string& fallback) {
  const util::SystemConfig& config = util::SystemConfig::main();
  if (!key || config.appConfigSection().empty()) return fallback;
  return config.getStringOr(config.appConfigSection().c_str(), key, fallback);
}

// ---- start options, language and the machine ----

void setWindowlessMode(bool on) { windowless_s.store(on); }
bool isWindowlessMode() { return windowless_s.load(); }

int getScreenOrientation() { return 0; }

void setResolutionHold(bool hold) { resolutionHold_s.store(hold); }
bool isResolutionHold() { return resolutionHold_s.load(); }

int setLanguageCode(std::string_view text) {
  const int index = frame::languageIndexFromCode(std::string(text));
  // The index is stored before it is judged, so an unknown code replaces an earlier good language
  // with a negative one. The return value is a status, 0 or -1, and not the index.
  configuredLanguage_s.store(index);
  return index < 0 ? -1 : 0;
}

int getConfiguredLanguage() { return configuredLanguage_s.load(); }

int getLanguage() {
  const auto frame = frame::getMainFrame();
  return frame ? frame->getLanguageIndex() : -1;
}

// "en_US.UTF-8" is cut to "en" and gives 1; "zh_CN" and "zh_TW" both give 8. The comparison is
// case-sensitive, and a text without a separator is compared whole, so "C" gives -1.
int userLanguageFromLocale(std::string_view locale) {
  // "ll_CC.charset@modifier": the language is the letters before '_', '.' or '@'.
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  static constexpr struct {
    const char* code;
    int index;
  } kLanguages[] = {{"ja", 0}, {"en", 1}, {"fr", 3}, {"it", 4}, {"de", 5},
                    {"es", 6}, {"ko", 7}, {"zh", 8}, {"ru", 10}};
  for (const auto& entry : kLanguages)
    if (language == entry.code) return entry.index;
  return -1;
}

int getUserLanguage() {
  // The first variable that is not empty decides, even if its language is not in the table:
  // LC_ALL=C with LANG=ja_JP.UTF-8 gives -1.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return userLanguageFromLocale(value);
  }
  return -1;
}

bool getFreeDiskSpace(uint64_t& out) {
  std::string folder = frame::workingFolder();
  // Without a work folder the current directory is measured, and "." stands in if that is empty
  // too.
  if (folder.empty()) folder = platform::os::currentDirectory();
  const std::optional<uint64_t> free = platform::os::freeDiskSpace(folder.empty() ? "." : folder);
  // On failure out is set to 0, so the return value is what tells a full disk from a failed query.
  out = free.value_or(0);
  return free.has_value();
}

const char* cpuArchitectureName(std::string_view machine) {
  if (machine == "x86_64" || machine == "amd64") return "PROCESSOR_ARCHITECTURE_AMD64";
  // Takes i386 to i686: the second character is not checked.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "PROCESSOR_ARCHITECTURE_INTEL";
  // The 64-bit aarch64 gets the same name as the 32-bit arm family, so the name alone does not
  // tell the width.
  if (startsWith(machine, "arm") || machine == "aarch64") return "PROCESSOR_ARCHITECTURE_ARM";
  if (machine == "ia64") return "PROCESSOR_ARCHITECTURE_IA64";
  if (startsWith(machine, "mips")) return "PROCESSOR_ARCHITECTURE_MIPS";
  if (startsWith(machine, "ppc") || startsWith(machine, "powerpc")) return "PROCESSOR_ARCHITECTURE_PPC";
  if (machine == "alpha") return "PROCESSOR_ARCHITECTURE_ALPHA";
  if (startsWith(machine, "sh")) return "PROCESSOR_ARCHITECTURE_SHX";
  return "Unknown";
}

void getDeviceInfo(DeviceInfo& info, const std::string& dmiFolder) {
  // Clears what an earlier call left, so no old field survives in the result.
  info = DeviceInfo{};
  info.platform = "Linux";
  info.machineId = "-";

  int major = 0, minor = 0;
  if (platform::os::kernelVersion(major, minor)) {
    char os[48];
    std::snprintf(os, sizeof os, "Linux %d.%d", major, minor);
    info.osName = os;
  } else {
    info.osName = "Linux";
  }
  const std::string machine = platform::os::machineArchitecture();
  const bool x86 = machine == "x86_64" || machine == "amd64" ||
                   (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86");
  // The width is that of this program's pointers, not of the machine: a 32-bit build on x86_64
  // reports "x86(32bit)".
  info.osArchitecture = (x86 ? std::string("x86") : machine) + (sizeof(void*) == 8 ? "(64bit)" : "(32bit)");
  info.cpuName = cpuArchitectureName(machine);
  // The division drops the remainder: 8000000000 bytes become "7629MB".
  info.memorySize = std::to_string(platform::os::totalMemoryBytes() / (1024ull * 1024ull)) + "MB";
  info.machineVendor = platform::os::firmwareText("sys_vendor", dmiFolder);
  info.machineModel = platform::os::firmwareText("product_name", dmiFolder);
  info.machineName = platform::os::firmwareText("product_family", dmiFolder);
}

void printDeviceInfo(const DeviceInfo& info) {
  logPrintf("platform = %s\n", info.platform.c_str());
  logPrintf("machineId = %s\n", info.machineId.c_str());
  logPrintf("machineVendor = %s\n", info.machineVendor.c_str());
  logPrintf("machineName = %s\n", info.machineName.c_str());
  logPrintf("machineModel = %s\n", info.machineModel.c_str());
  logPrintf("osName = %s\n", info.osName.c_str());
  logPrintf("osArchitecture = %s\n", info.osArchitecture.c_str());
  logPrintf("cpuName = %s\n", info.cpuName.c_str());
  logPrintf("memorySize = %s\n", info.memorySize.c_str());
}

// ---- values and texts ----

float floatFromText(const std::string& text) {
  std::istringstream stream(text);
  float value = 0.0f;
  // A failed read can leave another value behind, such as the largest float after an overflow, so
  // 0 is returned explicitly.
  if (!(stream >> value)) return 0.0f;
  return value;
}

// "%f" keeps six decimals, so 0.5 becomes "0.500000" and 0.0000001 becomes "0.000000".
std::string floatToText(float value) {
  char text[64];  // the largest float takes 47 bytes with "%f"
  const int length = std::snprintf(text, sizeof text, "%f", double(value));
  return std::string(text, size_t(length > 0 ? length : 0));
}

// Measures without writing. The ending zero is not counted, so "%d" with 123 gives 3 and a buffer
// for it needs 4 bytes. A null format or a formatting error gives a negative result.
int formattedLength(const char* format, ...) {
  if (!format) return -1;
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  return length;
}

}  // namespace brisk::fw
