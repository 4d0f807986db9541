#include "brisk/fw/menu/menuapi.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "brisk/fw/db/brisksysteminternalstring.h"
#include "brisk/fw/util/stringutil.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guimenu.h"
#include "gui/widgets/inputtextcomponentnode.h"

namespace brisk::fw::menu {
namespace {

using nutmeg::NmQID;
using SystemStrings = zpk::autogen::BriskSystemStringPack;

constexpr const char* kMenuNames[kMenuKindCount] = {"dialog",      "download", "extract",   "filecheck", "download2",
                                                    "exaccount",   "exacconfirm", "slideshow", "subtitle", "padconfig"};

struct MenuPriority {
  const char* name;
  uint16_t priority;
};
// "filecheck" keeps the priority its layout gives.
constexpr MenuPriority kPriorities[] = {{"dialog", 6},    {"download", 4},  {"extract", 5},  {"download2", 4},
                                        {"exaccount", 6}, {"exacconfirm", 6}, {"slideshow", 1}, {"subtitle", 2},
                                        {"padconfig", 3}};

struct MenuEntry {
  std::atomic<int32_t> inUse{0};
  NmQID name;
  mk::gui::GuiMenu* menu = nullptr;
};

constexpr size_t kMaxRemovedPerUpdate = 16;

struct ModuleState {
  std::unique_ptr<SystemStrings> strings;
  MenuEntry table[kMenuKindCount];
  std::vector<MenuObject*> objects;
  int32_t nextHandle = 1;  // never reset: handles are unique for the process
  float clock = 0.0f;
  int32_t finalizeStep = 0;
  MenuHost* host = nullptr;
};

ModuleState& state() {
  static ModuleState s;
  return s;
}

int add(MenuObject* object) {
  if (object == nullptr) {
    reportAssertion("fw/menu/MenuApi", __LINE__, nullptr, "p != 0");
    return 0;
  }
  object->started = true;
  state().objects.push_back(object);
  return object->handle;
}

MenuObject* make(int32_t kind) { return new (std::nothrow) MenuObject(kind, state().nextHandle++); }

int openDialog(const NmQID* id, const std::string* text, int32_t buttonMode) {
  MenuObject* object = make(kDialogMenu);
  if (object != nullptr) {
    if (id) object->messageId = *id;
    if (text) {
      object->text = *text;
      object->hasText = true;
    }
    object->buttonMode = buttonMode;
  }
  return add(object);
}

MenuObject* openProgress(int32_t kind, ProgressRecord* record, CheckProgressRecord* check, const ProgressLayout& options) {
  MenuObject* object = make(kind);
  if (object != nullptr) {
    object->progress = record;
    object->checkProgress = check;
    object->labelStyle = options.labelStyle;
    object->showBarEdges = options.showBarEdges;
    object->barEdgeSide = options.barEdgeSide;
  }
  return object;
}

}  // namespace

void MenuApi::setHost(MenuHost* host) { state().host = host; }

MenuHost& MenuApi::host() { return state().host ? *state().host : mainFrameMenuHost(); }

int MenuApi::languageIndex() {
  const int language = host().systemLanguage();
  return language >= 7 && language <= 9 ? 2 : language;
}

int MenuApi::initialize() {
  ModuleState& s = state();
  s.strings = std::make_unique<SystemStrings>();
  s.strings->setLanguageProvider(&MenuApi::languageIndex);
  s.strings->load(zpk::autogen::kBriskSystemStringPackName);  // a failed load leaves an empty pack
  for (int i = 0; i < kMenuKindCount; ++i) {
    s.table[i].inUse.store(0, std::memory_order_release);
    s.table[i].name = NmQID(kMenuNames[i]);
    s.table[i].menu = nullptr;
  }
  // Objects a finalise did not end: their menus may be gone with the GUI that loaded them, so they
  // are dropped without touching them (a modal one still gives the input lock back).
  for (MenuObject* object : s.objects) {
    object->menu = nullptr;
    delete object;
  }
  s.objects.clear();
  s.finalizeStep = 0;
  return 1;
}

int MenuApi::finalize() {
  ModuleState& s = state();
  switch (s.finalizeStep) {
    case 0:
      for (MenuObject* object : s.objects) object->closeRequested = true;
      s.finalizeStep = 1;
      return 0;
    case 1:
      update(10.0f);
      if (s.objects.empty()) s.finalizeStep = 2;
      return 0;
    default:
      s.strings.reset();
      s.finalizeStep = 0;
      return 1;
  }
}

float MenuApi::update(float seconds) {
  ModuleState& s = state();
  MenuObject* finished[kMaxRemovedPerUpdate];
  size_t count = 0;
  for (MenuObject* object : s.objects) {
    if (!object->update(seconds)) continue;
    if (count == kMaxRemovedPerUpdate) break;
    finished[count++] = object;
  }
  if (count > 0) {
    auto end = std::remove_if(s.objects.begin(), s.objects.end(), [&](MenuObject* object) {
      return std::find(finished, finished + count, object) != finished + count;
    });
    s.objects.erase(end, s.objects.end());
    for (size_t i = 0; i < count; ++i) delete finished[i];
  }
  s.clock += seconds;
  return s.clock;
}

float MenuApi::clock() { return state().clock; }

const char* MenuApi::menuName(int32_t kind) { return kind >= 0 && kind < kMenuKindCount ? kMenuNames[kind] : ""; }

void MenuApi::registerMenu(mk::gui::GuiMenu* menu) {
  if (menu == nullptr) return;
  for (MenuEntry& entry : state().table) {
    if (entry.name != menu->getId()) continue;
    entry.menu = menu;
    menu->pause();
    return;
  }
}

void MenuApi::applyMenuPriority(mk::gui::GuiMenu* menu) {
  if (menu == nullptr) return;
  for (const MenuPriority& row : kPriorities)
    if (menu->getId() == NmQID(row.name)) menu->setPriority(row.priority);
}

void MenuApi::unregisterMenu(const NmQID& name) {
  for (MenuEntry& entry : state().table)
    if (entry.name == name) entry.menu = nullptr;
}

bool MenuApi::isSystemMenuOpen(const NmQID& id) {
  for (const MenuObject* object : state().objects)
    if (object->menu != nullptr && object->menu->getId() == id) return true;
  return false;
}

bool MenuApi::hasObjects() { return !state().objects.empty(); }

size_t MenuApi::objectCount() { return state().objects.size(); }

mk::gui::GuiMenu* MenuApi::acquireMenu(int32_t kind, bool report) {
  if (kind < 0 || kind >= kMenuKindCount) return nullptr;
  MenuEntry& entry = state().table[kind];
  if (entry.inUse.load(std::memory_order_acquire) != 0) return nullptr;
  if (entry.menu == nullptr) {
    if (report) reportAssertion("fw/menu/MenuApi", __LINE__, nullptr, "menulist[index].menu != 0");
    return nullptr;
  }
  entry.inUse.store(1, std::memory_order_release);
  entry.menu->resume();
  return entry.menu;
}

void MenuApi::releaseMenu(mk::gui::GuiMenu* menu) {
  if (menu == nullptr) return;
  for (MenuEntry& entry : state().table) {
    if (entry.menu != menu) continue;
    menu->pause();
    entry.inUse.store(0, std::memory_order_release);
    return;
  }
}

int MenuApi::openMessageDialog(const NmQID& id) { return openDialog(&id, nullptr, 0); }
int MenuApi::openMessageDialogText(const std::string& text) { return openDialog(nullptr, &text, 0); }
int MenuApi::openConfirmDialog(const NmQID& id) { return openDialog(&id, nullptr, 1); }
int MenuApi::openConfirmDialogText(const std::string& text) { return openDialog(nullptr, &text, 1); }
int MenuApi::openChoiceDialog(const NmQID& id) { return openDialog(&id, nullptr, 3); }

int MenuApi::openChoiceDialogText(const std::string& text, bool backKeyAllowed) {
  MenuObject* object = make(kDialogMenu);
  if (object != nullptr) {
    object->text = text;
    object->hasText = true;
    object->buttonMode = 3;
    object->backKeyAllowed = backKeyAllowed;
  }
  return add(object);
}

int MenuApi::openCodeDialogA(int code) {
  MenuObject* object = make(kDialogMenu);
  if (object != nullptr) {
    object->code = code;
    object->buttonMode = 4;
  }
  return add(object);
}

int MenuApi::openCodeDialogB(int code) {
  MenuObject* object = make(kDialogMenu);
  if (object != nullptr) {
    object->code = code;
    object->buttonMode = 3;
  }
  return add(object);
}

int MenuApi::openInputDialog(const NmQID& id, const std::string& initialText) {
  MenuObject* object = make(kDialogMenu);
  if (object != nullptr) {
    object->messageId = id;
    object->inputText = initialText;
    object->buttonMode = 5;
  }
  return add(object);
}

int MenuApi::openInputDialogText(const std::string& text, const std::string& initialText) {
  MenuObject* object = make(kDialogMenu);
  if (object != nullptr) {
    object->text = text;
    object->hasText = true;
    object->inputText = initialText;
    object->buttonMode = 5;
  }
  return add(object);
}

int MenuApi::openDownloadProgress(ProgressRecord* record, const ProgressLayout& options) {
  return add(openProgress(kDownload2Menu, record, nullptr, options));
}

int MenuApi::openExtractProgress(ProgressRecord* record, const ProgressLayout& options) {
  MenuObject* object = openProgress(kExtractMenu, record, nullptr, options);
  if (object != nullptr) object->labelStyle = 1;
  return add(object);
}

int MenuApi::openFileCheckProgress(CheckProgressRecord* record, const ProgressLayout& options) {
  return add(openProgress(kFileCheckMenu, nullptr, record, options));
}

int MenuApi::openAccountChoice(int linkedServices, bool transferMode) {
  MenuObject* object = make(kExAccountMenu);
  if (object != nullptr) {
    object->accountBits = linkedServices;
    object->transferMode = transferMode;
  }
  return add(object);
}

int MenuApi::openAccountConfirm() { return add(make(kExAcConfirmMenu)); }

int MenuApi::openSlideshow(const std::vector<SlideshowEntry>& entries, float showTime, float fadeTime,
                           int startIndex) {
  MenuObject* object = make(kSlideshowMenu);
  if (object != nullptr) {
    object->slides = entries;
    const int32_t n = int32_t(entries.size());
    object->slideOrder.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) object->slideOrder[size_t(i)] = i;
    if (startIndex < 0) {
      if (n > 0) {
        std::random_device device;
        std::mt19937 generator(device());
        for (int32_t i = 0; i < n; ++i) std::swap(object->slideOrder[size_t(i)], object->slideOrder[generator() % uint32_t(n)]);
      }
    } else {
      object->slideIndex = startIndex < n ? startIndex : 0;
    }
    object->slideShowTime = showTime;
    object->slideFadeTime = fadeTime;
    object->slideshow = true;
  }
  return add(object);
}

