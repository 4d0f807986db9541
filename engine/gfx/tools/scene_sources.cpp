#include "engine/gfx/tools/scene_sources.h"

#include <tiny_gltf.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace scenebake {

namespace fs = std::filesystem;

namespace {

// A refusal's text as a line of the terminal: bytes that are no UTF-8 text, and control bytes but
// the line feeds between the lines of a reader's report, are written as \xNN; the line feeds a
// report ends with are left out.
std::string printable(const std::string& what) {
  std::string out;
  size_t end = what.size();
  while (end > 0 && (what[end - 1] == '\n' || what[end - 1] == '\r' || what[end - 1] == ' ')) --end;
  for (size_t i = 0; i < end;) {
    const unsigned char c = static_cast<unsigned char>(what[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    for (size_t k = 1; length && k < length; ++k)
      if (i + k >= end || (static_cast<unsigned char>(what[i + k]) >> 6) != 2) length = 0;
    if (length == 1 && (c >= 0x20 || c == '\n') && c != 0x7F) {
      out += char(c);
    } else if (length > 1) {
      out.append(what, i, length);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      length = 1;
    }
    i += length;
  }
  return out;
}

}  // namespace

void fail(const std::string& what) { throw BakeError(printable(what)); }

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


namespace {

using Vec3 = std::array<double, 3>;

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A rotation matrix (its columns the turned X, Y and Z axes) as a unit quaternion (x, y, z, w).
std::array<double, 4> quaternionOf(const Vec3 axis[3]) {
  const auto r = [axis](int row, int column) { return axis[column][size_t(row)]; };
  std::array<double, 4> q;
  const double trace = r(0, 0) + r(1, 1) + r(2, 2);
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    q = {(r(2, 1) - r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s, (r(1, 0) - r(0, 1)) / s, s / 4};
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    const double s = 2 * std::sqrt(1 + r(0, 0) - r(1, 1) - r(2, 2));
    q = {s / 4, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s, (r(2, 1) - r(1, 2)) / s};
  } else if (r(1, 1) > r(2, 2)) {
    const double s = 2 * std::sqrt(1 + r(1, 1) - r(0, 0) - r(2, 2));
    q = {(r(0, 1) + r(1, 0)) / s, s / 4, (r(1, 2) + r(2, 1)) / s, (r(0, 2) - r(2, 0)) / s};
  } else {
    const double s = 2 * std::sqrt(1 + r(2, 2) - r(0, 0) - r(1, 1));
    q = {(r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, s / 4, (r(1, 0) - r(0, 1)) / s};
  }
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& v : q) v /= length;
  return q;
}

// A node's matrix (glTF's column-major form for column vectors) as the translation, rotation and
// scale it is made of. A matrix has that form when its last row is (0, 0, 0, 1) and its three axes
// stay at right angles to each other; a projective matrix or one that shears is refused. A mirror
// becomes a negative X scale; an axis scaled to nothing takes the direction the other two leave it.
void decomposeMatrix(const std::vector<double>& m, const std::string& name, double t[3], double r[4], double s[3]) {
  const std::string node = "node " + name + ": ";
  if (m.size() != 16) fail(node + "a matrix has 16 numbers, not " + std::to_string(m.size()));
  for (double v : m)
    if (!std::isfinite(v)) fail(node + "the matrix holds a number that is not finite");
  constexpr double kRowTolerance = 1e-6, kRightAngleTolerance = 1e-4;
  if (std::fabs(m[3]) > kRowTolerance || std::fabs(m[7]) > kRowTolerance || std::fabs(m[11]) > kRowTolerance ||
      std::fabs(m[15] - 1) > kRowTolerance)
    fail(node + "the matrix is projective, which translation, rotation and scale cannot hold");
  Vec3 axis[3];
  double largest = 0;
  for (int j = 0; j < 3; ++j) {
    axis[j] = {m[size_t(j) * 4], m[size_t(j) * 4 + 1], m[size_t(j) * 4 + 2]};
    s[j] = std::sqrt(dot(axis[j], axis[j]));
    largest = std::max(largest, s[j]);
    t[j] = m[12 + size_t(j)];
  }
  std::vector<int> kept, collapsed;
  for (int j = 0; j < 3; ++j) {
    if (s[j] <= largest * 1e-9) {
      s[j] = 0;
      collapsed.push_back(j);
      continue;
    }
    for (double& v : axis[j]) v /= s[j];
    kept.push_back(j);
  }
  for (size_t a = 0; a < kept.size(); ++a)
    for (size_t b = a + 1; b < kept.size(); ++b)
      if (std::fabs(dot(axis[kept[a]], axis[kept[b]])) > kRightAngleTolerance)
        fail(node + "the matrix shears, which translation, rotation and scale cannot hold");
  if (kept.empty()) {
    axis[0] = {1, 0, 0};
    axis[1] = {0, 1, 0};
    axis[2] = {0, 0, 1};
  } else if (kept.size() == 1) {
    const int k = kept[0];
    const Vec3& a = axis[k];
    // Any direction at right angles to the kept axis, then the third to make a right-handed frame.
    const Vec3 away = std::fabs(a[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 b = cross(a, away);
    const double length = std::sqrt(dot(b, b));
    for (double& v : b) v /= length;
    axis[(k + 1) % 3] = b;
    axis[(k + 2) % 3] = cross(a, b);
  } else if (kept.size() == 2) {
    const int c = collapsed[0];
    axis[c] = cross(axis[(c + 1) % 3], axis[(c + 2) % 3]);
  }
  if (dot(axis[0], cross(axis[1], axis[2])) < 0) {
    s[0] = -s[0];
    for (double& v : axis[0]) v = -v;
  }
  const std::array<double, 4> q = quaternionOf(axis);
  std::copy(q.begin(), q.end(), r);
}

// The element `index` of one of a document's lists, refused with a line when the list lacks it.
template <class T>
const T& element(const std::vector<T>& list, int index, const char* what) {
  if (index < 0 || size_t(index) >= list.size()) fail("the model names a " + std::string(what) + " it lacks: " + std::to_string(index));
  return list[size_t(index)];
}

// Every index one part of the model gives to another names a part it has (-1 where it may name none).
void checkReferences(const Model& model) {
  const auto check = [](int index, size_t count, const char* what, bool mayBeNone = true) {
    if (index == -1 && mayBeNone) return;
    if (index < 0 || size_t(index) >= count) fail("the model names a " + std::string(what) + " it lacks: " + std::to_string(index));
  };
  for (const SourceNode& node : model.nodes) {
    check(node.mesh, model.meshes.size(), "mesh");
    check(node.skin, model.skins.size(), "skin");
    check(node.camera, model.cameras.size(), "camera");
    check(node.light, model.lights.size(), "light");
    for (int child : node.children) check(child, model.nodes.size(), "node", false);
  }
  for (const SourceMesh& mesh : model.meshes)
    for (const Primitive& p : mesh.primitives) check(p.material, model.materials.size(), "material");
  for (const SourceMaterial& material : model.materials)
    for (int image : {material.image, material.normal, material.metallicRoughness, material.occlusion, material.emissive})
      check(image, model.images.size(), "image");
  for (const SourceSkin& skin : model.skins)
    for (int joint : skin.joints) check(joint, model.nodes.size(), "node", false);
  for (const SourceAnimation& animation : model.animations)
    for (const Channel& channel : animation.channels) check(channel.node, model.nodes.size(), "node", false);
}

// ---- glTF ----

// What the image callback is given: the longest side an image may have, and the model being read,
// whose buffers and buffer views are read before its images.
struct ImageReading {
  uint32_t largest;
  const tinygltf::Model* model;
};

// An image held in a buffer view is handed over as the view's byte range, which a damaged file can
// stretch past its buffer: only a range inside the buffer is decoded.
bool loadImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int, const unsigned char* bytes,
               int size, void* reading) {
  const ImageReading& r = *static_cast<const ImageReading*>(reading);
  if (image->bufferView >= 0) {
    const tinygltf::BufferView& view = r.model->bufferViews[size_t(image->bufferView)];
    const size_t buffer = r.model->buffers[size_t(view.buffer)].data.size();
    if (view.byteOffset > buffer || view.byteLength > buffer - view.byteOffset) {
      if (err) *err += "image " + std::to_string(index) + ": its buffer view runs past its buffer";
      return false;
    }
  }
  if (size < 0) {
    if (err) *err += "image " + std::to_string(index) + " is larger than 2 GiB";
    return false;
  }
  Image decoded;
  const std::string wrong = decodeImage(bytes, size_t(size), decoded, r.largest);
  if (!wrong.empty()) {
    if (err) *err += wrong;
    return false;
  }
  image->width = int(decoded.width);
  image->height = int(decoded.height);
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(decoded.rgba);
  return true;
}

// A primitive's indices as a triangle list, each triangle turned as the primitive draws it: a strip's
// triangle i is (i, i + 1, i + 2) when i is even and (i, i + 2, i + 1) when it is odd, so every other
// one is not drawn backwards; a fan's is (i + 1, i + 2, 0).
std::vector<uint32_t> triangleList(int mode, const std::vector<uint32_t>& v) {
  if (mode == TINYGLTF_MODE_TRIANGLES) return v;
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 2 < v.size(); ++i) {
    if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
      out.insert(out.end(), {v[i + 1], v[i + 2], v[0]});
    else if (i % 2 == 0)
      out.insert(out.end(), {v[i], v[i + 1], v[i + 2]});
    else
      out.insert(out.end(), {v[i], v[i + 2], v[i + 1]});
  }
  return out;
}

// An accessor's elements as `components` numbers each (normalized integers scaled to 0-1 when asked).
template <class T>
std::vector<T> readAccessor(const tinygltf::Model& m, int index, int components, bool normalize = false) {
  if (index < 0 || size_t(index) >= m.accessors.size()) fail("an accessor index is out of range");
  const tinygltf::Accessor& a = m.accessors[size_t(index)];
  if (a.sparse.isSparse) fail("sparse accessors are not baked");
  if (tinygltf::GetNumComponentsInType(uint32_t(a.type)) != components) fail("an accessor has the wrong element type");
  // Without a buffer view the elements are zeros, which a file of a few bytes could ask for by the
  // billion: more than 2^24 are refused.
  constexpr size_t kMostZeros = size_t(1) << 24;
  if (a.bufferView < 0) {
    if (a.count > kMostZeros) fail("an accessor of zeros holds more than " + std::to_string(kMostZeros) + " elements");
    return std::vector<T>(a.count * size_t(components), T(0));
  }
  const tinygltf::BufferView& v = element(m.bufferViews, a.bufferView, "buffer view");
  const std::vector<unsigned char>& buf = element(m.buffers, v.buffer, "buffer").data;
  const int sizeValue = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
  if (sizeValue <= 0) fail("an accessor has a component type that is not baked");
  const size_t size = size_t(sizeValue);
  const int strideValue = a.ByteStride(v);
  if (strideValue <= 0) fail("an accessor has no valid stride");
  const size_t stride = size_t(strideValue);
  // Bounds in a form no count or offset of the file can overflow.
  if (v.byteOffset > buf.size() || v.byteLength > buf.size() - v.byteOffset) fail("a buffer view runs past its buffer");
  if (a.byteOffset > v.byteLength) fail("an accessor runs past its buffer");
  const size_t offset = v.byteOffset + a.byteOffset;
  const size_t room = v.byteLength - a.byteOffset, elementSize = size * size_t(components);
  if (a.count && (room < elementSize || a.count - 1 > (room - elementSize) / stride)) fail("an accessor runs past its buffer");
  std::vector<T> out;
  out.reserve(a.count * size_t(components));
  for (size_t i = 0; i < a.count; ++i)
    for (int c = 0; c < components; ++c) {
      const unsigned char* p = buf.data() + offset + i * stride + size_t(c) * size;
      double value = 0, scale = 1;
      switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        value = f;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t u;
        std::memcpy(&u, p, 4);
        value = u;
        scale = 4294967295.0;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t u;
        std::memcpy(&u, p, 2);
        value = u;
        scale = 65535.0;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        value = *p;
        scale = 255.0;
        break;
      case TINYGLTF_COMPONENT_TYPE_BYTE:
      case TINYGLTF_COMPONENT_TYPE_SHORT:
        fail("an accessor holds signed integers (KHR_mesh_quantization), which are not baked");
      default: fail("an accessor has a component type that is not baked");
      }
      out.push_back(T(normalize && a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT ? value / scale : value));
    }
  return out;
}

// The extensions a document may require: the ones the baker reads (the lights; quantized meshes in
// their unsigned and float forms, a signed accessor being refused where it is read).
const std::set<std::string> kReadExtensions = {"KHR_lights_punctual", "KHR_mesh_quantization"};

// A document that requires an extension the baker does not read is refused by the extension's name,
// before the reader meets what the extension changes (a compressed mesh's accessors have no buffer
// views). A binary file's document is its first chunk; bytes that hold no JSON object are left to
// the reader to refuse.
void refuseUnreadExtensions(const uint8_t* bytes, size_t size, const std::string& where) {
  const uint8_t* text = bytes;
  size_t length = size;
  if (size >= 20 && std::memcmp(bytes, "glTF", 4) == 0) {
    uint32_t chunk = 0;
    std::memcpy(&chunk, bytes + 12, 4);
    if (std::memcmp(bytes + 16, "JSON", 4) != 0 || chunk > size - 20) return;
    text = bytes + 20;
    length = chunk;
  }
  const nlohmann::json doc = nlohmann::json::parse(text, text + length, nullptr, false);
  if (!doc.is_object() || !doc.contains("extensionsRequired") || !doc["extensionsRequired"].is_array()) return;
  for (const nlohmann::json& name : doc["extensionsRequired"])
    if (name.is_string() && !kReadExtensions.count(name.get<std::string>()))
      fail(where + ": the model requires the extension " + name.get<std::string>() + ", which is not baked");
}

// glTF lists nodes in any order; the engine finds a node's parent among the nodes before it. The
// nodes are put parents first, keeping the file's order wherever it already is so, and every index
// of a node is moved with it.
void parentsFirst(Model& model) {
  const size_t n = model.nodes.size();
  std::vector<int> parent(n, -1);
  for (size_t p = 0; p < n; ++p)
    for (int c : model.nodes[p].children) {
      if (c < 0 || size_t(c) >= n) fail("the model names a node it lacks: " + std::to_string(c));
      if (parent[size_t(c)] != -1 || size_t(c) == p) fail("node " + model.nodes[size_t(c)].name + " has more than one parent");
      parent[size_t(c)] = int(p);
    }
  std::vector<int> order, position(n, -1);
  while (order.size() < n) {
    const size_t before = order.size();
    for (size_t i = 0; i < n; ++i)
      if (position[i] < 0 && (parent[i] < 0 || position[size_t(parent[i])] >= 0)) {
        position[i] = int(order.size());
        order.push_back(int(i));
      }
    if (order.size() == before) fail("the model's nodes are their own ancestors");
  }
  std::vector<SourceNode> nodes;
  for (int i : order) nodes.push_back(std::move(model.nodes[size_t(i)]));
  model.nodes = std::move(nodes);
  const auto moved = [&position](int& node) {
    if (node >= 0 && size_t(node) < position.size()) node = position[size_t(node)];
  };
  for (SourceNode& node : model.nodes)
    for (int& c : node.children) moved(c);
  for (SourceSkin& skin : model.skins)
    for (int& j : skin.joints) moved(j);
  for (SourceAnimation& animation : model.animations)
    for (Channel& channel : animation.channels) moved(channel.node);
}

// Two images of one name would be written to one file: each name after the first gets a number.
void uniqueImageNames(Model& model) {
  std::set<std::string> taken;
  for (std::string& name : model.imageNames) {
    std::string unique = name;
    for (int k = 2; taken.count(unique); ++k) unique = name + "_" + std::to_string(k);
    taken.insert(unique);
    name = unique;
  }
}

// The model of a parsed glTF document; `where` names it in refusals, `stem` names its unnamed images.
Model modelOf(const tinygltf::Model& m, const std::string& where, const std::string& stem) {
  if (m.asset.version.rfind("2.", 0) != 0) fail(where + ": not a glTF 2.0 file (version \"" + m.asset.version + "\")");

  Model model;
  for (size_t i = 0; i < m.images.size(); ++i) {
    const tinygltf::Image& img = m.images[i];
    // tinygltf only warns of an image file it cannot find or read, and leaves the image empty.
    if (img.width <= 0 || img.height <= 0 || img.image.size() != size_t(img.width) * size_t(img.height) * 4)
      fail("image " + std::to_string(i) + (img.uri.empty() ? "" : " (" + img.uri + ")") + " cannot be read");
    Image image;
    image.width = uint32_t(img.width);
    image.height = uint32_t(img.height);
    image.rgba = img.image;
    model.images.push_back(std::move(image));
    // The texture is written beside the baked model under this name: a file name, never a path.
    const std::string named = fs::path(img.name).filename().string();
    model.imageNames.push_back(!img.uri.empty()                          ? fs::path(img.uri).stem().string()
                               : !named.empty() && named != "." && named != ".." ? named
                                                                                  : stem + "_" + std::to_string(i));
  }
  for (const tinygltf::Material& mat : m.materials) {
    SourceMaterial out;
    out.name = mat.name;
    const auto imageOf = [&m](int texture) { return texture < 0 ? -1 : element(m.textures, texture, "texture").source; };
    out.image = imageOf(mat.pbrMetallicRoughness.baseColorTexture.index);
    out.normal = imageOf(mat.normalTexture.index);
    out.metallicRoughness = imageOf(mat.pbrMetallicRoughness.metallicRoughnessTexture.index);
    out.occlusion = imageOf(mat.occlusionTexture.index);
    out.emissive = imageOf(mat.emissiveTexture.index);
    const std::vector<double>& factor = mat.pbrMetallicRoughness.baseColorFactor;
    for (size_t k = 0; k < 4 && k < factor.size(); ++k) out.baseColour[k] = factor[k];
    model.materials.push_back(out);
  }
  for (const tinygltf::Mesh& mesh : m.meshes) {
    SourceMesh out;
    out.name = mesh.name;
    if (mesh.extras.Has("targetNames"))
      for (size_t k = 0; k < mesh.extras.Get("targetNames").ArrayLen(); ++k)
        out.targetNames.push_back(mesh.extras.Get("targetNames").Get(int(k)).Get<std::string>());
    for (const tinygltf::Primitive& prim : mesh.primitives) {
      if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
          prim.mode != TINYGLTF_MODE_TRIANGLE_FAN)
        fail("only triangle primitives are baked");
      const auto attribute = [&prim](const char* name) {
        const auto it = prim.attributes.find(name);
        return it == prim.attributes.end() ? -1 : it->second;
      };
      Primitive p;
      p.pos = readAccessor<float>(m, attribute("POSITION"), 3);
      const size_t count = p.pos.size() / 3;
      p.nrm = attribute("NORMAL") >= 0 ? readAccessor<float>(m, attribute("NORMAL"), 3) : std::vector<float>(count * 3, 0);
      p.tan = attribute("TANGENT") >= 0 ? readAccessor<float>(m, attribute("TANGENT"), 4) : std::vector<float>(count * 4, 0);
      p.uv = attribute("TEXCOORD_0") >= 0 ? readAccessor<float>(m, attribute("TEXCOORD_0"), 2, true)
                                          : std::vector<float>(count * 2, 0);
      if (attribute("JOINTS_0") >= 0) {
        for (double j : readAccessor<double>(m, attribute("JOINTS_0"), 4)) {
          if (!(j >= 0 && j <= 255)) fail("a vertex names a joint outside 0 to 255");
          p.joints.push_back(uint8_t(j));
        }
        p.weights = readAccessor<float>(m, attribute("WEIGHTS_0"), 4, true);
      }
      for (const std::map<std::string, int>& target : prim.targets) {
        const auto it = target.find("POSITION");
        p.targets.push_back(it == target.end() ? std::vector<float>(count * 3, 0) : readAccessor<float>(m, it->second, 3));
      }
      if (p.nrm.size() != count * 3 || p.tan.size() != count * 4 || p.uv.size() != count * 2 ||
          (!p.joints.empty() && (p.joints.size() != count * 4 || p.weights.size() != count * 4)))
        fail("attribute counts differ");
      for (const auto& t : p.targets)
        if (t.size() != count * 3) fail("a morph target's count differs from its primitive's");
      if (prim.indices >= 0) {
        const int type = element(m.accessors, prim.indices, "accessor").componentType;
        if (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
          fail("a primitive's indices are not unsigned integers");
        p.indices = readAccessor<uint32_t>(m, prim.indices, 1);
        p.wideIndices = m.accessors[size_t(prim.indices)].componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
      } else {
        for (size_t i = 0; i < count; ++i) p.indices.push_back(uint32_t(i));
      }
      p.indices = triangleList(prim.mode, p.indices);
      for (uint32_t i : p.indices)
        if (i >= count) fail("an index is past its primitive's vertices");
      p.material = prim.material;
      out.primitives.push_back(std::move(p));
    }
    model.meshes.push_back(std::move(out));
  }
  for (const tinygltf::Node& node : m.nodes) {
    SourceNode out;
    out.name = node.name;
    out.mesh = node.mesh;
    out.skin = node.skin;
    out.camera = node.camera;
    out.children = node.children;
    if (!node.matrix.empty()) {
      decomposeMatrix(node.matrix, node.name, out.t, out.r, out.s);
    } else {
      const auto take = [&node](const std::vector<double>& from, size_t count, double* to, const char* what) {
        if (from.empty()) return;
        if (from.size() != count) fail("node " + node.name + ": a " + what + " has " + std::to_string(count) + " numbers, not " +
                                       std::to_string(from.size()));
        std::copy(from.begin(), from.end(), to);
      };
      take(node.translation, 3, out.t, "translation");
      take(node.rotation, 4, out.r, "rotation");
      take(node.scale, 3, out.s, "scale");
    }
    const auto light = node.extensions.find("KHR_lights_punctual");
    if (light != node.extensions.end() && light->second.Has("light"))
      out.light = light->second.Get("light").GetNumberAsInt();
    model.nodes.push_back(out);
  }
  for (const tinygltf::Skin& skin : m.skins) {
    SourceSkin out;
    out.joints = skin.joints;
    const std::vector<float> ibm = skin.inverseBindMatrices >= 0 ? readAccessor<float>(m, skin.inverseBindMatrices, 16)
                                                                 : std::vector<float>();
    for (size_t j = 0; j < skin.joints.size(); ++j) {
      Mat4 mat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      // glTF stores columns of column-vector matrices: the same floats are the rows of row-vector ones.
      if (ibm.size() >= (j + 1) * 16) std::copy(ibm.begin() + ptrdiff_t(j * 16), ibm.begin() + ptrdiff_t(j * 16 + 16), mat.begin());
      out.inverseBind.push_back(mat);
    }
    model.skins.push_back(out);
  }
  for (const tinygltf::Camera& c : m.cameras) {
    SourceCamera out;
    if (c.type == "perspective") {
      out.yfov = c.perspective.yfov;
      out.aspect = c.perspective.aspectRatio;
      out.znear = c.perspective.znear;
      out.zfar = c.perspective.zfar > 0 ? c.perspective.zfar : 4096;
    }
    model.cameras.push_back(out);
  }
  for (const tinygltf::Light& l : m.lights) {
    SourceLight out;
    out.kind = l.type == "directional" ? "DirectionalLight" : l.type == "spot" ? "SpotLight" : "PointLight";
    for (size_t k = 0; k < 3 && k < l.color.size(); ++k) out.color[k] = l.color[k];
    out.intensity = l.intensity;
    out.range = l.range;
    out.cone = l.spot.outerConeAngle;
    model.lights.push_back(out);
  }
  for (const tinygltf::Animation& a : m.animations) {
    SourceAnimation out;
    out.name = a.name.empty() ? "take" + std::to_string(model.animations.size()) : a.name;
    for (const tinygltf::AnimationChannel& c : a.channels) {
      if (c.target_path != "translation" && c.target_path != "rotation" && c.target_path != "scale") continue;
      const tinygltf::AnimationSampler& s = element(a.samplers, c.sampler, "sampler");
      if (s.interpolation == "CUBICSPLINE") fail("cubic-spline animation is not baked");
      Channel ch{c.target_node, c.target_path, s.interpolation == "STEP", readAccessor<float>(m, s.input, 1),
                 readAccessor<float>(m, s.output, c.target_path == "rotation" ? 4 : 3)};
      if (ch.times.empty() || ch.values.size() != ch.times.size() * (c.target_path == "rotation" ? 4 : 3))
        fail("an animation channel's times and values differ");
      out.channels.push_back(std::move(ch));
    }
    model.animations.push_back(std::move(out));
  }
  parentsFirst(model);
  uniqueImageNames(model);
  checkReferences(model);
  return model;
}

// The files a document on disk names by relative URIs are read from its own folder (the reader
// would also try the working folder); a URI with a scheme other than data: (which the reader
// decodes itself) names no file here and is refused.
struct FileReading {
  std::string prefix;    // the document's folder and a slash, or nothing for the working folder
  std::string refused;   // why a URI was not read
};

bool fileInFolder(const std::string& path, void* data) {
  FileReading& r = *static_cast<FileReading*>(data);
  if (path.compare(0, r.prefix.size(), r.prefix) != 0) return false;
  const std::string uri = path.substr(r.prefix.size());
  const size_t colon = uri.find(':');
  if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(uri[0])) &&
      uri.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == colon) {
    if (r.refused.empty()) r.refused = "the URI " + uri + " has the scheme " + uri.substr(0, colon) + ", not data: or a relative path";
    return false;
  }
  return tinygltf::FileExists(path, nullptr);
}

}  // namespace

