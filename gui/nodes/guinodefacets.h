#pragma once

// The facets of a node that key-frame timelines animate, and the queries through which a timeline
// reaches them. A node answers each query with its facet, or null when it has no such facet; only the
// operations the timelines call are declared so far.

#include <cstdint>

namespace mk::gui {

// Transform, colours and alpha of any node.
class IGuiNode {
public:
  virtual ~IGuiNode() = default;
  virtual void setPosition(float x, float y) = 0;
  virtual void setRotation(float a, float b) = 0;
  virtual void setScale(float x, float y) = 0;
  virtual void setAddColor(float r, float g, float b) = 0;
  virtual void setMulColor(float r, float g, float b) = 0;
  // True when the node's multiplicative colour belongs to its user and timelines leave it alone.
  virtual bool getUserFlag() const = 0;
  virtual void setAlpha(float alpha) = 0;
};

// The chip of an image node.
class IImageNode {
public:
  virtual ~IImageNode() = default;
  virtual void setChipIndex(int32_t index) = 0;
};

// The colour of a text node, as its three bytes in the order the node keeps them.
class ITextNode {
public:
  virtual ~ITextNode() = default;
  virtual void setTextColorBytes(int32_t first, int32_t second, int32_t third) = 0;
};

// What a timeline animates: a node, reached through its facet queries.
class GuiAnimTarget {
public:
  virtual ~GuiAnimTarget() = default;
  virtual IGuiNode* queryNode() { return nullptr; }
  virtual IImageNode* queryImageNode() { return nullptr; }
  virtual ITextNode* queryTextNode() { return nullptr; }
  // The node's name, for log lines.
  virtual const char* getName() const { return ""; }
};

}  // namespace mk::gui
