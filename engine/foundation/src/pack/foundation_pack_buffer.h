#pragma once

#include <cstddef>
#include <cstdint>

class zuMemoryBuffer;

// The few operations the pack readers need from the counted memory buffer, kept in one place.
void zuPackBufferGrab(zuMemoryBuffer* buffer);
void zuPackBufferRelease(zuMemoryBuffer* buffer);
const uint8_t* zuPackBufferData(const zuMemoryBuffer* buffer);
size_t zuPackBufferSize(const zuMemoryBuffer* buffer);
// A new owned buffer holding a copy of the bytes; the caller owns its one reference.
zuMemoryBuffer* zuPackBufferCreate(const void* source, size_t size, int alignment);
