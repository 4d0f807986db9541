/*
 * Tests layout nodes against a real system, manager and layer, with layout files served from
 * memory. The reading tests load a node and flatten what its getters return into one comparable
 * snapshot, held against a fresh node's snapshot with the expected changes applied. Text layouts
 * are also run through the binary writer, and a small hand assembler builds binary images whose
 * value pools and offset widths the test picks itself. The tree tests use node subclasses that log
 * or count their hooks, so the order of events can be compared as a list. Geometry, colour,
 * culling and anchoring tests set up a tree, run a refresh from its root and then read the
 * results, because that pass computes them.
 */
#include "gui/nodes/guinode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guicrc32.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/tools/gutbwriter.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/tests/memory_file_access.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/propertyreader.h"
#include "gui/tests/recording_draw_queue.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using nutmeg::testing::countLines;

// A binary layout assembled by hand: a tree of nodes, each a leaf with a value (type, width, sign) or
// an element whose child offsets have the given width (0 u8, 1 u16, 2 u32).
struct HandNode {
  std::string name;
  uint16_t flags = 0;  // value type | width << 4 | 0x80 signed
  uint32_t index = 0;  // into the string table or the pool of the width
  // Written when the low four bits of flags are 0. For a leaf, place() stores the index and
  // returns before it looks at them.
  std::vector<HandNode> children;
};

// The low four bits of flags must not be 0, or place() writes the node as an element and drops the
// index.
HandNode leaf(std::string name, uint16_t flags, uint32_t index) { return {std::move(name), flags, index, {}}; }
// Leaves the value type at 0, which is how place() tells an element from a leaf. The width sits in
// the same bits as a leaf's width, but here it sizes the child count and the child offsets.
HandNode element(std::string name, std::vector<HandNode> children, uint16_t width = 0) {
  return {std::move(name), uint16_t(width << 4), 0, std::move(children)};
}

// Collects strings and values first and lays out the image in build(). Leaves refer to values by
// index, so the pools have to be filled so that these indexes match, while names are added to the
// strings during the build.
struct HandImage {
  std::vector<std::string> strings{""};
  std::vector<uint32_t> pool32;
  std::vector<uint16_t> pool16;
  std::vector<uint8_t> pool8;

  // Returns the index of an equal string if there is one, so a name used twice, such as X, is
  // stored once. Indexes stay valid because strings are only appended.
  uint32_t string(const std::string& text) {
    for (size_t i = 0; i < strings.size(); ++i)
      if (strings[i] == text) return uint32_t(i);
    strings.push_back(text);
    return uint32_t(strings.size() - 1);
  }

  // Lays the image out as a 32-byte header, the nodes, the string offset table, the string bytes
  // and then the pools from 32 bits down to 8. The header is filled in last, when the addresses
  // and the total size are known.
  std::string build(const HandNode& root) {
    std::string out(32, '\0');
    uint32_t count = 0;
    // Has to run before the string table is written, since place() adds the node names to the
    // strings. It ends on a multiple of 4, as leaves take 12 bytes and elements are padded.
    place(root, out, count);
    const auto align = [&] { out.resize((out.size() + 3) & ~size_t(3), '\0'); };
    const uint32_t table = uint32_t(out.size());
    // Offsets count from the start of the table, so the first string lies just behind the table's
    // own entries. With 10 strings the first offset is 40; the empty string takes one byte, which
    // puts the second string at 41.
    uint32_t offset = uint32_t(strings.size() * 4);
    for (const std::string& text : strings) {
      put(out, uint32_t(out.size()), 4, offset);
      offset += uint32_t(text.size() + 1);
    }
    // The extra byte copies the terminating zero, which the offsets above have already counted.
    for (const std::string& text : strings) out.append(text.c_str(), text.size() + 1);
    align();
    // Going from the widest pool to the narrowest keeps each one aligned for its values without
    // padding between them, once the strings have been padded to 4.
    const uint32_t at32 = uint32_t(out.size());
    for (uint32_t v : pool32) put(out, uint32_t(out.size()), 4, v);
    const uint32_t at16 = uint32_t(out.size());
    for (uint16_t v : pool16) put(out, uint32_t(out.size()), 2, v);
    const uint32_t at8 = uint32_t(out.size());
    for (uint8_t v : pool8) out.push_back(char(v));
    align();
    std::memcpy(out.data(), "GUTL", 4);
    // The size field covers the padded image, so it is written after the last align(). Bytes 8 to
    // 11 of the header stay zero.
    put(out, 4, 4, uint32_t(out.size()));
    put(out, 12, 4, count);
    put(out, 16, 4, table);
    put(out, 20, 4, at32);
    put(out, 24, 4, at16);
    put(out, 28, 4, at8);
    return out;
  }

private:
  // Writes the low bytes of value in little-endian order, growing the buffer if the write ends
  // past it. Higher bytes are dropped silently: 300 written as one byte leaves 44.
  static void put(std::string& out, uint32_t at, int bytes, uint32_t value) {
    if (out.size() < at + uint32_t(bytes)) out.resize(at + uint32_t(bytes), '\0');
    for (int i = 0; i < bytes; ++i) out[at + uint32_t(i)] = char((value >> (8 * i)) & 0xFF);
  }
  // Writes the node at the end of `out` and its children after it; returns its address.
  uint32_t place(const HandNode& node, std::string& out, uint32_t& count) {
    // The address is taken before anything is appended. Child offsets are measured from it and not
    // from the start of the image.
    const uint32_t address = uint32_t(out.size());
    ++count;
    put(out, address + 2, 2, string(node.name));
    // This write also grows the node to 8 bytes; the two bytes at 0 and the two at 4 are left as
    // zeros.
    put(out, address + 6, 2, node.flags);
    if ((node.flags & 0xF) != 0) {
      put(out, address + 8, 4, node.index);
      return address;
    }
    // Width 0, 1 or 2 gives units of 1, 2 or 4 bytes. The count takes one unit and each offset
    // another, so a width of 0 can reach children at most 255 bytes from the node.
    const int unit = 1 << ((node.flags >> 4) & 7);
    put(out, address + 8, unit, uint32_t(node.children.size()));
    const uint32_t first = address + 8 + uint32_t(unit);
    // Reserves the offset slots before the children are placed, because they are appended behind
    // them. An element at 64 with two one-byte offsets has them at 73 and 74, and its first child
    // starts at 76.
    out.resize((first + node.children.size() * size_t(unit) + 3) & ~size_t(3), '\0');
    for (size_t i = 0; i < node.children.size(); ++i) {
      const uint32_t child = place(node.children[i], out, count);
      // Filled in after the child is placed, since its address depends on how much space the
      // subtrees before it took.
      put(out, first + uint32_t(i) * uint32_t(unit), unit, child - address);
    }
    return address;
  }
};

// What a read left in a node.
struct Seen {
  uint32_t flags = 0;
  std::array<float, 2> position{}, size{}, designSize{}, scale{}, rotation{}, center{};
  float alpha = 0;
  std::array<float, 3> add{}, mul{};
  NmQID name, tag;
  std::string stop;

  // Compares floats exactly, so expected values are ones that the reader stores without rounding
  // differences. A NaN in a snapshot would make it unequal even to itself.
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << "flags " << std::hex << s.flags << std::dec << " pos " << s.position[0] << "," << s.position[1] << " size "
      << s.size[0] << "," << s.size[1] << " design " << s.designSize[0] << "," << s.designSize[1] << " scale "
      << s.scale[0] << "," << s.scale[1] << " rot " << s.rotation[0] << "," << s.rotation[1] << " center "
      << s.center[0] << "," << s.center[1] << " alpha " << s.alpha << " add " << s.add[0] << "," << s.add[1] << ","
      << s.add[2] << " mul " << s.mul[0] << "," << s.mul[1] << "," << s.mul[2] << " name '" << s.name.text << "' tag '"
      << s.tag.text << "' stop '" << s.stop << "'";
}

// Reads the node through its public getters. The stop element's name is copied into the snapshot,
// so the snapshot can outlive the layout file that owns the element.
Seen see(GuiNode& node, const GuiElement* stop) {
  Seen s;
  s.flags = node.flags();
  node.getPosition(s.position[0], s.position[1]);
  node.getSize(s.size[0], s.size[1]);
  s.designSize = node.designSize();
  node.getScale(s.scale[0], s.scale[1]);
  node.getRotation(s.rotation[0], s.rotation[1]);
  node.getCenter(s.center[0], s.center[1]);
  s.alpha = node.getAlpha();
  node.getAddColor(s.add[0], s.add[1], s.add[2]);
  node.getMulColor(s.mul[0], s.mul[1], s.mul[2]);
  s.name = *node.getName();
  s.tag = *node.getTag();
  s.stop = stop != nullptr ? stop->name() : "";
  return s;
}

constexpr uint32_t kInitial = GuiNode::kInitialFlags;

// The state of a fresh component node with the given changes.
Seen fresh() {
  Seen s;
  s.flags = kInitial;
  s.scale = {1, 1};
  s.alpha = 1;
  s.mul = {1, 1, 1};
  return s;
}

