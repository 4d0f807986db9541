#pragma once

#include <string>
#include <string_view>

namespace brisk::fw {

// Windowless start: no window is shown and the main frame sets up no GUI, pads or engine drawing.
// Set before start-up, read once by it.
void setWindowlessMode(bool on);
bool isWindowlessMode();

// The screen orientation setting: 0 free, 1 landscape, 2 portrait. A desktop window is free.
int getScreenOrientation();

// While held, resolution changes reaching the main frame are kept and applied when released.
void setResolutionHold(bool hold);
bool isResolutionHold();

// The configured language: the first of "jp", "us", "en", "fr", "it", "de", "es", "ko", "ch", "ck",
// "ru" the text starts with (index 0-10); 0 when one matched, else -1 and the index is -1.
int setLanguageCode(std::string_view text);
int getConfiguredLanguage();
// The language in use, chosen by the main frame; -1 without one.
int getLanguage();
// The user's language from the locale (LC_ALL, LC_MESSAGES, LANG, the first one set): Japanese 0,
// English 1, French 3, Italian 4, German 5, Spanish 6, Korean 7, Chinese 8, Russian 10, else -1.
int getUserLanguage();
int userLanguageFromLocale(std::string_view locale);

// Facts about the machine, as texts.
struct DeviceInfo {
  std::string platform;
  std::string machineId;
  std::string machineVendor;
  std::string machineName;
  std::string machineModel;
  std::string osName;
  std::string osArchitecture;
  std::string cpuName;
  std::string memorySize;  // whole MiB followed by "MB"
};

// Fills the record from the kernel and the firmware tables (`dmiFolder` holds sys_vendor,
// product_name and product_family; a missing one leaves its text empty).
void getDeviceInfo(DeviceInfo& info, const std::string& dmiFolder = "/sys/class/dmi/id");
// Nine lines at debug level.
void printDeviceInfo(const DeviceInfo& info);
// The processor architecture's name for a machine text of the kernel ("x86_64" and the rest).
const char* cpuArchitectureName(std::string_view machine);

}  // namespace brisk::fw
