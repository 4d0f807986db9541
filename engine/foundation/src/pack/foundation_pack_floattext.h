#pragma once

#include <cstddef>

// The size a buffer needs for zuPackWriteFloatG20 (the longest text is 27 bytes).
constexpr size_t kPackFloatTextSize = 32;

// Writes `value` as printf's "%.20g" writes it in the C locale (twenty significant digits, correctly
// rounded, trailing zeros dropped) and returns the end of the text; nothing is terminated. `out` holds
// at least kPackFloatTextSize bytes.
char* zuPackWriteFloatG20(char* out, double value);
