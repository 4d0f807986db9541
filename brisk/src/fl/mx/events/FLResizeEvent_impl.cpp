/*
 * Adds the old width and then the old height to the text form of a stage resize event.
 */
#include "brisk/src/fl/mx/events/FLResizeEvent_impl.h"

#include "brisk/src/fl/fl_number.h"

namespace brisk::fl::mx::events {

void FLResizeEvent_impl::appendOwnItems(std::string& text) const {
  flash::events::appendEventItem(text, "oldWidth", fl_number_to_std_string(oldWidth));
  flash::events::appendEventItem(text, "oldHeight", fl_number_to_std_string(oldHeight));
}

}  // namespace brisk::fl::mx::events
