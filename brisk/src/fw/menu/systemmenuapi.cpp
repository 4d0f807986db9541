/*
 * Offers the menu module's functions as a service object, so other parts of the program can open
 * dialogs, progress menus and slideshows through its interface. The methods hold no state and
 * forward to the module's static functions, turning string names into ids and status numbers into
 * bool where needed. Opening calls return an integer handle, which the caller passes back to read
 * the result or text and to close the dialog. An answered dialog keeps its menu until it is
 * closed.
 */
#include "brisk/fw/menu/systemmenuapi.h"

#include "brisk/fw/frame/systemsounds.h"
#include "brisk/fw/menu/menuapi.h"

namespace brisk::fw::menu {
namespace {
// The module itself (inside the service, MenuApi names the service's base).
using Api = ::brisk::fw::menu::MenuApi;
}  // namespace

SystemMenuApi::SystemMenuApi() {
  // System sounds take their time from the menu module's clock. The lambda captures nothing, so it
  // does not depend on the life of this object.
  frame::setSystemSoundClock([] { return double(Api::clock()); });
}

bool SystemMenuApi::initialize() { return Api::initialize() != 0; }
bool SystemMenuApi::finalize() { return Api::finalize() != 0; }
void SystemMenuApi::update(float frameTime) { Api::update(frameTime); }

// Registers the menu before applying its priority, so the menu is already known to the module in
// the second step.
void SystemMenuApi::registerLoadedMenu(mk::gui::GuiMenu* menu) {
  Api::registerMenu(menu);
  Api::applyMenuPriority(menu);
}

int SystemMenuApi::openPadConfig() { return Api::openPadConfig(); }
bool SystemMenuApi::hasOpenMenuObject() const { return Api::hasObjects(); }
int SystemMenuApi::openMessageDialog(const nutmeg::NmQID& id) { return Api::openMessageDialog(id); }
int SystemMenuApi::openConfirmDialog(const nutmeg::NmQID& id) { return Api::openConfirmDialog(id); }
int SystemMenuApi::openChoiceDialog(const nutmeg::NmQID& id) { return Api::openChoiceDialog(id); }
int SystemMenuApi::openInputDialog(const nutmeg::NmQID& id, const std::string& text) {
  return Api::openInputDialog(id, text);
}
int SystemMenuApi::openMessageDialogText(const std::string& text) { return Api::openMessageDialogText(text); }
int SystemMenuApi::openConfirmDialogText(const std::string& text) { return Api::openConfirmDialogText(text); }
int SystemMenuApi::openChoiceDialogText(const std::string& text, bool backKeyAllowed) {
  return Api::openChoiceDialogText(text, backKeyAllowed);
}
int SystemMenuApi::openInputDialogText(const std::string& text, const std::string& initialText) {
  return Api::openInputDialogText(text, initialText);
}
// The plain code dialog is the A variant under another name; only openCodeDialogB leads to the
// other one.
int SystemMenuApi::openCodeDialog(int code) { return Api::openCodeDialogA(code); }
int SystemMenuApi::openCodeDialogA(int code) { return Api::openCodeDialogA(code); }
int SystemMenuApi::openCodeDialogB(int code) { return Api::openCodeDialogB(code); }
// The menu object copies the player's selection into its result only after the closing transition,
// so a click does not show here at once.
int SystemMenuApi::getDialogResult(int handle) { return Api::getDialogResult(handle); }
std::string SystemMenuApi::getDialogText(int handle) { return Api::getInputText(handle); }
void SystemMenuApi::closeDialog(int handle) { Api::closeDialog(handle); }
// The record is read again while the menu is open, so the caller has to keep it alive until the
// dialog is closed and gone.
int SystemMenuApi::openDownloadProgress(ProgressRecord* record, const ProgressLayout& options) {
  return Api::openDownloadProgress(record, options);
}
int SystemMenuApi::openExtractProgress(ProgressRecord* record, const ProgressLayout& options) {
  return Api::openExtractProgress(record, options);
}
int SystemMenuApi::openFileCheckProgress(CheckProgressRecord* record, const ProgressLayout& options) {
  return Api::openFileCheckProgress(record, options);
}
int SystemMenuApi::openSlideshow(const std::vector<SlideshowEntry>& entries, float showTime, float fadeTime, int start) {
  return Api::openSlideshow(entries, showTime, fadeTime, start);
}
// The name goes through a C string, so it ends at the first null character.
bool SystemMenuApi::isSystemMenuOpen(const std::string& name) const { return Api::isSystemMenuOpen(nutmeg::NmQID(name.c_str())); }
void SystemMenuApi::unregisterMenu(const std::string& name) { Api::unregisterMenu(nutmeg::NmQID(name.c_str())); }
std::string SystemMenuApi::systemText(const std::string& key) { return Api::systemText(nutmeg::NmQID(key.c_str())); }

}  // namespace brisk::fw::menu
