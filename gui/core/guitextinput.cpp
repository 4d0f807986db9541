/*
 * Edits one line of text in a small dialog drawn over the game and hands the result to a
 * completion callback. Opening starts the platform's text-entry session and makes the dialog the
 * active one; pumpActive then feeds it the session's events, which edit the text or answer the
 * dialog. Each handled event marks the look as stale, and the next draw rebuilds the text images
 * before painting. OK and Cancel close the dialog first and call the completion last, since that
 * call may delete the dialog. Positions in the text are UTF-16 units.
 */
#include "gui/core/guitextinput.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "gui/core/guidraw.h"
#include "gui/core/guifitting.h"
#include "gui/core/guifontholder.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/core/guitext.h"
#include "gui/core/guitextinput_testing.h"
#include "gui/nutmeg/nmdwapi.h"
#include "platform/window/text_entry.h"
#include "gui/text/GuiFontManager.h"

namespace mk::gui {

using GuiText::utf8ToWide;
using GuiText::wideToUtf8;

namespace {

// Not owned. Set by open and cleared by close, which the destructor also calls, so it doesn't
// outlive the dialog it points to.
GuiTextInputDialog* active_s = nullptr;
// Unless both values are positive, open asks the platform for the DPI.
float testDpi_s[2] = {0.0f, 0.0f};

constexpr int32_t kFontSize = 14;  // in layout units, scaled vertically
const nutmeg::NmQID& commonFont() {
  static const nutmeg::NmQID font("Common");
  return font;
}

// Caret and anchor count UTF-16 units, so editing has to recognise surrogate pairs to avoid
// splitting a character.
bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Colours as 0xAABBGGRR.
constexpr uint32_t kFace = 0xFFF0F0F0u, kFrame = 0xFF808080u, kTitle = 0xFF7A4A1Eu, kFieldBack = 0xFFFFFFFFu,
                   kButton = 0xFFE1E1E1u, kButtonPressed = 0xFFF7E4CCu, kButtonEdge = 0xFFADADADu,
                   kSelection = 0xFFFFD8A8u, kCaret = 0xFF000000u;

// An inset of 1 over an earlier fill of the same rectangle leaves a one-pixel border of the first
// colour.
void fill(const int32_t* r, uint32_t color, int32_t inset = 0) {
  const float rect[4] = {float(r[0] + inset), float(r[1] + inset), float(r[0] + r[2] - inset),
                         float(r[1] + r[3] - inset)};
  GuiDraw::fillRect(rect, kGuiIdentity.data(), color, nullptr);
}

// Takes corners, unlike fill, whose rectangle is x, y, width and height; the clip is given as
// corners too.
void fillSpan(float x0, float y0, float x1, float y1, uint32_t color, const int32_t* clip) {
  const float rect[4] = {x0, y0, x1, y1};
  GuiDraw::fillRect(rect, kGuiIdentity.data(), color, clip);
}

// No image counts as width 0, which puts the caret at offset 0 when no text precedes it.
int32_t imageWidth(const nutmeg::NmRefCounted<GuiTextImage>& image) {
  int32_t w = 0;
  if (image.get()) image->getSize(&w, nullptr, false);
  return w;
}

// The text centred in the rectangle, or from its left edge plus `left` when given.
void drawLabel(const nutmeg::NmRefCounted<GuiTextImage>& image, const int32_t* r, float left = -1.0f) {
  if (!image.get()) return;
  int32_t w = 0, h = 0;
  image->getSize(&w, &h, false);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float x = left >= 0.0f ? float(r[0]) + left : float(r[0] + (r[2] - w) / 2);
  image->drawText(x, float(r[1] + (r[3] - h) / 2), black, kGuiIdentity.data());
}

// One line of the dialog in the manager's "Common" font, proportionally spaced.
nutmeg::NmRefCounted<GuiTextImage> textImage(GuiManager* manager, const std::string& text, int32_t size) {
  GuiFontHolder* holder = manager->getFontHolder();
  if (text.empty() || holder == nullptr || holder->fontManager == nullptr) return {};
  return holder->createTextImage(commonFont(), nutmeg::NmQID(), text.c_str(), size, 0, 0, 0, 1 << 14, 0, 0, 0, 0, 0,
                                 GuiFontManager::kProportional);
}

// The left and top edges belong to the rectangle, the right and bottom ones don't: with x = 10 and
// width 5, 10 to 14 are inside.
bool inside(const int32_t* r, int32_t x, int32_t y) { return x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3]; }

}  // namespace

