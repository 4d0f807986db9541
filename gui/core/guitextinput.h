#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmtexture.h"
#include "gui/text/guitextimage.h"

namespace platform::window {
struct TextEntryEvent;
}

namespace mk::gui {

class GuiManager;
class GuiTextInputHost;

// The answer of a text entry: 1 and the text (UTF-8) on OK, 0 and an empty text on cancel or failure.
using GuiTextInputCallback = std::function<void(int32_t result, const std::string& text)>;

// The in-game text-entry dialog: a caption, one edit field and "OK" and "Cancel", drawn over the
// game after the GUI's present step, its keys, text and clicks taken from the window's text-entry
// session by the render thread's pump. One dialog is open at a time.
class GuiTextInputDialog : public nutmeg::NmMemoryObjectAttr {
public:
  // Rectangles (x, y, width, height) in screen pixels.
  struct Layout {
    int32_t dialog[4] = {};
    int32_t title[4] = {};
    int32_t field[4] = {};
    int32_t ok[4] = {};
    int32_t cancel[4] = {};
  };

  explicit GuiTextInputDialog(GuiTextInputHost* host) : host_(host) {}
  // Closes the dialog without an answer.
  virtual ~GuiTextInputDialog();

  // Starts the session and shows the dialog with the initial text selected; false when no window
  // takes it (no window, or another dialog is open). Invalid UTF-8 shows as U+FFFD. The limit counts
  // UTF-16 units (0 or less: none); a masked field shows one "•" per character.
  bool open(const char* initialText, const char* caption, int32_t maxLength, bool masked);
  // Answers once and closes: OK with the field's text (at most the limit's units), Cancel with "".
  void accept();
  void cancel();
  bool isOpen() const { return open_; }

  // One event of the session.
  void handle(const platform::window::TextEntryEvent& event);
  // Draws the dialog centred on the manager's screen, with text images of its "Common" font.
  void draw(GuiManager* manager);

  // The layout at the DPI factors for a window of the size.
  static Layout layoutFor(float scaleX, float scaleY, int32_t width, int32_t height);
  Layout layout() const { return layoutFor(scaleX_, scaleY_, screen_[0], screen_[1]); }
  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }

  // The field as the user sees it: its text (masked or not), the composition and the selection in
  // UTF-16 units.
  std::string shownText() const;
  const std::string& composition() const { return composition_; }
  int32_t selectionStart() const { return int32_t(std::min(caret_, anchor_)); }
  int32_t selectionEnd() const { return int32_t(std::max(caret_, anchor_)); }
  int32_t caret() const { return int32_t(caret_); }

  // The open dialog, else null.
  static GuiTextInputDialog* active();
  // The render thread's pump: the session's events to the open dialog.
  static void pumpActive();

private:
  void insert(const std::u16string& text);
  void eraseSelection();
  void finish(int32_t result, const std::string& text);
  void close();
  void rebuildImages(GuiManager* manager);
  int32_t buttonAt(int32_t x, int32_t y) const;

  GuiTextInputHost* host_;
  std::u16string text_;
  std::u16string caption_;
  std::string composition_;
  int32_t compositionCursor_ = 0;
  size_t caret_ = 0, anchor_ = 0;
  int32_t maxLength_ = 0;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  int32_t screen_[2] = {};
  int32_t pressed_ = 0;  // the button (1 OK, 2 Cancel) a press began on
  bool open_ = false;
  bool masked_ = false;
  bool dirty_ = true;
  // Text images of the last look, and the pixel offsets of the selection and caret within the field.
  nutmeg::NmRefCounted<GuiTextImage> captionImage_, okImage_, cancelImage_, fieldImage_;
  float selectionX_[2] = {}, caretX_ = 0.0f, compositionX_[2] = {};
};

// What the input-text widget keeps: the completion and a second callback for its owner, and the
// dialog.
class GuiTextInputHost : public nutmeg::NmMemoryObjectAttr {
public:
  GuiTextInputHost();
  // Closes the dialog without an answer.
  ~GuiTextInputHost();
  GuiTextInputHost(const GuiTextInputHost&) = delete;
  GuiTextInputHost& operator=(const GuiTextInputHost&) = delete;

  // Opens the dialog; when it cannot be shown the completion gets (0, "") and false is returned.
  bool open(const char* initialText, const char* caption, int32_t maxLength, GuiTextInputCallback completion,
            bool masked = false);
  void setSecondCallback(GuiTextInputCallback callback) { second_ = std::move(callback); }
  const GuiTextInputCallback& completion() const { return completion_; }
  const GuiTextInputCallback& secondCallback() const { return second_; }
  GuiTextInputDialog* dialog() const { return dialog_; }

private:
  GuiTextInputCallback completion_;
  GuiTextInputCallback second_;
  GuiTextInputDialog* dialog_;
};

}  // namespace mk::gui
