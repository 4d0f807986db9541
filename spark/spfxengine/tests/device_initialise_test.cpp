/*
 * Builds a device's built-in GPU objects from a small stand-alone shader library and checks what
 * came out: states, samplers, textures, shaders, and the package shaders handed to a registering
 * callback. A global pointer leads the kit's plain functions to the library owned by the running
 * fixture, so it must be set before any kit function is called. The tests then run
 * initialiseBuiltIns or createDescribedShader and compare the results with tables written out by
 * hand. Live objects are counted before and after each fixture test, so whatever a test creates
 * must be released, by the test itself or by TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gpu/tests/gpu_fixture.h"
#include "spark/spfxengine/src/engine/device/device_builtin_images.h"
#include "spark/spfxengine/src/engine/device/device_builtins.h"
#include "spark/spfxengine/src/engine/device/shader_compiler.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "spark/sprite_particles/src/shader_library.h"

namespace {

namespace dx = SPFXEngine::DirectX11;
namespace gpu = platform::gpu;

// A small shader library of the rows' own, shaped like the kit's: sources by identifier and code
// compiled from them on first use. Identifiers it has no code for answer null, as the kit's do.
struct InitialiseRowLibrary {
  std::set<uint32_t> missingCode;     // compiled identifiers answered null
  std::set<uint32_t> brokenSources;   // source identifiers answered with text that does not compile
  // Identifiers in the order initialiseRowSource was asked for them, including those it answered
  // with null, so a test can compare the whole sequence.
  std::vector<uint32_t> sourcesAsked;
  // Raised by all four kit functions, so an unchanged value shows that a piece of code did not
  // consult the kit at all.
  int calls = 0;
  // Holds the bytecode that initialiseRowCompiledCode hands out by pointer. A std::map keeps its
  // elements in place when others are inserted, so a pointer given for one identifier stays valid
  // while further ones are compiled.
  std::map<uint32_t, std::vector<uint32_t>> compiled;
  std::string brokenText = "this is not a shader";
};
// The kit's functions carry no user pointer, so they reach their state through this global. They
// dereference it without a check: it has to point at a library from SetUp until the last kit call
// of the test.
InitialiseRowLibrary* initialiseRowLibrary = nullptr;

const char kInitialiseRowCompute[] = R"(
RWStructuredBuffer<float4> particles : register(u0);
[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) { particles[id.x] *= 0.5; }
)";
const char kInitialiseRowPositionVertex[] = R"(
float4 main(float3 position : POSITION) : SV_Position { return float4(position, 1); }
)";
const char kInitialiseRowPixel[] = R"(
cbuffer Colour : register(b0) { float4 colour; };
float4 main(float4 position : SV_Position) : SV_Target0 { return colour; }
)";
const char kInitialiseRowFlipbookVertex[] = R"(
struct Point { float4 position : SV_Position; };
Point main(uint id : SV_VertexID) { Point p; p.position = float4(float(id), 0, 0, 1); return p; }
)";
// Takes the Point that the flipbook vertex shader writes and emits four vertices from it, so the
// two texts have to keep the same struct.
const char kInitialiseRowFlipbookGeometry[] = R"(
struct Point { float4 position : SV_Position; };
[maxvertexcount(4)]
void main(point Point input[1], inout TriangleStream<Point> output) {
  Point p = input[0];
  for (int i = 0; i < 4; ++i) { p.position.x += 0.1; output.Append(p); }
}
)";
// Its three inputs are the ones initialiseRowVertexElements lists. A change to the semantics here
// needs the same change there. The raw string begins with a line break, which the check of the
// written source text relies on.
const char kInitialiseRowDescribedVertex[] = R"(
struct Out { float4 position : SV_Position; float4 colour : COLOR0; float2 uv : TEXCOORD0; };
Out main(float3 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) {
  Out o; o.position = float4(position, 1); o.colour = colour; o.uv = uv; return o;
}
)";
const char kInitialiseRowDescribedPixel[] = R"(
float4 main(float4 position : SV_Position, float4 colour : COLOR0, float2 uv : TEXCOORD0) : SV_Target0 {
  return colour * uv.x;
}
)";

const char* initialiseRowSourceText(uint32_t id) {
  if (id == 0 || id == 4 || id == 8 || id == 12) return kInitialiseRowCompute;
  if (id == 1) return kInitialiseRowFlipbookVertex;
  // True for 2, 66, 130 and 194, that is 64 x variant + 2 for variants 0 to 3. The next in the
  // series, 258, gives 258 / 64 = 4 and is left out.
  if (id % 64 == 2 && id / 64 < 4) return kInitialiseRowFlipbookGeometry;
  if (id == 3 || id == 515) return kInitialiseRowPixel;
  return nullptr;
}

const char* initialiseRowSource(uint32_t id, size_t* length) {
  InitialiseRowLibrary& l = *initialiseRowLibrary;
  ++l.calls;
  // Logged before the text is looked up, so a request for an unknown identifier leaves its trace
  // too.
  l.sourcesAsked.push_back(id);
  // The broken set is consulted first and overrides the table. The returned pointer belongs to the
  // library's string and holds as long as brokenText is not changed.
  const char* text = l.brokenSources.count(id) ? l.brokenText.c_str() : initialiseRowSourceText(id);
  *length = text ? std::strlen(text) : 0;
  return text;
}

const void* initialiseRowCompiledCode(uint32_t id, size_t* size) {
  InitialiseRowLibrary& l = *initialiseRowLibrary;
  ++l.calls;
  *size = 0;
  const char* source = nullptr;
  const char* target = nullptr;
  // Multiples of four from 0 to 120 are compute shaders 0 to 30, since shader j is stored under 4
  // x j. Shader 7, for example, is identifier 28.
  if (id % 4 == 0 && id <= 120) {
    source = kInitialiseRowCompute, target = "cs_5_0";
  } else if (id == 1) {
    source = kInitialiseRowPositionVertex, target = "vs_5_0";
  } else {
    // Bits 11 and up choose a variant that shares its source with the others: 258 + 4096 = 4354,
    // and 4354 & 2047 is 258 again. The missing set is still checked with the full identifier, so
    // a single variant can be withheld.
    uint32_t base = id & 2047;
    if (base == 258 || base == 2 || base == 514 || base == 1026 || base == 1538) source = kInitialiseRowPixel;
    target = "ps_5_0";
  }
  // An unknown identifier leaves here with null and a size of 0, before the target chosen above is
  // used.
  if (!source || l.missingCode.count(id)) return nullptr;
  // An empty entry means not compiled yet, so each identifier is compiled on its first request and
  // served from the map afterwards. Compilation needs the shader compiler, which SetUp loads
  // before the first call.
  std::vector<uint32_t>& code = l.compiled[id];
  if (code.empty()) {
    std::string error;
    EXPECT_TRUE(dx::compileDeviceShader(source, std::strlen(source), "Row", target, &code, &error)) << error;
  }
  *size = code.size() * 4;
  // The code is kept as 32-bit words while the size is reported in bytes, hence the factor of
  // four. The library keeps ownership.
  return code.data();
}

// Described shaders: word 1 picks the sources (0 the described pair, 1 one whose pixel source does
// not compile, 2 one the kit does not know).
bool initialiseRowWriteSources(const sprite_particles::ShaderDescription& description, char* vertexSource,
                               size_t vertexCapacity, size_t* vertexLength, char* pixelSource, size_t pixelCapacity,
                               size_t* pixelLength) {
  ++initialiseRowLibrary->calls;
  if (description.words[1] == 2) return false;
  const char* vs = kInitialiseRowDescribedVertex;
  // The failing text uses a name it never declares, so it reaches the compiler and is rejected
  // there, unlike word value 2, which is refused before any text is written.
  const char* ps = description.words[1] == 1 ? "float4 main() : SV_Target0 { return missing; }"
                                             : kInitialiseRowDescribedPixel;
  *vertexLength = std::strlen(vs);
  *pixelLength = std::strlen(ps);
  // Both lengths are checked before either copy, so a refusal leaves both buffers untouched. The
  // copies carry no terminating zero; the lengths tell where the texts end.
  if (*vertexLength > vertexCapacity || *pixelLength > pixelCapacity) return false;
  std::memcpy(vertexSource, vs, *vertexLength);
  std::memcpy(pixelSource, ps, *pixelLength);
  return true;
}

// Word 2 set: an element with a format index outside the table.
uint32_t initialiseRowVertexElements(const sprite_particles::ShaderDescription& description,
                                     sprite_particles::VertexElement* elements, uint32_t capacity) {
  ++initialiseRowLibrary->calls;
  // Position and colour share slot 0, with the colour starting at byte 12, behind three 4-byte
  // floats. The third element reads slot 1, so a layout made from this list has slot mask 1 + 2 =
  // 3.
  const sprite_particles::VertexElement list[3] = {
      {0, 0, 2, 0, 0},                                 // POSITION float3
      {3, 0, description.words[2] ? 9u : 8u, 0, 12},  // COLOR rgba8
      {4, 0, 1, 1, 0},                                 // TEXCOORD float2, second slot
  };
  // Writes no more than the caller's capacity, yet the return value is the full count of three.
  for (uint32_t i = 0; i < 3 && i < capacity; ++i) elements[i] = list[i];
  return 3;
}

dx::KitShaderLibrary initialiseRowKit() {
  dx::KitShaderLibrary k;
  k.source = initialiseRowSource;
  k.compiledCode = initialiseRowCompiledCode;
  k.writeSources = initialiseRowWriteSources;
  k.vertexElements = initialiseRowVertexElements;
  return k;
}

// Two parallel lists: entry i of one belongs to entry i of the other, because the callback appends
// to both.
struct InitialiseRowRegistered {
  std::vector<sprite_particles::ShaderDescription> descriptions;
  std::vector<dx::ShaderObjects> objects;
};

void initialiseRowRegister(void* user, const sprite_particles::ShaderDescription& description,
                           dx::ShaderObjects& objects) {
  auto* r = static_cast<InitialiseRowRegistered*>(user);
  r->descriptions.push_back(description);
  // The recorded copy stands for the objects from now on. TearDown releases it, or a test that
  // clears the record does so first.
  r->objects.push_back(objects);
}

// Owns the library, the built-in objects and the registered shaders of one test, and checks at the
// end that the number of live device objects is back where it began.
class DeviceInitialiseTest : public gpu::testing::GpuTest {
protected:
  void SetUp() override {
    GpuTest::SetUp();
    // Needed before any kit call, because the row library compiles its own code on request.
    ASSERT_TRUE(dx::loadShaderCompiler());
    initialiseRowLibrary = &library_;
    // Taken before anything is built, so objects that belong to the device or the base fixture are
    // in both counts and cancel out.
    ASSERT_TRUE(device_->liveObjects(&liveBefore_));
  }
  void TearDown() override {
    // Also runs after tests that never initialised builtIns_ or have already released it, so it
    // has to cope with an empty set. Both releases must come before the second count.
    dx::releaseBuiltIns(builtIns_);
    for (dx::ShaderObjects& o : registered_.objects) o.release();
    std::vector<gpu::LiveObject> after;
    ASSERT_TRUE(device_->liveObjects(&after));
    EXPECT_EQ(after.size(), liveBefore_.size()) << "every object made is released again";
    initialiseRowLibrary = nullptr;
  }

  bool initialise(uint8_t deviceFlag = 0, const void* package = nullptr) {
    return dx::initialiseBuiltIns(*device_, builtIns_, deviceFlag, package, initialiseRowRegister, &registered_,
                                  initialiseRowKit());
  }

  // The index counts halves, not bytes: component c of texel t in a four-component image is t * 4
  // + c. Copying the two bytes avoids reading a uint16_t through a byte pointer.
  float halfAt(const std::vector<uint8_t>& texels, size_t index) {
    uint16_t h;
    std::memcpy(&h, texels.data() + index * 2, 2);
    return dx::floatOfHalf(h);
  }

  InitialiseRowLibrary library_;
  dx::DeviceBuiltIns builtIns_;
  InitialiseRowRegistered registered_;
  std::vector<gpu::LiveObject> liveBefore_;
};

TEST_F(DeviceInitialiseTest, BuildsEveryObjectOnceAndASecondCallDoesNothing) {
  library_.missingCode = {4 * 7, 258 + 4096};  // compute 7 and built-in shader entry 0 x 8 + 2
  ASSERT_TRUE(initialise());
  EXPECT_TRUE(builtIns_.initialised);
  for (auto* s : builtIns_.rasterizer) EXPECT_NE(s, nullptr);
  for (auto* s : builtIns_.blend) EXPECT_NE(s, nullptr);
  for (auto* s : builtIns_.samplers) EXPECT_NE(s, nullptr);
  // The sampler numbers run from 14 to 85, so 13 and 86 are the nearest ones outside. Number 85 is
  // array entry 85 - 14 = 71, the last of 72.
  EXPECT_EQ(builtIns_.sampler(13), nullptr);
  EXPECT_EQ(builtIns_.sampler(86), nullptr);
  EXPECT_EQ(builtIns_.sampler(85), builtIns_.samplers[71]);
  for (int j = 0; j < dx::kComputeShaders; ++j) {
    SCOPED_TRACE(j);
    // Compares two truth values, so it fails both when shader 7 exists and when any other one is
    // absent.
    EXPECT_EQ(builtIns_.compute[j] == nullptr, j == 7);
    if (builtIns_.compute[j]) {
      EXPECT_EQ(builtIns_.compute[j]->stage(), gpu::ShaderStage::COMPUTE);
    }
  }
  for (int e = 0; e < dx::kBuiltInShaders; ++e) {
    SCOPED_TRACE(e);
    const dx::ShaderObjects& s = builtIns_.builtIn[e];
    // Only the pixel code of entry 2 is withheld, yet its vertex shader is expected to be absent
    // too: an entry is either complete or empty.
    EXPECT_EQ(s.pixel == nullptr, e == 2);
    EXPECT_EQ(s.vertex == nullptr, e == 2);
    EXPECT_EQ(s.geometry, nullptr);
    if (e != 2) {
      EXPECT_EQ(s.inputLayout, builtIns_.builtIn[0].inputLayout);  // one POSITION layout shared
      EXPECT_EQ(s.inputLayout->slotMask(), 1u);
    }
  }
  for (const dx::ShaderObjects& s : builtIns_.flipbook) {
    // The flipbook vertex shader works from SV_VertexID alone and reads no vertex buffer, so there
    // is nothing for a layout to describe.
    EXPECT_EQ(s.inputLayout, nullptr);
    ASSERT_NE(s.vertex, nullptr);
    ASSERT_NE(s.geometry, nullptr);
    EXPECT_EQ(s.geometry->stage(), gpu::ShaderStage::GEOMETRY);
    ASSERT_NE(s.pixel, nullptr);
  }
  // The eight entries are ordered as geometry variant x 2 + pixel flag. All share one vertex
  // shader, 0 and 1 share variant 0, and entry 2 is the first with variant 1.
  EXPECT_EQ(builtIns_.flipbook[0].vertex, builtIns_.flipbook[7].vertex);
  EXPECT_NE(builtIns_.flipbook[0].geometry, builtIns_.flipbook[2].geometry);
  EXPECT_EQ(builtIns_.flipbook[0].geometry, builtIns_.flipbook[1].geometry);

  ASSERT_NE(builtIns_.vertexConstants, nullptr);
  ASSERT_NE(builtIns_.pixelConstants, nullptr);
  for (auto [buffer, bytes] : {std::pair{builtIns_.vertexConstants, 416u}, {builtIns_.pixelConstants, 704u}}) {
    EXPECT_EQ(buffer->desc().byteWidth, bytes);
    EXPECT_EQ(buffer->desc().usage, gpu::Usage::DYNAMIC);
    EXPECT_EQ(buffer->desc().bindFlags, uint32_t(gpu::BIND_CONSTANT_BUFFER));
    EXPECT_EQ(buffer->desc().cpuAccessFlags, uint32_t(gpu::CPU_ACCESS_WRITE));
  }

  // The second call builds nothing and asks the kit for nothing.
  gpu::Shader* firstCompute = builtIns_.compute[0];
  gpu::SamplerState* firstSampler = builtIns_.samplers[0];
  // Call count, two object pointers and the live count are compared together: a rebuild that
  // happened to reuse an address would still show up in the call count.
  int calls = library_.calls;
  std::vector<gpu::LiveObject> live;
  ASSERT_TRUE(device_->liveObjects(&live));
  EXPECT_TRUE(initialise());
  EXPECT_EQ(library_.calls, calls);
  EXPECT_EQ(builtIns_.compute[0], firstCompute);
  EXPECT_EQ(builtIns_.samplers[0], firstSampler);
  std::vector<gpu::LiveObject> liveAfter;
  ASSERT_TRUE(device_->liveObjects(&liveAfter));
  EXPECT_EQ(liveAfter.size(), live.size());
}

TEST_F(DeviceInitialiseTest, FlipbookComputeSourcesFollowTheDeviceFlag) {
  for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(flag));
    library_.sourcesAsked.clear();
    // Without this the second pass would find the objects already built and ask for no source at
    // all. On the first pass the set is still empty.
    dx::releaseBuiltIns(builtIns_);
    ASSERT_TRUE(initialise(flag));
    // Compute sources first, then the flipbook vertex, geometry and pixel sources.
    const std::vector<uint32_t> expected = {0, 4, flag ? 12u : 8u, 1, 2, 66, 130, 194, 3, 515};
    EXPECT_EQ(library_.sourcesAsked, expected);
    // The row's compiled code ends at shader 30, so these three are the ones built from source
    // text.
    for (int k = 31; k < 34; ++k) EXPECT_NE(builtIns_.compute[k], nullptr);
  }
}

TEST_F(DeviceInitialiseTest, AShaderThatCannotBeBuiltLeavesItsEntriesEmptyAndTheRestIsBuilt) {
  library_.brokenSources = {2 * 64 + 2, 515, 4};  // geometry variant 2, pixel flag 1, compute 32
  ASSERT_TRUE(initialise());
  for (int v = 0; v < 4; ++v)
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(v * 2 + p);
      const dx::ShaderObjects& s = builtIns_.flipbook[v * 2 + p];
      // One failed stage empties the whole entry. Broken variant 2 takes out entries 4 and 5, the
      // broken pixel source takes out 1, 3, 5 and 7, which leaves 0, 2 and 6.
      bool expected = v != 2 && p == 0;
      EXPECT_EQ(s.vertex != nullptr, expected);
      EXPECT_EQ(s.geometry != nullptr, expected);
      EXPECT_EQ(s.pixel != nullptr, expected);
    }
  EXPECT_EQ(builtIns_.compute[32], nullptr);
  EXPECT_NE(builtIns_.compute[31], nullptr);

  // Without the kit's library (or without a compiler) only the shaders are missing.
  dx::releaseBuiltIns(builtIns_);
  // An empty kit, no package and no callback still count as success; states and textures do not
  // depend on any of them.
  ASSERT_TRUE(dx::initialiseBuiltIns(*device_, builtIns_, 0, nullptr, nullptr, nullptr, dx::KitShaderLibrary{}));
  for (auto* s : builtIns_.compute) EXPECT_EQ(s, nullptr);
  for (const dx::ShaderObjects& s : builtIns_.builtIn) EXPECT_EQ(s.pixel, nullptr);
  for (auto* s : builtIns_.blend) EXPECT_NE(s, nullptr);
  EXPECT_NE(builtIns_.textures[0].view, nullptr);
}

TEST_F(DeviceInitialiseTest, SamplersFollowTheFilterAndAddressTable) {
  ASSERT_TRUE(initialise());
  const gpu::Filter filters[4] = {gpu::Filter::MIN_MAG_MIP_POINT, gpu::Filter::MIN_MAG_MIP_LINEAR,
                                  gpu::Filter::ANISOTROPIC, gpu::Filter::ANISOTROPIC};
  // The last two filters are both anisotropic and differ in this limit alone, 2 against 4.
  const uint32_t anisotropy[4] = {1, 1, 2, 4};
  const gpu::TextureAddressMode modes[3] = {gpu::TextureAddressMode::CLAMP, gpu::TextureAddressMode::WRAP,
                                            gpu::TextureAddressMode::MIRROR};
  int checked = 0;
  for (int f = 0; f < 4; ++f)
    for (int u = 0; u < 3; ++u)
      for (int v = 0; v < 3; ++v)
        for (int m = 0; m < 2; ++m) {
          // For example filter 2, u 1, v 2 with mips gives 14 + 36 + 6 + 4 + 1 = 61. The largest
          // combination gives 14 + 54 + 12 + 4 + 1 = 85.
          int index = 14 + f * 18 + u * 6 + v * 2 + m;
          ASSERT_EQ(dx::builtInSamplerIndex(f, u, v, m != 0), index);
          SCOPED_TRACE(index);
          const gpu::SamplerDesc& d = builtIns_.sampler(index)->desc();
          EXPECT_EQ(d.filter, filters[f]);
          EXPECT_EQ(d.maxAnisotropy, anisotropy[f]);
          EXPECT_EQ(d.addressU, modes[u]);
          EXPECT_EQ(d.addressV, modes[v]);
          EXPECT_EQ(d.addressW, gpu::TextureAddressMode::CLAMP);
          EXPECT_EQ(d.mipLODBias, -1.0f);
          EXPECT_EQ(d.comparisonFunc, gpu::ComparisonFunc::ALWAYS);
          for (float c : d.borderColor) EXPECT_EQ(c, FLT_MAX);
          EXPECT_EQ(d.minLOD, 0.0f);
          // A limit of 0 holds sampling to the top mip level, while FLT_MAX leaves the whole chain
          // open.
          EXPECT_EQ(d.maxLOD, m ? FLT_MAX : 0.0f);
          ++checked;
        }
  // 4 x 3 x 3 x 2 = 72 combinations, so the loops have visited the whole table and not just a part
  // of it.
  EXPECT_EQ(checked, dx::kBuiltInSamplers);
}

TEST_F(DeviceInitialiseTest, RasterizerAndBlendStatesFollowTheirTables) {
  ASSERT_TRUE(initialise());
  const gpu::CullMode culls[8] = {gpu::CullMode::FRONT, gpu::CullMode::FRONT, gpu::CullMode::BACK,
                                  gpu::CullMode::BACK,  gpu::CullMode::NONE,  gpu::CullMode::NONE,
                                  gpu::CullMode::NONE,  gpu::CullMode::NONE};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const gpu::RasterizerDesc& d = builtIns_.rasterizer[i]->desc();
    EXPECT_EQ(d.cullMode, culls[i]);
    // Even entries are solid and odd ones wireframe, so each pair shares a cull mode: entry 3
    // culls back faces in wireframe.
    EXPECT_EQ(d.fillMode, i % 2 ? gpu::FillMode::WIREFRAME : gpu::FillMode::SOLID);
    EXPECT_FALSE(d.frontCounterClockwise);
    EXPECT_EQ(d.depthBias, 0);
    EXPECT_TRUE(d.depthClipEnable);
    EXPECT_FALSE(d.scissorEnable);
    EXPECT_FALSE(d.multisampleEnable);
  }

  // The colour half of each blend mode. Mode 3 subtracts the source from the destination, mode 4
  // multiplies the two, and mode 5 adds the source to the destination scaled by one minus the
  // source colour.
  struct Row {
    bool enable;
    gpu::Blend source, destination;
    gpu::BlendOp operation;
  } rows[6] = {
      {false, gpu::Blend::ONE, gpu::Blend::ZERO, gpu::BlendOp::ADD},
      {true, gpu::Blend::SRC_ALPHA, gpu::Blend::INV_SRC_ALPHA, gpu::BlendOp::ADD},
      {true, gpu::Blend::SRC_ALPHA, gpu::Blend::ONE, gpu::BlendOp::ADD},
      {true, gpu::Blend::SRC_ALPHA, gpu::Blend::ONE, gpu::BlendOp::REV_SUBTRACT},
      {true, gpu::Blend::ZERO, gpu::Blend::SRC_COLOR, gpu::BlendOp::ADD},
      {true, gpu::Blend::ONE, gpu::Blend::INV_SRC_COLOR, gpu::BlendOp::ADD},
  };
  for (int mode = 0; mode < 6; ++mode) {
    SCOPED_TRACE(mode);
    const gpu::BlendDesc1& d = builtIns_.blend[mode]->desc();
    EXPECT_FALSE(d.alphaToCoverageEnable);
    EXPECT_FALSE(d.independentBlendEnable);
    // Independent blending is off, but every target's description is still expected to carry the
    // same values.
    for (const gpu::RenderTargetBlendDesc1& t : d.renderTarget) {
      EXPECT_EQ(t.blendEnable, rows[mode].enable);
      EXPECT_EQ(t.srcBlend, rows[mode].source);
      EXPECT_EQ(t.destBlend, rows[mode].destination);
      EXPECT_EQ(t.blendOp, rows[mode].operation);
      EXPECT_EQ(t.srcBlendAlpha, gpu::Blend::ONE);
      EXPECT_EQ(t.destBlendAlpha, gpu::Blend::ONE);
      // MAX keeps the larger of the two alphas and does not apply the blend factors, so the alpha
      // result is the same rule in all six modes.
      EXPECT_EQ(t.blendOpAlpha, gpu::BlendOp::MAX);
      EXPECT_EQ(t.renderTargetWriteMask, gpu::COLOR_WRITE_ALL);
    }
  }
}

TEST_F(DeviceInitialiseTest, BuiltInTexturesHoldTheirImages) {
  ASSERT_TRUE(initialise());
  gpu::Texture* dither = builtIns_.dither.texture;
  ASSERT_NE(dither, nullptr);
  EXPECT_EQ(dither->format(), gpu::Format::R8_UNORM);
  std::vector<uint8_t> d = readBack(dither);
  ASSERT_EQ(d.size(), 256u);
  // Each texel is (rank + 1) x 15: the ranks 0, 8, 2 and 10 give 15, 135, 45 and 165, and the row
  // repeats after four texels.
  EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + 8), (std::vector<uint8_t>{15, 135, 45, 165, 15, 135, 45, 165}));
  EXPECT_EQ(d[3 * 16 + 2], (13 + 1) * 15);
  // Row 7 is 3 + 4 and column 14 is 2 + 12, the same place in the 4 x 4 pattern as the texel
  // checked above, so both are 14 x 15 = 210.
  EXPECT_EQ(d[7 * 16 + 14], (13 + 1) * 15);  // tiled

  ASSERT_NE(builtIns_.defaultWhite.texture, nullptr);
  EXPECT_EQ(builtIns_.defaultWhite.texture->width(), 4u);
  EXPECT_EQ(readBack(builtIns_.defaultWhite.texture), std::vector<uint8_t>(64, 0xFF));

  // Texture 0: a 64^3 volume of four halves (2 MiB), x, y, z within -1.4..1.25 and smooth, w 1.
  gpu::Texture* field = builtIns_.textures[0].texture;
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->is3D());
  EXPECT_EQ(field->depth(), 64u);
  EXPECT_EQ(field->format(), gpu::Format::R16G16B16A16_FLOAT);
  EXPECT_EQ(builtIns_.textures[0].bytes, 2u << 20);
  std::vector<uint8_t> f = readBack(field);
  ASSERT_EQ(f.size(), size_t(2) << 20);
  // The starting values lie outside the field's range on the far side, so the first texel replaces
  // both extremes.
  float lowest = 10, highest = -10, largestStep = 0;
  for (size_t t = 0; t < 64 * 64 * 64; ++t) {
    for (int c = 0; c < 3; ++c) {
      float v = halfAt(f, t * 4 + c);
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
      // The first texel of a row has no left neighbour; comparing it with the end of the previous
      // row would report a false jump. Smoothness is therefore measured along x.
      if (t % 64) largestStep = std::max(largestStep, std::abs(v - halfAt(f, (t - 1) * 4 + c)));
    }
    ASSERT_EQ(halfAt(f, t * 4 + 3), 1.0f);
  }
  // The outer bounds allow 0.01 for rounding to halves. The inner bounds make sure the field
  // really spreads out, which a constant image would not.
  EXPECT_GE(lowest, -1.41f);
  EXPECT_LT(lowest, -1.2f);
  EXPECT_LE(highest, 1.26f);
  EXPECT_GT(highest, 1.0f);
  EXPECT_LT(largestStep, 0.3f);

  // Texture 1: 4 x 1024 halves (8 KiB) from 0 to 1, each column rising.
  gpu::Texture* table = builtIns_.textures[1].texture;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->width(), 4u);
  EXPECT_EQ(table->height(), 1024u);
  EXPECT_EQ(table->format(), gpu::Format::R16_FLOAT);
  EXPECT_EQ(builtIns_.textures[1].bytes, 8192u);
  std::vector<uint8_t> l = readBack(table);
  ASSERT_EQ(l.size(), 8192u);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(halfAt(l, c), 0.0f);
    EXPECT_EQ(halfAt(l, 1023 * 4 + c), 1.0f);
    // Texels are stored row by row, so the one above in the same column is four halves back. Equal
    // neighbours are accepted, as small steps can round to the same half.
    for (int r = 1; r < 1024; ++r) ASSERT_GE(halfAt(l, r * 4 + c), halfAt(l, (r - 1) * 4 + c)) << c << " " << r;
  }
}

TEST_F(DeviceInitialiseTest, PackageShadersGoToTheCacheWithTheirDescriptions) {
  // Two entries: one whole, one whose vertex code is a pixel shader's (left out).
  size_t vertexSize = 0, pixelSize = 0;
  const void* vertex = initialiseRowCompiledCode(1, &vertexSize);
  const void* pixel = initialiseRowCompiledCode(258, &pixelSize);
  ASSERT_GT(vertexSize, 0u);
  ASSERT_GT(pixelSize, 0u);
  // Layout used here: 8 bytes of magic and count, then 40 bytes per entry, made of six description
  // words, the offset and size of the vertex code, and the offset and size of the pixel code. The
  // words not written below stay zero.
  std::vector<uint8_t> package(8 + 2 * 40);
  // Fetches data() anew on each call, so it stays correct after the insertions below have moved
  // the vector's storage.
  auto put = [&package](size_t at, uint32_t v) { std::memcpy(package.data() + at, &v, 4); };
  put(0, dx::kShaderPackageMagic);
  put(4, 2);
  // Offsets count from the start of the package and must be taken before the code is appended. The
  // first one is 8 + 2 x 40 = 88.
  uint32_t vertexAt = uint32_t(package.size());
  package.insert(package.end(), static_cast<const uint8_t*>(vertex), static_cast<const uint8_t*>(vertex) + vertexSize);
  uint32_t pixelAt = uint32_t(package.size());
  package.insert(package.end(), static_cast<const uint8_t*>(pixel), static_cast<const uint8_t*>(pixel) + pixelSize);
  for (uint32_t e = 0; e < 2; ++e) {
    size_t at = 8 + e * 40;
    put(at, 100 * (e + 1));
    put(at + 20, 100 * (e + 1) + 5);
    // The second entry names pixel code as its vertex code, with a matching size, so the wrong
    // shader stage is the fault being tested.
    put(at + 24, e ? pixelAt : vertexAt);
    put(at + 28, e ? uint32_t(pixelSize) : uint32_t(vertexSize));
    put(at + 32, pixelAt);
    put(at + 36, uint32_t(pixelSize));
  }

  ASSERT_TRUE(initialise(0, package.data()));
  ASSERT_EQ(registered_.descriptions.size(), 1u);
  EXPECT_EQ(registered_.descriptions[0].words[0], 100u);
  EXPECT_EQ(registered_.descriptions[0].words[5], 105u);
  const dx::ShaderObjects& o = registered_.objects[0];
  ASSERT_NE(o.vertex, nullptr);
  ASSERT_NE(o.pixel, nullptr);
  ASSERT_NE(o.inputLayout, nullptr);
  EXPECT_EQ(o.inputLayout->slotMask(), 3u);  // the described elements read slots 0 and 1

  // Another magic: the package is not read.
  for (dx::ShaderObjects& objects : registered_.objects) objects.release();
  registered_ = {};
  dx::releaseBuiltIns(builtIns_);
  put(0, 0x20160818);
  ASSERT_TRUE(initialise(0, package.data()));
  EXPECT_TRUE(registered_.descriptions.empty());
}

TEST_F(DeviceInitialiseTest, CreateShaderCompilesTheDescribedSourcesWithTheirLayout) {
  std::vector<char> vertexText(dx::kShaderSourceCapacity), pixelText(dx::kShaderSourceCapacity);
  sprite_particles::ShaderDescription description;
  // The kind sits in word 0 from bit 4 upwards; the refused row for kind 5 is built with the same
  // shift.
  description.words[0] = uint32_t(sprite_particles::ShaderKind::Flipbook) << 4;
  dx::ShaderObjects first, second;
  ASSERT_TRUE(dx::createDescribedShader(*device_, description, vertexText.data(), pixelText.data(), &first,
                                        initialiseRowKit()));
  ASSERT_NE(first.vertex, nullptr);
  EXPECT_EQ(first.vertex->stage(), gpu::ShaderStage::VERTEX);
  ASSERT_NE(first.pixel, nullptr);
  EXPECT_EQ(first.pixel->stage(), gpu::ShaderStage::PIXEL);
  EXPECT_EQ(first.geometry, nullptr);
  ASSERT_NE(first.inputLayout, nullptr);
  EXPECT_EQ(first.inputLayout->slotMask(), 3u);
  EXPECT_EQ(std::string(vertexText.data(), 6), "\nstruc");  // the kit wrote into the device's buffer

  // A second creation for the same description makes a shader of its own (the device's cache keeps
  // whichever it registered first).
  ASSERT_TRUE(dx::createDescribedShader(*device_, description, vertexText.data(), pixelText.data(), &second,
                                        initialiseRowKit()));
  EXPECT_NE(second.vertex, first.vertex);
  first.release();
  second.release();
  EXPECT_EQ(first.vertex, nullptr);

  struct Row {
    const char* name;
    uint32_t words[3];
  } refused[] = {
      {"pixel source does not compile", {0, 1, 0}},
      {"not one of the kit's", {0, 2, 0}},
      {"element format outside the table", {0, 0, 1}},
      {"kind 5", {5u << 4, 0, 0}},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.name);
    sprite_particles::ShaderDescription d;
    // Fills the first three words; the others keep the default of a new description.
    std::memcpy(d.words, row.words, sizeof row.words);
    dx::ShaderObjects objects;
    objects.vertex = reinterpret_cast<gpu::Shader*>(&objects);  // overwritten, never released
    EXPECT_FALSE(
        dx::createDescribedShader(*device_, d, vertexText.data(), pixelText.data(), &objects, initialiseRowKit()));
    EXPECT_EQ(objects.vertex, nullptr);
    EXPECT_EQ(objects.pixel, nullptr);
    EXPECT_EQ(objects.inputLayout, nullptr);
  }

  // Without a compiler nothing is made.
  dx::freeShaderCompiler();
  dx::ShaderObjects none;
  EXPECT_FALSE(dx::createDescribedShader(*device_, description, vertexText.data(), pixelText.data(), &none,
                                         initialiseRowKit()));
  // Puts back the compiler that SetUp loaded, so the test leaves it as it found it.
  EXPECT_TRUE(dx::loadShaderCompiler());
}

TEST_F(DeviceInitialiseTest, TheKitsOwnLibraryGivesEveryShader) {
  // The library argument is left out here, so its default is used in place of the row library, and
  // every entry is expected to be present.
  ASSERT_TRUE(dx::initialiseBuiltIns(*device_, builtIns_, 1, nullptr, nullptr, nullptr));
  for (int j = 0; j < dx::kComputeShaders; ++j) EXPECT_NE(builtIns_.compute[j], nullptr) << j;
  for (int e = 0; e < dx::kBuiltInShaders; ++e) {
    EXPECT_NE(builtIns_.builtIn[e].vertex, nullptr) << e;
    EXPECT_NE(builtIns_.builtIn[e].pixel, nullptr) << e;
  }
  for (int e = 0; e < dx::kFlipbookShaders; ++e) {
    EXPECT_NE(builtIns_.flipbook[e].geometry, nullptr) << e;
    EXPECT_NE(builtIns_.flipbook[e].pixel, nullptr) << e;
  }

  std::vector<char> vertexText(dx::kShaderSourceCapacity), pixelText(dx::kShaderSourceCapacity);
  for (bool floatColor : {false, true}) {
    SCOPED_TRACE(floatColor);
    dx::ShaderObjects sprite;
    ASSERT_TRUE(dx::createDescribedShader(*device_, sprite_particles::spriteShaderDescription(floatColor),
                                          vertexText.data(), pixelText.data(), &sprite));
    EXPECT_EQ(sprite.inputLayout->slotMask(), 1u);
    // These shaders are in neither the built-ins nor the record, so TearDown would not release
    // them.
    sprite.release();
  }
}

TEST(DeviceBuiltInImages, HalvesRoundTripTheValuesTheImagesUse) {
  const float values[] = {0.0f, 1.0f, -1.4f, 1.25f, 0.5f, 65504.0f, 1e-7f, -0.0f};
  for (float v : values) {
    float back = dx::floatOfHalf(dx::halfOf(v));
    // A half has ten fraction bits, so the relative error stays below 1/1024. The constant, about
    // one step of the smallest halves, covers 1e-7, which lies between two of them.
    EXPECT_NEAR(back, v, std::abs(v) / 1024.0f + 6e-8f) << v;
  }
  EXPECT_EQ(dx::halfOf(1.0f), 0x3C00);
  EXPECT_EQ(dx::halfOf(-2.0f), 0xC000);
  // 70000 exceeds the largest finite half, 65504, and becomes infinity. The value before it shows
  // the sign bit, and 1.0 shows the exponent bias of 15.
  EXPECT_EQ(dx::halfOf(70000.0f), 0x7C00);
  EXPECT_EQ(dx::ditherImage().size(), 128u + 256u);
  // Both images carry 128 bytes ahead of their pixels: 16 x 16 single bytes for the dither, 64 x
  // 64 x 64 texels of 8 bytes for the field.
  EXPECT_EQ(dx::vectorFieldImage().size(), 128u + (2u << 20));
}

}  // namespace
