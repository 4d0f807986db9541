/*
 * Turns a node's UTF-8 text into a rendered image and draws it with optional shadow, blur, outline
 * and gradient. Layout keys fill the style fields through the registered handlers, then onSetup
 * picks the font size for the language and calls setText. setText converts colour tags, wraps or
 * shortens the string, and has render ask the font holder for an image in texture pixels; draw and
 * drawShadow later place that image through drawImage. The manager's textBytes counts the image
 * held by the node, so each replacement of image_ is bracketed by countBytes(-1) and
 * countBytes(1).
 */
#include "gui/nodes/textnode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "gui/core/guidraw.h"
#include "gui/core/guifitting.h"
#include "gui/core/guifontholder.h"
#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/propertyreader.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/text/GuiFontManager.h"
#include "gui/text/guilinebreak.h"

namespace mk::gui {

namespace {

constexpr std::string_view kOpenTag = "<font color=\"#";
constexpr std::string_view kCloseTag = "</font>";
// The colour characters, the quote and the '>' after an opening tag.
constexpr size_t kOpenTail = 8;
constexpr std::string_view kEllipsisMark = "\xE2\x80\xA6";           // …
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // 　
constexpr std::string_view kOpenQuote = "\xE3\x80\x8E";         // 『
constexpr std::string_view kCloseQuote = "\xE3\x80\x8F";        // 』

// The -1 for a character that is no hex digit is what ends the number in parseColorValue.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The position of the first closing quote mark at or after `from`; npos when none.
size_t findCloseQuote(std::string_view text, size_t from) {
  // Either kind of mark closes a quote, whichever kind opened it. npos is the largest size_t, so
  // std::min picks the mark that was found and gives npos only when both are absent.
  const size_t ascii = text.find('"', from);
  const size_t mark = text.find(kCloseQuote, from);
  return std::min(ascii, mark);
}

// True when the segment opens a quote that it does not close itself.
bool opensQuote(std::string_view segment) {
  const size_t ascii = segment.find('"');
  const size_t mark = segment.find(kOpenQuote);
  const size_t open = std::min(ascii, mark);
  if (open == std::string_view::npos) return false;
  // The search for the closing mark starts behind the opening one, one byte for the ASCII quote
  // and three for the UTF-8 mark. The ASCII quote is its own closer, so without this step it would
  // match itself and no segment would ever count as open.
  const size_t after = open + (open == ascii ? 1 : kOpenQuote.size());
  return findCloseQuote(segment, after) == std::string_view::npos;
}

bool hasCloseQuote(std::string_view segment) { return findCloseQuote(segment, 0) != std::string_view::npos; }

// A length in pixels, rounded: a layout may give any size, so lengths beyond the 32-bit range stop
// at its ends, and one that is no number is 0.
int32_t roundedPixels(float value) {
  // For a positive length the added half makes the truncating cast round: 12.4 gives 12 and 12.5
  // gives 13. The range tests come before the cast because converting a float outside the int32_t
  // range is undefined in C++.
  const float rounded = value + 0.5f;
  // Only NaN differs from itself, and it would also slip through both range tests below.
  if (!(rounded == rounded)) return 0;
  if (rounded >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (rounded <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(rounded);
}

// Packs the first component into the lowest byte with a full alpha on top: {0x10, 0x20, 0x30}
// becomes 0xFF302010.
uint32_t colorWord(const std::array<uint8_t, 3>& c) {
  return 0xFF000000u | uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16);
}

std::array<uint8_t, 3> clampedBytes(int32_t r, int32_t g, int32_t b) { return {uint8_t(r), uint8_t(g), uint8_t(b)}; }

}  // namespace

// The "TextNode" key handlers; each lets the walk go on.
class TextNodeProperties {
public:
  // The outer lambdas capture nothing because a Handler is a plain function pointer; the node and
  // element arrive as arguments, and only the inner lambdas capture them. Keys are handled in the
  // order of the element's siblings, and several handlers test a value that an earlier key must
  // have set, as noted at each.
  static void registerAll(PropertyReader& reader) {
    reader.add("FontName", [](GuiNode* node, const GuiElement* e) { return with(node, [&](TextNode& t) { t.fontName_ = id(t, e); }); });
    reader.add("SubFontName",
               [](GuiNode* node, const GuiElement* e) { return with(node, [&](TextNode& t) { t.subFontName_ = id(t, e); }); });
    reader.add("FontSize", [](GuiNode* node, const GuiElement* e) {
      // Both sizes are set together, as onSetup does when it swaps in a size for the language.
      return with(node, [&](TextNode& t) { t.fontSize_ = t.baseFontSize_ = uint8_t(e->getInt()); });
    });
    reader.add("FontLineBreak",
               [](GuiNode* node, const GuiElement* e) { return with(node, [&](TextNode& t) { t.lineBreak_ = uint8_t(e->getInt()); }); });
    reader.add("Bold", [](GuiNode* node, const GuiElement* e) { return style(node, e, TextNode::kBold); });
    reader.add("Italic", [](GuiNode* node, const GuiElement* e) { return style(node, e, TextNode::kItalic); });
    reader.add("FixedPich", [](GuiNode* node, const GuiElement* e) { return style(node, e, TextNode::kFixedPitch); });
    reader.add("TextColorValue", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) { t.color_ = TextNode::parseColorValue(e->getText()); });
    });
    reader.add("DummyText", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        GuiManager* manager = t.getManager();
        // The placeholder text is taken only while a layer path is loading or user flag D is set;
        // otherwise the node keeps the text it has.
        if (manager == nullptr || (manager->getLayerPathLoading() == 0 && manager->getUserFlagD() == 0)) return;
        const char* text = e->getText();
        t.text_ = text != nullptr ? text : "";
      });
    });
    reader.add("BindDirect",
               [](GuiNode* node, const GuiElement* e) { return with(node, [&](TextNode& t) { t.bindDirect_ = id(t, e); }); });
    reader.add("Alignment", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) { t.alignment_ = int32_t(e->getAlignment(GuiAlignLeftTop)); });
    });
    reader.add("MultiLine", [](GuiNode* node, const GuiElement* e) { return style(node, e, TextNode::kMultiLine); });
    reader.add("Wapping", [](GuiNode* node, const GuiElement* e) { return style(node, e, TextNode::kWrapping); });
    reader.add("IgnoreBaseLine", [](GuiNode* node, const GuiElement* e) { return layout(node, e, TextNode::kIgnoreBaseline); });
    reader.add("IsGradation", [](GuiNode* node, const GuiElement* e) { return style(node, e, TextNode::kGradation); });
    reader.add("IsEllipsis", [](GuiNode* node, const GuiElement* e) { return layout(node, e, TextNode::kEllipsis); });
    reader.add("OutlineSize", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        const int32_t size = e->getInt();
        // Effects are allocated on the first positive size, so a node whose effect keys are all
        // zero or absent carries no Effects object.
        if (size > 0) t.ensureEffects().outlineSize = uint8_t(size);
      });
    });
    reader.add("OutlineColorValue", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        // The colour is kept only when OutlineSize came earlier in the chain and switched the
        // outline on; the check also guards the access to effects_. The shadow and blur keys
        // depend on ShadowAlpha and BlurSize in the same way.
        if (t.hasOutline()) t.effects_->outlineColor = TextNode::parseColorValue(e->getText());
      });
    });
    reader.add("ShadowAlpha", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        const float alpha = e->getFloat(0.0f);
        if (alpha > 0.0f) t.ensureEffects().shadowAlpha = alpha;
      });
    });
    reader.add("ShadowDistance", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        if (t.hasShadow()) t.effects_->shadowDistance = int8_t(e->getInt());
      });
    });
    reader.add("ShadowAngle", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        if (!t.hasShadow()) return;
        // Degrees to radians. The offset is computed once, here, from the distance known at this
        // moment, so ShadowDistance has to precede ShadowAngle: distance 4 and angle 90 give an
        // offset of about (0, 4).
        const float angle = e->getFloat(0.0f) * 0.017453292f;
        const float distance = float(t.effects_->shadowDistance);
        t.effects_->shadowOffset = {std::cos(angle) * distance, std::sin(angle) * distance};
      });
    });
    reader.add("ShadowColorValue", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        if (t.hasShadow()) t.effects_->shadowColor = TextNode::parseColorValue(e->getText());
      });
    });
    reader.add("UnderColorValue", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        // Needs IsGradation read before it, and the comparison below needs TextColorValue as well.
        if ((t.styleFlags_ & TextNode::kGradation) == 0) return;
        const char* text = e->getText();
        // A key without text means white here, whereas parseColorValue would turn a null text into
        // black.
        const std::array<uint8_t, 3> under =
            text != nullptr ? TextNode::parseColorValue(text) : std::array<uint8_t, 3>{255, 255, 255};
        if (under == t.color_) {
          // Two equal colours make no gradient, so the style is dropped and drawImage takes its
          // plain text path.
          t.setStyle(TextNode::kGradation, false);
        } else {
          t.ensureEffects().underColor = under;
        }
      });
    });
    reader.add("BlurSize", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        const int32_t size = e->getInt();
        if (size > 0) t.ensureEffects().blurSize = uint8_t(size);
      });
    });
    reader.add("BlurColorValue", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        if (t.hasBlur()) t.effects_->blurColor = TextNode::parseColorValue(e->getText());
      });
    });
    reader.add("BlurAlpha", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        if (t.hasBlur()) t.effects_->blurAlpha = e->getFloat(0.0f);
      });
    });
    reader.add("FontSizeUS", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        const uint8_t size = uint8_t(e->getInt());
        // Zero means no size of its own for the language: nothing is stored, and onSetup then
        // leaves the FontSize value in place.
        if (size != 0) t.ensureEffects().fontSizeUS = size;
      });
    });
    reader.add("FontSizeEN", [](GuiNode* node, const GuiElement* e) {
      return with(node, [&](TextNode& t) {
        const uint8_t size = uint8_t(e->getInt());
        if (size != 0) t.ensureEffects().fontSizeEN = size;
      });
    });
  }

