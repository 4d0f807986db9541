#pragma once

#include "brisk/src/fl/flash/events/FLEvent_impl.h"

namespace brisk::fl::mx::events {

// A resize of the stage, with the size before it. Its class name is the plain event's.
class FLResizeEvent_impl : public flash::events::FLEvent_impl {
public:
  FLResizeEvent_impl(const FLString& type, bool bubbles, bool cancelable, int32_t oldWidth, int32_t oldHeight)
      : FLEvent_impl(type, bubbles, cancelable), oldHeight(oldHeight), oldWidth(oldWidth) {}
  FLResizeEvent_impl(const FLResizeEvent_impl&) = default;

  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }

  double oldHeight = 0;
  double oldWidth = 0;

protected:
  void appendOwnItems(std::string& text) const override;
};

}  // namespace brisk::fl::mx::events
