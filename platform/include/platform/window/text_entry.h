#pragma once

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

namespace platform::window {

// A text-entry session: while it runs, the windows' SDL pump (the main thread) switches SDL's text
// input on with the field as the input method's rectangle and hands typed text, the composition of
// the input method, the editing keys, pastes (Ctrl+V) and mouse buttons to the session's queue in
// place of the game's input. The thread that draws the entry starts it, takes its events and stops it.

enum class TextEntryKey : uint8_t { Accept, Cancel, Backspace, Delete, Left, Right, Home, End };

struct TextEntryEvent {
  enum class Kind : uint8_t { Text, Composition, Key, ButtonDown, ButtonUp };
  Kind kind = Kind::Text;
  // Text: what was typed or pasted (UTF-8); Composition: the text being composed, empty when the
  // composition ended.
  std::string text;
  int32_t cursor = 0;      // Composition: the caret within the composed text, in characters
  TextEntryKey key = TextEntryKey::Accept;
  bool shift = false;      // Key: Shift was held
  uint8_t button = 0;      // ButtonDown/ButtonUp: 1 left, 2 middle, 3 right
  int32_t x = 0, y = 0;    // ButtonDown/ButtonUp: window position
};

// A rectangle in window coordinates.
struct TextEntryRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Starts a session; false (and nothing started) when the process has no window or a session runs.
bool startTextEntry(const TextEntryRect& field);
// Moves the input method's rectangle.
void setTextEntryRect(const TextEntryRect& field);
// Ends the session: its queued events are dropped and the game gets the input again.
void stopTextEntry();
bool isTextEntryActive();
// Appends the queued events in arrival order and empties the queue.
void takeTextEntryEvents(std::vector<TextEntryEvent>& out);
// The logical pixels per inch of the first window's display (96 each where the display does not say).
void textEntryDpi(float& horizontal, float& vertical);

// The SDL pump (window layer): applies a start or stop to SDL's text input.
void syncTextEntryInput();
// The SDL pump: true when the session takes the event. Releases of keys and buttons pressed while a
// session ran stay the session's, also after it ended, so the game never sees half a press.
bool routeTextEntryEvent(const SDL_Event& event);

}  // namespace platform::window
