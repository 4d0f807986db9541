/*
 * Turns numbers, fractions and prices into a short text and draws that text as glyphs from a strip
 * of equal cells. The setters format into large local buffers and hand the result to store, which
 * alone writes the text and refuses one that is too long. Padding is kept in the text as 'p' and
 * becomes a zero only in drawGlyphs, so the zero padding flag matters both when a value is set and
 * when it is drawn. Set the figures and flags before the value, since changing them later does not
 * format the text again.
 */
#include "gui/nodes/numericalnode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/core/guifitting.h"
#include "gui/core/guimanager.h"
#include "gui/image/guiimageasset.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/propertyreader.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

// Room for a number padded to 255 figures with its separators.
constexpr size_t kWorkSize = 512;

// The magnitude of a value, INT_MIN included.
uint32_t magnitude(int32_t value) { return value < 0 ? 0u - uint32_t(value) : uint32_t(value); }

// The digits right-aligned in `positions` places, the places before them 'p' (none when the digits
// fill them); the length written.
size_t padDigits(char* out, const char* digits, size_t positions) {
  const size_t length = std::strlen(digits);
  const size_t pad = positions > length ? positions - length : 0;
  std::memset(out, 'p', pad);
  // Copies the terminator too, though the returned length leaves it out, so a caller can append at
  // that index. "42" in 5 places gives "ppp42" and 5.
  std::memcpy(out + pad, digits, length + 1);
  return pad + length;
}

// The glyph cell of a character, -1 for none; the price characters only in price mode.
int32_t cellOf(char c, bool price) {
  if (c >= '0' && c <= '9') return c - '0';
  switch (c) {
    case '/':
      return 10;
    case ':':
      return 11;
    case '?':
      return 12;
    default:
      break;
  }
  // 'u' and 'p' have no cell in either mode; drawGlyphs decides what they do.
  if (!price) return -1;
  switch (c) {
    case ',':
      return 13;
    case '.':
      return 14;
    case 'y':
      return 15;
    case 'd':
      return 16;
    case 'e':
      return 17;
    default:
      return -1;
  }
}

// Halves the first three components and leaves the fourth as it is.
constexpr GuiNodeMatrix kHalftone{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};

}  // namespace

class NumericalNodeProperties {
public:
  static void registerAll(PropertyReader& reader) {
    reader.add("ImageAssetLabel", [](GuiNode* node, const GuiElement* e) {
      if (NumericalNode* n = node->asNumericalNode()) n->readAssetLabel(e);
      return true;
    });
    reader.add("NumFigure", [](GuiNode* node, const GuiElement* e) {
      // The cast keeps the low 8 bits: 300 is stored as 44. The two widths below behave the same.
      if (NumericalNode* n = node->asNumericalNode()) n->numFigure_ = uint8_t(e->getInt());
      return true;
    });
    reader.add("NumWidth", [](GuiNode* node, const GuiElement* e) {
      if (NumericalNode* n = node->asNumericalNode()) n->numWidth_ = uint8_t(e->getInt());
      return true;
    });
    reader.add("SendWidth", [](GuiNode* node, const GuiElement* e) {
      if (NumericalNode* n = node->asNumericalNode()) n->sendWidth_ = uint8_t(e->getInt());
      return true;
    });
    reader.add("ZeroPadding", [](GuiNode* node, const GuiElement* e) {
      return flag(node, e, NumericalNode::kZeroPadding);
    });
    reader.add("SkipHalftone", [](GuiNode* node, const GuiElement* e) {
      return flag(node, e, NumericalNode::kSkipHalftone);
    });
    reader.add("IsUsePrice", [](GuiNode* node, const GuiElement* e) { return flag(node, e, NumericalNode::kPrice); });
    reader.add("Alignment", [](GuiNode* node, const GuiElement* e) {
      if (NumericalNode* n = node->asNumericalNode()) n->alignment_ = e->getAlignment(GuiAlignLeftTop);
      return true;
    });
    // A sample value for layout work: shown when layers are loaded by path or the manager asks for it.
    reader.add("DummyValue", [](GuiNode* node, const GuiElement* e) {
      NumericalNode* n = node->asNumericalNode();
      GuiManager* manager = node->getManager();
      if (n == nullptr || manager == nullptr) return true;
      if (manager->getLayerPathLoading() == 0 && manager->getUserFlagD() == 0) return true;
      const char* text = e->getText();
      // Goes in as plain text, so zero padding adds no 'p' to it, and a missing or empty value
      // shows "0".
      n->setNumber(text != nullptr && text[0] != '\0' ? text : "0");
      return true;
    });
  }

private:
  static bool flag(GuiNode* node, const GuiElement* element, uint8_t bit) {
    if (NumericalNode* n = node->asNumericalNode()) n->setNumberFlag(bit, element->getBool(false));
    return true;
  }
};

