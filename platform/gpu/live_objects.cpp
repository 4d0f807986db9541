/*
 * Keeps the list of a debug device's live objects and reports it. Objects enter and leave through
 * add and remove, and Device::liveObjects returns a snapshot in creation order, with the kind
 * found by dynamic_cast. One mutex guards both the map and the names that rename writes.
 */
#include "platform/gpu/live_objects.h"

#include <algorithm>

#include "platform/gpu/gl.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/depth_stencil_view.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/query.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/swap_chain.h"
#include "platform/gpu/texture.h"
#include "platform/gpu/unordered_access_view.h"

namespace platform::gpu {

void LiveObjectRegistry::add(Object* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Serials count up from 1 and are not reused, so they give the age of an object even when its
  // address is not new.
  objects_.emplace(object, ++serial_);
}

void LiveObjectRegistry::remove(Object* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  // emplace keeps an existing entry, so a stale one would give a new object at the same address
  // the old serial.
  objects_.erase(object);
}

void LiveObjectRegistry::rename(std::string& name, std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The string belongs to the object; writing it under the mutex keeps list() from copying a
  // half-changed name.
  name.assign(text);
}

std::vector<LiveObject> LiveObjectRegistry::list() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<uint64_t, const Object*>> order;
  order.reserve(objects_.size());
  // The map has no useful order. With the serial first in the pair the sort goes by age, and as
  // serials differ the pointers are never compared.
  for (const auto& [object, serial] : objects_) order.emplace_back(serial, object);
  std::sort(order.begin(), order.end());
  std::vector<LiveObject> out;
  out.reserve(order.size());
  for (const auto& [serial, object] : order)
    out.push_back(LiveObject{liveObjectKind(*object), object->debugName(), object->refCount()});
  return out;
}

const char* liveObjectKind(const Object& object) {
  if (auto* texture = dynamic_cast<const Texture*>(&object)) return texture->is3D() ? "Texture3D" : "Texture2D";
  if (dynamic_cast<const Buffer*>(&object)) return "Buffer";
  if (dynamic_cast<const ShaderResourceView*>(&object)) return "ShaderResourceView";
  if (dynamic_cast<const RenderTargetView*>(&object)) return "RenderTargetView";
  if (dynamic_cast<const DepthStencilView*>(&object)) return "DepthStencilView";
  if (dynamic_cast<const UnorderedAccessView*>(&object)) return "UnorderedAccessView";
  if (auto* shader = dynamic_cast<const Shader*>(&object)) {
    // Indexed by the ShaderStage value, so the names must stay in the order of that enum.
    static const char* const kStages[] = {"VertexShader", "GeometryShader", "HullShader",
                                          "DomainShader", "PixelShader",    "ComputeShader"};
    uint32_t stage = static_cast<uint32_t>(shader->stage());
    return stage < kShaderStageCount ? kStages[stage] : "Shader";
  }
  if (dynamic_cast<const InputLayout*>(&object)) return "InputLayout";
  if (dynamic_cast<const SamplerState*>(&object)) return "SamplerState";
  if (dynamic_cast<const BlendState*>(&object)) return "BlendState";
  if (dynamic_cast<const RasterizerState*>(&object)) return "RasterizerState";
  if (dynamic_cast<const DepthStencilState*>(&object)) return "DepthStencilState";
  if (dynamic_cast<const Query*>(&object)) return "Query";
  if (dynamic_cast<const SwapChain*>(&object)) return "SwapChain";
  if (dynamic_cast<const Output*>(&object)) return "Output";
  return "Object";
}

bool Device::liveObjects(std::vector<LiveObject>* out) const {
  if (!out) return false;
  out->clear();
  // Without a registry the caller gets false and an emptied vector.
  if (!live_) return false;
  // The GL lock comes first, then the registry's own inside list(). Object::release deletes a
  // device's objects under the GL lock, so none is half destroyed while its kind is read.
  GlScope scope(*gl_);
  *out = live_->list();
  return true;
}

}  // namespace platform::gpu
