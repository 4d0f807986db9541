#pragma once

#include <cstdint>

// The debug-mode allocation counters: bytes and blocks of engine allocations since creation.
void tovResetAllocationCounters();
void tovInstallAllocationCounting();
int64_t tovAllocatedBytes();
int64_t tovAllocatedBlocks();
