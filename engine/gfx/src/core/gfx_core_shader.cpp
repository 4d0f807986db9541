/*
 * Reads and writes shader packs, and keeps native shaders together with the reflection read from
 * them. For pixel shaders, create parses the pack into info_ and hands only the inner "vk" code to
 * the native call; the slot queries then answer from info_. The writer emits the keys the reader
 * looks up, so a change to a key or a default on one side has to be matched on the other. The
 * vertex format at the end simply keeps its own element list.
 */
#include "zu/gfx/shader.h"

#include <cstdio>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/gfx/device.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace {

// Turns a type name into its 1-based place in the table, with 0 for a missing or unknown name:
// "Texture2D" is entry 2 of kTextureTypes, so it gives 3. The order of the tables therefore fixes
// the stored numbers.
int32_t typeOf(const char* text, const char* const* names, int32_t count) {
  if (!text) return 0;
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(text, names[i]) == 0) return i + 1;
  return 0;
}

const char* const kTextureTypes[] = {"Texture1D",      "Texture1DArray", "Texture2D",       "Texture2DArray",
                                     "Texture3D",      "TextureCube",    "TextureCubeArray"};
const char* const kSamplerTypes[] = {"SamplerState", "SamplerComparisonState"};

// Names longer than the record's room are cut to 127 bytes.
void copyName(char (&out)[128], const zuPackVar& entry) {
  const char* text = entry.findValue("name").toString("");
  std::snprintf(out, sizeof(out), "%s", text ? text : "");
}

// Only a value for which isFixed() holds is taken; an absent key or another kind gives the
// fallback.
int32_t intOr(const zuPackVar& entry, const char* key, int32_t fallback) {
  const zuPackVar v = entry.findValue(key);
  return v.isFixed() ? int32_t(v.toInt(fallback)) : fallback;
}

}  // namespace

// Fills out from the pack and returns false, after logging, when the pack is invalid or holds no
// code. The lists are appended to and never cleared, so out should arrive fresh, as it does from
// create.
bool zuReadShaderPack(const void* data, size_t size, zuShaderReflection& out) {
  const uint8_t* root = data ? pack_root(data, size, nullptr) : nullptr;
  // Null data or a missing root leaves a default value here, which the dictionary test below turns
  // into the ordinary error path.
  const zuPackVar pack = root ? zuPackVar(root, static_cast<const uint8_t*>(data) + size) : zuPackVar();
  if (!pack.isDict() || !pack.validate()) {
    zuLogError("<zuShader> the pixel-shader code is no valid shader pack");
    return false;
  }
  const zuPackVar code = pack.findValue("shader").findValue("vk");
  if (!code.isBlob() || code.size() <= 0) {
    zuLogError("<zuShader> the shader pack holds no \"shader\"/\"vk\" code");
    return false;
  }
  out.code = code.blobData();
  out.codeSize = uint32_t(code.size());

  // Samplers are read before textures because the check of sampler_index needs the finished
  // sampler count.
  const zuPackVar samplers = pack.findValue("samplers");
  if (samplers.isList())
    for (zuPackVar entry = samplers.begin(); entry.isok() && entry.cursor(); ++entry) {
      if (!entry.isDict()) continue;
      zuShaderSamplerInfo info{};
      copyName(info.name, entry);
      info.type = typeOf(entry.findValue("type").toString(nullptr), kSamplerTypes, 2);
      info.slot = intOr(entry, "slot", -1);
      out.samplers.push_back(info);
    }
  const zuPackVar textures = pack.findValue("textures");
  if (textures.isList())
    for (zuPackVar entry = textures.begin(); entry.isok() && entry.cursor(); ++entry) {
      if (!entry.isDict()) continue;
      zuShaderTextureInfo info{};
      copyName(info.name, entry);
      info.type = typeOf(entry.findValue("type").toString(nullptr), kTextureTypes, 7);
      info.slot = intOr(entry, "slot", -1);
      info.samplerIndex = intOr(entry, "sampler_index", -1);
      // With 2 samplers, indices 0 and 1 pass, while 2 is logged and becomes -1, meaning no
      // sampler. findSamplerSlot relies on this and indexes the list without an upper check.
      if (info.samplerIndex >= int32_t(out.samplers.size())) {
        zuLogError("<zuShader> texture '%s' names sampler %d of %d", info.name, int(info.samplerIndex),
                   int(out.samplers.size()));
        info.samplerIndex = -1;
      }
      // A texture counts as used unless its entry holds a boolean that says otherwise.
      const zuPackVar used = entry.findValue("used");
      info.used = used.isBool() ? used.toBool(true) : true;
      out.textures.push_back(info);
    }
  return true;
}

