#include "engine/zvk/src/dx11/zvk_dx11_descriptorsetdx11.h"

#include <cstring>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/device_context.h"
#include "zu/foundation/assert.h"

namespace zvk {

namespace {

enum SlotKind { kConstantBuffer, kShaderResource, kUnorderedAccess, kSampler, kKindCount };
constexpr uint32_t kSlotLimit[kKindCount] = {14, 128, 64, 16};
constexpr uint32_t kStageCount = 6;

bool hasBuffers(const zvkDescriptorItem& i) { return i.buffer || i.buffers; }
bool hasDynamic(const zvkDescriptorItem& i) { return i.dynamicBuffer || i.dynamicBuffers; }
bool hasTextures(const zvkDescriptorItem& i) { return i.texture || i.textures; }
bool hasSamplers(const zvkDescriptorItem& i) { return i.sampler || i.samplers; }

template <class T>
T* element(T* single, T* const* array, uint32_t count, uint32_t j) {
  if (count == 1 && single) return single;
  return array ? array[j] : nullptr;
}

template <class T>
void checkObjects(T* single, T* const* array, uint32_t count, const char (&tag)[9], int j, const char* singleName,
                  const char* arrayName, const char* brokenArrayName, int& errors) {
  if (single) {
    if (!hasTag(single, tag)) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d].%s -> オブジェクト破損を検出", j, singleName);
      ++errors;
    }
    return;
  }
  if (!array) return;
  for (uint32_t k = 0; k < count; ++k) {
    if (!array[k]) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d].%s[%d] -> nullptrは指定できません", j, arrayName, int(k));
      ++errors;
    } else if (!hasTag(array[k], tag)) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d].%s[%d] -> オブジェクト破損を検出", j, brokenArrayName, int(k));
      ++errors;
    }
  }
}

}  // namespace

int zvkValidateDescriptorItems(const zvkDescriptorItem* items, uint32_t count) {
  uint8_t slots[kStageCount][kKindCount][255];
  std::memset(slots, 0xFF, sizeof(slots));
  int errors = 0;
  for (uint32_t index = 0; index < count; ++index) {
    const zvkDescriptorItem& it = items[index];
    int j = static_cast<int>(index);
    if (it.count == 0) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> countは1以上の値を指定しなくてはいけません", j);
      ++errors;
    }
    if (it.count > 1 && !it.buffers && !it.textures && !it.samplers) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> countが1より大きい値の場合は配列指定(buffers/textures/samplers)を指定してください", j);
      ++errors;
    }
    if (it.buffer && it.buffers) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> bufferとbuffersの両方を指定することはできません", j);
      ++errors;
    } else if (!hasBuffers(it) && !hasDynamic(it) && !hasTextures(it) && !hasSamplers(it)) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> buffer(s)/dynamicBuffer(s)/texture(s)/sampler(s)のいづれかを指定してください", j);
      ++errors;
    }
    checkObjects(it.buffer, it.buffers, it.count, kTagBuffer, j, "buffer", "buffers", "buffers", errors);
    checkObjects(it.dynamicBuffer, it.dynamicBuffers, it.count, kTagBuffer, j, "dynamicBuffer", "dynamicBuffers",
                 "buffers", errors);
    if (it.texture && it.textures) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> textureとtexturesの両方を指定することはできません", j);
      ++errors;
    } else {
      checkObjects(it.texture, it.textures, it.count, kTagTexture, j, "texture", "textures", "textures", errors);
    }
    if (it.sampler && it.samplers) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> samplerとsamplersの両方を指定することはできません", j);
      ++errors;
    } else {
      checkObjects(it.sampler, it.samplers, it.count, kTagSampler, j, "sampler", "samplers", "samplers", errors);
    }
    if (it.binding > 254) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> binding(%d)は254以下でなければいけません", j, int(it.binding));
      ++errors;
    }
    if (it.storage != zvkStorage::NONE && hasSamplers(it)) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> sampler のときは storage = zvkStorage::NONE", j);
      ++errors;
    }
    int groups = int(hasBuffers(it)) + int(hasDynamic(it)) + int(hasTextures(it) || hasSamplers(it));
    if (groups > 1) {
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> buffer(s) と dynamicBuffer(s) と texture(s)/sampler(s) は排他", j);
      ++errors;
    }
    if (it.storage > zvkStorage::READ_WRITE) {
      // Storage values past read-write name no register file.
      zuLogError("<zvkCreateDescriptorSet()> items[%d] -> storage(%d)", j, int(it.storage));
      ++errors;
      continue;
    }
    SlotKind kind;
    if (hasSamplers(it))
      kind = kSampler;
    else if (it.storage == zvkStorage::READ_WRITE)
      kind = kUnorderedAccess;
    else if (it.storage == zvkStorage::READ_ONLY || hasTextures(it))
      kind = kShaderResource;
    else
      kind = kConstantBuffer;
    uint32_t limit = kSlotLimit[kind];
    for (uint32_t k = 0; k < it.count; ++k) {
      uint32_t slot = uint32_t(it.binding) + k;
      for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        if (!(it.stages & (1u << stage))) continue;
        if (slot >= limit) {
          zuLogError("<zvkCreateDescriptorSet()> items[%d] -> binding(%d)は最大値(%d)を越えています", j, int(slot),
                     int(limit - 1));
          ++errors;
          continue;
        }
        uint8_t& owner = slots[stage][kind][slot];
        if (owner == 0xFF) {
          owner = static_cast<uint8_t>(index);
        } else {
          zuLogError("<zvkCreateDescriptorSet()> items[%d] -> binding(%d)がitems[%d]と重複しています", j, int(slot),
                     int(owner));
          ++errors;
        }
      }
    }
  }
  return errors;
}

