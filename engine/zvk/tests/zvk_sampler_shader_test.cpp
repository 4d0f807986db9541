#include <gtest/gtest.h>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "zvk_fill_cs.spv.h"
#include "engine/zvk/tests/zvk_fixture.h"
#include "zvk_placed_vs.spv.h"
#include "zvk_textured_ps.spv.h"


namespace {

using zvk::testing::ZvkTest;
namespace gpu = platform::gpu;

zvkCreateSamplerArgs samplerArgs(zvkFilter filter, zvkAddressMode address, zvkCompareOp compare) {
  return zvkCreateSamplerArgs{zvkCREATE_SAMPLER_ARGS_CODE, {zvkSAMPLER_DESC_CODE, filter, address, compare}};
}

struct SamplerCase {
  zvkSamplerDesc desc;
  gpu::Filter filter;
  gpu::TextureAddressMode address;
  gpu::ComparisonFunc compare;
  uint32_t anisotropy;
};

class ZvkSamplerTranslation : public ::testing::TestWithParam<SamplerCase> {};

TEST_P(ZvkSamplerTranslation, FillsTheStateDescription) {
  const SamplerCase& c = GetParam();
  gpu::SamplerDesc s = zvkSamplerStateDesc(c.desc);
  EXPECT_EQ(s.filter, c.filter);
  EXPECT_EQ(s.addressU, c.address);
  EXPECT_EQ(s.addressW, c.address);
  EXPECT_EQ(s.comparisonFunc, c.compare);
  EXPECT_EQ(s.maxAnisotropy, c.anisotropy);
  EXPECT_EQ(s.minLOD, 0.0f);
  EXPECT_EQ(s.maxLOD, 3.4028235e38f);
  EXPECT_EQ(s.borderColor[3], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZvkSamplerTranslation,
    ::testing::Values(
        SamplerCase{{5500, zvkFilter::LINEAR, zvkAddressMode::REPEAT, zvkCompareOp::GREATER},
                    gpu::Filter::COMPARISON_MIN_MAG_MIP_LINEAR, gpu::TextureAddressMode::WRAP, gpu::ComparisonFunc::GREATER, 0},
        SamplerCase{{5500, zvkFilter::LINEAR, zvkAddressMode::MIRRORED_REPEAT, zvkCompareOp::NEVER},
                    gpu::Filter::MIN_MAG_MIP_LINEAR, gpu::TextureAddressMode::MIRROR, gpu::ComparisonFunc::NEVER, 0},
        SamplerCase{{5500, zvkFilter::POINT, zvkAddressMode::CLAMP_TO_EDGE, zvkCompareOp::ALWAYS},
                    gpu::Filter::COMPARISON_MIN_MAG_MIP_POINT, gpu::TextureAddressMode::CLAMP, gpu::ComparisonFunc::ALWAYS, 0},
        SamplerCase{{5500, zvkFilter::ANISOTROPIC, zvkAddressMode::REPEAT, zvkCompareOp::NEVER},
                    gpu::Filter::ANISOTROPIC, gpu::TextureAddressMode::WRAP, gpu::ComparisonFunc::NEVER, 16}));

TEST_F(ZvkTest, SamplerEntryChecks) {
  CapturedLog log;
  zvkCreateSamplerArgs args = samplerArgs(zvkFilter::LINEAR, zvkAddressMode::REPEAT, zvkCompareOp::NEVER);
  zvkSamplerData* sampler = nullptr;
  EXPECT_EQ(zvkCreateSampler(nullptr, &args, &sampler), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateSampler(instance_, &args, nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateSampler(instance_, nullptr, &sampler), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 3);
  args.desc.code = 5501;
  EXPECT_EQ(zvkCreateSampler(instance_, &args, &sampler), zvkERROR_VERSION_MISMATCH);
  args.desc.code = 5500;
  args.code = 5201;
  EXPECT_EQ(zvkCreateSampler(instance_, &args, &sampler), zvkERROR_VERSION_MISMATCH);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_VERSION_MISMATCH]"), 2);
  auto* filled = reinterpret_cast<zvkSamplerData*>(uintptr_t(0x30));
  args.code = 5200;
  EXPECT_EQ(zvkCreateSampler(instance_, &args, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateSampler()> 結果代入先のポインタ(*sampler)がクリアされていません"), 1);
  EXPECT_EQ(zvkDestroySampler(nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkGetSamplerDesc(nullptr), nullptr);
  EXPECT_EQ(zvkGetNativeSamplerStateDX11(nullptr), nullptr);
}

TEST_F(ZvkTest, SamplerKeepsItsDescription) {
  zvkCreateSamplerArgs args = samplerArgs(zvkFilter::ANISOTROPIC, zvkAddressMode::CLAMP_TO_EDGE, zvkCompareOp::LESS);
  zvkSamplerData* sampler = nullptr;
  ASSERT_EQ(zvkCreateSampler(instance_, &args, &sampler), zvkSUCCESS);
  const zvkSamplerDesc* d = zvkGetSamplerDesc(sampler);
  EXPECT_EQ(std::memcmp(d, &args.desc, sizeof(*d)), 0);
  ASSERT_NE(zvkGetNativeSamplerStateDX11(sampler), nullptr);
  EXPECT_EQ(zvkGetNativeSamplerStateDX11(sampler)->debugName(), "[zvk]<InstanceDX11::createSamplerState()>");
  EXPECT_EQ(zvkDestroySampler(sampler), zvkSUCCESS);
}

zvkCreateShaderArgs shaderArgs(zvkShaderStage stage, const void* code, uint32_t size) {
  return zvkCreateShaderArgs{zvkCREATE_SHADER_ARGS_CODE, stage, size, code, "shader"};
}

struct ShaderCase {
  const char* what;
  zvkShaderStage stage;
  const uint32_t* code;
  uint32_t size;
  bool keepsCode;
};

std::ostream& operator<<(std::ostream& os, const ShaderCase& c) { return os << c.what; }

class ZvkShaderStages : public ZvkTest, public ::testing::WithParamInterface<ShaderCase> {};

TEST_P(ZvkShaderStages, MakesTheStageAndKeepsVertexCodeOnly) {
  const ShaderCase& c = GetParam();
  zvkCreateShaderArgs args = shaderArgs(c.stage, c.code, c.size);
  zvkShaderData* shader = nullptr;
  ASSERT_EQ(zvkCreateShader(instance_, &args, &shader), zvkSUCCESS);
  EXPECT_EQ(shader->stage, static_cast<int32_t>(c.stage));
  ASSERT_NE(shader->shader, nullptr);
  EXPECT_EQ(shader->shader->stage(), static_cast<gpu::ShaderStage>(c.stage));
  EXPECT_EQ(shader->shader->debugName(), "shader");
  EXPECT_TRUE(shader->name.isNull());   // the instance keeps no names without its diagnostic flag
  if (c.keepsCode) {
    ASSERT_TRUE(shader->code);
    EXPECT_EQ(shader->code->size(), c.size);
    EXPECT_EQ(std::memcmp(shader->code->data(), c.code, c.size), 0);
  } else {
    EXPECT_FALSE(shader->code);
  }
  EXPECT_EQ(zvkDestroyShader(shader), zvkSUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ZvkShaderStages,
    ::testing::Values(ShaderCase{"vertex", zvkShaderStage::VERTEX, zvk_placed_vs, sizeof(zvk_placed_vs), true},
                      ShaderCase{"pixel", zvkShaderStage::PIXEL, zvk_textured_ps, sizeof(zvk_textured_ps), false},
                      ShaderCase{"compute", zvkShaderStage::COMPUTE, zvk_fill_cs, sizeof(zvk_fill_cs), false}));

struct BadShaderCase {
  const char* what;
  std::function<void(zvkCreateShaderArgs&)> mutate;
  zvkStatus status;
  const char* line;
};

std::ostream& operator<<(std::ostream& os, const BadShaderCase& c) { return os << c.what; }

class ZvkShaderChecks : public ZvkTest, public ::testing::WithParamInterface<BadShaderCase> {};

TEST_P(ZvkShaderChecks, RefusesWithOneLine) {
  const BadShaderCase& c = GetParam();
  zvkCreateShaderArgs args = shaderArgs(zvkShaderStage::VERTEX, zvk_placed_vs, sizeof(zvk_placed_vs));
  c.mutate(args);
  CapturedLog log;
  zvkShaderData* shader = nullptr;
  EXPECT_EQ(zvkCreateShader(instance_, &args, &shader), c.status);
  EXPECT_EQ(shader, nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, c.line), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZvkShaderChecks,
    ::testing::Values(
        BadShaderCase{"record code", [](zvkCreateShaderArgs& a) { a.code = 1699; }, -97, "[zvkERROR_VERSION_MISMATCH]"},
        BadShaderCase{"no code", [](zvkCreateShaderArgs& a) { a.shaderCode = nullptr; }, -98,
                      "[zvkERROR_INVALID_ARGS] <zvkCreateShader()> shader code is broken."},
        BadShaderCase{"shorter than a header", [](zvkCreateShaderArgs& a) { a.codeSize = 16; }, -98,
                      "[zvkERROR_INVALID_ARGS] <zvkCreateShader()> shader code is broken."},
        BadShaderCase{"not a module",
                      [](zvkCreateShaderArgs& a) {
                        static const uint32_t junk[8] = {0x43425844};
                        a.shaderCode = junk;
                        a.codeSize = sizeof(junk);
                      },
                      -98, "[zvkERROR_INVALID_ARGS] <zvkCreateShader()> shader code is broken."},
        BadShaderCase{"stage 6", [](zvkCreateShaderArgs& a) { a.stage = static_cast<zvkShaderStage>(6); }, -100,
                      "[zvkERROR_INTERNAL]"},
        BadShaderCase{"code of another stage", [](zvkCreateShaderArgs& a) { a.stage = zvkShaderStage::COMPUTE; }, -100,
                      "ID3D11Device::CreateComputeShader() is failed."}));

TEST_F(ZvkTest, ShaderRefusesNullsAndAFilledResult) {
  CapturedLog log;
  zvkCreateShaderArgs args = shaderArgs(zvkShaderStage::PIXEL, zvk_textured_ps, sizeof(zvk_textured_ps));
  zvkShaderData* shader = nullptr;
  EXPECT_EQ(zvkCreateShader(nullptr, &args, &shader), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateShader(instance_, nullptr, &shader), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateShader(instance_, &args, nullptr), zvkERROR_INVALID_ARGS);
  auto* filled = reinterpret_cast<zvkShaderData*>(uintptr_t(0x40));
  EXPECT_EQ(zvkCreateShader(instance_, &args, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 3);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateShader()> 結果代入先のポインタ(*shader)がクリアされていません"), 1);
  EXPECT_EQ(zvkDestroyShader(nullptr), zvkERROR_INVALID_ARGS);
}

}  // namespace
