#pragma once

// Shared by the material tests: pack values to write through keys, a material's parameter block as
// floats, and a model resource holding one material record with textures of IDs 20, 21 and 22.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gfx_scenefile_util.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/modelresource.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace gfx::testing {

inline zuPackVar floatArg(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
}
inline zuPackVar uintArg(uint64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeUInt(v); });
}
inline zuPackVar intArg(int64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}
inline zuPackVar boolArg(bool v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); });
}
inline zuPackVar stringArg(const char* v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeString(v); });
}
inline zuPackVar floatsArg(std::vector<float> v) {
  return zuPackVar::fromWriter([&v](zuPackWriter& w) { w.writeFloatArray(v.data(), uint32_t(v.size())); });
}

inline std::vector<float> floatsOf(const zuPackVar& value, int count) {
  std::vector<float> out(size_t(count), -12345.0f);
  value.copyTo(out.data(), 0, count);
  return out;
}

inline float blockFloat(const zu::gfx::scene::zuMaterialBase* m, size_t offset) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(m->parameterBlock()) + offset, 4);
  return v;
}
inline int32_t blockInt(const zu::gfx::scene::zuMaterialBase* m, size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(m->parameterBlock()) + offset, 4);
  return v;
}
inline std::vector<uint8_t> blockBytes(const zu::gfx::scene::zuMaterialBase* m) {
  const uint8_t* b = static_cast<const uint8_t*>(m->parameterBlock());
  return std::vector<uint8_t>(b, b + m->parameterBlockSize());
}

// Field writers of a material record.
inline void putU32(std::vector<uint8_t>& r, size_t offset, uint32_t v) { std::memcpy(r.data() + offset, &v, 4); }
inline void putI32(std::vector<uint8_t>& r, size_t offset, int32_t v) { std::memcpy(r.data() + offset, &v, 4); }
inline void putF32(std::vector<uint8_t>& r, size_t offset, float v) { std::memcpy(r.data() + offset, &v, 4); }

// A resource whose first material is `record`, with textures of IDs 20, 21 and 22 at positions 0-2
// (movie files: nothing is loaded, the IDs still resolve) and, optionally, shader files.
inline std::vector<uint8_t> materialResourceFile(const std::vector<std::vector<uint8_t>>& records,
                                                 const std::vector<const char*>& textureNames = {"t0.mov", "t1.mov",
                                                                                                 "t2.mov"},
                                                 const std::vector<const char*>& shaders = {}) {
  std::vector<std::pair<std::string, SectionWriter>> sections;
  sections.push_back({"materials", listOf(records.size(), [&records](zuPackWriter& w, size_t i) {
                        w.writeBlob(records[i].data(), uint32_t(records[i].size()));
                      })});
  sections.push_back({"textures", listOf(textureNames.size(), [&textureNames](zuPackWriter& w, size_t i) {
                        zuPackWriter::DictScope d(w);
                        key(w, "relative");
                        w.writeString(textureNames[i]);
                        key(w, "id");
                        w.writeUInt(20 + i);
                      })});
  if (!shaders.empty())
    sections.push_back({"shaders", listOf(shaders.size(), [&shaders](zuPackWriter& w, size_t i) {
                          zuPackWriter::DictScope d(w);
                          key(w, "file");
                          w.writeString(shaders[i]);
                        })});
  return sceneFile(sections);
}

// Services that load no textures, name every file as it is given and hand out in-memory shader
// files by name.
class NamedFiles final : public zuModelResourceServices {
public:
  std::map<std::string, std::vector<uint8_t>> files;
  zuGrab<zuTexture> loadTexture(const zuFileKey&, const char*) override { return {}; }
  void releaseTexture(zuTexture*) override {}
  bool resolveTexturePath(char* b, const char* n, const zuFileKey&, size_t s) override {
    std::snprintf(b, s, "%s", n);
    return true;
  }
  const void* loadShader(const zuFileKey&, const char* name) override {
    auto it = files.find(name);
    return it == files.end() ? nullptr : it->second.data();
  }
  size_t shaderSize(const void* shader) override {
    for (auto& [n, bytes] : files)
      if (bytes.data() == shader) return bytes.size();
    return 0;
  }
  void releaseShader(const void*) override {}
  bool resolveShaderPath(char* b, const char* n, const zuFileKey&, size_t s) override {
    std::snprintf(b, s, "%s", n);
    return true;
  }
};

}  // namespace gfx::testing
