// qel_scenebake: the project's scene baker.
//
//   qel_scenebake --make-sources DIR        writes the procedural test sources (glTF 2.0, OBJ, PNG and
//                                           the side files), with the forms other tools write, and
//                                           the scene viewer's sky scene (sky_sources.h)
//   qel_scenebake [--dictionary] [--half] [--txb] IN.gltf|IN.glb|IN.obj OUT.scn
//                                           bakes a model into a ".scn" model file, each PNG or JPEG texture
//                                           it names into an uncompressed ".dds" (or ".txb") beside it
//                                           (with the ".dds.txb" or ".txb.dds" companion the other
//                                           build's name rule asks for), and each glTF animation into
//                                           "<OUT stem>_<name>.take"; the PBR material's slots take the
//                                           base colour, normal, occlusion, metallic and roughness
//                                           textures a glTF material names
//   qel_scenebake --make-bench-source DIR   writes the load benchmark's model (200 meshes, 500,000
//                                           vertices: grid200.gltf and grid200.bin)
//   qel_scenebake --custom-shader IN.spv OUT
//                                           wraps a pixel shader (SPIR-V the build compiled from HLSL)
//                                           into a custom shader file with its reflected metadata
//   qel_scenebake --geometry-cache [--lz4] [--small] [--grid N] [--frames N] OUT.cba
//                                           writes the waving grid (N x N vertices, 16 and 30 unless
//                                           given) as a geometry cache: LZ4 frames with --lz4, 36-byte
//                                           vertices with --small, else raw frames of 68-byte vertices
//   qel_scenebake --side-car OUT.zpk [--path P] [--start T] [--end T] [--loop 0|1] [--offset A[,B]]
//                                           writes a geometry cache's side-car pack (times in ticks)
//   qel_scenebake --timeline-pack IN.json OUT.zutimeline.zpk
//                                           writes a timeline piece's pack: the JSON object as its
//                                           root (arrays of numbers as float arrays)
//   qel_scenebake --cutscene-pack IN.json OUT.zucutscene.zpk
//                                           writes a cut-scene file the same way (its "CUTSCENE"
//                                           dictionary with "ACTOR" and "CUTINFO")
//   qel_scenebake --effect IN.json OUT.vfxb
//                                           writes a particle effect of the sprite particle kit: its
//                                           description OUT.vfxb and its texture file beside it
//                                           (OUT's stem + ".desktop.vfxt"); effect_bake.h has the JSON
//   qel_scenebake --projector-pattern OUT.dds|OUT.txb
//                                           writes the image a projective spot light casts in the
//                                           tests (projectorPattern), with its companion
//   qel_scenebake --lens-images DIR        writes the tests' workspace lens images (lens_images.h):
//                                           DIR/bokehshapes/bokehshape00.dds and
//                                           DIR/lensdirt/lensdirt00.dds, each with its companion
//   qel_scenebake --evening-sky DIR        writes the scene viewer's evening sky (sky_sources.h) as an
//                                           image-based light set: DIR/envmaps/envmaps.conf naming
//                                           "evening", its evening.zuibl and its radiance and
//                                           irradiance cube maps (".txb", RGBA16F)
//   qel_scenebake --builtin-cubemaps OUT.cpp
//                                           writes the source of the light manager's built-in cube
//                                           maps (cubemap_images.h): their DDS images in both forms,
//                                           registered at start; an unchanged file is left as it is
//
// Meshes and generic parameters are written as blobs unless --dictionary asks for the keyed forms;
// --half writes the half-precision vertex formats (2, and 3 for skinned meshes) in place of 0 and 1.
// Sources are read by scene_sources.h (glTF with tinygltf, OBJ with tinyobjloader, images with libpng
// and libjpeg). What a glTF cannot say (pivots, joint orient, rotation orders, segment-scale
// compensation, LOD levels, joint groups, the engine's other light kinds, generic parameters,
// element IDs and extra data) comes from the side file IN's stem + ".bake.json" when it exists. A
// source that cannot be baked stops the baker with one line saying why (exit status 1).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "engine/gfx/tools/byte_array_source.h"
#include "engine/gfx/tools/cubemap_images.h"
#include "engine/gfx/tools/effect_bake.h"
#include "engine/gfx/tools/geometrycache_writer.h"
#include "engine/gfx/tools/lens_images.h"
#include "engine/gfx/tools/mip_chain.h"
#include "engine/gfx/tools/scene_sources.h"
#include "engine/gfx/tools/shader_reflection.h"
#include "engine/gfx/tools/sky_sources.h"
#include "engine/gfx/tools/take_writer.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/moviematerial.h"
#include "zu/gfx/coloronlymaterial.h"
#include "zu/gfx/pbrmaterial.h"
#include "zu/gfx/refractionmaterial.h"
#include "zu/gfx/scenefile.h"
#include "zu/gfx/texturesave.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using namespace scenebake;
using zu::gfx::scene::zuMaterialBase;

void writeText(const fs::path& path, const std::string& text) { writeFile(path, text.data(), text.size()); }

// How a texture file is written: a model's texture with its mip chain, in sRGB when it holds colours
// (a base colour or detail image) and linear when it holds data (normals, occlusion, metalness,
// roughness); the lens images and the projector pattern as one linear level.
struct TextureForm {
  bool srgb = false;
  bool mips = false;
};

// One RGBA8 texture file: an uncompressed DDS through the engine's DDS writer, or a ".txb" through
// its texture-pack writer, each naming its format (sRGB or not) itself.
void writeTextureFile(const fs::path& path, const Image& img, bool txb, TextureForm form) {
  const std::vector<std::vector<uint8_t>> levels = form.mips ? mipChain(img, form.srgb)
                                                             : std::vector<std::vector<uint8_t>>{img.rgba};
  std::vector<uint8_t> out;
  if (txb) {
    out = zuEncodeTxbImage(form.srgb ? "R8G8B8A8_SRGB" : "R8G8B8A8_UNORM", img.width, img.height, levels);
  } else if (!zuEncodeDDSLevels(out, form.srgb ? zvkFormat::R8G8B8A8_SRGB : zvkFormat::R8G8B8A8_UNORM, img.width,
                                img.height, levels)) {
    fail("cannot encode " + path.string());
  }
  writeFile(path, out.data(), out.size());
}

// A texture beside the model under `name` ("<stem>.txb" or "<stem>.dds"), with the companion each
// build's name rule makes of that name: the game's build reads a model texture "<name>.dds" unless the
// name ends in ".dds", the engine's build "<name>.txb" unless it ends in ".txb".
void writeTexture(const fs::path& dir, const std::string& name, const Image& img, bool txb, TextureForm form = {}) {
  writeTextureFile(dir / name, img, txb, form);
  writeTextureFile(dir / (name + (txb ? ".dds" : ".txb")), img, !txb, form);
}

// The images a material shows as colours (its base colour, a colour-only detail image) and those it
// reads as data (its normal and occlusion maps; the metallic-roughness image is split below).
struct ImageUses {
  std::vector<bool> colour, data;
};

int imageNamed(const Model& model, const json& settings, const char* key) {
  if (!settings.contains(key)) return -1;
  const std::string name = settings[key].get<std::string>();
  for (size_t i = 0; i < model.imageNames.size(); ++i)
    if (model.imageNames[i] == name) return int(i);
  fail("the side file names an image the model lacks: " + name);
}

ImageUses imageUses(const Model& model, const json& sideMaterials) {
  ImageUses uses{std::vector<bool>(model.images.size()), std::vector<bool>(model.images.size())};
  const auto mark = [&model](std::vector<bool>& in, int image) {
    if (image >= 0 && size_t(image) < model.images.size()) in[size_t(image)] = true;
  };
  for (const SourceMaterial& material : model.materials) {
    const json settings = sideMaterials.value(material.name, json::object());
    const std::string shader = settings.value("shader", "");
    if (shader == "movie") continue;
    mark(uses.colour, material.image);
    if (shader == "colorOnly") {
      mark(uses.colour, imageNamed(model, settings, "detail"));
      continue;
    }
    mark(uses.data, material.normal);
    if (shader.empty()) mark(uses.data, material.occlusion);
  }
  return uses;
}

// The textures of a bake: each source image under its own name (in sRGB when a material shows it as
// a colour), then for each image a material uses as metallic-roughness, its metallic (blue) and
// roughness (green) channels as images of their own, since the PBR material reads each from the red
// channel of a texture in its own slot, then a linear copy ("<stem>_linear") of each image that is
// both a colour and data.
struct BakedTextures {
  std::vector<std::string> stems;
  std::vector<bool> srgb;              // by texture id
  std::vector<Image> derived;          // the split images and the linear copies, after the source ones
  std::map<int, int> metallicOf, roughnessOf, linearOf;   // source image -> texture id

  BakedTextures(const Model& model, const json& sideMaterials) : stems(model.imageNames) {
    const ImageUses uses = imageUses(model, sideMaterials);
    srgb = uses.colour;
    for (const SourceMaterial& material : model.materials) {
      const int source = material.metallicRoughness;
      if (source < 0 || metallicOf.count(source)) continue;
      for (const auto& [channel, suffix, ids] :
           {std::tuple{2, "_metallic", &metallicOf}, std::tuple{1, "_roughness", &roughnessOf}}) {
        const Image& from = model.images[size_t(source)];
        Image split;
        split.width = from.width;
        split.height = from.height;
        for (size_t i = 0; i < from.rgba.size(); i += 4) {
          const uint8_t v = from.rgba[i + size_t(channel)];
          split.rgba.insert(split.rgba.end(), {v, v, v, 255});
        }
        (*ids)[source] = int(stems.size());
        stems.push_back(model.imageNames[size_t(source)] + suffix);
        srgb.push_back(false);
        derived.push_back(std::move(split));
      }
    }
    for (size_t i = 0; i < model.images.size(); ++i) {
      if (!uses.colour[i] || !uses.data[i]) continue;
      linearOf[int(i)] = int(stems.size());
      stems.push_back(model.imageNames[i] + "_linear");
      srgb.push_back(false);
      derived.push_back(model.images[i]);
    }
  }
  const Image& image(const Model& model, size_t id) const {
    return id < model.images.size() ? model.images[id] : derived[id - model.images.size()];
  }
  // The texture a data slot takes for a source image: its linear copy when it has one.
  int data(int image) const {
    const auto found = linearOf.find(image);
    return found == linearOf.end() ? image : found->second;
  }
};

// The source's base colour as four 8-bit channels, red in the lowest byte (a component that is not a
// number counts as 1).
uint32_t packedColour(const SourceMaterial& source) {
  uint32_t colour = 0;
  for (int k = 0; k < 4; ++k) {
    const double c = source.baseColour[size_t(k)];
    colour |= uint32_t(std::lround((std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 1.0) * 255.0)) << (8 * k);
  }
  return colour;
}

void putRecordU32(std::vector<uint8_t>& record, size_t at, uint32_t v) { std::memcpy(record.data() + at, &v, 4); }
void putRecordF32(std::vector<uint8_t>& record, size_t at, float v) { std::memcpy(record.data() + at, &v, 4); }

// The texture ids of a record's slots (each enabled in the mask) and the mask at its offset.
struct RecordTextures {
  std::vector<uint8_t>& record;
  uint32_t mask = 0;
  void assign(int slot, int texture) {
    if (texture < 0) return;
    putRecordU32(record, zuMaterialBase::kTextureIds + 4 * size_t(slot), uint32_t(texture));
    mask |= 1u << slot;
  }
};

// A side file's "materials" entry gives what a glTF or MTL material cannot say: "shader" ("refraction",
// "colorOnly" or "movie" with the movie file's name in "movie"; else the PBR material), "blendMode" (the record's code: 0 dithered, 1 blended, 2 and 3
// additive, 4 opaque, the default), "alphaTest" (the threshold; the test is on), for the PBR material
// "emissiveIntensity" (the emitted colour's intensity, 1 unless given), for the
// colour-only material "detail" (an image's name: the albedo detail texture), "depthFade" ([start,
// power]) and "addBlendScale", for the refraction material "refractionRatio" and "roughness".
void applyCommonSettings(std::vector<uint8_t>& record, const json& settings) {
  record[zuMaterialBase::kAlphaBlendType] = uint8_t(settings.value("blendMode", 4));
  if (settings.contains("alphaTest")) {
    record[zuMaterialBase::kAlphaTest] = 1;
    putRecordF32(record, zuMaterialBase::kAlphaTestThreshold, settings["alphaTest"].get<float>());
  }
}

// A refraction material record: the base colour and normal map, unit texture-coordinate scales, the
// emissive intensity and scale at 1, every post-effect bit, a tessellation factor of 1 and the side
// file's ratio and roughness.
std::vector<uint8_t> refractionRecord(int32_t id, const SourceMaterial& source, const BakedTextures& baked,
                                      const json& settings) {
  namespace rf = zu::gfx::scene::zuRefractionElement;
  std::vector<uint8_t> record = zuMaterialElement::record(id, 3);
  putRecordU32(record, zuMaterialBase::kAlbedoColor, packedColour(source));
  const float ones[4] = {1, 1, 1, 1};
  std::memcpy(record.data() + rf::kUVScale01, ones, 16);
  std::memcpy(record.data() + rf::kUVScale23, ones, 16);
  for (const size_t at : {rf::kEmissiveScale, rf::kEmissiveColorIntensity, rf::kTessellationFactor})
    putRecordF32(record, at, 1.0f);
  putRecordU32(record, rf::kCulling, 0xFFFFFFFEu);
  putRecordF32(record, rf::kRefractionRatio, settings.value("refractionRatio", 0.0f));
  putRecordF32(record, rf::kRoughness, settings.value("roughness", 0.0f));
  RecordTextures textures{record};
  textures.assign(zuMaterialBase::ALBEDO, source.image);
  textures.assign(zuMaterialBase::NORMAL, baked.data(source.normal));
  putRecordU32(record, rf::kTextureEnableMask, textures.mask);
  applyCommonSettings(record, settings);
  return record;
}

// A movie material record: the base colour, opaque, the emissive intensity and scale at 1, every
// post-effect bit, and the movie's texture (a movie file's name the baker lists with the textures;
// the engine's player, not the texture loader, opens it).
std::vector<uint8_t> movieRecord(int32_t id, const SourceMaterial& source, int32_t movieTexture) {
  namespace mv = zu::gfx::scene::zuMovieElement;
  std::vector<uint8_t> record = zuMaterialElement::record(id, 4);
  putRecordU32(record, zuMaterialBase::kAlbedoColor, packedColour(source));
  record[zuMaterialBase::kAlphaBlendType] = 4;
  putRecordU32(record, mv::kDepthFadeAndCulling, 0xFFFFFFFEu);
  for (const size_t at : {mv::kEmissiveColorIntensity, mv::kEmissiveScale}) putRecordF32(record, at, 1.0f);
  putRecordU32(record, zuMaterialBase::kTextureIds, uint32_t(movieTexture));
  return record;
}