void NumericalNode::registerProperties(PropertyReader& reader) { NumericalNodeProperties::registerAll(reader); }

const GuiElement* NumericalNode::load(const GuiElement* element) {
  return loadWithReader(element, GuiPropertyReaderKind::Numerical);
}

GuiNode* NumericalNode::clone(GuiNode* parent) { return cloneAs<NumericalNode>(parent); }

void NumericalNode::copyFrom(GuiObject* source) {
  GuiNode::copyFrom(source);
  NumericalNode* from = source != nullptr ? source->asNumericalNode() : nullptr;
  if (from == nullptr || from == this) return;
  copyPicture(*from);
  // Text and flags are copied together, because a 'p' in the text is drawn as a zero only while
  // kZeroPadding is set.
  text_ = from->text_;
  numFigure_ = from->numFigure_;
  numWidth_ = from->numWidth_;
  sendWidth_ = from->sendWidth_;
  alignment_ = from->alignment_;
  flags_ = from->flags_;
}

void NumericalNode::store(const char* text, int32_t length, const char* operation) {
  // An overlong text is not cut: the previous one stays. The limit of 19 leaves the last of the 20
  // bytes for the terminator.
  if (length > kMaxLength) {
    nutmeg::NmLogWarn("NumericalNode::%s 桁数オーバー %d > %d\n", operation, length, kMaxLength);
    return;
  }
  std::memcpy(text_.data(), text, size_t(length));
  text_[size_t(length)] = '\0';
}

void NumericalNode::setNumber(const char* text) {
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  // Clamped before the cast, as a huge length could otherwise turn negative and pass the check in
  // store.
  store(text, length > size_t(INT32_MAX) ? INT32_MAX : int32_t(length), "setNumber");
}

void NumericalNode::setInteger(int32_t value) {
  char digits[16];
  // The sign is dropped here and in the two setters that follow: -5 shows as 5.
  std::snprintf(digits, sizeof digits, "%u", magnitude(value));
  char out[kWorkSize];
  if (!has(kZeroPadding)) {
    setNumber(digits);
  } else if (numFigure_ == 0) {
    // With padding on and no figures the text becomes empty, even for a value other than 0.
    setNumber("");
  } else {
    // Digits beyond numFigure_ are kept: 1234 with 3 figures stays "1234".
    padDigits(out, digits, numFigure_);
    setNumber(out);
  }
}

void NumericalNode::setFraction(int32_t numerator, int32_t denominator) {
  char out[kWorkSize];
  int32_t length = 0;
  if (!has(kZeroPadding)) {
    length = std::snprintf(out, sizeof out, "%u/%u", magnitude(numerator), magnitude(denominator));
  } else if (numFigure_ > 2) {
    // One figure goes to the slash and the rest is split evenly. With 7 figures each side has 3
    // places, so 12 of 99 becomes "p12/p99".
    size_t places = (numFigure_ - 1u) / 2u;
    // Wider sides give up some places: 6 becomes 5 and 9 becomes 7. The test also keeps the
    // unsigned subtraction from wrapping for sides below 3.
    if (places > 3) places -= places / 3 - 1;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", magnitude(numerator));
    size_t at = padDigits(out, digits, places);
    out[at++] = '/';
    std::snprintf(digits, sizeof digits, "%u", magnitude(denominator));
    at += padDigits(out + at, digits, places);
    length = int32_t(at);
  } else {
    out[0] = '\0';
  }
  store(out, length, "setFraction");
}