private:
  template <typename F>
  static bool with(GuiNode* node, F&& apply) {
    // A null node or one of another class is passed over without an error, and the result stays
    // true so that the walk continues to the next key.
    if (TextNode* text = node != nullptr ? node->asTextNode() : nullptr) apply(*text);
    return true;
  }
  static nutmeg::NmQID id(const TextNode& node, const GuiElement* e) {
    const char* text = e->getText();
    GuiManager* manager = node.getManager();
    // The hashing option must match the one used where the font or binding was named, or the ids
    // would differ for long names; it is therefore read from the manager, and is off without one.
    return text != nullptr ? guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0) : nutmeg::NmQID();
  }
  static bool style(GuiNode* node, const GuiElement* e, uint8_t bit) {
    return with(node, [&](TextNode& t) { t.setStyle(bit, e->getBool(false)); });
  }
  static bool layout(GuiNode* node, const GuiElement* e, uint8_t bit) {
    return with(node, [&](TextNode& t) { t.setLayout(bit, e->getBool(false)); });
  }
};

void TextNode::registerProperties(PropertyReader& reader) { TextNodeProperties::registerAll(reader); }

std::array<uint8_t, 3> TextNode::parseColorValue(const char* text) {
  // Null or more than six characters gives black. Shorter text is read as a smaller number, not
  // padded on the right.
  if (text == nullptr || std::strlen(text) > 6) return {0, 0, 0};
  uint32_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    const int digit = hexValue(*c);
    // Reading stops at the first character that is no hex digit and keeps what came before: "12G4"
    // gives 0x12, thus {0x12, 0, 0}.
    if (digit < 0) break;
    value = value * 16 + uint32_t(digit);
  }
  // The last two digits become the first component: "FF8000" is 0xFF8000 and yields {0x00, 0x80,
  // 0xFF}. colorWord, the markup prefix in setText and the colours in drawImage all rely on this
  // component order.
  return {uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF), uint8_t((value >> 16) & 0xFF)};
}