// A PBR material record: the source's base colour, roughness, metalness and emitted colour, texture
// coordinates as they stand (scale 1 on every channel), the material's own scales and every
// post-effect, and the slots of the textures the source names, each enabled in the mask. A colour-only record shares the layout, with its shader
// type, the albedo and detail textures only, and the side file's depth fade and add-blend scale.
std::vector<uint8_t> materialRecord(int32_t id, const SourceMaterial& source, const BakedTextures& textures,
                                    const Model& model, const json& settings) {
  const std::string shader = settings.value("shader", "");
  if (shader == "refraction") return refractionRecord(id, source, textures, settings);
  const bool colorOnly = shader == "colorOnly";
  if (!colorOnly && !shader.empty()) fail("material " + source.name + ": no shader \"" + shader + "\"");
  using Slot = zu::gfx::scene::zuMaterialBase;
  std::vector<uint8_t> record = zuMaterialElement::record(id, colorOnly ? 5 : 1);
  putRecordU32(record, Slot::kAlbedoColor, packedColour(source));
  namespace pbr = zu::gfx::scene::zuPBRElement;
  const float ones[4] = {1, 1, 1, 1};
  std::memcpy(record.data() + pbr::kUVScale01, ones, 16);
  std::memcpy(record.data() + pbr::kUVScale23, ones, 16);
  // The lit colour, emissive intensity, add-blend and bloom at their own scale (1), no depth fade and
  // every post-effect bit of the culling mask (held above the depth-fade bit), as a material made
  // without a record has them.
  for (const size_t at : {pbr::kEmissiveScale, pbr::kEmissiveColorIntensity, pbr::kAddBlendScale, pbr::kBloomScale})
    std::memcpy(record.data() + at, ones, 4);
  uint32_t fadeAndCulling = 0xFFFFFFFEu;
  RecordTextures slots{record};
  if (colorOnly) {
    slots.assign(Slot::ALBEDO, source.image);
    slots.assign(Slot::ALBEDO_DETAIL, imageNamed(model, settings, "detail"));
    if (settings.contains("depthFade")) {
      fadeAndCulling |= 1u;
      putRecordF32(record, pbr::kDepthFadeStart, settings["depthFade"][0].get<float>());
      putRecordF32(record, pbr::kDepthFadePower, settings["depthFade"][1].get<float>());
    }
    putRecordF32(record, pbr::kAddBlendScale, settings.value("addBlendScale", 1.0f));
  } else {
    const auto split = [&source](const std::map<int, int>& ids) {
      const auto found = ids.find(source.metallicRoughness);
      return found == ids.end() ? -1 : found->second;
    };
    slots.assign(Slot::ALBEDO, source.image);
    slots.assign(Slot::NORMAL, textures.data(source.normal));
    slots.assign(Slot::AMBIENT_OCCLUSION, textures.data(source.occlusion));
    slots.assign(Slot::METALLIC, split(textures.metallicOf));
    slots.assign(Slot::ROUGHNESS, split(textures.roughnessOf));
    putRecordF32(record, pbr::kRoughness, float(source.roughness));
    putRecordF32(record, pbr::kMetallic, float(source.metallic));
    for (size_t k = 0; k < 3; ++k) putRecordF32(record, pbr::kEmissiveColor + 4 * k, float(source.emissiveColour[k]));
    putRecordF32(record, pbr::kEmissiveColorIntensity, settings.value("emissiveIntensity", 1.0f));
  }
  putRecordU32(record, pbr::kDepthFadeAndCulling, fadeAndCulling);
  putRecordU32(record, pbr::kTextureEnableMask, slots.mask);
  if (source.emissive >= 0)
    std::fprintf(stderr, "qel_scenebake: material %s: the PBR material has no slot for an emissive texture; it is left out\n",
                 source.name.c_str());
  applyCommonSettings(record, settings);
  return record;
}

// ---- small maths ----

Mat4 inverse(const Mat4& m) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1 : 0);
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (std::fabs(a[pivot][c]) < 1e-12) fail("a bind pose is singular");
    std::swap(a[c], a[pivot]);
    const double d = a[c][c];
    for (double& v : a[c]) v /= d;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        const double f = a[r][c];
        for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
      }
  }
  Mat4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = float(a[r][c + 4]);
  return out;
}

// A unit quaternion (x, y, z, w) as the angles about X, Y and Z of the engine's default order.
std::array<double, 3> eulerXYZ(const double q[4]) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  return {std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y)), std::asin(std::clamp(2 * (w * y - z * x), -1.0, 1.0)),
          std::atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z))};
}

using scenebake::toHalf;

// ---- pack helpers ----

void floats(zuPackWriter& w, const char* key, const float* v, uint32_t n) {
  w.writeKey(zuKey(key));
  w.writeFloatArray(v, n, zuPackPrecision::FLOAT32);
}

// A JSON value as a pack value: objects as dictionaries, arrays of numbers as float arrays, other
// arrays as lists.
void writeJson(zuPackWriter& w, const json& v) {
  if (v.is_object()) {
    zuPackWriter::DictScope d(w);
    for (const auto& [k, item] : v.items()) {
      w.writeKey(zuKey(k.c_str()));
      writeJson(w, item);
    }
  } else if (v.is_array()) {
    const bool numbers = !v.empty() && std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_number(); });
    if (numbers) {
      std::vector<float> f;
      for (const json& e : v) f.push_back(e.get<float>());
      w.writeFloatArray(f.data(), uint32_t(f.size()), zuPackPrecision::FLOAT32);
    } else {
      zuPackWriter::ListScope l(w);
      for (const json& e : v) writeJson(w, e);
    }
  } else if (v.is_boolean()) {
    w.writeBool(v.get<bool>());
  } else if (v.is_number_unsigned()) {
    w.writeUInt(v.get<uint64_t>());
  } else if (v.is_number_integer()) {
    w.writeInt(v.get<int64_t>());
  } else if (v.is_number()) {
    w.writeFloat(v.get<float>(), zuPackPrecision::FLOAT32);
  } else if (v.is_string()) {
    w.writeString(v.get<std::string>().c_str());
  } else {
    w.writeNull();
  }
}

// A key of the extra data: "0x" and eight hex digits stands for a key known by its CRC-32 alone
// (stored so, without a text); any other text is the key's text.
zuKey extraDataKey(const std::string& text) {
  if (text.size() == 10 && text.compare(0, 2, "0x") == 0 &&
      text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos)
    return zuKey::fromHash(uint32_t(std::stoul(text.substr(2), nullptr, 16)));
  return zuKey(text.c_str());
}

// A value of the extra data: as writeJson, except that dictionary keys take extraDataKey's form and
// a one-key object whose key starts with '!' is its value tagged with the rest of the key
// ({"!Obstacle": {...}} is the dictionary tagged "Obstacle").
void writeExtraData(zuPackWriter& w, const json& v) {
  if (!v.is_object()) {
    if (!v.is_array() || std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_number(); }))
      return writeJson(w, v);
    zuPackWriter::ListScope l(w);
    for (const json& e : v) writeExtraData(w, e);
    return;
  }
  if (v.size() == 1 && v.begin().key().size() > 1 && v.begin().key()[0] == '!') {
    w.setTag(zuKey(v.begin().key().c_str() + 1));
    return writeExtraData(w, v.begin().value());
  }
  zuPackWriter::DictScope d(w);
  for (const auto& [k, item] : v.items()) {
    w.writeKey(extraDataKey(k));
    writeExtraData(w, item);
  }
}

// ---- the ".scn" writer ----

struct Options {
  bool dictionary = false, half = false, txb = false;
};

struct BakedMesh {
  zuMeshHeader header{};
  std::vector<zuDrawBlock> blocks;
};

// The vertex bytes of one primitive in the given format.
void appendVertices(std::vector<uint8_t>& out, const Primitive& p, const std::vector<float>* offsets, int format) {
  const size_t count = p.pos.size() / 3;
  const auto put = [&out](const void* data, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
  };
  for (size_t i = 0; i < count; ++i) {
    float pos[3] = {p.pos[i * 3], p.pos[i * 3 + 1], p.pos[i * 3 + 2]};
    if (offsets)
      for (int k = 0; k < 3; ++k) pos[k] += (*offsets)[i * 3 + size_t(k)];
    put(pos, 12);
    if (format == 0 || format == 1) {
      put(&p.nrm[i * 3], 12);
      put(&p.tan[i * 4], 16);
      put(&p.uv[i * 2], 8);
    } else {
      uint16_t h[8];
      for (int k = 0; k < 3; ++k) h[k] = toHalf(p.nrm[i * 3 + size_t(k)]);
      h[3] = 0;
      for (int k = 0; k < 4; ++k) h[4 + k] = toHalf(p.tan[i * 4 + size_t(k)]);
      put(h, 16);
      put(&p.uv[i * 2], 8);
    }
    if (format == 1 || format == 3) {
      const uint8_t none[4] = {0, 0, 0, 0};
      const float noWeights[4] = {1, 0, 0, 0};
      const bool skinned = !p.joints.empty();
      put(skinned ? &p.joints[i * 4] : none, 4);
      const float* w = skinned ? &p.weights[i * 4] : noWeights;
      if (format == 1) {
        put(w, 8);   // the first two weights; the shader takes the rest from their sum
      } else {
        const uint16_t h[4] = {toHalf(w[0]), toHalf(w[1]), toHalf(w[2]), toHalf(w[3])};
        put(h, 8);
      }
    }
  }
}

