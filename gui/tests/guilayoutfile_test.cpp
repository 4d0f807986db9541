/*
 * Drives GuiLayoutFile::load with files held in memory and checks the result code, the form that
 * was read and the element records it leaves. The fixture installs a MemoryAccess in GuiFileLayer,
 * tests put XML text or binary images into its map under a file name, and load reaches them
 * through that layer. Binary images come either from the layout writer, to compare both forms of
 * one document, or byte by byte from HandImage and chain, to set single fields to chosen values.
 * GuiLayoutFile objects are often loaded repeatedly, so many checks also show that a failed load
 * drops the records of the one before.
 */
#include "gui/layout/guilayoutfile.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/tools/gutbwriter.h"
#include "gui/tests/memory_file_access.h"
#include "gui/tests/nmlog_capture.h"

namespace mk::gui {
namespace {

using testing::MemoryAccess;

// The file layer is global state, so each test sets it up anew and shuts it down again. The access
// object is a member and therefore still exists when TearDown runs; files may be added to it after
// SetUp, because the layer works on this object through its pointer.
class GuiLayoutFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    GuiFileLayer::initialize();
    GuiFileLayer::setAccess(&access);
    nutmeg::testing::captureLog();
  }
  void TearDown() override { GuiFileLayer::shutdown(); }

  // Returns the binary form of the same XML. A writer failure is reported with EXPECT, since the
  // fatal ASSERT macros can only be used in functions returning void; the caller then goes on with
  // an empty image.
  std::string twin(const std::string& xml, const char* magic = "GUTL") {
    std::string error;
    std::string image = tools::writeBinaryLayout(xml, magic, error);
    EXPECT_FALSE(image.empty()) << error;
    return image;
  }

  MemoryAccess access;
  GuiLayoutFile file;
};

// A root element "R" holding one leaf "V" of type text "T", its flags and pool values given:
//   32 root node (u8 count 1, offset 12) | 44 leaf (value index 0) | 56 string table "", "R", "V", "T"
//   | 80 u32 pool | 84 u16 pool | 86 u8 pool | 88 end.
struct HandImage {
  // The zero fill matters: fields the constructor does not write stay 0, among them the root's
  // type index and flags, the leaf's value index and the empty string at the start of the text
  // area.
  std::string bytes = std::string(88, '\0');
  // Both helpers store little-endian, one byte at a time, so neither the host's byte order nor the
  // alignment of the offset matters.
  void u16(size_t at, uint16_t v) {
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char(v >> 8);
  }
  void u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  }
  // The low four bits of leafFlags choose the kind of value, the next three its width (0 for u8, 1
  // for u16, 2 for u32) and 0x80 marks it signed. The width decides which of the three pool values
  // is read.
  HandImage(uint16_t leafFlags, uint32_t pool32, uint16_t pool16, uint8_t pool8) {
    std::memcpy(bytes.data(), "GUTL", 4);
    // Header fields: image size at 4, node count at 12, string table at 16, then the u32, u16 and
    // u8 pools at 20, 24 and 28, all as offsets from the start of the image.
    u32(4, 88);
    u32(12, 2);
    u32(16, 56);
    u32(20, 80);
    u32(24, 84);
    u32(28, 86);
    u16(34, 1);  // root: name "R", no type, element of u8 width
    // The child offset counts from the node itself, not from the image: 32 + 12 = 44, the leaf.
    bytes[40] = 1;
    bytes[41] = 12;
    u16(46, 2);  // leaf: name "V", type "T"
    u16(48, 3);
    u16(50, leafFlags);
    // String offsets count from the table start at 56. The four u32 entries take 16 bytes, so
    // string 0 is the zero byte at 72, "R" is at 73, "V" at 75 and "T" at 77.
    const uint32_t offsets[4] = {16, 17, 19, 21};
    for (int i = 0; i < 4; ++i) u32(56 + size_t(i) * 4, offsets[i]);
    std::memcpy(bytes.data() + 56 + 17, "R\0V\0T", 6);
    u32(80, pool32);
    u16(84, pool16);
    bytes[86] = char(pool8);
  }
};