void DescriptorSetDX11::build(const zvkDescriptorItem* items, uint32_t count) {
  size_t buffers = 0, textures = 0, samplers = 0, ranges = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (items[i].buffers) buffers += items[i].count;
    if (items[i].dynamicBuffers) buffers += items[i].count;
    if (items[i].textures) textures += items[i].count;
    if (items[i].samplers) samplers += items[i].count;
    if (items[i].dynamicRanges) ranges += items[i].count;
  }
  dynamicOffsetCount_ = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const zvkDescriptorItem& it = items[i];
    if (!it.buffer && !it.buffers && hasDynamic(it) && it.storage == zvkStorage::NONE) dynamicOffsetCount_ += it.count;
  }
  items_.assign(items, items + count);
  buffers_.assign(buffers, nullptr);
  textures_.assign(textures, nullptr);
  samplers_.assign(samplers, nullptr);
  ranges_.assign(ranges, zvkDescriptorDynamicRange{});
  size_t b = 0, t = 0, s = 0, r = 0;
  auto copy = [](auto* source, auto& store, size_t& at, uint32_t n) {
    auto* first = store.data() + at;
    std::copy(source, source + n, first);
    at += n;
    return first;
  };
  for (zvkDescriptorItem& it : items_) {
    if (it.buffers) it.buffers = copy(it.buffers, buffers_, b, it.count);
    if (it.dynamicBuffers) it.dynamicBuffers = copy(it.dynamicBuffers, buffers_, b, it.count);
    if (it.textures) it.textures = copy(it.textures, textures_, t, it.count);
    if (it.samplers) it.samplers = copy(it.samplers, samplers_, s, it.count);
    if (it.dynamicRanges) it.dynamicRanges = copy(it.dynamicRanges, ranges_, r, it.count);
  }
}

