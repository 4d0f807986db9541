#pragma once

#include <cstdint>

namespace mk::gui {

class GuiCursor;

// What the GUI and the application's cursor drawing share around each cursor draw: a drawing flag, a
// remembered screen size and one pending callback. While the bracket is open the application's 2-D
// set-up is made once per screen size and its scissor reset waits for the bracket's end.
// Render thread only.
class GuiCursorDrawBracket {
public:
  using Callback = void (*)(void* context);

  // Opens the bracket when none is open (the remembered size becomes 0 x 0); true when it opened.
  static bool open();
  // Closes an open bracket and runs the pending callback once.
  static void close();
  static bool isOpen();
  // The cursor's draw inside the bracket: opened when closed, closed afterwards when still open.
  static void drawCursor(GuiCursor& cursor);

  // The size remembered inside the open bracket.
  static int32_t rememberedWidth();
  static int32_t rememberedHeight();
  static void rememberSize(int32_t width, int32_t height);
  // Replaces the pending callback; runPending calls it once and drops it.
  static void setPending(Callback callback, void* context);
  static void runPending();
};

}  // namespace mk::gui