TEST_F(GuiLayoutFileTest, NamesWithoutAnExtensionAreRefusedUntouched) {
  // The first four names are refused for their form; the last is well formed but has no entry in
  // the map. All five give the same code, 3.
  const char* rows[] = {"dialog", ".gut", "x", nullptr, "missing.gut"};
  for (const char* row : rows) {
    EXPECT_EQ(file.load(row, true), 3) << (row ? row : "null");
    EXPECT_EQ(file.elements(), nullptr);
  }
  EXPECT_EQ(access.opens.size(), 0u);  // nothing opened: the missing file was only looked for
}

// Each stored file has its own root name, so the root shows which file was read. With exact set,
// the given name is tried first, yet "menu/b.gut" still reaches b.gutb because no text file
// exists. Without it, the extension given does not decide the form.
TEST_F(GuiLayoutFileTest, WhichFormIsRead) {
  access.files["menu/a.gut"] = "<Text/>";
  access.files["menu/a.gutb"] = twin("<Binary/>");
  access.files["menu/b.gutb"] = twin("<OnlyBinary/>");
  access.files["menu/c.txt"] = "<Other/>";
  const struct {
    const char* name;
    bool exact;
    int32_t result;
    const char* root;
  } rows[] = {
      {"menu/a.gutb", true, 0, "Binary"},  // the exact name wins
      {"menu/a.gutb", false, 0, "Text"},   // else the text form first
      {"menu/a.xml", false, 0, "Text"},
      {"menu/a.gut", true, 0, "Text"},
      {"menu/b.gut", true, 0, "OnlyBinary"},
      {"menu/b.xml", false, 0, "OnlyBinary"},
      {"menu/c.txt", true, 3, nullptr},  // an exact name of another extension
      {"menu/d.gut", false, 3, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(file.load(row.name, row.exact), row.result);
    if (row.root) {
      ASSERT_NE(file.elements(), nullptr);
      EXPECT_STREQ(file.elements()->name(), row.root);
      EXPECT_EQ(file.kind(), std::string(row.root) == "Text" ? 1 : 2);
    } else {
      // The same object held a loaded layout in an earlier row, so this also checks that a failed
      // load clears both the records and the kind.
      EXPECT_EQ(file.elements(), nullptr);
      EXPECT_EQ(file.kind(), 0);
    }
  }
}

TEST_F(GuiLayoutFileTest, ABrokenTextFormFallsBackToTheBinaryForm) {
  access.files["l.gut"] = "<Layer><Open></Layer>";
  access.files["l.gutb"] = twin("<Layer/>");
  EXPECT_EQ(file.load("l.gut", false), 0);
  EXPECT_EQ(file.kind(), 2);
  EXPECT_EQ(nutmeg::testing::countLines(nutmeg::NmLogLevelDebug, "[mkgui] \"l.gut\"の初期化に失敗しました。"), 1);
  access.files.erase("l.gutb");
  // With the binary form gone there is nothing to fall back to, so the load fails, and the records
  // from the successful load above must not survive.
  EXPECT_NE(file.load("l.gut", false), 0);
  EXPECT_EQ(file.elements(), nullptr);
}

TEST_F(GuiLayoutFileTest, TextRowsReadAlikeInBothForms) {
  const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<Layer xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" Version="2">
  <Name>title_menu</Name>
  <Empty/>
  <Position><X>12.5</X><Y>-3</Y><Z>0</Z></Position>
  <Rect><A>1</A><B>-129</B><C>70000</C><D>-2</D></Rect>
  <Count>200</Count>
  <Big>-100000</Big>
  <Padded>007</Padded>
  <Visible>true</Visible>
  <Align>CenterMiddle</Align>
  <Node xsi:type="ImageNode"><Label>日本語のラベル</Label></Node>
  <Node xsi:type="TextNode"/>
</Layer>)";
  // The values are chosen to need different storage: 200 fits u8, -129 needs a signed 16-bit
  // value, 70000 and -100000 need 32 bits. "007" must come back with its zeros, so its text cannot
  // be rebuilt from the number 7.
  access.files["t.gut"] = xml;
  access.files["t.gutb"] = twin(xml);
  GuiLayoutFile binary;
  ASSERT_EQ(file.load("t.gut", true), 0);
  ASSERT_EQ(binary.load("t.gutb", true), 0);
  ASSERT_EQ(file.elementCount(), 20u);
  ASSERT_EQ(binary.elementCount(), file.elementCount());
  // Records are compared by index, so both forms must flatten the tree in the same order;
  // nextSibling has to match as well.
  for (size_t i = 0; i < file.elementCount(); ++i) {
    const GuiElement& x = file.elements()[i];
    const GuiElement& b = binary.elements()[i];
    SCOPED_TRACE(x.name());
    EXPECT_STREQ(b.name(), x.name());
    EXPECT_EQ(b.hasChildren, x.hasChildren);
    EXPECT_EQ(b.nextSibling, x.nextSibling);
    if (!x.hasChildren) {
      EXPECT_STREQ(b.getText(), x.getText());
      EXPECT_EQ(b.getInt(), x.getInt());
      // The defaults -7 and RightBottom occur nowhere in the document, so if just one form fell
      // back to its default, the comparison would fail.
      EXPECT_EQ(b.getFloat(-7.0f), x.getFloat(-7.0f));
      EXPECT_EQ(b.getAlignment(GuiAlignRightBottom), x.getAlignment(GuiAlignRightBottom));
    }
    if (x.name() == std::string("Node")) {
      ASSERT_NE(b.attributes, nullptr);
      EXPECT_STREQ(b.attributes->name(), "xsi:type");
      EXPECT_STREQ(b.attributes->value(), x.attributes->value());
      EXPECT_EQ(b.attributes->next, nullptr);
    }
  }
  const GuiElement* root = file.elements();
  EXPECT_STREQ(root->attributes->name(), "xmlns:xsi");  // XML attributes in document order
  EXPECT_STREQ(root->attributes->next->name(), "Version");
  EXPECT_EQ(binary.elements()->attributes, nullptr);  // no type text, no entry
  for (const GuiLayoutFile* each : {&file, &binary}) {
    const GuiElement* top = each->elements();
    EXPECT_STREQ(top->findChild("Name")->getText(), "title_menu");
    EXPECT_EQ(top->findChild("Empty")->findChild(nullptr), nullptr);
    EXPECT_EQ(top->findChild("Empty")->getBool(true), true);  // no text: the default
    EXPECT_EQ(top->findChild("Visible")->getBool(false), true);
    const zuVector v = top->findChild("Position")->getVector();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.w}), (std::vector<float>{12.5f, -3, 0, 1}));
    // 70000 does not fit 16 bits and is cut to its low half: 70000 - 65536 = 4464. Both forms must
    // wrap alike.
    EXPECT_EQ(top->findChild("Rect")->getShort4(), (std::array<int16_t, 4>{1, -129, int16_t(70000), -2}));
    EXPECT_STREQ(top->findChild("Node")->findNextSibling("Node")->attributes->value(), "TextNode");
    EXPECT_EQ(top->findChild("Node")->findNextSibling("Node")->findNextSibling(nullptr), nullptr);
    EXPECT_EQ(top->findChild("Align")->getAlignment(GuiAlignLeftTop), GuiAlignCenterMiddle);
    EXPECT_EQ(top->findChild("Missing"), nullptr);
  }
}

