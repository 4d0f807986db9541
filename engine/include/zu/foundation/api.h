#pragma once

// Symbols of the engine libraries are hidden unless marked: ZU_API marks the few the
// libraries export (the flat functions, the allocator pair, the public classes).
#define ZU_API __attribute__((visibility("default")))
#define ZU_HIDDEN __attribute__((visibility("hidden")))
