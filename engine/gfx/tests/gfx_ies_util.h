/*
 * Builds light-profile packs in memory from a plain description of angles, radiance rows and
 * counts. iesRange makes evenly spaced angle lists, iesGrid turns two of them into a consistent
 * IesProfile, and iesImage serialises that into the bytes of a pack file. Nothing is validated on
 * the way, so a caller can alter the profile between the last two steps to get an image whose
 * counts and lists disagree.
 */
#pragma once

// ".ies.zpk" light-profile images for the profile tests, fuzz driver and benchmark.

#include <cstdint>
#include <vector>

#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace gfx::testing {

struct IesProfile {
  int type = 1;
  std::vector<float> vertical, horizontal;
  std::vector<std::vector<float>> radiance;   // one row per horizontal angle
  float maxRadiance = 2.0f;
  int64_t verticalCount = -1, horizontalCount = -1;   // -1: the lists' own sizes
  bool withRadiance = true;
};

inline std::vector<uint8_t> iesImage(const IesProfile& p) {
  zuPackWriterInline<256, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    zuPackWriter::DictScope root(w);
    const auto item = [&w](const char* key, int64_t value) {
      w.writeKey(zuKey(key));
      w.writeInt(value);
    };
    // Zero or more overrides the list's size; a negative count can't be written this way.
    item("verticalAngleCount", p.verticalCount >= 0 ? p.verticalCount : int64_t(p.vertical.size()));
    item("horizontalAngleCount", p.horizontalCount >= 0 ? p.horizontalCount : int64_t(p.horizontal.size()));
    item("type", p.type);
    w.writeKey(zuKey("maxVerticalAngle"));
    w.writeFloat(p.vertical.empty() ? 0.0f : p.vertical.back(), zuPackPrecision::FLOAT32);
    w.writeKey(zuKey("maxRadiance"));
    w.writeFloat(p.maxRadiance, zuPackPrecision::FLOAT32);
    w.writeKey(zuKey("verticalAngleMap"));
    w.writeFloatArray(p.vertical.data(), uint32_t(p.vertical.size()), zuPackPrecision::FLOAT32);
    w.writeKey(zuKey("horizontalAngleMap"));
    w.writeFloatArray(p.horizontal.data(), uint32_t(p.horizontal.size()), zuPackPrecision::FLOAT32);
    // When switched off the key itself is absent, which differs from an empty list.
    if (p.withRadiance) {
      w.writeKey(zuKey("radianceMap"));
      zuPackWriter::ListScope rows(w);
      // Each row keeps its own length, so a shortened row reaches the pack short.
      for (const auto& row : p.radiance) w.writeFloatArray(row.data(), uint32_t(row.size()), zuPackPrecision::FLOAT32);
    }
  }
  file.finish();
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

// A profile of the type over evenly spaced angles whose radiance varies along both axes.
inline IesProfile iesGrid(int type, const std::vector<float>& vertical, const std::vector<float>& horizontal) {
  IesProfile p;
  p.type = type;
  p.vertical = vertical;
  p.horizontal = horizontal;
  for (size_t h = 0; h < p.horizontal.size(); ++h) {
    std::vector<float> row;
    // The squared h makes the steps between rows uneven, so a wrong row shows: h = 2, v = 4 gives
    // 0.25 + 2 + 0.5 = 2.75.
    for (size_t v = 0; v < p.vertical.size(); ++v) row.push_back(0.25f + 0.5f * float(v) + 0.125f * float(h * h));
    p.radiance.push_back(row);
  }
  return p;
}

inline std::vector<float> iesRange(float from, float to, float step) {
  std::vector<float> out;
  // The slack keeps the end angle when rounding carries v slightly past it. The step must be
  // positive, or the loop would not end.
  for (float v = from; v <= to + 1e-3f; v += step) out.push_back(v);
  return out;
}

}  // namespace gfx::testing