namespace testing {
// Read only by open, so a dialog that is already open keeps its scale.
void setTextInputDpi(float horizontal, float vertical) {
  testDpi_s[0] = horizontal;
  testDpi_s[1] = vertical;
}
}  // namespace testing

GuiTextInputDialog::~GuiTextInputDialog() { close(); }

GuiTextInputDialog* GuiTextInputDialog::active() { return active_s; }

GuiTextInputDialog::Layout GuiTextInputDialog::layoutFor(float sx, float sy, int32_t width, int32_t height) {
  const auto h = [sx](int32_t v) { return int32_t(float(v) * sx); };
  const auto v = [sy](int32_t u) { return int32_t(float(u) * sy); };
  Layout l;
  const int32_t w = h(300), ht = v(100);
  const int32_t x = (width - w) / 2, y = (height - ht) / 2;
  // At scale 1 on a 1280 x 720 screen, the dialog is at (490, 310) and this gives 310 + 20 + 7 +
  // 10 = 347.
  const int32_t buttonY = y + v(20) + h(7) + v(10);
  const int32_t title = v(20);
  // The title bar lies above the dialog rectangle, so only the part below it is centred. The rows
  // must keep the order of the out array, which receives them by index. At scale 1 and 1280 pixels
  // wide, OK spans x 566 to 626 and Cancel starts at 647.
  const int32_t rows[5][4] = {
      {x, y, w, ht},
      {x, y - title, w, title},
      {x + h(6), y + v(10), w - h(22) - h(6), v(20)},
      {x + w / 2 - 2 * h(7) - h(60), buttonY, h(60), v(20)},
      {x + h(7) + w / 2, buttonY, h(60), v(20)},
  };
  int32_t* out[5] = {l.dialog, l.title, l.field, l.ok, l.cancel};
  for (int i = 0; i < 5; ++i) std::copy(rows[i], rows[i] + 4, out[i]);
  return l;
}

bool GuiTextInputDialog::open(const char* initialText, const char* caption, int32_t maxLength, bool masked) {
  if (open_ || active_s != nullptr) return false;
  float dpiX = testDpi_s[0], dpiY = testDpi_s[1];
  if (dpiX <= 0.0f || dpiY <= 0.0f) platform::window::textEntryDpi(dpiX, dpiY);
  // 96 DPI is scale 1; at 144 DPI the factor is 1.5 and the 300-unit dialog becomes 450 pixels
  // wide.
  scaleX_ = dpiX / 96.0f;
  scaleY_ = dpiY / 96.0f;
  const GuiSystem* system = GuiSystem::instance();
  if (system && !system->managers().empty()) {
    // A first guess at the screen size, needed for the field rectangle below; draw corrects it
    // when its manager has another size.
    screen_[0] = system->managers().front()->width();
    screen_[1] = system->managers().front()->height();
  }
  const Layout l = layout();
  // The session is asked before the text and the open state are touched, so a refusal leaves the
  // dialog closed.
  if (!platform::window::startTextEntry({l.field[0], l.field[1], l.field[2], l.field[3]})) return false;
  text_ = utf8ToWide(initialText);
  caption_ = utf8ToWide(caption);
  maxLength_ = maxLength;
  masked_ = masked;
  composition_.clear();
  compositionCursor_ = 0;
  // With the anchor at the start and the caret at the end, the first typed character replaces the
  // whole initial text.
  anchor_ = 0;
  caret_ = text_.size();
  pressed_ = 0;
  dirty_ = true;
  open_ = true;
  active_s = this;
  return true;
}

