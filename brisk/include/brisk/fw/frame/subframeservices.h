#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/nutmeg/nmqid.h"

namespace mk::gui {
class GuiMenu;
}

namespace brisk::fw::menu {
struct ProgressRecord;
struct CheckProgressRecord;
struct ProgressLayout;
struct SlideshowEntry;
}  // namespace brisk::fw::menu

namespace brisk::fw::frame {

// The framework's menu API: the system menus and dialogs of the sub-frames. Set up (polled), stepped
// every frame and taken down (polled) by the sub-frame that shows them.
class MenuApi {
public:
  virtual ~MenuApi() = default;
  virtual bool initialize() = 0;  // polled until true
  virtual bool finalize() = 0;    // polled until true: every menu object closed
  virtual void update(float frameTime) = 0;
  // A menu the GUI has just loaded: a system menu is kept (asleep) for the dialogs that use it.
  virtual void registerLoadedMenu(mk::gui::GuiMenu* menu) = 0;
  // Opens the pad configuration screen (it closes itself); its handle, 0 when nothing was opened.
  virtual int openPadConfig() = 0;
  // A dialog or screen is still open, answered or closing.
  virtual bool hasOpenMenuObject() const = 0;

  // Each opens a system dialog and returns its handle; 0 when nothing was opened.
  virtual int openMessageDialog(const nutmeg::NmQID& id) = 0;
  virtual int openConfirmDialog(const nutmeg::NmQID& id) = 0;
  virtual int openChoiceDialog(const nutmeg::NmQID& id) = 0;
  virtual int openInputDialog(const nutmeg::NmQID& id, const std::string& text) = 0;
  virtual int openMessageDialogText(const std::string& text) = 0;
  virtual int openConfirmDialogText(const std::string& text) = 0;
  virtual int openChoiceDialogText(const std::string& text, bool flag) = 0;
  virtual int openInputDialogText(const std::string& text, const std::string& second) = 0;
  virtual int openCodeDialog(int code) = 0;
  virtual int openCodeDialogA(int code) = 0;
  virtual int openCodeDialogB(int code) = 0;
  // -1 while the dialog is open (or unknown), else its result.
  virtual int getDialogResult(int handle) = 0;
  virtual std::string getDialogText(int handle) = 0;
  // Marks the dialog's menu object as closing.
  virtual void closeDialog(int handle) = 0;

  // The patch screens: progress menus and the slideshow (handles as above, 0 when nothing opened).
  virtual int openDownloadProgress(menu::ProgressRecord*, const menu::ProgressLayout&) { return 0; }
  virtual int openExtractProgress(menu::ProgressRecord*, const menu::ProgressLayout&) { return 0; }
  virtual int openFileCheckProgress(menu::CheckProgressRecord*, const menu::ProgressLayout&) { return 0; }
  virtual int openSlideshow(const std::vector<menu::SlideshowEntry>&, float /*showTime*/, float /*fadeTime*/,
                            int /*start*/) {
    return 0;
  }
  // An open menu object holds the menu of that name.
  virtual bool isSystemMenuOpen(const std::string& /*name*/) const { return false; }
  virtual void unregisterMenu(const std::string& /*name*/) {}
  // The system text of a message key; the key itself without one.
  virtual std::string systemText(const std::string& key) { return key; }
};

// The version checker's polled steps, the patch downloader's step and the conductor client's
// connection.
class VersionChecker;
class PatchDownloader;
class MainFrame;

class VersionCheck {
public:
  virtual ~VersionCheck() = default;
  virtual void prepare() = 0;  // once per process
  virtual bool step() = 0;     // polled until true
  virtual void update() = 0;
  // No check running, none suspended, nothing pending.
  virtual bool idle() const = 0;
  virtual bool updateRequired() const = 0;
  virtual void reset() = 0;
  // Hands the checker's responder connection to the conductor client.
  virtual void connectConductor() = 0;
  virtual void updatePatchDownloader(float frameTime) = 0;
  // The main frame hands itself over at construction.
  virtual void attach(MainFrame& /*frame*/) {}
  virtual void onSuspend() {}
  virtual void onResume() {}
  // The checker and downloader behind the steps (null in doubles).
  virtual VersionChecker* checker() { return nullptr; }
  virtual PatchDownloader* downloader() { return nullptr; }
};

}  // namespace brisk::fw::frame
