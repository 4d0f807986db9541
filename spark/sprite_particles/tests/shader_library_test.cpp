/*
 * Checks the two lookups of the shader library, compiled code by identifier and source text by
 * identifier, and the writer that turns a ShaderDescription into a vertex and a pixel text. The
 * first three tests need no GPU. The later ones share the device of shaderLibraryGpu(): they load
 * the table shaders, compile the texts at run time and load the results, then dispatch the
 * flipbook compute shader and read its rectangles back. Device and immediate context outlive a
 * single test, so the test that binds state clears it before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "spark/spfxengine/src/engine/device/device_builtins.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/unordered_access_view.h"
#include "spark/sprite_particles/src/shader_library.h"
#include "sprite_particles/device.h"
#include "sprite_shader_tables.h"

namespace sprite_particles {
namespace {

// First word of a SPIR-V module. It is compared as a host-order word, so a module stored in the
// other byte order fails as well.
constexpr uint32_t kShaderLibrarySpirvMagic = 0x07230203u;

// The identifiers the device compiles from source and those it takes as code.
std::vector<uint32_t> shaderLibrarySourceIds() { return {0, 4, 8, 12, 1, 2, 66, 130, 194, 3, 515}; }
// Builds 72 identifiers: the 31 multiples of 4 from 0 to 120, then 1, then five bases with three
// independent bits added. Base 258 gives 258, 2306 (+2048), 4354 (+4096) and so on up to 14594,
// with all three bits set.
std::vector<uint32_t> shaderLibraryCompiledIds() {
  std::vector<uint32_t> ids;
  for (uint32_t j = 0; j <= 30; ++j) ids.push_back(4 * j);
  ids.push_back(1);
  for (uint32_t base : {258u, 2u, 514u, 1026u, 1538u})
    for (uint32_t b = 0; b < 2; ++b)
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t d = 0; d < 2; ++d) ids.push_back(base + b * 2048 + c * 4096 + d * 8192);
  return ids;
}

TEST(SpriteShaderLibrary, EveryIdentifierTheDeviceAsksHasCodeOrSource) {
  std::vector<uint32_t> compiled = shaderLibraryCompiledIds();
  // One term for each block of the list builder, so a change to its loops has to be repeated here.
  ASSERT_EQ(compiled.size(), 31u + 1u + 40u);
  for (uint32_t id : compiled) {
    size_t size = 0;
    const void* code = compiledShaderCode(id, &size);
    ASSERT_NE(code, nullptr) << id;
    // A SPIR-V header takes five words, 20 bytes; anything longer holds at least the start of an
    // instruction.
    EXPECT_GT(size, 20u) << id;
    EXPECT_EQ(size % 4, 0u) << id;
    EXPECT_EQ(*static_cast<const uint32_t*>(code), kShaderLibrarySpirvMagic) << id;
  }
  for (uint32_t id : shaderLibrarySourceIds()) {
    size_t length = 0;
    const char* text = shaderSource(id, &length);
    ASSERT_NE(text, nullptr) << id;
    // The reported length leaves out the terminator, and the text has no null byte inside it.
    EXPECT_EQ(length, std::strlen(text)) << id;
    EXPECT_NE(std::string(text, length).find("main("), std::string::npos) << id;
  }
  // Identifiers of no shader answer nothing.
  for (uint32_t id : {124u, 5u, 259u, 16384u + 258u}) {
    // Starts at 7 so that the zero below proves the lookup wrote it. The identifiers are near
    // misses: 124 is 4 * 31, one step past the last multiple; 5 and 259 lie one above a valid one;
    // 16384 is the bit above the highest switch.
    size_t size = 7;
    EXPECT_EQ(compiledShaderCode(id, &size), nullptr) << id;
    EXPECT_EQ(size, 0u);
  }
  // 16 and 258 do have compiled code, yet no source: the source lookup must refuse them and not
  // fall back on the other table.
  for (uint32_t id : {16u, 5u, 258u, 516u, 1u + 64u}) {
    size_t length = 7;
    EXPECT_EQ(shaderSource(id, &length), nullptr) << id;
    EXPECT_EQ(length, 0u);
  }
}

TEST(SpriteShaderLibrary, SourceVariantsDefineTheirSwitchesAheadOfTheFamilyText) {
  struct Case {
    uint32_t id;
    const char* definition;
  } cases[] = {
      {0, "#define FLIPBOOK_UV_MODE 0\n"},  {4, "#define FLIPBOOK_UV_MODE 1\n"},
      {8, "#define FLIPBOOK_UV_MODE 2\n"},  {12, "#define FLIPBOOK_UV_MODE 3\n"},
      {2, "#define FLIPBOOK_FACING 0\n"},   {194, "#define FLIPBOOK_FACING 3\n"},
      {3, "#define FLIPBOOK_ALPHA_ONLY 0\n"}, {515, "#define FLIPBOOK_ALPHA_ONLY 1\n"},
  };
  // The switch value sits in the identifier above the family's base: 12 is 3 * 4, giving UV mode
  // 3; 194 is 2 + 3 * 64, giving facing 3; 515 is 3 + 512, giving alpha only 1.
  for (const Case& c : cases) {
    const char* text = shaderSource(c.id, nullptr);
    ASSERT_NE(text, nullptr);
    // rfind with position 0 can match at the very start alone, so this is a starts-with test: a
    // definition further down the text gives npos and fails.
    EXPECT_EQ(std::string(text).rfind(c.definition, 0), 0u) << c.id;
  }
  // The vertex stage has no switches: it starts with the family text.
  EXPECT_EQ(std::string(shaderSource(1, nullptr)).rfind("#line 1\n", 0), 0u);
}

TEST(SpriteShaderLibrary, SpriteDescriptionGivesBothSourcesAndItsVertexLayout) {
  char vertex[16384];
  char pixel[16384];
  size_t vertexLength = 0, pixelLength = 0;
  for (bool floatColor : {false, true}) {
    ShaderDescription d = spriteShaderDescription(floatColor);
    EXPECT_EQ(d.kind(), static_cast<uint32_t>(ShaderKind::Simple));
    ASSERT_TRUE(writeShaderSources(d, vertex, sizeof vertex, &vertexLength, pixel, sizeof pixel, &pixelLength));
    std::string vs(vertex, vertexLength), ps(pixel, pixelLength);
    EXPECT_NE(vs.find("POSITION"), std::string::npos);
    EXPECT_NE(vs.find("viewProjection"), std::string::npos);
    EXPECT_NE(ps.find("SV_Target"), std::string::npos);

    VertexElement elements[4] = {};
    ASSERT_EQ(shaderVertexElements(d, elements, 4), 3u);
    struct Expected {
      // The offsets follow from the sizes: the position takes 12 bytes, so the colour starts at
      // 12. A packed colour takes 4 bytes and puts the uv at 16; a float colour takes 16 and puts
      // it at 28.
      uint32_t semantic, format, offset;
    } expected[3] = {{0, 2, 0}, {3, floatColor ? 3u : 8u, 12}, {4, 1, floatColor ? 28u : 16u}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(elements[i].semantic, expected[i].semantic) << i;
      EXPECT_EQ(elements[i].format, expected[i].format) << i;
      EXPECT_EQ(elements[i].byteOffset, expected[i].offset) << i;
      EXPECT_EQ(elements[i].semanticIndex, 0u);
      EXPECT_EQ(elements[i].inputSlot, 0u);
    }
    // A short list takes what fits and still answers the count.
    VertexElement one[1] = {};
    // The answer is the layout's full count, not the number written, so a caller can tell that its
    // list was too short.
    EXPECT_EQ(shaderVertexElements(d, one, 1), 3u);
    EXPECT_EQ(one[0].semantic, 0u);
  }
  // The packed layout is the sprite vertex the drawing writes.
  EXPECT_EQ(offsetof(SpriteVertex, color), 12u);
  EXPECT_EQ(offsetof(SpriteVertex, uv), 16u);

  // Too small a buffer, a foreign kind, a foreign tag: refused.
  ShaderDescription d = spriteShaderDescription(false);
  // One buffer is short at a time, the other ample, so both size checks have to work on their own.
  EXPECT_FALSE(writeShaderSources(d, vertex, 8, &vertexLength, pixel, sizeof pixel, &pixelLength));
  EXPECT_FALSE(writeShaderSources(d, vertex, sizeof vertex, &vertexLength, pixel, 8, &pixelLength));
  ShaderDescription flipbook = d;
  // Three copies of an accepted description, each with one word changed: the kind, stored from bit
  // 4 of word 0 up, the tag in word 1, and word 5, which must not carry a stray value.
  flipbook.words[0] |= static_cast<uint32_t>(ShaderKind::Flipbook) << 4;
  ShaderDescription foreign = d;
  foreign.words[1] = 0;
  ShaderDescription extra = d;
  extra.words[5] = 1;
  for (const ShaderDescription& bad : {flipbook, foreign, extra}) {
    EXPECT_FALSE(writeShaderSources(bad, vertex, sizeof vertex, &vertexLength, pixel, sizeof pixel, &pixelLength));
    VertexElement elements[3];
    EXPECT_EQ(shaderVertexElements(bad, elements, 3), 0u);
  }
}

// One headless GPU device for the rows below.
platform::gpu::Device* shaderLibraryGpu() {
  // Made on the first call and kept until the process ends. The result of create is not looked at
  // here, so callers check the pointer before they use it.
  static platform::gpu::Ref<platform::gpu::Device> device = [] {
    platform::gpu::DeviceDesc desc;
    desc.debug = true;
    platform::gpu::Ref<platform::gpu::Device> d;
    platform::gpu::Device::create(desc, d.out());
    return d;
  }();
  return device.get();
}

// Finds the stage by walking the module's instructions up to the first entry point, since the
// table entries are loaded here without a stage of their own.
platform::gpu::ShaderStage shaderLibraryStageOf(const uint32_t* code, size_t size) {
  // OpEntryPoint's execution model: the first word after the opcode.
  for (size_t i = 5; i < size / 4;) {
    // An instruction's first word holds the opcode in its low half and the length in words, itself
    // included, in its high half: 0x0005000F is opcode 15 (OpEntryPoint), five words long.
    uint32_t op = code[i] & 0xFFFFu, count = code[i] >> 16;
    if (op == 15 && count > 1) {
      switch (code[i + 1]) {
        case 0: return platform::gpu::ShaderStage::VERTEX;
        case 3: return platform::gpu::ShaderStage::GEOMETRY;
        case 4: return platform::gpu::ShaderStage::PIXEL;
        // Takes every model other than 0, 3 and 4, GLCompute (5) among them.
        default: return platform::gpu::ShaderStage::COMPUTE;
      }
    }
    // A length of zero would keep the loop on the same word for ever, so it steps on by one.
    i += count ? count : 1;
  }
  return platform::gpu::ShaderStage::COMPUTE;
}

TEST(SpriteShaderLibrary, EveryShaderOfTheLibraryLoadsOnTheGpuLayer) {
  platform::gpu::Device* gpu = shaderLibraryGpu();
  ASSERT_NE(gpu, nullptr);
  auto load = [&](const shader_tables::CompiledEntry& e, const char* table) {
    platform::gpu::ShaderStage stage = shaderLibraryStageOf(e.code, e.size);
    platform::gpu::Ref<platform::gpu::Shader> shader;
    // EXPECT, not ASSERT, so one shader that fails to load doesn't hide the ones after it; the
    // table name and identifier tell which it was.
    EXPECT_EQ(gpu->createShader(stage, e.code, e.size, shader.out()), platform::gpu::kOk) << table << " " << e.id;
  };
  for (const auto& e : shader_tables::kCompiled) load(e, "compiled");
  for (const auto& e : shader_tables::kChecked) load(e, "source");
  for (const auto& e : shader_tables::kCheckedSprite) load(e, "sprite");
  // Ties kChecked to the list of source identifiers by count: a source added to one of them alone
  // shows up here. The identifiers themselves are not compared.
  EXPECT_EQ(std::size(shader_tables::kChecked), shaderLibrarySourceIds().size());
}

// The device's run-time compiler takes every source of the library as the device hands it over:
// no definitions of its own, entry "main", the device's flags; the code loads on the GPU layer.
TEST(SpriteShaderLibrary, TheDevicesCompilerBuildsEverySourceVariant) {
  // Has to succeed before the compileShader calls below.
  ASSERT_TRUE(SPFXEngine::DirectX11::loadShaderCompiler());
  platform::gpu::Device* gpu = shaderLibraryGpu();
  ASSERT_NE(gpu, nullptr);
  struct Case {
    // Owns its text, so library sources and the texts written into the local buffers are handled
    // alike.
    std::string text;
    const char* target;
    platform::gpu::ShaderStage stage;
    std::string what;
  };
  std::vector<Case> cases;
  for (uint32_t id : {0u, 4u, 8u, 12u})
    cases.push_back({shaderSource(id, nullptr), "cs_5_0", platform::gpu::ShaderStage::COMPUTE, std::to_string(id)});
  cases.push_back({shaderSource(1, nullptr), "vs_5_0", platform::gpu::ShaderStage::VERTEX, "1"});
  for (uint32_t id : {2u, 66u, 130u, 194u})
    cases.push_back({shaderSource(id, nullptr), "gs_5_0", platform::gpu::ShaderStage::GEOMETRY, std::to_string(id)});
  for (uint32_t id : {3u, 515u})
    cases.push_back({shaderSource(id, nullptr), "ps_5_0", platform::gpu::ShaderStage::PIXEL, std::to_string(id)});
  std::vector<char> vertex(64 * 1024), pixel(64 * 1024);
  size_t vertexLength = 0, pixelLength = 0;
  ASSERT_TRUE(writeShaderSources(spriteShaderDescription(false), vertex.data(), vertex.size(), &vertexLength,
                                 pixel.data(), pixel.size(), &pixelLength));
  cases.push_back({std::string(vertex.data(), vertexLength), "vs_5_0", platform::gpu::ShaderStage::VERTEX, "VS_Simple"});
  cases.push_back({std::string(pixel.data(), pixelLength), "ps_5_0", platform::gpu::ShaderStage::PIXEL, "PS_Simple"});
  for (const Case& c : cases) {
    SPFXEngine::DirectX11::ShaderBlob* code = nullptr;
    SPFXEngine::DirectX11::ShaderBlob* errors = nullptr;
    // All cases pass the same name, "Flipbook", sprite shaders included, so it is c.what that
    // tells them apart when one fails.
    const int32_t status = SPFXEngine::DirectX11::compileShader(c.text.data(), c.text.size(), "Flipbook", nullptr, nullptr,
                                                    "main", c.target, SPFXEngine::DirectX11::kDeviceCompileFlags, 0, &code,
                                                    &errors);
    std::string message = errors ? std::string(static_cast<const char*>(errors->bufferPointer()),
                                                errors->bufferSize())
                                 : std::string();
    // Released once the message is copied and before the assertion, because a failing ASSERT
    // leaves the test at once.
    if (errors) errors->release();
    ASSERT_EQ(status, 0) << c.what << ": " << message;
    ASSERT_NE(code, nullptr) << c.what;
    platform::gpu::Ref<platform::gpu::Shader> shader;
    EXPECT_EQ(gpu->createShader(c.stage, code->bufferPointer(), code->bufferSize(), shader.out()),
              platform::gpu::kOk)
        << c.what;
    // A raw pointer, released by hand, and not before createShader has read the code from it.
    code->release();
  }
}

// The flipbook compute pass as the device runs it: two grids, their rectangles read back.
TEST(SpriteShaderLibrary, FlipbookComputeWritesEachGridsFrameRectangles) {
  platform::gpu::Device* gpu = shaderLibraryGpu();
  ASSERT_NE(gpu, nullptr);
  platform::gpu::DeviceContext* ctx = gpu->immediateContext();
  // Laid out as the shader's constant buffer: rows of four 4-byte values, 16 + 16 + 64 * 16 = 1056
  // bytes. A change here has to match the shader's own declaration.
  struct Table {
    uint32_t gridCount[4];
    float texelSize[4];
    uint32_t grids[64][4];
  } table = {};
  table.gridCount[0] = 2;
  // The texel size of an image 64 wide and 32 high; the half-texel insets expected further down
  // use the same numbers.
  table.texelSize[0] = 1.0f / 64.0f;
  table.texelSize[1] = 1.0f / 32.0f;
  const uint32_t grid0[4] = {1, 1, 0, 0};  // the whole image at entry 0
  // Columns, rows, first entry. Its frames fill entries 1 to 8, right behind the single entry of
  // grid 0.
  const uint32_t grid1[4] = {4, 2, 1, 0};  // 8 frames from entry 1
  std::memcpy(table.grids[0], grid0, 16);
  std::memcpy(table.grids[1], grid1, 16);

  for (uint32_t mode : {0u, 1u, 2u}) {
    const shader_tables::CompiledEntry* entry = nullptr;
    // The identifier is the mode times 4, so modes 0, 1 and 2 run the code of source variants 0, 4
    // and 8.
    for (const auto& e : shader_tables::kChecked)
      if (e.id == mode * 4) entry = &e;
    ASSERT_NE(entry, nullptr);
    platform::gpu::Ref<platform::gpu::Shader> cs;
    ASSERT_EQ(gpu->createShader(platform::gpu::ShaderStage::COMPUTE, entry->code, entry->size, cs.out()), platform::gpu::kOk);

    platform::gpu::BufferDesc cd;
    cd.byteWidth = sizeof table;
    cd.bindFlags = platform::gpu::BIND_CONSTANT_BUFFER;
    platform::gpu::SubresourceData init{&table, 0, 0};
    platform::gpu::Ref<platform::gpu::Buffer> constants;
    ASSERT_EQ(gpu->createBuffer(cd, &init, constants.out()), platform::gpu::kOk);
    platform::gpu::BufferDesc bd;
    // Room for 16 rectangles of four floats (u0, v0, u1, v1); the two grids need 9 of them.
    bd.byteWidth = 16 * 16;
    bd.bindFlags = platform::gpu::BIND_UNORDERED_ACCESS | platform::gpu::BIND_SHADER_RESOURCE;
    bd.miscFlags = platform::gpu::RESOURCE_MISC_BUFFER_STRUCTURED;
    bd.structureByteStride = 16;
    platform::gpu::Ref<platform::gpu::Buffer> rects;
    ASSERT_EQ(gpu->createBuffer(bd, nullptr, rects.out()), platform::gpu::kOk);
    platform::gpu::Ref<platform::gpu::UnorderedAccessView> rectsView;
    ASSERT_EQ(gpu->createUnorderedAccessView(rects.get(), nullptr, rectsView.out()), platform::gpu::kOk);

    // The context is shared with other users of the device, so leftovers go first; clearing after
    // the bindings below would drop them too.
    ctx->clearState();
    ctx->setShader(platform::gpu::ShaderStage::COMPUTE, cs.get());
    platform::gpu::Buffer* cb = constants.get();
    ctx->setConstantBuffers(platform::gpu::ShaderStage::COMPUTE, 0, 1, &cb);
    platform::gpu::UnorderedAccessView* uav = rectsView.get();
    ctx->csSetUnorderedAccessViews(0, 1, &uav, nullptr);
    ctx->dispatch(1, 1, 1);

    platform::gpu::BufferDesc sd;
    // The compute buffer isn't made for CPU reads, so its contents go through a staging copy of
    // the same size, and from there into a local array before unmap ends access to the mapped
    // memory.
    sd.byteWidth = bd.byteWidth;
    sd.usage = platform::gpu::Usage::STAGING;
    sd.cpuAccessFlags = platform::gpu::CPU_ACCESS_READ;
    platform::gpu::Ref<platform::gpu::Buffer> staging;
    ASSERT_EQ(gpu->createBuffer(sd, nullptr, staging.out()), platform::gpu::kOk);
    ctx->copyResource(staging.get(), rects.get());
    platform::gpu::MappedSubresource m;
    ASSERT_EQ(ctx->map(staging.get(), 0, platform::gpu::Map::READ, 0, &m), platform::gpu::kOk);
    float out[16][4];
    std::memcpy(out, m.data, sizeof out);
    ctx->unmap(staging.get(), 0);

    // Mode 1 draws the rectangle in by half a texel on all sides. Frame 0 of grid 1 goes from
    // 0..0.25 by 0..0.5 to 0.0078125..0.2421875 by 0.015625..0.484375.
    const float insetU = mode == 1 ? 0.5f / 64.0f : 0.0f, insetV = mode == 1 ? 0.5f / 32.0f : 0.0f;
    auto expectRect = [&](int entryIndex, float u0, float v0, float u1, float v1) {
      // Mode 2 mirrors v: frame 0's 0..0.5 becomes 0.5..1, with v0 still the smaller. Both new
      // values are worked out before either is stored, as each needs the other's old one. The
      // whole-image rectangle stays as it is.
      if (mode == 2) {
        float top = 1.0f - v1, bottom = 1.0f - v0;
        v0 = top;
        v1 = bottom;
      }
      EXPECT_NEAR(out[entryIndex][0], u0 + insetU, 1e-6) << mode << " " << entryIndex;
      EXPECT_NEAR(out[entryIndex][1], v0 + insetV, 1e-6) << mode << " " << entryIndex;
      EXPECT_NEAR(out[entryIndex][2], u1 - insetU, 1e-6) << mode << " " << entryIndex;
      EXPECT_NEAR(out[entryIndex][3], v1 - insetV, 1e-6) << mode << " " << entryIndex;
    };
    expectRect(0, 0.0f, 0.0f, 1.0f, 1.0f);
    expectRect(1, 0.0f, 0.0f, 0.25f, 0.5f);    // frame 0: top-left
    expectRect(4, 0.75f, 0.0f, 1.0f, 0.5f);    // frame 3: end of the first row
    // Entry is first entry plus frame, 1 + 5 = 6. With four columns frame 5 is row 1, column 1, so
    // u starts at 1/4 and v at 1/2.
    expectRect(6, 0.25f, 0.5f, 0.5f, 1.0f);    // frame 5: second row, second column
    // Unbinds the shader, constants and view before their references go at the end of the pass,
    // and leaves the shared context empty for the next user.
    ctx->clearState();
  }
}

}  // namespace
}  // namespace sprite_particles
