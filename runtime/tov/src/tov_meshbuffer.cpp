// tov::Actor2::readMeshBuffer: the actor's model file read again and its meshes' draw blocks handed
// to the host with the vertex and index streams as stored. Indices that the file gives (streams,
// nodes) are checked against the file, and a block's indices and a mesh's vertices against their
// streams, so the host is never pointed past what was read.
#include "runtime/tov/src/tov_meshbuffer.h"

#include <cstring>
#include <string>
#include <vector>

#include "zu/amf/actorpiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/model.h"
#include "zu/pack/packapi.h"

namespace {

using tov::ReadMeshBufferIndexStream;
using tov::ReadMeshBufferVertexStream;

// Bytes per vertex of the stored vertex formats; 0 for any other.
uint32_t vertexSizeOf(int64_t format) {
  switch (format & 0xFF) {
    case 0: return 48;
    case 1: return 60;
    case 2: return 36;
    case 3: return 48;
    default: return 0;
  }
}

// Stream i of "vertices": its blob's bytes (none when the item holds no blob); count and size are
// the mesh's, set per mesh.
std::vector<ReadMeshBufferVertexStream> vertexStreamsOf(const zuPackVar& list) {
  std::vector<ReadMeshBufferVertexStream> out;
  if (!list.isList()) return out;
  for (zuPackVar e = list.begin(); e.isok(); ++e) {
    ReadMeshBufferVertexStream s{0, 0, 0, nullptr};
    const zuPackVar data = e.isDict() ? e.find(zuKey("data")) : zuPackVar();
    if (data.isBlob() && data.size() > 0) {
      const uint8_t* bytes = static_cast<const uint8_t*>(data.blobData());
      const uint64_t size = uint64_t(data.size());
      if (bytes && size <= uint64_t(data.end() - bytes) && size <= 0xFFFFFFFFu) {
        s.byteSize = uint32_t(size);
        s.data = bytes;
      }
    }
    out.push_back(s);
  }
  return out;
}

// Stream i of "indices": an array of unsigned integers (another element type is reported and read
// all the same); anything else, or an array running past the file, gives an empty stream.
std::vector<ReadMeshBufferIndexStream> indexStreamsOf(const zuPackVar& list) {
  std::vector<ReadMeshBufferIndexStream> out;
  if (!list.isList()) return out;
  for (zuPackVar e = list.begin(); e.isok(); ++e) {
    ReadMeshBufferIndexStream s{0, 0, nullptr};
    if (e.isArray()) {
      zuDEBUG_ASSERT(zuPackSubTypes::UINT == e.subtype());
      const int64_t count = e.size();
      const int stride = e.stride();
      const uint8_t* elements = pack_array_data(e.valuePosition(), e.end());
      if (elements && count > 0 && stride > 0 && count <= int64_t(0xFFFFFFFFu) &&
          uint64_t(count) * uint64_t(stride) <= uint64_t(e.end() - elements)) {
        s.count = uint32_t(count);
        s.elementSize = uint32_t(stride);
        s.data = elements;
      }
    }
    out.push_back(s);
  }
  return out;
}

// The values of the wanted keys of a dictionary, found in one pass over its items (the first item
// of each key, as a lookup by key finds it); a key the dictionary lacks gives no value.
template <size_t N>
struct DictFields {
  zuPackVar values[N];

