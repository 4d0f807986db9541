#pragma once

#include <cstddef>

namespace platform::os {

// Fills the buffer with bytes from the kernel's cryptographic generator; false only when the
// kernel cannot supply them.
bool randomBytes(void* buffer, size_t size);

}  // namespace platform::os