void DescriptorSetDX11::bind(InstanceDX11& instance, gpu::DeviceContext& context, uint32_t numOffsets,
                             const uint32_t* offsets) const {
  uint32_t dynamicOffsetIndex = 0;
  for (const zvkDescriptorItem& it : items_) {
    for (uint32_t j = 0; j < it.count; ++j) {
      uint32_t slot = uint32_t(it.binding) + j;
      zvkBufferData* buffer = element(it.buffer, it.buffers, it.count, j);
      bool dynamic = false;
      if (!buffer && hasDynamic(it)) {
        buffer = element(it.dynamicBuffer, it.dynamicBuffers, it.count, j);
        dynamic = true;
      }
      zvkTextureData* texture = element(it.texture, it.textures, it.count, j);
      zvkSamplerData* sampler = element(it.sampler, it.samplers, it.count, j);
      uint32_t offset = 0, range = 0;
      if (buffer && dynamic && it.storage == zvkStorage::NONE) {
        // Too few offsets bind the buffer's start; an item without ranges binds the rest of the
        // buffer from its offset.
        offset = dynamicOffsetIndex < numOffsets && offsets ? offsets[dynamicOffsetIndex] : 0;
        ++dynamicOffsetIndex;
        zuDEBUG_ASSERT(dynamicOffsetIndex <= numOffsets);
        const uint32_t size = buffer->dx11.size();
        range = it.dynamicRanges ? it.dynamicRanges[j].range : (offset < size ? size - offset : 0);
        zuDEBUG_ASSERT((offset % 4) == 0 && (range % 4) == 0);
      }
      for (uint32_t stageIndex = 0; stageIndex < kStageCount; ++stageIndex) {
        if (!(it.stages & (1u << stageIndex))) continue;
        auto stage = static_cast<gpu::ShaderStage>(stageIndex);
        bool compute = stage == gpu::ShaderStage::COMPUTE;
        if (buffer) {
          if (it.storage == zvkStorage::NONE) {
            gpu::Buffer* native = buffer->dx11.buffer();
            if (dynamic) {
              uint32_t first = offset / 16, constants = range / 16;
              context.setConstantBuffers1(stage, slot, 1, &native, &first, &constants);
            } else {
              context.setConstantBuffers(stage, slot, 1, &native);
            }
          } else if (it.storage == zvkStorage::READ_ONLY) {
            gpu::ShaderResourceView* view = buffer->dx11.shaderResourceView();
            if (!zuASSERT(view)) continue;
            context.setShaderResources(stage, slot, 1, &view);
          } else {
            if (!compute) {
              zuASSERT(!"DX11ではUAVはComputeShaderにしか対応していません。");
              continue;
            }
            gpu::UnorderedAccessView* view = buffer->dx11.unorderedAccessView();
            context.csSetUnorderedAccessViews(slot, 1, &view, nullptr);
          }
          continue;
        }
        if (!texture) {
          if (!zuASSERT(sampler) || !zuASSERT(it.storage == zvkStorage::NONE)) continue;
          gpu::SamplerState* state = sampler->state;
          context.setSamplers(stage, slot, 1, &state);
          continue;
        }
        if (it.storage == zvkStorage::NONE || it.storage == zvkStorage::READ_ONLY) {
          if (it.storage == zvkStorage::NONE && sampler) {
            gpu::SamplerState* state = sampler->state;
            context.setSamplers(stage, slot, 1, &state);
          }
          gpu::ShaderResourceView* view = texture->dx11.getShaderResourceView(instance, it.range);
          context.setShaderResources(stage, slot, 1, &view);
        } else if (it.storage == zvkStorage::READ_WRITE) {
          if (!compute) {
            zuASSERT(!"DX11ではUAVはComputeShaderにしか対応していません。");
            continue;
          }
          gpu::UnorderedAccessView* view = texture->dx11.unorderedAccessView(it.range.baseMipLevel);
          context.csSetUnorderedAccessViews(slot, 1, &view, nullptr);
        } else {
          zuASSERT(false);
        }
      }
    }
  }
}

}  // namespace zvk
