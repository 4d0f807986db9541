#pragma once

// Layout files: the XML text form (".gut", ".xml") and the little-endian binary form (".gutb") of one
// tree, loaded into a flat array of element records in document order (an element, its subtree, then
// its next sibling). Readers walk the records and never see which form the file had.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zu/foundation/vector.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace mk::gui {

enum GuiAlignment : int32_t {
  GuiAlignLeftTop = 0,
  GuiAlignCenterTop = 1,
  GuiAlignRightTop = 2,
  GuiAlignLeftMiddle = 3,
  GuiAlignCenterMiddle = 4,
  GuiAlignRightMiddle = 5,
  GuiAlignLeftBottom = 6,
  GuiAlignCenterBottom = 7,
  GuiAlignRightBottom = 8,
};

struct GuiBinaryLayout;
class GuiBinaryNodeView;

// One attribute of an element: an XML attribute (kind 1), or the type text of a binary node (kind 2),
// which reads as "xsi:type".
struct GuiElementAttribute {
  const void* target = nullptr;
  GuiElementAttribute* next = nullptr;
  int32_t kind = 0;

  const char* name() const;
  const char* value() const;
};

// One element record. Kind 0 records (unset) answer null or the default.
struct GuiElement {
  const void* source = nullptr;  // the XML element (kind 1) or the binary node view (kind 2)
  GuiElementAttribute* attributes = nullptr;
  uint32_t nextSibling = 0;  // records to the next sibling; 0: none
  uint8_t hasChildren = 0;   // the first child is the next record
  int32_t kind = 0;

  // The first child named `name` (any child for null); null when none.
  const GuiElement* findChild(const char* name) const;
  // The next sibling named `name` (any for null); null after the last.
  const GuiElement* findNextSibling(const char* name) const;
  const char* name() const;
  const char* getText() const;
  // The decimal integer at the start of the text (0 without one; beyond the int range, its nearest
  // end), or a binary leaf's integer.
  int32_t getInt() const;
  float getFloat(float fallback) const;
  // The number as written, for range checks: a binary leaf's integer, else the text read as a decimal
  // number (the C library's reading: inf and nan pass, a value beyond a double's range is infinite);
  // the fallback without a value.
  double getNumber(double fallback) const;
  bool getBool(bool fallback) const;
  GuiAlignment getAlignment(GuiAlignment fallback) const;
  // The first three children as floats (missing: 0), w = 1.
  zuVector getVector() const;
  // The first four children as integers cut to 16 bits (missing: 0).
  std::array<int16_t, 4> getShort4() const;
  // The XML element of a kind 1 record, else null.
  const tinyxml2::XMLElement* xmlElement() const;
};

// The alignment of one of the nine names ("LeftTop" ... "RightBottom"); the fallback for any other
// text or none.
GuiAlignment guiAlignmentFromText(const char* text, GuiAlignment fallback);

// Hexadecimal digits from the start of the text, most significant first, up to the first other
// character; "" gives 0.
uint32_t parseHexColor(const char* text);

class GuiLayoutFile {
public:
  // Result codes besides tinyxml2's parse codes.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kNotFound = 3;
  static constexpr int32_t kReadError = 5;
  static constexpr int32_t kParseError = 6;  // tinyxml2's general parse failure
  static constexpr int32_t kEmptyDocument = 15;
  // Nesting of the binary form past this many levels is refused.
  static constexpr int32_t kMaxDepth = 100;

  GuiLayoutFile();
  ~GuiLayoutFile();
  GuiLayoutFile(const GuiLayoutFile&) = delete;
  GuiLayoutFile& operator=(const GuiLayoutFile&) = delete;

  // Loads the file through the GUI file layer. With exactName the name is tried as given first (".gut"
  // and ".xml" as XML, ".gutb" as binary); then the base name with ".gut", then with ".gutb".
  // 0 on success, else an error code; a failed load leaves no records.
  int32_t load(const char* name, bool exactName);
  void unload();

  // 0 nothing loaded, 1 XML, 2 binary.
  int32_t kind() const { return kind_; }
  // Record 0 is the root; null when nothing is loaded.
  const GuiElement* elements() const { return elements_.empty() ? nullptr : elements_.data(); }
  size_t elementCount() const { return elements_.size(); }

  // The two forms read from a file, for the loader and its tests.
  int32_t readXml(const std::string& path);
  int32_t readBinary(const std::string& path);
  // The binary form from bytes already in memory.
  int32_t readBinaryImage(std::vector<uint32_t> image, size_t size);

private:
  int32_t parseXml(const char* text, size_t size);

  std::unique_ptr<tinyxml2::XMLDocument> document_;
  std::unique_ptr<GuiBinaryLayout> binary_;
  std::vector<GuiElement> elements_;
  std::vector<std::unique_ptr<GuiBinaryNodeView>> views_;
  std::vector<std::unique_ptr<GuiElementAttribute[]>> attributeBlocks_;
  int32_t kind_ = 0;
};

// tinyxml2's parse result as the layout loader reports it: its general parse failure (15) becomes 6
// and its empty document (13) becomes 15, so 15 keeps one meaning; other codes pass as they are.
int32_t layoutCodeFromXml(int32_t tinyxmlError);

}  // namespace mk::gui
