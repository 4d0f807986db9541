#include "brisk/fw/platform/tov/platformapi.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainconfig.h"
#include "brisk/fw/frame/mainframe.h"

namespace brisk::fw {
namespace {

std::atomic<bool> windowless_s{false};
std::atomic<bool> resolutionHold_s{false};
std::atomic<int> configuredLanguage_s{-1};

// The first line of a firmware table file, at most 256 bytes.
std::string readDmiText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string text(256, '\0');
  file.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(file.gcount()));
  const size_t end = text.find_first_of("\n\0", 0, 2);
  if (end != std::string::npos) text.resize(end);
  return text;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

void setWindowlessMode(bool on) { windowless_s.store(on); }
bool isWindowlessMode() { return windowless_s.load(); }

int getScreenOrientation() { return 0; }

void setResolutionHold(bool hold) { resolutionHold_s.store(hold); }
bool isResolutionHold() { return resolutionHold_s.load(); }

int setLanguageCode(std::string_view text) {
  const int index = frame::languageIndexFromCode(std::string(text));
  configuredLanguage_s.store(index);
  return index < 0 ? -1 : 0;
}

int getConfiguredLanguage() { return configuredLanguage_s.load(); }

int getLanguage() {
  const auto frame = frame::getMainFrame();
  return frame ? frame->getLanguageIndex() : -1;
}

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
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return userLanguageFromLocale(value);
  }
  return -1;
}

const char* cpuArchitectureName(std::string_view machine) {
  if (machine == "x86_64" || machine == "amd64") return "PROCESSOR_ARCHITECTURE_AMD64";
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "PROCESSOR_ARCHITECTURE_INTEL";
  if (startsWith(machine, "arm") || machine == "aarch64") return "PROCESSOR_ARCHITECTURE_ARM";
  if (machine == "ia64") return "PROCESSOR_ARCHITECTURE_IA64";
  if (startsWith(machine, "mips")) return "PROCESSOR_ARCHITECTURE_MIPS";
  if (startsWith(machine, "ppc") || startsWith(machine, "powerpc")) return "PROCESSOR_ARCHITECTURE_PPC";
  if (machine == "alpha") return "PROCESSOR_ARCHITECTURE_ALPHA";
  if (startsWith(machine, "sh")) return "PROCESSOR_ARCHITECTURE_SHX";
  return "Unknown";
}

void getDeviceInfo(DeviceInfo& info, const std::string& dmiFolder) {
  info = DeviceInfo{};
  info.platform = "Linux";
  info.machineId = "-";

  utsname names{};
  std::string machine;
  if (uname(&names) == 0) {
    int major = 0, minor = 0;
    std::sscanf(names.release, "%d.%d", &major, &minor);
    char os[48];
    std::snprintf(os, sizeof os, "Linux %d.%d", major, minor);
    info.osName = os;
    machine = names.machine;
  } else {
    info.osName = "Linux";
  }
  const bool x86 = machine == "x86_64" || machine == "amd64" ||
                   (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86");
  info.osArchitecture = (x86 ? std::string("x86") : machine) + (sizeof(void*) == 8 ? "(64bit)" : "(32bit)");
  info.cpuName = cpuArchitectureName(machine);

  struct sysinfo memory{};
  unsigned long long mib = 0;
  if (sysinfo(&memory) == 0)
    mib = (static_cast<unsigned long long>(memory.totalram) * memory.mem_unit) / (1024ull * 1024ull);
  info.memorySize = std::to_string(mib) + "MB";

  info.machineVendor = readDmiText(dmiFolder + "/sys_vendor");
  info.machineModel = readDmiText(dmiFolder + "/product_name");
  info.machineName = readDmiText(dmiFolder + "/product_family");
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

}  // namespace brisk::fw
