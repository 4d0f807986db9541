#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brisk/fw/frame/framecallbacks.h"

struct tovInstanceData;
struct zvkInstanceData;

namespace brisk::game {
class IApplication;
}
namespace mk::gui {
class GuiManager;
}
namespace brisk::fw::db {
struct ThumbnailInfo;
}

// The flat functions through which the game, the GUI and the framework's sub-frames reach the main
// frame, the engine, the window, the shell, the save database, "brisk.config" and facts about the
// machine. Those that read the main frame answer a neutral value (false, 0, empty, null) while no
// main frame exists. Unless said otherwise they run on the render thread.
namespace brisk::fw {

class IGameEngine;

// ---- the main frame and the engine ----

// The game's application object, set once by the game's start-up.
void setApplication(game::IApplication* application);
game::IApplication* getApplication();
// The main frame's pause flag; the sound library's category 0 (every sound) pauses and resumes
// with it.
void setPaused(bool paused);
// The main frame's quit request, after which the program ends with `status` (nothing without a main
// frame). The frame finishes through its own steps; nothing ends the process at once.
void requestQuit(int status);
IGameEngine* getGameEngine();
// The configuration's "disp_debug_string"; and that with "disp_debug_mode" 1.
bool isDebugStringShown();
bool isDebugModeOne();
std::string getVersionLabel();
// 0, 1 or 2 (less memory gives a higher level).
int getMemoryLevel();
// The GUI's low-texture switch.
bool isTextureLow();
tovInstanceData* getEngineInstance();
zvkInstanceData* getDrawHandle();
// No platform option exists on this platform: always false.
bool getPlatformOption();
// A GUI manager made by the GUI system (the three settings are the caller's own; the GUI takes
// none), its low-texture switch following isTextureLow; null while no GUI system is set up.
// destroyGuiManager hands one back.
mk::gui::GuiManager* createGuiManager(int32_t a, int32_t b, int32_t c);
void destroyGuiManager(mk::gui::GuiManager* manager);
// Queues a pointer-position event at the last known position (the HID queue, any thread).
void pushMousePosition();

// ---- the shell ----

// Opens a web page in the desktop's browser. Only http and https addresses are handed over; other
// targets are logged and refused. The result reads like the desktop shell's: above 32 when the
// page was handed over, kShellNoAssociation for a refused target, kShellFileNotFound when no
// browser could be started.
constexpr int kShellFileNotFound = 2;
constexpr int kShellNoAssociation = 31;
constexpr int kShellOpened = 42;
int shellOpen(const char* target);

// ---- callback lists of the main frame ----
// Registering returns the entry's id (the main frame's counter plus one; after the largest value the
// next id is 1; 0 while no main frame exists). `order` sorts the list (0 or below run before the
// sub-frames, above 0 after them); `runInPause` keeps the entry running while the frame is paused.
// Removing erases every entry of that list with the id.

int64_t registerTouchesBeganCallback(int32_t order, bool runInPause, frame::TouchesCallback fn);
void removeTouchesBeganCallback(int64_t id);
int64_t registerTouchesEndedCallback(int32_t order, bool runInPause, frame::TouchesCallback fn);
void removeTouchesEndedCallback(int64_t id);
int64_t registerTouchesCancelledCallback(int32_t order, bool runInPause, frame::TouchesCallback fn);
void removeTouchesCancelledCallback(int64_t id);
int64_t registerTouchesMovedCallback(int32_t order, bool runInPause, frame::TouchesCallback fn);
void removeTouchesMovedCallback(int64_t id);
int64_t registerMouseMoveCallback(int32_t order, bool runInPause, frame::MouseMoveCallback fn);
void removeMouseMoveCallback(int64_t id);
int64_t registerMouseWheelCallback(int32_t order, bool runInPause, frame::WheelCallback fn);
void removeMouseWheelCallback(int64_t id);
int64_t registerMouseEnterCallback(int32_t order, bool runInPause, frame::PointerCallback fn);
void removeMouseEnterCallback(int64_t id);
int64_t registerMouseLeaveCallback(int32_t order, bool runInPause, frame::PointerCallback fn);
void removeMouseLeaveCallback(int64_t id);
int64_t registerKeyDownCallback(int32_t order, bool runInPause, frame::KeyCallback fn);
void removeKeyDownCallback(int64_t id);
int64_t registerKeyUpCallback(int32_t order, bool runInPause, frame::KeyCallback fn);
void removeKeyUpCallback(int64_t id);
int64_t registerCharCallback(int32_t order, bool runInPause, frame::CharCallback fn);
void removeCharCallback(int64_t id);
// Runs after "brisk.config" was reloaded (debug key), also while paused.
int64_t registerConfigReloadCallback(int32_t order, frame::NotifyCallback fn);
void removeConfigReloadCallback(int64_t id);

// ---- system data: the save database, named values in the game's area ----
// Each request returns its number in the database, or -1 when it was not queued (no database, or
// its queue is full).

int systemDataLoad(int n);
int systemDataSave(int n);
int systemDataSaveWithThumbnail(int n, const db::ThumbnailInfo& thumbnail);
bool systemDataIsBusy();
void systemDataSetInteger(const std::string& name, int64_t value);
int64_t systemDataGetInteger(const std::string& name, int64_t defaultValue);
void systemDataSetString(const std::string& name, const std::string& text);
// Leaves `out` alone when the name holds no text.
void systemDataGetString(const std::string& name, std::string& out);
// The thumbnail list is read anew (2) or dropped (3).
int systemDataRequest2();
int systemDataRequest3();
int systemDataLoadThumbnail(int slot);
int systemDataFreeThumbnail(int slot);  // below 0: every slot
// The save-slot records; read only while the database is not busy.
std::vector<const db::ThumbnailInfo*> systemDataGetSlots();
std::string systemDataGetUserFilePath();

// ---- "brisk.config" (section "brisk", and the application's own section) ----

std::string getConfigPath();
// Parses the file when no parsed tree is held; true when one is held afterwards.
bool loadConfig();
// Drops the parsed tree and parses the file again.
bool reloadConfig();
// The key has a non-empty text in section "brisk".
bool hasConfigValue(const char* key);
std::string getConfigString(const char* key);
std::string getConfigStringOr(const char* key, const std::string& fallback);
void setAppConfigSection(const std::string& name);
std::string getAppConfigStringOr(const char* key, const std::string& fallback);

// ---- start options, language and the machine ----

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
// Bytes the user may still write on the file system of the working folder; false (out 0) when it
// cannot be asked.
bool getFreeDiskSpace(uint64_t& out);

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

// ---- values and texts ----

// A number read from the start of the text as a stream would read it; 0 for an empty or unreadable
// text.
float floatFromText(const std::string& text);
// "%f" of the value.
std::string floatToText(float value);
// The length the formatted text would have; -1 for a bad format.
int formattedLength(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace brisk::fw