// A fresh node that read its name and the given flags.
Seen named(const char* name, uint32_t flags = kInitial) {
  Seen s = fresh();
  s.name = NmQID(name);
  s.flags = flags;
  return s;
}

class GuiNodeTest : public ::testing::Test {
protected:
  // Builds the chain the nodes depend on: the system gets the in-memory files, creates the
  // manager, and the layer is pointed at that manager before its first update.
  GuiNodeTest() {
    nutmeg::testing::captureLog();
    system = new GuiSystem;
    system->initialize();
    system->setFileAccess(&access);
    manager = system->createManager();
    layer = nutmeg::NmRefCounted<GuiLayer>(new GuiLayer(NmQID("layer")));
    layer->manager = manager;
    layer->update(0.0f, true);  // as after its set-up: the layer's dirty bytes are spent
  }
  // Releases the layer first, because it holds a plain pointer to the manager, and then takes down
  // the manager before the system. Nodes that a test holds in locals are gone by then.
  ~GuiNodeTest() override {
    layer = {};
    system->destroyManager(&manager);
    system->finalize();
  }

  // Reads a component node from the root element of the layout file `name`.
  Seen readFile(const char* name, std::unique_ptr<ComponentNode>* keep = nullptr) {
    GuiLayoutFile file;
    // An EXPECT and not an ASSERT, since a fatal assertion cannot be used in a function that
    // returns a value. A failed load is reported and the read goes on.
    EXPECT_EQ(file.load(name, true), 0) << name;
    auto node = std::make_unique<ComponentNode>(layer.get(), nullptr);
    const GuiElement* stop = node->load(file.elements());
    Seen s = see(*node, stop);
    // The layout file is destroyed on return, so a node handed out through keep is used by its
    // test after the elements it was read from are gone.
    if (keep != nullptr) *keep = std::move(node);
    return s;
  }

  // Reads the XML and its writer-made binary twin; both must leave the same state.
  Seen readBoth(const std::string& xml) {
    // Replaces the files of the previous call, so a loop can call this once per row under the same
    // two names.
    access.files["n.gut"] = xml;
    std::string error;
    access.files["n.gutb"] = tools::writeBinaryLayout(xml, "GUTL", error);
    EXPECT_EQ(error, "");
    const Seen text = readFile("n.gut");
    EXPECT_EQ(readFile("n.gutb"), text) << "the binary twin reads differently";
    return text;
  }

  testing::MemoryAccess access;
  GuiSystem* system = nullptr;
  GuiManager* manager = nullptr;
  nutmeg::NmRefCounted<GuiLayer> layer;
};

// A node element: the keys given, wrapped in the node's element.
std::string node(const std::string& keys) { return "<ComponentNode>" + keys + "</ComponentNode>"; }