void NumericalNode::setSeparatedNumber(int32_t style, int32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", magnitude(value));
  char padded[kWorkSize / 2];
  const char* number = digits;
  if (has(kZeroPadding)) {
    // Takes places away for the separators: 7 figures leave 6 places, and 123 becomes "ppp,123".
    // Without the test, 2 figures would wrap the subtraction and give 3 places.
    const size_t places = numFigure_ >= 4 ? numFigure_ - (numFigure_ / 3u - 1u) : numFigure_;
    padDigits(padded, digits, places);
    number = padded;
  }
  const char separator = style == 3 ? '.' : ',';
  const size_t count = std::strlen(number);
  char out[kWorkSize];
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    // Groups are counted from the right, padding included, and none opens the text: "1234567" gets
    // a separator before the 2 and before the 5.
    if (i > 0 && (count - i) % 3 == 0) out[at++] = separator;
    out[at++] = number[i];
  }
  out[at] = '\0';
  store(out, int32_t(at), "setSeparatedNumber");
}

void NumericalNode::setPrice(int32_t currency, float value) {
  char formatted[kWorkSize];
  // Whole values are written without decimals, others with two.
  const bool fraction = std::ceil(value) != std::floor(value);
  const int32_t written = std::snprintf(formatted, sizeof formatted, fraction ? "%.2f" : "%.f", double(value));
  if (written < 0) return;
  // The prefixed text would be longer than the buffer: it is too long for the node anyway.
  if (size_t(written) >= sizeof formatted - 1) {
    // The length passed is above kMaxLength, so store only logs and copies nothing.
    store(formatted, written + 1, "setPrice");
    return;
  }
  // The integer digits as the text has them (a positive value; others count one).
  int32_t integerDigits = 1;
  // Counted in the text rather than from the value, since rounding can add a digit: 999.999 is
  // written "1000.00" and has 4.
  if (value > 0.0f) {
    integerDigits = 0;
    while (formatted[integerDigits] >= '0' && formatted[integerDigits] <= '9') ++integerDigits;
  }
  const bool euro = currency == 3;
  static const char kSymbols[4] = {'u', 'y', 'd', 'e'};
  char out[kWorkSize * 2];
  size_t at = 0;
  if (currency >= 0 && currency <= 3) out[at++] = kSymbols[currency];
  int32_t remaining = integerDigits;
  for (const char* c = formatted; *c != '\0'; ++c) {
    if (*c >= '0' && *c <= '9' && remaining > 0) {
      // The second test keeps a separator from leading the number. 1234.5 gives "1,234.50", and
      // for currency 3 "e1.234,50".
      if (remaining % 3 == 0 && remaining != integerDigits) out[at++] = euro ? '.' : ',';
      out[at++] = *c;
      --remaining;
    } else {
      // Takes the sign, the decimal point and the digits after it; the euro form swaps the point
      // for a comma.
      out[at++] = euro && *c == '.' ? ',' : *c;
    }
  }
  out[at] = '\0';
  store(out, int32_t(at), "setPrice");
}

void NumericalNode::origin(int32_t positions, float& x, float& y) const {
  float W = 0, H = 0;
  getSize(W, H);
  int32_t fullWidth = 0, fullHeight = 0;
  if (asset_ != nullptr) asset_->getFullSize(fullWidth, fullHeight);
  const float scale = (flags() & kHighReso) != 0 ? 0.5f : 1.0f;
  const float gw = float(numWidth_) * scale, gh = float(fullHeight) * scale;
  // The last glyph counts with its full width, the ones before it with their advance: 3 positions,
  // advance 16 and width 20 make 52. In a node 100 wide, centring starts that at 24 and right
  // alignment at 48.
  const float textWidth = float(positions - 1) * float(sendWidth_) + gw;
  // Values outside 0 to 8 fall back to left top. The rest are row times 3 plus column, so 5 is the
  // middle row at the right.
  const int32_t alignment = alignment_ >= 0 && alignment_ <= 8 ? alignment_ : 0;
  const int32_t column = alignment % 3, row = alignment / 3;
  x = column == 0 ? 0.0f : column == 1 ? (W - textWidth) * 0.5f : W - textWidth;
  y = row == 0 ? 0.0f : row == 1 ? H * 0.5f - gh * 0.5f : H - gh;
}