void GuiTextInputDialog::close() {
  if (!open_) return;
  // Cleared at once, so a second close, such as the destructor's after an answer, returns early
  // and doesn't stop a session another dialog may have started.
  open_ = false;
  if (active_s == this) active_s = nullptr;
  platform::window::stopTextEntry();
  // Nothing of the entered text stays behind.
  std::fill(text_.begin(), text_.end(), u'\0');
  text_.clear();
  composition_.clear();
  captionImage_ = {};
  okImage_ = {};
  cancelImage_ = {};
  fieldImage_ = {};
}

void GuiTextInputDialog::finish(int32_t result, const std::string& text) {
  GuiTextInputHost* host = host_;
  // Closing before the completion runs lets the completion open a dialog again, as active_s is
  // already null.
  close();
  // A copy: the completion may delete the host and this dialog with it.
  const GuiTextInputCallback completion = host ? host->completion() : GuiTextInputCallback();
  if (completion) completion(result, text);
}

void GuiTextInputDialog::accept() {
  if (!open_) return;
  std::u16string value = text_;
  if (maxLength_ > 0 && value.size() > size_t(maxLength_)) {
    // The limit may fall inside a surrogate pair: with limit 3, "ab" plus a pair is cut to "ab"
    // and a lone high half, which is then dropped, leaving two units.
    value.resize(size_t(maxLength_));
    if (!value.empty() && isHigh(value.back())) value.pop_back();
  }
  finish(1, wideToUtf8(value));
}

void GuiTextInputDialog::cancel() {
  if (open_) finish(0, std::string());
}

void GuiTextInputDialog::eraseSelection() {
  // The caret may be on either side of the anchor, depending on the direction of selecting. When
  // they are equal nothing is erased.
  const size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  text_.erase(from, to - from);
  caret_ = anchor_ = from;
}

void GuiTextInputDialog::insert(const std::u16string& typed) {
  std::u16string text;
  // Control characters, line breaks and tabs among them, are dropped, which keeps the field to one
  // line.
  for (char16_t u : typed)
    if (u >= 0x20 && u != 0x7F) text += u;
  // Erased before the room is measured, so replaced text frees its units: with limit 10, a full
  // field and 4 units selected, 4 new units fit.
  eraseSelection();
  if (maxLength_ > 0) {
    // The initial text isn't cut by open and may exceed the limit; without the comparison the
    // unsigned subtraction would wrap to a huge room.
    const size_t room = text_.size() < size_t(maxLength_) ? size_t(maxLength_) - text_.size() : 0;
    if (text.size() > room) {
      text.resize(room);
      if (!text.empty() && isHigh(text.back())) text.pop_back();
    }
  }
  text_.insert(caret_, text);
  caret_ += text.size();
  anchor_ = caret_;
}

