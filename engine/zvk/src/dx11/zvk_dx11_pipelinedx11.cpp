/*
 * Turns the zvk creation arguments into gpu state objects once, then sets them on a device context
 * whenever the pipeline is bound. The graphics path collects the shaders, builds the input layout
 * from the vertex shader's code, then makes the rasterizer, depth-stencil and blend states and the
 * push constant buffers; the compute path needs just the shader and the buffers. A creation step
 * that fails returns at once and leaves what was already made in the members, where release()
 * finds it. Push constants are written to a host copy per stage and uploaded from there.
 */
#include "engine/zvk/src/dx11/zvk_dx11_pipelinedx11.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/zvk/src/zvk_format.h"
#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/shader.h"
#include "zu/foundation/assert.h"

namespace zvk {

namespace {

// Indexed by the numeric value of zvkBlendFactor, so the order of the entries must follow that
// enum. For example, value 4 gives DEST_COLOR.
constexpr gpu::Blend kBlend[] = {
    gpu::Blend::ZERO,        gpu::Blend::ONE,           gpu::Blend::SRC_COLOR,      gpu::Blend::INV_SRC_COLOR,
    gpu::Blend::DEST_COLOR,  gpu::Blend::INV_DEST_COLOR, gpu::Blend::SRC_ALPHA,     gpu::Blend::INV_SRC_ALPHA,
    gpu::Blend::DEST_ALPHA,  gpu::Blend::INV_DEST_ALPHA, gpu::Blend::BLEND_FACTOR,  gpu::Blend::INV_BLEND_FACTOR,
    gpu::Blend::SRC_ALPHA_SAT, gpu::Blend::SRC1_COLOR,  gpu::Blend::INV_SRC1_COLOR, gpu::Blend::SRC1_ALPHA,
    gpu::Blend::INV_SRC1_ALPHA,
};

// A factor past the end of the table becomes ZERO instead of reading out of bounds.
gpu::Blend blendOf(zvkBlendFactor f) {
  uint32_t v = static_cast<uint32_t>(f);
  return v < std::size(kBlend) ? kBlend[v] : gpu::Blend::ZERO;
}

// Converts enums whose members come in the same order but start at 0 in zvk and at 1 in gpu:
// operation 0 becomes 1, operation 7 becomes 8. It does no range check.
template <class To, class From>
To plusOne(From v) {
  return static_cast<To>(static_cast<uint32_t>(v) + 1);
}

// Plain topologies go through the table by value. Patch lists are computed, because the gpu enum
// has one value per control point count: 3 control points give 32 + 3 = 35. Everything else is
// UNDEFINED.
gpu::PrimitiveTopology topologyOf(zvkPrimitiveTopology t, uint32_t patchControlPoints) {
  static constexpr gpu::PrimitiveTopology kTable[] = {
      gpu::PrimitiveTopology::POINTLIST,    gpu::PrimitiveTopology::LINELIST,      gpu::PrimitiveTopology::LINESTRIP,
      gpu::PrimitiveTopology::TRIANGLELIST, gpu::PrimitiveTopology::TRIANGLESTRIP, gpu::PrimitiveTopology::LINELIST_ADJ,
      gpu::PrimitiveTopology::LINESTRIP_ADJ, gpu::PrimitiveTopology::TRIANGLELIST_ADJ,
      gpu::PrimitiveTopology::TRIANGLESTRIP_ADJ,
  };
  uint32_t v = static_cast<uint32_t>(t);
  if (v < std::size(kTable)) return kTable[v];
  if (t == zvkPrimitiveTopology::PATCH_LIST) return static_cast<gpu::PrimitiveTopology>(32 + patchControlPoints);
  return gpu::PrimitiveTopology::UNDEFINED;
}

template <class T>
void pipelineSafeRelease(T*& p) {
  if (p) p->release();
  p = nullptr;
}

}  // namespace

// Takes one reference per shader, which release() gives back through shaders_. The entry in
// stageShaders_ is a borrowed pointer to the same shader, kept so that bind() needs no search.
// Null entries are skipped, so an argument array may have gaps.
void PipelineDX11::takeShader(zvkShaderData* shader) {
  if (!shader || !shader->shader) return;
  shader->shader->addRef();
  shaders_.push_back(ShaderRef{static_cast<uint32_t>(shader->stage), shader->shader, shader->code});
  // The array has six slots; a shader with a higher stage number is still owned through shaders_
  // but is not bound.
  if (shaders_.back().stage < 6) stageShaders_[shaders_.back().stage] = shader->shader;
}

// Merges the stage masks of the ranges and makes one full-size buffer for each stage named in
// them. Ranges with flags 0x01 and 0x10 merge to 0x11, so stages 0 and 4 get a buffer. A stage
// without one keeps a null pointer, which bind() and writePushConstants() test for.
void PipelineDX11::makePushConstants(InstanceDX11& instance, const zvkPipelineLayoutDesc& layout) {
  pushConstantSlot_ = layout.pushConstantSlot;
  if (layout.pushConstantRangeCount == 0) return;
  uint32_t stages = 0;
  for (uint32_t i = 0; i < layout.pushConstantRangeCount && i < 8; ++i) stages |= layout.pushConstantRanges[i].stageFlags;
  for (uint32_t stage = 0; stage < 6; ++stage) {
    if (!(stages & (1u << stage))) continue;
    gpu::BufferDesc d;
    d.byteWidth = zvkMAX_PUSHCONSTANTS_SIZE;
    d.bindFlags = gpu::BIND_CONSTANT_BUFFER;
    pushConstants_[stage].buffer = instance.createBuffer(d, nullptr, "push constants");
    zuASSERT(pushConstants_[stage].buffer);
  }
}

// Expects a pipeline that holds no shaders yet, either new or released. The discard check comes
// before any member is changed.
zvkStatus PipelineDX11::createGraphics(InstanceDX11& instance, const zvkCreateGraphicsPipelineArgs& args) {
  if (args.rasterizerDiscardEnable) {
    zuLogError("[DX11] Rasterizer Discard is not supported.");
    return zvkERROR_NOTSUPPORTED;
  }
  graphics_ = true;
  graphicsArgs_ = args;
  topology_ = topologyOf(args.topology, args.patchControlPoints);
  zuASSERT(shaders_.empty());
  for (uint32_t i = 0; i < args.shaderCount; ++i) takeShader(args.shaders[i]);

  // Without vertex attributes inputLayout_ stays null and no vertex shader code is needed.
  if (args.vertexAttributeCount > 0 && args.vertexAttributes) {
    const ShaderRef* vsh = nullptr;
    for (const ShaderRef& s : shaders_)
      if (s.stage == 0) {
        vsh = &s;
        break;
      }
    if (!zuASSERT(vsh) || !vsh->code) return zvkERROR_INTERNAL;
    std::vector<gpu::InputElementDesc> elements(args.vertexAttributeCount);
    for (uint32_t i = 0; i < args.vertexAttributeCount; ++i) {
      const zvkVertexAttribute& a = args.vertexAttributes[i];
      const zvkVertexBinding* binding = nullptr;
      // Finds the binding that feeds this attribute, since the input rate is stored per binding
      // while the gpu element wants it per attribute.
      for (uint32_t b = 0; b < args.vertexBindingCount && args.vertexBindings; ++b)
        if (args.vertexBindings[b].binding == a.binding) binding = &args.vertexBindings[b];
      if (!zuASSERT(binding)) return zvkERROR_INTERNAL;
      gpu::InputElementDesc& e = elements[i];
      // Attributes are matched to shader inputs by semantic: location 3 matches the input
      // LOCATION3.
      e.semanticName = "LOCATION";
      e.semanticIndex = a.location;
      e.format = zvkToDxgiResourceFormat(a.format);
      e.inputSlot = a.binding;
      e.alignedByteOffset = a.offset;
      if (binding->inputRate == 0) {
        e.inputSlotClass = gpu::InputClassification::PER_VERTEX_DATA;
        e.instanceDataStepRate = 0;
      } else if (binding->inputRate == 1) {
        e.inputSlotClass = gpu::InputClassification::PER_INSTANCE_DATA;
        e.instanceDataStepRate = 1;
      } else {
        zuASSERT(false);
        return zvkERROR_INTERNAL;
      }
    }
    inputLayout_ = instance.createInputLayout(elements.data(), uint32_t(elements.size()), vsh->code->data(),
                                              vsh->code->size());
    if (!zuASSERT(inputLayout_)) return zvkERROR_INTERNAL;
  }
  // graphicsArgs_ outlives this call, so its vertex pointers must not keep pointing at the
  // caller's arrays: the attributes are dropped and the bindings are copied into bindings_.
  graphicsArgs_.vertexAttributes = nullptr;   // the caller's array is used only while creating
  graphicsArgs_.vertexAttributeCount = 0;
  if (args.vertexBindings && args.vertexBindingCount > 0) {
    bindings_.assign(args.vertexBindings, args.vertexBindings + args.vertexBindingCount);
    graphicsArgs_.vertexBindings = bindings_.data();
  } else {
    graphicsArgs_.vertexBindings = nullptr;
    graphicsArgs_.vertexBindingCount = 0;
  }

  gpu::RasterizerDesc r;
  // Polygon modes other than LINE are filled, and cull modes other than NONE and FRONT cull back
  // faces.
  r.fillMode = args.polygonMode == zvkPolygonMode::LINE ? gpu::FillMode::WIREFRAME : gpu::FillMode::SOLID;
  r.cullMode = args.cullMode == zvkCullMode::NONE    ? gpu::CullMode::NONE
               : args.cullMode == zvkCullMode::FRONT ? gpu::CullMode::FRONT
                                                     : gpu::CullMode::BACK;
  r.frontCounterClockwise = args.frontFace != 0;
  // The gpu field is an integer, so a fractional factor is truncated toward zero: 1.75 becomes 1.
  r.depthBias = static_cast<int32_t>(args.depthBiasConstantFactor);
  r.depthBiasClamp = args.depthBiasClamp;
  r.slopeScaledDepthBias = args.depthBiasSlopeFactor;
  // Clamping and clipping are opposites here: enabling depth clamp turns depth clipping off.
  r.depthClipEnable = !args.depthClampEnable;
  // The scissor test is on for every graphics pipeline, so draws depend on the scissor rectangle
  // set on the context.
  r.scissorEnable = true;
  r.multisampleEnable = false;
  r.antialiasedLineEnable = false;
  rasterizer_ = instance.createRasterizerState(r);
  if (!zuASSERT(rasterizer_)) return zvkERROR_INTERNAL;

  gpu::DepthStencilDesc d;
  d.depthEnable = args.depthTestEnable != 0;
  d.depthWriteMask = args.depthWriteEnable ? gpu::DepthWriteMask::ALL : gpu::DepthWriteMask::ZERO;
  d.depthFunc = plusOne<gpu::ComparisonFunc>(args.depthCompareOp);
  d.stencilEnable = args.stencilTestEnable != 0;
  d.stencilReadMask = 0xFF;
  d.stencilWriteMask = 0xFF;
  auto face = [](const zvkStencilOpState& s) {
    gpu::DepthStencilOpDesc o;
    o.stencilFailOp = plusOne<gpu::StencilOp>(s.failOp);
    o.stencilDepthFailOp = plusOne<gpu::StencilOp>(s.depthFailOp);
    o.stencilPassOp = plusOne<gpu::StencilOp>(s.passOp);
    o.stencilFunc = plusOne<gpu::ComparisonFunc>(s.compareOp);
    return o;
  };
  d.frontFace = face(args.front);
  d.backFace = face(args.back);
  depthStencil_ = instance.createDepthStencilState(d);
  if (!zuASSERT(depthStencil_)) return zvkERROR_INTERNAL;

  gpu::BlendDesc1 b;
  b.alphaToCoverageEnable = false;
  // Lets each target use its own entry; otherwise the settings of target 0 would apply to all of
  // them.
  b.independentBlendEnable = true;
  for (auto& t : b.renderTarget) t = gpu::RenderTargetBlendDesc1{};
  for (uint32_t i = 0; i < 8; ++i) {
    gpu::RenderTargetBlendDesc1& t = b.renderTarget[i];
    if (i >= args.attachmentCount) {
      // Targets past the described ones stay all zero.
      t.srcBlend = t.destBlend = t.srcBlendAlpha = t.destBlendAlpha = gpu::Blend::ZERO;
      t.renderTargetWriteMask = 0;
      continue;
    }
    const zvkColorBlendAttachment& a = args.attachments[i];
    t.blendEnable = a.blendEnable != 0;
    t.logicOpEnable = false;
    t.srcBlend = blendOf(a.srcColorBlendFactor);
    t.destBlend = blendOf(a.dstColorBlendFactor);
    t.blendOp = plusOne<gpu::BlendOp>(a.colorBlendOp);
    t.srcBlendAlpha = blendOf(a.srcAlphaBlendFactor);
    t.destBlendAlpha = blendOf(a.dstAlphaBlendFactor);
    t.blendOpAlpha = plusOne<gpu::BlendOp>(a.alphaBlendOp);
    t.logicOp = gpu::LogicOp::CLEAR;
    t.renderTargetWriteMask = a.colorWriteMask;
  }
  blend_ = instance.createBlendState(b);
  if (!zuASSERT(blend_)) return zvkERROR_INTERNAL;

  makePushConstants(instance, args.layout);
  return zvkSUCCESS;
}

// Clearing graphics_ makes bind() stop after the shader and the constants, and makes
// findVertexBinding() refuse the call.
zvkStatus PipelineDX11::createCompute(InstanceDX11& instance, const zvkCreateComputePipelineArgs& args) {
  graphics_ = false;
  computeArgs_ = args;
  if (!zuASSERT(args.shader)) return zvkERROR_INTERNAL;
  takeShader(args.shader);
  makePushConstants(instance, args.layout);
  return zvkSUCCESS;
}

// Pointers are nulled and lists emptied as they are released, so a second call, such as the one
// from the destructor, finds nothing to do. It also cleans up after a creation that stopped
// halfway.
void PipelineDX11::release() {
  for (PushConstants& p : pushConstants_) pipelineSafeRelease(p.buffer);
  pipelineSafeRelease(blend_);
  pipelineSafeRelease(depthStencil_);
  pipelineSafeRelease(rasterizer_);
  pipelineSafeRelease(inputLayout_);
  for (ShaderRef& s : shaders_) pipelineSafeRelease(s.shader);
  shaders_.clear();
  // These pointers are borrowed from shaders_, so they are cleared without a release of their own.
  std::fill(std::begin(stageShaders_), std::end(stageShaders_), nullptr);
  bindings_.clear();
}

// Sets all six stages, passing null where this pipeline has no shader; skipping those would leave
// the previous pipeline's shader in place.
void PipelineDX11::bind(gpu::DeviceContext& context, uint32_t stencilReference) const {
  for (uint32_t stage = 0; stage < 6; ++stage)
    context.setShader(static_cast<gpu::ShaderStage>(stage), stageShaders_[stage]);
  // 0xFFFFFFFF means that the layout has no push constant slot.
  if (pushConstantSlot_ != 0xFFFFFFFFu) {
    for (uint32_t stage = 0; stage < 6; ++stage) {
      gpu::Buffer* buffer = pushConstants_[stage].buffer;
      if (buffer) context.setConstantBuffers(static_cast<gpu::ShaderStage>(stage), pushConstantSlot_, 1, &buffer);
    }
  }
  if (!graphics_) return;
  context.iaSetInputLayout(inputLayout_);
  context.iaSetPrimitiveTopology(topology_);
  context.rsSetState(rasterizer_);
  // The blend constants are fixed at creation, and the full sample mask lets every sample through.
  // The stencil reference, by contrast, comes from the caller on each bind.
  context.omSetBlendState(blend_, graphicsArgs_.blendConstants, 0xFFFFFFFFu);
  context.omSetDepthStencilState(depthStencil_, stencilReference);
}

// The result points into bindings_ and is valid until release(). A number that is not found gives
// null.
const zvkVertexBinding* PipelineDX11::findVertexBinding(uint32_t binding) const {
  if (!zuASSERT(graphics_)) return nullptr;
  for (const zvkVertexBinding& b : bindings_)
    if (b.binding == binding) return &b;
  return nullptr;
}

void PipelineDX11::writePushConstants(gpu::DeviceContext& context, uint32_t stageBits, uint32_t offset, uint32_t size,
                                      const void* data) {
  // Writes past the 128 bytes of the emulated constants are cut at the end.
  if (offset >= zvkMAX_PUSHCONSTANTS_SIZE) return;
  // The offset is already known to be below the limit, so the subtraction cannot wrap. With offset
  // 120 and size 16, 8 bytes are kept.
  if (size > zvkMAX_PUSHCONSTANTS_SIZE - offset) size = zvkMAX_PUSHCONSTANTS_SIZE - offset;
  for (uint32_t stage = 0; stage < 6; ++stage) {
    PushConstants& p = pushConstants_[stage];
    if (!(stageBits & (1u << stage)) || !p.buffer) continue;
    // The host copy keeps the bytes of earlier writes. The upload below sends the whole buffer, so
    // a write of 4 bytes at offset 16 leaves the other constants as they were.
    std::memcpy(p.host + offset, data, size);
    context.updateSubresource(p.buffer, 0, nullptr, p.host, 0, 0);
  }
}

}  // namespace zvk