// Replaces each opening tag by one control byte and its six colour characters, and each closing
// tag by one control byte. An opening tag takes 14 + 8 = 22 bytes of the input and leaves 7 in the
// output. The two flags tell setText which kinds of tag were met.
std::string TextNode::convertMarkup(const std::string& text, bool& foundOpen, bool& foundClose) {
  foundOpen = foundClose = false;
  std::string out;
  out.reserve(text.size());
  const std::string_view view(text);
  size_t at = 0;
  while (at < view.size()) {
    // The length test keeps the six colour characters and the skipped tail inside the string; an
    // opening tag cut short at the end is copied through as ordinary characters.
    if (view.compare(at, kOpenTag.size(), kOpenTag) == 0 && view.size() - at >= kOpenTag.size() + kOpenTail) {
      out += char(GuiFontManager::kColorUnit);
      out.append(view.substr(at + kOpenTag.size(), 6));
      at += kOpenTag.size() + kOpenTail;
      foundOpen = true;
    } else if (view.compare(at, kCloseTag.size(), kCloseTag) == 0) {
      out += char(GuiFontManager::kColorEndUnit);
      at += kCloseTag.size();
      foundClose = true;
    } else {
      out += view[at++];
    }
  }
  return out;
}

std::string TextNode::stripTags(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const std::string_view view(text);
  size_t at = 0;
  while (at < view.size()) {
    // Used for measuring, where tags must not add width. Whatever stands between "<font" and the
    // next '>' goes, not just colour tags; without a '>' the characters stay as text.
    if (view.compare(at, 5, "<font") == 0 || view.compare(at, 6, "</font") == 0) {
      const size_t end = view.find('>', at);
      if (end != std::string_view::npos) {
        at = end + 1;
        continue;
      }
    }
    out += view[at++];
  }
  return out;
}

TextNode::~TextNode() {
  // Has to run before image_ is released, since it reads the size from the image.
  countBytes(-1);
  effects_.reset();
  image_.release();
}

TextNode::Effects& TextNode::ensureEffects() {
  if (!effects_) effects_ = std::make_unique<Effects>();
  return *effects_;
}

// Adds (+1) or takes away (-1) the current image's memory in the manager's total. Without a
// manager or an image it does nothing, so callers need not test for either. Call it with -1 while
// the old image is still held and with +1 once the new one is in place.
void TextNode::countBytes(int64_t sign) const {
  GuiManager* manager = getManager();
  if (manager != nullptr && image_.get() != nullptr) manager->textBytes += sign * image_->memoryUsage();
}