Model readGltf(const fs::path& path) {
  tinygltf::Model m;
  tinygltf::TinyGLTF loader;
  ImageReading reading{platform::gpu::kMaxTextureSize, &m};
  loader.SetImageLoader(loadImage, &reading);
  {
    // A file that cannot be read is left to the reader, which says so.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    refuseUnreadExtensions(bytes.data(), bytes.size(), path.string());
  }
  const std::string folder = path.parent_path().string();
  FileReading files{folder.empty() ? "" : folder + "/", {}};
  tinygltf::FsCallbacks fs{&fileInFolder, &tinygltf::ExpandFilePath, &tinygltf::ReadWholeFile, &tinygltf::WriteWholeFile,
                           &files};
  loader.SetFsCallbacks(fs);
  std::string err, warn;
  const bool binary = path.extension() == ".glb";
  const bool ok = binary ? loader.LoadBinaryFromFile(&m, &err, &warn, path.string())
                         : loader.LoadASCIIFromFile(&m, &err, &warn, path.string());
  if (!files.refused.empty()) fail(path.string() + ": " + files.refused);
  if (!ok) fail(path.string() + ": " + err);
  return modelOf(m, path.string(), path.stem().string());
}

Model readGltf(const uint8_t* bytes, size_t size, uint32_t largest) {
  if (size > UINT_MAX) fail("a glTF file is larger than 4 GiB");
  tinygltf::Model m;
  tinygltf::TinyGLTF loader;
  ImageReading reading{largest, &m};
  loader.SetImageLoader(loadImage, &reading);
  tinygltf::FsCallbacks noFiles{};
  noFiles.FileExists = [](const std::string&, void*) { return false; };
  noFiles.ExpandFilePath = [](const std::string& path, void*) { return path; };
  noFiles.ReadWholeFile = [](std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    if (err) *err += "no file is read beside a glTF held in memory: " + path;
    return false;
  };
  noFiles.WriteWholeFile = [](std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; };
  loader.SetFsCallbacks(noFiles);
  refuseUnreadExtensions(bytes, size, "glTF");
  std::string err, warn;
  const bool ok = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0
                      ? loader.LoadBinaryFromMemory(&m, &err, &warn, bytes, unsigned(size))
                      : loader.LoadASCIIFromString(&m, &err, &warn, reinterpret_cast<const char*>(bytes), unsigned(size), "");
  if (!ok) fail("glTF: " + err);
  return modelOf(m, "glTF", "gltf");
}

