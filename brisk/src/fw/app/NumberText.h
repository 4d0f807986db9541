#pragma once

#include <string>

#include "brisk/flcore/fl_string.h"

namespace brisk::fw {

// The number as a standard stream writes it with 16 significant digits in the general format, with
// trailing zeros of the fraction (and a point left bare) dropped; exponent digits are kept.
// Non-finite numbers read "inf", "-inf" and "nan".
std::string formatNumberText(double value);

// formatNumberText as an FL text value (not null).
fl::FLString makeNumberTextValue(double value);

}  // namespace brisk::fw
