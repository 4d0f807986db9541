#include "brisk/src/fl/flash/events/FLStatusEvents.h"

#include "brisk/src/fl/fl_number.h"
#include "brisk/src/fl/fl_util.h"

namespace brisk::fl::flash::events {

void FLHTTPStatusEvent_impl::appendOwnItems(std::string& text) const {
  appendEventItem(text, "status", fl_int_to_std_string(status));
  appendEventItem(text, "redirected", fl_bool_to_std_string(redirected));
}

void FLProgressEvent_impl::appendOwnItems(std::string& text) const {
  appendEventItem(text, "bytesLoaded", fl_number_to_std_string(bytesLoaded));
  appendEventItem(text, "bytesTotal", fl_number_to_std_string(bytesTotal));
}

void FLTextEvent_impl::appendOwnItems(std::string& out) const { appendEventItem(out, "text", quotedEventText(text)); }

void FLErrorEvent_impl::appendOwnItems(std::string& out) const {
  appendEventItem(out, "id", fl_int_to_std_string(id));
}

}  // namespace brisk::fl::flash::events