void bake(const fs::path& input, const fs::path& output, const Options& opt) {
  const std::string ext = input.extension().string();
  const Model model = ext == ".obj" ? readObj(input) : readGltf(input);
  fs::path sidePath = input;
  sidePath.replace_extension(".bake.json");
  json side = json::object();
  if (fs::exists(sidePath)) {
    const std::vector<uint8_t> bytes = readFile(sidePath);
    side = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (side.is_discarded() || !side.is_object()) fail(sidePath.string() + " is not a JSON object");
  }
  const json sideNodes = side.value("nodes", json::object());
  const json sideMaterials = side.value("materials", json::object());
  const fs::path outDir = output.parent_path().empty() ? fs::path(".") : output.parent_path();

  const auto nodeByName = [&model](const std::string& name) -> uint32_t {
    for (size_t n = 0; n < model.nodes.size(); ++n)
      if (model.nodes[n].name == name) return uint32_t(n + 1);   // uids are positions + 1
    fail("the side file names a node the model lacks: " + name);
  };

  // Textures: every image (and every split metallic-roughness image) becomes "<stem>.dds" (or
  // ".txb") beside the output, with its companion.
  const BakedTextures baked(model, sideMaterials);
  std::vector<std::string> textureNames, textureStems = baked.stems;
  for (size_t i = 0; i < baked.stems.size(); ++i) {
    const std::string name = baked.stems[i] + (opt.txb ? ".txb" : ".dds");
    writeTexture(outDir, name, baked.image(model, i), opt.txb, TextureForm{baked.srgb[i], true});
    textureNames.push_back(name);
  }
  // The movie materials' files follow, listed as they are named: nothing is written for them.
  std::map<size_t, int32_t> movieTextureOf;
  for (size_t m = 0; m < model.materials.size(); ++m) {
    const json settings = sideMaterials.value(model.materials[m].name, json::object());
    if (settings.value("shader", "") != "movie") continue;
    const std::string movie = settings.value("movie", "");
    if (movie.empty()) fail("material " + model.materials[m].name + ": a movie material names no \"movie\"");
    movieTextureOf[m] = int32_t(textureNames.size());
    textureNames.push_back(movie);
    textureStems.push_back(fs::path(movie).stem().string());
  }

  // Geometry: the vertices and indices of each source mesh, shared by every node that uses it (such
  // meshes are instances of one geometry); one mesh per node, a draw block per primitive.
  struct Streams {
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;
    int format = 0;
    uint32_t blendShapes = 0;
    std::vector<uint32_t> indices;
    bool wide = false;
    std::vector<zuDrawBlock> blocks;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  };
  std::vector<Streams> streams(model.meshes.size());
  std::vector<int> users(model.meshes.size(), 0);
  for (const SourceNode& node : model.nodes)
    if (node.mesh >= 0) ++users.at(size_t(node.mesh));
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const SourceMesh& mesh = model.meshes[m];
    Streams& s = streams[m];
    bool skinned = false;
    for (const SourceNode& node : model.nodes)
      if (node.mesh == int(m) && node.skin >= 0) skinned = true;
    s.format = (opt.half ? 2 : 0) + (skinned ? 1 : 0);
    s.blendShapes = uint32_t(mesh.primitives.empty() ? 0 : mesh.primitives[0].targets.size());
    for (const Primitive& p : mesh.primitives)
      if (p.targets.size() != s.blendShapes) fail("the primitives of mesh " + mesh.name + " have different morph targets");
    if (s.blendShapes > 255) fail("mesh " + mesh.name + " has more than 255 morph targets");
    for (const Primitive& p : mesh.primitives) {
      const uint32_t base = s.vertexCount;
      s.blocks.push_back({p.material < 0 ? 0xFFFFFFFFu : uint32_t(p.material), 0, uint32_t(p.indices.size()),
                          uint32_t(s.indices.size())});
      for (uint32_t i : p.indices) s.indices.push_back(base + i);
      s.wide = s.wide || p.wideIndices;
      appendVertices(s.vertices, p, nullptr, s.format);
      s.vertexCount += uint32_t(p.pos.size() / 3);
      for (size_t i = 0; i < p.pos.size(); ++i) {
        s.lo[i % 3] = std::min(s.lo[i % 3], p.pos[i]);
        s.hi[i % 3] = std::max(s.hi[i % 3], p.pos[i]);
      }
    }
    // A stream with blend shapes holds whole vertices: the base, then each shape's in turn.
    for (uint32_t t = 0; t < s.blendShapes; ++t)
      for (const Primitive& p : mesh.primitives) appendVertices(s.vertices, p, &p.targets[t], s.format);
    for (uint32_t i : s.indices) s.wide = s.wide || i > 0xFFFF;
    if (s.vertexCount == 0) fail("mesh " + mesh.name + " has no vertices");
  }

  // Streams: the geometries of one vertex format share a vertex and an index stream while the stream
  // keeps to 65,536 vertices (so its indices stay 16-bit; a source's 32-bit indices stay 32-bit), as
  // a file holds at most 127 vertex streams; a geometry with blend shapes has streams of its own.
  struct Packed {
    Streams* first;   // format, blend shapes and width of the stream
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices;
    uint32_t vertexCount = 0;
    bool open = true;   // more geometries may join
  };
  std::vector<Packed> packs;
  std::vector<size_t> packOf(streams.size());
  std::vector<uint32_t> indexBaseOf(streams.size());
  for (size_t m = 0; m < streams.size(); ++m) {
    Streams& s = streams[m];
    size_t k = 0;
    while (k < packs.size() && !(packs[k].open && !s.blendShapes && packs[k].first->format == s.format &&
                                 packs[k].first->wide == s.wide &&
                                 (s.wide || packs[k].vertexCount + s.vertexCount <= 0x10000)))
      ++k;
    if (k == packs.size()) packs.push_back({&s, {}, {}, 0, s.blendShapes == 0});
    Packed& pack = packs[k];
    packOf[m] = k;
    indexBaseOf[m] = uint32_t(pack.indices.size());
    for (uint32_t i : s.indices) pack.indices.push_back(pack.vertexCount + i);
    pack.vertices.insert(pack.vertices.end(), s.vertices.begin(), s.vertices.end());
    pack.vertexCount += s.vertexCount;
  }

  std::vector<BakedMesh> meshes;
  std::vector<uint32_t> meshOfNode(model.nodes.size(), 0xFFFFFFFF);
  for (size_t n = 0; n < model.nodes.size(); ++n) {
    const SourceNode& node = model.nodes[n];
    if (node.mesh < 0) continue;
    const Streams& s = streams[size_t(node.mesh)];
    BakedMesh mesh;
    zuMeshHeader& h = mesh.header;
    if (users[size_t(node.mesh)] > 1) {
      const char tag[] = "instance";
      std::memcpy(h.instanceID, tag, 8);
      const uint32_t m = uint32_t(node.mesh) + 1;
      std::memcpy(h.instanceID + 8, &m, 4);
    }
    h.nodeIndex = uint16_t(n);
    h.skeletonIndex = node.skin >= 0 ? uint16_t(node.skin) : 0xFFFF;
    float radius = 0;
    for (int k = 0; k < 3; ++k) {
      h.aabbMin[k] = s.lo[k];
      h.aabbMax[k] = s.hi[k];
      radius += (s.hi[k] - s.lo[k]) * (s.hi[k] - s.lo[k]);
    }
    h.boundingRadius = 0.5f * std::sqrt(radius);
    for (int k = 0; k < 4; ++k) h.boundingOffset[k * 5] = 1.0f;
    for (int k = 0; k < 3; ++k) h.boundingOffset[12 + k] = 0.5f * (s.lo[k] + s.hi[k]);
    h.vStreamIndex = int8_t(packOf[size_t(node.mesh)]);
    h.vertexFormat = uint8_t(s.format);
    h.blendShapeCount = uint8_t(s.blendShapes);
    h.vertexCount = s.vertexCount;
    h.flags = 7;   // no billboard
    const int lod = sideNodes.value(node.name, json::object()).value("lod", -1);
    h.lod = lod >= 0 && lod < 16 ? uint8_t(lod) : 255;
    // A geometry cache the mesh plays, named relative to the model's folder.
    const std::string cache = sideNodes.value(node.name, json::object()).value("geometryCache", "");
    if (cache.size() >= sizeof h.geometryCacheFile) fail("node " + node.name + ": the geometry cache's name is too long");
    std::memcpy(h.geometryCacheFile, cache.c_str(), cache.size());
    for (zuDrawBlock b : s.blocks) {
      b.iStreamIndex = int32_t(packOf[size_t(node.mesh)]);
      b.indexOffset += indexBaseOf[size_t(node.mesh)];
      mesh.blocks.push_back(b);
    }
    if (mesh.blocks.size() > 255) fail("a mesh has more than 255 draw blocks");
    h.drawBlockCount = uint8_t(mesh.blocks.size());
    meshOfNode[n] = uint32_t(meshes.size());
    meshes.push_back(std::move(mesh));
  }
  if (packs.size() > 127) fail("the model needs more than 127 vertex streams");

  zuPackWriterInline<65536, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    w.setTag(zuKey("Scene"));
    zuPackWriter::DictScope root(w);
    w.writeKey(zuKey("version"));
    w.writeInt(zuScene::kVersion);
    if (side.contains("rootJoint")) {
      w.writeKey(zuKey("rootJoint"));
      w.writeString(side["rootJoint"].get<std::string>().c_str());
    }
    if (side.contains("jointGroups")) {
      w.writeKey(zuKey("jointGroups"));
      writeJson(w, side["jointGroups"]);
    }

    w.writeKey(zuKey("nodes"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t n = 0; n < model.nodes.size(); ++n) {
        const SourceNode& node = model.nodes[n];
        w.setTag(zuKey("Node"));
        zuPackWriter::DictScope d(w);
        json keys = json::object();
        if (!node.name.empty()) keys["name"] = node.name;
        keys["nodeIndex"] = n;
        keys["uid"] = n + 1;
        uint32_t parent = 0;
        for (size_t p = 0; p < model.nodes.size(); ++p)
          for (int c : model.nodes[p].children)
            if (c == int(n)) parent = uint32_t(p + 1);
        keys["parentUid"] = parent;
        keys["localScaling"] = {node.s[0], node.s[1], node.s[2]};
        keys["localTranslation"] = {node.t[0], node.t[1], node.t[2]};
        const std::array<double, 3> euler = eulerXYZ(node.r);
        keys["localRotation"] = {euler[0], euler[1], euler[2]};
        keys["visibility"] = true;
        // The side file's keys are the node's own: they add to these or replace them.
        const json own = sideNodes.value(node.name, json::object());
        for (const auto& [k, v] : own.items())
          if (k != "lod") keys[k] = v;
        for (const auto& [k, v] : keys.items()) {
          w.writeKey(zuKey(k.c_str()));
          writeJson(w, v);
        }
        if (!node.children.empty()) {
          w.writeKey(zuKey("children"));
          zuPackWriter::ListScope children(w);
          for (int c : node.children) w.writeInt(c + 1);
        }
      }
    }

    w.writeKey(zuKey("materials"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t m = 0; m < model.materials.size(); ++m) {
        const auto movie = movieTextureOf.find(m);
        std::vector<uint8_t> record =
            movie != movieTextureOf.end()
                ? movieRecord(int32_t(m), model.materials[m], movie->second)
                : materialRecord(int32_t(m), model.materials[m], baked, model,
                                 sideMaterials.value(model.materials[m].name, json::object()));
        // The record opens with the material's name, zero-terminated in its first 256 bytes.
        const std::string& name = model.materials[m].name;
        if (name.size() > 255) fail("material " + name + ": a name is longer than 255 bytes");
        std::memcpy(record.data(), name.data(), name.size());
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
        w.writeString(textureStems[t].c_str());
      }
    }

    w.writeKey(zuKey("vertices"));
    {
      zuPackWriter::ListScope list(w);
      for (const Packed& p : packs) {
        const Streams& s = *p.first;
        w.setTag(zuKey("VertexBuffer"));
        zuPackWriter::DictScope d(w);
        w.writeKey(zuKey("format"));
        w.writeInt(s.blendShapes ? s.format : int(zuScene::VertexFormat::MIXED));
        w.writeKey(zuKey("stride"));
        w.writeUInt(zuScene::vertexStride(s.format));
        w.writeKey(zuKey("blendShapeCount"));
        w.writeInt(s.blendShapes);
        w.writeKey(zuKey("data"));
        w.writeBlob(p.vertices.data(), uint32_t(p.vertices.size()));
      }
    }

    w.writeKey(zuKey("indices"));
    {
      zuPackWriter::ListScope list(w);
      for (const Packed& p : packs) w.writeUIntArray(p.indices.data(), uint32_t(p.indices.size()), p.first->wide ? 4 : 2);
    }

    w.writeKey(zuKey("skeletons"));
    {
      zuPackWriter::ListScope list(w);
      for (const SourceSkin& skin : model.skins) {
        zuPackWriter::DictScope d(w);
        std::vector<int64_t> uids;
        std::vector<float> poses;
        for (size_t j = 0; j < skin.joints.size(); ++j) {
          uids.push_back(skin.joints[j] + 1);
          const Mat4 pose = inverse(skin.inverseBind[j]);
          poses.insert(poses.end(), pose.begin(), pose.end());
        }
        w.writeKey(zuKey("nodes"));
        w.writeIntArray(uids.data(), uint32_t(uids.size()));
        w.writeKey(zuKey("bindPose"));
        w.writeBlob(poses.data(), uint32_t(poses.size() * 4));
      }
    }

    w.writeKey(zuKey("meshes"));
    {
      zuPackWriter::ListScope list(w);
      for (const BakedMesh& mesh : meshes) {
        const zuMeshHeader& h = mesh.header;
        if (!opt.dictionary) {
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
        if (h.lod != 255) {
          w.writeKey(zuKey("lod"));
          w.writeInt(h.lod);
        }
        floats(w, "boundingOffset", h.boundingOffset, 16);
        w.writeKey(zuKey("aabb"));
        {
          zuPackWriter::DictScope aabb(w);
          floats(w, "min", h.aabbMin, 3);
          floats(w, "max", h.aabbMax, 3);
        }
        w.writeKey(zuKey("vStreamIndex"));
        w.writeInt(h.vStreamIndex);
        w.writeKey(zuKey("vertexFormat"));
        w.writeInt(h.vertexFormat);
        w.writeKey(zuKey("blendShapeCount"));
        w.writeUInt(h.blendShapeCount);
        w.writeKey(zuKey("vertexCount"));
        w.writeUInt(h.vertexCount);
        if (h.geometryCacheFile[0]) {
          w.writeKey(zuKey("geometryCache"));
          zuPackWriter::DictScope cache(w);
          w.writeKey(zuKey("filename"));
          w.writeString(h.geometryCacheFile);
        }
      }
    }

    w.writeKey(zuKey("blendShapes"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t n = 0; n < model.nodes.size(); ++n) {
        const SourceNode& node = model.nodes[n];
        if (node.mesh < 0) continue;
        const SourceMesh& mesh = model.meshes[size_t(node.mesh)];
        for (uint32_t t = 0; t < streams[size_t(node.mesh)].blendShapes; ++t) {
          // A shape is found by the hash of "<node>/<shape>" (the shape's index when it has no name).
          const std::string name = t < mesh.targetNames.size() ? mesh.targetNames[t] : std::to_string(t);
          zuPackWriter::DictScope d(w);
          w.writeKey(zuKey("fullPathHash"));
          w.writeUInt(zuKey((node.name + "/" + name).c_str()).hash);
          w.writeKey(zuKey("meshIndex"));
          w.writeUInt(meshOfNode[n]);
          w.writeKey(zuKey("blendShapeIndex"));
          w.writeUInt(t);
        }
      }
    }

    w.writeKey(zuKey("cameras"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t n = 0; n < model.nodes.size(); ++n) {
        if (model.nodes[n].camera < 0) continue;
        const SourceCamera& c = model.cameras.at(size_t(model.nodes[n].camera));
        zuPackWriter::DictScope d(w);
        w.writeKey(zuKey("id"));
        w.writeUInt(n + 1);
        w.writeKey(zuKey("fov"));
        w.writeFloat(float(c.yfov), zuPackPrecision::FLOAT32);
        w.writeKey(zuKey("aspect"));
        w.writeFloat(float(c.aspect), zuPackPrecision::FLOAT32);
        w.writeKey(zuKey("nearClip"));
        w.writeFloat(float(c.znear), zuPackPrecision::FLOAT32);
        w.writeKey(zuKey("farClip"));
        w.writeFloat(float(c.zfar), zuPackPrecision::FLOAT32);
      }
    }

    // Generic parameters from the side file: {"name", "node", "value"}; an integer value marked
    // "unsigned" is stored as one.
    const json params = side.value("genericParams", json::array());
    if (!params.empty()) {
      w.writeKey(zuKey("genericParams"));
      zuPackWriter::ListScope list(w);
      for (const json& p : params) {
        const std::string name = p.value("name", "");
        const uint32_t nodeID = p.contains("node") ? nodeByName(p["node"].get<std::string>()) : 0xFFFFFFFF;
        const json& value = p.at("value");
        const bool isUnsigned = p.value("unsigned", false);
        if (opt.dictionary) {
          zuPackWriter::DictScope d(w);
          w.writeKey(zuKey("name"));
          w.writeString(name.c_str());
          w.writeKey(zuKey("nodeID"));
          w.writeUInt(nodeID);
          w.writeKey(zuKey("value"));
          if (value.is_number_integer() && isUnsigned)
            w.writeUInt(value.get<uint64_t>());
          else if (value.is_number_integer())
            w.writeInt(value.get<int64_t>());
          else
            writeJson(w, value);
          continue;
        }
        // The binary form: name, node ID, value type, then the value from byte 264.
        std::vector<uint8_t> blob(264, 0);
        if (name.size() > 255) fail("a generic parameter's name is longer than 255 bytes");
        std::memcpy(blob.data(), name.c_str(), name.size());
        std::memcpy(blob.data() + 256, &nodeID, 4);
        const auto append = [&blob](const void* data, size_t n) {
          blob.insert(blob.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        };
        if (value.is_string()) {
          blob[260] = 8;
          const std::string text = value.get<std::string>();
          append(text.c_str(), text.size() + 1);
          while (blob.size() % 4) blob.push_back(0);
        } else if (value.is_number_integer()) {
          blob[260] = isUnsigned ? 7 : 6;
          const int32_t v = int32_t(value.get<int64_t>());
          append(&v, 4);
        } else if (value.is_number()) {
          blob[260] = 1;
          const float v = value.get<float>();
          append(&v, 4);
        } else if (value.is_array() && (value.size() <= 4 || value.size() == 16) && !value.empty()) {
          blob[260] = uint8_t(value.size() == 16 ? 5 : value.size());
          for (const json& e : value) {
            const float v = e.get<float>();
            append(&v, 4);
          }
        } else {
          fail("generic parameter " + name + " has a value the binary form cannot hold");
        }
        w.writeBlob(blob.data(), uint32_t(blob.size()));
      }
    }

    // Lights: the glTF's punctual lights on their nodes, then the side file's (any of the nine kinds,
    // {"kind", "node", then the kind's keys as they stand}).
    const json sideLights = side.value("lights", json::array());
    w.writeKey(zuKey("lights"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t n = 0; n < model.nodes.size(); ++n) {
        if (model.nodes[n].light < 0) continue;
        const SourceLight& l = model.lights.at(size_t(model.nodes[n].light));
        w.setTag(zuKey(l.kind.c_str()));
        zuPackWriter::DictScope d(w);
        w.writeKey(zuKey("nodeID"));
        w.writeUInt(n + 1);
        const float color[3] = {float(l.color[0]), float(l.color[1]), float(l.color[2])};
        floats(w, "color", color, 3);
        w.writeKey(zuKey("intensity"));
        w.writeFloat(float(l.intensity), zuPackPrecision::FLOAT32);
        if (l.range > 0) {
          w.writeKey(zuKey("distanceLimit"));
          w.writeFloat(float(l.range), zuPackPrecision::FLOAT32);
        }
        if (l.kind == "SpotLight") {
          w.writeKey(zuKey("coneAngle"));
          w.writeFloat(float(l.cone), zuPackPrecision::FLOAT32);
        }
      }
      for (const json& l : sideLights) {
        w.setTag(zuKey(l.at("kind").get<std::string>().c_str()));
        zuPackWriter::DictScope d(w);
        if (l.contains("node")) {
          w.writeKey(zuKey("nodeID"));
          w.writeUInt(nodeByName(l["node"].get<std::string>()));
        }
        for (const auto& [k, v] : l.items()) {
          if (k == "kind" || k == "node") continue;
          w.writeKey(zuKey(k.c_str()));
          writeJson(w, v);
        }
      }
    }

    // Element IDs: {"name": "target"} or {"name": {"target", "offset", "rotation"}}; the table's key
    // and its item keys are stored by CRC alone.
    if (side.contains("elementIDs")) {
      w.writeKey(zuKey::fromHash(zuScene::kKeyElementIDs));
      w.setTag(zuKey("ElementIDs"));
      zuPackWriter::DictScope table(w);
      w.writeKey(zuKey("items"));
      zuPackWriter::DictScope items(w);
      for (const auto& [name, item] : side["elementIDs"].items()) {
        w.writeKey(zuKey(name.c_str()));
        if (item.is_string()) {
          w.writeString(item.get<std::string>().c_str());
          continue;
        }
        zuPackWriter::DictScope e(w);
        for (const auto& [k, v] : item.items()) {
          w.writeKey(zuKey::fromHash(zuKey(k.c_str()).hash));
          writeJson(w, v);
        }
      }
    }
    // Extra data: a JSON object, or a list of one-key objects for a dictionary that repeats a key (a
    // model's "Collision" items), written in the list's order; its values in the extra-data form.
    if (side.contains("extradata")) {
      w.writeKey(zuKey("extradata"));
      w.setTag(zuKey("ExtraData"));
      const json& extra = side["extradata"];
      if (extra.is_array()) {
        zuPackWriter::DictScope d(w);
        for (const json& item : extra) {
          if (!item.is_object() || item.size() != 1) fail("an extradata list holds one-key objects only");
          w.writeKey(extraDataKey(item.begin().key()));
          writeExtraData(w, item.begin().value());
        }
      } else {
        writeExtraData(w, extra);
      }
    }
  }
  file.finish();
  if (out.overflowed()) fail("the scene does not fit in memory");
  writeFile(output, out.data(), size_t(out.position()));
}

