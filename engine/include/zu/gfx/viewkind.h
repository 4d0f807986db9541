#pragma once

// The deferred pass's view kinds: what a frame shows (0 the finished image, 1 to 34 one of its
// intermediate buffers), and the names capture files are given by kind.

#include <cstdint>

constexpr int32_t zuViewKindCount = 35;
// The kind whose frame hands ten buffers to the capture, each under its own kind; it has no name.
constexpr int32_t zuVIEW_KIND_CAPTURE_SET = 25;

// The kind's name ("beauty", "albedo" ... "emissive"); null for kind 25 and outside 0 to 34.
const char* zuViewKindName(int32_t kind);
