/*
 * Supplies a model load with textures and shaders while logging its requests, then turns the
 * loaded resource into JSON. A test passes a RecordingServices to the load and hands the result to
 * resourceJson, which walks it through its getters and leaves pack data, lights and number arrays
 * to small helpers. Pointers are reduced to IDs, indices, sizes or a loaded/none mark, so dumps of
 * separate loads can be equal. The JSON keeps insertion order and compares by it, so moving a
 * member breaks the match with a stored dump. reviewText lays out the same JSON for reading.
 */
#pragma once

// Loading model resources in tests: services that record what a load asks for, and a loaded
// resource written out whole as JSON, so two loads (or a load and a reviewed golden file) compare
// at once.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/device.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/texture.h"
#include "zu/pack/packvar.h"

namespace gfx::testing {

// Texture and shader services that record what a load asks for: every texture name but "missing.dds"
// loads, from the baked DDS file under `textureFolder` when one is set and the file is there (a
// ".txb" name through its ".txb.dds" companion), else as one white texel; paths resolve under
// "/models/".
class RecordingServices final : public zuModelResourceServices {
public:
  // The device is borrowed and has to outlive this object, since loadTexture makes its textures on
  // it.
  explicit RecordingServices(zuDevice* device) : device_(device) {}
  zuGrab<zuTexture> loadTexture(const zuFileKey&, const char* name) override {
    // The name is logged before anything can fail, so the list also holds requests that got no
    // texture, repeats included, in the order they were made.
    textures.push_back(name);
    if (std::string(name) == "missing.dds") return {};
    if (!textureFolder.empty()) {
      std::filesystem::path file = textureFolder / name;
      // Appends to the whole name instead of replacing the extension: cube.txb becomes
      // cube.txb.dds.
      if (file.extension() == ".txb") file += ".dds";
      std::ifstream in(file, std::ios::binary);
      // A file that cannot be opened yields no bytes, which the check below treats as having no
      // baked texture.
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      zuGrab<zuTexture> texture(new zuTexture);
      // A file that is there but does not load as DDS also falls through to the white texel, so a
      // bad file does not show up as a failed request.
      if (!bytes.empty() && texture->createFromDDSMemory(device_, bytes.data(), uint32_t(bytes.size()), 0, name))
        return texture;
    }
    const uint32_t white = 0xFFFFFFFF;
    const zuTextureInitData texel{&white, 4, 4};
    return device_->createTexture2D(texture2D(1, 1), &texel);
  }
  // Counts the call and leaves the texture alone; tests can compare the count with the requests.
  void releaseTexture(zuTexture*) override { ++texturesReleased; }
  bool resolveTexturePath(char* buffer, const char* name, const zuFileKey&, size_t size) override {
    // snprintf cuts a long path to fit and ends it with a zero as long as size is not 0. The
    // result is true even when the path was cut.
    std::snprintf(buffer, size, "/models/%s", name);
    return true;
  }
  const void* loadShader(const zuFileKey&, const char* name) override {
    shaders.push_back(name);
    // The name itself serves as the shader's data, so the returned pointer is good only as long as
    // the caller's string.
    return name;
  }
  // Works because loadShader returns a zero-terminated name. The terminator is counted, so the
  // name "ab" has size 3.
  size_t shaderSize(const void* shader) override { return std::strlen(static_cast<const char*>(shader)) + 1; }
  void releaseShader(const void*) override { ++shadersReleased; }
  bool resolveShaderPath(char* buffer, const char* name, const zuFileKey&, size_t size) override {
    std::snprintf(buffer, size, "/shaders/%s", name);
    return true;
  }