TEST_F(GuiNodeTest, NodeKeysReadTheSameFromTextAndBinary) {
  struct Row {
    const char* what;
    std::string keys;
    uint8_t hashLongIds;
    Seen (*expect)();
  };
  // The four anchor directions are the low four bits of the flags. Top and Left are the ones set
  // in a fresh node, which is why reading "Top  Left" is expected to change nothing.
  const uint32_t anchorBits = 0xF;
  // Static so that the lambdas in the rows can use it without capturing it; a lambda with a
  // capture would not convert to the plain function pointer in Row.
  static uint32_t noAnchor = kInitial & ~anchorBits;
  const Row rows[] = {
      {"Bottom and Right", "<Name>a</Name><Anchor>Bottom Right</Anchor>", 0,
       [] { return named("a", noAnchor | GuiNode::kAnchorBottom | GuiNode::kAnchorRight); }},
      {"None", "<Name>a</Name><Anchor>None</Anchor>", 0, [] { return named("a", noAnchor); }},
      {"two blanks", "<Name>a</Name><Anchor>Top  Left</Anchor>", 0, [] { return named("a"); }},
      {"a comma ends the scan", "<Name>a</Name><Anchor>Top,Left</Anchor>", 0,
       [] { return named("a", noAnchor | GuiNode::kAnchorTop); }},
      {"a word cut short at the end", "<Name>a</Name><Anchor>Right B</Anchor>", 0,
       [] { return named("a", noAnchor | GuiNode::kAnchorRight | GuiNode::kAnchorBottom); }},
      {"IsVisible without text hides", "<Name>a</Name><IsVisible/>", 0,
       [] { return named("a", kInitial & ~GuiNode::kVisible); }},
      {"IsShadow without text keeps the shadow", "<Name>a</Name><IsShadow/><IsFit>true</IsFit>", 0,
       [] { return named("a", kInitial | GuiNode::kFit); }},
      {"IsShadow false", "<Name>a</Name><IsShadow>false</IsShadow>", 0,
       [] { return named("a", kInitial & ~GuiNode::kShadow); }},
      {"BlendMode ADD", "<Name>a</Name><BlendMode>ADD</BlendMode>", 0,
       [] { return named("a", kInitial | GuiNode::kAdditive); }},
      {"BlendMode ADDITIVE", "<Name>a</Name><BlendMode>ADDITIVE</BlendMode>", 0, [] { return named("a"); }},
      {"15 characters inline with the option", "<Name>ABCDEFGHIJKLMNO</Name><Tag>ABCDEFGHIJKLMNOP</Tag>", 1,
       [] {
         // With the option on, 15 characters are kept as text and 16 are replaced by the hash. The
         // name and the tag in this row stand on either side of that border.
         Seen s = fresh();
         s.name = NmQID("ABCDEFGHIJKLMNO");
         s.tag = NmQID::fromHash("ABCDEFGHIJKLMNOP");
         return s;
       }},
      {"16 characters hashed with the option", "<Name>ABCDEFGHIJKLMNOP</Name>", 1,
       [] {
         Seen s = fresh();
         s.name = NmQID::fromHash("ABCDEFGHIJKLMNOP");
         return s;
       }},
      {"16 characters cut without it", "<Name>ABCDEFGHIJKLMNOP</Name>", 0,
       [] {
         // Without the option the 16th character, P, is dropped and no hash is made.
         Seen s = fresh();
         s.name = NmQID("ABCDEFGHIJKLMNO");
         return s;
       }},
      {"Size is the design size too", "<Name>a</Name><Size><W>100</W><H>50</H></Size>", 0,
       [] {
         Seen s = fresh();
         s.name = NmQID("a");
         // The Size key fills both sizes, so a later setSize can move away from the design size
         // that the layout gave.
         s.size = s.designSize = {100, 50};
         return s;
       }},
      {"geometry",
       "<Name>a</Name><Position><X>-12</X><Y>7</Y></Position><Scale><X>0.5</X><Y>2</Y></Scale>"
       "<Rot><Z>30</Z><Y>-15.5</Y></Rot><Center><X>40000</X><Y>-3</Y></Center><Alpha>0.25</Alpha>",
       0,
       [] {
         Seen s = fresh();
         s.name = NmQID("a");
         // The Rot element stores Z first and Y second, and its 30 and -15.5 arrive in that order.
         // The centre's 40000 does not fit a signed 16-bit value and wraps to 40000 - 65536 =
         // -25536.
         s.position = {-12, 7};
         s.scale = {0.5f, 2};
         s.rotation = {30, -15.5f};
         s.center = {-25536, -3};  // kept in 16 bits
         s.alpha = 0.25f;
         return s;
       }},
      {"missing sub-values read as 0",
       "<Name>a</Name><Position><X>9</X></Position><AddColor><R>0.5</R><G>0.25</G></AddColor>"
       "<MulColor/><Scale/>",
       0,
       [] {
         // A key that is present but lacks a sub-value writes 0, whereas an absent key leaves the
         // default. So the empty MulColor and Scale turn their ones into zeros, and Position
         // without Y gives (9, 0).
         Seen s = fresh();
         s.name = NmQID("a");
         s.position = {9, 0};
         s.add = {0.5f, 0.25f, 0};
         s.mul = {0, 0, 0};
         s.scale = {0, 0};
         return s;
       }},
      {"keys before Name are not read", "<Alpha>0.5</Alpha><Name>a</Name>", 0, [] { return named("a"); }},
      {"keys after Children are not read", "<Name>a</Name><Children><ComponentNode/></Children><Alpha>0.5</Alpha>", 0,
       [] {
         Seen s = fresh();
         s.name = NmQID("a");
         // The load reports the element it stopped at. The Alpha behind it is not applied, so
         // alpha stays 1.
         s.stop = "Children";
         return s;
       }},
      {"no Name: nothing is read", "<Alpha>0.5</Alpha><Children/>", 0, [] { return fresh(); }},
      {"unknown and ignored keys",
       "<Name>a</Name><Mystery>1</Mystery><BindLabel>x</BindLabel><IsHitInput>true</IsHitInput>"
       "<IsCursorAnchorDisable>true</IsCursorAnchorDisable><IsFitScale>true</IsFitScale>"
       "<IsFitSize>true</IsFitSize><IsHighReso>true</IsHighReso><ChildMask>true</ChildMask>",
       0,
       [] {
         // Mystery, BindLabel and IsHitInput leave no trace in the snapshot; the other keys of
         // this row each set one flag.
         return named("a", kInitial | GuiNode::kCursorAnchorDisabled | GuiNode::kFitScale | GuiNode::kFitSize |
                               GuiNode::kHighReso | GuiNode::kChildMask);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Set for each row, so that a row does not inherit the option from the one before it.
    manager->setHashLongIds(row.hashLongIds);
    EXPECT_EQ(readBoth(node(row.keys)), row.expect());
  }
}

// Hand-assembled binary nodes for what the writer never makes: a signed and an unsigned 0xFF byte,
// booleans stored as numbers, child offsets of 16 bits.
TEST_F(GuiNodeTest, BinaryValuesOfEachWidthAndSign) {
  // The low four bits name the value type. The width bits pick the pool that a leaf's index points
  // into: 0 for the 8-bit pool, 1 for the 16-bit one.
  const uint16_t kString = 1, kBool = 2, kInt = 4, kSigned = 0x80, kU16 = 1 << 4;
  HandImage image;
  // Index 0 is shared by the two Position values: the same byte 0xFF reads as -1 with the sign
  // flag and as 255 without it. Indexes 1 and 2 are the two booleans.
  image.pool8 = {0xFF, 2, 1};
  image.pool16 = {0xFFFE};
  // The root asks for 16-bit offsets while Position keeps 8-bit ones, so both widths are followed
  // in one read. The text "hand" is added while this list is built, ahead of the names that
  // build() adds.
  const HandNode root = element("ComponentNode",
                                {leaf("Name", kString, image.string("hand")),
                                 element("Position", {leaf("X", kInt | kSigned, 0), leaf("Y", kInt, 0)}),
                                 element("Center", {leaf("X", kInt | kU16 | kSigned, 0), leaf("Y", kInt | kU16, 0)}, 1),
                                 leaf("IsVisible", kBool, 1),  // 2 is not true
                                 leaf("ChildMask", kBool, 2)},
                                1);
  access.files["h.gutb"] = image.build(root);
  Seen expect = fresh();
  expect.name = NmQID("hand");
  expect.position = {-1, 255};
  expect.center = {-2, -2};  // 0xFFFE unsigned is 65534, which 16 bits keep as -2
  // The stored 2 clears the visible flag and the stored 1 sets the child mask, so a boolean counts
  // as true for 1 and not for every nonzero number.
  expect.flags = (kInitial & ~GuiNode::kVisible) | GuiNode::kChildMask;
  EXPECT_EQ(readFile("h.gutb"), expect);
}

TEST_F(GuiNodeTest, ReloadResetsTheKeysButKeepsTheBlendBit) {
  access.files["a.gut"] = node("<Name>first</Name><BlendMode>ADD</BlendMode><Tag>t</Tag><Alpha>0.5</Alpha>");
  access.files["b.gut"] = node("<Name>second</Name><BlendMode>ALPHA</BlendMode><IsFit>true</IsFit>");
  std::unique_ptr<ComponentNode> kept;
  readFile("a.gut", &kept);
  // Neither the offset nor the disabling comes from the layout. They are set here to tell apart
  // what a reload resets and what it leaves.
  kept->setPositionOffset(3, 4);
  kept->setEnabled(false);
  GuiLayoutFile second;
  ASSERT_EQ(second.load("b.gut", true), 0);
  // The null result means that the reload ran to the end of the keys without meeting a stopping
  // element such as Children.
  EXPECT_EQ(kept->reload(second.elements()), nullptr);
  Seen expect = fresh();
  expect.name = NmQID("second");
  expect.flags = kInitial | GuiNode::kAdditive | GuiNode::kFit;
  // The first layout's tag and its alpha of 0.5 are gone, since the second has neither key. The
  // node is still disabled at this point, yet the flags match, so the disable state is not part of
  // flags().
  EXPECT_EQ(see(*kept, nullptr), expect);
  float x = 0, y = 0;
  kept->getPositionOffset(x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_FALSE(kept->isEnabled());  // the disable mask stays
}

TEST_F(GuiNodeTest, ADuplicateKeyIsLoggedAndTheLaterHandlerWins) {
  PropertyReader* reader = manager->getPropertyReader(GuiPropertyReaderKind::Node);
  const size_t keys = reader->keyCount();
  EXPECT_EQ(keys, 24u);
  EXPECT_EQ(countLines(400, "key already exits"), 0);  // the table itself has no collision
  // The comma operator discards what setAlpha returns, and the handler's own result is true.
  reader->add("Alpha", [](GuiNode* node, const GuiElement*) { return node->setAlpha(0.75f), true; });
  EXPECT_EQ(countLines(400, "NodeData key already exits [Alpha]"), 1);
  // The count does not grow, because the new handler takes the place of the old one under the same
  // key.
  EXPECT_EQ(reader->keyCount(), keys);
  access.files["n.gut"] = node("<Name>a</Name><Alpha>0.1</Alpha>");
  // The handler ignores its element, so the result is 0.75 and not the 0.1 in the file.
  EXPECT_EQ(readFile("n.gut").alpha, 0.75f);
}

// Records the events a node hears.
struct EventNode final : GuiNode {
  // Keeps a reference to the log, so the log must outlive the node. The tests declare it before
  // the nodes, which makes it the last to be destroyed.
  EventNode(GuiLayer* layer, GuiNode* parent, std::vector<std::string>& log, const char* name)
      : GuiNode(layer, parent), log_(log) {
    setName(NmQID(name));
  }
  // Logs before calling the base, which passes the event on to the children. That is why a parent
  // appears ahead of its children in the expected lists.
  void onAttached() override {
    log_.push_back(std::string("attached ") + getName()->text);
    GuiNode::onAttached();
  }
  void onDetached() override {
    log_.push_back(std::string("detached ") + getName()->text);
    GuiNode::onDetached();
  }
  void onSetup() override { log_.push_back(std::string("setup ") + getName()->text); }
  void onMenuOpened() override { log_.push_back(std::string("opened ") + getName()->text); }
  void onDuplicated() override { log_.push_back(std::string("duplicated ") + getName()->text); }
  // The copy starts without a name and gets it from copyFrom. It writes to the same log as its
  // source, so events of copies and sources end up in one list.
  GuiNode* clone(GuiNode* parent) override {
    auto* copy = new EventNode(getLayer(), parent, log_, "");
    copy->copyFrom(this);
    return copy;
  }
  std::vector<std::string>& log_;
};

// Follows the sibling links from the first child, so the result shows the order as well as the
// members.
std::vector<std::string> names(GuiNode* parent) {
  std::vector<std::string> out;
  for (GuiNode* child = parent->firstChild(); child != nullptr; child = child->nextSibling())
    out.emplace_back(child->getName()->text);
  return out;
}

TEST_F(GuiNodeTest, ChildListsAndEvents) {
  std::vector<std::string> log;
  auto root = std::make_unique<EventNode>(layer.get(), nullptr, log, "root");
  // Passing a parent to the constructor does not put the node in the parent's child list; addChild
  // does that and raises the event.
  auto* a = new EventNode(layer.get(), root.get(), log, "a");
  auto* b = new EventNode(layer.get(), root.get(), log, "b");
  auto* c = new EventNode(layer.get(), a, log, "c");
  a->addChild(c);
  root->addChild(a);
  root->addChild(b);
  root->addChild(a);  // already a child: nothing, no second event
  root->addChild(nullptr);
  // c appears twice: once when it is added to a, and again when a brings its subtree under root.
  EXPECT_EQ(log, (std::vector<std::string>{"attached c", "attached a", "attached c", "attached b"}));
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"a", "b"}));

  log.clear();
  root->setup();
  root->notifyMenuOpened();
  // Both walks finish a node's children before the node itself, so root comes last in each.
  EXPECT_EQ(log, (std::vector<std::string>{"setup c", "setup a", "setup b", "setup root", "opened c", "opened a",
                                           "opened b", "opened root"}));
  EXPECT_NE(c->flags() & GuiNode::kAnchorPending, 0u);

  // Gives root the same name as its child a, so the next search has two candidates and shows which
  // one is found first.
  root->setName(NmQID("a"));
  EXPECT_EQ(root->findByName(NmQID("a")), root.get());  // the node itself before its descendants
  EXPECT_EQ(root->findByName(NmQID("c")), c);
  EXPECT_EQ(root->findByName(NmQID("zz")), nullptr);

  // Z-order: the first and the last child stay where they are.
  b->moveToLast();
  // a is already first, just as b was already last, so neither call changes the order.
  a->moveToFirst();
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"a", "b"}));
  a->moveToLast();
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"b", "a"}));
  a->moveToFirst();
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(b->prevSibling(), a);
  EXPECT_EQ(a->prevSibling(), nullptr);

  log.clear();
  EXPECT_TRUE(root->removeChild(b));
  EXPECT_FALSE(root->removeChild(b));
  EXPECT_FALSE(root->removeChild(c));  // a grandchild
  // The two refused removals raise no event, so the list holds the single detach of b.
  EXPECT_EQ(log, (std::vector<std::string>{"detached b"}));
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"a"}));
  // A removed node is no longer in root's tree, so the test that created b deletes it.
  delete b;
}