void GuiTextInputDialog::handle(const platform::window::TextEntryEvent& e) {
  using platform::window::TextEntryEvent;
  using platform::window::TextEntryKey;
  if (!open_) return;
  dirty_ = true;
  // Units to step back over: 2 for a surrogate pair, else 1. The callers make sure that the
  // position is above 0.
  const auto back = [this](size_t at) { return at >= 2 && isLow(text_[at - 1]) && isHigh(text_[at - 2]) ? 2u : 1u; };
  const auto ahead = [this](size_t at) {
    return at + 1 < text_.size() && isHigh(text_[at]) && isLow(text_[at + 1]) ? 2u : 1u;
  };
  switch (e.kind) {
    case TextEntryEvent::Kind::Text:
      // Committed text replaces the composition, which would otherwise still be shown beside it.
      composition_.clear();
      insert(utf8ToWide(e.text.c_str()));
      return;
    case TextEntryEvent::Kind::Composition:
      // Kept apart from text_ until a Text event commits it, so accepting never includes an
      // unfinished composition.
      composition_ = e.text;
      compositionCursor_ = e.cursor;
      return;
    case TextEntryEvent::Kind::ButtonDown:
      if (e.button == 1) pressed_ = buttonAt(e.x, e.y);
      return;
    case TextEntryEvent::Kind::ButtonUp: {
      if (e.button != 1) return;
      // A click counts only when the release is on the button where the press began; dragging off
      // it first calls it off.
      const int32_t button = pressed_ != 0 && buttonAt(e.x, e.y) == pressed_ ? pressed_ : 0;
      pressed_ = 0;
      // The completion may delete this dialog, so pressed_ is reset beforehand and no member is
      // touched afterwards.
      if (button == 1) accept();
      else if (button == 2) cancel();
      return;
    }
    case TextEntryEvent::Kind::Key:
      break;
  }
  // While the input method composes, its own keys belong to the composition.
  if (!composition_.empty()) return;
  const bool selected = caret_ != anchor_;
  switch (e.key) {
    // Returns directly, because the anchor update after the switch would touch a dialog that the
    // completion may have deleted.
    case TextEntryKey::Accept: accept(); return;
    case TextEntryKey::Cancel: cancel(); return;
    case TextEntryKey::Backspace:
      // Without a selection, one is made over the character before the caret, so that a single
      // erase serves both cases. At the start of the text nothing happens.
      if (!selected && caret_ > 0) anchor_ = caret_ - back(caret_);
      eraseSelection();
      return;
    case TextEntryKey::Delete:
      if (!selected && caret_ < text_.size()) anchor_ = caret_ + ahead(caret_);
      eraseSelection();
      return;
    case TextEntryKey::Left:
      // A plain arrow key collapses a selection to its edge on that side instead of moving from
      // the caret.
      if (!e.shift && selected) caret_ = std::min(caret_, anchor_);
      else if (caret_ > 0) caret_ -= back(caret_);
      break;
    case TextEntryKey::Right:
      if (!e.shift && selected) caret_ = std::max(caret_, anchor_);
      else if (caret_ < text_.size()) caret_ += ahead(caret_);
      break;
    case TextEntryKey::Home: caret_ = 0; break;
    case TextEntryKey::End: caret_ = text_.size(); break;
  }
  // With Shift the anchor stays and the selection grows from it: from caret 2, Shift+Right twice
  // over single-unit characters leaves anchor 2 and caret 4.
  if (!e.shift) anchor_ = caret_;
}

int32_t GuiTextInputDialog::buttonAt(int32_t x, int32_t y) const {
  // Uses the same layout as draw, so the areas that react are the ones painted.
  const Layout l = layout();
  if (inside(l.ok, x, y)) return 1;
  if (inside(l.cancel, x, y)) return 2;
  return 0;
}

std::string GuiTextInputDialog::shownText() const {
  if (!masked_) return wideToUtf8(text_);
  std::string out;
  // A lone surrogate gets a bullet of its own. shownUnits in rebuildImages counts by the same
  // rule; if the two differed, the caret would land beside the wrong bullet.
  for (size_t i = 0; i < text_.size(); ++i)
    if (!(isLow(text_[i]) && i > 0 && isHigh(text_[i - 1]))) out += "\xE2\x80\xA2";  // one bullet a character
  return out;
}

