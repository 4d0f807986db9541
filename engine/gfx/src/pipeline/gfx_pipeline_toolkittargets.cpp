// The toolkit holder's textures and render targets: the creators installed when the holder is
// created, each capturing the sizes of that moment, and the fetches that run them on first request.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkitsizes.h"

namespace {

constexpr uint32_t kSampledColour = zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET;   // 0x28
constexpr uint32_t kSampledDepth = zuBindFlags::SHADER_RESOURCE | zuBindFlags::DEPTH_STENCIL;    // 0x48
constexpr uint32_t kSampledStorage = zuBindFlags::SHADER_RESOURCE | zuBindFlags::UNORDERED_ACCESS;  // 0x88
constexpr uint32_t kEveryUse = kSampledColour | zuBindFlags::UNORDERED_ACCESS;                     // 0xA8

// Load operations of the attachments.
constexpr uint32_t TARGET_KEEP = 0, TARGET_CLEAR = 1, TARGET_DONT_CARE = 2;
// The position of "environment_brdf" in kPixelShaderNames, counted from 0. A name inserted before
// it there moves it to 95, and the table would then be drawn with another shader.
constexpr int32_t kBrdfPixelShader = 94;
constexpr uint32_t kBrdfSize = 256;

zuTexture2DDesc desc2D(uint32_t width, uint32_t height, uint32_t mips, uint32_t layers, zvkFormat format,
                       uint32_t bind, const char* name) {
  return {width, height, mips, layers, format, zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT, bind, 0, 0, name};
}

}  // namespace

// D24_UNORM_S8_UINT is taken on the capability flag alone; otherwise D32_FLOAT_S8_UINT is queried
// as an attachment of the given size. UNDEFINED means neither is available, and callers have to
// test for it before creating a texture.
zvkFormat zuToolkitResourceHolder::depthStencilFormat(zuDevice* device, uint32_t width, uint32_t height) {
  if (device->caps().depth24Stencil8Attachment) return zvkFormat::D24_UNORM_S8_UINT;
  const zvkTextureDesc query{zvkTEXTURE_DESC_CODE, zvkFormat::D32_FLOAT_S8_UINT, {width, height, 1}, 1, 1,
                             zvkTextureUsage::ATTACHMENT_BIT, 0};
  return zvkCheckFormatSupport(device->getZvkInstance(), &query) == zvkSUCCESS ? zvkFormat::D32_FLOAT_S8_UINT
                                                                               : zvkFormat::UNDEFINED;
}

// A null device is treated like one without signed colour attachments. UNORM stores 0 to 1, so
// normals with components from -1 to 1 have to be packed into that range when this format is
// chosen.
zvkFormat zuToolkitResourceHolder::gbufferNormalFormat(const zuDevice* device) {
  return device && device->caps().snormColorAttachment ? zvkFormat::R8G8B8A8_SNORM : zvkFormat::R8G8B8A8_UNORM;
}

// ---- Fetches ----------------------------------------------------------------------------------------

namespace {

// The lazy fetch of both tables: the index checked, the slot's creator run when it is empty (else
// `withoutCreator`, which may make the slot through another one), the slot checked again. The holder
// keeps the object; it is handed out without a reference.
template <class Slot, size_t N, class WithoutCreator>
auto fetch(Slot (&slots)[N], std::function<void()> (&creators)[N], int32_t index, const char* rangeCheck,
           const char* slotCheck, WithoutCreator withoutCreator) -> decltype(slots[0].get()) {
  // Both arrays have N entries, so this one test covers the slot and its creator.
  if (index < 0 || size_t(index) >= N) {
    zuAssertionFailure(rangeCheck, __FILE__, __LINE__);
    return nullptr;
  }
  // A filled slot skips the creator. A creator that fails leaves the slot empty and nothing
  // records it, so the next request tries again.
  if (!slots[index]) {
    if (creators[index])
      creators[index]();
    else
      withoutCreator();
  }
  if (!slots[index]) {
    zuAssertionFailure(slotCheck, __FILE__, __LINE__);
    return nullptr;
  }
  return slots[index].get();
}

}  // namespace

