#pragma once

// The menu API: the framework's own dialogs and screens (message, confirm, choice, error-code and
// text-input dialogs, the patch download's progress screens, the account screens, a slideshow, movie
// subtitles and the pad configuration). Each request becomes a MenuObject that borrows one of ten
// system menus of the framework's GUI manager, fills it, animates it in, waits for the player's
// choice, animates it out and hands the result back through an integer handle. Render thread only;
// nothing blocks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/nutmeg/nmqid.h"
#include "gui/widgets/guibuttonbehavior.h"
#include "gui/widgets/guilist.h"

namespace mk::gui {
class GuiManager;
class GuiMenu;
class GuiNode;
}  // namespace mk::gui

namespace brisk::fw::menu {

// The system menus by kind: the position in the menu table.
enum MenuKind : int32_t {
  kDialogMenu = 0,
  kDownloadMenu = 1,
  kExtractMenu = 2,
  kFileCheckMenu = 3,
  kDownload2Menu = 4,
  kExAccountMenu = 5,
  kExAcConfirmMenu = 6,
  kSlideshowMenu = 7,
  kSubtitleMenu = 8,
  kPadConfigMenu = 9,
};
constexpr int kMenuKindCount = 10;

// The dialog flag of the system dialogs (the others belong to the patch screens).
constexpr int32_t kMenuDialogFlag = 1;

// Counters of the download and extract screens, owned and updated by the caller.
struct ProgressRecord {
  int32_t fileCount = 0;
  int32_t fileIndex = 0;
  int32_t totalAmount = 0;
  int32_t doneAmount = 0;
};

// Counters of the file-check screen, owned by the caller.
struct CheckProgressRecord {
  int32_t count = 0;
  int32_t done = 0;
};

struct ProgressLayout {
  uint8_t labelStyle = 0;
  uint8_t showBarEdges = 0;
  int32_t barEdgeSide = 0;  // 1 the bottom edge, else the top one
};

struct SlideshowEntry {
  std::string imagePath;
  std::string title;
  std::string message;
};

struct SubtitleEntry {
  std::string text;
  float time = 0.0f;  // seconds of the clip's audio time
};

// What the menu API needs of the program around it; the main frame's by default.
class MenuHost {
public:
  virtual ~MenuHost() = default;
  // The framework's GUI manager; null while there is none.
  virtual mk::gui::GuiManager* systemGui() = 0;
  // The program runs without GUI: every dialog answers 0 at once.
  virtual bool windowless() = 0;
  // The user's own language index (the system-string pack's language).
  virtual int systemLanguage() = 0;
  virtual void lockInput() = 0;
  virtual void unlockInput() = 0;
  virtual void setDialogFlags(int32_t mask, bool on) = 0;
  // Only this manager takes input and updates (null: every manager again).
  virtual void setOnlyActiveManager(mk::gui::GuiManager* manager) = 0;
  virtual void playSystemSound(int32_t index) = 0;
  // The game pad's button assignment: edit mode, capturing a button for a function (the button, or -1),
  // the button of a function, saving through the database and whether the database still works.
  virtual void beginPadEdit() = 0;
  virtual int32_t capturePadButton(int32_t function) = 0;
  virtual int32_t padButtonOf(int32_t function) = 0;
  virtual void savePadConfig() = 0;
  virtual bool databaseBusy() = 0;
};

// The main frame's answers (no GUI, no pad and nothing to lock while there is no main frame).
MenuHost& mainFrameMenuHost();

// One request of the menu API: the button and list behaviour of its borrowed menu while it shows.
class MenuObject final : public mk::gui::IGuiButtonBehavior, public mk::gui::IGuiListBehavior {
public:
  MenuObject(int32_t kind, int32_t handle) : kind(kind), handle(handle) {}
  ~MenuObject() override;