TEST_F(GuiNodeTest, CopiesAreDeepAndLeaveOffsetsAndDisableBits) {
  std::vector<std::string> log;
  auto source = std::make_unique<EventNode>(layer.get(), nullptr, log, "src");
  source->setPosition(5, 6);
  source->setPositionOffset(7, 8);
  source->setSize(30, 40);
  source->setEnabled(false);
  // The user flag, the disable state and the position offset are given non-default values here
  // because the copy is expected to come back with the defaults.
  source->setUserFlag(true);
  source->setTag(NmQID("t"));
  source->setAnchor(GuiNode::kAnchorBottom | GuiNode::kAnchorRight, false);
  auto* first = new EventNode(layer.get(), source.get(), log, "one");
  auto* second = new EventNode(layer.get(), source.get(), log, "two");
  second->setTag(NmQID("keep"));
  // The third level shows that copying goes on below the direct children.
  second->addChild(new EventNode(layer.get(), second, log, "three"));
  source->addChild(first);
  source->addChild(second);

  std::unique_ptr<GuiNode> copy(source->clone(nullptr));
  float x = 0, y = 0;
  copy->getPosition(x, y);
  EXPECT_EQ(x, 5.0f);
  copy->getPositionOffset(x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_FALSE(copy->getUserFlag());
  // The low byte of the copy holds just the source's anchors; the Top and Left bits of a fresh
  // node have been replaced.
  EXPECT_EQ(copy->flags() & 0xFF, uint32_t(GuiNode::kAnchorBottom | GuiNode::kAnchorRight));
  EXPECT_EQ(*copy->getTag(), NmQID("t"));
  EXPECT_EQ(copy->designSize(), source->designSize());
  ASSERT_EQ(names(copy.get()), (std::vector<std::string>{"one", "two"}));
  GuiNode* copiedSecond = copy->firstChild()->nextSibling();
  // The copied child must be a node of its own whose parent is the copy. A shared child would
  // still point at source.
  EXPECT_NE(copiedSecond, second);
  EXPECT_EQ(copiedSecond->getParent(), copy.get());
  EXPECT_EQ(*copiedSecond->getTag(), NmQID("keep"));
  EXPECT_EQ(names(copiedSecond), (std::vector<std::string>{"three"}));

  // Copying over a node with children replaces them.
  copy->copyFrom(first);
  // The source of this copy, one, has no children, so the two that the copy had are dropped and
  // none take their place.
  EXPECT_EQ(copy->firstChild(), nullptr);
  EXPECT_EQ(*copy->getName(), NmQID("one"));
}

TEST_F(GuiNodeTest, ComponentNodesCarryTheirLabelKeyAndColours) {
  manager->setHashLongIds(1);
  std::unique_ptr<ComponentNode> withLabel, without;
  // The label comes after Children and TimeLine, so a component node picks it up beyond the
  // element at which the plain keys stop.
  access.files["l.gut"] = node("<Name>a</Name><Children/><TimeLine/><Label>ABCDEFGHIJKLMNOPQ</Label>");
  access.files["n.gut"] = node("<Name>a</Name><Children/>");
  readFile("l.gut", &withLabel);
  readFile("n.gut", &without);
  const NmQID hashed = NmQID::fromHash("ABCDEFGHIJKLMNOPQ");
  // The key is the CRC of the id's text. The 17-character label is hashed into the id first
  // because of the option set above, so the CRC runs over the hashed text and not over the label
  // as written.
  EXPECT_EQ(withLabel->labelKey(), crc32Buffer(hashed.text, int32_t(std::strlen(hashed.text))));
  EXPECT_EQ(without->labelKey(), 0u);
  EXPECT_EQ(without->getType(), 10);
  EXPECT_EQ(without->flags() & GuiNode::kFit, 0u);

  GuiNodeMatrix matrix{};
  // A recognisable value in the first cell. No refresh runs before it is read back from the copy;
  // a refresh would compute the matrix anew from the colours.
  matrix[0] = 2;
  withLabel->setColorMatrix(matrix);
  EXPECT_EQ(withLabel->setMulColor(0.5f, 0.5f, 0.5f), withLabel->getColorRecord());
  std::unique_ptr<GuiNode> copy(withLabel->clone(nullptr));
  ComponentNode* component = copy->asComponentNode();
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->labelKey(), withLabel->labelKey());
  EXPECT_EQ((*component->getColorMatrix())[0], 2.0f);
  float r = 0, g = 0, b = 0;
  component->getMulColor(r, g, b);
  EXPECT_EQ(r, 0.5f);

  GuiNode plain(layer.get(), nullptr);
  EXPECT_EQ(plain.setAddColor(1, 1, 1), nullptr);  // no colour record: nothing stored
  // r still holds 0.5 from the read above, so the 0 shows that the getter writes its default even
  // when the node has no colour record.
  plain.getAddColor(r, g, b);
  EXPECT_EQ(r, 0.0f);
}

TEST_F(GuiNodeTest, SettersMarkOnlyChanges) {
  struct Row {
    const char* what;
    void (*change)(GuiNode&);
    // The flags that the change must newly set, leaving out the anchor bits and the edge-offset
    // bit.
    uint32_t bits;
  };
  const Row rows[] = {
      {"same position", [](GuiNode& n) { n.setPosition(1, 2); }, 0},
      {"only y", [](GuiNode& n) { n.setPosition(1, 3); }, GuiNode::kTransformDirty},
      {"NaN counts as a change", [](GuiNode& n) { n.setRotation(std::nanf(""), 0); }, GuiNode::kTransformDirty},
      {"same scale", [](GuiNode& n) { n.setScale(1, 1); }, 0},
      {"offset", [](GuiNode& n) { n.setPositionOffset(0, 1); }, GuiNode::kTransformDirty},
      {"same alpha", [](GuiNode& n) { n.setAlpha(1); }, 0},
      {"alpha", [](GuiNode& n) { n.setAlpha(0.5f); }, GuiNode::kColorDirty},
      {"colour", [](GuiNode& n) { n.setAddColor(0, 0, 0.1f); }, GuiNode::kColorDirty},
      {"same size still pends anchoring", [](GuiNode& n) { n.setSize(10, 10); }, GuiNode::kAnchorPending},
      {"size", [](GuiNode& n) { n.setSize(10, 11); }, GuiNode::kAnchorPending | GuiNode::kTransformDirty},
      {"anchor", [](GuiNode& n) { n.setAnchor(GuiNode::kAnchorRight, true); }, GuiNode::kTransformDirty},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ComponentNode n(layer.get(), nullptr);
    n.setPosition(1, 2);
    n.setSize(10, 10);
    // Planted so that setAnchor in edge mode has an offset to take away; the block after the loop
    // checks that it is back to 0.
    n.getExtraOffset()[0] = 4;
    // The setup calls have marked the node dirty themselves. Without clearing these bits, a change
    // that marks nothing could not be told from one that does.
    n.setFlags(n.flags() & ~(GuiNode::kTransformDirty | GuiNode::kColorDirty | GuiNode::kAnchorPending));
    const uint32_t before = n.flags();
    row.change(n);
    // Anchor bits that were not set before. They are removed from the comparison because the
    // anchor row is meant to change them; bits that were cleared do not show up in it anyway.
    const uint32_t anchorChange = n.flags() & 0xFF & ~(before & 0xFF);
    EXPECT_EQ((n.flags() & ~before) & ~anchorChange & ~GuiNode::kEdgeOffset, row.bits);
  }
  ComponentNode anchored(layer.get(), nullptr);
  anchored.getExtraOffset()[0] = 4;
  anchored.setAnchor(GuiNode::kAnchorRight, true);
  // The Top and Left bits of a fresh node are gone: setAnchor replaces the directions and does not
  // add to them.
  EXPECT_EQ(anchored.flags() & 0xFF, uint32_t(GuiNode::kAnchorRight));
  EXPECT_NE(anchored.flags() & GuiNode::kEdgeOffset, 0u);
  EXPECT_EQ(anchored.getExtraOffset()[0], 0.0f);
}

TEST_F(GuiNodeTest, SizesOverTheLimitAreLoggedAndKept) {
  struct Row {
    float w, h;
    int wLines, hLines;
  };
  const Row rows[] = {{70000, 10, 1, 0}, {10, 70000, 0, 1}, {10, 10, 0, 0}};
  for (const Row& row : rows) {
    GuiNode n(layer.get(), nullptr);
    n.setSize(10, 10);
    // Starts counting afresh for each row. The second row expects no width line although the first
    // row logged one.
    nutmeg::testing::captureLog();
    n.setSize(row.w, row.h);
    n.setSize(row.w, row.h);  // unchanged: no second line
    EXPECT_EQ(countLines(400, "size over w 70000"), row.wLines);
    EXPECT_EQ(countLines(400, "size over h 70000"), row.hLines);
    float w = 0, h = 0;
    n.getSize(w, h);
    // An oversized value is logged but not clamped: 70000 is read back as 70000.
    EXPECT_EQ(w, row.w);
    EXPECT_EQ(h, row.h);
  }
}