// For index 15 there is no creator, so renderTarget(0) runs; its creator fetches depth texture 0,
// makes the G-buffer and fills slots 14 to 18, after which the second slot check finds 15. If
// target 0 exists already, it is not made again.
zuTexture* zuToolkitResourceHolder::getDefaultTexture(int32_t index) {
  return fetch(textures_, textureCreators_, index, "0 <= index && index < zuARRAYSIZE(textures_)", "textures_[index]",
               [&]() {
                 // The G-buffer's textures come with render target 0.
                 if (index >= kFirstGBufferTexture && renderTargetCreators_[0] && !rts_[0]) renderTarget(0);
               });
}

// Asking for 30 first runs the creator of 29, which fills both slots. Other slots without a
// creator, such as 23 and 27, assert and give null.
zuRenderBuffer* zuToolkitResourceHolder::renderTarget(int32_t index) {
  return fetch(rts_, renderTargetCreators_, index, "0 <= index && index < zuARRAYSIZE(rts_)", "rts_[index]", [&]() {
    // 30 and 32 are made together with the target before them.
    if ((index == 30 || index == 32) && renderTargetCreators_[index - 1] && !rts_[index - 1]) renderTarget(index - 1);
  });
}

// ---- Textures ---------------------------------------------------------------------------------------

