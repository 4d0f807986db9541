#pragma once

#include <cstdint>
#include <string>

namespace brisk::fl {

// One row of the runtime's error-message table. Every row is its own constant (fl_error_<code>, in the
// generated brisk/src/fl/fl_error_messages.h) that raisers name directly; texts keep their
// placeholders.
struct fl_error_message {
  int32_t code;
  std::string text;
};

}  // namespace brisk::fl
