// What each kind of menu object writes into its menu and how it answers the player.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brisk/fw/menu/menuapi.h"
#include "brisk/fw/util/stringutil.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nodes/textnode.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/inputtextcomponentnode.h"

namespace brisk::fw::menu {
namespace {

using mk::gui::GuiMenu;
using mk::gui::GuiObject;
using nutmeg::NmQID;

// These are the windows layoutMessageDialog switches. A name returned by windowOf has to be listed
// here too, because a window outside the list keeps whatever visibility it had.
constexpr const char* kWindowNodes[] = {"window_0", "window_1", "window_2", "window_3",
                                        "window_4", "window_6", "window_7"};

// The window of the "dialog" menu a button mode shows.
const char* windowOf(int32_t buttonMode) {
  // A mode without a window gives null, and layoutMessageDialog then hides every listed window.
  switch (buttonMode) {
    case 0: return "window_2";
    case 1: return "window_0";
    case 3: return "window_3";
    case 4: return "window_4";
    case 5: return "window_6";
    default: return nullptr;
  }
}

constexpr const char* kPadLabels[14] = {"□ , Ｘ",        "× , Ａ",          "○ , Ｂ",       "△ , Ｙ",
                                        "Ｌ１ , ＬＢ",    "Ｒ１ , ＲＢ",      "Ｌ２ , ＬＴ",   "Ｒ２ , ＲＴ",
                                        "SELECT , back", "START , start",   "Ｌ３ , LStick", "Ｒ３ , RStick",
                                        "ＰＳ , ＸＢｏｘ", "ＰＡＤ"};
// Functions 0 to 13 are the rows of the pad menu and the index into kPadLabels; selections 14 and
// 15 are its OK and Cancel, so a change here has to move those as well.
constexpr int32_t kPadFunctions = 14;

std::string format(const char* pattern, int value) {
  // The patterns used here give a short name or number; snprintf would cut a longer result at 31
  // characters instead of overrunning the buffer.
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

NmQID idOf(const std::string& name) { return NmQID(name.c_str()); }

// The member function pointer picks the node type and with it the element type of the result:
// passing &GuiObject::asTextNode yields text nodes. A null menu yields an empty list, so the
// helpers built on this do nothing.
template <typename T>
std::vector<T*> nodes(GuiMenu* menu, const NmQID& name, T* (GuiObject::*cast)()) {
  std::vector<T*> out;
  if (menu != nullptr) menu->collect(out, name, cast);
  return out;
}

void setTexts(GuiMenu* menu, const NmQID& name, const std::string& text) {
  for (mk::gui::TextNode* node : nodes(menu, name, &GuiObject::asTextNode)) node->setText(text.c_str());
}

void setTextColour(GuiMenu* menu, const NmQID& name, int r, int g, int b) {
  for (mk::gui::TextNode* node : nodes(menu, name, &GuiObject::asTextNode))
    node->setTextColor(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
}

void setNumbers(GuiMenu* menu, const NmQID& name, const std::string& text) {
  for (mk::gui::NumericalNode* node : nodes(menu, name, &GuiObject::asNumericalNode)) node->setNumber(text.c_str());
}

void setGauges(GuiMenu* menu, const NmQID& name, float maximum, float value) {
  for (mk::gui::GaugeComponentNode* node : nodes(menu, name, &GuiObject::asGaugeComponentNode)) {
    node->setRange(0.0f, maximum);
    node->setValue(value);
  }
}

// The event has to read select_N with N from 0 to 31, since onButtonEvent turns only such names
// into a selection.
void setButtonEvents(GuiMenu* menu, const NmQID& name, const std::string& event) {
  for (mk::gui::ButtonComponentNode* node : nodes(menu, name, &GuiObject::asButtonComponentNode))
    node->setActionParam(idOf(event));
}

void playLabel(GuiMenu* menu, const NmQID& name, const NmQID& label) {
  std::vector<mk::gui::IGuiNode*> found;
  if (menu != nullptr) menu->collectNodes(found, name);
  for (mk::gui::IGuiNode* node : found) node->playLabel(label);
}

void showNodes(GuiMenu* menu, const NmQID& name, bool show) {
  if (menu != nullptr) menu->setNodesVisible(show, name);
}

// Every text node that names a caption (its bind id) shows that system string: the dialog's
// buttons carry their answers so.
void setCaptions(GuiMenu* menu) {
  for (mk::gui::TextNode* node : nodes(menu, NmQID(), &GuiObject::asTextNode)) {
    const NmQID* caption = node->getBindDirect();
    if (caption != nullptr && !caption->isEmpty()) node->setText(MenuApi::systemText(*caption).c_str());
  }
}

// The text nodes "text" inside the buttons of a name.
void setButtonTexts(GuiMenu* menu, const NmQID& button, const std::string& text) {
  for (mk::gui::ButtonComponentNode* node : nodes(menu, button, &GuiObject::asButtonComponentNode)) {
    std::vector<mk::gui::IGuiNode*> inside;
    // The search starts from the button, not the menu: the buttons share the tag "text", and a
    // search over the whole menu would write one label into all of them.
    node->collectByTag(inside, NmQID("text"));
    for (mk::gui::IGuiNode* found : inside)
      if (mk::gui::TextNode* t = found->getObject()->asTextNode()) t->setText(text.c_str());
  }
}

int clampPercent(double ratio) {
  // The conversion cuts off the fraction, so a ratio of 0.999 shows 99 and 100 appears only when
  // the work is complete. The clamp catches a done amount that runs past its total.
  const int percent = int(ratio * 100.0);
  return std::clamp(percent, 0, 100);
}

// An empty label means the service has no button, and layoutAccountButton hides the row for it.
const char* serviceLabel(int32_t service) {
  switch (service) {
    case 8: return "mosk ID";
    case 9: return "Game Center";
    case 10: return "Google Play Games";
    case 11: return "Facebook";
    case 12: return "Twitter";
    default: return "";
  }
}

}  // namespace

// Called once per object, from state 2 of update, while the menu is held but still disabled. Only
// the message dialog and the two account menus take the modal lock here; the progress, slideshow,
// subtitle and pad menus leave it alone.
void MenuObject::layout() {
  switch (kind) {
    case kDialogMenu:
      layoutMessageDialog();
      beginModal();
      break;
    case kExtractMenu:
    case kFileCheckMenu:
    case kDownload2Menu:
      layoutProgress();
      break;
    case kExAccountMenu:
      layoutAccountChoice();
      beginModal();
      break;
    case kExAcConfirmMenu:
      layoutAccountConfirm();
      beginModal();
      break;
    case kSlideshowMenu:
      showSlide();
      // Phase -1 falls into the default case of stepSlideshow, which goes straight to phase 2: the
      // first slide is simply there, without the fade in that later slides get.
      slidePhase = -1;
      break;
    case kSubtitleMenu:
      layoutSubtitle();
      break;
    case kPadConfigMenu:
      layoutPadConfig();
      break;
    case kDownloadMenu:
      break;
    default:
      reportAssertion("fw/menu/MenuApi", __LINE__, nullptr, "false");
      break;
  }
}

// The message comes from the first source that applies: a nonzero code, then text given by the
// caller, then the system string of messageId.
void MenuObject::layoutMessageDialog() {
  const char* shown = windowOf(buttonMode);
  for (const char* window : kWindowNodes) showNodes(menu, NmQID(window), shown != nullptr && std::strcmp(shown, window) == 0);
  setCaptions(menu);
  std::string message;
  if (code != 0)
    message = MenuApi::codeText(code);
  else if (hasText)
    message = text;
  else
    message = MenuApi::systemText(messageId);
  // A tab stands for a line break whichever source the message came from: "A\tB" becomes two
  // lines.
  std::replace(message.begin(), message.end(), '\t', '\n');
  const NmQID comment("win_comment");
  // The message wraps between the words or phrases of its language, as laid out at its glyphs' own
  // widths, so that its lines fill and centre in the box.
  for (mk::gui::TextNode* node : nodes(menu, comment, &GuiObject::asTextNode)) node->setSegmentWrap(true);
  // Written after setCaptions, which fills text nodes that have a bind id; in the other order a
  // caption could replace the message.
  setTexts(menu, comment, message);
  setTextColour(menu, comment, 255, 255, 255);
  // Only button mode 5 shows the window with an input field, so only it needs the initial text.
  if (buttonMode == 5) {
    for (mk::gui::InputTextComponentNode* node : nodes(menu, NmQID("input"), &GuiObject::asInputTextComponentNode))
      node->setText(inputText.c_str());
  }
}

// Sets the zero state before the menu opens. A download's gauges get their real range from
// updateProgress, which rereads the totals each time; a file check already has its range in
// progressTotal, found in state 1.
void MenuObject::layoutProgress() {
  const NmQID all;
  if (progress != nullptr) {
    setGauges(menu, all, 0.0f, 0.0f);
    setNumbers(menu, all, "0");
    const NmQID image(labelStyle ? "00_prog_02a" : "00_prog_05a");
    for (mk::gui::ImageNode* node : nodes(menu, NmQID("loadlabel"), &GuiObject::asImageNode)) node->setImageAsset(image);
  } else if (checkProgress != nullptr) {
    setGauges(menu, all, float(progressTotal), 0.0f);
    setNumbers(menu, all, "0");
  }
  if (showBarEdges) {
    // The edge layout replaces the normal bar: "bar" is hidden first, then one edge widget is
    // shown, the bottom one for side 1 and the top one for any other value.
    menu->setWidgetsVisible(false, NmQID("bar"));
    menu->setWidgetsVisible(true, NmQID(barEdgeSide == 1 ? "bar_edge_bottom" : "bar_edge_top"));
  }
}

// Runs on each update while the menu is open and unanswered. It reads the job's record through a
// borrowed pointer, so the record has to stay alive as long as this object may be updated.
void MenuObject::updateProgress() {
  if (progress != nullptr) {
    const ProgressRecord& p = *progress;
    // A job whose total is not known yet counts as 0 percent instead of dividing by zero.
    const double rate = p.totalAmount == 0 ? 0.0 : double(p.doneAmount) / double(p.totalAmount);
    setGauges(menu, NmQID("bar"), float(p.totalAmount), float(p.doneAmount));
    setNumbers(menu, NmQID("rate_num"), format("%d", clampPercent(rate)));
    setGauges(menu, NmQID("bar_2"), float(p.fileCount), float(p.fileIndex));
    char files[32];
    // Both numbers are padded to four digits: file 3 of 120 shows as 0003/0120.
    std::snprintf(files, sizeof files, "%04d/%04d", p.fileIndex, p.fileCount);
    setNumbers(menu, NmQID("file_num"), files);
  } else if (checkProgress != nullptr) {
    const CheckProgressRecord& c = *checkProgress;
    const NmQID all;
    // The gauge ends at the count seen in state 1, so a done value beyond it is held at the full
    // mark.
    setGauges(menu, all, float(progressTotal), float(std::min<int64_t>(progressTotal, c.done)));
    const double rate = c.count == 0 ? 0.0 : double(c.done) / double(c.count);
    setNumbers(menu, all, format("%d", clampPercent(rate)));
  }
}

void MenuObject::layoutAccountChoice() {
  showNodes(menu, NmQID("data_1"), false);
  showNodes(menu, NmQID("data_2"), false);
  showNodes(menu, NmQID("data_1"), true);
  const NmQID explain("win_comment2");
  if (transferMode) {
    setTexts(menu, NmQID("title_top"), MenuApi::systemText(NmQID("msg_dtt_title")));
    setTexts(menu, NmQID("win_comment"), MenuApi::systemText(NmQID("msg_dtt_select")));
    setTexts(menu, explain, MenuApi::systemText(NmQID("msg_dtt_explain")));
    setTextColour(menu, explain, 236, 108, 140);
  } else {
    setTexts(menu, NmQID("title_top"), MenuApi::systemText(NmQID("msg_dtc_title")));
    setTexts(menu, NmQID("win_comment"), MenuApi::systemText(NmQID("msg_dtc_select")));
    setTexts(menu, explain, MenuApi::systemText(NmQID("msg_dtc_explain")));
  }
  layoutAccountButton(1, 8);
  layoutAccountButton(2, 9);
}

// The button answers with the service number itself, not its position: button 1 with service 8
// sends select_8, and the dialog's result is then 8.
void MenuObject::layoutAccountButton(int32_t button, int32_t service) {
  const std::string label = serviceLabel(service);
  const NmQID name = idOf(format("txt_btnname_%d", button));
  const NmQID caution = idOf(format("txt_caution_%d", button));
  const NmQID node = idOf(format("00_button_%d", button));
  setTexts(menu, name, label);
  // Bit N of accountBits belongs to service N: a value of 256 shows the caution for service 8
  // only, 768 for 8 and 9. The test below 32 comes first because a wider shift would be undefined.
  showNodes(menu, caution, service < 32 && (accountBits & (1 << service)) != 0);
  setButtonEvents(menu, node, format("select_%d", service));
  // Has to follow the showNodes call for the caution, or a set account bit would bring the caution
  // back on a row without a service.
  if (label.empty()) {
    showNodes(menu, name, false);
    showNodes(menu, caution, false);
    showNodes(menu, node, false);
  }
}

void MenuObject::layoutAccountConfirm() {
  setTexts(menu, NmQID("title_top"), MenuApi::systemText(NmQID("msg_dtt_title")));
  setTexts(menu, NmQID("win_comment"), MenuApi::systemText(NmQID("msg_dtc_warn")));
}

// The index goes through slideOrder into slides: with the order {2, 0, 1}, index 0 shows
// slides[2]. The old texture is released first because slideImageId, the only record of it here,
// is overwritten further down.
void MenuObject::showSlide() {
  menu->releaseImageTexture(slideImageId);
  const int32_t n = int32_t(slideOrder.size());
  if (slideIndex < 0 || slideIndex >= n) return;
  const SlideshowEntry& entry = slides[size_t(slideOrder[size_t(slideIndex)])];
  const std::string& path = entry.imagePath;
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // The image id is the file name without folder and extension: img/slide1.png gives slide1. A dot
  // that lies in a folder name, as in a.b/slide, is not an extension, so the rest of the path is
  // kept whole.
  const size_t end = dot == std::string::npos || dot < start ? path.size() : dot;
  slideImageId = idOf(path.substr(start, end - start));
  menu->setImageAsset(slideImageId, path.c_str(), false, true);
  menu->loadImageTexture(slideImageId);
  for (mk::gui::ImageNode* node : nodes(menu, NmQID(), &GuiObject::asImageNode)) node->setImageAsset(slideImageId);
  setTexts(menu, NmQID("title"), entry.title);
  setTexts(menu, NmQID("message"), entry.message);
}

// Loops through fade in (0 and 1), show (2), fade out (3) and next slide (4). Phases 1 to 3 time
// themselves by openTime, which update advances and each change of phase resets. With a fade of 1
// s and a show time of 5 s, a slide takes about 7 s. A single slide wraps round to itself.
void MenuObject::stepSlideshow() {
  const NmQID base("base");
  switch (slidePhase) {
    case 0:
      playLabel(menu, base, NmQID("com_in"));
      openTime = 0.0f;
      slidePhase = 1;
      return;
    case 1:
      if (openTime > slideFadeTime) {
        openTime = 0.0f;
        slidePhase = 2;
      }
      return;
    case 2:
      if (openTime > slideShowTime) {
        playLabel(menu, base, NmQID("com_out"));
        openTime = 0.0f;
        slidePhase = 3;
      }
      return;
    case 3:
      if (openTime > slideFadeTime) {
        openTime = 0.0f;
        slidePhase = 4;
      }
      return;
    case 4:
      ++slideIndex;
      if (slideIndex >= int32_t(slideOrder.size())) slideIndex = 0;
      showSlide();
      slidePhase = 0;
      return;
    default:
      slidePhase = 2;
      return;
  }
}

void MenuObject::layoutSubtitle() {
  playLabel(menu, NmQID("subtitle_base"), NmQID("off"));
  showNodes(menu, NmQID("subtitle"), true);
}

// Walks from the last entry found instead of searching afresh, forwards as time passes and
// backwards if it jumped back, which needs entries in rising time. With times 1, 3 and 5 and
// openTime 3.2 it stops at entry 1. Before the first time it stays at entry 0, so the caller has
// to check for that.
int32_t MenuObject::findSubtitleEntry() const {
  const int32_t n = int32_t(subtitles.size());
  if (n == 0) return 0;
  int32_t i = std::clamp(subtitleIndex, 0, n - 1);
  const float t = openTime;
  while (i + 1 < n && subtitles[size_t(i + 1)].time <= t) ++i;
  while (i > 0 && subtitles[size_t(i)].time > t) --i;
  return i;
}

// Picks the animation label from the time alone, so a skipped or repeated update cannot leave the
// fade out of step. MoviePlayer::update sets openTime to the clip's audio time just before calling
// this.
void MenuObject::updateSubtitle() {
  if (subtitles.empty() || menu == nullptr) return;
  const int32_t i = findSubtitleEntry();
  subtitleIndex = i;
  const SubtitleEntry& current = subtitles[size_t(i)];
  const std::string previous = i > 0 ? subtitles[size_t(i - 1)].text : std::string();
  // Negative only before the first entry is due, when nothing may show yet.
  const float d = openTime - current.time;
  std::string label;
  if (d < 0.0f) {
    label = "off";
  } else if (d >= 1.0f / 6.0f || (!previous.empty() && !current.text.empty()) || previous == current.text) {
    label = current.text.empty() ? "off" : "on";
  } else {
    // The sixth of a second is cut into five steps at 30 per second: 0.05 s into a new line gives
    // 1.5, thus com_in_1. An empty entry plays com_out in the same way.
    char name[16];
    std::snprintf(name, sizeof name, "%s_%d", current.text.empty() ? "com_out" : "com_in",
                  std::clamp(int(d * 30.0f), 0, 4));
    label = name;
  }
  playLabel(menu, NmQID("subtitle_base"), idOf(label));
  // An empty entry leaves the old line in the node, so there is still something to see while it
  // fades out.
  if (!current.text.empty()) setTexts(menu, NmQID("text"), current.text);
}

void MenuObject::stopSubtitle() {
  if (menu == nullptr) return;
  playLabel(menu, NmQID("subtitle_base"), NmQID("off"));
  showNodes(menu, NmQID("subtitle"), false);
  // With the list empty, later calls of updateSubtitle return early and cannot bring the text
  // back.
  subtitles.clear();
}

void MenuObject::layoutPadConfig() {
  // Editing starts before the numbers are written, so that writePadNumbers reads the mapping as it
  // stands once the pad manager has prepared it.
  MenuApi::host().beginPadEdit();
  for (int32_t i = 0; i < kPadFunctions; ++i) {
    const NmQID button = idOf(format("btn_%d", i));
    setButtonTexts(menu, button, kPadLabels[i]);
    setButtonEvents(menu, button, format("select_%d", i));
  }
  writePadNumbers();
  setButtonTexts(menu, NmQID("btn_14"), "OK");
  setButtonTexts(menu, NmQID("btn_15"), "Cancel");
  setButtonEvents(menu, NmQID("btn_14"), "select_14");
  setButtonEvents(menu, NmQID("btn_15"), "select_15");
}

// The host counts buttons from 0 and the player from 1, so mapped button 0 shows as 1.
void MenuObject::writePadNumbers() {
  MenuHost& host = MenuApi::host();
  for (int32_t i = 0; i < kPadFunctions; ++i)
    setTexts(menu, idOf(format("txt_%d", i)), format("%d", host.padButtonOf(i) + 1));
}

// Called on each update once something is selected; true closes the menu. OK takes two stages,
// saving and then waiting, while Cancel ends at once without saving.
bool MenuObject::stepPadConfig() {
  MenuHost& host = MenuApi::host();
  // After the save the menu stays up until the database is idle.
  if (padStep == 1) return !host.databaseBusy();
  if (selection == 14) {
    host.savePadConfig();
    padStep = 1;
    return false;
  }
  if (selection == 15) return true;
  // The selection is left in place, so the capture is tried again on each update until the player
  // picks another row, OK or Cancel.
  if (selection >= 0 && selection < kPadFunctions && host.capturePadButton(selection) >= 0) writePadNumbers();
  return false;
}

}  // namespace brisk::fw::menu