void zuWriteShaderPack(zuPackStream& out, const void* code, uint32_t codeSize, const zuShaderPackTexture* textures,
                       size_t textureCount, const zuShaderPackSampler* samplers, size_t samplerCount) {
  // The inner block closes the root dictionary and its lists before finish() runs on the file
  // header.
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    zuPackWriter::DictScope root(w);
    const auto text = [&w](const char* key, const char* value) {
      if (!value) return;
      w.writeKey(zuKey(key));
      w.writeString(value);
    };
    // Negative numbers are left out rather than written; the reader's fallback turns the absent
    // key back into -1, so "no slot" survives the round trip.
    const auto number = [&w](const char* key, int32_t value) {
      if (value < 0) return;
      w.writeKey(zuKey(key));
      w.writeInt(value);
    };
    number("version", 2);
    if (code && codeSize) {
      w.writeKey(zuKey("shader"));
      zuPackWriter::DictScope shader(w);
      w.writeKey(zuKey("vk"));
      w.writeBlob(code, codeSize);
      text("type", "ps");
    }
    // Both lists are written even when their counts are 0.
    w.writeKey(zuKey("textures"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t i = 0; i < textureCount; ++i) {
        zuPackWriter::DictScope entry(w);
        text("name", textures[i].name);
        text("type", textures[i].type);
        number("slot", textures[i].slot);
        number("sampler_index", textures[i].samplerIndex);
        w.writeKey(zuKey("used"));
        w.writeBool(textures[i].used);
      }
    }
    w.writeKey(zuKey("samplers"));
    {
      zuPackWriter::ListScope list(w);
      for (size_t i = 0; i < samplerCount; ++i) {
        zuPackWriter::DictScope entry(w);
        text("name", samplers[i].name);
        text("type", samplers[i].type);
        number("slot", samplers[i].slot);
      }
    }
    number("cbuffer_version", 2);
    w.writeKey(zuKey("cbuffer_layouts"));
    zuPackWriter::ListScope layouts(w);
  }
  file.finish();
}

zuShader::~zuShader() = default;

void zuShader::releaseNative() {
  if (zvkShader_) zvkDestroyShader(zvkShader_);
  zvkShader_ = nullptr;
  code_.reset();
  codeSize_ = 0;
  info_.reset();
}

// Stages other than PIXEL pass their bytes on unchanged and get no reflection. A pixel shader
// whose pack can't be read ends up without a native shader.
void zuShader::create(zuDevice* device, const zvkCreateShaderArgs& args, bool keepCode) {
  zuDEBUG_ASSERT(!zvkShader_);
  if (args.stage != zvkShaderStage::PIXEL) {
    zvkCreateShader(device->getZvkInstance(), &args, &zvkShader_);
    return;
  }
  info_.reset(new zuShaderReflection);
  if (!zuReadShaderPack(args.shaderCode, args.codeSize, *info_)) return;
  // The copy keeps the caller's other arguments and swaps in the code found inside the pack.
  zvkCreateShaderArgs codeArgs = args;
  codeArgs.shaderCode = info_->code;
  codeArgs.codeSize = info_->codeSize;
  zvkCreateShader(device->getZvkInstance(), &codeArgs, &zvkShader_);
  if (keepCode) storeCode(info_->code, info_->codeSize);
}

// Takes the bytes as plain code, not as a pack. Clearing info_ means the slot queries have nothing
// to search and report -1 or false.
void zuShader::createWithoutMeta(zuDevice* device, const zvkCreateShaderArgs& args, bool keepCode) {
  zuDEBUG_ASSERT(!zvkShader_);
  info_.reset();
  zvkCreateShader(device->getZvkInstance(), &args, &zvkShader_);
  if (keepCode) storeCode(args.shaderCode, args.codeSize);
}

void zuShader::storeCode(const void* code, size_t size) {
  // An empty input still allocates one byte, so a null block can only mean that the allocation
  // failed; in that case the earlier copy stays in place.
  zuOwnedBlock<uint8_t> copy = zuOwnedBlock<uint8_t>::allocate(size ? size : 1);
  if (!copy) return;
  if (size) std::memcpy(copy.get(), code, size);
  code_ = std::move(copy);
  codeSize_ = size;
  codeHash_ = zuCrc32(code_.get(), size, 0);
}

// Goes from a texture's slot to the slot of its sampler: a used texture at slot 3 with
// samplerIndex 1 gives samplers[1].slot. Entries that are unused or have no sampler are passed
// over, so a later entry with the same slot can still match.
int32_t zuShader::findSamplerSlot(int32_t textureSlot) const {
  if (!zuDEBUG_ASSERT(info_.get() != nullptr)) return -1;
  for (const zuShaderTextureInfo& texture : info_->textures) {
    if (texture.slot != textureSlot || !texture.used || texture.samplerIndex < 0) continue;
    return info_->samplers[size_t(texture.samplerIndex)].slot;
  }
  return -1;
}

// Unlike findSamplerSlot, this also counts textures marked unused.
bool zuShader::hasTextureSlot(int32_t textureSlot) const {
  if (!zuDEBUG_ASSERT(info_.get() != nullptr)) return false;
  for (const zuShaderTextureInfo& texture : info_->textures)
    if (texture.slot == textureSlot) return true;
  return false;
}

void zuVertexFormat::setElements(const zuVertexElement* elements, uint32_t count) {
  elements_.clear();
  elements_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) elements_.push_back(elements[i]);
}