// ---- takes: each glTF animation sampled at 30 frames a second ----

// The channel's value at time t (linear, spherical for rotations, or stepped).
std::vector<double> sample(const Channel& c, float t) {
  const size_t width = c.path == "rotation" ? 4 : 3;
  size_t i = 0;
  while (i + 1 < c.times.size() && c.times[i + 1] <= t) ++i;
  std::vector<double> a(c.values.begin() + ptrdiff_t(i * width), c.values.begin() + ptrdiff_t(i * width + width));
  if (c.step || i + 1 >= c.times.size() || t <= c.times[i]) return a;
  const std::vector<double> b(c.values.begin() + ptrdiff_t((i + 1) * width), c.values.begin() + ptrdiff_t((i + 1) * width + width));
  const double f = (t - c.times[i]) / (c.times[i + 1] - c.times[i]);
  if (width == 3) return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  std::vector<double> bb = b;
  if (dot < 0) {
    dot = -dot;
    for (double& v : bb) v = -v;
  }
  double wa = 1 - f, wb = f;
  if (dot < 0.9995) {
    const double angle = std::acos(dot);
    wa = std::sin((1 - f) * angle) / std::sin(angle);
    wb = std::sin(f * angle) / std::sin(angle);
  }
  std::vector<double> q(4);
  double len = 0;
  for (int k = 0; k < 4; ++k) {
    q[size_t(k)] = wa * a[size_t(k)] + wb * bb[size_t(k)];
    len += q[size_t(k)] * q[size_t(k)];
  }
  for (double& v : q) v /= std::sqrt(len);
  return q;
}

void bakeTakes(const fs::path& input, const fs::path& output) {
  if (input.extension() == ".obj") return;
  const Model model = readGltf(input);
  constexpr uint32_t kFps = 30;
  for (const SourceAnimation& a : model.animations) {
    float duration = 0;
    for (const Channel& c : a.channels) duration = std::max(duration, c.times.back());
    const uint32_t frames = uint32_t(std::lround(duration * kFps));
    scene_writers::TakeFields take;
    take.fps = kFps;
    take.end = frames;
    take.isRepeat = true;
    for (const Channel& c : a.channels) {
      const std::string& node = model.nodes.at(size_t(c.node)).name;
      const char* property = c.path == "rotation" ? "rotate" : c.path == "translation" ? "translate" : "scale";
      scene_writers::TakeCurveFields curves[3];
      double previous[3] = {0, 0, 0};
      for (uint32_t f = 0; f <= frames; ++f) {
        const std::vector<double> v = sample(c, float(f) / kFps);
        std::array<double, 3> values = {v[0], v[1], v[2]};
        if (c.path == "rotation") {
          values = eulerXYZ(v.data());
          // Keep each angle continuous from frame to frame, so the linear keys turn the short way.
          for (int k = 0; k < 3; ++k)
            while (f > 0 && std::fabs(values[size_t(k)] - previous[k]) > M_PI)
              values[size_t(k)] += values[size_t(k)] < previous[k] ? 2 * M_PI : -2 * M_PI;
        }
        for (int k = 0; k < 3; ++k) {
          curves[k].keyFrames.push_back(f);
          curves[k].values.push_back(float(values[size_t(k)]));
          previous[k] = values[size_t(k)];
        }
      }
      for (int k = 0; k < 3; ++k) {
        curves[k].target = node + ":joint." + property + "." + "xyz"[k];
        curves[k].interpolation = c.step ? 1 : 0;
        take.curves.push_back(curves[k]);
      }
    }
    const std::vector<uint8_t> bytes = scene_writers::takeFile(take);
    writeFile(output.parent_path() / (output.stem().string() + "_" + a.name + ".take"), bytes.data(), bytes.size());
  }
}

// ---- procedural sources ----

// A glTF document under construction: one buffer, embedded on save.
struct GltfBuilder {
  json doc;
  std::vector<uint8_t> buffer;

  GltfBuilder() {
    doc["asset"] = {{"version", "2.0"}, {"generator", "qel_scenebake --make-sources"}};
    doc["scene"] = 0;
    for (const char* k : {"accessors", "bufferViews", "nodes", "meshes", "materials", "textures", "images"})
      doc[k] = json::array();
  }

  template <class T>
  int accessor(const std::vector<T>& data, int componentType, const char* type, size_t components) {
    while (buffer.size() % 4) buffer.push_back(0);
    const size_t at = buffer.size();
    buffer.insert(buffer.end(), reinterpret_cast<const uint8_t*>(data.data()),
                  reinterpret_cast<const uint8_t*>(data.data() + data.size()));
    doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", data.size() * sizeof(T)}});
    json a = {{"bufferView", doc["bufferViews"].size() - 1}, {"componentType", componentType}, {"count", data.size() / components},
              {"type", type}};
    if (std::string(type) == "VEC3" && componentType == 5126) {
      // POSITION accessors carry their bounds.
      float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
      for (size_t i = 0; i < data.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], float(data[i]));
        hi[i % 3] = std::max(hi[i % 3], float(data[i]));
      }
      a["min"] = {lo[0], lo[1], lo[2]};
      a["max"] = {hi[0], hi[1], hi[2]};
    }
    doc["accessors"].push_back(a);
    return int(doc["accessors"].size() - 1);
  }

  int node(json n) {
    doc["nodes"].push_back(std::move(n));
    return int(doc["nodes"].size() - 1);
  }

  // A mesh of one primitive; `mode` is glTF's (4 triangles, 5 a strip, 6 a fan).
  int mesh(const std::string& name, const Primitive& p, int material, json extra = json::object(), int mode = 4) {
    json prim;
    if (mode != 4) prim["mode"] = mode;
    prim["attributes"] = {{"POSITION", accessor(p.pos, 5126, "VEC3", 3)},
                          {"NORMAL", accessor(p.nrm, 5126, "VEC3", 3)},
                          {"TANGENT", accessor(p.tan, 5126, "VEC4", 4)},
                          {"TEXCOORD_0", accessor(p.uv, 5126, "VEC2", 2)}};
    if (!p.joints.empty()) {
      prim["attributes"]["JOINTS_0"] = accessor(p.joints, 5121, "VEC4", 4);
      prim["attributes"]["WEIGHTS_0"] = accessor(p.weights, 5126, "VEC4", 4);
    }
    if (p.wideIndices) {
      prim["indices"] = accessor(p.indices, 5125, "SCALAR", 1);
    } else {
      std::vector<uint16_t> narrow(p.indices.begin(), p.indices.end());
      prim["indices"] = accessor(narrow, 5123, "SCALAR", 1);
    }
    for (const std::vector<float>& t : p.targets) prim["targets"].push_back({{"POSITION", accessor(t, 5126, "VEC3", 3)}});
    if (material >= 0) prim["material"] = material;
    json m = {{"name", name}, {"primitives", json::array({prim})}};
    for (const auto& [k, v] : extra.items()) m[k] = v;
    doc["meshes"].push_back(m);
    return int(doc["meshes"].size() - 1);
  }

  // A texture of its own image file.
  int texture(const std::string& uri) {
    doc["images"].push_back({{"uri", uri}});
    doc["textures"].push_back({{"source", doc["images"].size() - 1}});
    return int(doc["textures"].size() - 1);
  }

  int texturedMaterial(const std::string& name, const std::string& png) {
    const int baseColour = texture(png);
    json m = {{"name", name}};
    m["pbrMetallicRoughness"]["baseColorTexture"]["index"] = baseColour;
    doc["materials"].push_back(m);
    return int(doc["materials"].size() - 1);
  }

  int plainMaterial(const std::string& name, std::array<double, 4> color) {
    json m = {{"name", name}};
    m["pbrMetallicRoughness"]["baseColorFactor"] = color;
    doc["materials"].push_back(m);
    return int(doc["materials"].size() - 1);
  }

  // Saves the document with its buffer embedded, or beside it as "<stem>.bin" when `external`.
  void save(const fs::path& path, const std::vector<int>& roots, bool external = false) {
    doc["scenes"] = json::array({json{{"nodes", roots}}});
    for (const char* k : {"textures", "images", "materials"})
      if (doc[k].empty()) doc.erase(k);
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; !external && i < buffer.size(); i += 3) {
      uint32_t v = uint32_t(buffer[i]) << 16;
      if (i + 1 < buffer.size()) v |= uint32_t(buffer[i + 1]) << 8;
      if (i + 2 < buffer.size()) v |= buffer[i + 2];
      text += kBase64[(v >> 18) & 63];
      text += kBase64[(v >> 12) & 63];
      text += i + 1 < buffer.size() ? kBase64[(v >> 6) & 63] : '=';
      text += i + 2 < buffer.size() ? kBase64[v & 63] : '=';
    }
    if (external) {
      const fs::path bin = path.stem().string() + ".bin";
      writeFile(path.parent_path() / bin, buffer.data(), buffer.size());
      doc["buffers"] = json::array({json{{"byteLength", buffer.size()}, {"uri", bin.string()}}});
    } else {
      doc["buffers"] = json::array({json{{"byteLength", buffer.size()}, {"uri", "data:application/octet-stream;base64," + text}}});
    }
    writeText(path, doc.dump(1));
  }
};

// A unit cube with its own four corners per face (so normals and uvs are per face): 24 vertices and
// 36 indices.
// A cube of half side `half`; every face over the whole texture, or with `ownTexels` each face over a
// part of its own (a 3 x 2 grid of cells, each face inset a little in its cell), as a mesh that takes
// one-shot decals at its texture coordinates needs.
Primitive cubeGeometry(float half, bool ownTexels = false) {
  struct Face {
    float n[3], u[3], v[3];
  };
  const Face faces[6] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  Primitive p;
  for (int face = 0; face < 6; ++face) {
    const Face& f = faces[face];
    const uint32_t base = uint32_t(p.pos.size() / 3);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      for (int k = 0; k < 3; ++k) p.pos.push_back(half * (f.n[k] + c[0] * f.u[k] + c[1] * f.v[k]));
      p.nrm.insert(p.nrm.end(), {f.n[0], f.n[1], f.n[2]});
      p.tan.insert(p.tan.end(), {f.u[0], f.u[1], f.u[2], 1.0f});
      const float u = 0.5f * (c[0] + 1), v = 0.5f * (1 - c[1]);
      if (!ownTexels) {
        p.uv.insert(p.uv.end(), {u, v});
        continue;
      }
      constexpr float kInset = 0.02f;
      const float cu = float(face % 3), cv = float(face / 3);
      p.uv.insert(p.uv.end(), {(cu + kInset + u * (1 - 2 * kInset)) / 3, (cv + kInset + v * (1 - 2 * kInset)) / 2});
    }
    p.indices.insert(p.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return p;
}

// A grid in the XZ plane facing +Y, `cells` x `cells` quads over [-size, size].
Primitive gridGeometry(int cells, float size) {
  Primitive p;
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x) {
      p.pos.insert(p.pos.end(), {size * (2.0f * x / cells - 1), 0, size * (2.0f * z / cells - 1)});
      p.nrm.insert(p.nrm.end(), {0, 1, 0});
      p.tan.insert(p.tan.end(), {1, 0, 0, 1});
      p.uv.insert(p.uv.end(), {float(x) / cells, float(z) / cells});
    }
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      const uint32_t a = uint32_t(z * (cells + 1) + x), b = a + 1, c = a + uint32_t(cells) + 1, d = c + 1;
      p.indices.insert(p.indices.end(), {a, c, b, b, c, d});
    }
  return p;
}

Primitive sphereGeometry(int rings, int segments, float radius) {
  Primitive p;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      const double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
      const float n[3] = {float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)), float(std::sin(theta) * std::sin(phi))};
      p.pos.insert(p.pos.end(), {radius * n[0], radius * n[1], radius * n[2]});
      p.nrm.insert(p.nrm.end(), {n[0], n[1], n[2]});
      p.tan.insert(p.tan.end(), {float(-std::sin(phi)), 0, float(std::cos(phi)), 1});
      p.uv.insert(p.uv.end(), {float(s) / segments, float(r) / rings});
    }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + 1, c = a + uint32_t(segments) + 1, d = c + 1;
      p.indices.insert(p.indices.end(), {a, b, c, b, d, c});
    }
  return p;
}

void writeChecker(const fs::path& path) {
  Image checker;
  checker.width = checker.height = 8;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const bool light = ((x ^ y) & 1) == 0;
      checker.rgba.insert(checker.rgba.end(), {uint8_t(light ? 230 : 40), uint8_t(light ? 200 : 60), uint8_t(light ? 90 : 140), 255});
    }
  writePng(path, checker);
}

// The textured cube, which casts and receives shadows.
void makeCube(const fs::path& dir) {
  GltfBuilder g;
  const int material = g.texturedMaterial("checker", "cube.png");
  g.node({{"name", "cube"}, {"mesh", g.mesh("cube", cubeGeometry(0.5f), material)}});
  g.save(dir / "cube.gltf", {0});
  json side;
  side["nodes"]["cube"] = {{"shadowCast", true}, {"shadowReceive", true}};
  writeText(dir / "cube.bake.json", side.dump(1));
  writeChecker(dir / "cube.png");
}

// A box for one-shot decals: the cube with each face over texels of its own, plain orange PBR.
void makeDecalBox(const fs::path& dir) {
  GltfBuilder g;
  json m = {{"name", "decal_box"}};
  m["pbrMetallicRoughness"]["baseColorFactor"] = {0.9, 0.5, 0.2, 1};
  m["pbrMetallicRoughness"]["roughnessFactor"] = 0.6;
  m["pbrMetallicRoughness"]["metallicFactor"] = 0.0;
  g.doc["materials"].push_back(m);
  g.node({{"name", "decal_box"}, {"mesh", g.mesh("decal_box", cubeGeometry(0.5f, true), 0)}});
  g.save(dir / "decal_box.gltf", {0});
}

