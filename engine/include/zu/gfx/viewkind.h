#pragma once

// The deferred pass's view kinds: what a frame shows (0 the finished image, 1 to 34 one of its
// intermediate buffers), and the names capture files are given by kind.

#include <cstdint>

constexpr int32_t zuViewKindCount = 35;
// The kind whose frame hands ten buffers to the capture, each under its own kind; it has no name.
constexpr int32_t zuVIEW_KIND_CAPTURE_SET = 25;

// The kinds by value, each named as zuViewKindName names it.
enum zuViewKind : int32_t {
  zuVIEW_BEAUTY = 0, zuVIEW_ALBEDO, zuVIEW_WORLDNORMAL, zuVIEW_DIFFUSE, zuVIEW_SPECULAR, zuVIEW_SSAO, zuVIEW_DEPTH,
  zuVIEW_SSS, zuVIEW_VELOCITY, zuVIEW_DOFFIELD, zuVIEW_AMBIENT, zuVIEW_REFLECTION, zuVIEW_TANGENTSPACENORMAL,
  zuVIEW_RAWDIFFUSE, zuVIEW_RAWSPECULAR, zuVIEW_RAWAMBIENT, zuVIEW_RAWREFLECTION, zuVIEW_SSR, zuVIEW_WORLDPOS,
  zuVIEW_REFRACTION, zuVIEW_LIGHTMAP, zuVIEW_ID, zuVIEW_DLIGHTSHADOW, zuVIEW_SHADOW, zuVIEW_STATICSHADOW,
  zuVIEW_METALLIC = 26, zuVIEW_ROUGHNESS, zuVIEW_STATICAO, zuVIEW_GBUFFERMASK, zuVIEW_PARAMPACK, zuVIEW_ALPHABLEND,
  zuVIEW_COLORONLYMASK, zuVIEW_SRAAEDGE, zuVIEW_EMISSIVE,
};
static_assert(zuVIEW_STATICSHADOW == 24 && zuVIEW_EMISSIVE == zuViewKindCount - 1);

// The kind's name ("beauty", "albedo" ... "emissive"); null for kind 25 and outside 0 to 34.
const char* zuViewKindName(int32_t kind);
