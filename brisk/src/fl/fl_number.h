#pragma once

#include <string>

#include "brisk/flcore/fl_string.h"

namespace brisk::fl {

// The runtime's number value: one double, copied by value.
struct FLNumber {
  double value = 0.0;
  FLNumber() = default;
  FLNumber(double v) : value(v) {}
  operator double() const { return value; }
};

// 16 significant digits, general format, trailing fraction zeros dropped ("1e+20", "1e-05", "0.3").
FLString fl_number_to_text(const FLNumber& number);
std::string fl_number_to_std_string(const FLNumber& number);

}  // namespace brisk::fl
