#pragma once

// Custom shader files and material records with parameter tails for the custom material tests and
// the fuzz driver, written field by field.

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace gfx::testing {

// A custom shader file: {"version": v, "vk": {"ps": {"shader": code, "meta": <meta>}}}.
inline std::vector<uint8_t> shaderFile(int64_t version, const std::vector<uint8_t>& code,
                                const std::function<void(zuPackWriter&)>& meta, const char* stage = "ps") {
  zuPackWriterInline<4096, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    zuPackWriter::DictScope root(w);
    key(w, "version");
    w.writeInt(version);
    key(w, "vk");
    zuPackWriter::DictScope vk(w);
    key(w, stage);
    zuPackWriter::DictScope ps(w);
    key(w, "shader");
    w.writeBlob(code.data(), uint32_t(code.size()));
    key(w, "meta");
    meta(w);
  }
  file.finish();
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

inline void strings(zuPackWriter& w, const std::vector<const char*>& texts) {
  zuPackWriter::ListScope l(w);
  for (const char* t : texts) w.writeString(t);
}

// The constants "tint" (vec4), "odd" (float: no place), "xf" (matrix), "count" (ivec4), "mask" (uvec4).
inline void constants(zuPackWriter& w, uint32_t valueSize = 112) {
  key(w, "num_params");
  w.writeInt(6);   // one more than there are names: skipped without taking room
  key(w, "value_size");
  w.writeUInt(valueSize);
  key(w, "names");
  strings(w, {"tint", "odd", "xf", "count", "mask"});
  key(w, "kinds");
  strings(w, {"vec4", "float", "matrix", "ivec4", "uvec4"});
  key(w, "values");
  zuPackWriter::ListScope values(w);
  const float tint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  w.writeFloatArray(tint, 4);
  w.writeFloat(9.0f);
  float xf[16];
  for (int i = 0; i < 16; ++i) xf[i] = float(i);
  w.writeFloatArray(xf, 16);
  {
    zuPackWriter::ListScope l(w);
    for (int i : {-1, 2, 3, 4}) w.writeInt(i);
  }
  w.writeUInt(7);   // a single number gives the first value only
}

inline void sectionedMeta(zuPackWriter& w, int forward) {
  zuPackWriter::DictScope meta(w);
  key(w, "version");
  w.writeInt(1);
  key(w, "forward");
  w.writeInt(forward);
  key(w, "colorPickTiming");
  w.writeInt(3);
  key(w, "tex");
  {
    zuPackWriter::DictScope tex(w);
    key(w, "list");
    zuPackWriter::ListScope list(w);
    const std::pair<const char*, int> entries[] = {{"mask", 3}, {"detail", -1}, {"mask", 5}, {"plain", -1}};
    for (const auto& [name, slot] : entries) {
      zuPackWriter::DictScope e(w);
      key(w, "name");
      w.writeString(name);
      if (slot >= 0) {
        key(w, "slot");
        w.writeInt(slot);
      }
    }
  }
  key(w, "cb");
  zuPackWriter::DictScope cb(w);
  constants(w);
}

// One parameter record: fixed part, then the name; `size` 0 means the record's natural size.
inline void record(std::vector<uint8_t>& tail2, const char* name, uint32_t valueOffset, uint32_t valueSize,
            uint16_t size = 0) {
  const size_t at = tail2.size();
  const uint16_t natural = uint16_t(20 + std::strlen(name) + 1);
  tail2.resize(at + natural);
  const uint16_t stored = size ? size : natural;
  std::memcpy(tail2.data() + at + 8, &stored, 2);
  std::memcpy(tail2.data() + at + 12, &valueOffset, 4);
  std::memcpy(tail2.data() + at + 16, &valueSize, 4);
  std::memcpy(tail2.data() + at + 20, name, std::strlen(name) + 1);
}

// A shader-type-6 element naming shader 0, with value records overriding tint.y (4 bytes) and count
// (16 bytes), one record whose value lies outside tail 1, then texture records "mask" -> ID 21 and
// "detail" -> ID 99 (no such texture).
inline std::vector<uint8_t> customRecord(uint8_t shaderType = 6) {
  std::vector<uint8_t> tail1(28, 0);
  const float y = 5.5f;
  std::memcpy(tail1.data(), &y, 4);
  const int32_t count[4] = {40, 41, 42, 43};
  std::memcpy(tail1.data() + 4, count, 16);
  const uint32_t ids[2] = {21, 99};
  std::memcpy(tail1.data() + 20, ids, 8);
  std::vector<uint8_t> tail2;
  record(tail2, "tint.y", 0, 4);
  record(tail2, "count", 4, 16);
  record(tail2, "xf", 24, 64);   // past the end of tail 1: skipped with a line
  record(tail2, "mask", 20, 4);
  record(tail2, "detail", 24, 4);
  std::vector<uint8_t> r = materialRecord(5, shaderType, tail1, tail2);
  const uint16_t values = 3, textures = 2;
  std::memcpy(r.data() + 548, &values, 2);
  std::memcpy(r.data() + 550, &textures, 2);
  return r;
}

}  // namespace gfx::testing
