#pragma once

// Between the host's pack values (raw cursors, `tov::PackVar`) and the engine's.

#include "zu/pack/packvar.h"
#include "zu/tov/matter.h"

// The value at a host cursor (padding skipped). A cursor carries no end: the value is read as far as
// its tokens say, within the largest pack a stream can hold.
zuPackVar tovRawPackValue(const void* cursor);
// The engine value that a host value stands for: the root of its block (a pack file's root item, else
// the block's first item); an end marker is no value.
zuPackVar tovEngineValue(const tov::PackVar& value);
// A host value over the same bytes as the engine value (sharing its block, or showing its bytes).
tov::PackVar tovHostValue(const zuPackVar& value);