bool zuToolkitResourceHolder::createTextures_(zuDevice* device, uint32_t width, uint32_t height, uint32_t shadowWidth,
                                              uint32_t shadowHeight) {
  // The depth texture is made at the reserve size, as are the colour textures of the full-size
  // targets that attach it.
  const uint32_t pw = zuReserveSize(width), ph = zuReserveSize(height);
  // Copied into the creators together with the raw device pointer. Both the holder and the device
  // must therefore stay at their address for as long as the creators are kept.
  auto store = [this](int32_t index, zuGrab<zuTexture> texture) { textures_[index] = std::move(texture); };

  // The depth format is chosen when the texture is first asked for. With no usable format the slot
  // stays empty, and the fetch that ran this creator asserts and returns null.
  textureCreators_[0] = [this, device, pw, ph, store]() {
    const zvkFormat format = depthStencilFormat(device, pw, ph);
    if (format == zvkFormat::UNDEFINED) {
      zuAssertionFailure("zvkFormat::UNDEFINED != depthTextureDesc.format", __FILE__, __LINE__);
      return;
    }
    store(0, device->createTexture2D(desc2D(pw, ph, 1, 1, format, kSampledDepth, "zuToolkitResourceHolder.DEPTH"),
                                     nullptr));
  };
  textureCreators_[1] = [device, store]() {
    zuGrab<zuTexture> t(new zuTexture);
    t->createRandom2D(device);
    store(1, t);
  };
  textureCreators_[2] = [device, store]() {
    zuGrab<zuTexture> t(new zuTexture);
    t->createRandom3D(device);
    store(2, t);
  };
  // Nine levels take 512x256 down to 2x1, one short of the full chain. Render target 9 makes a
  // pass for each of them.
  textureCreators_[3] = [device, store]() {
    store(3, device->createTexture2D(desc2D(512, 256, 9, 1, zvkFormat::R32_FLOAT, kSampledColour, "Current HiZ"),
                                     nullptr));
  };
  // Has the size of level 0 of texture 3, but holds unsigned integers and is bound for unordered
  // access instead of as a render target.
  textureCreators_[4] = [device, store]() {
    store(4, device->createTexture2D(
                 desc2D(512, 256, 1, 1, zvkFormat::R32_UINT, kSampledStorage, "Curent RW Depth Buffer"), nullptr));
  };
  // The variance maps have the shadow depth array's size, so target 28 can pair them layer by layer.
  textureCreators_[5] = [device, store, shadowWidth, shadowHeight]() {
    // The smaller side sets the level count: 2048x1024 gives log2(1024) + 1 = 11 levels, the last
    // being 2x1. A zero side gets one level, because log2(0) is minus infinity and cannot be
    // converted to an integer.
    const uint32_t smaller = std::min(shadowWidth, shadowHeight);
    const uint32_t mips = smaller ? uint32_t(std::log2(double(smaller))) + 1 : 1;
    store(5, device->createTexture2D(desc2D(shadowWidth, shadowHeight, mips, 4, zvkFormat::R32G32_FLOAT, kEveryUse,
                                            "Variance Shadow Maps"),
                                     nullptr));
  };
  // Four layers and the same width and height as texture 5, as render target 28 needs for using
  // both as attachments.
  textureCreators_[6] = [device, store, shadowWidth, shadowHeight]() {
    store(6, device->createTexture2D(desc2D(shadowWidth, shadowHeight, 1, 4, zvkFormat::D32_FLOAT, kSampledDepth,
                                            "zuToolkitResourceHolder.SHADOW_DEPTH"),
                                     nullptr));
  };
  // The bokeh shape and the lens dirt: the black texture stands in for a file that cannot be loaded.
  const auto loaded = [this, store](int32_t index, const char* path) {
    // The path is captured as a bare pointer, so callers must pass a string that outlives the
    // creators, such as a literal.
    return [this, store, index, path]() {
      zuGrab<zuTexture> texture;
      if (zu::gfw::zuTextureLoader* loader = zuStonPtr<zu::gfw::zuTextureLoader>().checked())
        texture = loader->loadTexture(path);
      // The fallback fetches slot 9, making it if needed, and the slot being filled then shares
      // that texture object. Without a loader the code arrives here too.
      if (!texture) texture = getDefaultTexture(9);
      store(index, texture);
    };
  };
  textureCreators_[7] = loaded(7, "ws://bokehshapes/bokehshape00.dds");
  textureCreators_[8] = loaded(8, "ws://lensdirt/lensdirt00.dds");
  struct Solid {
    uint32_t value;   // R in the lowest byte
    const char* name;
  };
  // With R in the lowest byte, 0xFF000000 is black with alpha 255, and 0x80404040 has 64 in each
  // colour and alpha 128. The array order gives textures 9 to 12, and 9 has to stay black for the
  // fallback above.
  static constexpr Solid kSolids[4] = {{0xFF000000u, "zuToolkitResourceHolder.BLACK"},
                                       {0x80808080u, "zuToolkitResourceHolder.GRAY"},
                                       {0x80404040u, "zuToolkitResourceHolder.DARK_GRAY"},
                                       {0xFFFFFFFFu, "zuToolkitResourceHolder.WHITE"}};
  for (int32_t i = 0; i < 4; ++i)
    textureCreators_[9 + i] = [device, store, i]() {
      zuGrab<zuTexture> t(new zuTexture);
      t->createSolid(device, kSolids[i].value, kSolids[i].name);
      store(9 + i, t);
    };
  // Runs on the first request, by which time the shaders it draws with must be loaded.
  textureCreators_[13] = [this, device, store]() { store(13, makeBrdfTable(device)); };
  return true;
}

