#pragma once

// The node that shows a short numeric text (a score, a counter, a price, a fraction) with glyphs cut
// from one image asset: a strip of equally wide cells holding the digits, '/', ':', '?' and, for
// prices, ',', '.' and three currency symbols. Zero padding draws at half brightness unless told not
// to.

#include <array>
#include <cstdint>

#include "gui/nodes/picturenode.h"

namespace mk::gui {

class PropertyReader;

class NumericalNode : public GuiPictureNode, public INumericalNode {
public:
  enum : uint8_t {
    kPrice = 1u << 0,
    kZeroPadding = 1u << 1,
    kSkipHalftone = 1u << 2,
  };
  // The longest text the node keeps.
  static constexpr int32_t kMaxLength = 19;

  explicit NumericalNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr) : GuiPictureNode(layer, parent) {}

  // "ImageAssetLabel", "NumFigure", "NumWidth", "SendWidth", "ZeroPadding", "SkipHalftone",
  // "IsUsePrice", "Alignment" and "DummyValue".
  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  INumericalNode* queryNumericalNode() override { return this; }
  NumericalNode* asNumericalNode() override { return this; }
  int32_t getType() const override { return 6; }
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  void draw() override;
  void drawShadow() override;

  // The numerical facet.
  void setInteger(int32_t value) override;
  void setNumber(const char* text) override;
  void setFraction(int32_t numerator, int32_t denominator) override;
  void setSeparatedNumber(int32_t style, int32_t value) override;
  void setPrice(int32_t currency, float value) override;
  void setZeroPadding(bool on) override { setNumberFlag(kZeroPadding, on); }
  void getTextOrigin(float& x, float& y) const override;

  const char* text() const { return text_.data(); }
  uint8_t numberFlags() const { return flags_; }
  void setFigures(uint8_t figures, uint8_t glyphWidth, uint8_t advance) {
    numFigure_ = figures;
    numWidth_ = glyphWidth;
    sendWidth_ = advance;
  }
  void setAlignment(int32_t alignment) { alignment_ = alignment; }

private:
  friend class NumericalNodeProperties;

  void setNumberFlag(uint8_t bit, bool on) { flags_ = on ? uint8_t(flags_ | bit) : uint8_t(flags_ & ~bit); }
  bool has(uint8_t bit) const { return (flags_ & bit) != 0; }
  // Stores a text that fits, else logs the operation's overflow line.
  void store(const char* text, int32_t length, const char* operation);
  // Where the first glyph goes for `positions` glyph positions, in node space.
  void origin(int32_t positions, float& x, float& y) const;
  // The glyph walk through `matrix`; with half-tone the padding zeros go through the halved colour.
  void drawGlyphs(const GuiNodeMatrix& matrix, bool halftone) const;

  std::array<char, kMaxLength + 1> text_{};
  int32_t alignment_ = 0;
  uint8_t numFigure_ = 0;
  uint8_t numWidth_ = 0;
  uint8_t sendWidth_ = 0;
  uint8_t flags_ = 0;
};

}  // namespace mk::gui