int MenuApi::openSubtitle(const std::vector<SubtitleEntry>& entries) {
  MenuObject* object = make(kSubtitleMenu);
  if (object != nullptr) {
    object->subtitles = entries;
    object->subtitleIndex = 0;
  }
  return add(object);
}

int MenuApi::openPadConfig() {
  MenuObject* object = make(kPadConfigMenu);
  if (object != nullptr) object->padStep = 0;
  return add(object);
}

MenuObject* MenuApi::find(int handle) {
  for (MenuObject* object : state().objects)
    if (object->handle == handle) return object;
  return nullptr;
}

int MenuApi::getDialogResult(int handle) {
  if (host().windowless()) return 0;
  const MenuObject* object = find(handle);
  return object ? object->result : -1;
}

std::string MenuApi::getInputText(int handle) {
  if (host().windowless()) return {};
  const MenuObject* object = find(handle);
  if (object == nullptr || object->result != 0 || object->menu == nullptr) return {};
  std::vector<mk::gui::InputTextComponentNode*> inputs;
  object->menu->collect(inputs, NmQID("input"), &mk::gui::GuiObject::asInputTextComponentNode);
  return inputs.empty() ? std::string() : inputs.back()->getText();
}

void MenuApi::closeDialog(int handle) {
  if (MenuObject* object = find(handle)) object->closeRequested = true;
}

void MenuApi::stopSubtitle(int handle) {
  if (MenuObject* object = find(handle)) object->stopSubtitle();
}

std::string MenuApi::systemText(const NmQID& label) {
  const ModuleState& s = state();
  if (s.strings) {
    if (const auto* row = s.strings->findByLabel(label.text)) return row->getJp();
  }
  return label.text;
}

std::string MenuApi::codeText(int code) {
  int n = code;
  if (n >= -10999 && n <= -10001) n += 10000;
  std::string text = "error";
  if (const SystemStrings* strings = state().strings.get()) {
    const auto* row = strings->findByNumber(std::abs(n));
    if (row == nullptr) row = strings->findByLabel("err_default");
    if (row != nullptr) text = row->getJp();
  }
  char number[24];
  std::snprintf(number, sizeof number, "\n(%d)", code);
  return text + number;
}

}  // namespace brisk::fw::menu