// A bar along +X from 0 to 2, eight segments of square rings, skinned to two bones (the second at
// x = 1), which bends the second bone a quarter turn about Z over 30 frames. Nodes 0 "bar", 1 "bone0"
// and 2 "bone1"; `side` gets the bar's side file.
void buildSkinnedBar(GltfBuilder& g, json& side) {
  Primitive p;
  constexpr int kSegments = 8;
  const float ring[4][2] = {{0.1f, 0.1f}, {-0.1f, 0.1f}, {-0.1f, -0.1f}, {0.1f, -0.1f}};
  for (int s = 0; s <= kSegments; ++s) {
    const float x = 2.0f * s / kSegments;
    const float w = std::clamp(x - 0.5f, 0.0f, 1.0f);   // blended over the middle, around the second bone
    for (const auto& c : ring) {
      p.pos.insert(p.pos.end(), {x, c[0], c[1]});
      const float len = std::sqrt(c[0] * c[0] + c[1] * c[1]);
      p.nrm.insert(p.nrm.end(), {0, c[0] / len, c[1] / len});
      p.tan.insert(p.tan.end(), {1, 0, 0, 1});
      p.uv.insert(p.uv.end(), {x / 2, 0});
      p.joints.insert(p.joints.end(), {0, 1, 0, 0});
      p.weights.insert(p.weights.end(), {1 - w, w, 0, 0});
    }
  }
  for (uint32_t s = 0; s < kSegments; ++s)
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t a = s * 4 + k, b = s * 4 + (k + 1) % 4, c = a + 4, d = b + 4;
      p.indices.insert(p.indices.end(), {a, c, b, b, c, d});
    }
  const int material = g.plainMaterial("bar", {0.8, 0.3, 0.2, 1});
  const int mesh = g.mesh("bar", p, material);
  g.node({{"name", "bar"}, {"mesh", mesh}, {"skin", 0}});
  g.node({{"name", "bone0"}, {"children", {2}}});
  g.node({{"name", "bone1"}, {"translation", {1, 0, 0}}});
  const std::vector<float> ibm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
  g.doc["skins"] = json::array({json{{"joints", {1, 2}}, {"skeleton", 1}, {"inverseBindMatrices", g.accessor(ibm, 5126, "MAT4", 16)}}});
  const std::vector<float> times = {0, 0.5f, 1};
  const double s45 = std::sin(M_PI / 8), c45 = std::cos(M_PI / 8);
  const std::vector<float> turns = {0, 0, 0, 1, 0, 0, float(s45), float(c45), 0, 0, float(std::sqrt(0.5)), float(std::sqrt(0.5))};
  g.doc["animations"] = json::array(
      {json{{"name", "bend"},
            {"samplers", json::array({json{{"input", g.accessor(times, 5126, "SCALAR", 1)},
                                           {"output", g.accessor(turns, 5126, "VEC4", 4)},
                                           {"interpolation", "LINEAR"}}})},
            {"channels", json::array({json{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}}})}}});
  side["rootJoint"] = "bone0";
  side["jointGroups"] = {"arm"};
  side["nodes"]["bone0"] = {{"jointGroup", 0}, {"rotationOrder", 0}};
  side["nodes"]["bone1"] = {{"jointOrient", {0, 0, 0.25}}, {"rotationOrder", 3}, {"segmentScaleCompensate", true},
                            {"rotatePivot", {0.1, 0, 0}}, {"scalePivot", {0.1, 0, 0}}};
}

void makeSkinnedBar(const fs::path& dir) {
  GltfBuilder g;
  json side;
  buildSkinnedBar(g, side);
  g.save(dir / "skinned_bar.gltf", {0, 1});
  writeText(dir / "skinned_bar.bake.json", side.dump(1));
}

// A chain of 40 bones ("bone00" ... "bone39", each 0.25 along +X from its parent) under a skinned
// square tube, each ring of the tube on one bone, and three motions of 30 frames that turn every bone
// a little: "sway" about Z, "twist" about X and "curl" about Y, each bone by its own amount. The
// scene-update benchmark plays all three on many actors at once.
void makeSkinnedChain(const fs::path& dir) {
  GltfBuilder g;
  Primitive p;
  constexpr int kBones = 40;
  constexpr float kStep = 0.25f;
  const float ring[4][2] = {{0.05f, 0.05f}, {-0.05f, 0.05f}, {-0.05f, -0.05f}, {0.05f, -0.05f}};
  for (int b = 0; b < kBones; ++b) {
    for (const auto& c : ring) {
      p.pos.insert(p.pos.end(), {kStep * float(b), c[0], c[1]});
      p.nrm.insert(p.nrm.end(), {0, float(M_SQRT1_2) * (c[0] > 0 ? 1 : -1), float(M_SQRT1_2) * (c[1] > 0 ? 1 : -1)});
      p.tan.insert(p.tan.end(), {1, 0, 0, 1});
      p.uv.insert(p.uv.end(), {float(b) / (kBones - 1), 0});
      p.joints.insert(p.joints.end(), {uint8_t(b), 0, 0, 0});
      p.weights.insert(p.weights.end(), {1, 0, 0, 0});
    }
  }
  for (uint32_t s = 0; s + 1 < kBones; ++s)
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t a = s * 4 + k, b = s * 4 + (k + 1) % 4, c = a + 4, d = b + 4;
      p.indices.insert(p.indices.end(), {a, c, b, b, c, d});
    }
  g.node({{"name", "chain"}, {"mesh", g.mesh("chain", p, g.plainMaterial("chain", {0.3, 0.6, 0.8, 1}))}, {"skin", 0}});
  std::vector<int> joints;
  std::vector<float> ibm;
  for (int b = 0; b < kBones; ++b) {
    char name[8];
    std::snprintf(name, sizeof name, "bone%02d", b);
    json n = {{"name", name}};
    if (b > 0) n["translation"] = {kStep, 0, 0};
    if (b + 1 < kBones) n["children"] = {b + 2};
    joints.push_back(g.node(n));
    const std::vector<float> inverse = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -kStep * float(b), 0, 0, 1};
    ibm.insert(ibm.end(), inverse.begin(), inverse.end());
  }
  g.doc["skins"] = json::array({json{{"joints", joints}, {"skeleton", 1}, {"inverseBindMatrices", g.accessor(ibm, 5126, "MAT4", 16)}}});
  const int times = g.accessor(std::vector<float>{0, 0.5f, 1}, 5126, "SCALAR", 1);
  json animations = json::array();
  const char* names[3] = {"sway", "twist", "curl"};
  for (int axis = 0; axis < 3; ++axis) {
    json samplers = json::array(), channels = json::array();
    for (int b = 0; b < kBones; ++b) {
      // About X for "twist", Y for "curl", Z for "sway": there and back, up to 0.2 rad a bone.
      const int component = axis == 0 ? 2 : axis == 1 ? 0 : 1;
      const double half = 0.04 * (1 + b % 5) / 2;
      std::vector<float> turns(12, 0);
      turns[3] = turns[11] = 1;
      turns[4 + size_t(component)] = float(std::sin(half));
      turns[7] = float(std::cos(half));
      samplers.push_back({{"input", times}, {"output", g.accessor(turns, 5126, "VEC4", 4)}, {"interpolation", "LINEAR"}});
      channels.push_back({{"sampler", b}, {"target", {{"node", joints[size_t(b)]}, {"path", "rotation"}}}});
    }
    animations.push_back({{"name", names[axis]}, {"samplers", samplers}, {"channels", channels}});
  }
  g.doc["animations"] = animations;
  g.save(dir / "skinned_chain.gltf", {0, 1});
}

// The skinned bar with a light on each bone, over a plain floor that shows where they shine: a
// bluish spot on "bone0" (its node "spot", up and in front of the bar, pointing down) and an orange
// point light on "bone1" (its node "lamp", which swings with the bend).
void makeLitBar(const fs::path& dir) {
  GltfBuilder g;
  json side;
  buildSkinnedBar(g, side);
  const auto lightNode = [&g](const char* name, int light, std::array<double, 3> at) {
    json n = {{"name", name}, {"translation", at}};
    n["extensions"]["KHR_lights_punctual"]["light"] = light;
    return g.node(n);
  };
  const int spot = lightNode("spot", 0, {0.3, 1.6, 0.9});
  g.doc["nodes"][size_t(spot)]["rotation"] = {-std::sqrt(0.5), 0, 0, std::sqrt(0.5)};   // -Z turned to -Y
  g.doc["nodes"][1]["children"].push_back(spot);
  g.doc["nodes"][2]["children"] = {lightNode("lamp", 1, {0.6, 0.3, -0.7})};
  const int floor = g.node({{"name", "floor"},
                            {"mesh", g.mesh("floor", gridGeometry(4, 3), g.plainMaterial("floor", {0.7, 0.7, 0.7, 1}))},
                            {"translation", {1, -0.4, 0}}});
  g.doc["extensionsUsed"] = {"KHR_lights_punctual"};
  g.doc["extensions"]["KHR_lights_punctual"]["lights"] = json::array(
      {json{{"name", "spot"}, {"type", "spot"}, {"color", {0.6, 0.8, 1}}, {"intensity", 8}, {"range", 6},
            {"spot", {{"innerConeAngle", 0.3}, {"outerConeAngle", 0.6}}}},
       json{{"name", "lamp"}, {"type", "point"}, {"color", {1, 0.55, 0.2}}, {"intensity", 6}, {"range", 1.6}}});
  g.save(dir / "lit_bar.gltf", {0, 1, floor});
  writeText(dir / "lit_bar.bake.json", side.dump(1));
}

// A 4 x 4 plane with two morph targets: "bulge" raises the middle, "tilt" lifts the +X edge.
void makeMorphPlane(const fs::path& dir) {
  GltfBuilder g;
  Primitive p = gridGeometry(4, 1);
  std::vector<float> bulge(p.pos.size(), 0), tilt(p.pos.size(), 0);
  for (size_t i = 0; i < p.pos.size() / 3; ++i) {
    const float x = p.pos[i * 3], z = p.pos[i * 3 + 2];
    bulge[i * 3 + 1] = std::max(0.0f, 1 - std::sqrt(x * x + z * z));
    tilt[i * 3 + 1] = 0.5f * (x + 1);
  }
  p.targets = {bulge, tilt};
  const int mesh = g.mesh("plane", p, g.plainMaterial("plane", {0.5, 0.6, 0.7, 1}),
                          {{"extras", {{"targetNames", {"bulge", "tilt"}}}}, {"weights", {0, 0}}});
  g.node({{"name", "plane"}, {"mesh", mesh}});
  g.save(dir / "morph_plane.gltf", {0});
}

// One small cube drawn three times (three nodes share the mesh) with 32-bit indices.
void makeInstancedTrio(const fs::path& dir) {
  GltfBuilder g;
  Primitive p = cubeGeometry(0.25f);
  p.wideIndices = true;
  const int mesh = g.mesh("crate", p, g.plainMaterial("crate", {0.9, 0.9, 0.9, 1}));
  g.node({{"name", "trio"}, {"children", {1, 2, 3}}});
  for (int i = 0; i < 3; ++i) g.node({{"name", "crate" + std::to_string(i)}, {"mesh", mesh}, {"translation", {i - 1.0, 0, 0}}});
  g.save(dir / "instanced_trio.gltf", {0});
}

// A sphere at two levels of detail: the side file puts the fine one at level 0, the coarse at 1.
void makeLodSphere(const fs::path& dir) {
  GltfBuilder g;
  const int material = g.plainMaterial("sphere", {0.3, 0.8, 0.3, 1});
  g.node({{"name", "sphere"}, {"children", {1, 2}}});
  g.node({{"name", "sphere_lod0"}, {"mesh", g.mesh("fine", sphereGeometry(16, 32, 1), material)}});
  g.node({{"name", "sphere_lod1"}, {"mesh", g.mesh("coarse", sphereGeometry(6, 12, 1), material)}});
  g.save(dir / "lod_sphere.gltf", {0});
  json side;
  side["nodes"]["sphere_lod0"] = {{"lod", 0}};
  side["nodes"]["sphere_lod1"] = {{"lod", 1}};
  writeText(dir / "lod_sphere.bake.json", side.dump(1));
}

// The floor's textures, one texel block of 8 x 8 for each square of the checker (64 x 64 texels): a
// groove along the squares' edges (the normal map bevels it, the occlusion darkens it), rough dark
// squares with a metal inlay at their middle and smooth light squares (metallic in blue, roughness in
// green).
void writeFloorTextures(const fs::path& dir) {
  Image normal, surface, occlusion;
  for (Image* img : {&normal, &surface, &occlusion}) img->width = img->height = 64;
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      const uint32_t u = x % 8, v = y % 8;
      const bool dark = ((x / 8) ^ (y / 8)) & 1, groove = u == 0 || u == 7 || v == 0 || v == 7;
      const float nx = u == 0 ? -0.6f : u == 7 ? 0.6f : 0.0f, ny = v == 0 ? -0.6f : v == 7 ? 0.6f : 0.0f;
      const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
      const auto unit = [](float c) { return uint8_t(std::lround((c * 0.5f + 0.5f) * 255.0f)); };
      normal.rgba.insert(normal.rgba.end(), {unit(nx / length), unit(ny / length), unit(1.0f / length), 255});
      const bool inlay = dark && u >= 2 && u <= 5 && v >= 2 && v <= 5;
      surface.rgba.insert(surface.rgba.end(), {255, uint8_t(dark ? 204 : 89), uint8_t(inlay ? 255 : 0), 255});
      const uint8_t ao = groove ? 150 : 255;
      occlusion.rgba.insert(occlusion.rgba.end(), {ao, ao, ao, 255});
    }
  writePng(dir / "floor_normal.png", normal);
  writePng(dir / "floor_surface.png", surface);
  writePng(dir / "floor_occlusion.png", occlusion);
}

