// qel_scenebake: the project's scene baker.
//
//   qel_scenebake --make-sources DIR        writes the procedural test sources (glTF 2.0 and PNG)
//   qel_scenebake [--dictionary] IN.gltf OUT.scn
//                                           bakes a glTF model into a ".scn" model file, and each
//                                           PNG texture it names into an uncompressed ".dds" beside it
//
// Meshes are written as blobs (header and draw blocks) unless --dictionary asks for the keyed form.
// The glTF reader takes what the engine's files need: the node tree with its TRS, triangle
// primitives with POSITION, NORMAL, TANGENT and TEXCOORD_0, 16- and 32-bit indices, and the base
// colour texture of each material. Buffers are embedded ("data:" URIs) or files beside the glTF.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "zu/gfx/modelresource.h"
#include "zu/gfx/scenefile.h"
#include "zu/gfx/texturesave.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "qel_scenebake: %s\n", what.c_str());
  std::exit(1);
}

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  if (!out) fail("cannot write " + path.string());
}

// ---- base64 for "data:" URIs ----

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[v & 63] : '=';
  }
  return out;
}

std::vector<uint8_t> unbase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const char* p = c ? std::strchr(kBase64, c) : nullptr;
    if (!p) continue;
    acc = (acc << 6) | uint32_t(p - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
    }
  }
  return out;
}

// ---- images ----

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

void writePng(const fs::path& path, const Image& img) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = img.width;
  png.height = img.height;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, img.rgba.data(), 0, nullptr)) fail("cannot write " + path.string());
}

Image readPng(const fs::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) fail("cannot read the PNG " + path.string());
  png.format = PNG_FORMAT_RGBA;
  Image img;
  img.width = png.width;
  img.height = png.height;
  img.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr)) fail("cannot decode " + path.string());
  return img;
}

// An uncompressed RGBA8 DDS of one level, written by the engine's own DDS writer.
void writeDds(const fs::path& path, const Image& img) {
  std::vector<uint8_t> out;
  if (!zuEncodeDDSImage(out, zvkFormat::R8G8B8A8_UNORM, img.width, img.height, img.rgba.data(), img.width * 4))
    fail("cannot encode " + path.string());
  writeFile(path, out.data(), out.size());
}

// ---- procedural sources ----

