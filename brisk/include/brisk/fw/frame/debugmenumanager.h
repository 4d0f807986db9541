#pragma once

#include <cstdint>

namespace brisk::fw::frame {

// One debug menu top: a page of entries the user picks from.
class DebugMenuTop {
public:
  virtual ~DebugMenuTop() = default;
  // Once per frame: 0, or the entry chosen (1 to 8).
  virtual int poll() = 0;
};

// The debug menus see touches before anything else of the program. Each hook answers true when an
// open debug menu consumed the touch. With no debug menu open nothing is consumed.
class DebugMenuManager {
public:
  virtual ~DebugMenuManager() = default;

  virtual bool onTouchesBegan(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual bool onTouchesEnded(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual bool onTouchesCancelled(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual bool onTouchesMoved(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }

  // A new menu top, owned by the manager until removeMenuTop; null when none can be made (as here,
  // until the debug menus exist).
  virtual DebugMenuTop* createMenuTop() { return nullptr; }
  virtual void removeMenuTop(DebugMenuTop* /*top*/) {}
};

}  // namespace brisk::fw::frame