TEST_F(GuiNodeTest, ContentsSizeOfTheChildrenThatCount) {
  struct Child {
    float x, y, w, h;
    bool excluded;
  };
  struct Row {
    std::vector<Child> children;
    float w, h;
    int lines;
  };
  // The size reaches to the farthest right and bottom edges. In the third row these are max(100,
  // 50 + 10) = 100 and max(20, 30 + 10) = 40. In the last row no single size is too large, but
  // 65000 + 1000 = 66000 is over the limit.
  const Row rows[] = {
      {{}, 0, 0, 0},
      {{{0, 0, 100, 20, true}}, 0, 0, 0},
      {{{0, 0, 100, 20, false}, {50, 30, 10, 10, false}}, 100, 40, 0},
      {{{0, 0, 70000, 20, false}}, 70000, 20, 1},
      {{{0, 65000, 10, 1000, false}}, 10, 66000, 1},
  };
  for (const Row& row : rows) {
    nutmeg::testing::captureLog();
    GuiNode parent(layer.get(), nullptr);
    for (const Child& c : row.children) {
      auto* child = new GuiNode(layer.get(), &parent);
      child->setPosition(c.x, c.y);
      child->setSize(c.w, c.h);
      child->setExcludedFromContentsSize(c.excluded);
      parent.addChild(child);
    }
    // Drops what setSize logged while the children were built, so the count covers the measuring
    // alone.
    nutmeg::testing::captureLog();
    // Start values that no row expects, so the zeros of an empty parent must have been written by
    // the call.
    float w = -1, h = -1;
    parent.getContentsSize(w, h);
    EXPECT_EQ(w, row.w);
    EXPECT_EQ(h, row.h);
    EXPECT_EQ(countLines(400, "contents size over"), row.lines);
  }
}

TEST_F(GuiNodeTest, TagSearchesAndRemovals) {
  GuiNode root(layer.get(), nullptr);
  root.setTag(NmQID("t"));
  auto add = [&](GuiNode* parent, const char* name, const char* tag) {
    auto* n = new GuiNode(layer.get(), parent);
    n->setName(NmQID(name));
    if (tag != nullptr) n->setTag(NmQID(tag));
    parent->addChild(n);
    return n;
  };
  GuiNode* a = add(&root, "a", "t");
  add(a, "a1", nullptr);
  add(&root, "b", nullptr);
  add(&root, "c", "u");
  auto collected = [&](const NmQID& tag) {
    std::vector<IGuiNode*> list;
    root.collectByTag(list, tag);
    std::vector<std::string> out;
    for (IGuiNode* n : list) out.emplace_back(static_cast<GuiNode*>(n)->getName()->text);
    return out;
  };
  // An empty tag collects the whole tree in depth-first order, starting with root itself, whose
  // name is empty.
  EXPECT_EQ(collected(NmQID()), (std::vector<std::string>{"", "a", "a1", "b", "c"}));
  EXPECT_EQ(collected(NmQID("t")), (std::vector<std::string>{"", "a"}));  // a's untagged child is not added
  std::vector<IGuiNode*> children;
  root.collectChildrenByTag(children, NmQID("u"));
  EXPECT_EQ(children.size(), 1u);
  EXPECT_TRUE(root.containsNode(a));
  GuiNode outside(layer.get(), nullptr);
  outside.setTag(NmQID("t"));
  // The outside node carries the same tag as root, so the search must go by the node's identity
  // and not by its tag.
  EXPECT_FALSE(root.containsNode(&outside));

  // Here an empty tag matches just the children that have none, unlike in collectByTag, where it
  // matches tagged nodes as well.
  EXPECT_TRUE(root.removeChildrenByTag(NmQID()));  // only the untagged child
  EXPECT_EQ(names(&root), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(root.removeChildrenByTag(NmQID("none")));
  IGuiNode* c = root.firstChild()->nextSibling();
  EXPECT_TRUE(root.removeDuplicatedChild(&c));
  // A successful removal sets the caller's pointer to null; the refused one below leaves it as it
  // was.
  EXPECT_EQ(c, nullptr);
  IGuiNode* notAChild = &outside;
  EXPECT_FALSE(root.removeDuplicatedChild(&notAChild));
  EXPECT_EQ(notAChild, &outside);
}

// A node that answers as a widget.
struct WidgetLike final : GuiNode {
  using GuiNode::GuiNode;
  // A non-null answer is what makes duplicateAsChild and removeDuplicatedChild refuse the node.
  IGuiFacet* queryWidgetNode() override { return this; }
};

TEST_F(GuiNodeTest, DuplicatesBecomeTaggedLastChildren) {
  std::vector<std::string> log;
  GuiNode parent(layer.get(), nullptr);
  parent.setSize(300, 200);
  // An existing child, so that the copy can be seen to go behind it.
  parent.addChild(new GuiNode(layer.get(), &parent));
  EventNode text(layer.get(), nullptr, log, "text");
  auto* one = new EventNode(layer.get(), &text, log, "one");
  one->setTag(NmQID("x"));
  text.addChild(one);
  text.addChild(new EventNode(layer.get(), &text, log, "two"));
  // Forgets the events from building the source. Its copy writes to the same log.
  log.clear();
  IGuiNode* copy = parent.duplicateAsChild(&text, NmQID("dup"));
  ASSERT_NE(copy, nullptr);
  auto* node = static_cast<GuiNode*>(copy);
  EXPECT_EQ(parent.firstChild()->nextSibling(), node);
  EXPECT_EQ(*node->getTag(), NmQID("dup"));
  // The new tag goes to the top of the copy; nodes below it keep the tags they had in the source.
  EXPECT_EQ(*node->firstChild()->getTag(), NmQID("x"));
  EXPECT_EQ(names(node), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(node->lastParentHeight(), 200u);
  // The children are first attached to the copy while it is still outside the tree, then hear it
  // again when the copy joins the parent. Set-up follows with the children first, and the
  // duplicated event comes last with the parent first.
  EXPECT_EQ(log, (std::vector<std::string>{"attached one", "attached two", "attached text", "attached one",
                                           "attached two", "setup one", "setup two", "setup text", "duplicated text",
                                           "duplicated one", "duplicated two"}));
  EXPECT_TRUE(parent.removeDuplicatedChild(&copy));
  EXPECT_EQ(copy, nullptr);

  nutmeg::testing::captureLog();
  WidgetLike widget(layer.get(), nullptr);
  EXPECT_EQ(parent.duplicateAsChild(&widget, NmQID()), nullptr);
  // The refused widget is still a local of this test, so nothing must delete it through the
  // pointer.
  IGuiNode* asChild = &widget;
  EXPECT_FALSE(parent.removeDuplicatedChild(&asChild));
  EXPECT_EQ(countLines(400, "duplicateAsChild ウィジェットは複製できません"), 1);
  EXPECT_EQ(countLines(400, "duplicateAsChild ウィジェットは削除できません"), 1);
}

TEST_F(GuiNodeTest, VisibilityEnablingAndPositionsThroughTheLayer) {
  GuiNode root(layer.get(), nullptr);
  auto* child = new GuiNode(layer.get(), &root);
  root.addChild(child);
  EXPECT_TRUE(child->isVisibleInTree());
  EXPECT_TRUE(child->isShownInTree());
  root.hide();
  EXPECT_FALSE(child->isVisibleInTree());
  root.show();
  // An alpha of 0 leaves the node visible but not shown; only isShownInTree takes the alpha of the
  // nodes above into account.
  root.setAlpha(0);
  EXPECT_TRUE(child->isVisibleInTree());
  EXPECT_FALSE(child->isShownInTree());
  root.setAlpha(1);
  // With the pointer target at 0 the tree counts as invisible although no node is hidden. It is
  // put back to 1 for the checks that follow.
  manager->setPointerTarget(0);
  EXPECT_FALSE(child->isVisibleInTree());
  manager->setPointerTarget(1);

  // Disable bits of the layer reach the node as well, so the word is cleared again before the
  // node's own parent is tested.
  layer->disableWord = 0x20;
  EXPECT_FALSE(child->isEnabled());
  layer->disableWord = 0;
  root.setEnabled(false);
  EXPECT_EQ(child->getDisableMask(), GuiNode::kDisabledBit);
  root.setEnabled(true);
  EXPECT_TRUE(child->isEnabled());

  // Screen points go through the inverse of the parent's (or the layer's) world matrix.
  layer->worldMatrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};
  root.setScreenPosition(300, 150);
  float x = 0, y = 0;
  root.getPosition(x, y);
  EXPECT_EQ(x, 100.0f);
  EXPECT_EQ(y, 50.0f);
  layer->fitScale = 0.5f;
  // Pixels are divided by the layer's fit scale: (10, 20) / 0.5 gives (20, 40).
  child->setPixelPosition(10, 20);
  child->getPosition(x, y);
  EXPECT_EQ(x, 20.0f);
  EXPECT_EQ(y, 40.0f);
  EXPECT_EQ(child->getLayerScale(), 0.5f);

  // Without a timeline there is no label to play, on the node or below it.
  EXPECT_FALSE(root.playLabel(NmQID("in")));
  EXPECT_FALSE(root.playLabelRecursive(NmQID("in")));
  EXPECT_EQ(root.getTimeline(), nullptr);
}

TEST_F(GuiNodeTest, AffineInverseAndHits) {
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  // A turn by 0.5 radians with scales of 2 and 3 and a move in the last row. The unequal scales
  // matter: for a pure rotation a mere transpose of the upper part would pass as its inverse.
  const GuiNodeMatrix m{2 * c, 2 * s, 0, 0, -3 * s, 3 * c, 0, 0, 0, 0, 1, 0, 40, -7, 5, 1};
  GuiNodeMatrix inverse;
  GuiNode::invertAffineMatrix(m, inverse);
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t col = 0; col < 4; ++col) {
      // One cell of the row-major product of the matrix and its inverse, which must be the
      // identity within rounding.
      float sum = 0;
      for (int32_t k = 0; k < 4; ++k) sum += m[size_t(row * 4 + k)] * inverse[size_t(k * 4 + col)];
      EXPECT_NEAR(sum, row == col ? 1.0f : 0.0f, 1e-5f) << row << "," << col;
    }
  GuiNode n(layer.get(), nullptr);  // bounds (0, 0, 1, 1)
  // The left and top edges belong to the bounds and the right edge does not, so neighbouring nodes
  // do not both claim a shared border.
  EXPECT_TRUE(n.hitTest(0, 0));
  EXPECT_FALSE(n.hitTest(1, 0));
  EXPECT_FALSE(n.hitTest(0, -1));
}