// The split-sum environment BRDF (scale and bias of the specular colour by the angle to the normal
// across, the roughness down), drawn at once into its texture, so every holder has its own.
zuGrab<zuTexture> zuToolkitResourceHolder::makeBrdfTable(zuDevice* device) {
  zuGrab<zuTexture> table = device->createTexture2D(
      desc2D(kBrdfSize, kBrdfSize, 1, 1, zvkFormat::R16G16_FLOAT, kSampledColour, "BRDF_LUT"), nullptr);
  zuShader* vs = vertexShaders_[0].get();
  zuShader* ps = pixelShaders_[kBrdfPixelShader].get();
  // The table is returned even when it cannot be drawn. If it exists it then fills slot 13, so
  // later requests get the same texture and do not try again.
  if (!table || !table->getZvkTexture() || !vs || !ps) {
    zuLogError("<DEBUG_ASSERT> table && vs && ps \"BRDF_LUT is not drawn\"");
    return table;
  }
  zuRenderStateSet states;
  states.create(device);
  const int32_t primary = 0;
  zuDeviceObjectOwner<zuContext> context(device->createContext(&primary));
  if (!context) {
    zuLogError("<DEBUG_ASSERT> pipeline && context \"BRDF_LUT is not drawn\"");
    states.release();
    return table;
  }
  // Recording, submission and the wait all happen inside the first request for the table, which
  // blocks the caller until the queue is idle. The caller therefore receives a table whose drawing
  // has finished.
  context->beginCommand(nullptr, 0);
  const bool drawn = drawBrdfTable(device, context.get(), &states, table.get());
  context->endCommand();
  context->submit();
  zvkQueueWaitIdle(device->getZvkInstance());
  if (!drawn) zuLogError("<DEBUG_ASSERT> pipeline && context \"BRDF_LUT is not drawn\"");
  states.release();
  return table;
}

bool zuToolkitResourceHolder::drawBrdfTable(zuDevice* device, zuContext* context, zuRenderStateSet* states,
                                            zuTexture* table) {
  zuShader* vs = vertexShaders_[0].get();
  zuShader* ps = pixelShaders_[kBrdfPixelShader].get();
  // Returning false before beginRenderPass leaves no pass open, so the caller can end and submit
  // the command list either way.
  if (!table || !vs || !ps || !context) return false;
  zuRenderBuffer target;
  // Wraps the existing table as the single colour attachment, without depth. Its old contents may
  // be discarded because the viewport below spans the whole texture.
  target.setup(device, table->getWidth(), table->getHeight(), 1, &table, nullptr, 0, 1, TARGET_DONT_CARE, TARGET_DONT_CARE, 0,
               zuSIZE_RULE_FIXED, 1.0f);
  zuPipelineCreateInfo info;
  // The pipeline is built against this render pass, so the target has to be set up first.
  info.setRenderPass(target.currentRenderPass());
  info.setDepthStencilState(states->getDepthStencilState(false, false, false), 0);
  info.setRasterizerState(states->getRasterizerState(0));
  info.setBlendState(states->getBlendState(0, false));
  info.setVertexShader(vs);
  info.setPixelShader(ps);
  info.setPrimitiveTopology(4);
  zuDeviceObjectOwner<zuPipeline> pipeline(device->createGraphicsPipeline(info));
  if (!pipeline) return false;
  context->beginRenderPass(target.currentRenderPass(), 0, nullptr, false);
  zuSetViewportAndScissor(states, context, 0, 0, table->getWidth(), table->getHeight(), 0.0f, 1.0f);
  context->bindPipeline(pipeline.get());
  // Three vertices are drawn with no vertex buffer bound, so the vertex shader has to derive the
  // positions from the vertex index.
  context->draw(3, 0);
  context->endRenderPass();
  return true;
}

// ---- Render targets ---------------------------------------------------------------------------------