// A floor with a camera and a light of each of the nine kinds (three from the glTF's punctual lights,
// six from the side file), a textured floor that receives shadows (the checker as base colour, with
// normal, metallic-roughness and occlusion maps), generic parameters, element IDs and extra data.
void makeLitSet(const fs::path& dir) {
  GltfBuilder g;
  const int floorMaterial = g.texturedMaterial("floor", "cube.png");
  json& m = g.doc["materials"][size_t(floorMaterial)];
  m["normalTexture"]["index"] = g.texture("floor_normal.png");
  m["pbrMetallicRoughness"]["metallicRoughnessTexture"]["index"] = g.texture("floor_surface.png");
  m["occlusionTexture"]["index"] = g.texture("floor_occlusion.png");
  const int floor = g.mesh("floor", gridGeometry(2, 5), floorMaterial);
  g.node({{"name", "set"}, {"children", {1, 2, 3, 4, 5, 6, 7}}});
  g.node({{"name", "floor"}, {"mesh", floor}});
  g.node({{"name", "camera"}, {"camera", 0}, {"translation", {0, 2, 8}}});
  const auto lightNode = [&g](const char* name, int light, std::array<double, 3> at) {
    json n = {{"name", name}, {"translation", at}};
    n["extensions"]["KHR_lights_punctual"]["light"] = light;
    return g.node(n);
  };
  lightNode("sun", 0, {0, 10, 0});
  lightNode("lamp", 1, {2, 1, 0});
  lightNode("spot", 2, {-2, 3, 0});
  g.node({{"name", "fixtures"}, {"translation", {0, 4, 0}}});
  g.node({{"name", "props"}});
  g.doc["cameras"] = json::array({json{{"type", "perspective"},
                                       {"perspective", {{"yfov", 0.8}, {"aspectRatio", 1.75}, {"znear", 0.1}, {"zfar", 500}}}}});
  g.doc["extensionsUsed"] = {"KHR_lights_punctual"};
  g.doc["extensions"]["KHR_lights_punctual"]["lights"] = json::array(
      {json{{"name", "sun"}, {"type", "directional"}, {"color", {1, 0.95, 0.9}}, {"intensity", 3}},
       json{{"name", "lamp"}, {"type", "point"}, {"color", {1, 0.5, 0.25}}, {"intensity", 20}, {"range", 12}},
       json{{"name", "spot"}, {"type", "spot"}, {"intensity", 40}, {"spot", {{"innerConeAngle", 0.2}, {"outerConeAngle", 0.5}}}}});
  g.save(dir / "lit_set.gltf", {0});
  writeChecker(dir / "cube.png");
  writeFloorTextures(dir);

  json side;
  side["lights"] = json::array(
      {json{{"kind", "AreaLight"}, {"node", "fixtures"}, {"color", {0.5, 0.5, 1}}, {"intensity", 2.5}, {"castShadow", 1}},
       json{{"kind", "HemiSphereLight"}, {"node", "set"}, {"intensity", 0.5}, {"radius", 30}},
       json{{"kind", "GamePointLight"}, {"node", "props"}, {"intensity", 4}, {"radius", 3}, {"innerRadius", 1}},
       json{{"kind", "IESLight"}, {"node", "fixtures"}, {"intensity", 8}, {"textureID", 0}},
       json{{"kind", "ProjectiveSpotLight"}, {"node", "spot"}, {"coneAngle", 0.4}, {"textureID", 0}, {"priority", 2}},
       json{{"kind", "DecalLight"}, {"node", "floor"}, {"intensity", 1}, {"albedoTextureID", 0}, {"albedoColor", {1, 1, 1, 1}},
            {"startSize", {1, 1, 1}}, {"endSize", {2, 2, 2}}, {"thickness", 0.25}, {"oneshot", 1}}});
  side["genericParams"] = json::array({json{{"name", "gravity"}, {"node", "set"}, {"value", -9.8}},
                                       json{{"name", "tint"}, {"node", "floor"}, {"value", {0.25, 0.5, 0.75, 1}}},
                                       json{{"name", "label"}, {"value", "lit set"}},
                                       json{{"name", "count"}, {"value", 3}, {"unsigned", true}}});
  side["elementIDs"] = {{"eye", "camera"}, {"key", {{"target", "sun"}, {"offset", {0, 1, 0}}, {"rotation", {0, 0.5, 0}}}}};
  side["extradata"] = {{"author", "qel_scenebake"}, {"frames", 30}};
  side["nodes"]["floor"] = {{"shadowReceive", true}};   // the sun's shadows fall on it
  writeText(dir / "lit_set.bake.json", side.dump(1));
}

// The material board's procedural images, 64 x 64: a checker whose dark cells carry a round cut-out of
// alpha 0 (the rest opaque), detail noise (grey values from a fixed hash, alpha 128), a bump normal
// map (a raised dome in each 16 x 16 cell) and two decal images (a red ring on clear, a blue arrow
// pointing up on clear, alpha 0 outside the shape).
void writeBoardTextures(const fs::path& dir) {
  Image checker, noise, bump, ring, arrow;
  for (Image* img : {&checker, &noise, &bump, &ring, &arrow}) img->width = img->height = 64;
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      const bool dark = ((x / 16) ^ (y / 16)) & 1;
      const float cu = float(x % 16) - 7.5f, cv = float(y % 16) - 7.5f;
      const bool hole = dark && cu * cu + cv * cv < 25.0f;
      checker.rgba.insert(checker.rgba.end(),
                          {uint8_t(dark ? 40 : 235), uint8_t(dark ? 90 : 225), uint8_t(dark ? 170 : 200), uint8_t(hole ? 0 : 255)});
      uint32_t h = x * 374761393u + y * 668265263u;
      h = (h ^ (h >> 13)) * 1274126177u;
      const uint8_t grey = uint8_t(96 + ((h >> 16) & 127));
      noise.rgba.insert(noise.rgba.end(), {grey, grey, grey, 128});
      // The dome's height is 1 - r^2 inside radius 6; its normal leans along the slope.
      const float r2 = (cu * cu + cv * cv) / 36.0f;
      const float nx = r2 < 1.0f ? cu / 6.0f : 0.0f, ny = r2 < 1.0f ? cv / 6.0f : 0.0f;
      const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
      const auto unit = [](float c) { return uint8_t(std::lround((c * 0.5f + 0.5f) * 255.0f)); };
      bump.rgba.insert(bump.rgba.end(), {unit(nx / length), unit(ny / length), unit(1.0f / length), 255});
      const float dx = float(x) - 31.5f, dy = float(y) - 31.5f, d = std::sqrt(dx * dx + dy * dy);
      const bool onRing = d > 18.0f && d < 28.0f;
      ring.rgba.insert(ring.rgba.end(), {230, 40, 30, uint8_t(onRing ? 255 : 0)});
      const bool head = y < 28 && std::fabs(dx) < float(y) - 4.0f;
      const bool shaft = y >= 28 && y < 58 && std::fabs(dx) < 7.0f;
      arrow.rgba.insert(arrow.rgba.end(), {40, 80, 230, uint8_t(head || shaft ? 255 : 0)});
    }
  writePng(dir / "board_checker.png", checker);
  writePng(dir / "board_noise.png", noise);
  writePng(dir / "board_bump.png", bump);
  writePng(dir / "board_decal_ring.png", ring);
  writePng(dir / "board_decal_arrow.png", arrow);
}

// The material board: a floor (PBR, grey with the bump map), a box (PBR, orange with the bump map) and
// a row of six spheres along X at y = 0.5: refraction (the bump map, ratio 0.9), colour-only opaque
// (red), alpha-tested (the cut-out checker, threshold 0.5), dithered (cyan at alpha 0.5), additive with
// a depth fade (yellow, blend mode 2, start 0.5, power 1, add-blend scale 1.5) and one with the detail
// noise over a green colour. The two decal images ride along as textures of their own; a camera looks
// at the row and the sun lights it.
void makeMaterialBoard(const fs::path& dir) {
  GltfBuilder g;
  const int bump = g.texture("board_bump.png");
  const int checker = g.texture("board_checker.png");
  g.texture("board_noise.png");
  g.texture("board_decal_ring.png");
  g.texture("board_decal_arrow.png");
  const auto material = [&g](const std::string& name, std::array<double, 4> colour, int base = -1, int normal = -1) {
    json m = {{"name", name}};
    m["pbrMetallicRoughness"]["baseColorFactor"] = colour;
    if (base >= 0) m["pbrMetallicRoughness"]["baseColorTexture"]["index"] = base;
    if (normal >= 0) m["normalTexture"]["index"] = normal;
    g.doc["materials"].push_back(m);
    return int(g.doc["materials"].size() - 1);
  };
  const int floorMaterial = material("board_floor", {0.6, 0.6, 0.6, 1}, -1, bump);
  const int boxMaterial = material("board_box", {0.9, 0.5, 0.2, 1}, -1, bump);
  const int spheres[6] = {material("board_refraction", {0.9, 0.95, 1.0, 1}, -1, bump),
                          material("board_opaque", {0.9, 0.15, 0.1, 1}),
                          material("board_alphatest", {1, 1, 1, 1}, checker),
                          material("board_dither", {0.1, 0.8, 0.9, 0.5}),
                          material("board_additive", {0.9, 0.8, 0.1, 0.8}),
                          material("board_detail", {0.2, 0.7, 0.3, 1})};
  // The root first: the nodes are listed parents before children.
  const int root = g.node({{"name", "board"}});
  std::vector<int> children;
  children.push_back(g.node({{"name", "board_floor"}, {"mesh", g.mesh("board_floor", gridGeometry(8, 4), floorMaterial)}}));
  children.push_back(g.node({{"name", "board_box"}, {"mesh", g.mesh("board_box", cubeGeometry(0.5f), boxMaterial)},
                             {"translation", {0, 0.5, -1.5}}}));
  static const char* const kSphereNames[6] = {"sphere_refraction", "sphere_opaque", "sphere_alphatest",
                                              "sphere_dither", "sphere_additive", "sphere_detail"};
  for (int i = 0; i < 6; ++i)
    children.push_back(g.node({{"name", kSphereNames[i]},
                               {"mesh", g.mesh(kSphereNames[i], sphereGeometry(12, 24, 0.45f), spheres[i])},
                               {"translation", {-2.5 + i, 0.5, 0.5}}}));
  children.push_back(g.node({{"name", "camera"}, {"camera", 0}, {"translation", {0, 2.5, 5}},
                             {"rotation", {-0.2297529, 0, 0, 0.9732489}}}));
  json sun = {{"name", "sun"}, {"rotation", {-0.3826834, 0, 0, 0.9238795}}};
  sun["extensions"]["KHR_lights_punctual"]["light"] = 0;
  children.push_back(g.node(sun));
  g.doc["nodes"][size_t(root)]["children"] = children;
  g.doc["cameras"] = json::array({json{{"type", "perspective"},
                                       {"perspective", {{"yfov", 0.8}, {"aspectRatio", 1.7778}, {"znear", 0.1}, {"zfar", 100}}}}});
  g.doc["extensionsUsed"] = {"KHR_lights_punctual"};
  g.doc["extensions"]["KHR_lights_punctual"]["lights"] =
      json::array({json{{"name", "sun"}, {"type", "directional"}, {"color", {1, 0.97, 0.92}}, {"intensity", 3}}});
  g.save(dir / "material_board.gltf", {root});
  writeBoardTextures(dir);

  json side;
  side["materials"] = {
      {"board_refraction", {{"shader", "refraction"}, {"refractionRatio", 0.9}, {"roughness", 0.1}}},
      {"board_opaque", {{"shader", "colorOnly"}}},
      {"board_alphatest", {{"shader", "colorOnly"}, {"alphaTest", 0.5}}},
      {"board_dither", {{"shader", "colorOnly"}, {"blendMode", 0}}},
      {"board_additive", {{"shader", "colorOnly"}, {"blendMode", 2}, {"depthFade", {0.5, 1.0}}, {"addBlendScale", 1.5}}},
      {"board_detail", {{"shader", "colorOnly"}, {"detail", "board_noise"}}}};
  writeText(dir / "material_board.bake.json", side.dump(1));
}

// A movie screen: a box 1.6 wide, 0.9 high and 0.05 deep standing 1.2 above the origin, its movie
// material showing "screen.mp4" (its front face, towards +Z, shows the frame upright).
void makeMovieScreen(const fs::path& dir) {
  GltfBuilder g;
  const int material = g.plainMaterial("screen", {1, 1, 1, 1});
  g.node({{"name", "screen"}, {"mesh", g.mesh("screen", cubeGeometry(0.5f), material)},
          {"translation", {0, 1.2, 0}}, {"scale", {1.6, 0.9, 0.05}}});
  g.save(dir / "movie_screen.gltf", {0});
  json side;
  side["materials"] = {{"screen", {{"shader", "movie"}, {"movie", "screen.mp4"}}}};
  writeText(dir / "movie_screen.bake.json", side.dump(1));
}

// The actor model of the loader's rows, under the name the game's loads give it ("hero.fbx"): below
// the top node "hero", "root" (1 up) and the five joints "hips" (the root-transform joint, at rest on
// the root, so the motion taken out of it leaves it where it stands), "spine" (0.5 above it) with
// "head" (0.5 above that), and "arm" (0.3 to the side, 0.4 up from the hips) with
// "hand" (0.4 further out); the joint group "upper" holds spine, head, arm and hand. A PBR column
// "body" skinned to hips, spine and head; an orange point light "glow" on the hand; a camera "eye" on
// the head looking forward; a small box "badge" on the spine whose movie material shows "badge.mp4";
// element IDs "CULLING_CENTER" (by path: the hips) and "grip" (the hand, moved 0.1 along X and turned
// 0.5 about Z); and the extra data's two "Collision" items: "body" on the spine (a sphere of size 0.3,
// group "player", mask "enemy", enabled, with extra data {"sound": "thud"}) and "fist" on the hand (a
// box 0.1 x 0.2 x 0.3 turned 90 degrees about Z and offset 0.1 along X, target "enemy", group "enemy",
// mask "player" and "enemy", disabled), then "author".
void makeHero(const fs::path& dir) {
  GltfBuilder g;
  Primitive p;
  constexpr int kRings = 12;
  const float ring[4][2] = {{0.15f, 0.1f}, {-0.15f, 0.1f}, {-0.15f, -0.1f}, {0.15f, -0.1f}};
  for (int r = 0; r <= kRings; ++r) {
    const float y = 1.0f + 1.2f * float(r) / kRings;
    const uint8_t joint = y < 1.5f ? 0 : y < 2.0f ? 1 : 2;   // hips, spine, head
    for (const auto& c : ring) {
      p.pos.insert(p.pos.end(), {c[0], y, c[1]});
      const float len = std::sqrt(c[0] * c[0] + c[1] * c[1]);
      p.nrm.insert(p.nrm.end(), {c[0] / len, 0, c[1] / len});
      p.tan.insert(p.tan.end(), {0, 1, 0, 1});
      p.uv.insert(p.uv.end(), {0, float(r) / kRings});
      p.joints.insert(p.joints.end(), {joint, 0, 0, 0});
      p.weights.insert(p.weights.end(), {1, 0, 0, 0});
    }
  }
  for (uint32_t r = 0; r < kRings; ++r)
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t a = r * 4 + k, b = r * 4 + (k + 1) % 4, c = a + 4, d = b + 4;
      p.indices.insert(p.indices.end(), {a, b, c, b, d, c});
    }
  const int body = g.mesh("body", p, g.plainMaterial("skin", {0.3, 0.6, 0.9, 1}));
  const int badge = g.mesh("badge", cubeGeometry(0.08f), g.plainMaterial("badge", {1, 1, 1, 1}));
  g.node({{"name", "hero"}, {"children", {1, 8}}});                                     // 0
  g.node({{"name", "root"}, {"translation", {0, 1, 0}}, {"children", {2}}});            // 1
  g.node({{"name", "hips"}, {"children", {3, 5}}});                                      // 2
  g.node({{"name", "spine"}, {"translation", {0, 0.5, 0}}, {"children", {4, 9}}});       // 3
  g.node({{"name", "head"}, {"translation", {0, 0.5, 0}}, {"children", {10}}});          // 4
  g.node({{"name", "arm"}, {"translation", {0.3, 0.4, 0}}, {"children", {6}}});          // 5
  g.node({{"name", "hand"}, {"translation", {0.4, 0, 0}}, {"children", {7}}});           // 6
  json glow = {{"name", "glow"}, {"translation", {0.1, 0, 0}}};                          // 7
  glow["extensions"]["KHR_lights_punctual"]["light"] = 0;
  g.node(glow);
  g.node({{"name", "body"}, {"mesh", body}, {"skin", 0}});                               // 8
  g.node({{"name", "badge"}, {"mesh", badge}, {"translation", {0, 0.2, 0.15}}});         // 9
  g.node({{"name", "eye"}, {"camera", 0}, {"translation", {0, 0.1, 0.2}}});              // 10
  // Inverse bind matrices (column-major): the joints' rest positions taken out.
  const float rest[5][3] = {{0, 1, 0}, {0, 1.5f, 0}, {0, 2, 0}, {0.3f, 1.4f, 0}, {0.7f, 1.4f, 0}};
  std::vector<float> ibm;
  for (const auto& at : rest) ibm.insert(ibm.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -at[0], -at[1], -at[2], 1});
  g.doc["skins"] = json::array({json{{"joints", {2, 3, 4, 5, 6}}, {"skeleton", 2}, {"inverseBindMatrices", g.accessor(ibm, 5126, "MAT4", 16)}}});
  g.doc["cameras"] = json::array({json{{"type", "perspective"},
                                       {"perspective", {{"yfov", 0.9}, {"aspectRatio", 1.5}, {"znear", 0.05}, {"zfar", 200}}}}});
  g.doc["extensionsUsed"] = {"KHR_lights_punctual"};
  g.doc["extensions"]["KHR_lights_punctual"]["lights"] =
      json::array({json{{"name", "glow"}, {"type", "point"}, {"color", {1, 0.6, 0.2}}, {"intensity", 5}, {"range", 2}}});
  g.save(dir / "hero.fbx.gltf", {0});

  json side;
  side["rootJoint"] = "hips";
  side["jointGroups"] = {"upper"};
  for (const char* joint : {"spine", "head", "arm", "hand"}) side["nodes"][joint] = {{"jointGroup", 0}};
  side["materials"] = {{"badge", {{"shader", "movie"}, {"movie", "badge.mp4"}}}};
  side["elementIDs"] = {{"CULLING_CENTER", "hero/root/hips"},
                        {"grip", {{"target", "hand"}, {"offset", {0.1, 0, 0}}, {"rotation", {0, 0, 0.5}}}}};
  side["extradata"] = json::array(
      {json{{"Collision", {{"name", "body"}, {"attach", "spine"}, {"group", "player"}, {"mask", "enemy"}, {"enable", true},
                           {"shapes", json::array({json{{"type", "sphere"}, {"size", {0.3}}}})},
                           {"extraData", {{"sound", "thud"}}}}}},
       json{{"Collision", {{"name", "fist"}, {"attach", "hand"}, {"target", "enemy"}, {"group", "enemy"},
                           {"mask", {"player", "enemy"}}, {"enable", false},
                           {"shapes", json::array({json{{"type", "box"}, {"size", {0.1, 0.2, 0.3}},
                                                        {"rotate", {0, 0, 90}}, {"offset", {0.1, 0, 0}}}})}}}},
       json{{"author", "qel_scenebake"}}});
  writeText(dir / "hero.fbx.bake.json", side.dump(1));
}