std::string labelKey(const char* frame, const char* type, const char* label) {
  return std::string("<AnimationKey><Frame>") + frame + "</Frame><LabelType>" + type + "</LabelType><Label>" + label +
         "</Label></AnimationKey>";
}

// A node with a timeline of the given lists, whose children come from the caller.
std::string timed(const char* name, const std::string& lists) {
  // The xsi prefix is declared on the root because the lists inside use xsi:type. Children stands
  // ahead of TimeLine, so the timeline is read from beyond the element where the plain keys stop.
  return std::string("<ComponentNode xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><Name>") + name +
         "</Name><Children/><TimeLine><Fps>30</Fps><KeyFrameListContainer>" + lists +
         "</KeyFrameListContainer></TimeLine></ComponentNode>";
}

// Two sections on one timeline: in runs from frame 0 to 30 and out from 30 to 60. Frame 30 holds
// both the stop of the first and the start of the second.
const std::string kLabels = "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
                            labelKey("0", "Play", "in") + labelKey("30", "Stop", "in_end") +
                            labelKey("30", "Play", "out") + labelKey("60", "Stop", "out_end") +
                            "</Keys></AnimationKeyFrameListBase>";
// A straight move from (0, 0) to (60, -60) over 60 frames, so x equals the frame number and y its
// negative.
const std::string kMove =
    "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfTransformKey\"><Keys>"
    "<AnimationKey><Frame>0</Frame><InterpolationType>Linear</InterpolationType><Position><X>0</X><Y>0</Y></Position>"
    "</AnimationKey><AnimationKey><Frame>60</Frame><Position><X>60</X><Y>-60</Y></Position></AnimationKey>"
    "</Keys></AnimationKeyFrameListBase>";

TEST_F(GuiNodeTest, TimelinesFollowTheParentsLabels) {
  for (const char* form : {"gut", "gutb"}) {
    SCOPED_TRACE(form);
    std::string error;
    access.files["p.gut"] = timed("p", kLabels);
    access.files["c.gut"] = timed("c", kMove);
    access.files["p.gutb"] = tools::writeBinaryLayout(access.files["p.gut"], "GUTL", error);
    access.files["c.gutb"] = tools::writeBinaryLayout(access.files["c.gut"], "GUTL", error);
    GuiLayoutFile parentFile, childFile;
    ASSERT_EQ(parentFile.load((std::string("p.") + form).c_str(), true), 0);
    ASSERT_EQ(childFile.load((std::string("c.") + form).c_str(), true), 0);
    ComponentNode parent(layer.get(), nullptr);
    ASSERT_NE(parent.load(parentFile.elements()), nullptr);
    auto* child = new ComponentNode(layer.get(), &parent);
    child->load(childFile.elements());
    parent.addChild(child);
    ASSERT_NE(parent.getTimeline(), nullptr);
    ASSERT_NE(child->getTimeline(), nullptr);
    // The child's timeline has no labels of its own and takes its time from the parent's, so
    // playing a label on the parent moves the child.
    EXPECT_EQ(child->getTimeline()->driver(), parent.getTimeline());
    EXPECT_TRUE(parent.hasLabel(NmQID("out")));
    EXPECT_FALSE(parent.hasLabel(NmQID("gone")));
    EXPECT_FALSE(child->hasLabel(NmQID("out")));

    parent.setup();  // plays the first label
    EXPECT_EQ(parent.getTimeline()->getLabel(), NmQID("in"));
    EXPECT_FALSE(parent.playLabel(NmQID("gone")));
    float x = -1, y = -1;
    child->getPosition(x, y);
    EXPECT_EQ(x, 0.0f);
    // The child shows the first frame of the new label at once: one second into its minute-long move.
    EXPECT_TRUE(parent.playLabel(NmQID("out")));
    child->getPosition(x, y);
    // The label out starts at frame 30, half way through the 60 frames: 60 * 30 / 60 = 30, and -30
    // for y. No update has run in between.
    EXPECT_NEAR(x, 30.0f, 1e-4f);
    EXPECT_NEAR(y, -30.0f, 1e-4f);

    // A copy carries its own timeline, driven by its own parent's.
    std::unique_ptr<GuiNode> copy(parent.clone(nullptr));
    ASSERT_NE(copy->getTimeline(), nullptr);
    EXPECT_NE(copy->getTimeline(), parent.getTimeline());
    EXPECT_TRUE(copy->hasLabel(NmQID("out")));
    ASSERT_NE(copy->firstChild()->getTimeline(), nullptr);
    // If the copied child kept the original driver, it would follow the wrong parent and point at
    // a timeline that may be destroyed before it.
    EXPECT_EQ(copy->firstChild()->getTimeline()->driver(), copy->getTimeline());
  }
}

TEST_F(GuiNodeTest, PauseReachesOneLevelAndSpeedEveryLevel) {
  access.files["t.gut"] = timed("t", kLabels);
  GuiLayoutFile file;
  ASSERT_EQ(file.load("t.gut", true), 0);
  ComponentNode root(layer.get(), nullptr);
  // The three nodes load the same elements but get timelines of their own; otherwise pausing the
  // child would pause the grandchild too.
  root.load(file.elements());
  auto* child = new ComponentNode(layer.get(), &root);
  child->load(file.elements());
  root.addChild(child);
  auto* grandchild = new ComponentNode(layer.get(), child);
  grandchild->load(file.elements());
  child->addChild(grandchild);
  auto* plain = new GuiNode(layer.get(), &root);  // no timeline: left alone
  root.addChild(plain);

  root.setTimelinePausedWithChildren(true);
  EXPECT_TRUE(root.getTimeline()->isPaused());
  EXPECT_TRUE(child->getTimeline()->isPaused());
  EXPECT_FALSE(grandchild->getTimeline()->isPaused());
  root.setTimelineSpeedRecursive(2.5f);
  // The casts give the list one element type, since the nodes are declared as two different ones.
  for (GuiNode* node : {static_cast<GuiNode*>(&root), static_cast<GuiNode*>(child), static_cast<GuiNode*>(grandchild)})
    EXPECT_EQ(node->getTimeline()->speed(), 2.5f);
}

// Returns a copy, so a result kept in a variable does not change with a later refresh.
std::array<float, 4> boundsOf(const GuiNode& node) { return *node.getBounds(); }

