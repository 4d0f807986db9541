// Layout files as the GUI loads them: any bytes, read as the text form (".gut") and as the binary form
// (".gutb"), give records or a clean failure; every record answers every accessor.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "gui/core/guifile.h"
#include "gui/layout/guilayoutfile.h"

namespace {

// One file in memory under any name.
class OneFile final : public mk::gui::IGuiFileAccess {
public:
  std::string bytes;
  int64_t position = 0;
  int32_t open(const char* path) override { return std::strstr(path, "missing") ? -1 : 0; }
  int32_t read(int32_t, void* destination, int32_t count) override {
    const int64_t n = std::min<int64_t>(count, int64_t(bytes.size()) - position);
    if (n <= 0) return 0;
    std::memcpy(destination, bytes.data() + position, size_t(n));
    position += n;
    return int32_t(n);
  }
  int64_t seek(int32_t, int32_t offset, int32_t origin) override {
    position = origin == 2 ? int64_t(bytes.size()) : origin == 1 ? position + offset : offset;
    return position;
  }
  int32_t close(int32_t) override { return 0; }
  char* fullPath(char* destination, const char* path, int32_t size) override {
    if (std::strlen(path) + 1 > size_t(size)) return nullptr;
    return std::strcpy(destination, path);
  }
  void normalizePath(char*) override {}
};

volatile uint64_t sink_s;

// A value read into the sum by its bits: a float of any value (negative, huge, not a number) has no
// unsigned integer it converts to.
uint64_t bits(float value) { return std::bit_cast<uint32_t>(value); }

void walk(const mk::gui::GuiElement* records, size_t count) {
  uint64_t seen = 0;
  for (size_t i = 0; i < count; ++i) {
    const mk::gui::GuiElement& e = records[i];
    if (const char* name = e.name()) seen += std::strlen(name);
    if (const char* text = e.getText()) seen += std::strlen(text) + mk::gui::parseHexColor(text);
    seen += uint64_t(e.getInt()) + bits(e.getFloat(1.0f)) + e.getBool(true) + e.getAlignment(mk::gui::GuiAlignLeftTop);
    const zuVector v = e.getVector();
    seen += bits(v.x) + bits(v.y) + bits(v.z);
    for (int16_t s : e.getShort4()) seen += uint64_t(s);
    if (const mk::gui::GuiElement* child = e.findChild(nullptr)) seen += child->kind;
    if (const mk::gui::GuiElement* child = e.findChild("Name")) seen += child->kind;
    if (const mk::gui::GuiElement* next = e.findNextSibling(nullptr)) seen += next->kind;
    for (const mk::gui::GuiElementAttribute* a = e.attributes; a; a = a->next) {
      seen += std::strlen(a->name());
      if (const char* value = a->value()) seen += std::strlen(value);
    }
  }
  sink_s = seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OneFile file;
  static const bool installed = [] {
    mk::gui::GuiFileLayer::setAccess(&file);
    return true;
  }();
  (void)installed;
  file.bytes.assign(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"layers/fuzz.gut", "layers/fuzz.gutb"}) {
    file.position = 0;
    mk::gui::GuiLayoutFile layout;
    if (layout.load(name, true) == 0 && layout.elements()) walk(layout.elements(), layout.elementCount());
  }
  return 0;
}