// Texture pixels per layout unit: the layer's fit, doubled unless the low texture mode is on. With
// a fit of 1.5 the scale is normally 3, so a font size of 20 is rendered at 60 pixels. render
// multiplies by it, and the extents and drawImage divide by it again.
float TextNode::renderScale() const {
  const GuiLayer* layer = getLayer();
  const float fit = layer != nullptr ? layer->fitScale : 1.0f;
  GuiManager* manager = getManager();
  return fit * (manager != nullptr && manager->getTextureLowMode() != 0 ? 1.0f : 2.0f);
}

const GuiElement* TextNode::load(const GuiElement* element) {
  const GuiElement* stop = GuiNode::load(element);
  GuiManager* manager = getManager();
  PropertyReader* reader = manager != nullptr ? manager->getPropertyReader(GuiPropertyReaderKind::Text) : nullptr;
  // Without a reader or remaining elements there is nothing for this class to read, and null is
  // returned.
  if (reader == nullptr || stop == nullptr) return nullptr;
  const GuiElement* first = stop->findNextSibling("FontName");
  if (first != nullptr) reader->read(first, this);
  // Returns the element where the text keys begin, not the one where the reader ended.
  return first;
}

GuiNode* TextNode::clone(GuiNode* parent) {
  TextNode* copy = new TextNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void TextNode::copyFrom(GuiObject* source) {
  // The base fields are copied even when the source is no text node; the rest needs a source of
  // this class, and copying from itself stops here too.
  GuiNode::copyFrom(source);
  TextNode* from = source != nullptr ? source->asTextNode() : nullptr;
  if (from == nullptr || from == this) return;
  fontName_ = from->fontName_;
  subFontName_ = from->subFontName_;
  color_ = from->color_;
  alignment_ = from->alignment_;
  fontSize_ = from->fontSize_;
  baseFontSize_ = from->baseFontSize_;
  lineBreak_ = from->lineBreak_;
  styleFlags_ = from->styleFlags_;
  layoutFlags_ = from->layoutFlags_;
  text_ = from->text_;
  bindDirect_ = from->bindDirect_;
  // The effects are copied by value into this node's own object, so later changes to one node do
  // not reach the other. Neither image_ nor rendered_ is copied here: a new copy has no image
  // until its text is set.
  if (from->effects_) ensureEffects() = *from->effects_;
}

void TextNode::onSetup() {
  GuiManager* manager = getManager();
  if (manager == nullptr) return;
  const int32_t language = manager->getLanguage();
  if (language != 0 && effects_) {
    // Language 0 keeps the FontSize value, 2 takes the EN size, and any other takes the US size.
    const uint8_t size = language == 2 ? effects_->fontSizeEN : effects_->fontSizeUS;
    if (size != 0) fontSize_ = baseFontSize_ = size;
  }
  if (text_.empty()) return;
  if (manager->getUserFlagD() != 0) {
    const bool multiLine = (styleFlags_ & kMultiLine) != 0;
    std::string replaced;
    for (size_t at = 0; at < text_.size();) {
      if (text_.compare(at, 4, "<br>") == 0) {
        // "a<br>b" becomes two lines in a multi-line node and "ab" in a single-line one.
        if (multiLine) replaced += '\n';
        at += 4;
      } else {
        replaced += text_[at++];
      }
    }
    // text_ must hold the replaced string before applyAnchor and setText run.
    text_ = std::move(replaced);
    if ((flags() & kFit) != 0 && getParent() != nullptr) applyAnchor();
  }
  const std::string text = text_;
  setText(text.c_str());
}

void TextNode::updateColor() {
  // Skips the work while the colour is not marked dirty; draw then uses the drawAlpha_ of an
  // earlier call.
  if ((flags() & kColorDirty) == 0) return;
  const GuiNode* parent = getParent();
  float inherited = 1.0f;
  if (parent != nullptr) {
    // Element 15 is the alpha factor of the colour matrix. A child takes it from its parent and a
    // root node takes the layer's alpha: an own alpha of 0.5 under a parent at 0.5 draws at 0.25.
    if (const GuiNodeMatrix* matrix = parent->getColorMatrix()) inherited = (*matrix)[15];
  } else if (const GuiLayer* layer = getLayer()) {
    inherited = layer->alpha;
  }
  drawAlpha_ = getAlpha() * inherited;
}

uint32_t TextNode::baseRenderFlags() const {
  // Laid out by the advances the glyphs are drawn with: the font manager's minimum advance (a glyph
  // cell of size + 2) would make the image, its alignment and every measured width wider than the
  // drawn text, by two pixels a Japanese glyph and about half the size a Latin one, so that words
  // placed side by side by their measured widths stand apart.
  uint32_t flags = GuiFontManager::kProportional;
  if ((styleFlags_ & kItalic) != 0) flags |= GuiFontManager::kItalic;
  if ((styleFlags_ & kBold) != 0) flags |= GuiFontManager::kBold;
  if ((styleFlags_ & kRulesOff) != 0) flags |= GuiFontManager::kRulesOff;
  GuiManager* manager = getManager();
  const bool ownFont = manager != nullptr && manager->getOwnFontMode() != 0;
  if (!ownFont && (layoutFlags_ & kIgnoreBaseline) == 0) flags |= GuiFontManager::kReportTextHeight;
  // Pairs with the lineSpacingOverride that render writes; the flag is what marks the value as
  // meant for this text.
  if (lineBreak_ != 0) flags |= GuiFontManager::kUseSpacingOverride;
  return flags;
}

nutmeg::NmRefCounted<GuiTextImage> TextNode::render(const std::string& text, uint32_t flags) const {
  GuiManager* manager = getManager();
  GuiFontHolder* holder = manager != nullptr ? manager->getFontHolder() : nullptr;
  if (holder == nullptr) return {};
  // Sizes below go to the font holder in texture pixels, hence the multiplication by this scale.
  const float e = renderScale();
  float w = 0.0f, h = 0.0f;
  getSize(w, h);
  const auto pixels = [e](float value) { return roundedPixels(value * e); };
  // An effect that is switched on gets at least one pixel, so a small scale cannot round it away
  // to 0.
  const int32_t outline = hasOutline() ? std::max(1, pixels(float(effects_->outlineSize))) : 0;
  const int32_t shadow = hasShadow() ? std::max(1, pixels(3.0f)) : 0;
  const int32_t blur = hasBlur() ? std::max(1, pixels(float(effects_->blurSize))) : 0;
  // Written before each image is made because the font manager is reached through the manager and
  // keeps the value between calls; a node would otherwise inherit the spacing of the text rendered
  // before it. lineBreak_ is a percentage: 150 gives 1.5.
  if (holder->fontManager != nullptr) holder->fontManager->lineSpacingOverride = float(lineBreak_) / 100.0f;
  return holder->createTextImage(fontName_, subFontName_, text.c_str(), pixels(float(fontSize_)), outline, shadow, blur,
                                 pixels(w), alignment_, uint8_t((styleFlags_ & kFixedPitch) != 0 ? 1 : 0),
                                 uint8_t((styleFlags_ & kWrapping) != 0 ? 1 : 0), 0, 1, flags);
}

void TextNode::setText(const char* text) {
  // Copied first so that the argument may point into text_ itself, which is overwritten below.
  const std::string stored = text != nullptr ? text : "";
  // Takes the old image out of the total while it is still held; the early return for empty text
  // then needs no further counting.
  countBytes(-1);
  text_ = stored;
  if (text_.empty()) {
    image_.release();
    rendered_.clear();
    return;
  }
  float w = 0.0f, h = 0.0f;
  getSize(w, h);
  bool foundOpen = false, foundClose = false;
  std::string working = convertMarkup(text_, foundOpen, foundClose);
  uint32_t flags = baseRenderFlags();
  // Wrapping by segments and the ellipsis work on plain strings only; text with either tag skips
  // both.
  if (!foundOpen && !foundClose) {
    if ((layoutFlags_ & kSegmentWrap) != 0 && (styleFlags_ & kWrapping) != 0) {
      std::string wrapped = wrapBySegments(working, w);
      // An empty result leaves the string as it was. Otherwise the line breaks are already in the
      // string, and kRulesOff keeps the font manager from applying its own line-break rules on
      // top.
      if (!wrapped.empty()) {
        working = std::move(wrapped);
        flags |= GuiFontManager::kRulesOff;
      }
    }
    GuiManager* manager = getManager();
    // Only language 0 shortens text, and only on a node that neither wraps nor allows several
    // lines.
    if (manager != nullptr && manager->getLanguage() == 0 && (layoutFlags_ & kEllipsis) != 0 &&
        (styleFlags_ & (kWrapping | kMultiLine)) == 0)
      working = ellipsize(working, w);
  }
  if (foundOpen && foundClose) {
    static const char kHex[] = "0123456789ABCDEF";
    // Puts the node's own colour in front so that characters outside the tags have one too: {0,
    // 128, 255} adds the control byte and "0080FF". drawImage tints markup text with white, so
    // this prefix is where the node's colour enters.
    std::string prefix(1, char(GuiFontManager::kColorUnit));
    for (uint8_t byte : color_) {
      prefix += kHex[byte >> 4];
      prefix += kHex[byte & 0x0F];
    }
    working.insert(0, prefix);
    setStyle(kMarkup, true);
    flags |= GuiFontManager::kColored;
  } else {
    setStyle(kMarkup, false);
  }
  rendered_ = working;
  renderedFlags_ = flags;
  // The new image is made while the old one is still held. It may be null, for instance without a
  // font holder, and countBytes then adds nothing.
  nutmeg::NmRefCounted<GuiTextImage> image = render(working, flags);
  image_ = image;
  countBytes(1);
}

// Uses an image supplied by the caller instead of rendering one; the text is stored but not
// converted, wrapped or shortened. rendered_ is cleared because no string of this node produced
// the image.
void TextNode::setTextWithImage(const char* text, GuiTextImage* image) {
  countBytes(-1);
  text_ = text != nullptr ? text : "";
  rendered_.clear();
  image_.assign(image);
  countBytes(1);
}

void TextNode::setTextColor(float r, float g, float b) {
  // Components are expected from 0 to 1 and are cut off, not rounded: 0.5 gives 127. The image is
  // not rendered again here; drawImage reads color_ on each draw.
  color_ = {uint8_t(int32_t(r * 255.0f)), uint8_t(int32_t(g * 255.0f)), uint8_t(int32_t(b * 255.0f))};
}

void TextNode::setTextColorBytes(int32_t first, int32_t second, int32_t third) {
  color_ = clampedBytes(first, second, third);
}

void TextNode::releaseTextImage() {
  // Only the image goes; text_ stays.
  countBytes(-1);
  image_.release();
}

void TextNode::setOutlineColor(int32_t r, int32_t g, int32_t b) {
  // Ignored without an outline: setting a colour does not switch the effect on.
  if (hasOutline()) effects_->outlineColor = clampedBytes(r, g, b);
}

void TextNode::setShadowColor(int32_t r, int32_t g, int32_t b) {
  if (hasShadow()) effects_->shadowColor = clampedBytes(r, g, b);
}

void TextNode::setWrapping(bool on) {
  const bool was = (styleFlags_ & kWrapping) != 0;
  setStyle(kWrapping, on);
  // A call that does not change the setting keeps the current image.
  if (was != on) renderAgain();
}

void TextNode::imageExtent(const GuiTextImage& image, float& width, float& height) const {
  int32_t w = 0, h = 0;
  // Converts pixels back to layout units, the reverse of the scaling in render: 120 pixels at a
  // scale of 2 are 60 units.
  image.getSize(&w, &h, hasShadow() || hasOutline());
  const float e = renderScale();
  width = float(w) / e;
  height = float(h) / e;
}

void TextNode::measureText(const char* text, float& width, float& height) {
  width = height = 0.0f;
  const nutmeg::NmRefCounted<GuiTextImage> image =
      render(stripTags(text != nullptr ? text : ""), baseRenderFlags() | GuiFontManager::kMeasureOnly);
  if (image.get() != nullptr) imageExtent(*image.get(), width, height);
}

void TextNode::getTextExtent(float& width, float& height) const {
  width = height = 0.0f;
  // Measures the image now held, after any wrapping or ellipsis, whereas measureText works on the
  // string it is given.
  if (image_.get() != nullptr && image_->hasPixels()) imageExtent(*image_.get(), width, height);
}

float TextNode::measureWidth(const std::string& text) {
  float width = 0.0f, height = 0.0f;
  measureText(text.c_str(), width, height);
  return width;
}

// Breaks the text greedily between segments and returns it with '\n' inserted. With a width of 100
// and segments of 40, 50 and 30, the first two fill 90; the third would reach 120, so a break goes
// in front of it. Each width is measured through render, so the cost grows with the number of
// segments.
std::string TextNode::wrapBySegments(const std::string& text, float width) {
  GuiManager* manager = getManager();
  const std::vector<std::string> segments = splitBreakSegments(manager != nullptr ? manager->getLanguage() : 0, text);
  // Segments are measured with the line-break rules off, as the font manager will lay them out.
  const auto measureOne = [this](const std::string& segment) {
    // baseRenderFlags reads styleFlags_, so the bit is set on the node itself for the measurement;
    // the whole byte is put back so that the node's own setting survives.
    const uint8_t before = styleFlags_;
    setStyle(kRulesOff, true);
    const float w = measureWidth(segment);
    styleFlags_ = before;
    return w;
  };
  std::string out;
  float line = 0.0f;
  bool quoteOpen = false;
  for (size_t i = 0; i < segments.size(); ++i) {
    std::string segment = segments[i];
    if (segment == "\n") {
      out += segment;
      line = 0.0f;
      continue;
    }
    float segmentWidth = measureOne(segment);
    bool breaks = false;
    if (quoteOpen) {
      // Inside a quote that began earlier each segment is still tested alone, so a quote wider
      // than the node can break in the middle.
      breaks = width < segmentWidth + line;
      if (hasCloseQuote(segment)) quoteOpen = false;
    } else if (opensQuote(segment)) {
      // The quote stays on one line with the segments up to the one that closes it, when they fit.
      float total = segmentWidth;
      bool closed = false;
      for (size_t j = i + 1; j < segments.size() && !closed; ++j) {
        total += measureWidth(segments[j]);
        // The look-ahead ends at a closing mark or at a line break, since the line ends there in
        // either case.
        closed = segments[j].find('\n') != std::string::npos || hasCloseQuote(segments[j]);
      }
      quoteOpen = closed;
      // With a width of 100, a line at 40 and a quote of 30 + 20 + 20, the opening segment alone
      // would fit at 70, but the whole quote would reach 110, so the break goes before the quote.
      // A quote that is never closed is treated like any other segment.
      breaks = closed ? (width < total + line || width < segmentWidth + line) : width < segmentWidth + line;
    } else {
      breaks = width < segmentWidth + line;
    }
    // A segment wider than the node already starts its own line: no empty line before it.
    if (breaks && line > 0.0f) {
      out += '\n';
      line = 0.0f;
    }
    // One ideographic space at the start of a line is dropped, and the width is taken again so
    // that the line does not count it. The erase covers the three UTF-8 bytes of that character.
    if (line == 0.0f && segment.compare(0, kIdeographicSpace.size(), kIdeographicSpace) == 0) {
      segment.erase(0, kIdeographicSpace.size());
      segmentWidth = measureOne(segment);
    }
    out += segment;
    line += segmentWidth;
  }
  return out;
}

std::string TextNode::ellipsize(const std::string& text, float width) {
  // Only the first line is measured and shortened, unless the text begins with a line break; then
  // the whole string is taken.
  const std::string cut = text.compare(0, 1, "\n") == 0 ? text : text.substr(0, text.find('\n'));
  // When it fits, the full text is returned unchanged, not just the measured part.
  if (measureWidth(cut) <= width) return text;
  // Room for the mark is set aside first. With a width of 100, a mark of 10 and characters of 20,
  // four characters bring the sum to 90; a fifth would make 110, so four are kept and the mark
  // follows.
  float used = measureWidth(std::string(kEllipsisMark));
  std::string kept;
  for (size_t at = 0; at < cut.size();) {
    const int32_t length = utf8SequenceLength(uint8_t(cut[at]));
    // Stops at a byte that starts no valid sequence or at a sequence cut off by the end, so no
    // partial character is kept and the loop cannot stall on a length of 0.
    if (length <= 0 || size_t(length) > cut.size() - at) break;
    const std::string character = cut.substr(at, size_t(length));
    const float c = measureWidth(character);
    if (used + c > width) break;
    used += c;
    kept += character;
    at += size_t(length);
  }
  return kept + std::string(kEllipsisMark);
}

void TextNode::fitHeightToText(bool roundToLines) {
  float w = 0.0f, h = 0.0f;
  getSize(w, h);
  // Without a drawn image the height is left as it was and setSize gets the old values.
  if (image_.get() != nullptr && image_->hasPixels()) {
    int32_t height = 0;
    image_->getSize(nullptr, &height, hasShadow() || hasOutline());
    float d = float(height);
    if (roundToLines) {
      const GuiLayer* layer = getLayer();
      GuiManager* manager = getManager();
      const float fit = layer != nullptr ? layer->fitScale : 1.0f;
      const float low = manager != nullptr && manager->getTextureLowMode() != 0 ? 1.0f : 2.0f;
      // One line is one and a half times the font size in texture pixels, the unit of d. Size 20
      // at a fit of 1 and the doubled scale gives 60, so an image 70 high rounds up to 120, which
      // is 60 layout units.
      const float line = float(roundedPixels(float(fontSize_) * fit)) * low * 1.5f;
      if (line > 0.0f) d = std::ceil(d / line) * line;
    }
    h = d / renderScale();
  }
  setSize(w, h);
}

// Places the image by the node's alignment and draws the effect layers, then the text. draw calls
// it with the node's matrix and drawShadow with a shifted one and shadowPass set. Callers must
// have checked that image_ is present.
void TextNode::drawImage(const GuiNodeMatrix& matrix, bool shadowPass) {
  GuiTextImage& image = *image_.get();
  GuiManager* manager = getManager();
  const float e = renderScale();
  const float iw = float(image.mainTexture.get() != nullptr ? image.mainTexture->width() - 8 : 0);
  const float th = image.getTextHeight();
  static constexpr GuiNodeMatrix kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const GuiNodeMatrix* transform = &matrix;
  float x = 0.0f, y = 0.0f, sx = 1.0f / e, sy = 1.0f / e, fw = 0.0f, fh = 0.0f;
  if (manager != nullptr && manager->getOwnFontMode() != 0) {
    // In own-font mode the position comes from the node's bounds, so the matrix must not be
    // applied a second time. Only its scale is kept, as the lengths of its first two rows: a
    // matrix that doubles sizes, at a render scale of 2, gives sx = 1.
    transform = &kIdentityMatrix;
    float x0 = 0.0f, y0 = 0.0f, bw = 0.0f, bh = 0.0f;
    getBoundsOrigin(x0, y0);
    getBoundsSize(bw, bh);
    x = x0;
    y = y0;
    sx = std::sqrt(matrix[0] * matrix[0] + matrix[1] * matrix[1] + matrix[2] * matrix[2]) / e;
    sy = std::sqrt(matrix[4] * matrix[4] + matrix[5] * matrix[5] + matrix[6] * matrix[6]) / e;
    fw = bw - iw * sx;
    fh = bh - th * sy;
  } else {
    float w = 0.0f, h = 0.0f;
    getSize(w, h);
    // fw and fh are the space left over beside the text, and go negative when it is larger than
    // the node. A node 100 wide with 120 pixels of text at a scale of 2 leaves 40.
    fw = w - iw / e;
    fh = h - th / e;
  }
  // The alignment numbers a three by three grid row by row: 5 is column 2 and row 1, which moves
  // the text by all of the free width and half of the free height.
  const int32_t column = alignment_ % 3, row = alignment_ / 3;
  if (column == 1) x += fw / 2.0f;
  if (column == 2) x += fw;
  if (row == 1) y += fh / 2.0f;
  if (row == 2) y += fh;
  // Scale and clip are stored in the image, so they have to be set before any of its layers is
  // drawn.
  image.setScale(sx, sy);
  const std::array<int32_t, 4>& clip = *getClipRect();
  image.setClipRect(clip[0], clip[1], clip[2], clip[3]);
  const float* m = transform->data();
  bool drewEffect = false;
  if (effects_) {
    const Effects& fx = *effects_;
    const auto rgba = [](const std::array<uint8_t, 3>& c, float a) {
      return std::array<float, 4>{float(c[0]) / 255.0f, float(c[1]) / 255.0f, float(c[2]) / 255.0f, a};
    };
    // Shadow, blur and outline are drawn in this order and before the text, so that the text ends
    // up on top.
    if (fx.shadowAlpha > 0.0f) {
      image.drawShadow(x, y, fx.shadowOffset[0], fx.shadowOffset[1], rgba(fx.shadowColor, fx.shadowAlpha).data(), m);
      drewEffect = true;
    }
    if (fx.blurSize != 0) {
      image.drawBlur(x, y, rgba(fx.blurColor, fx.blurAlpha).data(), m);
      drewEffect = true;
    }
    if (fx.outlineSize != 0) {
      image.drawOutline(x, y, rgba(fx.outlineColor, 1.0f).data(), m);
      drewEffect = true;
    }
  }
  if (shadowPass) {
    // In the shadow pass the effect layers stand in for the text; plain white text is drawn only
    // when there were none.
    if (!drewEffect) {
      const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      image.drawText(x, y, white, m);
    }
    return;
  }
  // The under colour lives in effects_, so the gradient needs that object as well as the style
  // bit.
  const bool gradation = (styleFlags_ & kGradation) != 0 && effects_;
  if (gradation && image.mainTexture.get() != nullptr) {
    GuiDraw::setGradientColors(colorWord(effects_->underColor), colorWord(color_));
    // Placed as the text layer itself is, its margin outside the origin.
    const float margin = float(GuiTextImage::kMainMargin);
    const float left = x - margin * sx, top = y - margin * sy;
    const float rect[4] = {left, top, left + float(image.mainTexture->width()) * sx,
                           top + float(image.mainTexture->height()) * sy};
    GuiDraw::drawGradientRect(image.mainTexture.get(), GuiDraw::unitUvRect(), rect, m, image.clipRect);
  } else {
    const bool markup = (styleFlags_ & kMarkup) != 0;
    // Alpha is 1 here because draw has already handed the node's alpha to the manager's colour
    // matrix.
    const float color[4] = {markup ? 1.0f : float(color_[0]) / 255.0f, markup ? 1.0f : float(color_[1]) / 255.0f,
                            markup ? 1.0f : float(color_[2]) / 255.0f, 1.0f};
    image.drawText(x, y, color, m);
  }
  // Resets the environment's colour to white so that the tint of this text does not carry over to
  // what is drawn next.
  if (nutmeg::dw::NmDrawEnv* env = nutmeg::NmDwApi::getDrawEnv()) std::fill(env->color, env->color + 4, 1.0f);
  if (!gradation) drawDebugFrame();
}

void TextNode::draw() {
  GuiManager* manager = getManager();
  if (image_.get() == nullptr || !image_->hasPixels()) {
    drawDebugFrame();
    return;
  }
  const bool offscreen = manager != nullptr && manager->isRenderTargetPass() != 0;
  const GuiNodeMatrix* matrix = offscreen ? getOffscreenMatrix() : getWorldMatrix();
  if (matrix == nullptr) return;
  // An identity matrix except for the alpha in element 15, which updateColor worked out. It has to
  // be applied before drawImage, whose colours carry no node alpha.
  const GuiNodeMatrix color{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, drawAlpha_};
  if (manager != nullptr) manager->applyColorMatrix(color.data());
  drawImage(*matrix, false);
}

void TextNode::drawShadow() {
  if (image_.get() == nullptr || !image_->hasPixels()) return;
  GuiManager* manager = getManager();
  const bool offscreen = manager != nullptr && manager->isRenderTargetPass() != 0;
  const GuiNodeMatrix* matrix = offscreen ? getOffscreenMatrix() : getWorldMatrix();
  if (matrix == nullptr) return;
  const GuiLayer* layer = getLayer();
  // The layer's shadow offset is multiplied onto the node's matrix, so the pass reuses the same
  // image and placement; without a layer the shadow is not shifted.
  const GuiNodeMatrix shifted = layer != nullptr ? multiplyMatrix(*matrix, layer->shadowOffsetMatrix) : *matrix;
  drawImage(shifted, true);
}

}  // namespace mk::gui