// A vector is read from the first three children of its element in either form; missing ones are 0,
// a fourth child is not read, w is always 1.
TEST_F(GuiLayoutFileTest, VectorsReadTheirFirstThreeChildren) {
  const struct {
    const char* children;
    std::vector<float> vector;
  } rows[] = {
      {"<X>1.5</X><Y>-2</Y><Z>7.25</Z>", {1.5f, -2, 7.25f, 1}},
      {"<X>4</X><Y>5</Y>", {4, 5, 0, 1}},
      {"<X>1</X><Y>2</Y><Z>-3</Z><W>9</W>", {1, 2, -3, 1}},
      {"", {0, 0, 0, 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.children);
    const std::string xml = std::string("<Layer><Position>") + row.children + "</Position></Layer>";
    access.files["p.gut"] = xml;
    access.files["p.gutb"] = twin(xml);
    GuiLayoutFile binary;
    ASSERT_EQ(file.load("p.gut", true), 0);
    ASSERT_EQ(binary.load("p.gutb", true), 0);
    for (const GuiLayoutFile* each : {&file, &binary}) {
      const zuVector v = each->elements()->findChild("Position")->getVector();
      EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.w}), row.vector) << (each == &file ? "text" : "binary");
    }
  }
}

TEST_F(GuiLayoutFileTest, BinaryLeafValues) {
  // In the rows, 0x94 is kind 4, width 1, signed: 0xFFFE reads as -2, while 0x14 without the sign
  // bit gives 65534. At 32 bits the result is -1 even with the sign bit clear. The expected
  // booleans are true just where the stored value is 1, whatever the kind.
  const struct {
    uint16_t flags;
    uint32_t pool32;
    uint16_t pool16;
    uint8_t pool8;
    const char* text;  // null: no text form
    int32_t integer;
    bool boolean;  // with default false
  } rows[] = {
      {0x84, 0, 0, 0xFF, "-1", -1, false},                // signed 8-bit
      {0x04, 0, 0, 0xFF, "255", 255, false},              // unsigned 8-bit
      {0x94, 0, 0xFFFE, 0, "-2", -2, false},              // signed 16-bit
      {0x14, 0, 0xFFFE, 0, "65534", 65534, false},        // unsigned 16-bit
      {0x24, 0xFFFFFFFF, 0, 0, "-1", -1, false},          // 32-bit
      {0x05, 0, 0, 0xFF, "0000FF", 255, false},           // colour
      {0x02, 0, 0, 2, "true", 2, false},                  // boolean 2: "true" as text, false as a value
      {0x02, 0, 0, 1, "true", 1, true},
      {0x02, 0, 0, 0, "false", 0, false},
      {0x03, 0, 0, 9, nullptr, 9, false},                 // a number without text form
      {0x06, 0, 0, 1, "", 1, true},                       // no text
      {0x34, 0, 0, 0xFF, "0", 0, false},                  // width 3 has no pool
      {0x01, 0, 0, 0, "", 0, false},                      // string 0 of the table
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flags);
    access.files["v.gutb"] = HandImage(row.flags, row.pool32, row.pool16, row.pool8).bytes;
    ASSERT_EQ(file.load("v.gutb", true), 0);
    const GuiElement* leaf = file.elements()->findChild("V");
    ASSERT_NE(leaf, nullptr);
    // EXPECT_STREQ accepts null pointers and treats two nulls as equal, so the row without text
    // form needs no branch.
    EXPECT_STREQ(leaf->getText(), row.text);
    EXPECT_EQ(leaf->getInt(), row.integer);
    EXPECT_EQ(leaf->getBool(false), row.boolean);
    EXPECT_STREQ(leaf->attributes->value(), "T");
  }
}

