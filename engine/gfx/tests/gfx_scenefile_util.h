#pragma once

// ".scn" files for the scene tests and the fuzz driver, written key by key with the pack writer:
// a test states the sections it needs as callbacks that write their values.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zu/gfx/modelresource.h"
#include "zu/gfx/scenefile.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace gfx::testing {

using SectionWriter = std::function<void(zuPackWriter&)>;

// A scene pack: root TAG Scene on a dictionary with "version" and the sections in the order given.
inline std::vector<uint8_t> sceneFile(const std::vector<std::pair<std::string, SectionWriter>>& sections,
                                      int64_t version = zuScene::kVersion) {
  zuPackWriterInline<4096, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    w.setTag(zuKey("Scene"));
    zuPackWriter::DictScope root(w);
    w.writeKey(zuKey("version"));
    w.writeInt(version);
    for (const auto& [key, write] : sections) {
      w.writeKey(key.rfind("#", 0) == 0 ? zuKey::fromHash(uint32_t(std::stoul(key.substr(1), nullptr, 16)))
                                         : zuKey(key.c_str()));
      write(w);
    }
  }
  file.finish();
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

// A list of values each written by `one(w, i)`.
inline SectionWriter listOf(size_t count, std::function<void(zuPackWriter&, size_t)> one) {
  return [count, one](zuPackWriter& w) {
    zuPackWriter::ListScope list(w);
    for (size_t i = 0; i < count; ++i) one(w, i);
  };
}

inline void key(zuPackWriter& w, const char* k) { w.writeKey(zuKey(k)); }

// A node entry: TAG Node on a dictionary with nodeIndex, uid and parentUid, then `more`.
inline void nodeEntry(zuPackWriter& w, size_t index, uint32_t uid, uint32_t parentUid,
                      const std::function<void(zuPackWriter&)>& more = {}) {
  w.setTag(zuKey("Node"));
  zuPackWriter::DictScope d(w);
  key(w, "nodeIndex");
  w.writeUInt(index);
  key(w, "uid");
  w.writeUInt(uid);
  key(w, "parentUid");
  w.writeUInt(parentUid);
  if (more) more(w);
}

// A vertex stream of `bytes` bytes in the given format, stride and blend-shape count.
inline void vertexEntry(zuPackWriter& w, int format, uint32_t stride, int blendShapes, size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7);
  w.setTag(zuKey("VertexBuffer"));
  zuPackWriter::DictScope d(w);
  key(w, "format");
  w.writeInt(format);
  key(w, "stride");
  w.writeUInt(stride);
  key(w, "blendShapeCount");
  w.writeInt(blendShapes);
  key(w, "data");
  w.writeBlob(data.data(), uint32_t(data.size()));
}

// A mesh header with no node, no skeleton, no LOD and no billboard; the caller changes what it needs.
inline zuMeshHeader meshHeader() {
  zuMeshHeader h{};
  h.nodeIndex = 0xFFFF;
  h.skeletonIndex = 0xFFFF;
  h.boundingRadius = 1.0f;
  h.vStreamIndex = -1;
  h.vertexFormat = 255;
  h.lod = 255;
  h.flags = 7;
  return h;
}

// The blob form of a mesh: the header, then its draw blocks; `cut` bytes are taken off the end.
inline void meshBlob(zuPackWriter& w, zuMeshHeader h, const std::vector<zuDrawBlock>& blocks, size_t cut = 0) {
  h.drawBlockCount = uint8_t(blocks.size());
  std::vector<uint8_t> blob(sizeof h + blocks.size() * sizeof(zuDrawBlock));
  std::memcpy(blob.data(), &h, sizeof h);
  if (!blocks.empty()) std::memcpy(blob.data() + sizeof h, blocks.data(), blocks.size() * sizeof(zuDrawBlock));
  blob.resize(blob.size() - cut);
  w.writeBlob(blob.data(), uint32_t(blob.size()));
}

// Services for a model without textures or shaders: they load nothing and resolve no path.
class NoServices final : public zuModelResourceServices {
public:
  zuGrab<zuTexture> loadTexture(const zuFileKey&, const char*) override { return {}; }
  void releaseTexture(zuTexture*) override {}
  bool resolveTexturePath(char* b, const char*, const zuFileKey&, size_t) override { return b[0] = 0, false; }
  const void* loadShader(const zuFileKey&, const char*) override { return nullptr; }
  size_t shaderSize(const void*) override { return 0; }
  void releaseShader(const void*) override {}
  bool resolveShaderPath(char* b, const char*, const zuFileKey&, size_t) override { return b[0] = 0, false; }
};

// A material record with the loader's defaults, the given ID and shader type, and two tails.
inline std::vector<uint8_t> materialRecord(int32_t id, uint8_t shaderType = 1, const std::vector<uint8_t>& tail1 = {},
                                           const std::vector<uint8_t>& tail2 = {}) {
  return zuMaterialElement::record(id, shaderType, tail1, tail2);
}

}  // namespace gfx::testing