// The mesh rows' model ("obstacle_set"): five boxes on top nodes of their own, each a mesh of its
// own material, and the extra data's "Obstacle" items that give meshes rigid bodies, by node name
// (key 0x93B1868E). "wall" spans (-100, 0, -50) to (100, 200, 50) in model units: group 3, mask
// default, no mass, restitution 0.75, turning about Y only. "crate" (a unit box at x = 3): group 0
// and the group "player", mask 6, mass 2, friction 0.9, rolling friction 0.1, damping 0.25 and 0.5
// (keys 0x305F9EBB, 0x09ED91DD), gravity scale 0.5; a second "crate" item after it (mass 9) is never
// read. "nomask": mask 0; "badgroup": group 2.5, a value that gives no bits. "bare" has no item: only
// an untagged dictionary naming it. "author" closes the list.
void makeObstacleSet(const fs::path& dir) {
  GltfBuilder g;
  const auto box = [](const float lo[3], const float hi[3]) {
    Primitive p = cubeGeometry(0.5f);
    for (size_t i = 0; i < p.pos.size(); ++i) p.pos[i] = lo[i % 3] + (p.pos[i] + 0.5f) * (hi[i % 3] - lo[i % 3]);
    return p;
  };
  const float wallLo[3] = {-100, 0, -50}, wallHi[3] = {100, 200, 50};
  const float unitLo[3] = {-0.5f, -0.5f, -0.5f}, unitHi[3] = {0.5f, 0.5f, 0.5f};
  std::vector<int> roots;
  int at = 0;
  for (const char* name : {"wall", "crate", "nomask", "badgroup", "bare"}) {
    const bool wall = std::string(name) == "wall";
    const int mesh = g.mesh(name, box(wall ? wallLo : unitLo, wall ? wallHi : unitHi),
                            g.plainMaterial(std::string(name) + "_paint", {0.5, 0.5, 0.5, 1}));
    json node = {{"name", name}, {"mesh", mesh}};
    if (!wall) node["translation"] = {3 * at, 0, 0};
    roots.push_back(g.node(node));
    ++at;
  }
  g.save(dir / "obstacle_set.gltf", roots);

  const auto obstacle = [](json entry) { return json{{"!Obstacle", std::move(entry)}}; };
  json side;
  side["extradata"] = json::array(
      {json{{"wall", obstacle({{"0x93B1868E", "wall"}, {"group", 3}, {"restitution", 0.75}, {"angularFactor", {0, 1, 0}}})}},
       json{{"crate", obstacle({{"0x93B1868E", "crate"}, {"group", json::array({0, "player"})}, {"mask", 6}, {"mass", 2},
                                {"friction", 0.9}, {"rollingFriction", 0.1}, {"0x305F9EBB", 0.25}, {"0x09ED91DD", 0.5},
                                {"gravityScale", 0.5}})}},
       json{{"crate", obstacle({{"0x93B1868E", "crate"}, {"mass", 9}})}},
       json{{"nomask", obstacle({{"0x93B1868E", "nomask"}, {"mask", 0}})}},
       json{{"badgroup", obstacle({{"0x93B1868E", "badgroup"}, {"group", 2.5}})}},
       json{{"bare", {{"0x93B1868E", "bare"}, {"mass", 1}}}},
       json{{"author", "qel_scenebake"}}});
  writeText(dir / "obstacle_set.bake.json", side.dump(1));
}

// An actor model whose one mesh "cape" (a 15 x 15 grid, the waving grid's vertices) plays the
// geometry cache "cache/wave.cba", under the name "cape.fbx". Kept apart from the hero: a model with a
// cache needs the geometry-cache manager wherever it is loaded.
void makeCape(const fs::path& dir) {
  GltfBuilder g;
  g.node({{"name", "cape"}, {"mesh", g.mesh("cape", gridGeometry(15, 1), g.plainMaterial("cape", {0.8, 0.2, 0.3, 1}))}});
  g.save(dir / "cape.fbx.gltf", {0});
  json side;
  side["nodes"]["cape"] = {{"geometryCache", "cache/wave.cba"}};
  writeText(dir / "cape.fbx.bake.json", side.dump(1));
}

// Two small rigs for the pose fetch, one cube on "hips" each: the source ("pose_source") has a whole
// arm, "arm0" > "arm1" > "hand", and a leg "leg0"; the target ("pose_target") has "arm0" and "leg0"
// only. Their joint-group tables list "arm" and "leg" in opposite orders, so a group has another
// index in each. Element IDs: the source's "grip" on its hand and "knee" on its leg, the target's
// own "knee"; a "Collision" in each model's extra data.
void makePoseRig(const fs::path& dir, const char* name, bool wholeArm) {
  GltfBuilder g;
  const int material = g.plainMaterial("rig", {0.5, 0.5, 0.5, 1});
  const int hips = g.node({{"name", "hips"}, {"mesh", g.mesh("hips", cubeGeometry(0.2f), material)}});
  const int arm0 = g.node({{"name", "arm0"}, {"translation", {0.3, 0.5, 0}}});
  std::vector<int> hipChildren = {arm0};
  if (wholeArm) {
    const int arm1 = g.node({{"name", "arm1"}, {"translation", {0.4, 0, 0}}, {"rotation", {0, 0, 0.2588190, 0.9659258}}});
    const int hand = g.node({{"name", "hand"}, {"translation", {0.3, 0, 0}}});
    g.doc["nodes"][size_t(arm0)]["children"] = {arm1};
    g.doc["nodes"][size_t(arm1)]["children"] = {hand};
  }
  hipChildren.push_back(g.node({{"name", "leg0"}, {"translation", {0.1, -0.4, 0}}}));
  g.doc["nodes"][size_t(hips)]["children"] = hipChildren;
  g.save(dir / (std::string(name) + ".gltf"), {hips});
  json side;
  const int arm = wholeArm ? 0 : 1, leg = wholeArm ? 1 : 0;
  side["jointGroups"] = wholeArm ? json{"arm", "leg"} : json{"leg", "arm"};
  side["nodes"]["arm0"] = {{"jointGroup", arm}};
  side["nodes"]["leg0"] = {{"jointGroup", leg}};
  if (wholeArm) {
    side["nodes"]["arm1"] = {{"jointGroup", arm}};
    side["nodes"]["hand"] = {{"jointGroup", arm}};
    side["elementIDs"] = {{"grip", {{"target", "hand"}, {"offset", {0, 0.1, 0}}}},
                          {"knee", {{"target", "leg0"}, {"offset", {0, 0, 0.2}}}}};
  } else {
    side["elementIDs"] = {{"knee", {{"target", "leg0"}, {"offset", {0, 0, 0.5}}}}};
  }
  // One collision each: a ball in the source's palm, a box round the target's upper arm.
  const json sphere = {{"type", "sphere"}, {"size", json::array({0.1})}}, box = {{"type", "box"}, {"size", {0.2, 0.1, 0.1}}};
  side["extradata"]["Collision"] = wholeArm ? json{{"name", "palm"}, {"attach", "hand"}, {"enable", true}, {"shapes", json::array({sphere})}}
                                            : json{{"name", "upper"}, {"attach", "arm0"}, {"enable", true}, {"shapes", json::array({box})}};
  writeText(dir / (std::string(name) + ".bake.json"), side.dump(1));
}

// Nodes placed by matrices, as other tools write them: a turned, scaled and moved cube, a mirror and
// an axis scaled to nothing (each matrix in glTF's column-major order).
void makeMatrixNodes(const fs::path& dir) {
  GltfBuilder g;
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  // Scale (1, 2, 3), then a turn of 30 degrees about Z, then a move to (1, 2, 3).
  const json placed = {c, s, 0, 0, -2 * s, 2 * c, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1};
  const json mirrored = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Scale (1, 0, 1), then a quarter turn about X.
  const json collapsed = {1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  g.node({{"name", "placed"}, {"mesh", g.mesh("cube", cubeGeometry(0.5f), -1)}, {"matrix", placed}});
  g.node({{"name", "mirrored"}, {"matrix", mirrored}});
  g.node({{"name", "collapsed"}, {"matrix", collapsed}});
  g.save(dir / "matrix_nodes.gltf", {0, 1, 2});
}

// A strip of four triangles along +X (its vertices zigzag between y = 0 and y = 1) and a fan of six
// about the middle of a hexagon, both facing +Z.
void makeStripAndFan(const fs::path& dir) {
  GltfBuilder g;
  const auto vertices = [](Primitive& p, const std::vector<std::array<float, 2>>& at) {
    for (const auto& xy : at) {
      p.pos.insert(p.pos.end(), {xy[0], xy[1], 0});
      p.nrm.insert(p.nrm.end(), {0, 0, 1});
      p.tan.insert(p.tan.end(), {1, 0, 0, 1});
      p.uv.insert(p.uv.end(), {xy[0], xy[1]});
      p.indices.push_back(uint32_t(p.indices.size()));
    }
  };
  Primitive strip, fan;
  vertices(strip, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}});
  std::vector<std::array<float, 2>> hexagon = {{0, 0}};
  for (int k = 0; k <= 6; ++k) hexagon.push_back({float(std::cos(M_PI * k / 3)), float(std::sin(M_PI * k / 3))});
  vertices(fan, hexagon);
  g.node({{"name", "strip"}, {"mesh", g.mesh("strip", strip, -1, json::object(), 5)}});
  g.node({{"name", "fan"}, {"mesh", g.mesh("fan", fan, -1, json::object(), 6)}});
  g.save(dir / "strip_fan.gltf", {0, 1});
}

// A quad textured with a JPEG of four flat quadrants (red, green, blue and white, 8 x 8 pixels each:
// one block of the JPEG each).
void makeJpegQuad(const fs::path& dir) {
  GltfBuilder g;
  const int material = g.texturedMaterial("quadrants", "quadrants.jpg");
  g.node({{"name", "quad"}, {"mesh", g.mesh("quad", gridGeometry(1, 1), material)}});
  g.save(dir / "jpeg_quad.gltf", {0});
  Image quadrants;
  quadrants.width = quadrants.height = 16;
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const uint8_t* c = colours[(y / 8) * 2 + x / 8];
      quadrants.rgba.insert(quadrants.rgba.end(), c, c + 4);
    }
  writeJpeg(dir / "quadrants.jpg", quadrants, false);
}

// A wedge in OBJ form with two materials (so two draw blocks), the checker on one of them.
void makeObjWedge(const fs::path& dir) {
  writeText(dir / "wedge.obj",
            "# a wedge: a square base and a sloped top\n"
            "mtllib wedge.mtl\n"
            "o wedge\n"
            "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nv 0 1 0\nv 0 1 1\n"
            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
            "vn 0 -1 0\nvn 0.7071 0.7071 0\n"
            "usemtl base\n"
            "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
            "usemtl slope\n"
            "f 2/1/2 5/2/2 6/3/2 3/4/2\n");
  writeText(dir / "wedge.mtl", "newmtl base\nKd 0.5 0.5 0.5\nnewmtl slope\nKd 1 1 1\nmap_Kd cube.png\n");
  writeChecker(dir / "cube.png");
}

// A square in OBJ form whose material names its grey JPEG with backslashes between the folders, as
// many tools write it: ".\textures\grey.jpg".
void makeObjBackslash(const fs::path& dir) {
  writeText(dir / "backslash.obj",
            "mtllib backslash.mtl\n"
            "o square\n"
            "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
            "usemtl grey\n"
            "f 1/1 2/2 3/3 4/4\n");
  writeText(dir / "backslash.mtl", "newmtl grey\nKd 1 1 1\nmap_Kd .\\textures\\grey.jpg\n");
  Image grey;
  grey.width = grey.height = 8;
  for (int i = 0; i < 64; ++i) grey.rgba.insert(grey.rgba.end(), {128, 128, 128, 255});
  fs::create_directories(dir / "textures");
  writeJpeg(dir / "textures" / "grey.jpg", grey, true);
}

// The scene viewer's sky scene (sky_sources.h): the craft and the ground, each an OBJ with its
// material file, texture and side file.
void makeSkyScene(const fs::path& dir) {
  writeText(dir / "sky_craft.obj", skyCraftObj());
  writeText(dir / "sky_craft.mtl", skyCraftMtl());
  writeText(dir / "sky_craft.bake.json", skyCraftSide());
  writePng(dir / "sky_craft.png", skyCraftTexture());
  writeText(dir / "sky_ground.obj", skyGroundObj());
  writeText(dir / "sky_ground.mtl", skyGroundMtl());
  writeText(dir / "sky_ground.bake.json", skyGroundSide());
  writePng(dir / "sky_ground.png", skyGroundTexture());
}