void NumericalNode::getTextOrigin(float& x, float& y) const {
  float px = 0, py = 0;
  getPosition(px, py);
  origin(int32_t(std::strlen(text_.data())), x, y);
  x += px;
  y += py;
}

void NumericalNode::drawGlyphs(const GuiNodeMatrix& matrix, bool halftone) const {
  GuiManager* manager = getManager();
  const int32_t length = int32_t(std::strlen(text_.data()));
  // Only the alignment uses this count; the walk below still draws the whole text. A leading 'u'
  // is left out because in price mode it takes no position.
  const int32_t positions = std::min<int32_t>(numFigure_, text_[0] == 'u' ? length - 1 : length);
  float ox = 0, oy = 0;
  origin(positions, ox, oy);
  int32_t width = 0, height = 0, fullWidth = 0, fullHeight = 0;
  asset_->getSize(width, height);
  asset_->getFullSize(fullWidth, fullHeight);
  const bool lowMode = manager != nullptr && manager->getTextureLowMode() != 0;
  // The source cell follows the loaded texture, while the target size below comes from the full
  // size, so low texture mode leaves the glyphs as large as before. Cell 3 of width 20 is read
  // from 60 to 80, or from 30 to 40 in low mode.
  const float sw = lowMode ? float(numWidth_) * 0.5f : float(numWidth_);
  const float sh = float(height);
  const float scale = (flags() & kHighReso) != 0 ? 0.5f : 1.0f;
  const float gw = float(numWidth_) * scale, gh = float(fullHeight) * scale;
  const bool price = has(kPrice), padding = has(kZeroPadding);
  const int32_t* clip = getClipRect()->data();
  bool halved = false;
  int32_t k = 0;
  auto glyph = [&](int32_t cell) {
    const float source[4] = {float(cell) * sw, 0.0f, float(cell + 1) * sw, sh};
    const float x0 = ox + float(sendWidth_) * float(k), y0 = oy;
    const float rect[4] = {x0, y0, x0 + gw, y0 + gh};
    asset_->draw(source, rect, matrix.data(), clip, -1, false, false);
    ++k;
  };
  for (const char* c = text_.data(); *c != '\0'; ++c) {
    const int32_t cell = cellOf(*c, price);
    if (cell >= 0) {
      // Only digits bring the full colour back, so in "ppp,123" the comma keeps the half-tone of
      // the padding. The manager is used unchecked here: draw, which alone asks for half-tone, has
      // tested it.
      if (halftone && halved && cell <= 9) {
        manager->applyColorMatrix(colorMatrix_.data());
        halved = false;
      }
      glyph(cell);
    } else if (*c == 'p' && padding) {
      if (halftone && !halved) {
        manager->applyColorMatrix(multiplyMatrix(kHalftone, colorMatrix_).data());
        halved = true;
      }
      glyph(0);
    } else if (!price) {
      // Outside price mode a character without a cell leaves a gap one advance wide; in price mode
      // it takes no room.
      ++k;
    }
  }
}

void NumericalNode::draw() {
  GuiManager* manager = getManager();
  const GuiNodeMatrix* matrix = drawMatrix();
  if (asset_ == nullptr || manager == nullptr || matrix == nullptr) return;
  beginBlend();
  // Must come before the glyphs, which start out assuming the full colour is set.
  manager->applyColorMatrix(colorMatrix_.data());
  drawGlyphs(*matrix, has(kZeroPadding) && !has(kSkipHalftone));
  endBlend();
  drawDebugFrame();
}

void NumericalNode::drawShadow() {
  GuiNodeMatrix matrix;
  if (asset_ == nullptr || !shadowMatrix(matrix)) return;
  applyShadowColor();
  // No half-tone here, as it would apply the node's colour without the shadow colour just set.
  drawGlyphs(matrix, false);
}

}  // namespace mk::gui
