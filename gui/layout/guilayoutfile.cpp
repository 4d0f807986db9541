/*
 * Reads a GUI layout, as XML text or a packed binary image, into one flat array of records that
 * callers walk without knowing the form. load() picks the file, and the reader fills elements_ in
 * document order: a first child directly follows its parent, and nextSibling is the distance to
 * the next sibling. In each record, kind 1 (XML) or 2 (binary) tells the getters how to read its
 * source pointer. The sources live in document_, or in views_ and binary_, so unload() invalidates
 * records and the strings taken from them.
 */
#include "gui/layout/guilayoutfile.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/core/guifile.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

// Numbers are built byte by byte as little-endian, whatever the host's order. u32() and u16() do
// not check bounds, so callers test the range first.
struct GuiBinaryLayout {
  std::vector<uint32_t> image;  // the whole file
  size_t size = 0;              // bytes
  uint32_t sections[4] = {};    // string table, u32, u16 and u8 pools

  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(image.data()); }
  uint32_t u32(uint64_t at) const {
    const uint8_t* b = bytes() + at;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  uint16_t u16(uint64_t at) const { return uint16_t(bytes()[at] | bytes()[at + 1] << 8); }
  // Compares with the space left instead of adding, so a huge count cannot wrap round. With size
  // 100, at 98 and count 4, only 2 bytes are left and the test fails.
  bool fits(uint64_t at, uint64_t count) const { return at <= size && count <= size - at; }

  // String `id` of the table, or null when the id, its offset or its NUL lie outside the image.
  const char* string(uint32_t id) const {
    // Offsets count from the table's own start. With the table at 64, id 2 has its entry at 72,
    // and a stored 20 puts the string at 84.
    const uint64_t entry = uint64_t(sections[0]) + uint64_t(id) * 4;
    if (!fits(entry, 4)) return nullptr;
    const uint64_t at = uint64_t(sections[0]) + u32(entry);
    if (at >= size || std::memchr(bytes() + at, 0, size - at) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(bytes() + at);
  }
  // Whether a pool value of the width (0 u8, 1 u16, 2 u32) exists at the index.
  bool hasValue(uint32_t width, uint32_t index) const {
    if (width > 2) return true;  // reads as 0
    const uint64_t unit = uint64_t(1) << width;
    // Wider pools come first in sections: width 2 uses sections[1] with 4-byte units, width 0 uses
    // sections[3] with single bytes.
    return fits(uint64_t(sections[3 - width]) + uint64_t(index) * unit, unit);
  }
};

// One binary node as the getters see it. Its pointers lead into the GuiBinaryLayout, which must
// outlive it. The flags hold the value type in bits 0 to 3, the width in bits 4 to 6 and the sign
// in bit 7: 0x92 is type 2, width 1, signed.
class GuiBinaryNodeView {
public:
  const GuiBinaryLayout* layout = nullptr;
  uint32_t address = 0;
  const char* typeText = nullptr;
  const char* nameText = nullptr;
  uint16_t flags = 0;
  uint32_t valueIndex = 0;
  bool leaf = false;
  mutable std::unique_ptr<std::string> text;  // of value types 4 to 15, made on first request

  int valueType() const { return leaf ? flags & 0xF : 0; }
  // Reads without a bounds check, relying on the loader's test of the index for value types from 2
  // up. A stored byte 0xFF gives -1 when signed and 255 when not.
  int32_t integer() const {
    const uint32_t width = (flags >> 4) & 7;
    const bool isSigned = (flags & 0x80) != 0;
    switch (width) {
      case 0: {
        const uint8_t v = layout->bytes()[layout->sections[3] + valueIndex];
        return isSigned ? int32_t(int8_t(v)) : int32_t(v);
      }
      case 1: {
        const uint16_t v = layout->u16(uint64_t(layout->sections[2]) + uint64_t(valueIndex) * 2);
        return isSigned ? int32_t(int16_t(v)) : int32_t(v);
      }
      case 2:
        return int32_t(layout->u32(uint64_t(layout->sections[1]) + uint64_t(valueIndex) * 4));
      default:
        return 0;
    }
  }
  const char* textForm() const {
    switch (valueType()) {
      case 0:
      case 3:
        return nullptr;
      case 1:
        return layout->string(valueIndex);
      case 2:
        return integer() != 0 ? "true" : "false";
      default:
        break;
    }
    // Type 4 becomes decimal and type 5 at least six hex digits, so 255 reads "0000FF"; types 6 to
    // 15 give an empty string. The view keeps the string, so the returned pointer lasts as long as
    // the view.
    if (!text) {
      char buffer[16] = "";
      if (valueType() == 4) std::snprintf(buffer, sizeof buffer, "%d", integer());
      if (valueType() == 5) std::snprintf(buffer, sizeof buffer, "%06X", unsigned(integer()));
      text = std::make_unique<std::string>(buffer);
    }
    return text->c_str();
  }
};

namespace {

// The cast is unchecked: kind must be 2 here, and 1 for xmlOf().
const GuiBinaryNodeView* viewOf(const GuiElement& e) { return static_cast<const GuiBinaryNodeView*>(e.source); }
const tinyxml2::XMLElement* xmlOf(const GuiElement& e) { return static_cast<const tinyxml2::XMLElement*>(e.source); }

// The position in this table is the GuiAlignment value, so the order must match that enum.
const char* const kAlignmentNames[] = {"LeftTop",    "CenterTop",   "RightTop",   "LeftMiddle",  "CenterMiddle",
                                       "RightMiddle", "LeftBottom", "CenterBottom", "RightBottom"};

// Opens and probes a file through the installed access: 3 when it cannot be opened, 15 when empty.
int32_t probe(const std::string& path) {
  IGuiFileAccess* access = GuiFileLayer::access();
  const int32_t handle = access->open(path.c_str());
  if (handle < 0) return GuiLayoutFile::kNotFound;
  const int64_t size = access->seek(handle, 0, 2);
  access->close(handle);
  return size == 0 ? GuiLayoutFile::kEmptyDocument : GuiLayoutFile::kOk;
}

// Opens the file through the file layer and makes the reader's checks in its order: 0 with the open
// file, or the error code.
int32_t openThroughLayer(const std::string& path, GuiFile*& file, int32_t& size, bool binary) {
  file = GuiFileLayer::open(path.c_str());
  if (file == nullptr) {
    // Tells a missing or empty file apart from one that is there but failed to open.
    const int32_t probed = probe(path);
    return probed == GuiLayoutFile::kOk ? GuiLayoutFile::kReadError : probed;  // there, but not readable whole
  }
  int32_t result = GuiLayoutFile::kOk;
  GuiFileLayer::seek(file, 0, 0);
  // Reading one byte makes a read error show up before the size is taken.
  GuiFileLayer::getc(file);
  if (GuiFileLayer::error(file) != 0) result = GuiLayoutFile::kReadError;
  GuiFileLayer::seek(file, 0, 2);
  size = GuiFileLayer::tell(file);
  GuiFileLayer::seek(file, 0, 0);
  // A binary file must consist of whole 32-bit words, so 30 bytes count as an empty document.
  if (result == GuiLayoutFile::kOk && (size <= 0 || (binary && size % 4 != 0))) result = GuiLayoutFile::kEmptyDocument;
  // The file is closed here on failure, so the caller closes it only after kOk.
  if (result != GuiLayoutFile::kOk) {
    GuiFileLayer::close(file);
    file = nullptr;
  }
  return result;
}

}  // namespace

// ---- attributes and records

const char* GuiElementAttribute::name() const {
  if (kind == 1) return static_cast<const tinyxml2::XMLAttribute*>(target)->Name();
  // A binary node's type name is offered as this one attribute, so callers find it by the same
  // name as in XML.
  if (kind == 2) return "xsi:type";
  return nullptr;
}

const char* GuiElementAttribute::value() const {
  if (kind == 1) return static_cast<const tinyxml2::XMLAttribute*>(target)->Value();
  if (kind == 2) return static_cast<const GuiBinaryNodeView*>(target)->typeText;
  return nullptr;
}

// Without hasChildren, the next record may be a sibling or lie past the array. Since it steps from
// its own address, this works only on records inside elements_, not on a copy.
const GuiElement* GuiElement::findChild(const char* wanted) const {
  if (!hasChildren) return nullptr;
  const GuiElement* child = this + 1;
  if (wanted == nullptr || (child->name() && std::strcmp(child->name(), wanted) == 0)) return child;
  return child->findNextSibling(wanted);
}

// Jumps over whole subtrees: an element with three descendants has its sibling four records on. A
// distance of 0 marks the last sibling.
const GuiElement* GuiElement::findNextSibling(const char* wanted) const {
  for (const GuiElement* e = this; e->nextSibling != 0;) {
    e += e->nextSibling;
    if (wanted == nullptr || (e->name() && std::strcmp(e->name(), wanted) == 0)) return e;
  }
  return nullptr;
}

const char* GuiElement::name() const {
  if (kind == 1) return xmlOf(*this)->Name();
  if (kind == 2) return viewOf(*this)->nameText;
  return nullptr;
}

const char* GuiElement::getText() const {
  if (kind == 1) {
    // Only the first child node counts, so text that follows a child element gives null.
    const tinyxml2::XMLNode* first = xmlOf(*this)->FirstChild();
    return first && first->ToText() ? first->Value() : nullptr;
  }
  if (kind == 2) return viewOf(*this)->textForm();
  return nullptr;
}

// XML and binary strings (type 1) go through text; other binary values come straight from the
// pool. Text is read up to the first character that does not fit, then clamped: "12.7" gives 12
// and "3000000000" gives 2147483647.
int32_t GuiElement::getInt() const {
  if (kind == 2) {
    const GuiBinaryNodeView* view = viewOf(*this);
    if (view->valueType() == 0) return 0;
    if (view->valueType() != 1) return view->integer();
  }
  const char* text = getText();
  if (text == nullptr) return 0;
  const long long value = std::strtoll(text, nullptr, 10);
  return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The fallback stands for a missing value only; text that is not a number gives 0.
double GuiElement::getNumber(double fallback) const {
  if (kind == 2) {
    const GuiBinaryNodeView* view = viewOf(*this);
    if (view->valueType() == 0) return fallback;
    if (view->valueType() != 1) return double(view->integer());
  }
  const char* text = getText();
  return text ? std::strtod(text, nullptr) : fallback;
}

float GuiElement::getFloat(float fallback) const { return float(getNumber(fallback)); }

// Text must be exactly "true"; "True" or "1" gives false, not the fallback.
bool GuiElement::getBool(bool fallback) const {
  if (kind == 2) {
    const GuiBinaryNodeView* view = viewOf(*this);
    if (view->valueType() == 0) return fallback;
    if (view->valueType() != 1) return view->integer() == 1;
  }
  const char* text = getText();
  return text ? std::strcmp(text, "true") == 0 : fallback;
}

GuiAlignment GuiElement::getAlignment(GuiAlignment fallback) const { return guiAlignmentFromText(getText(), fallback); }

GuiAlignment guiAlignmentFromText(const char* text, GuiAlignment fallback) {
  if (text == nullptr) return fallback;
  for (int i = 0; i < 9; ++i) {
    if (std::strcmp(text, kAlignmentNames[i]) == 0) return GuiAlignment(i);
  }
  return fallback;
}

// Takes children by position and ignores their names. Missing ones stay 0 and w is 1, so children
// 5 and 7 give (5, 7, 0, 1).
zuVector GuiElement::getVector() const {
  float v[3] = {0, 0, 0};
  const GuiElement* child = findChild(nullptr);
  for (int i = 0; i < 3 && child; ++i, child = child->findNextSibling(nullptr)) v[i] = child->getFloat(0.0f);
  return {v[0], v[1], v[2], 1.0f};
}

std::array<int16_t, 4> GuiElement::getShort4() const {
  std::array<int16_t, 4> v{};
  const GuiElement* child = findChild(nullptr);
  for (size_t i = 0; i < 4 && child; ++i, child = child->findNextSibling(nullptr)) v[i] = int16_t(child->getInt());
  return v;
}

const tinyxml2::XMLElement* GuiElement::xmlElement() const { return kind == 1 ? xmlOf(*this) : nullptr; }

// Stops at the first character that is not a hex digit, so a leading '#' gives 0. "1A" is 1 * 16 +
// 10 = 26; past eight digits the first ones are shifted out.
uint32_t parseHexColor(const char* text) {
  uint32_t value = 0;
  if (text == nullptr) return 0;
  for (const char* c = text; *c; ++c) {
    const char ch = *c;
    uint32_t digit;
    if (ch >= '0' && ch <= '9') {
      digit = uint32_t(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = uint32_t(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = uint32_t(ch - 'A' + 10);
    } else {
      break;
    }
    value = value << 4 | digit;
  }
  return value;
}

// Other codes pass through unchanged, so a load can also return a tinyxml2 error number.
int32_t layoutCodeFromXml(int32_t tinyxmlError) {
  if (tinyxmlError == tinyxml2::XML_ERROR_PARSING) return GuiLayoutFile::kParseError;
  if (tinyxmlError == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) return GuiLayoutFile::kEmptyDocument;
  return tinyxmlError;
}

// ---- the file

GuiLayoutFile::GuiLayoutFile() = default;
GuiLayoutFile::~GuiLayoutFile() { unload(); }

// Goes from the records to what they point into: records refer to views or the XML document, and
// views to the image in binary_.
void GuiLayoutFile::unload() {
  elements_.clear();
  views_.clear();
  attributeBlocks_.clear();
  document_.reset();
  binary_.reset();
  kind_ = 0;
}

int32_t GuiLayoutFile::load(const char* name, bool exactName) {
  unload();
  if (name == nullptr) return kNotFound;
  const std::string path = name;
  size_t dot = std::string::npos;
  // Searches from the end and leaves out index 0, so a bare ".gut" is not found. "menu.top.gut"
  // splits into "menu.top" and ".gut".
  for (size_t i = path.size(); i-- > 1;) {
    if (path[i] == '.') {
      dot = i;
      break;
    }
  }
  if (dot == std::string::npos) return kNotFound;
  const std::string base = path.substr(0, dot), extension = path.substr(dot);
  // A file present under the exact name settles the result, even if it fails to load. Only a
  // missing one leads to the search below.
  if (exactName && probe(path) != kNotFound) {
    int32_t result = kNotFound;
    if (extension == ".gut" || extension == ".xml") {
      result = readXml(path);
    } else if (extension == ".gutb") {
      result = readBinary(path);
    }
    if (result != kOk) unload();
    return result;
  }
  // The given extension no longer matters here: the text form goes first, and the binary one
  // serves when the text is missing or fails.
  const std::string text = base + ".gut";
  if (probe(text) != kNotFound) {
    if (readXml(text) == kOk) return kOk;
    nutmeg::NmLogDebug("[mkgui] \"%s\"の初期化に失敗しました。", text.c_str());
    unload();
  }
  const std::string binary = base + ".gutb";
  if (probe(binary) == kNotFound) return kNotFound;
  const int32_t result = readBinary(binary);
  if (result != kOk) unload();
  return result;
}

int32_t GuiLayoutFile::readXml(const std::string& path) {
  unload();
  kind_ = 1;
  GuiFile* file = nullptr;
  int32_t size = 0;
  const int32_t opened = openThroughLayer(path, file, size, false);
  if (opened != kOk) return opened;
  // The parser copies the text: it reads the layer's memory copy as it stands.
  const auto* text = reinterpret_cast<const char*>(GuiFileLayer::contents(file, nullptr));
  const int32_t result = parseXml(text, size_t(size));
  // Closed only after parsing, because text points into the layer's copy of the open file.
  GuiFileLayer::close(file);
  return result;
}

int32_t GuiLayoutFile::parseXml(const char* text, size_t size) {
  kind_ = 1;
  size_t start = 0;
  for (;;) {
    // Skips byte order marks and blanks in whatever order they come. If nothing remains, the
    // parser gets length 0 and reports an empty document.
    if (start + 3 <= size && std::memcmp(text + start, "\xEF\xBB\xBF", 3) == 0) {
      start += 3;
    } else if (start < size && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r')) {
      ++start;
    } else {
      break;
    }
  }
  document_ = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
  const tinyxml2::XMLError parsed = document_->Parse(text + start, size - start);
  if (parsed != tinyxml2::XML_SUCCESS) return layoutCodeFromXml(parsed);
  const tinyxml2::XMLElement* first = document_->FirstChildElement();
  if (first == nullptr) return kEmptyDocument;

  // Count, then flatten in document order.
  struct Flatten {
    std::vector<GuiElement>& records;
    std::vector<std::unique_ptr<GuiElementAttribute[]>>& blocks;
    // Counting first gives elements_ its final size; it must not grow during run(), which holds
    // references into it.
    static size_t count(const tinyxml2::XMLElement* e) {
      size_t n = 0;
      for (; e; e = e->NextSiblingElement()) n += 1 + count(e->FirstChildElement());
      return n;
    }
    // Fills one row of siblings with their subtrees and returns the index after them. For a(b, c),
    // d the records are a, b, c, d, with a.nextSibling 3 and b.nextSibling 1.
    size_t run(const tinyxml2::XMLElement* e, size_t index) {
      // A row of children starts right after its parent, so the parent is the record before; the
      // top row at index 0 has none.
      if (index > 0) records[index - 1].hasChildren = 1;
      size_t previous = SIZE_MAX;
      for (; e; e = e->NextSiblingElement()) {
        GuiElement& record = records[index];
        record.source = e;
        record.kind = 1;
        size_t attributeCount = 0;
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) ++attributeCount;
        if (attributeCount > 0) {
          // The block stays at its heap address when attributeBlocks_ grows, so the pointers into
          // it hold.
          auto block = std::make_unique<GuiElementAttribute[]>(attributeCount);
          size_t i = 0;
          for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next(), ++i) {
            block[i].target = a;
            block[i].kind = 1;
            block[i].next = i + 1 < attributeCount ? &block[i + 1] : nullptr;
          }
          record.attributes = block.get();
          blocks.push_back(std::move(block));
        }
        if (previous != SIZE_MAX) records[previous].nextSibling = uint32_t(index - previous);
        previous = index;
        const tinyxml2::XMLElement* child = e->FirstChildElement();
        index = child ? run(child, index + 1) : index + 1;
      }
      return index;
    }
  };
  elements_.assign(Flatten::count(first), GuiElement{});
  Flatten{elements_, attributeBlocks_}.run(first, 0);
  return kOk;
}

int32_t GuiLayoutFile::readBinary(const std::string& path) {
  unload();
  kind_ = 2;
  GuiFile* file = nullptr;
  int32_t size = 0;
  const int32_t opened = openThroughLayer(path, file, size, true);
  if (opened != kOk) return opened;
  std::vector<uint32_t> image(size_t(size) / 4);
  const int64_t read = GuiFileLayer::read(image.data(), 1, size, file);
  GuiFileLayer::close(file);
  if (read != size) return kReadError;
  return readBinaryImage(std::move(image), size_t(size));
}

// The 32-byte header has a four-byte mark, the total size at 4, the node count at 12 and the
// section offsets from 16. The root node follows at 32.
int32_t GuiLayoutFile::readBinaryImage(std::vector<uint32_t> image, size_t size) {
  unload();
  kind_ = 2;
  if (size == 0 || size % 4 != 0) return kEmptyDocument;
  if (size < 32 || image.size() * 4 < size) return kReadError;
  binary_ = std::make_unique<GuiBinaryLayout>();
  GuiBinaryLayout& layout = *binary_;
  layout.image = std::move(image);
  layout.size = size;
  const uint8_t* bytes = layout.bytes();
  const bool magic = std::memcmp(bytes, "GUTL", 4) == 0 || std::memcmp(bytes, "GUTC", 4) == 0;
  const uint32_t count = layout.u32(12);
  // A node takes at least 8 bytes, which limits the count before memory is set aside: 112 bytes
  // allow at most (112 - 32) / 8 = 10 nodes.
  if (!magic || layout.u32(4) != size || count > (size - 32) / 8) {
    binary_.reset();
    return kReadError;
  }
  for (int i = 0; i < 4; ++i) layout.sections[i] = layout.u32(16 + 4 * i);
  elements_.assign(count, GuiElement{});

  // Reads the node at `address` into record `index`; the next free index, or 0 on a breach.
  struct Walk {
    GuiLayoutFile& file;
    const GuiBinaryLayout& layout;
    // A success returns at least 1, which leaves 0 free to mean failure. The depth and index
    // limits bound the recursion.
    size_t read(uint64_t address, size_t index, int depth) {
      if (depth > kMaxDepth || index >= file.elements_.size() || !layout.fits(address, 8)) return 0;
      auto view = std::make_unique<GuiBinaryNodeView>();
      view->layout = &layout;
      view->address = uint32_t(address);
      // The name id is at +2, the type id at +4 and the flags at +6. Type id 0 means that the node
      // has no type.
      view->nameText = layout.string(layout.u16(address + 2));
      const uint16_t typeId = layout.u16(address + 4);
      view->typeText = typeId != 0 ? layout.string(typeId) : nullptr;
      view->flags = layout.u16(address + 6);
      if (view->nameText == nullptr || (typeId != 0 && view->typeText == nullptr)) return 0;
      const uint32_t valueType = view->flags & 0xF, width = (view->flags >> 4) & 7;
      GuiElement& record = file.elements_[index];
      record.source = view.get();
      record.kind = 2;
      if (view->typeText) {
        auto entry = std::make_unique<GuiElementAttribute[]>(1);
        entry[0].target = view.get();
        entry[0].kind = 2;
        record.attributes = entry.get();
        file.attributeBlocks_.push_back(std::move(entry));
      }
      // The view's heap address survives the move into views_, so this reference and record.source
      // stay valid.
      GuiBinaryNodeView& node = *view;
      file.views_.push_back(std::move(view));
      if (valueType != 0) {
        node.leaf = true;
        if (!layout.fits(address + 8, 4)) return 0;
        node.valueIndex = layout.u32(address + 8);
        // Tested once here so that integer() can later read the pool directly.
        const bool valid = valueType == 1 ? layout.string(node.valueIndex) != nullptr
                                          : layout.hasValue(width, node.valueIndex);
        return valid ? index + 1 : 0;
      }
      // Logged but not fatal: the node stays as an element without children.
      if (width > 2) {
        nutmeg::NmLogError("[mkgui] 不正なgutファイルです。[name=%s,type2=%d]", node.nameText, int(width));
        return index + 1;
      }
      const uint64_t unit = uint64_t(1) << width;
      auto field = [&](uint64_t at) -> uint64_t {
        return width == 0 ? layout.bytes()[at] : width == 1 ? layout.u16(at) : layout.u32(at);
      };
      if (!layout.fits(address + 8, unit)) return 0;
      const uint64_t children = field(address + 8);
      const uint64_t first = address + 8 + (width == 2 ? 4 : width == 1 ? 2 : 1);
      // Dividing keeps a huge child count from overflowing. first is at most size, because the
      // count field was found to fit.
      if (children > (layout.size - first) / unit) return 0;  // the offsets lie outside the image
      if (children != 0) record.hasChildren = 1;
      size_t next = index + 1, previous = 0;
      for (uint64_t i = 0; i < children; ++i) {
        // Offsets count from this node's address: 24 in a node at 32 leads to 56. As 0 is refused,
        // addresses rise with depth and the walk cannot loop.
        const uint64_t offset = field(first + i * unit);
        if (offset == 0) return 0;  // a child lies after its parent
        const size_t at = next;
        next = read(address + offset, at, depth + 1);
        if (next == 0) return 0;
        // The distance equals the number of records in the previous child's subtree, itself
        // included.
        if (i > 0) file.elements_[previous].nextSibling = uint32_t(at - previous);
        previous = at;
      }
      return next;
    }
  };
  // A failed walk leaves no partial tree: whatever it had filled in is dropped, views before the
  // image they point into.
  if (Walk{*this, layout}.read(32, 0, 0) == 0) {
    elements_.clear();
    views_.clear();
    attributeBlocks_.clear();
    binary_.reset();
    return kReadError;
  }
  return kOk;
}

}  // namespace mk::gui
