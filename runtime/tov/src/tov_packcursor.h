#pragma once

// Between the host's pack values (raw cursors, `tov::PackVar`) and the engine's.

#include "zu/pack/packvar.h"
#include "zu/tov/matter.h"

namespace tov {
class Memory;
}

// The value at a host cursor (padding skipped). A cursor carries no end: the value is read as far as
// its tokens say, within the largest pack a stream can hold.
zuPackVar tovRawPackValue(const void* cursor);
// The engine value that a host value stands for: the root of its block (a pack file's root item, else
// the block's first item); an end marker is no value.
zuPackVar tovEngineValue(const tov::PackVar& value);
// A host value over the same bytes as the engine value (sharing its block, or showing its bytes).
tov::PackVar tovHostValue(const zuPackVar& value);

// Whether the value is the whole pack its buffer holds: it starts the buffer, and the end marker that
// closes a pack follows it and ends the buffer. A writer's pack is one.
bool tovIsWholePack(const zuPackVar& value);
// The value as a pack in a new 16-byte aligned block of the host's (one reference): its bytes (an
// anchor left out, a tag kept) and the end marker after them, so that a host's read of the one value
// finds the end inside the block. Null for no value.
tov::Memory* tovPackBlock(const zuPackVar& value);