void GuiTextInputDialog::rebuildImages(GuiManager* manager) {
  // 14 units at scale 1.5 give size 21; the lower bound keeps a tiny scale from asking for size 0.
  const int32_t size = std::max(1, int32_t(float(kFontSize) * scaleY_));
  if (!captionImage_.get()) {
    captionImage_ = textImage(manager, wideToUtf8(caption_), size);
    okImage_ = textImage(manager, "OK", size);
    cancelImage_ = textImage(manager, "Cancel", size);
  }
  // The field's look: its text with the composition at the caret, and where the selection, the
  // composition and the caret fall, measured as images of the text before each point.
  const std::u16string shown = utf8ToWide(shownText().c_str());
  // Maps a position in text_ to one in the shown text. Masked, "a", a pair and "b" take 4 units
  // but show 3 bullets, so 4 maps to 3.
  const auto shownUnits = [&](size_t units) {
    if (!masked_) return units;
    size_t n = 0;
    for (size_t i = 0; i < units && i < text_.size(); ++i)
      if (!(isLow(text_[i]) && i > 0 && isHigh(text_[i - 1]))) ++n;
    return n;
  };
  const std::string before = wideToUtf8(shown.substr(0, shownUnits(caret_)));
  const std::string after = wideToUtf8(shown.substr(shownUnits(caret_)));
  const std::string whole = before + composition_ + after;
  fieldImage_ = textImage(manager, whole, size);
  // Each measurement creates a text image just for its width, which is why this work is done only
  // when the look is stale.
  const auto widthOf = [&](const std::string& prefix) { return float(imageWidth(textImage(manager, prefix, size))); };
  const size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  selectionX_[0] = widthOf(wideToUtf8(shown.substr(0, shownUnits(from))));
  selectionX_[1] = widthOf(wideToUtf8(shown.substr(0, shownUnits(to))));
  compositionX_[0] = widthOf(before);
  compositionX_[1] = composition_.empty() ? compositionX_[0] : widthOf(before + composition_);
  if (composition_.empty()) {
    caretX_ = compositionX_[0];
  } else {
    // The input method's caret counts characters of the composition.
    std::u16string composed = utf8ToWide(composition_.c_str());
    // Converts characters to units: a cursor of 2 in a pair followed by "a" gives 3 units. A
    // cursor beyond the end stops at the end.
    size_t units = 0;
    for (int32_t n = 0; n < compositionCursor_ && units < composed.size(); ++n)
      units += units + 1 < composed.size() && isHigh(composed[units]) ? 2 : 1;
    caretX_ = widthOf(before + wideToUtf8(composed.substr(0, units)));
  }
  dirty_ = false;
}