  // Steps the life cycle; true once finished (the menu given back).
  bool update(float seconds);
  // A button of the menu sent its event name.
  void onButtonEvent(mk::gui::GuiNode* button, const char* eventName);
  void onButtonClicked(mk::gui::GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;

  // The subtitle line at the current openTime, searched from subtitleIndex.
  int32_t findSubtitleEntry() const;
  void updateSubtitle();
  void stopSubtitle();

  mk::gui::GuiMenu* menu = nullptr;
  int32_t selection = -1;
  int32_t result = -1;
  int32_t state = 0;
  bool closeRequested = false;
  float clock = 0.0f;
  float mark = 0.0f;
  float openTime = 0.0f;
  ProgressRecord* progress = nullptr;
  CheckProgressRecord* checkProgress = nullptr;
  int64_t progressTotal = 0;
  nutmeg::NmQID messageId;
  std::string text;
  bool hasText = false;
  int32_t code = 0;
  int32_t buttonMode = 0;
  std::string inputText;
  int32_t kind;
  int32_t handle;
  int32_t padStep = 0;
  int32_t accountBits = 0;
  bool started = false;
  bool transferMode = false;
  bool backKeyAllowed = false;
  bool slideshow = false;
  uint8_t labelStyle = 0;
  uint8_t showBarEdges = 0;
  int32_t barEdgeSide = 0;
  std::vector<SlideshowEntry> slides;
  std::vector<int32_t> slideOrder;
  nutmeg::NmQID slideImageId;
  int32_t slidePhase = 0;
  int32_t slideIndex = 0;
  float slideShowTime = 0.0f;
  float slideFadeTime = 0.0f;
  std::vector<SubtitleEntry> subtitles;
  int32_t subtitleIndex = 0;
  bool modal = false;

private:
  void beginModal();
  void endModal();
  void attachBehaviours(bool on);
  void releaseMenu();
  // What each kind puts into its menu when it opens.
  void layout();
  void layoutMessageDialog();
  void layoutProgress();
  void layoutAccountChoice();
  void layoutAccountButton(int32_t button, int32_t service);
  void layoutAccountConfirm();
  void layoutSubtitle();
  void layoutPadConfig();
  void writePadNumbers();
  // Every frame while no selection is made.
  void updateProgress();
  void stepSlideshow();
  void showSlide();
  bool stepPadConfig();
  // The system sound of the dialog's button mode for the selection (0 none).
  int32_t answerSound() const;

  bool reportedMissingMenu_ = false;
};

// The process-wide module.
class MenuApi {
public:
  // The host the API asks (null: the main frame's).
  static void setHost(MenuHost* host);
  static MenuHost& host();

  // Loads the system-string pack, clears the menu table and the object list; 1.
  static int initialize();
  // Polled until 1: closes every object (10-second steps), then drops the pack.
  static int finalize();
  // Steps every object (at most 16 removed per call); the API clock after adding the step.
  static float update(float seconds);
  static float clock();
  static void registerMenu(mk::gui::GuiMenu* menu);
  static void applyMenuPriority(mk::gui::GuiMenu* menu);
  static void unregisterMenu(const nutmeg::NmQID& name);
  static bool isSystemMenuOpen(const nutmeg::NmQID& id);
  static bool hasObjects();
  static size_t objectCount();

  static int openMessageDialog(const nutmeg::NmQID& id);
  static int openMessageDialogText(const std::string& text);
  static int openConfirmDialog(const nutmeg::NmQID& id);
  static int openConfirmDialogText(const std::string& text);
  static int openChoiceDialog(const nutmeg::NmQID& id);
  static int openChoiceDialogText(const std::string& text, bool backKeyAllowed);
  static int openCodeDialogA(int code);
  static int openCodeDialogB(int code);
  static int openInputDialog(const nutmeg::NmQID& id, const std::string& initialText);
  static int openInputDialogText(const std::string& text, const std::string& initialText);
  static int openDownloadProgress(ProgressRecord* record, const ProgressLayout& options);
  static int openExtractProgress(ProgressRecord* record, const ProgressLayout& options);
  static int openFileCheckProgress(CheckProgressRecord* record, const ProgressLayout& options);
  static int openAccountChoice(int linkedServices, bool transferMode);
  static int openAccountConfirm();
  static int openSlideshow(const std::vector<SlideshowEntry>& entries, float showTime, float fadeTime,
                           int startIndex);
  static int openSubtitle(const std::vector<SubtitleEntry>& entries);
  static int openPadConfig();

  // -1 while showing or animating (or for an unknown handle), then the selection; 0 without GUI.
  static int getDialogResult(int handle);
  // The text of the input dialog's last "input" node once answered with 0.
  static std::string getInputText(int handle);
  static void closeDialog(int handle);
  static void stopSubtitle(int handle);
  // The object of a handle, or null.
  static MenuObject* find(int handle);
  // The label's text in the system-string pack, else the label itself.
  static std::string systemText(const nutmeg::NmQID& label);
  // The text of an error code's dialog: its row's text (or "error") and "(code)" on the next line.
  static std::string codeText(int code);

  // The system-string pack's language: the system language, with 7, 8 and 9 read as 2.
  static int languageIndex();

  // Used by the objects: takes the kind's registered menu when it is free (woken); null otherwise.
  static mk::gui::GuiMenu* acquireMenu(int32_t kind, bool report);
  static void releaseMenu(mk::gui::GuiMenu* menu);
  static const char* menuName(int32_t kind);
};

}  // namespace brisk::fw::menu