// A unit cube with its own four corners per face (so normals and uvs are per face), 24 vertices and
// 36 16-bit indices, and an 8 x 8 checker texture.
void makeCube(const fs::path& dir) {
  struct Face {
    float n[3], u[3], v[3];
  };
  const Face faces[6] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  std::vector<float> positions, normals, tangents, uvs;
  std::vector<uint16_t> indices;
  for (const Face& f : faces) {
    const uint16_t base = uint16_t(positions.size() / 3);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      for (int k = 0; k < 3; ++k) positions.push_back(0.5f * (f.n[k] + c[0] * f.u[k] + c[1] * f.v[k]));
      normals.insert(normals.end(), {f.n[0], f.n[1], f.n[2]});
      tangents.insert(tangents.end(), {f.u[0], f.u[1], f.u[2], 1.0f});
      uvs.insert(uvs.end(), {0.5f * (c[0] + 1), 0.5f * (1 - c[1])});
    }
    indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
  }
  std::vector<uint8_t> buffer;
  const auto append = [&buffer](const void* p, size_t n) {
    const size_t at = buffer.size();
    buffer.insert(buffer.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    while (buffer.size() % 4) buffer.push_back(0);
    return at;
  };
  const size_t pos = append(positions.data(), positions.size() * 4);
  const size_t nrm = append(normals.data(), normals.size() * 4);
  const size_t tan = append(tangents.data(), tangents.size() * 4);
  const size_t uv = append(uvs.data(), uvs.size() * 4);
  const size_t idx = append(indices.data(), indices.size() * 2);
  const size_t vertexCount = positions.size() / 3;

  json views = json::array();
  const auto view = [&views](size_t offset, size_t length) {
    views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}});
    return views.size() - 1;
  };
  json accessors = json::array({
      {{"bufferView", view(pos, vertexCount * 12)}, {"componentType", 5126}, {"count", vertexCount}, {"type", "VEC3"},
       {"min", {-0.5, -0.5, -0.5}}, {"max", {0.5, 0.5, 0.5}}},
      {{"bufferView", view(nrm, vertexCount * 12)}, {"componentType", 5126}, {"count", vertexCount}, {"type", "VEC3"}},
      {{"bufferView", view(tan, vertexCount * 16)}, {"componentType", 5126}, {"count", vertexCount}, {"type", "VEC4"}},
      {{"bufferView", view(uv, vertexCount * 8)}, {"componentType", 5126}, {"count", vertexCount}, {"type", "VEC2"}},
      {{"bufferView", view(idx, indices.size() * 2)}, {"componentType", 5123}, {"count", indices.size()}, {"type", "SCALAR"}},
  });
  json gltf;
  gltf["asset"] = {{"version", "2.0"}, {"generator", "qel_scenebake --make-sources"}};
  gltf["scene"] = 0;
  gltf["scenes"] = json::array({json{{"nodes", json::array({0})}}});
  gltf["nodes"] = json::array({json{{"name", "cube"}, {"mesh", 0}}});
  json primitive;
  primitive["attributes"] = {{"POSITION", 0}, {"NORMAL", 1}, {"TANGENT", 2}, {"TEXCOORD_0", 3}};
  primitive["indices"] = 4;
  primitive["material"] = 0;
  gltf["meshes"] = json::array({json{{"name", "cube"}, {"primitives", json::array({primitive})}}});
  json material;
  material["name"] = "checker";
  material["pbrMetallicRoughness"]["baseColorTexture"]["index"] = 0;
  gltf["materials"] = json::array({material});
  gltf["textures"] = json::array({json{{"source", 0}}});
  gltf["images"] = json::array({json{{"uri", "cube.png"}}});
  gltf["accessors"] = accessors;
  gltf["bufferViews"] = views;
  json buf;
  buf["byteLength"] = buffer.size();
  buf["uri"] = "data:application/octet-stream;base64," + base64(buffer);
  gltf["buffers"] = json::array({buf});
  const std::string text = gltf.dump(1);
  writeFile(dir / "cube.gltf", text.data(), text.size());

  Image checker;
  checker.width = checker.height = 8;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const bool light = ((x ^ y) & 1) == 0;
      checker.rgba.insert(checker.rgba.end(), {uint8_t(light ? 230 : 40), uint8_t(light ? 200 : 60), uint8_t(light ? 90 : 140), 255});
    }
  writePng(dir / "cube.png", checker);
}

// ---- glTF reading ----

struct Gltf {
  json doc;
  fs::path dir;
  std::vector<std::vector<uint8_t>> buffers;

  explicit Gltf(const fs::path& path) : dir(path.parent_path()) {
    const std::vector<uint8_t> bytes = readFile(path);
    doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || doc.value("asset", json::object()).value("version", "") != "2.0")
      fail(path.string() + " is not a glTF 2.0 file");
    for (const json& b : doc.value("buffers", json::array())) {
      const std::string uri = b.value("uri", "");
      const size_t comma = uri.find(',');
      if (uri.rfind("data:", 0) == 0 && comma != std::string::npos)
        buffers.push_back(unbase64(uri.substr(comma + 1)));
      else
        buffers.push_back(readFile(dir / uri));
      if (buffers.back().size() < b.value("byteLength", size_t(0))) fail("a buffer is shorter than its byteLength");
    }
  }

  // The accessor's elements as floats (components each), or as unsigned integers for indices.
  template <class T>
  std::vector<T> read(int accessor, int components) const {
    const json& a = doc.at("accessors").at(accessor);
    const json& v = doc.at("bufferViews").at(a.at("bufferView").get<int>());
    const std::vector<uint8_t>& buf = buffers.at(v.at("buffer").get<size_t>());
    const int type = a.at("componentType");
    const size_t size = type == 5126 || type == 5125 ? 4 : type == 5123 ? 2 : 1;
    const size_t stride = v.value("byteStride", size_t(0)) ? v.value("byteStride", size_t(0)) : size * components;
    const size_t offset = v.value("byteOffset", size_t(0)) + a.value("byteOffset", size_t(0));
    const size_t count = a.at("count");
    if (count && offset + (count - 1) * stride + size * components > buf.size()) fail("an accessor runs past its buffer");
    std::vector<T> out;
    out.reserve(count * components);
    for (size_t i = 0; i < count; ++i)
      for (int c = 0; c < components; ++c) {
        const uint8_t* p = buf.data() + offset + i * stride + c * size;
        if (type == 5126) {
          float f;
          std::memcpy(&f, p, 4);
          out.push_back(T(f));
        } else if (type == 5125) {
          uint32_t u;
          std::memcpy(&u, p, 4);
          out.push_back(T(u));
        } else if (type == 5123) {
          uint16_t u;
          std::memcpy(&u, p, 2);
          out.push_back(T(u));
        } else {
          out.push_back(T(*p));
        }
      }
    return out;
  }
};

