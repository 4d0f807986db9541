/*
 * Parses the XML into a tree of nodes, then lays that tree out as one little-endian image: a
 * 32-byte header, the nodes in pre-order, a string table and three integer pools of 32, 16 and 8
 * bits. Builder holds what the steps share: build fills the tree, the strings and the pools,
 * collect lists the nodes in order, and place gives them addresses. They must run in that order,
 * because the section offsets follow from the end of the last node, and nothing is written before
 * all of them are known.
 */
#include "gui/tools/gutbwriter.h"

#include <tinyxml2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace mk::gui::tools {
namespace {

// One node of the image. For a leaf, width names the integer pool and valueIndex the entry in it,
// or the string id for a text; for an element, width is the size of its count and child offsets
// (0, 1, 2 for 1, 2, 4 bytes).
struct Node {
  uint32_t nameId = 0;
  uint32_t typeId = 0;
  int valueType = 0;  // 0 element, 1 string, 4 integer
  uint32_t width = 0;
  bool isSigned = false;
  uint32_t valueIndex = 0;
  std::vector<std::unique_ptr<Node>> children;
  uint32_t address = 0;
  // A leaf takes 8 bytes of head and a 4-byte index. An element has its child count after the head
  // and then one offset per child, rounded up to 4: at width 0, three children give 9 + 3 = 12
  // bytes and four give 13, so 16.
  uint32_t size() const {
    if (valueType != 0) return 12;
    const uint32_t unit = 1u << width;
    const uint32_t head = 8 + (width == 2 ? 4 : width == 1 ? 2 : 1);
    return (head + uint32_t(children.size()) * unit + 3) & ~3u;
  }
};

// Nodes are owned through unique_ptr, so the raw pointers in order stay valid for as long as the
// tree lives.
struct Builder {
  std::vector<std::string> strings{""};  // id 0: no type text
  std::map<std::string, uint32_t> ids{{"", 0}};
  std::vector<uint32_t> pool32;
  std::vector<uint16_t> pool16;
  std::vector<uint8_t> pool8;
  std::vector<Node*> order;

  uint32_t intern(const std::string& text) {
    // emplace leaves a known text alone and returns its entry, so equal names, types and texts
    // share one id; a new text gets the next free index of strings.
    auto [at, added] = ids.emplace(text, uint32_t(strings.size()));
    if (added) strings.push_back(text);
    return at->second;
  }

  std::unique_ptr<Node> build(const tinyxml2::XMLElement* e) {
    auto node = std::make_unique<Node>();
    node->nameId = intern(e->Name());
    if (const char* type = e->Attribute("xsi:type")) node->typeId = intern(type);
    // Once there is a child element, any text beside it is dropped, as an element node has no
    // place for a value.
    if (e->FirstChildElement()) {
      for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        node->children.push_back(build(c));
      return node;
    }
    const char* text = e->GetText();
    if (text == nullptr) return node;  // an element without children
    char printed[16];
    const long long parsed = std::strtoll(text, nullptr, 10);
    std::snprintf(printed, sizeof printed, "%d", int32_t(parsed));
    // Comparing the printed form keeps texts such as "007" or "+5" as strings, since they would
    // come back as "7" and "5". The range test drops values that the cast to 32 bits would change.
    if (parsed >= INT32_MIN && parsed <= INT32_MAX && std::strcmp(printed, text) == 0) {
      const int32_t value = int32_t(parsed);
      node->valueType = 4;
      node->isSigned = value < 0;
      // The byte pool takes both signed and unsigned values, so isSigned is needed to read them
      // back: 200 and -56 are both stored as byte 200.
      if (value >= -128 && value <= 255) {
        node->width = 0;
        node->valueIndex = uint32_t(pool8.size());
        pool8.push_back(uint8_t(value));
      } else if (value >= -32768 && value <= 65535) {
        node->width = 1;
        node->valueIndex = uint32_t(pool16.size());
        pool16.push_back(uint16_t(value));
      } else {
        node->width = 2;
        // All 32 bits are stored here, so the bit pattern is complete and the sign flag is cleared
        // even for a value such as -40000.
        node->isSigned = false;
        node->valueIndex = uint32_t(pool32.size());
        pool32.push_back(uint32_t(value));
      }
      return node;
    }
    node->valueType = 1;
    node->valueIndex = intern(text);
    return node;
  }

  void collect(Node* node) {
    order.push_back(node);
    for (auto& child : node->children) collect(child.get());
  }

