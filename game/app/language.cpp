/*
 * Maps configured language codes to type numbers and those to resource codes, then uses a resource
 * code to adapt an opened menu. Picture labels are rewritten by swapping their Japanese suffix,
 * while captions are looked up in the UI string table by the id bound to the text node. An empty
 * label or a null text means "leave the node alone" throughout, so a menu may mix localized and
 * fixed nodes.
 */
#include "game/app/language.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace brisk::game {

int languageTypeFromCode(const char* code) {
  static const struct {
    const char* code;
    int type;
  } kCodes[] = {{"ja", 0}, {"jp", 0}, {"us", 1}, {"en", 2}, {"fr", 3}, {"it", 4},
                {"de", 5}, {"es", 6}, {"ko", 7}, {"zh", 8}, {"ch", 8}, {"ck", 9}};
  if (!code) return 0;
  for (const auto& entry : kCodes)
    if (std::strcmp(code, entry.code) == 0) return entry.type;
  return 0;
}

const char* resourceCodeOfLanguageType(int type) {
  // Indexed by the type numbers of languageTypeFromCode, so both tables must change together.
  // Several types share resources: "us" is type 1 and "en" type 2, yet both give "en", and "ck"
  // (9) gives "zh" as type 8 does.
  static const char* const kCodes[] = {"ja", "en", "en", "fr", "it", "de", "es", "ko", "zh", "zh"};
  return type >= 0 && type < int(std::size(kCodes)) ? kCodes[type] : "ja";
}

namespace {

// The label less its suffix, then the infix and the code, as the 128-byte buffer holds it.
std::string relabel(const char* label, const char* suffix, size_t minimum, const char* format, const char* code) {
  if (!label) return {};
  const size_t length = std::strlen(label);
  const size_t cut = std::strlen(suffix);
  // The length test comes first because label + length - cut would point before the label if it
  // were shorter than the suffix; minimum must therefore be at least cut. For "title_ja", 8 - 3
  // keeps five characters, and "en" makes "title_en".
  if (length <= minimum || std::strcmp(label + length - cut, suffix) != 0) return {};
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, int(length - cut), label, code ? code : "");
  return buffer;
}

}  // namespace

std::string localizedImageLabel(const char* label, const char* resourceCode) {
  // Labels ending in "_pc_ja" match here too: "help_1_pc_ja" keeps "help_1_pc" and becomes
  // "help_1_pc_en".
  return relabel(label, "_ja", 3, "%.*s_%s", resourceCode);
}

std::string localizedPcImageLabel(const char* label, const char* resourceCode) {
  return relabel(label, "_pc_ja", 6, "%.*s_pc_%s", resourceCode);
}

bool isPcCaptionId(const char* id) {
  if (!id) return false;
  const size_t length = std::strlen(id);
  // The bare id "_pc" has length 3 and does not count.
  return length > 3 && std::strcmp(id + length - 3, "_pc") == 0;
}

}  // namespace brisk::game

#include <vector>

#include "game/app/uistringtable.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/ninegridnode.h"
#include "gui/nodes/textnode.h"

namespace brisk::game {

namespace {

using mk::gui::GuiObject;

// Every picture node of one class whose label `relabel` turns into another gets that label (made as
// the menu's manager makes its asset labels).
template <typename Node>
void relabelPictures(mk::gui::GuiMenu* menu, Node* (GuiObject::*cast)(), const char* code,
                     std::string (*relabel)(const char*, const char*)) {
  // The nodes are gathered first, so no label changes while collect is still walking the menu.
  std::vector<Node*> nodes;
  menu->collect(nodes, nutmeg::NmQID(), cast);
  for (Node* node : nodes) {
    const nutmeg::NmQID label = node->getImageAssetId();
    const std::string next = relabel(label.text, code);
    if (next.empty()) continue;
    node->changeImageAsset(menu->manager != nullptr ? menu->manager->makeId(next.c_str()) : nutmeg::NmQID(next.c_str()));
  }
}

void relabelMenu(mk::gui::GuiMenu* menu, const char* code, std::string (*relabel)(const char*, const char*)) {
  if (menu == nullptr) return;
  relabelPictures(menu, &GuiObject::asImageNode, code, relabel);
  relabelPictures(menu, &GuiObject::asNineGridNode, code, relabel);
}

void captionMenu(mk::gui::GuiMenu* menu, bool pcOnly) {
  if (menu == nullptr) return;
  std::vector<mk::gui::TextNode*> nodes;
  menu->collect(nodes, nutmeg::NmQID(), &GuiObject::asTextNode);
  for (mk::gui::TextNode* node : nodes) {
    const nutmeg::NmQID* id = node->getBindDirect();
    // The null and empty checks must precede isPcCaptionId, which is given the id's text.
    if (id == nullptr || id->isEmpty() || (pcOnly && !isPcCaptionId(id->text))) continue;
    if (const char* text = captionText(id->text)) node->setText(text);
  }
}

}  // namespace

void localizeImageLabels(mk::gui::GuiMenu* menu, const char* resourceCode) {
  relabelMenu(menu, resourceCode, &localizedImageLabel);
}

void localizePcImageLabels(mk::gui::GuiMenu* menu, const char* resourceCode) {
  relabelMenu(menu, resourceCode, &localizedPcImageLabel);
}

void localizeCaptions(mk::gui::GuiMenu* menu) { captionMenu(menu, false); }

void localizePcCaptions(mk::gui::GuiMenu* menu) { captionMenu(menu, true); }

const char* captionText(const char* captionId) {
  if (!captionId || !*captionId) return nullptr;
  const UiStringTable* table = UiStringTable::get();
  const UISTRING* entry = table ? table->findByLabel(captionId) : nullptr;
  return entry ? entry->string() : nullptr;
}

}  // namespace brisk::game
