/*
 * Runs the cursor's draw between open and close, which share one unlocked file-wide state. A
 * nested open changes nothing and returns false, but the first close ends the bracket for
 * everyone.
 */
#include "gui/core/guicursorbracket.h"

#include "gui/core/guicursor.h"

namespace mk::gui {

namespace {

struct BracketState {
  bool open = false;
  int32_t width = 0, height = 0;
  GuiCursorDrawBracket::Callback pending = nullptr;
  void* pendingContext = nullptr;
};
BracketState g_bracket;

}  // namespace

bool GuiCursorDrawBracket::open() {
  if (g_bracket.open) return false;
  g_bracket.open = true;
  g_bracket.width = g_bracket.height = 0;
  return true;
}

void GuiCursorDrawBracket::close() {
  if (!g_bracket.open) return;
  // The flag drops before the callback runs, so the callback sees a closed bracket and may open a
  // new one.
  g_bracket.open = false;
  runPending();
}

bool GuiCursorDrawBracket::isOpen() { return g_bracket.open; }

void GuiCursorDrawBracket::drawCursor(GuiCursor& cursor) {
  open();
  cursor.draw();
  close();
}

int32_t GuiCursorDrawBracket::rememberedWidth() { return g_bracket.width; }
int32_t GuiCursorDrawBracket::rememberedHeight() { return g_bracket.height; }

void GuiCursorDrawBracket::rememberSize(int32_t width, int32_t height) {
  g_bracket.width = width;
  g_bracket.height = height;
}

void GuiCursorDrawBracket::setPending(Callback callback, void* context) {
  g_bracket.pending = callback;
  g_bracket.pendingContext = context;
}

void GuiCursorDrawBracket::runPending() {
  if (Callback callback = g_bracket.pending) {
    void* context = g_bracket.pendingContext;
    // The slot is emptied before the call, so a callback that sets a new pending one keeps it.
    g_bracket.pending = nullptr;
    g_bracket.pendingContext = nullptr;
    callback(context);
  }
}

}  // namespace mk::gui