TEST_F(GuiLayoutFileTest, BinaryImageBreachesGiveReadErrorsAndNoRecords) {
  // Builds a fresh valid image, with a u8 leaf of value 7, and applies one change, so each refusal
  // has a single cause.
  auto patched = [](auto change) {
    HandImage image(0x04, 0, 0, 7);
    change(image);
    return image.bytes;
  };
  // The count limit lies between 7 and 8 for this 88-byte image: 7 * 12 = 84 fits into it, 8 * 12
  // = 96 does not. A count above the two real nodes is thus accepted, while 1 is too few for the
  // nodes reached. Value index 5 points at 86 + 5 = 91, past the end.
  const struct {
    const char* what;
    std::string bytes;
    int32_t result;
  } rows[] = {
      {"as made", patched([](HandImage&) {}), 0},
      {"GUTC", patched([](HandImage& i) { std::memcpy(i.bytes.data(), "GUTC", 4); }), 0},
      {"30 bytes", patched([](HandImage&) {}).substr(0, 30), 15},
      {"28 bytes", patched([](HandImage&) {}).substr(0, 28), 5},
      {"bad magic", patched([](HandImage& i) { std::memcpy(i.bytes.data(), "GUTX", 4); }), 5},
      {"size field 4 more", patched([](HandImage& i) { i.u32(4, 92); }), 5},
      {"count one short", patched([](HandImage& i) { i.u32(12, 1); }), 5},
      {"count past the image", patched([](HandImage& i) { i.u32(12, 8); }), 5},
      {"count at the limit", patched([](HandImage& i) { i.u32(12, 7); }), 0},
      {"child offset 0", patched([](HandImage& i) { i.bytes[41] = 0; }), 5},
      {"child outside", patched([](HandImage& i) { i.bytes[41] = char(200); }), 5},
      {"child count outside", patched([](HandImage& i) { i.bytes[40] = char(100); }), 5},
      {"name id outside", patched([](HandImage& i) { i.u16(46, 9); }), 5},
      {"type id outside", patched([](HandImage& i) { i.u16(48, 9); }), 5},
      {"string outside", patched([](HandImage& i) { i.u32(64, 1000); }), 5},
      {"string table outside", patched([](HandImage& i) { i.u32(16, 4000); }), 5},
      {"value index outside", patched([](HandImage& i) { i.u32(52, 5); }), 5},
      {"pool outside", patched([](HandImage& i) { i.u32(28, 0xFFFFFFF0u); }), 5},
      {"string value outside", patched([](HandImage& i) { i.u16(50, 0x01);
         i.u32(52, 77); }), 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    access.files["b.gutb"] = row.bytes;
    EXPECT_EQ(file.load("b.gutb", true), row.result);
    EXPECT_EQ(file.elements() != nullptr, row.result == 0);
    if (row.result == 0) {
      EXPECT_EQ(file.elements()->findChild("V")->getInt(), 7);
    }
  }
}

TEST_F(GuiLayoutFileTest, ElementWidthsThreeToSevenAreLoggedAndReadAsLeaves) {
  for (uint16_t width = 3; width <= 7; ++width) {
    HandImage image(0x04, 0, 0, 7);
    // Offset 38 holds the root's flags. Shifting by 4 fills the three width bits and leaves the
    // kind at 0, an element; 7 is the largest width before the sign bit is touched.
    image.u16(38, uint16_t(width << 4));
    access.files["w.gutb"] = image.bytes;
    nutmeg::testing::captureLog();
    ASSERT_EQ(file.load("w.gutb", true), 0) << width;
    // The load still succeeds, but the root loses its child and has no text.
    EXPECT_EQ(file.elements()->hasChildren, 0);
    EXPECT_EQ(file.elements()->getText(), nullptr);
    const std::string line = "[mkgui] 不正なgutファイルです。[name=R,type2=" + std::to_string(width) + "]";
    EXPECT_EQ(nutmeg::testing::countLines(nutmeg::NmLogLevelError, line), 1) << width;
  }
}

// A chain of `levels` nodes named "N", each the only child of the one before, the last a leaf.
std::string chain(int levels) {
  // For 101 levels the nodes end at 32 + 101 * 12 = 1244 and the image at 1260. The last 16 bytes
  // hold two string offsets, the two strings with padding, and the value byte at nodes + 12.
  const size_t nodes = 32 + size_t(levels) * 12, size = nodes + 16;  // then "", "N" and one u8 value
  HandImage image(0, 0, 0, 0);
  // Replaces the 88 bytes the constructor made; HandImage serves here only for its u16 and u32
  // writers.
  image.bytes.assign(size, '\0');
  std::memcpy(image.bytes.data(), "GUTL", 4);
  image.u32(4, uint32_t(size));
  image.u32(12, uint32_t(levels));
  image.u32(16, uint32_t(nodes));
  // The u32 and u16 pools start at the end of the image and so are empty; the leaf reads the u8
  // pool.
  image.u32(20, uint32_t(size));
  image.u32(24, uint32_t(size));
  image.u32(28, uint32_t(nodes + 12));
  for (int i = 0; i < levels; ++i) {
    const size_t at = 32 + size_t(i) * 12;
    image.u16(at + 2, 1);
    if (i + 1 < levels) {
      image.bytes[at + 8] = 1;
      image.bytes[at + 9] = 12;
    } else {
      image.u16(at + 6, 0x04);
    }
  }
  image.u32(nodes, 8);
  image.u32(nodes + 4, 9);
  image.bytes[nodes + 9] = 'N';
  return image.bytes;
}

TEST_F(GuiLayoutFileTest, NestingLimits) {
  // The root counts as depth 0, so 101 nodes put the leaf at 100, the deepest level accepted. One
  // node more turns the whole image down.
  access.files["deep.gutb"] = chain(101);  // the leaf at depth 100
  EXPECT_EQ(file.load("deep.gutb", true), 0);
  ASSERT_EQ(file.elementCount(), 101u);
  EXPECT_EQ(file.elements()[100].getInt(), 0);
  EXPECT_STREQ(file.elements()[100].name(), "N");
  access.files["deeper.gutb"] = chain(102);
  EXPECT_EQ(file.load("deeper.gutb", true), 5);
  EXPECT_EQ(file.elements(), nullptr);
  std::string xml;
  for (int i = 0; i < 101; ++i) xml += "<N>";
  for (int i = 0; i < 101; ++i) xml += "</N>";
  // deep.gutb is still in the map and loads, so the error expected here also shows that an exact
  // load does not move on to the binary form when the text exists but fails to parse.
  access.files["deep.gut"] = xml;  // the XML parser's own limit, passed on as it is
  EXPECT_EQ(file.load("deep.gut", true), tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED);
}

TEST_F(GuiLayoutFileTest, XmlErrorCodes) {
  const struct {
    const char* text;
    int32_t result;
  } rows[] = {
      {"", 15},                 // an empty file
      {" \r\n\t ", 15},         // white space only
      {"\xEF\xBB\xBF  <A/>", 0},  // a byte-order mark and white space before the root
      {"<A><B></A>", 14},       // mismatched element
      {"<A>", 14},              // never closed
      {"<A></A><", 6},          // the parser's general failure
      {"<A", 6},                // an element cut short
      {"<A b=></A>", 7},        // attribute
      {"</A>", 15},             // no element at all
  };
  for (const auto& row : rows) {
    access.files["x.gut"] = row.text;
    EXPECT_EQ(file.load("x.gut", true), row.result) << row.text;
  }
  // tinyxml2's code 13, an empty document, becomes 15, and its own 15, the general parsing error,
  // becomes 6, which it shares with element errors. The other codes listed pass unchanged.
  const struct {
    int32_t tinyxml, layout;
  } codes[] = {{0, 0}, {13, 15}, {15, 6}, {14, 14}, {18, 18}, {6, 6}};
  for (const auto& code : codes) EXPECT_EQ(layoutCodeFromXml(code.tinyxml), code.layout) << code.tinyxml;
}

TEST(GuiLayoutText, AlignmentsAndHexColours) {
  const struct {
    const char* text;
    uint32_t value;
  } hex[] = {{"12G", 0x12}, {"ff00ff", 0xFF00FF}, {"FF00FF", 0xFF00FF}, {"", 0}, {"0", 0}, {"G1", 0}};
  // Parsing stops at the first character that is not a hex digit: "12G" gives 0x12, and "G1" gives
  // 0 because nothing precedes the G. Both letter cases count as digits.
  for (const auto& row : hex) EXPECT_EQ(parseHexColor(row.text), row.value) << row.text;

  GuiLayoutFile file;
  MemoryAccess access;
  access.files["a.gut"] = "<R><A>centerMiddle</A><A>RightBottom</A><A/></R>";
  // This test does not use the fixture, so it installs its own access object and shuts the layer
  // down before that local object goes out of scope.
  GuiFileLayer::setAccess(&access);
  ASSERT_EQ(file.load("a.gut", true), 0);
  const GuiElement* a = file.elements()->findChild("A");
  // The defaults differ from the names in the text, so a returned default shows that the text was
  // not matched. The third element has no text at all and gives its default too.
  EXPECT_EQ(a->getAlignment(GuiAlignLeftBottom), GuiAlignLeftBottom);  // case matters
  EXPECT_EQ(a->findNextSibling("A")->getAlignment(GuiAlignLeftTop), GuiAlignRightBottom);
  EXPECT_EQ(a->findNextSibling("A")->findNextSibling("A")->getAlignment(GuiAlignCenterTop), GuiAlignCenterTop);
  GuiFileLayer::shutdown();
}

}  // namespace
}  // namespace mk::gui
