#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisk::game {

class MenuPage;
struct PageContext;

// The pages of one view, bottom first: the top page is in front unless it is closing, only the
// front page may push, a page whose close completed is removed and the page below it is active
// again. The stack does not own its pages; the view that holds it does.
class PageStack {
public:
  // Deactivates the current top, appends the page, opens it when closed and activates it.
  void push(MenuPage* page);
  // One frame: every page's step, bottom first (pages pushed meanwhile are stepped in the same pass).
  void update(float seconds);
  size_t size() const { return pages_.size(); }
  MenuPage* top() const { return pages_.empty() ? nullptr : pages_.back(); }
  // Every page asked to close, from the top down; they close one after another.
  void closeAll();

  // Keys and pointer notifications reach the top page only, and only while it is not closing.
  void keyDown(int32_t key, uint32_t modifiers);
  void keyUp(int32_t key, uint32_t modifiers);
  void pointerEvent(int32_t a, int32_t b, uint64_t c, uint64_t d);
  // Touches and the wheel reach every page, bottom first; only the front page's context is in front.
  void touchBegan(const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled);
  void touchMoved(const int32_t* xs, const int32_t* ys, int32_t count);
  void touchEnded(const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled);
  void touchCancelled(const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled);
  void wheel(float delta, uint32_t word);
  void draw();
  void resume();

private:
  template <typename Call>
  void broadcast(Call&& call);
  template <typename Call>
  void toFront(Call&& call);

  std::vector<MenuPage*> pages_;
};

}  // namespace brisk::game