  DictFields(const zuPackVar& dict, const uint32_t (&hashes)[N]) {
    size_t left = N;
    for (zuPackVar item = dict.begin(); item.isok() && left; ++item) {
      const uint32_t hash = item.key().hash;
      for (size_t i = 0; i < N; ++i)
        if (hash == hashes[i] && !values[i].cursor()) {
          values[i] = item.value();
          --left;
          break;
        }
    }
  }
};

tov::Matrix hostMatrix(const zu::sg::zuMatrix& m) {
  tov::Matrix out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

}  // namespace

void tovWalkMeshBuffers(const zuPackVar& root, const zu::gfx::scene::zuModel* model, tov::Actor2* actor,
                        const tov::ReadMeshBufferArgs& args, const char* path) {
  // A pack that is not whole (a count its items do not match, a token past the file) is no scene: the
  // walk below steps over values, which would otherwise stop on such a pack with a hard assertion.
  if (!zuDEBUG_ASSERT(root.isDict() && root.validate() && "scene")) return;
  static const uint32_t kRootKeys[] = {zuKey("vertices").hash, zuKey("indices").hash, zuKey("nodes").hash,
                                       zuKey("meshes").hash};
  const DictFields sections(root, kRootKeys);
  const std::vector<ReadMeshBufferVertexStream> vertices = vertexStreamsOf(sections.values[0]);
  const std::vector<ReadMeshBufferIndexStream> indices = indexStreamsOf(sections.values[1]);
  const zuPackVar& nodes = sections.values[2];
  const int64_t nodeCount = nodes.isList() ? nodes.size() : 0;
  const zuPackVar& meshes = sections.values[3];
  if (!meshes.isList()) return;

  int64_t meshNumber = -1;
  for (zuPackVar mesh = meshes.begin(); mesh.isok(); ++mesh) {
    ++meshNumber;
    if (mesh.isBlob() || mesh.isArray()) {
      zuLogWarn("旧仕様のモデルバイナリです。コンバートし直してください %s", path);
      return;
    }
    if (!mesh.isDict()) continue;

    static const uint32_t kMeshKeys[] = {zuKey("nodeIndex").hash, zuKey("drawblocks").hash, zuKey("vStreamIndex").hash,
                                         zuKey("vertexFormat").hash, zuKey("vertexCount").hash};
    const DictFields fields(mesh, kMeshKeys);
    tov::ReadMeshBufferBlock block{};
    block.actor = actor;
    const int64_t nodeIndex = fields.values[0].toInt(-1);
    if (nodeIndex < -1 || nodeIndex >= nodeCount) {
      zuLogWarn("<Actor2::readMeshBuffer()> mesh %lld of '%s' names node %lld of %lld: left out", (long long)meshNumber,
                path, (long long)nodeIndex, (long long)nodeCount);
      continue;
    }
    const zu::gfx::scene::zuHierarchyNode* node =
        model && nodeIndex >= 0 ? model->getHierarchyNode(uint32_t(nodeIndex)) : nullptr;
    block.matrix = hostMatrix(node ? node->worldMatrix() : zu::sg::zuMatrix::identity());

    const zuPackVar& drawBlocks = fields.values[1];
    if (!drawBlocks.isList() || drawBlocks.size() == 0) continue;
    const int64_t vStream = fields.values[2].toInt(-1);
    if (vStream < 0) continue;
    if (vStream >= int64_t(vertices.size())) {
      zuLogWarn("<Actor2::readMeshBuffer()> mesh %lld of '%s' names vertex stream %lld of %zu: left out",
                (long long)meshNumber, path, (long long)vStream, vertices.size());
      continue;
    }
    const int64_t format = fields.values[3].toInt(-1);
    const uint32_t vertexSize = vertexSizeOf(format);
    if (!vertexSize) {
      zuLogWarn("<Actor2::readMeshBuffer()> mesh %lld of '%s' has the unknown vertex format %lld: left out",
                (long long)meshNumber, path, (long long)format);
      continue;
    }
    ReadMeshBufferVertexStream stream = vertices[size_t(vStream)];
    const uint64_t vertexCount = fields.values[4].toUInt(0);
    if (vertexCount > stream.byteSize / vertexSize) {
      zuLogWarn("<Actor2::readMeshBuffer()> mesh %lld of '%s': %llu vertices of %u bytes run past their stream of %u "
                "bytes: left out",
                (long long)meshNumber, path, (unsigned long long)vertexCount, vertexSize, stream.byteSize);
      continue;
    }
    stream.vertexCount = uint32_t(vertexCount);
    stream.vertexSize = vertexSize;
    block.vertices = &stream;

    for (zuPackVar b = drawBlocks.begin(); b.isok(); ++b) {
      static const uint32_t kBlockKeys[] = {zuKey("iStreamIndex").hash, zuKey("indexCount").hash,
                                            zuKey("indexOffset").hash};
      const DictFields blockFields(b.isDict() ? b : zuPackVar(), kBlockKeys);
      const int64_t iStream = blockFields.values[0].toInt(-1);
      if (iStream < 0) continue;
      if (iStream >= int64_t(indices.size())) {
        zuLogWarn("<Actor2::readMeshBuffer()> a block of mesh %lld of '%s' names index stream %lld of %zu: left out",
                  (long long)meshNumber, path, (long long)iStream, indices.size());
        continue;
      }
      const ReadMeshBufferIndexStream& indexStream = indices[size_t(iStream)];
      const uint64_t count = blockFields.values[1].toUInt(0);
      const uint64_t offset = blockFields.values[2].toUInt(0);
      if (count > indexStream.count || offset > indexStream.count - count) {
        zuLogWarn("<Actor2::readMeshBuffer()> a block of mesh %lld of '%s': indices %llu to %llu run past their stream "
                  "of %u: left out",
                  (long long)meshNumber, path, (unsigned long long)offset, (unsigned long long)(offset + count),
                  indexStream.count);
        continue;
      }
      block.indexCount = uint32_t(count);
      block.indexOffset = uint32_t(offset);
      block.indices = &indexStream;
      args.callback(&block, args.userData);
    }
  }
}

namespace tov {

void Actor2::readMeshBuffer(const ReadMeshBufferArgs& args) {
  if (!args.callback) return;
  const zu::amf::zuActorPiece* piece =
      static_cast<const zu::amf::zuActorPiece*>(reinterpret_cast<const zu::sg::zuMatter*>(this));
  const char* name = piece->filename().str() ? piece->filename().str() : "";
  char absolute[512];
  if (!zuPath::absolute(absolute, name, sizeof absolute) || std::strlen(absolute) + 4 >= sizeof absolute) {
    zuLogError("<failed to load actor> '%s'", name);
    return;
  }
  const std::string path = std::string(absolute) + ".scn";
  zuMemoryBuffer::Handle data;
  zuFileProvider::open(data, path.c_str(), 0, 16);
  if (!data || !data->size()) {
    zuLogError("<failed to load actor> '%s'", path.c_str());
    return;
  }
  tovWalkMeshBuffers(zuPackVar::fromBuffer(data.get()), piece->model(), this, args, path.c_str());
}

}  // namespace tov