// The load benchmark's model: 200 meshes of 50 x 50 vertices (500,000 in all), each on its own node
// in a 20 x 10 grid; the buffer lies beside the glTF.
void makeBenchSource(const fs::path& dir) {
  GltfBuilder g;
  const int material = g.plainMaterial("grid", {0.7, 0.7, 0.7, 1});
  std::vector<int> roots;
  for (int i = 0; i < 200; ++i) {
    const int mesh = g.mesh("tile" + std::to_string(i), gridGeometry(49, 0.5f), material);
    roots.push_back(g.node({{"name", "tile" + std::to_string(i)}, {"mesh", mesh}, {"translation", {i % 20, 0, i / 20}}}));
  }
  g.save(dir / "grid200.gltf", roots, true);
}

// ---- custom shader files ----

int customShader(const fs::path& input, const fs::path& output) {
  const std::vector<uint8_t> code = readFile(input);
  shader_reflection::Reflected reflected;
  if (!shader_reflection::reflect(code, reflected)) return 1;
  zuPackWriterInline<4096, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    zuPackWriter::DictScope root(w);
    w.writeKey(zuKey("version"));
    w.writeInt(5);
    w.writeKey(zuKey("vk"));
    zuPackWriter::DictScope vk(w);
    w.writeKey(zuKey("ps"));
    zuPackWriter::DictScope ps(w);
    w.writeKey(zuKey("shader"));
    w.writeBlob(code.data(), uint32_t(code.size()));
    w.writeKey(zuKey("meta"));
    zuPackWriter::DictScope meta(w);
    w.writeKey(zuKey("version"));
    w.writeInt(1);
    w.writeKey(zuKey("tex"));
    {
      zuPackWriter::DictScope tex(w);
      w.writeKey(zuKey("list"));
      zuPackWriter::ListScope list(w);
      for (const shader_reflection::Reflected::Texture& t : reflected.textures) {
        zuPackWriter::DictScope e(w);
        w.writeKey(zuKey("name"));
        w.writeString(t.name.c_str());
        w.writeKey(zuKey("slot"));
        w.writeInt(t.slot);
      }
    }
    // The material's constants: the members of the shader's first constant block, defaults zero.
    w.writeKey(zuKey("cb"));
    zuPackWriter::DictScope cb(w);
    std::vector<const shader_reflection::Reflected::Constant*> constants;
    uint32_t valueSize = 0;
    for (const shader_reflection::Reflected::Constant& c : reflected.constants) {
      // The reader places the constants one after another on 16-byte boundaries: any other type
      // would move every constant after it.
      if (c.kind.empty())
        fail(input.string() + ": constant " + c.name + " is not a float4, int4, uint4 or float4x4");
      constants.push_back(&c);
      valueSize = std::max(valueSize, c.offset + c.size);
    }
    w.writeKey(zuKey("num_params"));
    w.writeInt(int64_t(constants.size()));
    w.writeKey(zuKey("value_size"));
    w.writeUInt((valueSize + 15) / 16 * 16);
    w.writeKey(zuKey("names"));
    {
      zuPackWriter::ListScope l(w);
      for (const auto* c : constants) w.writeString(c->name.c_str());
    }
    w.writeKey(zuKey("kinds"));
    {
      zuPackWriter::ListScope l(w);
      for (const auto* c : constants) w.writeString(c->kind.c_str());
    }
    w.writeKey(zuKey("values"));
    zuPackWriter::ListScope l(w);
    for (const auto* c : constants) {
      const std::vector<float> zeros(c->size / 4, 0.0f);
      w.writeFloatArray(zeros.data(), uint32_t(zeros.size()), zuPackPrecision::FLOAT32);
    }
  }
  file.finish();
  writeFile(output, out.data(), size_t(out.position()));
  return 0;
}

// ---- geometry caches ----

uint32_t numberArgument(const std::string& text, const char* what) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end || n == 0 || n > 4096) fail(std::string(what) + " must be a number from 1 to 4096: " + text);
  return uint32_t(n);
}

int geometryCache(std::vector<std::string> args) {
  scenebake::GeometryCacheOptions options;
  options.endTime = -1;
  uint32_t grid = 16, frames = 30;
  while (args.size() > 1) {
    if (args[0] == "--lz4") {
      options.compress = true;
    } else if (args[0] == "--small") {
      options.smallVertices = true;
    } else if ((args[0] == "--grid" || args[0] == "--frames") && args.size() > 2) {
      (args[0] == "--grid" ? grid : frames) = numberArgument(args[1], args[0].c_str());
      args.erase(args.begin());
    } else {
      fail("unknown geometry-cache option " + args[0]);
    }
    args.erase(args.begin());
  }
  if (args.size() != 1 || grid < 2) fail("usage: --geometry-cache [--lz4] [--small] [--grid N] [--frames N] OUT.cba");
  std::vector<scenebake::GeometryCacheFrameData> data;
  for (uint32_t f = 0; f < frames; ++f) data.push_back(scenebake::waveFrame(grid, f, options.smallVertices));
  const std::vector<uint8_t> bytes = scenebake::writeGeometryCache(data, options);
  writeFile(args[0], bytes.data(), bytes.size());
  return 0;
}

int64_t tickArgument(const std::string& text) {
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end) fail("not a tick count: " + text);
  return n;
}

int sideCar(std::vector<std::string> args) {
  const fs::path out = args[0];
  args.erase(args.begin());
  scenebake::GeometryCacheSideCar side;
  for (; args.size() >= 2; args.erase(args.begin(), args.begin() + 2)) {
    const std::string& value = args[1];
    if (args[0] == "--path") {
      side.path = value;
    } else if (args[0] == "--start") {
      side.start = tickArgument(value);
    } else if (args[0] == "--end") {
      side.end = tickArgument(value);
    } else if (args[0] == "--loop") {
      side.loop = value != "0";
    } else if (args[0] == "--offset") {
      const size_t comma = value.find(',');
      side.startOffset.push_back(tickArgument(value.substr(0, comma)));
      if (comma != std::string::npos) side.startOffset.push_back(tickArgument(value.substr(comma + 1)));
    } else {
      fail("unknown side-car option " + args[0]);
    }
  }
  if (!args.empty()) fail("side-car option without a value: " + args[0]);
  const std::vector<uint8_t> bytes = scenebake::writeGeometryCacheSideCar(side);
  writeFile(out, bytes.data(), bytes.size());
  return 0;
}

// A timeline piece's pack or a cut-scene file: the document's object as the root dictionary.
int jsonPack(const fs::path& input, const fs::path& output, const char* what) {
  const std::vector<uint8_t> bytes = readFile(input);
  const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) fail(input.string() + " is not a JSON object");
  zuPackWriterInline<65536, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    writeJson(w, doc);
  }
  file.finish();
  if (out.overflowed()) fail(std::string("the ") + what + " does not fit in memory");
  writeFile(output, out.data(), size_t(out.position()));
  return 0;
}

// The image a projective spot light casts in the tests, 32 x 32 texels whose orientation the eye can
// check: red, green, blue and white quadrants (top left, top right, bottom left, bottom right), a
// black frame two texels wide and a black arrow along the red and green quadrants' edge, pointing up.
Image projectorPattern() {
  Image img;
  img.width = img.height = 32;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      const bool left = x < 16, top = y < 16;
      std::array<uint8_t, 4> c = top ? (left ? std::array<uint8_t, 4>{230, 40, 40, 255} : std::array<uint8_t, 4>{40, 200, 60, 255})
                                     : (left ? std::array<uint8_t, 4>{50, 80, 230, 255} : std::array<uint8_t, 4>{240, 240, 240, 255});
      const bool frame = x < 2 || x > 29 || y < 2 || y > 29;
      // The arrow: a shaft four texels wide from row 6 to row 14, a head widening from row 3 to row 7.
      const int dx = std::abs(int(x) * 2 - 31);   // twice the distance from the middle, odd
      const bool shaft = dx <= 3 && y >= 6 && y <= 14, head = y >= 3 && y <= 7 && dx <= 2 * int(y - 3) + 1;
      if (frame || shaft || head) c = {0, 0, 0, 255};
      img.rgba.insert(img.rgba.end(), c.begin(), c.end());
    }
  return img;
}

// The generated source of the built-in cube maps. The file is rewritten only when its text changes,
// so a rebuilt baker does not recompile the engine's images.
int builtinCubemaps(const fs::path& out) {
  std::string source =
      "// Generated by qel_scenebake --builtin-cubemaps; do not edit.\n"
      "#include \"zu/gfx/builtincubemaps.h\"\n\nnamespace {\n\n";
  std::string adds;
  const struct {
    CubemapKind kind;
    const char* which;
  } cubes[] = {{CubemapKind::RADIANCE, "RADIANCE"}, {CubemapKind::IRRADIANCE, "IRRADIANCE"}};
  for (const auto& cube : cubes)
    for (const bool bc6h : {true, false}) {
      const std::string var = std::string("k") + cube.which + (bc6h ? "_BC6H" : "_RGBA16F");
      source += tools::byteArraySource(var, builtinCubemapImage(cube.kind, bc6h));
      adds += std::string("    zuRegisterBuiltinCubemapImage(zuBuiltinCubemap::") + cube.which +
              ", zuBuiltinCubemapForm::" + (bc6h ? "BC6H" : "RGBA16F") + ", " + var + ", sizeof(" + var + "));\n";
    }
  source += "struct BuiltinCubemaps {\n  BuiltinCubemaps() {\n" + adds + "  }\n} builtinCubemaps;\n\n}  // namespace\n";
  if (fs::exists(out)) {
    const std::vector<uint8_t> old = readFile(out);
    if (std::string(old.begin(), old.end()) == source) return 0;
  }
  writeText(out, source);
  return 0;
}

int run(std::vector<std::string> args) {
  if (args.size() == 2 && args[0] == "--make-sources") {
    const fs::path dir = args[1];
    fs::create_directories(dir);
    makeCube(dir);
    makeSkinnedBar(dir);
    makeSkinnedChain(dir);
    makeLitBar(dir);
    makeMorphPlane(dir);
    makeInstancedTrio(dir);
    makeLodSphere(dir);
    makeLitSet(dir);
    makeMaterialBoard(dir);
    makeDecalBox(dir);
    makeMovieScreen(dir);
    makePoseRig(dir, "pose_source", true);
    makePoseRig(dir, "pose_target", false);
    makeHero(dir);
    makeCape(dir);
    makeObstacleSet(dir);
    makeObjWedge(dir);
    makeMatrixNodes(dir);
    makeStripAndFan(dir);
    makeJpegQuad(dir);
    makeObjBackslash(dir);
    makeSkyScene(dir);
    return 0;
  }
  if (args.size() == 2 && args[0] == "--make-bench-source") {
    fs::create_directories(args[1]);
    makeBenchSource(args[1]);
    return 0;
  }
  if (args.size() == 3 && args[0] == "--custom-shader") return customShader(args[1], args[2]);
  if (args.size() >= 2 && args[0] == "--geometry-cache") return geometryCache({args.begin() + 1, args.end()});
  if (args.size() >= 2 && args[0] == "--side-car") return sideCar({args.begin() + 1, args.end()});
  if (args.size() == 3 && args[0] == "--timeline-pack") return jsonPack(args[1], args[2], "timeline");
  if (args.size() == 3 && args[0] == "--cutscene-pack") return jsonPack(args[1], args[2], "cut-scene");
  if (args.size() == 2 && args[0] == "--builtin-cubemaps") return builtinCubemaps(args[1]);
  if (args.size() == 3 && args[0] == "--effect") return bakeEffect(args[1], args[2]);
  if (args.size() == 2 && args[0] == "--lens-images") {
    const fs::path dir = args[1];
    fs::create_directories(dir / "bokehshapes");
    fs::create_directories(dir / "lensdirt");
    writeTexture(dir / "bokehshapes", "bokehshape00.dds", bokehShape(), false);
    writeTexture(dir / "lensdirt", "lensdirt00.dds", lensDirt(), false);
    return 0;
  }
  if (args.size() == 2 && args[0] == "--evening-sky") {
    const fs::path dir = fs::path(args[1]) / "envmaps";
    fs::create_directories(dir);
    writeText(dir / "envmaps.conf", "- {name: evening, filename: evening.zuibl}\n");
    writeText(dir / "evening.zuibl", "ibl_radiance: evening_rad.txb\nibl_irradiance: evening_irr.txb\n");
    for (const auto& [kind, file, side] : {std::tuple{CubemapKind::RADIANCE, "evening_rad.txb", 32u},
                                           std::tuple{CubemapKind::IRRADIANCE, "evening_irr.txb", 8u}}) {
      const std::vector<uint8_t> image =
          zuEncodeTxbImage("R16G16B16A16_FLOAT", side, side, skyCubeLevels(kind, kEveningSky, side), true);
      writeFile(dir / file, image.data(), image.size());
    }
    return 0;
  }
  if (args.size() == 2 && args[0] == "--projector-pattern") {
    const fs::path out = args[1];
    writeTexture(out.parent_path().empty() ? fs::path(".") : out.parent_path(), out.filename().string(),
                 projectorPattern(), out.extension() == ".txb");
    return 0;
  }
  Options opt;
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--dictionary")
      opt.dictionary = true;
    else if (args[0] == "--half")
      opt.half = true;
    else if (args[0] == "--txb")
      opt.txb = true;
    else
      break;
    args.erase(args.begin());
  }
  if (args.size() != 2) {
    std::fprintf(stderr,
                 "usage: qel_scenebake --make-sources DIR\n"
                 "       qel_scenebake --make-bench-source DIR\n"
                 "       qel_scenebake [--dictionary] [--half] [--txb] IN.gltf|IN.glb|IN.obj OUT.scn\n"
                 "       qel_scenebake --custom-shader IN.spv OUT\n"
                 "       qel_scenebake --geometry-cache [--lz4] [--small] [--grid N] [--frames N] OUT.cba\n"
                 "       qel_scenebake --side-car OUT.zpk [--path P] [--start T] [--end T] [--loop 0|1] [--offset A[,B]]\n"
                 "       qel_scenebake --timeline-pack IN.json OUT.zutimeline.zpk\n"
                 "       qel_scenebake --cutscene-pack IN.json OUT.zucutscene.zpk\n"
                 "       qel_scenebake --lens-images DIR\n"
                 "       qel_scenebake --evening-sky DIR\n"
                 "       qel_scenebake --builtin-cubemaps OUT.cpp\n"
                 "       qel_scenebake --projector-pattern OUT.dds|OUT.txb\n"
                 "       qel_scenebake --effect IN.json OUT.vfxb\n");
    return 2;
  }
  try {
    bake(args[0], args[1], opt);
  } catch (const json::exception& e) {
    // A side file of the wrong shape (a text where a dictionary belongs, say): the line names the
    // file and what the JSON library found, after its "[json.exception...] " tag.
    fs::path side = args[0];
    side.replace_extension(".bake.json");
    const std::string what = e.what();
    const size_t tag = what.find("] ");
    fail(side.string() + ": " + (tag == std::string::npos ? what : what.substr(tag + 2)));
  }
  bakeTakes(args[0], args[1]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run({argv + 1, argv + argc});
  } catch (const scenebake::BakeError& e) {
    std::fprintf(stderr, "qel_scenebake: %s\n", e.what());
    return 1;
  }
}
