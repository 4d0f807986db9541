#include "text/GuiFontManager.h"

#include <tinyxml2.h>
#include <utf8.h>

#include <cstring>
#include <string>

#include "core/guifontstream.h"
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

void GuiFontManager::loadProhibitedChars(const char* dataRoot) {
  lineHeadChars.clear();
  lineEndChars.clear();
  const std::string path = std::string(dataRoot ? dataRoot : "") + "/font/prohibited.xml";
  tinyxml2::XMLDocument document;
  const tinyxml2::XMLError error = document.LoadFile(path.c_str());
  if (error != tinyxml2::XML_SUCCESS) {
    nutmeg::NmLogInfo("font error %d : %s", static_cast<int>(error), path.c_str());
    return;
  }
  const tinyxml2::XMLElement* root = document.RootElement();
  if (!root) {
    nutmeg::NmLogError("\"%s\"を読み込めませんでした", path.c_str());
    return;
  }
  if (const tinyxml2::XMLElement* head = root->FirstChildElement("linehead")) appendUtf16(head->GetText(), lineHeadChars);
  nutmeg::NmLogDebug("linehad %d", static_cast<int>(lineHeadChars.size()));
  if (const tinyxml2::XMLElement* bottom = root->FirstChildElement("linebottom"))
    appendUtf16(bottom->GetText(), lineEndChars);
  nutmeg::NmLogDebug("linebottom %d", static_cast<int>(lineEndChars.size()));
}

}  // namespace mk::gui
