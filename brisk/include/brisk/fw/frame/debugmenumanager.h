#pragma once

#include <cstdint>

namespace brisk::fw::frame {

// The debug menus see touches before anything else of the program. Each hook answers true when an
// open debug menu consumed the touch. With no debug menu open nothing is consumed.
class DebugMenuManager {
public:
  virtual ~DebugMenuManager() = default;

  virtual bool onTouchesBegan(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual bool onTouchesEnded(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual bool onTouchesCancelled(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual bool onTouchesMoved(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
};

}  // namespace brisk::fw::frame
