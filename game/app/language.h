#pragma once

#include <string>

namespace brisk::game {

// The language type of a configured "lang" code ("ja", "us", "en", ...; whole, case-sensitive);
// anything unknown is 0 (Japanese).
int languageTypeFromCode(const char* code);
// The two-letter code that names a language type's variants of GUI assets and strings; "ja" for a
// type the game does not know.
const char* resourceCodeOfLanguageType(int type);

// The image label of another language for a label ending in "_ja" ("title_ja" with "en" gives
// "title_en"); "" when the label is not one (three characters or fewer, or another ending).
std::string localizedImageLabel(const char* label, const char* resourceCode);
// The same for labels longer than six characters ending in "_pc_ja" ("help_1_pc_ja" gives
// "help_1_pc_en").
std::string localizedPcImageLabel(const char* label, const char* resourceCode);
// Whether a caption id takes part in the PC caption pass: more than three characters, ending in "_pc".
bool isPcCaptionId(const char* id);

}  // namespace brisk::game

namespace mk::gui {
class GuiMenu;
}

namespace brisk::game {

// A freshly opened menu adapted to the game's language. Image and nine-grid nodes whose label ends in
// "_ja" switch to the label of `resourceCode` ("title_ja" to "title_en"; told of the change also when
// the label stays, as with "ja"); the PC pass only those ending in "_pc_ja". Text nodes with a caption
// id get the UI-string table's text for it (the PC pass: only ids ending in "_pc"); a caption the table
// lacks leaves the node's text.
void localizeImageLabels(mk::gui::GuiMenu* menu, const char* resourceCode);
void localizePcImageLabels(mk::gui::GuiMenu* menu, const char* resourceCode);
void localizeCaptions(mk::gui::GuiMenu* menu);
void localizePcCaptions(mk::gui::GuiMenu* menu);

// The text the UI-string table holds for a caption id (looked up by label), or null when there is
// no table or no such string: the node keeps the text of its layout.
const char* captionText(const char* captionId);

}  // namespace brisk::game
