#include "app/language.h"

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
  static const char* const kCodes[] = {"ja", "en", "en", "fr", "it", "de", "es", "ko", "zh", "zh"};
  return type >= 0 && type < int(std::size(kCodes)) ? kCodes[type] : "ja";
}

namespace {

// The label less its suffix, then the infix and the code, as the 128-byte buffer holds it.
std::string relabel(const char* label, const char* suffix, size_t minimum, const char* format, const char* code) {
  if (!label) return {};
  const size_t length = std::strlen(label);
  const size_t cut = std::strlen(suffix);
  if (length <= minimum || std::strcmp(label + length - cut, suffix) != 0) return {};
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, int(length - cut), label, code ? code : "");
  return buffer;
}

}  // namespace

std::string localizedImageLabel(const char* label, const char* resourceCode) {
  return relabel(label, "_ja", 3, "%.*s_%s", resourceCode);
}

std::string localizedPcImageLabel(const char* label, const char* resourceCode) {
  return relabel(label, "_pc_ja", 6, "%.*s_pc_%s", resourceCode);
}

bool isPcCaptionId(const char* id) {
  if (!id) return false;
  const size_t length = std::strlen(id);
  return length > 3 && std::strcmp(id + length - 3, "_pc") == 0;
}

}  // namespace brisk::game

#include "app/uistringtable.h"

namespace brisk::game {

const char* captionText(const char* captionId) {
  if (!captionId || !*captionId) return nullptr;
  const UiStringTable* table = UiStringTable::get();
  const UISTRING* entry = table ? table->findByLabel(captionId) : nullptr;
  return entry ? entry->string() : nullptr;
}

}  // namespace brisk::game
