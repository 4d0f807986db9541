#include "text/GuiFontManager.h"

#include <tinyxml2.h>
#include <utf8.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/guifontstream.h"
#include "core/guiid.h"
#include "core/guilanguage.h"
#include "core/guixml.h"
#include "nutmeg/nmlog.h"

namespace mk::gui {

namespace {

// The units of the longest valid UTF-8 prefix of the text.
void appendUtf16(const char* text, std::vector<uint16_t>& out) {
  if (!text) return;
  const char* end = text + std::strlen(text);
  const char* valid = utf8::find_invalid(text, end);
  utf8::utf8to16(text, valid, std::back_inserter(out));
}

// The text of an element whose first child is text; otherwise empty.
std::string leadingText(const tinyxml2::XMLElement* element) {
  const tinyxml2::XMLNode* first = element->FirstChild();
  const tinyxml2::XMLText* text = first ? first->ToText() : nullptr;
  return text && text->Value() ? text->Value() : "";
}

// The root element of a font file read through the file layer; null, logged, when the file cannot be
// read or has no root element.
const tinyxml2::XMLElement* loadFontXml(tinyxml2::XMLDocument& document, const std::string& path) {
  const tinyxml2::XMLError error = guiLoadXml(document, path.c_str());
  if (error != tinyxml2::XML_SUCCESS) {
    nutmeg::NmLogInfo("font error %d : %s", static_cast<int>(error), path.c_str());
    return nullptr;
  }
  const tinyxml2::XMLElement* root = document.RootElement();
  if (!root) nutmeg::NmLogError("\"%s\"を読み込めませんでした", path.c_str());
  return root;
}

}  // namespace

bool GuiFontManager::QidLess::operator()(const nutmeg::NmQID& a, const nutmeg::NmQID& b) const {
  uint64_t x[2], y[2];
  std::memcpy(x, a.text, 16);
  std::memcpy(y, b.text, 16);
  return x[0] != y[0] ? x[0] < y[0] : x[1] < y[1];
}

void GuiFontManager::addFont(const nutmeg::NmQID& label, const char* path) {
  if (hasFont(label)) return;
  FT_Face face = nullptr;
  if (!library || guiOpenFace(library, path, 0, &face) != 0) {
    nutmeg::NmLogWarn("%s, 未解決のファイルパス ファイルの読み込みに失敗しました。", path);
    return;
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) nutmeg::NmLogWarn("%s, charamapをUnicode変換できません。", path);
  faces[label] = face;
  nutmeg::NmLogInfo("create font from file [%s]:%s", label.text, path);
}

void GuiFontManager::addFontFromMemory(const nutmeg::NmQID& label, const uint8_t* data, int32_t size) {
  if (hasFont(label)) return;
  FT_Face face = nullptr;
  if (!library || FT_New_Memory_Face(library, data, size, 0, &face) != 0) {
    nutmeg::NmLogWarn("%s, フォントが生成できませんでした。", label.text);
    return;
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
    nutmeg::NmLogWarn("%s, charamapをUnicode変換できません。", label.text);
  faces[label] = face;
  nutmeg::NmLogInfo("create font from memory [%s]", label.text);
}

void GuiFontManager::removeFont(const nutmeg::NmQID& label) {
  auto found = faces.find(label);
  if (found == faces.end()) return;
  FT_Done_Face(found->second);
  faces.erase(found);
}

void GuiFontManager::clearFonts() {
  for (auto& entry : faces) FT_Done_Face(entry.second);
  faces.clear();
}

void GuiFontManager::setLineSpacing(const nutmeg::NmQID& label, float factor) { lineSpacings.emplace(label, factor); }

void GuiFontManager::loadFontSettings(const char* dataRoot, int32_t language, const FileExistsProbe& fileExists) {
  const std::string folder = std::string(dataRoot ? dataRoot : "") + "/font/";
  std::string path = folder + "Font.cfg";
  if (fileExists && language != 0) {
    std::vector<std::string> choices;
    if (const char* code = guiLanguageCode(language)) choices.push_back(folder + "Font_" + code + ".cfg");
    if (language != 1) choices.push_back(folder + "Font_us.cfg");
    for (const std::string& choice : choices) {
      if (fileExists(choice.c_str())) {
        path = choice;
        break;
      }
    }
  }

  tinyxml2::XMLDocument document;
  const tinyxml2::XMLElement* root = loadFontXml(document, path);
  if (!root) return;
  const tinyxml2::XMLElement* list = root->FirstChildElement("FontParamList");
  if (!list) return;

  int registered = 0;
  for (const tinyxml2::XMLElement* entry = list->FirstChildElement("FontParam"); entry;
       entry = entry->NextSiblingElement()) {
    std::string label, file, lineBreak;
    for (const tinyxml2::XMLElement* field = entry->FirstChildElement(); field; field = field->NextSiblingElement()) {
      const char* name = field->Name();
      if (std::strcmp(name, "Label") == 0) {
        label = leadingText(field);
      } else if (std::strcmp(name, "File") == 0) {
        file = leadingText(field);
      } else if (std::strcmp(name, "LineBreak") == 0) {
        lineBreak = leadingText(field);
      }
    }
    if (label.empty() || file.empty()) continue;
    if (label.size() > kMaxLabelLength) {
      nutmeg::NmLogWarn("[mkgui] font label over %d characters, entry skipped: %s (%s)", int(kMaxLabelLength),
                        label.c_str(), path.c_str());
      continue;
    }
    if (file.size() > kMaxFileLength) {
      nutmeg::NmLogWarn("[mkgui] font file name over %d characters, entry skipped: %s (%s)", int(kMaxFileLength),
                        file.c_str(), path.c_str());
      continue;
    }
    const nutmeg::NmQID id = guiMakeId(label.c_str(), hashLongIds != 0);
    addFont(id, (folder + file).c_str());
    const float factor = static_cast<float>(std::atof(lineBreak.c_str()));
    setLineSpacing(id, factor != 0.0f ? factor : kDefaultLineSpacing);
    registered += hasFont(id);
  }
  if (registered == 0) nutmeg::NmLogError("\"%s\"にフォントファイルの指定がありません", path.c_str());
}

nutmeg::NmRefCounted<GuiTextImage> GuiFontManager::createTextImage(
    const nutmeg::NmQID& /*font*/, const nutmeg::NmQID& /*secondFont*/, const char* /*text*/, int32_t /*size*/,
    int32_t /*outline*/, int32_t /*shadow*/, int32_t /*blur*/, int32_t /*maxWidth*/, int32_t /*alignment*/,
    uint8_t /*fixedPitch*/, uint8_t /*wrap*/, int32_t /*unused*/, uint8_t /*useLineSpacing*/, uint32_t /*flags*/) {
  // Texts are not laid out or rendered yet: no text has an image.
  return {};
}

void GuiFontManager::loadProhibitedChars(const char* dataRoot) {
  lineHeadChars.clear();
  lineEndChars.clear();
  const std::string path = std::string(dataRoot ? dataRoot : "") + "/font/prohibited.xml";
  tinyxml2::XMLDocument document;
  const tinyxml2::XMLElement* root = loadFontXml(document, path);
  if (!root) return;
  if (const tinyxml2::XMLElement* head = root->FirstChildElement("linehead")) appendUtf16(head->GetText(), lineHeadChars);
  nutmeg::NmLogDebug("linehad %d", static_cast<int>(lineHeadChars.size()));
  if (const tinyxml2::XMLElement* bottom = root->FirstChildElement("linebottom"))
    appendUtf16(bottom->GetText(), lineEndChars);
  nutmeg::NmLogDebug("linebottom %d", static_cast<int>(lineEndChars.size()));
}

}  // namespace mk::gui
