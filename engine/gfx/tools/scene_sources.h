// The scene baker's readers: a glTF 2.0 or OBJ source (with its PNG and JPEG images) as the model the
// ".scn" writer bakes. What a source holds that cannot be baked is thrown as a BakeError carrying the
// one line the baker prints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/gfx/tools/source_images.h"

namespace scenebake {

struct BakeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what);
std::vector<uint8_t> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const void* data, size_t size);

using Mat4 = std::array<float, 16>;   // row by row, row vectors (translation in 12-14)

struct Primitive {
  std::vector<float> pos, nrm, tan, uv;   // 3, 3, 4 and 2 a vertex
  std::vector<uint8_t> joints;            // 4 a vertex, skinned meshes only
  std::vector<float> weights;             // 4 a vertex
  std::vector<std::vector<float>> targets;   // per blend shape: position offsets, 3 a vertex
  std::vector<uint32_t> indices;
  bool wideIndices = false;               // the source kept 32-bit indices
  int material = -1;
};

struct SourceMesh {
  std::string name;
  std::vector<Primitive> primitives;
  std::vector<std::string> targetNames;
};

struct SourceNode {
  std::string name;
  int mesh = -1, skin = -1, camera = -1, light = -1;
  std::vector<int> children;
  double t[3] = {0, 0, 0}, r[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
};

// A material's base colour and the images it names, -1 for none: glTF's base colour, normal, metallic-roughness (metallic
// in blue, roughness in green), occlusion (red) and emissive textures; OBJ's diffuse map as base colour. OBJ's
// material also gives the roughness, metalness and emitted colour of MTL's PBR lines (Pr, Pm, Ke); a glTF's
// factors are not read (they stay 0).
struct SourceMaterial {
  std::string name;
  int image = -1;   // base colour
  int normal = -1, metallicRoughness = -1, occlusion = -1, emissive = -1;
  std::array<double, 4> baseColour{1, 1, 1, 1};   // glTF's base colour factor, OBJ's diffuse colour
  double roughness = 0, metallic = 0;
  std::array<double, 3> emissiveColour{0, 0, 0};
};

struct SourceSkin {
  std::vector<int> joints;
  std::vector<Mat4> inverseBind;
};

struct SourceCamera {
  double yfov = 0, aspect = 0, znear = 1, zfar = 4096;
};

struct SourceLight {
  std::string kind;   // the engine's tag name
  double color[3] = {1, 1, 1};
  double intensity = 1, range = 0, cone = 0;
};

struct Channel {
  int node;
  std::string path;   // "translation", "rotation", "scale"
  bool step;
  std::vector<float> times, values;
};

struct SourceAnimation {
  std::string name;
  std::vector<Channel> channels;
};

struct Model {
  std::vector<SourceNode> nodes;
  std::vector<SourceMesh> meshes;
  std::vector<SourceMaterial> materials;
  std::vector<std::string> imageNames;   // stem of the texture written for each image
  std::vector<Image> images;
  std::vector<SourceSkin> skins;
  std::vector<SourceCamera> cameras;
  std::vector<SourceLight> lights;
  std::vector<SourceAnimation> animations;
};

// A ".gltf" or ".glb" file, its buffers and images read beside it.
Model readGltf(const std::filesystem::path& path);
// A ".gltf" or ".glb" file's bytes (a binary one starts "glTF"), reading no other file: buffers and
// images must be held in it; images with a side past `largest` pixels are refused.
Model readGltf(const uint8_t* bytes, size_t size, uint32_t largest = platform::gpu::kMaxTextureSize);
// An OBJ file and its materials (one node per shape, one draw block per material).
Model readObj(const std::filesystem::path& path);

}  // namespace scenebake
