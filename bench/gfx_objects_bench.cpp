// The GPU object layer's hot paths on a windowless device: pipeline re-binding with unchanged
// bindings and with two alternating configurations, descriptor-set builds, the garbage collector, and
// the DDS loader against a bare zvk texture creation of the same bytes.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/gfx/tests/gfx_dds_util.h"
#include "bench/gfx_bench_device.h"
#include "zu/foundation/log.h"
#include "zu/gfx/device.h"
#include "zu/gfx/shaderlibrary.h"

namespace {

zuTexture2DDesc smallTexture() {
  return {4, 4, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0, 0, zuBindFlags::SHADER_RESOURCE, 0, 0, nullptr};
}

// A box pipeline with one constant buffer and one texture, and what it binds.
struct BoxPipeline {
  // The order matters: the target comes first because the pipeline takes its render pass from it,
  // and the shaders, vertex format, constant buffer and textures must exist before their pointers
  // go into the create info.
  BoxPipeline() {
    zuDevice& d = device();
    const zvkFormat formats[1] = {zvkFormat::R8G8B8A8_UNORM};
    target.create(&d, 1, 32, 32, 32, 32, formats, nullptr, 0, 1, 1, 0, 0, 0, 0, 1.0f, nullptr, 0, false);
    zuMemoryBuffer::Handle vsCode = findShaderBinary("box.vso"), psCode = findShaderBinary("box.pso");
    vs.reset(d.createVertexShader(vsCode->data(), vsCode->size(), nullptr));
    ps.reset(d.createPixelShader(psCode->data(), psCode->size(), false, nullptr));
    const zuVertexElement elements[2] = {{"LOCATION", 0, zvkFormat::R32G32B32_FLOAT, 0, 0, 0, 0},
                                         {"LOCATION", 1, zvkFormat::R32G32_FLOAT, 0, 12, 0, 0}};
    format.reset(d.createVertexFormat(elements, 2));
    constants = d.createConstantBuffer(64, nullptr, nullptr);
    textures[0] = d.createTexture2D(smallTexture(), nullptr);
    textures[1] = d.createTexture2D(smallTexture(), nullptr);
    zuPipelineCreateInfo info;
    info.setRenderPass(target.currentRenderPass());
    // The stride of 20 follows from the two elements: three floats fill bytes 0 to 11, and two
    // floats start at offset 12 and end at 20.
    info.setVertexFormat(format.get(), 20);
    info.setVertexShader(vs.get());
    info.setPixelShader(ps.get());
    info.setPrimitiveTopology(4);
    info.setVertexConstantBuffer(0, constants.get(), false, 0);
    info.setPixelTexture(8, textures[0].get(), 0);
    pipeline.reset(d.createGraphicsPipeline(info));
  }
  // Members are destroyed in reverse order, so the pipeline goes before the textures, shaders and
  // target it was built from. Keep it declared last.
  zuRenderBuffer target;
  zuDeviceObjectOwner<zuShader> vs, ps;
  zuDeviceObjectOwner<zuVertexFormat> format;
  zuGrab<zuConstantBuffer> constants;
  zuGrab<zuTexture> textures[2];
  zuDeviceObjectOwner<zuPipeline> pipeline;
};

// Sets the same buffer, texture and slots the constructor already gave the pipeline, so each
// update finds the values it had before.
void PipelineUnchangedBindings(benchmark::State& state) {
  BoxPipeline box;
  for (auto _ : state) {
    box.pipeline->setVertexConstantBuffer(0, box.constants.get(), false, 0);
    box.pipeline->setPixelTexture(8, box.textures[0].get(), 0);
    box.pipeline->update(&device());
    benchmark::DoNotOptimize(box.pipeline->getDescriptorSetHandle(2));
  }
}
BENCHMARK(PipelineUnchangedBindings);

void PipelineTwoAlternatingVariants(benchmark::State& state) {
  BoxPipeline box;
  int which = 0;
  for (auto _ : state) {
    // Runs 1, 0, 1, 0. The first pass picks texture 1 while the constructor bound texture 0, so
    // even that update sees a changed binding.
    which ^= 1;
    box.pipeline->setPixelTexture(8, box.textures[which].get(), 0);
    box.pipeline->update(&device());
    benchmark::DoNotOptimize(box.pipeline->getDescriptorSetHandle(2));
  }
}
BENCHMARK(PipelineTwoAlternatingVariants);

void DescriptorSetBuild(benchmark::State& state) {
  zuDevice& d = device();
  // Holds a reference to each texture for the whole run, since the create info is given plain
  // pointers.
  std::vector<zuGrab<zuTexture>> textures;
  zuPipelineCreateInfo info;
  for (int64_t i = 0; i < state.range(0); ++i) {
    textures.push_back(d.createTexture2D(smallTexture(), nullptr));
    info.setPixelTexture(uint32_t(i), textures.back().get(), 0);
  }
  for (auto _ : state) {
    // A new variant each time round, so no set is carried over from the last build. Its
    // destruction falls inside the timing too.
    zuPipelineVariant variant;
    zuPipeline::buildGraphicsDescriptorSets(&d, variant, info);
    benchmark::DoNotOptimize(variant.sets[2].get());
  }
  d.present(true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DescriptorSetBuild)->Arg(1)->Arg(16)->Arg(254);

// Has nothing native to free, so the row measures the hand-over and the collection rather than a
// driver's destroy calls.
class Released : public zuDeviceObject {
public:
  void releaseNative() override {}
};

void CollectorFrame(benchmark::State& state) {
  zuDevice& d = device();
  for (auto _ : state) {
    // The allocation of each object is part of the measured time.
    for (int64_t i = 0; i < state.range(0); ++i) zuHandToReleaser(new Released);
    d.collector()->collect();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CollectorFrame)->Arg(100)->Arg(4096);

// A 2048 x 2048 BC1 image with its full chain of 12 levels.
const std::vector<uint8_t>& bc1Chain(uint32_t* dataSize) {
  // Filled as a side effect of the initialiser below, which runs on the first call only. Being
  // static, it keeps the total for later calls.
  static uint32_t bytes = 0;
  static const std::vector<uint8_t> file = [] {
    // BC1 stores 4 x 4 texels in 8 bytes, and sizes round up to whole blocks. Level 2048 takes 512
    // x 512 x 8 = 2097152 bytes, while levels 2 and 1 still take 8 each. Halving 1 gives 0, which
    // ends the loop after 12 levels with 2796216 bytes in all.
    for (uint32_t s = 2048; s >= 1; s /= 2) bytes += ((s + 3) / 4) * ((s + 3) / 4) * 8;
    gfx::testing::DdsImage image;
    image.width = image.height = 2048;
    image.mips = 12;
    image.format = gfx::testing::ddsFourCCFormat(gfx::testing::ddsFourCC("DXT1"));
    return gfx::testing::ddsFile(image, std::vector<uint8_t>(bytes, 0x5A));
  }();
  *dataSize = bytes;
  return file;
}

void DdsLoadBc1Chain(benchmark::State& state) {
  uint32_t bytes = 0;
  const std::vector<uint8_t>& file = bc1Chain(&bytes);
  for (auto _ : state) {
    zuGrab<zuTexture> texture(new zuTexture);
    texture->createFromDDSMemory(&device(), file.data(), uint32_t(file.size()), 0, nullptr);
    texture.reset();
    device().collector()->collect();   // the deferred release, as the bare row's destroy
  }
  // Counts the texel data without the file header, as the bare row does, so the two rates compare
  // directly.
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(DdsLoadBc1Chain)->Unit(benchmark::kMillisecond);

void BareZvkTextureBc1Chain(benchmark::State& state) {
  uint32_t bytes = 0;
  const std::vector<uint8_t>& file = bc1Chain(&bytes);
  for (auto _ : state) {
    zvkCreateTextureArgs args{};
    args.code = zvkCREATE_TEXTURE_ARGS_CODE;
    // Size, format and level count must match the image built in bc1Chain, because the data is
    // read by this description.
    args.desc = {zvkTEXTURE_DESC_CODE, zvkFormat::BC1_RGBA_UNORM, {2048, 2048, 1}, 12, 1, 0, 0};
    args.dataSize = bytes;
    // Skips the DDS magic (4 bytes) and header (124 bytes); a DXT1 file has no extended header, so
    // the texels start at 128.
    args.data = file.data() + 128;
    args.name = "bare";
    zvkTextureData* texture = nullptr;
    zvkCreateTexture(device().getZvkInstance(), &args, &texture);
    zvkDestroyTexture(texture);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BareZvkTextureBc1Chain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
