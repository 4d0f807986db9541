/*
 * Turns runtime errors into text and throws them through one pointer type, so a single handler
 * catches the derived error classes too.
 */
#include "brisk/src/fl/FLError_impl.h"

#include <string>

#include "brisk/src/fl/fl_util.h"

namespace brisk::fl {

FLString FLError_impl::toString() const {
  std::string text = name.text;
  if (errorID > 0) text += ": Error #" + fl_int_to_std_string(errorID);
  text += ": ";
  text += message.text;
  return FLString(std::move(text));
}

void fl_throw_error(fl_shared_ptr<FLError_impl> error) {
  fl_shared_ptr<FLError_impl> thrown = error->shared_from_this<FLError_impl>();
  // Released first, so this parameter does not count beside the thrown reference.
  error.reset();
  throw thrown;
}

}  // namespace brisk::fl