bool zuToolkitResourceHolder::createRenderTargets_(zuDevice* device, uint32_t width, uint32_t height, float ssaoScale,
                                                   float ssrScale, uint32_t shadowWidth, uint32_t shadowHeight,
                                                   uint32_t cubeSize) {
  // Nothing is created on the device in this method. It installs creators, and the order in which
  // they later run follows from the requests and from what each one fetches.
  const uint32_t pw = zuReserveSize(width), ph = zuReserveSize(height);
  // The conversion drops the fraction: width 1919 at scale 0.5 gives 959.
  const uint32_t wa = uint32_t(float(width) * ssaoScale), ha = uint32_t(float(height) * ssaoScale);
  const uint32_t wb = uint32_t(float(width) * ssrScale), hb = uint32_t(float(height) * ssrScale);
  const uint32_t ssrMips = zuSsrMipCount(pw, ph);

  // Copied whole into a creator, but the names inside are bare pointers. They have to be literals
  // or strings kept by the holder.
  struct Made {
    uint32_t count;
    const char* names[5];
    zvkFormat formats[5];
    int32_t depth;   // texture index, -1 for none
    uint32_t w, h, rw, rh, mips, colourLoad, depthLoad, rule;
    float scale;
  };
  // A render target that makes its own colour textures at the reserve size.
  const auto made = [this, device](int32_t slot, const Made& m) {
    return [this, device, slot, m]() {
      // The depth texture is fetched when the creator runs, not when it is installed, so asking
      // for a target can make its depth texture first.
      zuTexture* depth = m.depth >= 0 ? getDefaultTexture(m.depth) : nullptr;
      auto buffer = std::make_unique<zuRenderBuffer>();
      buffer->create(device, m.count, m.w, m.h, m.rw, m.rh, m.formats, depth, 0, 1, m.mips, m.colourLoad, m.depthLoad,
                     0, m.rule, m.scale, m.names, m.count, false);
      rts_[slot] = std::move(buffer);
    };
  };
  // A render target over textures that exist (fetched first); `after` runs once it is set up.
  struct Over {
    uint32_t w, h, layers, colourLoad, depthLoad, rule;
    float scale;
  };
  using Textures = std::function<std::vector<zuTexture*>()>;
  // The colour list is a function rather than a list because its textures may not exist yet;
  // calling it inside the creator makes them on demand. The slot is filled last, after the extra
  // passes from `after` have been made.
  const auto over = [this, device](int32_t slot, Textures colours, int32_t depthIndex, Over o,
                                   std::function<void(zuRenderBuffer*)> after = nullptr) {
    return [this, device, slot, colours, depthIndex, o, after]() {
      const std::vector<zuTexture*> list = colours();
      zuTexture* depth = depthIndex >= 0 ? getDefaultTexture(depthIndex) : nullptr;
      auto buffer = std::make_unique<zuRenderBuffer>();
      buffer->setup(device, o.w, o.h, uint32_t(list.size()), list.data(), depth, 0, o.layers, o.colourLoad, o.depthLoad,
                    0, o.rule, o.scale);
      if (after) after(buffer.get());
      rts_[slot] = std::move(buffer);
    };
  };
  // The creators copy this helper and colourOf through [=]. A capture by reference would dangle,
  // since both are locals that are gone when a creator runs.
  const auto tex = [this](int32_t i) { return getDefaultTexture(i); };
  const auto colourOf = [this](int32_t target, uint32_t attachment) {
    // Makes the target if needed and gives null when it cannot be made, so that null can end up in
    // a colour list.
    zuRenderBuffer* rt = renderTarget(target);
    return rt ? rt->attachment(attachment) : nullptr;
  };
  const uint32_t SCREEN = zuSIZE_RULE_SCALED, FIXED = zuSIZE_RULE_FIXED;
  const zvkFormat F16 = zvkFormat::R16G16B16A16_FLOAT, F32 = zvkFormat::R32_FLOAT, U8 = zvkFormat::R8G8B8A8_UNORM;
  // Shared by targets 1, 2 and 35, which draw on top of what their textures already hold and
  // therefore keep colour and depth.
  const Over full{width, height, 1, TARGET_KEEP, TARGET_KEEP, SCREEN, 1.0f};

  // The G-buffer; its five textures become textures 14-18.
  const zvkFormat normal = gbufferNormalFormat(device);
  // The order of the attachments fixes their texture numbers: RT0 albedo is 14, RT1 normal 15, RT2
  // 16, RT3 ID 17 and RT4 depth 18. Reordering them would break each tex() call below.
  const auto gbuffer = made(0, {5,
                                {"RT0 |RGB: albedo |A: Flags", "RT1 |RGB: normal",
                                 "RT2 |R: AO |G: Roughness |B: Metallic |A: Static Shadow", "RT3 |R: ID", "RT4 |R: Depth"},
                                {U8, normal, U8, zvkFormat::R32_UINT, F32},
                                0, width, height, pw, ph, 1, TARGET_CLEAR, TARGET_CLEAR, SCREEN, 1.0f});
  renderTargetCreators_[0] = [this, gbuffer]() {
    gbuffer();
    // rts_[0] was filled by the call just above, so it can be used without a test.
    for (uint32_t i = 0; i < 5; ++i) textures_[kFirstGBufferTexture + i] = rts_[0]->attachment(i);
  };
  // Puts the colour of target 34 in front of the G-buffer textures in the order 15, 17, 18, 14,
  // 16. Pixel shader outputs have to follow this order, not that of target 0.
  renderTargetCreators_[1] = over(
      1, [=]() { return std::vector<zuTexture*>{colourOf(34, 0), tex(15), tex(17), tex(18), tex(14), tex(16)}; }, 0,
      full);
  renderTargetCreators_[2] = over(
      2,
      [=, this]() {
        zuDoubleBuffer* post = doubleBuffers_[0].get();
        // The target is tied to half 0 of the full-size pair, so the pair is set to that half when
        // the target is made. This happens on the first request only, not on later ones.
        if (post) post->current_ = 0;
        zuTexture* first = post ? post->buffers_[0]->attachment(0) : nullptr;
        return std::vector<zuTexture*>{first, tex(15), tex(17), tex(18), tex(14)};
      },
      0, full);
  renderTargetCreators_[3] =
      made(3, {2, {"Diffuse", "Specular"}, {F16, F16}, -1, width, height, pw, ph, 1, TARGET_KEEP, TARGET_KEEP, SCREEN, 1.0f});
  // A second target over the specular texture of target 3, so drawing here changes that texture.
  // The size is read from target 3; if that is missing, the size is 0 and the attachment null.
  renderTargetCreators_[4] = [this, device]() {
    zuRenderBuffer* diffuse = renderTarget(3);
    zuTexture* specular = diffuse ? diffuse->attachment(1) : nullptr;
    const uint32_t w = diffuse ? diffuse->getViewportWidth() : 0, h = diffuse ? diffuse->getViewportHeight() : 0;
    auto buffer = std::make_unique<zuRenderBuffer>();
    buffer->setup(device, w, h, 1, &specular, nullptr, 0, 1, TARGET_KEEP, TARGET_KEEP, 0, zuSIZE_RULE_SCALED, 1.0f);
    rts_[4] = std::move(buffer);
  };
  renderTargetCreators_[5] = made(
      5, {2, {"Radiance", "Irradiance"}, {F16, F16}, -1, width, height, pw, ph, 1, TARGET_DONT_CARE, TARGET_DONT_CARE, SCREEN, 1.0f});
  const uint32_t rwa = zuReserveSize(wa), rha = zuReserveSize(ha);
  const char* const ssaoNames[3] = {"SSAO Target", "SS Shadow Target", "1ch Blur Target"};
  // Targets 6, 7 and 8 differ in name alone. The name pointers are copied into each creator, so
  // the local array may go out of scope.
  for (int32_t i = 0; i < 3; ++i)
    renderTargetCreators_[6 + i] =
        made(6 + i, {1, {ssaoNames[i]}, {F32}, -1, wa, ha, rwa, rha, 1, TARGET_DONT_CARE, TARGET_DONT_CARE, SCREEN, ssaoScale});
  // Size and level count come from texture 3 itself, so a change there needs none here. With no
  // texture the size is 0 and no passes are made.
  renderTargetCreators_[9] = [this, device]() {
    zuTexture* hiz = getDefaultTexture(3);
    auto buffer = std::make_unique<zuRenderBuffer>();
    buffer->setup(device, hiz ? hiz->getWidth() : 0, hiz ? hiz->getHeight() : 0, 1, &hiz, nullptr, 0, 1, TARGET_DONT_CARE,
                  TARGET_DONT_CARE, 0, zuSIZE_RULE_FIXED, 1.0f);
    // One render pass for each level of the pyramid.
    for (uint32_t m = 0; hiz && m < hiz->getMipLevels(); ++m) buffer->getRenderPass(device, {m, 0, 1});
    rts_[9] = std::move(buffer);
  };
  renderTargetCreators_[10] = made(
      10, {1, {"Previous Static Depth"}, {F32}, -1, width, height, pw, ph, 1, TARGET_DONT_CARE, TARGET_DONT_CARE, SCREEN, 1.0f});
  renderTargetCreators_[11] = made(
      11, {1, {"Current Depth For SSR"}, {F32}, -1, width, height, pw, ph, 3, TARGET_DONT_CARE, TARGET_DONT_CARE, SCREEN, 1.0f});
  renderTargetCreators_[12] =
      made(12, {1, {"SSR Ray Traced Result"}, {F16}, -1, wb, hb, zuReserveSize(wb), zuReserveSize(hb), 1, TARGET_DONT_CARE,
                TARGET_DONT_CARE, SCREEN, ssrScale});
  // This target and 14 share size and level count, so a level of one matches the same level of the
  // other. Integer halving turns width 1919 into 959.
  renderTargetCreators_[13] = made(13, {1, {"Deferred Result For SSR"}, {F16}, -1, width / 2, height / 2, pw / 2,
                                        ph / 2, ssrMips, TARGET_DONT_CARE, TARGET_DONT_CARE, SCREEN, 0.5f});
  renderTargetCreators_[14] = made(14, {1, {"Temp For SSR"}, {F16}, -1, width / 2, height / 2, pw / 2, ph / 2, ssrMips,
                                        TARGET_DONT_CARE, TARGET_DONT_CARE, SCREEN, 0.5f});
  const char* const glareNames[5] = {"Glare Final", "Glare Buffer 0", "Glare Buffer 1", "Glare Buffer 2",
                                     "Glare Buffer 3"};
  for (int32_t i = 0; i < 5; ++i)
    renderTargetCreators_[15 + i] =
        made(15 + i, {1, {glareNames[i]}, {F16}, -1, 256, 256, 256, 256, 1, TARGET_DONT_CARE, TARGET_DONT_CARE, FIXED, 1.0f});
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t tile = zuVelocityTileSize(i, height);
    // With a tile of 20, 1920x1080 gives 96x54 and a scale of 96 / 1920 = 0.05. The tile size must
    // not be 0, and a zero width gets scale 1 to avoid a division by zero.
    const uint32_t tx = width / tile, ty = height / tile;
    const float scale = width ? float(tx) / float(width) : 1.0f;
    char tileMax[64], neighbourMax[64];
    std::snprintf(tileMax, sizeof tileMax, "Velocity Tile Max Target%u", i);
    std::snprintf(neighbourMax, sizeof neighbourMax, "Velocity Neighbor Max Target%u", i);
    // The names live as long as the creators.
    velocityNames_[i][0] = tileMax;
    velocityNames_[i][1] = neighbourMax;
    // k = 0 fills slots 20 to 22 with the tile maxima, and k = 1 fills 24 to 26 with the neighbour
    // maxima. Both targets for one i have the same size.
    for (uint32_t k = 0; k < 2; ++k)
      renderTargetCreators_[(k ? 24 : 20) + i] =
          made(int32_t((k ? 24 : 20) + i), {1, {velocityNames_[i][k].c_str()}, {U8}, -1, tx, ty, zuReserveSize(tx),
                                            zuReserveSize(ty), 1, TARGET_DONT_CARE, TARGET_DONT_CARE, SCREEN, scale});
  }
  renderTargetCreators_[28] = over(
      28, [=]() { return std::vector<zuTexture*>{tex(5)}; }, 6,
      {shadowWidth, shadowHeight, 4, TARGET_CLEAR, TARGET_CLEAR, FIXED, 1.0f}, [device](zuRenderBuffer* shadow) {
        // Selects mip level 0 and the single layer k, so each of the four shadow layers has a pass
        // of its own.
        for (uint32_t k = 0; k < 4; ++k) shadow->getRenderPass(device, {0, k, 1});
      });
  // 29 and 31 each make a second buffer over their colour, without depth, in 30 and 32.
  const auto withSecond = [this, device](int32_t slot, std::function<void()> first) {
    // first() has to run before anything else, because the second buffer takes its colour texture
    // and size from the slot it fills. Both targets then draw into one texture, and the second has
    // no depth attached.
    return [this, device, slot, first]() {
      first();
      zuTexture* colour = rts_[slot] ? rts_[slot]->attachment(0) : nullptr;
      auto second = std::make_unique<zuRenderBuffer>();
      second->setup(device, rts_[slot] ? rts_[slot]->getViewportWidth() : 0,
                    rts_[slot] ? rts_[slot]->getViewportHeight() : 0, 1, &colour, nullptr, 0, 1, TARGET_DONT_CARE, TARGET_DONT_CARE,
                    0, zuSIZE_RULE_SCALED, 1.0f);
      rts_[slot + 1] = std::move(second);
    };
  };
  renderTargetCreators_[29] = withSecond(
      29, made(29, {1, {"Composite Alpha Target"}, {F16}, 0, width, height, pw, ph, 1, TARGET_KEEP, TARGET_KEEP, SCREEN, 1.0f}));
  renderTargetCreators_[31] =
      withSecond(31, made(31, {1, {"Refraction Temp"}, {F16}, 0, width, height, pw, ph, 1, TARGET_KEEP, TARGET_KEEP, SCREEN, 1.0f}));
  renderTargetCreators_[33] =
      made(33, {1, {"Occlusion Query"}, {U8}, 0, width, height, pw, ph, 1, TARGET_KEEP, TARGET_KEEP, SCREEN, 1.0f});
  renderTargetCreators_[34] = made(34, {1, {"Foward"}, {F16}, 0, width, height, pw, ph, 1, TARGET_KEEP, TARGET_KEEP, SCREEN, 1.0f});
  // Adds the ID texture 17 to the colour of target 34, with the shared depth texture 0. Asking for
  // it can make target 34 and the G-buffer first.
  renderTargetCreators_[35] = over(
      35, [=]() { return std::vector<zuTexture*>{colourOf(34, 0), tex(17)}; }, 0, full);
  // Covers the first three G-buffer textures without depth, so the depth texture is not attached
  // while these are drawn to.
  renderTargetCreators_[36] = over(
      36, [=]() { return std::vector<zuTexture*>{tex(14), tex(15), tex(16)}; }, -1,
      {width, height, 1, TARGET_KEEP, TARGET_DONT_CARE, SCREEN, 1.0f});
  // Slots 37 to 42 are six separate square targets, each with its own 2D texture, not layers of
  // one cube texture.
  for (int32_t f = 0; f < 6; ++f)
    renderTargetCreators_[37 + f] = made(37 + f, {1, {"Cubemap Targets"}, {zvkFormat::R32G32B32A32_FLOAT}, -1, cubeSize,
                                                  cubeSize, cubeSize, cubeSize, 1, TARGET_KEEP, TARGET_KEEP, FIXED, 1.0f});
  renderTargetCreators_[43] =
      made(43, {1, {"R32 Temporary"}, {F32}, -1, width, height, pw, ph, 1, TARGET_DONT_CARE, TARGET_DONT_CARE, SCREEN, 1.0f});
  return true;
}
