#pragma once

// The node that shows text: the whole text rendered into one text image by the manager's font manager
// whenever the text or a text setting changes, drawn each frame at the node's transform and clip,
// aligned in the node's rectangle, with its optional shadow, blur, outline and two-colour gradation.
// A text may carry colour spans written as <font color="#RRGGBB">...</font>.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/nodes/guinode.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/text/guitextimage.h"

namespace mk::gui {

class PropertyReader;

class TextNode : public GuiNode, public ITextNode {
public:
  // styleFlags bits.
  enum : uint8_t {
    kBold = 1u << 0,
    kItalic = 1u << 1,
    kMultiLine = 1u << 2,
    kWrapping = 1u << 3,
    kFixedPitch = 1u << 4,
    kGradation = 1u << 5,
    kRulesOff = 1u << 6,
    kMarkup = 1u << 7,
  };
  // layoutFlags bits.
  enum : uint8_t {
    kIgnoreBaseline = 1u << 0,
    kSegmentWrap = 1u << 1,
    kEllipsis = 1u << 2,
  };

  // Created by the first effect key or setter that needs it.
  struct Effects {
    std::array<uint8_t, 3> shadowColor{255, 255, 255};
    std::array<uint8_t, 3> outlineColor{255, 255, 255};
    std::array<uint8_t, 3> blurColor{255, 255, 255};
    std::array<uint8_t, 3> underColor{255, 255, 255};
    float shadowAlpha = 0.0f;
    std::array<float, 2> shadowOffset{};
    float blurAlpha = 0.0f;
    uint8_t outlineSize = 0;
    int8_t shadowDistance = 0;
    uint8_t blurSize = 0;
    uint8_t fontSizeUS = 0;
    uint8_t fontSizeEN = 0;
  };

  explicit TextNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr) : GuiNode(layer, parent) {}
  // Takes the image's bytes off the manager's text count.
  ~TextNode() override;

  // The "TextNode" keys, from "FontName" on.
  static void registerProperties(PropertyReader& reader);
  // A layout colour value: at most six hexadecimal digits (reading stops at the first other
  // character) as one number, red in its low byte; longer texts give black.
  static std::array<uint8_t, 3> parseColorValue(const char* text);
  // Colour tags turned into the font manager's colour units on a copy of the text: each opening tag
  // with the eight characters after it becomes 0x02 and its six colour characters, each closing tag
  // 0x03. An opening tag without eight characters after it stays text. Reports which kinds were found.
  static std::string convertMarkup(const std::string& text, bool& foundOpen, bool& foundClose);
  // The text without the tags that start with "<font" or "</font" (each up to its '>').
  static std::string stripTags(const std::string& text);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  ITextNode* queryTextNode() override { return this; }
  TextNode* asTextNode() override { return this; }
  int32_t getType() const override { return 7; }
  // The node keys, then the text keys from the "FontName" after where they stopped; returns that
  // "FontName" element (null without one).
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  void onSetup() override;
  void onRelayout() override { renderAgain(); }
  void onDuplicated() override { renderAgain(); }
  // Only the draw alpha: a text node has no colour record.
  void updateColor() override;
  void draw() override;
  void drawShadow() override;

  // The text facet.
  void setText(const char* text) override;
  void setTextWithImage(const char* text, GuiTextImage* image) override;
  const char* getText() const override { return text_.c_str(); }
  void setTextColor(float r, float g, float b) override;
  void setTextColorBytes(int32_t first, int32_t second, int32_t third) override;
  GuiTextImage* getTextImage() const override { return image_.get(); }
  void releaseTextImage() override;
  const nutmeg::NmQID* getBindDirect() const override { return &bindDirect_; }
  void setBindDirect(const nutmeg::NmQID& id) override { bindDirect_ = id; }
  void fitHeightToText(bool roundToLines) override;
  void measureText(const char* text, float& width, float& height) override;
  void getTextExtent(float& width, float& height) const override;
  void setNoBreakRules(bool on) override { setStyle(kRulesOff, on); }
  void setOutlineColor(int32_t r, int32_t g, int32_t b) override;
  void setShadowColor(int32_t r, int32_t g, int32_t b) override;
  void setWrapping(bool on) override;
  void setSegmentWrap(bool on) override { setLayout(kSegmentWrap, on); }
  uint8_t getFontSize() const override { return fontSize_; }
  void setFontSize(uint8_t size) override { fontSize_ = size; }
  void setEllipsis(bool on) override { setLayout(kEllipsis, on); }

  const std::array<uint8_t, 3>& color() const { return color_; }
  uint8_t styleFlags() const { return styleFlags_; }
  uint8_t layoutFlags() const { return layoutFlags_; }
  int32_t alignment() const { return alignment_; }
  uint8_t baseFontSize() const { return baseFontSize_; }
  uint16_t lineBreak() const { return lineBreak_; }
  const nutmeg::NmQID& fontName() const { return fontName_; }
  const nutmeg::NmQID& subFontName() const { return subFontName_; }
  const Effects* effects() const { return effects_.get(); }
  float drawAlpha() const { return drawAlpha_; }
  // The text handed to the font manager at the last rendering (markup converted, wrapped, ellipsised).
  const std::string& renderedText() const { return rendered_; }
  uint32_t renderedFlags() const { return renderedFlags_; }
  // The render scale: the layer's fit scale, doubled unless the manager is in texture-low mode.
  float renderScale() const;

private:
  friend class TextNodeProperties;

  Effects& ensureEffects();
  void setStyle(uint8_t bit, bool on) { styleFlags_ = on ? uint8_t(styleFlags_ | bit) : uint8_t(styleFlags_ & ~bit); }
  void setLayout(uint8_t bit, bool on) { layoutFlags_ = on ? uint8_t(layoutFlags_ | bit) : uint8_t(layoutFlags_ & ~bit); }
  bool hasShadow() const { return effects_ && effects_->shadowAlpha > 0.0f; }
  bool hasOutline() const { return effects_ && effects_->outlineSize != 0; }
  bool hasBlur() const { return effects_ && effects_->blurSize != 0; }
  void renderAgain() {
    if (!text_.empty()) setText(text_.c_str());
  }
  // Renders a text with the node's settings and the extra flags.
  nutmeg::NmRefCounted<GuiTextImage> render(const std::string& text, uint32_t flags) const;
  // The node's render flags without the pre-wrapped and coloured bits (proportional always).
  uint32_t baseRenderFlags() const;
  std::string wrapBySegments(const std::string& text, float width);
  std::string ellipsize(const std::string& text, float width);
  float measureWidth(const std::string& text);
  void countBytes(int64_t sign) const;
  // The image's size in design units, with the margin for a shadow or an outline.
  void imageExtent(const GuiTextImage& image, float& width, float& height) const;
  void drawImage(const GuiNodeMatrix& matrix, bool shadowPass);

  std::string text_;
  std::string rendered_;
  nutmeg::NmRefCounted<GuiTextImage> image_;
  nutmeg::NmQID fontName_;
  nutmeg::NmQID subFontName_;
  nutmeg::NmQID bindDirect_;
  std::unique_ptr<Effects> effects_;
  float drawAlpha_ = 1.0f;
  int32_t alignment_ = 0;
  uint32_t renderedFlags_ = 0;
  std::array<uint8_t, 3> color_{255, 255, 255};
  uint8_t fontSize_ = 100;
  uint8_t baseFontSize_ = 100;
  uint16_t lineBreak_ = 0;
  uint8_t styleFlags_ = 0;
  uint8_t layoutFlags_ = 0;
};

}  // namespace mk::gui
