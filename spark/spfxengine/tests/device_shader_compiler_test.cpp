/*
 * Compiles small HLSL sources at run time through dx::compileShader and checks the SPIR-V that
 * comes back, the register bindings the graphics device reads from it, and the error texts for
 * refused input. The fixture loads the compiler before a test and again afterwards, because one
 * test frees it and makes it absent. Its compile helper turns the returned blobs into the code and
 * error members that the tests inspect, so these members describe the latest compile alone.
 * compileDeviceShader, which returns 32-bit words, is tried once as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/tests/gpu_fixture.h"
#include "spark/spfxengine/src/engine/device/shader_compiler.h"
#include "platform/gpu/shader.h"

namespace {

namespace dx = SPFXEngine::DirectX11;
namespace gpu = platform::gpu;

class DeviceShaderCompilerTest : public gpu::testing::GpuTest {
protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_TRUE(dx::loadShaderCompiler());
  }
  // The switch is cleared before the load, since a load fails while it is set. A test that stops
  // halfway with the compiler freed thus still leaves a loaded one to the next.
  void TearDown() override {
    dx::setShaderCompilerAbsent(false);
    dx::loadShaderCompiler();
  }

  // Compiles with the device's flags; the answer, with the code or the error text kept.
  int32_t compile(const std::string& source, const char* target, const dx::ShaderMacro* defines = nullptr) {
    dx::ShaderBlob* code = nullptr;
    dx::ShaderBlob* errors = nullptr;
    // The name "Row" is what the compiler puts into its messages, and one test looks for it there.
    // The length is passed explicitly, so the source needs no terminating zero.
    int32_t r = dx::compileShader(source.data(), source.size(), "Row", defines, nullptr, "main", target,
                                  dx::kDeviceCompileFlags, 0, &code, &errors);
    code_.clear();
    errors_.clear();
    if (code) {
      // Copied out before the release, because the pointer belongs to the blob.
      code_.assign(static_cast<const uint8_t*>(code->bufferPointer()),
                   static_cast<const uint8_t*>(code->bufferPointer()) + code->bufferSize());
      code->release();
    }
    if (errors) {
      errors_.assign(static_cast<const char*>(errors->bufferPointer()), errors->bufferSize());
      errors->release();
    }
    return r;
  }

  std::vector<uint8_t> code_;
  std::string errors_;
};

// Registers 5, 3 and 2 are neither zero nor consecutive, so bindings numbered by declaration order
// would not match the checks.
const char kCompilerRowPixel[] = R"(
cbuffer Tint : register(b5) { float4 tint; };
Texture2D<float4> image : register(t3);
SamplerState linearClamp : register(s2);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
  return image.Sample(linearClamp, uv) * tint;
}
)";

// POSITION has no number and must be reported with index 0, while COLOR2 must keep its 2. COLOR0
// is an output and may not turn up among the inputs.
const char kCompilerRowVertex[] = R"(
cbuffer View : register(b1) { float4x4 viewProjection; };
float4 main(float3 position : POSITION, float4 colour : COLOR2, out float4 outColour : COLOR0) : SV_Position {
  outColour = colour;
  return mul(float4(position, 1), viewProjection);
}
)";

const char kCompilerRowGeometry[] = R"(
struct Point { float4 position : SV_Position; };
[maxvertexcount(3)]
void main(point Point input[1], inout TriangleStream<Point> output) {
  Point p = input[0];
  output.Append(p); output.Append(p); output.Append(p);
}
)";

// One writable and one read-only buffer, on registers u1 and t4, let the test tell the two kinds
// apart.
const char kCompilerRowCompute[] = R"(
RWStructuredBuffer<float4> particles : register(u1);
StructuredBuffer<float4> velocities : register(t4);
[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) { particles[id.x] += velocities[id.x]; }
)";

TEST_F(DeviceShaderCompilerTest, CompilesEachStageToCodeTheDeviceTakesWithItsRegisters) {
  struct Row {
    const char* source;
    const char* target;
    gpu::ShaderStage stage;
  } rows[] = {
      {kCompilerRowVertex, "vs_5_0", gpu::ShaderStage::VERTEX},
      {kCompilerRowGeometry, "gs_5_0", gpu::ShaderStage::GEOMETRY},
      {kCompilerRowPixel, "ps_5_0", gpu::ShaderStage::PIXEL},
      {kCompilerRowCompute, "cs_5_0", gpu::ShaderStage::COMPUTE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    ASSERT_EQ(compile(row.source, row.target), 0) << errors_;
    EXPECT_TRUE(errors_.empty());
    // A SPIR-V module starts with a header of five 32-bit words, 20 bytes, so the magic number can
    // be read after this check.
    ASSERT_GE(code_.size(), 20u);
    uint32_t magic;
    std::memcpy(&magic, code_.data(), 4);
    EXPECT_EQ(magic, 0x07230203u);  // SPIR-V
    gpu::Ref<gpu::Shader> shader;
    ASSERT_EQ(device_->createShader(row.stage, code_.data(), code_.size(), shader.out()), gpu::kOk);

    const gpu::ShaderBindings& b = shader->bindings();
    if (row.stage == gpu::ShaderStage::PIXEL) {
      ASSERT_EQ(b.constantBuffers.size(), 1u);
      EXPECT_EQ(b.constantBuffers[0].reg, 5u);
      // Sample uses the texture and the sampler together, so they are reported as one pair.
      ASSERT_EQ(b.pairs.size(), 1u);
      EXPECT_EQ(b.pairs[0].texture, 3u);
      EXPECT_EQ(b.pairs[0].sampler, 2);
    }
    if (row.stage == gpu::ShaderStage::VERTEX) {
      ASSERT_EQ(b.constantBuffers.size(), 1u);
      EXPECT_EQ(b.constantBuffers[0].reg, 1u);
      ASSERT_EQ(b.inputs.size(), 2u);
      EXPECT_EQ(b.inputs[0].semantic + std::to_string(b.inputs[0].index), "POSITION0");
      EXPECT_EQ(b.inputs[1].semantic + std::to_string(b.inputs[1].index), "COLOR2");
    }
    if (row.stage == gpu::ShaderStage::COMPUTE) {
      ASSERT_EQ(b.storageBuffers.size(), 2u);
      // Told apart by the writable flag, so the order of the list does not matter: 1 for the
      // buffer in u1, 4 for the one in t4.
      for (const auto& s : b.storageBuffers) EXPECT_EQ(s.reg, s.writable ? 1u : 4u);
    }
  }
}

TEST_F(DeviceShaderCompilerTest, DefinesReachTheSource) {
  const std::string source = "#ifndef FLIP\n#error FLIP is not defined\n#endif\n"
                             "float4 main() : SV_Target0 { return FLIP; }\n";
  EXPECT_LT(compile(source, "ps_5_0"), 0);
  EXPECT_NE(errors_.find("FLIP is not defined"), std::string::npos) << errors_;
  // The empty entry ends the list, which carries no count.
  const dx::ShaderMacro defines[] = {{"FLIP", "float4(1, 0, 0, 1)"}, {}};
  EXPECT_EQ(compile(source, "ps_5_0", defines), 0) << errors_;
}

TEST_F(DeviceShaderCompilerTest, RefusesBadSourcesAndArgumentsWithoutCode) {
  EXPECT_EQ(compile("float4 main() : SV_Target0 { return undefinedName; }", "ps_5_0"), dx::kCompileFailed);
  EXPECT_TRUE(code_.empty());
  EXPECT_NE(errors_.find("undefinedName"), std::string::npos) << errors_;
  EXPECT_NE(errors_.find("Row"), std::string::npos) << errors_;  // the source name

  EXPECT_EQ(compile(kCompilerRowPixel, "fx_5_0"), dx::kCompileInvalidArgument);
  EXPECT_NE(errors_.find("fx_5_0"), std::string::npos);
  EXPECT_EQ(compile(kCompilerRowPixel, "ps_3_0"), dx::kCompileInvalidArgument);
  // The call is expected to refuse a non-null includer, so the address of an int is enough. The
  // size leaves out the terminating zero of the array.
  int includer = 0;
  dx::ShaderBlob* code = nullptr;
  EXPECT_EQ(dx::compileShader(kCompilerRowPixel, sizeof kCompilerRowPixel - 1, "Row", nullptr, &includer, "main",
                              "ps_5_0", 0, 0, &code, nullptr),
            dx::kCompileInvalidArgument);
  EXPECT_EQ(code, nullptr);

  std::vector<uint32_t> words;
  std::string error;
  EXPECT_TRUE(dx::compileDeviceShader(kCompilerRowCompute, sizeof kCompilerRowCompute - 1, "Flipbook", "cs_5_0",
                                      &words, &error))
      << error;
  EXPECT_EQ(words.at(0), 0x07230203u);
}

TEST_F(DeviceShaderCompilerTest, AnAbsentCompilerFailsToLoadAndCompilesNothing) {
  dx::freeShaderCompiler();
  EXPECT_FALSE(dx::shaderCompilerLoaded());
  EXPECT_LT(compile(kCompilerRowPixel, "ps_5_0"), 0);
  EXPECT_NE(errors_.find("no shader compiler"), std::string::npos);

  dx::setShaderCompilerAbsent(true);
  EXPECT_FALSE(dx::loadShaderCompiler());
  EXPECT_FALSE(dx::shaderCompilerLoaded());
  EXPECT_LT(compile(kCompilerRowPixel, "ps_5_0"), 0);

  dx::setShaderCompilerAbsent(false);
  EXPECT_TRUE(dx::loadShaderCompiler());
  EXPECT_TRUE(dx::loadShaderCompiler());  // a second load keeps the one compiler
  EXPECT_EQ(compile(kCompilerRowPixel, "ps_5_0"), 0) << errors_;
}

}  // namespace
