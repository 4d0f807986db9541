#pragma once

#include "brisk/fw/frame/subframeservices.h"

namespace brisk::fw::menu {

// The sub-frames' menu API service over the process-wide menu API: its system menus, dialogs and
// screens. Making it hands the menu API's clock to the system sounds' repeat guard.
class SystemMenuApi final : public frame::MenuApi {
public:
  SystemMenuApi();
  bool initialize() override;
  bool finalize() override;
  void update(float frameTime) override;
  void registerLoadedMenu(mk::gui::GuiMenu* menu) override;
  int openPadConfig() override;
  bool hasOpenMenuObject() const override;
  int openMessageDialog(const nutmeg::NmQID& id) override;
  int openConfirmDialog(const nutmeg::NmQID& id) override;
  int openChoiceDialog(const nutmeg::NmQID& id) override;
  int openInputDialog(const nutmeg::NmQID& id, const std::string& text) override;
  int openMessageDialogText(const std::string& text) override;
  int openConfirmDialogText(const std::string& text) override;
  int openChoiceDialogText(const std::string& text, bool backKeyAllowed) override;
  int openInputDialogText(const std::string& text, const std::string& initialText) override;
  // Both error-code forms with OK only.
  int openCodeDialog(int code) override;
  int openCodeDialogA(int code) override;
  int openCodeDialogB(int code) override;
  int getDialogResult(int handle) override;
  std::string getDialogText(int handle) override;
  void closeDialog(int handle) override;
  int openDownloadProgress(ProgressRecord* record, const ProgressLayout& options) override;
  int openExtractProgress(ProgressRecord* record, const ProgressLayout& options) override;
  int openFileCheckProgress(CheckProgressRecord* record, const ProgressLayout& options) override;
  int openSlideshow(const std::vector<SlideshowEntry>& entries, float showTime, float fadeTime, int start) override;
  bool isSystemMenuOpen(const std::string& name) const override;
  void unregisterMenu(const std::string& name) override;
  std::string systemText(const std::string& key) override;
};

}  // namespace brisk::fw::menu
