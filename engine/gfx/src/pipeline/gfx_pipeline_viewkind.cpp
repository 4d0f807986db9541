// The names of the deferred pass's view kinds.

#include "zu/gfx/viewkind.h"

// A kind is its position in the table, so a new name must not shift the ones after it. Kind 24
// gives "staticshadow", kind 25 has no name and kind 26 gives "metallic". Callers must expect
// null, for kind 25 as well as for numbers out of range.
const char* zuViewKindName(int32_t kind) {
  static const char* const kNames[zuViewKindCount] = {
      "beauty",       "albedo",        "worldnormal",        "diffuse",       "specular",
      "ssao",         "depth",         "sss",                "velocity",      "doffield",
      "ambient",      "reflection",    "tangentspacenormal", "rawdiffuse",    "rawspecular",
      "rawambient",   "rawreflection", "ssr",                "worldpos",      "refraction",
      "lightmap",     "id",            "dlightshadow",       "shadow",        "staticshadow",
      nullptr,        "metallic",      "roughness",          "staticao",      "gbuffermask",
      "parampack",    "alphablend",    "coloronlymask",      "sraaedge",      "emissive"};
  return kind >= 0 && kind < zuViewKindCount ? kNames[kind] : nullptr;
}