// ---- OBJ: one node per shape, one draw block per material ----

Model readObj(const fs::path& path) {
  tinyobj::ObjReaderConfig config;
  config.triangulate = true;
  config.mtl_search_path = path.parent_path().string();
  tinyobj::ObjReader reader;
  if (!reader.ParseFromFile(path.string(), config)) fail(path.string() + ": " + reader.Error());
  const tinyobj::attrib_t& attrib = reader.GetAttrib();
  Model model;
  std::map<std::string, int> imageOf;
  for (const tinyobj::material_t& mat : reader.GetMaterials()) {
    SourceMaterial out;
    out.name = mat.name;
    out.baseColour = {mat.diffuse[0], mat.diffuse[1], mat.diffuse[2], mat.dissolve};
    out.roughness = mat.roughness;
    out.metallic = mat.metallic;
    out.emissiveColour = {mat.emission[0], mat.emission[1], mat.emission[2]};
    if (!mat.diffuse_texname.empty()) {
      // Many tools separate the folders of a texture's path with backslashes (".\maps\wood.jpg").
      std::string name = mat.diffuse_texname;
      std::replace(name.begin(), name.end(), '\\', '/');
      if (!imageOf.count(name)) {
        const std::vector<uint8_t> bytes = readFile(path.parent_path() / name);
        Image img;
        const std::string wrong = decodeImage(bytes.data(), bytes.size(), img);
        if (!wrong.empty()) fail(mat.diffuse_texname + ": " + wrong);
        imageOf[name] = int(model.images.size());
        model.images.push_back(std::move(img));
        model.imageNames.push_back(fs::path(name).stem().string());
      }
      out.image = imageOf[name];
    }
    model.materials.push_back(out);
  }
  bool onlyLinesOrPoints = false;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    if (shape.mesh.num_face_vertices.empty()) {
      // A shape of lines or points draws no triangle.
      onlyLinesOrPoints = onlyLinesOrPoints || !shape.lines.indices.empty() || !shape.points.indices.empty();
      continue;
    }
    SourceMesh mesh;
    mesh.name = shape.name;
    std::map<int, Primitive> byMaterial;
    for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
      Primitive& p = byMaterial[shape.mesh.material_ids.empty() ? -1 : shape.mesh.material_ids[f]];
      for (size_t k = 0; k < 3; ++k) {
        const tinyobj::index_t& ix = shape.mesh.indices[f * 3 + k];
        if (ix.vertex_index < 0 || size_t(ix.vertex_index) * 3 + 2 >= attrib.vertices.size()) fail("a face names a missing vertex");
        for (int c = 0; c < 3; ++c) p.pos.push_back(attrib.vertices[size_t(ix.vertex_index) * 3 + size_t(c)]);
        for (int c = 0; c < 3; ++c)
          p.nrm.push_back(ix.normal_index >= 0 && size_t(ix.normal_index) * 3 + 2 < attrib.normals.size()
                              ? attrib.normals[size_t(ix.normal_index) * 3 + size_t(c)]
                              : 0.0f);
        p.tan.insert(p.tan.end(), {0, 0, 0, 0});
        const bool uv = ix.texcoord_index >= 0 && size_t(ix.texcoord_index) * 2 + 1 < attrib.texcoords.size();
        p.uv.push_back(uv ? attrib.texcoords[size_t(ix.texcoord_index) * 2] : 0.0f);
        p.uv.push_back(uv ? 1.0f - attrib.texcoords[size_t(ix.texcoord_index) * 2 + 1] : 0.0f);   // OBJ's v points up
        p.indices.push_back(uint32_t(p.indices.size()));
      }
    }
    for (auto& [material, p] : byMaterial) {
      p.material = material;
      mesh.primitives.push_back(std::move(p));
    }
    SourceNode node;
    node.name = shape.name;
    node.mesh = int(model.meshes.size());
    model.meshes.push_back(std::move(mesh));
    model.nodes.push_back(node);
  }
  if (model.meshes.empty()) fail(onlyLinesOrPoints ? "only triangle primitives are baked" : path.string() + ": the file has no faces");
  uniqueImageNames(model);
  checkReferences(model);
  return model;
}

}  // namespace scenebake