  // Addresses in pre-order from 32; each element takes the narrowest width its child offsets fit.
  uint32_t place() {
    for (;;) {
      // Widening one element moves all nodes after it, which can push another offset past its
      // limit, so the addresses are worked out again until a pass changes nothing. Widths only
      // grow and stop at 2, so the loop ends.
      uint32_t at = 32;
      for (Node* node : order) {
        node->address = at;
        at += node->size();
      }
      bool changed = false;
      for (Node* node : order) {
        if (node->valueType != 0 || node->children.empty()) continue;
        // In pre-order the last child has the highest address, so its offset decides for all of
        // them; an offset of 300 needs width 1.
        const uint32_t farthest = node->children.back()->address - node->address;
        const size_t count = node->children.size();
        const uint32_t need = count > 0xFFFF || farthest > 0xFFFF ? 2 : count > 0xFF || farthest > 0xFF ? 1 : 0;
        if (need > node->width) {
          node->width = need;
          changed = true;
        }
      }
      if (!changed) return at;
    }
  }
};

void put16(std::string& out, size_t at, uint32_t v) {
  out[at] = char(v & 0xFF);
  out[at + 1] = char((v >> 8) & 0xFF);
}
void put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void putWidth(std::string& out, size_t at, uint32_t width, uint32_t v) {
  if (width == 0) out[at] = char(v);
  if (width == 1) put16(out, at, v);
  if (width == 2) put32(out, at, v);
}
uint32_t align4(size_t v) { return uint32_t((v + 3) & ~size_t(3)); }

}  // namespace

std::string writeBinaryLayout(const std::string& xml, const char magic[4], std::string& error) {
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
    error = std::string("not XML: ") + document.ErrorStr();
    return "";
  }
  const tinyxml2::XMLElement* root = document.FirstChildElement();
  if (root == nullptr) {
    error = "no root element";
    return "";
  }
  Builder b;
  std::unique_ptr<Node> tree = b.build(root);
  b.collect(tree.get());
  // Name and type ids are stored in 16 bits, so the table has to stay within that range.
  if (b.strings.size() > 0xFFFF) {
    error = "more than 65535 distinct names and texts";
    return "";
  }
  const uint32_t nodesEnd = b.place();
  const uint32_t s0 = nodesEnd;
  uint32_t at = s0 + uint32_t(b.strings.size()) * 4;
  std::vector<uint32_t> stringOffsets;
  // Offsets count from the start of the table, whose first part is the offset array itself: with
  // the two strings "" and "a" they are 8 and 9.
  for (const std::string& s : b.strings) {
    stringOffsets.push_back(at - s0);
    at += uint32_t(s.size()) + 1;
  }
  const uint32_t s1 = align4(at);
  // Going from the widest pool to the narrowest keeps each one aligned without padding between
  // them.
  const uint32_t s2 = s1 + uint32_t(b.pool32.size()) * 4;
  const uint32_t s3 = s2 + uint32_t(b.pool16.size()) * 2;
  const uint32_t total = align4(s3 + b.pool8.size());

  // The zero fill covers whatever is not written below, such as header bytes 8 to 11, the first
  // two bytes of each node and the padding.
  std::string out(total, '\0');
  std::memcpy(out.data(), magic, 4);
  put32(out, 4, total);
  put32(out, 12, uint32_t(b.order.size()));
  put32(out, 16, s0);
  put32(out, 20, s1);
  put32(out, 24, s2);
  put32(out, 28, s3);
  for (const Node* node : b.order) {
    put16(out, node->address + 2, node->nameId);
    put16(out, node->address + 4, node->typeId);
    // Value type in the low bits, width from bit 4, sign in bit 7: -5 gives 0x84 and -300 gives
    // 0x94.
    put16(out, node->address + 6, uint32_t(node->valueType) | node->width << 4 | (node->isSigned ? 0x80u : 0u));
    if (node->valueType != 0) {
      put32(out, node->address + 8, node->valueIndex);
      continue;
    }
    const uint32_t unit = 1u << node->width;
    putWidth(out, node->address + 8, node->width, uint32_t(node->children.size()));
    // This offset must agree with the head computed in Node::size, or the child offsets would run
    // into the next node.
    const uint32_t first = node->address + 8 + (node->width == 2 ? 4 : node->width == 1 ? 2 : 1);
    for (size_t i = 0; i < node->children.size(); ++i)
      putWidth(out, first + uint32_t(i) * unit, node->width, node->children[i]->address - node->address);
  }
  for (size_t i = 0; i < b.strings.size(); ++i) {
    put32(out, s0 + i * 4, stringOffsets[i]);
    std::memcpy(out.data() + s0 + stringOffsets[i], b.strings[i].c_str(), b.strings[i].size() + 1);
  }
  for (size_t i = 0; i < b.pool32.size(); ++i) put32(out, s1 + i * 4, b.pool32[i]);
  for (size_t i = 0; i < b.pool16.size(); ++i) put16(out, s2 + i * 2, b.pool16[i]);
  for (size_t i = 0; i < b.pool8.size(); ++i) out[s3 + i] = char(b.pool8[i]);
  return out;
}

}  // namespace mk::gui::tools