  std::filesystem::path textureFolder;
  std::vector<std::string> textures, shaders;
  int texturesReleased = 0, shadersReleased = 0;

private:
  zuDevice* device_;
};

using ojson = nlohmann::ordered_json;

template <class T>
ojson numbers(const T* values, size_t count) {
  // Starting from an explicit array makes a count of 0 come out as [] and not as null.
  ojson a = ojson::array();
  // A float is widened to double here, so 0.1f is written as 0.10000000149011612. Nothing is
  // rounded, and comparing dumps compares the exact values.
  for (size_t i = 0; i < count; ++i) a.push_back(values[i]);
  return a;
}

// A pack value as JSON: dictionaries by key text ("#<crc>" for a key stored by CRC alone), blobs as
// their length, tags noted under "@tag".
inline ojson packJson(const zuPackVar& v) {
  if (v.isDict()) {
    ojson o = ojson::object();
    // A tag hash of 0 means no tag. A tag without text is written as its hash in decimal, unlike
    // keys, which use hexadecimal.
    if (v.tag().hash) o["@tag"] = v.tag().text ? v.tag().text : std::to_string(v.tag().hash);
    for (zuPackVar item = v.begin(); item.isok(); ++item) {
      char crc[16];
      // Eight digits with leading zeros: the hash 0x1A2B gives #00001A2B. That is 9 characters and
      // a terminator, within the 16 bytes.
      std::snprintf(crc, sizeof crc, "#%08X", item.key().hash);
      o[item.key().text ? item.key().text : crc] = packJson(item.value());
    }
    return o;
  }
  // Lists and arrays both become JSON arrays, so a dump does not tell which of the two the pack
  // used.
  if (v.isList() || v.isArray()) {
    ojson a = ojson::array();
    // In a list the iterator stands for the element itself; in a dictionary the element has to be
    // taken with value().
    for (zuPackVar item = v.begin(); item.isok(); ++item) a.push_back(packJson(item));
    return a;
  }
  if (v.isString()) return v.toString("");
  if (v.isBool()) return v.toBool();
  if (v.isFloat()) return v.toDouble();
  if (v.isFixed()) return v.toInt();
  // Only the length is kept, so two blobs of one size with different bytes look equal in a dump.
  if (v.isBlob()) return ojson{{"blob", v.size()}};
  // Whatever matched no kind above, a value that is not ok included, becomes null.
  return nullptr;
}

// The texture is reduced to loaded or none because its address would differ from one load to the
// next.
inline ojson lightJson(const zuLightElement& l) {
  return {{"nodeID", l.nodeID},         {"castShadow", l.castShadow}, {"priority", l.priority},
          {"intensity", l.intensity},   {"distanceLimit", l.distanceLimit}, {"color", numbers(l.color, 3)},
          {"coneAngle", l.coneAngle},   {"radius", l.radius},         {"innerRadius", l.innerRadius},
          {"textureID", l.textureID},   {"texture", l.texture ? "loaded" : "none"}};
}

// Everything a loaded resource holds, GPU objects by their descriptions.
inline ojson resourceJson(const zuModelResource& r) {
  ojson out;
  // str() can be null, and a JSON string cannot be built from a null pointer, so the empty string
  // takes its place.
  out["rootJoint"] = r.rootJoint().str() ? r.rootJoint().str() : "";
  // Each list is set to an empty array before it is filled, so a resource without entries shows []
  // and not a missing member.
  out["jointGroups"] = ojson::array();
  for (const zuInternedString& g : r.jointGroups()) out["jointGroups"].push_back(g.str() ? g.str() : "");
  out["nodes"] = ojson::array();
  for (const zuNodeHeader& h : r.nodeHeaders()) {
    ojson n;
    n["name"] = h.text(h.name) ? h.text(h.name) : "";
    // Layer and cull mask appear only on nodes that have them, while a nameless node still gets an
    // empty name.
    if (h.text(h.layer)) n["layer"] = h.text(h.layer);
    if (h.text(h.cullMask)) n["cullMask"] = h.text(h.cullMask);
    n["nodeIndex"] = h.nodeIndex;
    n["uid"] = h.uid;
    n["parentUid"] = h.parentUid;
    n["children"] = h.children;
    n["idColor"] = h.idColor;
    n["flags"] = h.flags;
    n["nodeAlpha"] = h.nodeAlpha;
    n["localScaling"] = numbers(h.localScaling, 3);
    n["localRotation"] = numbers(h.localRotation, 3);
    n["localTranslation"] = numbers(h.localTranslation, 3);
    n["jointOrient"] = numbers(h.jointOrient, 3);
    n["rotationOrder"] = h.rotationOrder;
    n["scalePivot"] = numbers(h.scalePivot, 3);
    n["scaleOffset"] = numbers(h.scaleOffset, 3);
    n["rotatePivot"] = numbers(h.rotatePivot, 3);
    n["rotateOffset"] = numbers(h.rotateOffset, 3);
    n["jointGroup"] = h.jointGroup;
    out["nodes"].push_back(n);
  }
  out["materials"] = ojson::array();
  for (uint32_t i = 0; i < r.getMaterialElementCount(); ++i) {
    const zuMaterialElement* m = r.getMaterialElement(i);
    // The albedo colour's four 8-bit channels (red first), the texture coordinates' scales (channels 0
    // to 3, two each), the texture IDs of slots 0 to 10 and the mask of the slots that may be assigned.
    int32_t ids[11];
    uint32_t mask;
    float scales[8];
    // The record is raw bytes, so memcpy reads the values whatever their alignment. The scales
    // fill bytes 364 to 395 and the IDs 448 to 491; a change of the record's layout has to be
    // followed here.
    std::memcpy(ids, m->bytes + 448, sizeof ids);
    std::memcpy(&mask, m->bytes + 264, 4);
    std::memcpy(scales, m->bytes + 364, sizeof scales);
    out["materials"].push_back({{"id", m->materialID()}, {"shaderType", m->shaderType()},
                                {"albedoColor", std::vector<uint8_t>(m->bytes + 260, m->bytes + 264)},
                                {"uvScales", numbers(scales, 8)},
                                {"textureIDs", std::vector<int32_t>(ids, ids + 11)}, {"textureEnableMask", mask},
                                {"tails", {m->tail1.size(), m->tail2.size()}}});
  }
  out["textures"] = ojson::array();
  for (uint32_t i = 0; i < r.getTextureElementCount(); ++i) {
    const zuTextureElement* t = r.getTextureElement(i);
    out["textures"].push_back({{"id", t->id}, {"path", t->path}, {"texture", t->texture ? "loaded" : "none"},
                               {"nameHash", t->nameHash}});
  }
  out["vertexStreams"] = ojson::array();
  for (uint32_t i = 0; i < r.getVertexStreamCount(); ++i) {
    const zuBuffer* b = r.getVertexStream(i);
    // A missing stream is written as null instead of being skipped, so the later ones keep the
    // index that meshes refer to.
    out["vertexStreams"].push_back(b ? ojson{{"elementSize", b->desc().elementSize}, {"elementCount", b->desc().elementCount},
                                             {"usage", b->desc().usage}, {"memory", b->desc().memory}}
                                     : ojson(nullptr));
  }
  out["indexStreams"] = ojson::array();
  for (uint32_t i = 0; i < r.getIndexStreamCount(); ++i) {
    const zuIndexBuffer* b = r.getIndexStream(i);
    out["indexStreams"].push_back(b ? ojson{{"count", b->elementCount()}, {"stride", b->stride()}} : ojson(nullptr));
  }
  out["skeletons"] = ojson::array();
  for (uint32_t s = 0; s < r.getSkeletonCount(); ++s) {
    ojson joints = ojson::array();
    // A joint refers to its node by pointer, which is written as the node's uid, or null when it
    // has none.
    for (const zuJoint& j : *r.getSkeleton(s))
      joints.push_back({{"node", j.node ? ojson(j.node->uid) : ojson(nullptr)},
                        {"bindPose", numbers(j.bindPose, 16)},
                        {"inverseBindPose", numbers(j.inverseBindPose, 16)}});
    out["skeletons"].push_back(joints);
  }
  out["meshes"] = ojson::array();
  for (uint32_t i = 0; i < r.getMeshElementCount(); ++i) {
    const zuMeshElement* m = r.getMeshElement(i);
    ojson mesh;
    mesh["instanceID"] = numbers(m->instanceID(), 16);
    mesh["instanceCount"] = m->instanceCount();
    mesh["nodeIndex"] = m->nodeIndex();
    mesh["skeletonIndex"] = m->skeletonIndex();
    mesh["skinned"] = m->skinned();
    // The mesh knows its buffer only by pointer, so the loop below looks for the stream with the
    // same address and writes its index. The null stays when the mesh has no buffer or no stream
    // matches.
    mesh["vertexStream"] = ojson(nullptr);
    for (uint32_t s = 0; s < r.getVertexStreamCount(); ++s)
      if (m->vertexBuffer() && m->vertexBuffer() == r.getVertexStream(s)) mesh["vertexStream"] = s;
    mesh["vertexStride"] = m->vertexStride();
    mesh["vertexCount"] = m->vertexCount();
    mesh["halfPrecision"] = m->halfPrecision();
    mesh["lod"] = m->lod();
    mesh["boundingRadius"] = m->boundingRadius();
    mesh["aabbMin"] = numbers(m->aabbMin(), 3);
    mesh["aabbMax"] = numbers(m->aabbMax(), 3);
    mesh["localMatrix"] = numbers(m->localMatrix(), 16);
    mesh["billboardType"] = m->billboardType();
    mesh["renderTiming"] = m->renderTiming();
    mesh["sortOffset"] = m->sortOffset();
    mesh["blendShapes"] = ojson::array();
    for (uint32_t s = 0; s < m->blendShapeSlotCount(); ++s) {
      const zuBlendShapeHeader* h = m->getBlendShapeHeader(s);
      // An empty slot stays in the list as null, which keeps the slot numbers of the others.
      mesh["blendShapes"].push_back(h ? ojson(h->fullPathHash) : ojson(nullptr));
    }
    mesh["batches"] = ojson::array();
    for (uint32_t b = 0; b < m->getMaterialCount(); ++b) {
      const zuDrawBlock& d = m->getDrawBlock(b);
      // The block's own materialIndex and the mesh's getMaterialIndex for the batch are both
      // written, so a change in either one shows.
      mesh["batches"].push_back({{"materialID", d.materialIndex}, {"material", m->getMaterialIndex(b)},
                                 {"iStreamIndex", d.iStreamIndex}, {"indexOffset", d.indexOffset},
                                 {"indexCount", d.indexCount}, {"indexFormat", m->getIndexFormat(b)}});
    }
    out["meshes"].push_back(mesh);
  }
  out["blendShapes"] = ojson::array();
  for (uint32_t i = 0; i < r.getBlendShapeCount(); ++i) {
    const zuBlendShapeHeader* h = r.getBlendShapeHeader(i);
    out["blendShapes"].push_back({{"fullPathHash", h->fullPathHash}, {"meshIndex", h->meshIndex},
                                  {"blendShapeIndex", h->blendShapeIndex}});
  }
  out["cameras"] = ojson::array();
  for (uint32_t i = 0; i < r.getCameraCount(); ++i) {
    const zuCameraElement* c = r.getCamera(i);
    out["cameras"].push_back({{"id", c->id}, {"targetID", c->targetID}, {"fov", c->fov}, {"aspect", c->aspect},
                              {"nearClip", c->nearClip}, {"farClip", c->farClip}});
  }
  out["genericParams"] = ojson::array();
  for (uint32_t i = 0; i < r.getGenericParamCount(); ++i) {
    const zuGenericParam* p = r.getGenericParam(i);
    ojson value = ojson::array();
    // Walks whole 4-byte words and ignores what is left over: 10 bytes give two values.
    for (size_t k = 0; k + 4 <= p->value.size(); k += 4) {
      float f;
      int32_t n;
      std::memcpy(&f, p->value.data() + k, 4);
      std::memcpy(&n, p->value.data() + k, 4);
      // The same four bytes were read as float and as integer, and the type picks one: 1 to 5 take
      // the float, 6 and 7 the integer. Other types leave the array empty.
      if (p->type >= 1 && p->type <= 5) value.push_back(f);
      else if (p->type == 6 || p->type == 7) value.push_back(n);
    }
    // Type 8 is text: the empty array is replaced by the bytes up to the first zero.
    if (p->type == 8) value = std::string(reinterpret_cast<const char*>(p->value.data()));
    out["genericParams"].push_back({{"name", p->name}, {"nodeID", p->nodeID}, {"type", p->type}, {"value", value}});
  }
  // Indexed by the LightKind value, so the names have to stay in the enum's order and a new kind
  // needs a name here.
  const char* kinds[] = {"directional", "point", "area", "spot", "ies", "hemisphere", "projectiveSpot", "gamePoint"};
  out["lights"] = ojson::object();
  for (int k = 0; k < zuModelResource::kLightKinds; ++k) {
    const auto kind = zuModelResource::LightKind(k);
    if (!r.getLightCount(kind)) continue;
    for (uint32_t i = 0; i < r.getLightCount(kind); ++i) out["lights"][kinds[k]].push_back(lightJson(*r.getLight(kind, i)));
  }
  // Decals have an element type of their own, so they are written apart from lightJson but under
  // the same lights member.
  for (uint32_t i = 0; i < r.getDecalLightCount(); ++i) {
    const zuDecalLightElement& d = *r.getDecalLight(i);
    out["lights"]["decal"].push_back(
        {{"nodeID", d.nodeID},
         {"priority", d.priority},
         {"intensity", d.intensity},
         {"textureIDs", {d.albedoTextureID, d.normalTextureID, d.roughnessTextureID, d.metallicTextureID}},
         {"textures", {d.albedo ? "loaded" : "none", d.normal ? "loaded" : "none", d.roughness ? "loaded" : "none",
                       d.metallic ? "loaded" : "none"}},
         {"albedoColor", numbers(d.albedoColor, 4)},
         {"normalColor", numbers(d.normalColor, 4)},
         {"roughnessColor", numbers(d.roughnessColor, 2)},
         {"metallicColor", numbers(d.metallicColor, 2)},
         {"uvOffsetScale", numbers(d.uvOffsetScale, 4)},
         {"startSize", numbers(d.startSize, 3)},
         {"endSize", numbers(d.endSize, 3)},
         {"thickness", d.thickness},
         {"oneshot", d.oneshot}});
  }
  out["elementIDs"] = ojson::object();
  for (const std::string& name : r.elementIDNames()) {
    const zuElementID* e = r.findElementID(name.c_str());
    out["elementIDs"][name] = {{"target", e->target.str() ? e->target.str() : ""},
                               {"offset", numbers(e->offset, 3)},
                               {"rotation", numbers(e->rotation, 3)}};
  }
  // A resource without extra data gives null, which stays distinct from an empty dictionary,
  // written as {}.
  out["extradata"] = r.getExtraData().isok() ? packJson(r.getExtraData()) : ojson(nullptr);
  out["lodDistances"] = {numbers(r.lodDistancesA(), 16), numbers(r.lodDistancesB(), 16)};
  return out;
}

// JSON text with one member a line and arrays of plain values on one line, for files people review.
inline std::string reviewText(const ojson& v, int indent = 0) {
  // Members sit one space deeper than their container, and the closing bracket returns to the
  // container's own indent.
  const std::string pad(size_t(indent) + 1, ' '), closing(size_t(indent), ' ');
  const auto plain = [](const ojson& e) { return !e.is_object() && !e.is_array(); };
  if (v.is_object() && !v.empty()) {
    std::string out = "{\n";
    // items() gives no position, so this counts the members to leave the comma off the last one;
    // the text has to stay valid JSON to be parsed back.
    size_t i = 0;
    for (const auto& [k, item] : v.items())
      out += pad + ojson(k).dump() + ": " + reviewText(item, indent + 1) + (++i < v.size() ? ",\n" : "\n");
    return out + closing + "}";
  }
  // One nested object or array is enough to break an array over lines: [1,2,3] stays whole, while
  // [[1],[2]] puts each inner array on its own line.
  if (v.is_array() && !v.empty() && !std::all_of(v.begin(), v.end(), plain)) {
    std::string out = "[\n";
    for (size_t i = 0; i < v.size(); ++i) out += pad + reviewText(v[i], indent + 1) + (i + 1 < v.size() ? ",\n" : "\n");
    return out + closing + "]";
  }
  // Reached by plain values, arrays of them and empty containers. The -1 keeps them on one line
  // and the false leaves non-ASCII text readable; text that is not valid UTF-8 makes dump throw.
  return v.dump(-1, ' ', false);
}

}  // namespace gfx::testing
