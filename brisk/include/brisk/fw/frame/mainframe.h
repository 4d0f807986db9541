#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace brisk::fw::frame {

// One entry of the resident data file the main frame loads whole at start: a byte range of its
// in-memory copy, valid while the main frame keeps that copy.
struct ResidentEntry {
  const uint8_t* data = nullptr;
  int32_t size = 0;
};

// What the framework services read of the main frame. The application shell implements it; tests
// install a double. Reached through getMainFrame(), which is empty before the main frame is created
// and after it is released.
class IMainFrame {
public:
  virtual ~IMainFrame() = default;

  // The data folder: the full path of the working folder followed by "/data", forward slashes. The
  // root of the framework's root-relative paths ("/root/ssl" lies under it). Lives as long as the
  // main frame.
  virtual const char* getWorkDirectoryCStr() const = 0;
  // The server environment the program runs against ("rel", "stg", "dev"); it names the save file.
  virtual std::string getEnvironmentName() const = 0;
  // The folder of the player's own files (saves), forward slashes.
  virtual std::string getPlayerFolder() const = 0;
  // The current language index: 0 "jp", 1 "us", 2 "en", 3 "fr", 4 "it", 5 "de", 6 "es", 7 "ko",
  // 8 "ch", 9 "ck", 10 "ru".
  virtual int getLanguageIndex() const = 0;
  // The resident entry of that exact name (case-sensitive, whole name), or null. A frame that has
  // loaded no resident data finds nothing.
  virtual const ResidentEntry* findResident(const char* /*name*/) const { return nullptr; }
  // The system dialog state the main frame polls: 0 none, 1 a common dialog is open, 2 a second kind
  // of system dialog is pending. A frame without system dialogs has none.
  virtual int getCommonDialogMode() const { return 0; }
  virtual void setCommonDialogMode(int /*mode*/) {}
  // Closes the open common dialog without calling its result callback.
  virtual void closeCommonDialog() {}
  // Drops the pending dialog and its state.
  virtual void resetCommonDialog() {}
};

std::shared_ptr<IMainFrame> getMainFrame();
// Installs the process-wide main frame (empty to release it).
void setMainFrame(std::shared_ptr<IMainFrame> frame);

// The process-wide working folder, chosen by the program's entry before anything else runs and
// readable while no main frame exists. Any length is kept whole; true when it was taken.
bool setWorkingFolder(std::string_view folder);
std::string workingFolder();

// The debug switch: off at start; the main frame sets it from its configuration. Assertion reports
// are silent while it is off.
bool debugSwitch();
void setDebugSwitch(bool on);

}  // namespace brisk::fw::frame