// ---- the ".scn" writer ----

struct Mesh {
  zuMeshHeader header{};
  std::vector<zuDrawBlock> blocks;
};

// A material record with the loader's defaults, shader kind 1 (PBR), its ID and the albedo texture.
std::vector<uint8_t> materialRecord(int32_t id, int32_t albedoTexture) {
  std::vector<uint8_t> r = zuMaterialElement::record(id, 1);
  std::memcpy(r.data() + 448, &albedoTexture, 4);
  return r;
}

void bake(const fs::path& input, const fs::path& output, bool dictionaryMeshes) {
  const Gltf g(input);
  const json& doc = g.doc;
  const fs::path outDir = output.parent_path();

  // Textures: every image becomes "<stem>.dds" beside the output.
  std::vector<std::string> textureNames;
  for (const json& img : doc.value("images", json::array())) {
    const fs::path source = g.dir / img.value("uri", "");
    const std::string name = source.stem().string() + ".dds";
    writeDds(outDir / name, readPng(source));
    textureNames.push_back(name);
  }
  const auto textureOfMaterial = [&doc](const json& m) -> int32_t {
    const json pbr = m.value("pbrMetallicRoughness", json::object());
    if (!pbr.contains("baseColorTexture")) return -1;
    const int t = pbr["baseColorTexture"].value("index", -1);
    return t < 0 ? -1 : doc.at("textures").at(t).value("source", -1);
  };

  // Vertex and index streams, one of each per primitive; one mesh per primitive.
  std::vector<std::vector<uint8_t>> vertexStreams;
  std::vector<std::vector<uint32_t>> indexStreams;
  std::vector<bool> wideIndices;
  std::vector<Mesh> meshes;
  const json nodes = doc.value("nodes", json::array());
  for (size_t n = 0; n < nodes.size(); ++n) {
    if (!nodes[n].contains("mesh")) continue;
    for (const json& prim : doc.at("meshes").at(nodes[n]["mesh"].get<int>()).at("primitives")) {
      if (prim.value("mode", 4) != 4) fail("only triangle primitives are baked");
      const json& at = prim.at("attributes");
      const std::vector<float> pos = g.read<float>(at.at("POSITION"), 3);
      const size_t count = pos.size() / 3;
      std::vector<float> nrm = at.contains("NORMAL") ? g.read<float>(at["NORMAL"], 3) : std::vector<float>(count * 3, 0);
      std::vector<float> tan = at.contains("TANGENT") ? g.read<float>(at["TANGENT"], 4) : std::vector<float>(count * 4, 0);
      std::vector<float> uv = at.contains("TEXCOORD_0") ? g.read<float>(at["TEXCOORD_0"], 2) : std::vector<float>(count * 2, 0);
      if (nrm.size() != count * 3 || tan.size() != count * 4 || uv.size() != count * 2) fail("attribute counts differ");
      std::vector<uint8_t> vertices(count * zuScene::vertexStride(0));
      Mesh mesh;
      float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
      for (size_t i = 0; i < count; ++i) {
        float v[12] = {pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2], nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2],
                       tan[i * 4], tan[i * 4 + 1], tan[i * 4 + 2], tan[i * 4 + 3], uv[i * 2], uv[i * 2 + 1]};
        std::memcpy(vertices.data() + i * 48, v, 48);
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], v[k]);
          hi[k] = std::max(hi[k], v[k]);
        }
      }
      std::vector<uint32_t> indices;
      if (prim.contains("indices")) {
        indices = g.read<uint32_t>(prim["indices"], 1);
      } else {
        for (size_t i = 0; i < count; ++i) indices.push_back(uint32_t(i));
      }
      bool wide = false;
      for (uint32_t i : indices) wide = wide || i > 0xFFFF;

      zuMeshHeader& h = mesh.header;
      h.nodeIndex = uint16_t(n);
      h.skeletonIndex = 0xFFFF;
      float radius = 0;
      for (int k = 0; k < 3; ++k) {
        h.aabbMin[k] = count ? lo[k] : 0;
        h.aabbMax[k] = count ? hi[k] : 0;
        radius += (h.aabbMax[k] - h.aabbMin[k]) * (h.aabbMax[k] - h.aabbMin[k]);
      }
      h.boundingRadius = 0.5f * std::sqrt(radius);
      for (int k = 0; k < 4; ++k) h.boundingOffset[k * 5] = 1.0f;
      for (int k = 0; k < 3; ++k) h.boundingOffset[12 + k] = 0.5f * (h.aabbMin[k] + h.aabbMax[k]);
      h.vStreamIndex = int8_t(vertexStreams.size());
      h.vertexFormat = 0;
      h.vertexCount = uint32_t(count);
      h.flags = 7;   // no billboard
      h.lod = 255;
      h.drawBlockCount = 1;
      mesh.blocks.push_back({uint32_t(prim.value("material", -1)), int32_t(indexStreams.size()), uint32_t(indices.size()), 0});
      vertexStreams.push_back(std::move(vertices));
      indexStreams.push_back(std::move(indices));
      wideIndices.push_back(wide);
      meshes.push_back(std::move(mesh));
    }
  }

  zuPackWriterInline<4096, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    w.setTag(zuKey("Scene"));
    zuPackWriter::DictScope root(w);
    w.writeKey(zuKey("version"));
    w.writeInt(zuScene::kVersion);

    w.writeKey(zuKey("nodes"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t n = 0; n < nodes.size(); ++n) {
        const json& node = nodes[n];
        w.setTag(zuKey("Node"));
        zuPackWriter::DictScope d(w);
        if (node.contains("name")) {
          w.writeKey(zuKey("name"));
          w.writeString(node["name"].get<std::string>().c_str());
        }
        w.writeKey(zuKey("nodeIndex"));
        w.writeUInt(n);
        w.writeKey(zuKey("uid"));
        w.writeUInt(n + 1);
        uint32_t parent = 0;
        for (size_t p = 0; p < nodes.size(); ++p)
          for (const json& c : nodes[p].value("children", json::array()))
            if (c.get<size_t>() == n) parent = uint32_t(p + 1);
        w.writeKey(zuKey("parentUid"));
        w.writeUInt(parent);
        if (node.contains("children")) {
          w.writeKey(zuKey("children"));
          zuPackWriter::ListScope children(w);
          for (const json& c : node["children"]) w.writeInt(c.get<int64_t>() + 1);
        }
        const auto floats = [&w](const char* key, const json& v, size_t n) {
          std::vector<float> f;
          for (size_t i = 0; i < n; ++i) f.push_back(v.at(i).get<float>());
          w.writeKey(zuKey(key));
          w.writeFloatArray(f.data(), uint32_t(f.size()), zuPackPrecision::FLOAT32);
        };
        floats("localScaling", node.value("scale", json::array({1, 1, 1})), 3);
        floats("localTranslation", node.value("translation", json::array({0, 0, 0})), 3);
        if (node.contains("rotation")) {
          // Quaternion to XYZ Euler angles, the order the engine's nodes compose by default.
          const json& q = node["rotation"];
          const double x = q[0], y = q[1], z = q[2], qw = q[3];
          const double rx = std::atan2(2 * (qw * x + y * z), 1 - 2 * (x * x + y * y));
          const double ry = std::asin(std::clamp(2 * (qw * y - z * x), -1.0, 1.0));
          const double rz = std::atan2(2 * (qw * z + x * y), 1 - 2 * (y * y + z * z));
          floats("localRotation", json::array({rx, ry, rz}), 3);
        }
        w.writeKey(zuKey("visibility"));
        w.writeBool(true);
      }
    }

    const json materials = doc.value("materials", json::array());
    w.writeKey(zuKey("materials"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t m = 0; m < materials.size(); ++m) {
        const std::vector<uint8_t> record = materialRecord(int32_t(m), textureOfMaterial(materials[m]));
        w.writeBlob(record.data(), uint32_t(record.size()));
      }
    }

    w.writeKey(zuKey("textures"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t t = 0; t < textureNames.size(); ++t) {
        zuPackWriter::DictScope d(w);
        w.writeKey(zuKey("relative"));
        w.writeString(textureNames[t].c_str());
        w.writeKey(zuKey("id"));
        w.writeUInt(t);
        w.writeKey(zuKey("name"));
        w.writeString(fs::path(textureNames[t]).stem().c_str());
      }
    }

    w.writeKey(zuKey("vertices"));
    {
      zuPackWriter::ListScope list(w);
      for (const auto& stream : vertexStreams) {
        w.setTag(zuKey("VertexBuffer"));
        zuPackWriter::DictScope d(w);
        w.writeKey(zuKey("format"));
        w.writeInt(int(zuScene::VertexFormat::MIXED));
        w.writeKey(zuKey("stride"));
        w.writeUInt(zuScene::vertexStride(0));
        w.writeKey(zuKey("blendShapeCount"));
        w.writeInt(0);
        w.writeKey(zuKey("data"));
        w.writeBlob(stream.data(), uint32_t(stream.size()));
      }
    }

    w.writeKey(zuKey("indices"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t s = 0; s < indexStreams.size(); ++s)
        w.writeUIntArray(indexStreams[s].data(), uint32_t(indexStreams[s].size()), wideIndices[s] ? 4 : 2);
    }

    w.writeKey(zuKey("meshes"));
    {
      zuPackWriter::ListScope list(w);
      for (const Mesh& mesh : meshes) {
        const zuMeshHeader& h = mesh.header;
        if (!dictionaryMeshes) {
          std::vector<uint8_t> blob(sizeof(zuMeshHeader) + mesh.blocks.size() * sizeof(zuDrawBlock));
          std::memcpy(blob.data(), &h, sizeof h);
          std::memcpy(blob.data() + sizeof h, mesh.blocks.data(), mesh.blocks.size() * sizeof(zuDrawBlock));
          w.writeBlob(blob.data(), uint32_t(blob.size()));
          continue;
        }
        zuPackWriter::DictScope d(w);
        w.writeKey(zuKey("drawblocks"));
        {
          zuPackWriter::ListScope blocks(w);
          for (const zuDrawBlock& b : mesh.blocks) {
            zuPackWriter::DictScope bd(w);
            w.writeKey(zuKey("materialIndex"));
            w.writeUInt(b.materialIndex);
            w.writeKey(zuKey("iStreamIndex"));
            w.writeInt(b.iStreamIndex);
            w.writeKey(zuKey("indexCount"));
            w.writeUInt(b.indexCount);
            w.writeKey(zuKey("indexOffset"));
            w.writeUInt(b.indexOffset);
          }
        }
        w.writeKey(zuKey("instanceID"));
        w.writeBlob(h.instanceID, sizeof h.instanceID);
        w.writeKey(zuKey("nodeIndex"));
        w.writeUInt(h.nodeIndex);
        w.writeKey(zuKey("skeletonIndex"));
        w.writeUInt(h.skeletonIndex);
        w.writeKey(zuKey("boundingRadius"));
        w.writeFloat(h.boundingRadius, zuPackPrecision::FLOAT32);
        w.writeKey(zuKey("boundingOffset"));
        w.writeFloatArray(h.boundingOffset, 16, zuPackPrecision::FLOAT32);
        w.writeKey(zuKey("aabb"));
        {
          zuPackWriter::DictScope aabb(w);
          w.writeKey(zuKey("min"));
          w.writeFloatArray(h.aabbMin, 3, zuPackPrecision::FLOAT32);
          w.writeKey(zuKey("max"));
          w.writeFloatArray(h.aabbMax, 3, zuPackPrecision::FLOAT32);
        }
        w.writeKey(zuKey("vStreamIndex"));
        w.writeInt(h.vStreamIndex);
        w.writeKey(zuKey("vertexFormat"));
        w.writeInt(h.vertexFormat);
        w.writeKey(zuKey("vertexCount"));
        w.writeUInt(h.vertexCount);
      }
    }
  }
  file.finish();
  if (out.overflowed()) fail("the scene does not fit in memory");
  writeFile(output, out.data(), size_t(out.position()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--make-sources") {
    fs::create_directories(args[1]);
    makeCube(args[1]);
    return 0;
  }
  bool dictionary = false;
  if (!args.empty() && args[0] == "--dictionary") {
    dictionary = true;
    args.erase(args.begin());
  }
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: qel_scenebake --make-sources DIR\n       qel_scenebake [--dictionary] IN.gltf OUT.scn\n");
    return 2;
  }
  bake(args[0], args[1], dictionary);
  return 0;
}
