/*
 * Runs at most one text entry session for the whole process, its state shared behind one mutex.
 * Starting, moving and stopping only set flags; syncTextEntryInput later turns them into SDL
 * calls. While a session is active, routeTextEntryEvent turns SDL events into queued entries and
 * returns true for those it takes, and takeTextEntryEvents hands the queue over.
 */
#include "platform/window/text_entry.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <mutex>

#include "platform/window/window.h"
#include "platform/window/window_registry.h"

namespace platform::window {
namespace {

struct Session {
  std::mutex mutex;
  bool active = false;
  // Requests waiting for the next syncTextEntryInput, which clears all three.
  bool startPending = false, stopPending = false, rectPending = false;
  bool inputWasOn = false;  // SDL's text input before the session switched it on
  TextEntryRect field;
  std::vector<TextEntryEvent> queue;
  // Not emptied when a session stops, so a release arriving later can still be matched to its
  // press.
  std::vector<SDL_Scancode> keysDown;  // pressed while the session ran, release not yet seen
  std::vector<uint8_t> buttonsDown;
};

Session& session() {
  static Session s;
  return s;
}

// A pasted text as one line: line breaks and other control characters go.
std::string pastedLine(const char* clip) {
  std::string out;
  // The unsigned cast keeps UTF-8 text: where char is signed, bytes from 0x80 up would compare as
  // negative and be dropped. A null clip gives an empty string; an a, a tab and a b give "ab".
  for (const char* p = clip; p != nullptr && *p != 0; ++p)
    if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F) out += *p;
  return out;
}

// Returns false and leaves key untouched for anything that is not an editing key.
bool editingKey(SDL_Scancode code, TextEntryKey& key) {
  switch (code) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: key = TextEntryKey::Accept; return true;
    case SDL_SCANCODE_ESCAPE: key = TextEntryKey::Cancel; return true;
    case SDL_SCANCODE_BACKSPACE: key = TextEntryKey::Backspace; return true;
    case SDL_SCANCODE_DELETE: key = TextEntryKey::Delete; return true;
    case SDL_SCANCODE_LEFT: key = TextEntryKey::Left; return true;
    case SDL_SCANCODE_RIGHT: key = TextEntryKey::Right; return true;
    case SDL_SCANCODE_HOME: key = TextEntryKey::Home; return true;
    case SDL_SCANCODE_END: key = TextEntryKey::End; return true;
    default: return false;
  }
}

template <typename T>
bool takeOut(std::vector<T>& list, T value) {
  // Erasing one match is enough: a value is listed only if it is not there yet.
  auto found = std::find(list.begin(), list.end(), value);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

}  // namespace

bool startTextEntry(const TextEntryRect& field) {
  if (!anyWindow()) return false;
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.mutex);
  // A second start is refused rather than replacing the running session.
  if (s.active) return false;
  s.active = true;
  s.field = field;
  s.startPending = true;
  s.stopPending = false;
  s.queue.clear();
  return true;
}

void setTextEntryRect(const TextEntryRect& field) {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (!s.active) return;
  s.field = field;
  // Several moves before the next sync collapse into one SDL call with the last rectangle.
  s.rectPending = true;
}

void stopTextEntry() {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (!s.active) return;
  s.active = false;
  // A session that ends before the pump saw it start leaves SDL as it was.
  if (s.startPending)
    s.startPending = false;
  else
    s.stopPending = true;
  s.queue.clear();
}

bool isTextEntryActive() {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.mutex);
  return s.active;
}

void takeTextEntryEvents(std::vector<TextEntryEvent>& out) {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.mutex);
  // Appends to out; entries already there stay.
  for (TextEntryEvent& e : s.queue) out.push_back(std::move(e));
  s.queue.clear();
}

void textEntryDpi(float& horizontal, float& vertical) {
  // 96 stands unless both figures come back positive, so the pair is never half measured.
  horizontal = vertical = 96.0f;
  float h = 0.0f, v = 0.0f;
  const int display = firstWindowDisplay();
  if (display >= 0 && SDL_GetDisplayDPI(display, nullptr, &h, &v) == 0 && h > 0.0f && v > 0.0f) {
    horizontal = h;
    vertical = v;
  }
}

void syncTextEntryInput() {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (s.startPending) {
    s.startPending = false;
    s.inputWasOn = SDL_IsTextInputActive() == SDL_TRUE;
    SDL_StartTextInput();
    // A new session sends its rectangle even if setTextEntryRect is never called.
    s.rectPending = true;
  }
  if (s.rectPending && s.active) {
    SDL_Rect rect{s.field.x, s.field.y, s.field.width, s.field.height};
    SDL_SetTextInputRect(&rect);
  }
  // Cleared even without an active session, so a stopped one's rectangle is not kept.
  s.rectPending = false;
  if (s.stopPending) {
    s.stopPending = false;
    if (!s.inputWasOn) SDL_StopTextInput();
  }
}

bool routeTextEntryEvent(const SDL_Event& e) {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (!s.active) {
    // A release is still taken when its press belonged to the session: if Enter's key-down leads
    // to the session being stopped, its key-up arrives with none active.
    if (e.type == SDL_KEYUP) return takeOut(s.keysDown, e.key.keysym.scancode);
    if (e.type == SDL_MOUSEBUTTONUP) return takeOut(s.buttonsDown, e.button.button);
    return false;
  }
  TextEntryEvent out;
  switch (e.type) {
    case SDL_TEXTINPUT:
      out.kind = TextEntryEvent::Kind::Text;
      out.text = e.text.text;
      break;
    case SDL_TEXTEDITING:
      out.kind = TextEntryEvent::Kind::Composition;
      out.text = e.edit.text;
      out.cursor = e.edit.start;
      break;
    case SDL_KEYDOWN: {
      const SDL_Scancode code = e.key.keysym.scancode;
      // A held key repeats its key-down, so its code is listed once and one release removes it.
      if (std::find(s.keysDown.begin(), s.keysDown.end(), code) == s.keysDown.end()) s.keysDown.push_back(code);
      const bool control = (e.key.keysym.mod & KMOD_CTRL) != 0;
      if (control && code == SDL_SCANCODE_V) {
        char* clip = SDL_GetClipboardText();
        out.kind = TextEntryEvent::Kind::Text;
        out.text = pastedLine(clip);
        SDL_free(clip);
        // Nothing usable on the clipboard: no entry is queued, but the key is still taken.
        if (out.text.empty()) return true;
        break;
      }
      if (!editingKey(code, out.key)) return true;  // other keys come as text, or not at all
      out.kind = TextEntryEvent::Kind::Key;
      out.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      break;
    }
    case SDL_KEYUP:
      takeOut(s.keysDown, e.key.keysym.scancode);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (down) {
        if (std::find(s.buttonsDown.begin(), s.buttonsDown.end(), e.button.button) == s.buttonsDown.end())
          s.buttonsDown.push_back(e.button.button);
      } else if (!takeOut(s.buttonsDown, e.button.button)) {
        return false;  // pressed before the session: the game's own release
      }
      out.kind = down ? TextEntryEvent::Kind::ButtonDown : TextEntryEvent::Kind::ButtonUp;
      out.button = e.button.button;
      out.x = e.button.x;
      out.y = e.button.y;
      break;
    }
    case SDL_MOUSEWHEEL:
      return true;
    // Mouse motion, window events and the rest stay with the caller.
    default:
      return false;
  }
  s.queue.push_back(std::move(out));
  return true;
}

}  // namespace platform::window