TEST_F(GuiNodeTest, TransformsComposeLocalThenParent) {
  ComponentNode root(layer.get(), nullptr);
  root.setPosition(10, 20);
  root.setSize(100, 50);
  root.setRotation(90, 0);
  access.files["c.gut"] = node("<Name>c</Name><Center><X>50</X><Y>25</Y></Center>");
  GuiLayoutFile file;
  ASSERT_EQ(file.load("c.gut", true), 0);
  root.load(file.elements());  // the centre, read from the layout
  // Set again after the load, so the check does not rely on values from before it.
  root.setPosition(10, 20);
  root.setSize(100, 50);
  root.setRotation(90, 0);
  root.refresh(0, false);
  // Turned a quarter about its centre (50, 25), then moved by (10, 20).
  const auto b = boundsOf(root);
  // The corners lie 50 and 25 from the centre; the quarter turn swaps these, giving x from 25 to
  // 75 and y from -25 to 75. Adding (10, 20) gives 35 to 85 and -5 to 95.
  EXPECT_NEAR(b[0], 35.0f, 1e-4f);
  EXPECT_NEAR(b[1], -5.0f, 1e-4f);
  EXPECT_NEAR(b[2], 85.0f, 1e-4f);
  EXPECT_NEAR(b[3], 95.0f, 1e-4f);

  auto* child = new GuiNode(layer.get(), &root);
  root.addChild(child);
  child->setPosition(10, 0);
  child->setSize(1, 1);
  // Without the turn the child's corner is simply the sum of both positions: (10 + 10, 20 + 0) =
  // (20, 20).
  root.setRotation(0, 0);
  root.refresh(0, false);
  EXPECT_EQ(boundsOf(*child), (std::array<float, 4>{20, 20, 21, 21}));  // the parent's move carries over
  EXPECT_EQ(root.flags() & (GuiNode::kTransformDirty | GuiNode::kColorDirty), 0u);

  struct Row {
    const char* what;
    float rotation, scaleX;
    bool changes;
  };
  // Rotation and scale are looked at in thousandths, and smaller differences leave the matrix
  // untouched. The huge values, multiplied by 1000, would not fit a 32-bit integer, yet they must
  // still count as changes.
  const Row rows[] = {
      {"rotation 0.0005 is none", 0.0005f, 1.0f, false},
      {"rotation 0.001 turns", 0.001f, 1.0f, true},
      {"scale 1.0004 is none", 0.0f, 1.0004f, false},
      {"scale 1.001 scales", 0.0f, 1.001f, true},
      // Beyond the range of whole thousandths.
      {"rotation 1e12 turns", 1e12f, 1.0f, true},
      {"scale 1e12 scales", 0.0f, 1e12f, true},
      {"scale -1e12 scales", 0.0f, -1e12f, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GuiNode n(layer.get(), nullptr);
    n.setRotation(row.rotation, 0);
    n.setScale(row.scaleX, 1);
    n.refresh(0, false);
    const GuiNodeMatrix& m = *n.getWorldMatrix();
    // Both cells are needed. For a turn of 0.001 degrees the cosine rounds to exactly 1 in a
    // float, so only the sine in the second cell shows it.
    EXPECT_EQ(m[0] != 1.0f || m[1] != 0.0f, row.changes);
  }
}

TEST_F(GuiNodeTest, ColoursComposeDownToTheLayerAlpha) {
  layer->alpha = 0.5f;
  ComponentNode root(layer.get(), nullptr);
  root.setMulColor(1, 0.5f, 1);
  root.setAddColor(0.1f, 0, 0);
  root.setAlpha(0.5f);
  auto* child = new ComponentNode(layer.get(), &root);
  root.addChild(child);
  child->setMulColor(0.5f, 1, 1);
  child->setAlpha(0.5f);
  root.refresh(0, false);
  // Factors are on the diagonal, added colour in the last row and alpha in the last cell. The
  // alpha is the node's times the layer's: 0.5 * 0.5 = 0.25.
  const GuiNodeMatrix rootExpected{1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.1f, 0, 0, 0.25f};
  EXPECT_EQ(*root.getColorMatrix(), rootExpected);
  // The parent's colour is applied first and the child's factors after it, so the inherited red of
  // 0.1 is halved to 0.05. The alpha multiplies on down the tree: 0.5 * 0.25 = 0.125.
  const GuiNodeMatrix childExpected{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.05f, 0, 0, 0.125f};
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR((*child->getColorMatrix())[i], childExpected[i], 1e-6f) << i;
}

TEST_F(GuiNodeTest, CullingByTheClipAbove) {
  struct Row {
    const char* what;
    std::array<int32_t, 4> scissor;
    float x;
    bool noCull, culled;
  };
  const Row rows[] = {
      {"no layer clip: never culled", {0, 0, 0, 0}, 5000, false, false},
      {"outside the layer clip", {0, 0, 100, 100}, 5000, false, true},
      {"inside it", {0, 0, 100, 100}, 50, false, false},
      {"outside but never culled", {0, 0, 100, 100}, 5000, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A scissor of zeros stands for no clip, not for an empty one; the first row would otherwise
    // be culled.
    layer->scissor = row.scissor;
    GuiNode n(layer.get(), nullptr);
    n.setSize(10, 10);
    n.setPosition(row.x, 0);
    n.setNoCull(row.noCull);
    n.refresh(0, false);
    EXPECT_EQ((n.flags() & GuiNode::kCulled) != 0, row.culled);
    EXPECT_EQ(n.isHiddenForDraw(), row.culled);
    if (!row.culled) {
      // A node that does not mask passes on the clip it was given. This is compared for nodes that
      // were not culled.
      EXPECT_EQ(*n.getClipRect(), row.scissor);
    }
  }

  // A clipping parent: an empty group outside it is not culled, so its children still draw; a sized
  // node outside it is.
  layer->scissor = {};
  access.files["m.gut"] = node("<Name>mask</Name><ChildMask>true</ChildMask>");
  GuiLayoutFile file;
  ASSERT_EQ(file.load("m.gut", true), 0);
  ComponentNode mask(layer.get(), nullptr);
  mask.load(file.elements());
  // With no layer clip set, the clip checked below comes from the mask's own position and size.
  mask.setSize(100, 100);
  auto* group = new GuiNode(layer.get(), &mask);
  group->setPosition(500, 0);
  auto* inGroup = new GuiNode(layer.get(), group);
  // Lands at 500 - 480 = 20, inside the mask, although its parent's origin lies far outside.
  inGroup->setPosition(-480, 0);
  inGroup->setSize(10, 10);
  group->addChild(inGroup);
  auto* outside = new GuiNode(layer.get(), &mask);
  outside->setPosition(500, 0);
  outside->setSize(10, 10);
  mask.addChild(group);
  mask.addChild(outside);
  mask.refresh(0, false);
  EXPECT_EQ(*mask.getClipRect(), (std::array<int32_t, 4>{0, 0, 100, 100}));
  EXPECT_EQ(group->flags() & GuiNode::kCulled, 0u);
  // The exemption bit records that the group was spared for having no size, which leaves the
  // decision to its children.
  EXPECT_NE(group->flags() & GuiNode::kCullExempt, 0u);
  EXPECT_EQ(inGroup->flags() & GuiNode::kCulled, 0u);
  EXPECT_NE(outside->flags() & GuiNode::kCulled, 0u);
}

TEST_F(GuiNodeTest, AnchoringFollowsTheParentsHeight) {
  struct Row {
    const char* anchor;
    float y, h;
  };
  // The parent grows from 200 to 300, so by 100. Anchored at both ends, the node grows from 20 to
  // 120 and moves up by half of that, 10 - 50 = -40. Anchored at the bottom it moves by all of it,
  // 10 + 100 = 110. The other two rows keep their values.
  const Row rows[] = {{"Top Bottom", -40, 120}, {"Bottom", 110, 20}, {"Top", 10, 20}, {"Left", 10, 20}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.anchor);
    access.files["a.gut"] = node(std::string("<Name>a</Name><Anchor>") + row.anchor + "</Anchor>");
    GuiLayoutFile file;
    ASSERT_EQ(file.load("a.gut", true), 0);
    GuiNode parent(layer.get(), nullptr);
    parent.setSize(300, 200);
    auto* child = new ComponentNode(layer.get(), &parent);
    child->load(file.elements());
    child->setPosition(5, 10);
    child->setSize(40, 20);
    parent.addChild(child);
    parent.setup();
    // The first pass makes the node remember the height of 200. Without it there would be no
    // earlier height to measure the growth against.
    parent.refresh(0, false);
    parent.setSize(300, 300);
    // Marks the child too; anchoring is worked out in a refresh for nodes with the pending bit.
    parent.markAnchorPendingTree();
    parent.refresh(0, false);
    float x = 0, y = 0, w = 0, h = 0;
    child->getPosition(x, y);
    child->getSize(w, h);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(y, row.y);
    EXPECT_EQ(w, 40.0f);
    EXPECT_EQ(h, row.h);
    EXPECT_EQ(child->lastParentHeight(), 300u);
  }
}

TEST_F(GuiNodeTest, FitNodesTakeTheParentsSize) {
  access.files["f.gut"] = node(
      "<Name>f</Name><Size><W>200</W><H>100</H></Size><Center><X>100</X><Y>50</Y></Center>"
      "<IsFit>true</IsFit><Position><X>7</X><Y>8</Y></Position>");
  GuiLayoutFile file;
  ASSERT_EQ(file.load("f.gut", true), 0);
  GuiNode parent(layer.get(), nullptr);
  parent.setSize(400, 300);
  auto* child = new ComponentNode(layer.get(), &parent);
  child->load(file.elements());
  parent.addChild(child);
  parent.setup();
  parent.refresh(0, false);
  float x = -1, y = -1, w = 0, h = 0, cx = 0, cy = 0;
  child->getPosition(x, y);
  child->getSize(w, h);
  child->getCenter(cx, cy);
  // The position from the layout gives way to (0, 0) and the centre is scaled along with the size:
  // 100 * 400 / 200 = 200 and 50 * 300 / 100 = 150.
  EXPECT_EQ((std::array<float, 6>{x, y, w, h, cx, cy}), (std::array<float, 6>{0, 0, 400, 300, 200, 150}));
}

TEST_F(GuiNodeTest, FitScaleAndSizeCoverTheLetterboxBars) {
  // A 1280 x 720 design on a 1280 x 1024 screen, fitted at scale 1 with bars above and below.
  manager->setScreenRect(1280, 1024, 0, 0);
  manager->setLetterboxCheck(1);
  layer->letterboxed = true;
  layer->resolution = {1280, 720};
  layer->fitScale = 1.0f;
  layer->orientation = 0;
  // The rest depends on the manager and layer settings above adding up to a letterboxed screen, so
  // the test stops here if they do not.
  ASSERT_TRUE(manager->isLetterboxed());
  GuiNode scaled(layer.get(), nullptr), sized(layer.get(), nullptr);
  sized.setSize(1280, 720);
  scaled.setFitScale();
  access.files["s.gut"] = node("<Name>s</Name><Size><W>1280</W><H>720</H></Size>");
  GuiLayoutFile file;
  ASSERT_EQ(file.load("s.gut", true), 0);
  ComponentNode fromLayout(layer.get(), nullptr);
  fromLayout.load(file.elements());
  fromLayout.setFitSize();
  // The factor that stretches the 720 design lines over the 1024 of the screen, about 1.42. Fit
  // scale applies it to both axes.
  const float k = 1024.0f / 720.0f;
  float x = 0, y = 0, w = 0, h = 0;
  scaled.getScale(x, y);
  EXPECT_NEAR(x, k, 1e-5f);
  EXPECT_NEAR(y, k, 1e-5f);
  fromLayout.getSize(w, h);
  fromLayout.getPositionOffset(x, y);
  EXPECT_EQ(w, 1280.0f);
  EXPECT_NEAR(h, 1024.0f, 1e-3f);
  // The extra height is split evenly above and below: (1024 - 720) / 2 = 152, so the node starts
  // 152 higher. The width already fills the screen and stays.
  EXPECT_NEAR(y, -152.0f, 1e-3f);
  layer->letterboxed = false;
  GuiNode notBoxed(layer.get(), nullptr);
  notBoxed.setFitScale();
  notBoxed.getScale(x, y);
  EXPECT_EQ(x, 1.0f);
}

// Counts its late updates and, once, marks its own transform dirty in the hook.
struct LateNode final : GuiNode {
  using GuiNode::GuiNode;
  void onLateUpdate(float /*dt*/) override {
    ++lateUpdates;
    if (markOnce) {
      // Cleared before marking, so that the next refresh runs the hook without setting the bit
      // again.
      markOnce = false;
      setFlags(flags() | kTransformDirty);
    }
  }
  // Adds up the time received, so a node that was skipped can be told from one that was updated.
  void onUpdate(float dt) override { updated += dt; }
  int lateUpdates = 0;
  bool markOnce = false;
  float updated = 0;
};

TEST_F(GuiNodeTest, HiddenNodesAndLateDirtyBits) {
  LateNode root(layer.get(), nullptr);
  auto* child = new LateNode(layer.get(), &root);
  root.addChild(child);
  root.refresh(0, false);
  root.hide();
  root.update(0.5f, false);
  root.refresh(0, false);
  // Still the count from the refresh before hiding: a hidden node skips its late update, and so
  // does the child below it.
  EXPECT_EQ(root.lateUpdates, 1);
  EXPECT_EQ(child->lateUpdates, 1);
  EXPECT_EQ(root.updated, 0.0f);
  // With true as the second argument, update and refresh go through hidden nodes too.
  root.update(0.5f, true);
  root.refresh(0, true);
  EXPECT_EQ(root.lateUpdates, 2);
  EXPECT_EQ(child->lateUpdates, 2);
  EXPECT_EQ(child->updated, 0.5f);

  // Showing refreshes the node at once.
  root.show();
  EXPECT_EQ(root.lateUpdates, 3);

  // A bit the hook sets stays for the next frame; the children see it only then.
  root.refresh(0, false);
  root.markOnce = true;
  root.setPosition(1, 0);  // changed after this frame's transform: the children see it next frame
  // Takes back the mark that setPosition made, so this refresh finds nothing to recompute. The bit
  // seen afterwards must then come from the hook.
  root.setFlags(root.flags() & ~GuiNode::kTransformDirty);
  root.refresh(0, false);
  EXPECT_NE(root.flags() & GuiNode::kTransformDirty, 0u);
  EXPECT_EQ(boundsOf(*child)[0], 0.0f);
  root.refresh(0, false);
  EXPECT_EQ(root.flags() & GuiNode::kTransformDirty, 0u);
  // The second refresh uses up the bit left by the hook, and the new position reaches the child: 0
  // + 1 = 1.
  EXPECT_EQ(boundsOf(*child)[0], 1.0f);
}

TEST_F(GuiNodeTest, EdgeOffsetsReachTheRealScreenEdges) {
  // A 1280 x 720 landscape design fitted at scale 1 on a 1280 x 800 screen: 40 spare lines above and
  // below.
  manager->setScreenRect(1280, 800, 0, 0);
  layer->orientation = 1;
  layer->resolution = {1280, 720};
  // The layer's fitting results are entered by hand, since no layer layout runs in this test.
  layer->resolutionScale = 720;
  layer->usedShortSide = 720;
  layer->fittedSize = {1280, 800};
  access.files["e.gut"] = node("<Name>e</Name><Position><X>0</X><Y>100</Y></Position><Size><W>50</W><H>50</H></Size>");
  GuiLayoutFile file;
  ASSERT_EQ(file.load("e.gut", true), 0);
  using F = GuiNode;
  struct Row {
    const char* what;
    uint8_t anchor;
    bool edgeMode;
    float ey, h;
  };
  // The spare lines are 800 - 720 = 80, 40 on each side. Top moves by -40 and Bottom by 40; with
  // both, the node starts 40 higher and grows by 80, from 50 to 130. With all four anchors it
  // takes the full 800.
  const Row rows[] = {
      {"Top", F::kAnchorTop, true, -40, 50},
      {"Bottom", F::kAnchorBottom, true, 40, 50},
      {"Top and Bottom stretch", F::kAnchorTop | F::kAnchorBottom, true, -40, 130},
      {"neither", F::kAnchorLeft, true, 0, 50},
      {"all four", F::kAnchorTop | F::kAnchorBottom | F::kAnchorLeft | F::kAnchorRight, true, -40, 800},
      {"not in edge mode", F::kAnchorTop, false, 0, 50},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ComponentNode n(layer.get(), nullptr);
    n.load(file.elements());
    n.setAnchor(row.anchor, row.edgeMode);
    float w = 0, h = 0;
    n.getSize(w, h);
    // The design already fills the 1280 of the screen's width, so there is nothing to make up
    // sideways in any row.
    EXPECT_EQ(n.getExtraOffset()[0], 0.0f);
    EXPECT_EQ(n.getExtraOffset()[1], row.ey);
    EXPECT_EQ(h, row.h);
  }
}

TEST_F(GuiNodeTest, DebugFramesOutlineVisibleNodesInTheirTypesColour) {
  // Not passed to drawTree, yet its record receives the vertices, so it has to exist before the
  // first draw.
  nutmeg::testing::RecordingDrawLayer drawing(nullptr);
  ComponentNode root(layer.get(), nullptr);
  root.setPosition(5, 6);
  root.setSize(10, 20);
  auto* hidden = new GuiNode(layer.get(), &root);
  hidden->hide();
  root.addChild(hidden);
  root.refresh(0, false);
  root.drawTree();
  EXPECT_TRUE(drawing.record.vertices.empty());  // the option is off
  manager->setUserFlagC(1);
  root.drawTree();
  // Four corners and the first one again, which closes the outline.
  ASSERT_EQ(drawing.record.vertices.size(), 5u);  // the hidden child drew nothing after the root
  const auto& v = drawing.record.vertices;
  // The outline starts at the bottom left, (5, 6 + 20), and its third point is the opposite
  // corner, (5 + 10, 6).
  EXPECT_EQ((std::array<float, 4>{v[0].x, v[0].y, v[2].x, v[2].y}), (std::array<float, 4>{5, 26, 15, 6}));
  EXPECT_EQ(v[0].x, v[4].x);
  EXPECT_EQ(v[0].y, v[4].y);
  EXPECT_EQ((std::array<float, 4>{v[0].color.r, v[0].color.g, v[0].color.b, v[0].color.a}),
            (std::array<float, 4>{30 / 255.0f, 144 / 255.0f, 1, 1}));
}

}  // namespace
}  // namespace mk::gui