void GuiTextInputDialog::draw(GuiManager* manager) {
  using nutmeg::NmDwApi;
  if (!open_ || manager == nullptr) return;
  // The platform was given the field's rectangle for the old screen size, so it has to be told
  // when the centred dialog moves.
  if (manager->width() != screen_[0] || manager->height() != screen_[1]) {
    screen_[0] = manager->width();
    screen_[1] = manager->height();
    const Layout moved = layout();
    platform::window::setTextEntryRect({moved.field[0], moved.field[1], moved.field[2], moved.field[3]});
  }
  if (dirty_) rebuildImages(manager);
  const Layout l = layout();

  NmDwApi::flush();
  // The labels colour their text through the draw environment; the game's next frame gets its colour back.
  nutmeg::dw::NmDrawEnv* env = NmDwApi::getDrawEnv();
  std::array<float, 4> envColor{1.0f, 1.0f, 1.0f, 1.0f};
  if (env != nullptr) std::memcpy(envColor.data(), env->color, sizeof(env->color));
  NmDwApi::setAttachment(nullptr);
  NmDwApi::setViewport(0, 0, screen_[0], screen_[1]);
  NmDwApi::setViewProjection(screenOrthographic(screen_[0], screen_[1]).data());
  NmDwApi::setColorMatrix(kGuiIdentity.data());
  NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
  NmDwApi::setDepthState(false, false);
  NmDwApi::setCullMode(0);
  NmDwApi::setScissor(false, 0, 0, 0, 0);

  // One pixel larger on each side than title and dialog together, and filled first, so that its
  // rim remains as the outline. At scale 1 a height of 20 + 100 becomes 122.
  const int32_t frame[4] = {l.title[0] - 1, l.title[1] - 1, l.title[2] + 2, l.title[3] + l.dialog[3] + 2};
  fill(frame, kFrame);
  fill(l.title, kTitle);
  fill(l.dialog, kFace);
  if (captionImage_.get()) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t h = 0;
    captionImage_->getSize(nullptr, &h, false);
    captionImage_->drawText(float(l.title[0] + int32_t(6 * scaleX_)), float(l.title[1] + (l.title[3] - h) / 2), white,
                            kGuiIdentity.data());
  }

  // The field: its border, the text scrolled so that the caret stays inside, the selection under
  // the text, the composition underlined.
  fill(l.field, kButtonEdge);
  fill(l.field, kFieldBack, 1);
  const float pad = float(int32_t(3 * scaleX_));
  const float inner = float(l.field[2]) - 2.0f * pad;
  // With an inner width of 100 and the caret at 130, the scroll is 31 and the caret falls at 99,
  // the last column inside the padding.
  const float scroll = std::max(0.0f, caretX_ - inner + 1.0f);
  const float x0 = float(l.field[0]) + pad - scroll;
  const float top = float(l.field[1] + 2), bottom = float(l.field[1] + l.field[3] - 2);
  // Corners, not a size, and one pixel inside the field so that the border isn't painted over.
  const int32_t clip[4] = {l.field[0] + 1, l.field[1] + 1, l.field[0] + l.field[2] - 1, l.field[1] + l.field[3] - 1};
  // The selection offsets were measured without the composition, so they wouldn't match the text
  // shown while one is in progress.
  if (selectionX_[1] > selectionX_[0] && composition_.empty())
    fillSpan(x0 + selectionX_[0], top, x0 + selectionX_[1], bottom, kSelection, clip);
  if (fieldImage_.get()) {
    fieldImage_->setClipRect(clip[0], clip[1], clip[2], clip[3]);
    drawLabel(fieldImage_, l.field, x0 - float(l.field[0]));
  }
  if (!composition_.empty()) fillSpan(x0 + compositionX_[0], bottom - 1.0f, x0 + compositionX_[1], bottom, kCaret, clip);
  fillSpan(x0 + caretX_, top, x0 + caretX_ + 1.0f, bottom, kCaret, clip);

  // The order must follow the button numbers of buttonAt, 1 for OK and 2 for Cancel, as pressed_
  // is compared with the index plus 1.
  const int32_t* buttons[2] = {l.ok, l.cancel};
  const nutmeg::NmRefCounted<GuiTextImage>* labels[2] = {&okImage_, &cancelImage_};
  for (int i = 0; i < 2; ++i) {
    fill(buttons[i], kButtonEdge);
    fill(buttons[i], pressed_ == i + 1 ? kButtonPressed : kButton, 1);
    drawLabel(*labels[i], buttons[i]);
  }
  NmDwApi::flush();
  if (env != nullptr) std::memcpy(env->color, envColor.data(), sizeof(env->color));
}

void GuiTextInputDialog::pumpActive() {
  if (active_s == nullptr) return;
  std::vector<platform::window::TextEntryEvent> events;
  platform::window::takeTextEntryEvents(events);
  // Remembered for comparison, since an answer clears active_s and may delete the dialog in the
  // middle of the batch.
  GuiTextInputDialog* const dialog = active_s;
  for (const platform::window::TextEntryEvent& e : events) {
    if (active_s != dialog) break;  // answered: the rest was meant for it
    dialog->handle(e);
  }
}

// The dialog keeps a plain pointer back to its host, through which finish finds the completion.
GuiTextInputHost::GuiTextInputHost() : dialog_(new GuiTextInputDialog(this)) {}

// The completion isn't called here, because the dialog's destructor closes without going through
// finish.
GuiTextInputHost::~GuiTextInputHost() { delete dialog_; }

bool GuiTextInputHost::open(const char* initialText, const char* caption, int32_t maxLength,
                            GuiTextInputCallback completion, bool masked) {
  completion_ = std::move(completion);
  if (dialog_->open(initialText, caption, maxLength, masked)) return true;
  if (completion_) completion_(0, std::string());
  return false;
}

}  // namespace mk::gui
