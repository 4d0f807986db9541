#include <gtest/gtest.h>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/device_context.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::testing::ZvkTest;
namespace gpu = platform::gpu;

zvkQueryPoolData* makePool(zvkInstanceData* instance, zvkQueryType type, uint32_t count) {
  zvkCreateQueryPoolArgs args{zvkCREATE_QUERY_POOL_ARGS_CODE, type, count};
  zvkQueryPoolData* pool = nullptr;
  EXPECT_EQ(zvkCreateQueryPool(instance, &args, &pool), zvkSUCCESS);
  return pool;
}

TEST_F(ZvkTest, QueryPoolEntryChecks) {
  CapturedLog log;
  zvkQueryPoolData* pool = nullptr;
  for (int32_t type : {3, -1}) {
    zvkCreateQueryPoolArgs args{zvkCREATE_QUERY_POOL_ARGS_CODE, static_cast<zvkQueryType>(type), 2};
    EXPECT_EQ(zvkCreateQueryPool(instance_, &args, &pool), zvkERROR_INVALID_OP);
    EXPECT_EQ(pool, nullptr);
  }
  EXPECT_EQ(log.count(zuLOG_ERROR, "[dx11] 不明なクエリタイプが指定されました。"), 2);
  zvkCreateQueryPoolArgs old{1901, zvkQueryType::TIMESTAMP, 2};
  EXPECT_EQ(zvkCreateQueryPool(instance_, &old, &pool), zvkERROR_VERSION_MISMATCH);
  EXPECT_EQ(zvkCreateQueryPool(nullptr, &old, &pool), zvkERROR_INVALID_ARGS);
  auto* filled = reinterpret_cast<zvkQueryPoolData*>(uintptr_t(0x80));
  old.code = zvkCREATE_QUERY_POOL_ARGS_CODE;
  EXPECT_EQ(zvkCreateQueryPool(instance_, &old, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateQueryPool()> 結果代入先のポインタ(*queryPool)がクリアされていません"), 1);
  EXPECT_EQ(zvkDestroyQueryPool(nullptr), zvkERROR_INVALID_ARGS);

  uint64_t out[4];
  zvkGetQueryPoolResultsArgs read{5101, 0, 1, 8, out, 8};
  EXPECT_EQ(zvkGetQueryPoolResults(nullptr, &read), zvkERROR_VERSION_MISMATCH);
  EXPECT_EQ(zvkGetQueryPoolResults(nullptr, nullptr), zvkERROR_INVALID_ARGS);
  read.code = zvkGET_QUERY_POOL_RESULTS_ARGS_CODE;
  EXPECT_EQ(zvkGetQueryPoolResults(nullptr, &read), zvkERROR_INVALID_ARGS);
}

TEST_F(ZvkTest, QueryReadsAreBoundedAndChecked) {
  zvkQueryPoolData* pool = makePool(instance_, zvkQueryType::TIMESTAMP, 2);
  ASSERT_NE(pool, nullptr);
  uint64_t out[4] = {};
  struct Case {
    const char* what;
    zvkGetQueryPoolResultsArgs args;
    zvkStatus status;
  };
  const Case cases[] = {
      {"past the pool", {zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, 1, 2, 16, out, 8}, zvkERROR_INVALID_ARGS},
      {"wrong stride", {zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, 0, 1, 16, out, 16}, zvkERROR_INVALID_ARGS},
      {"short destination", {zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, 0, 2, 8, out, 8}, zvkERROR_INVALID_ARGS},
      {"never issued", {zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, 0, 1, 8, out, 8}, zvkERROR_INVALID_OP},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    EXPECT_EQ(zvkGetQueryPoolResults(pool, &c.args), c.status) << c.what;
  }
  zvkDestroyQueryPool(pool);
}

TEST_F(ZvkTest, TimestampOcclusionAndDisjointResults) {
  zvkQueryPoolData* timestamps = makePool(instance_, zvkQueryType::TIMESTAMP, 2);
  zvkQueryPoolData* occlusion = makePool(instance_, zvkQueryType::OCCLUSION, 1);
  zvkQueryPoolData* disjoint = makePool(instance_, zvkQueryType::TIMESTAMP_DISJOINT, 1);
  ASSERT_TRUE(timestamps && occlusion && disjoint);
  {
    gpu::Device& device = *zvkGetNativeDeviceDX11(instance_);
    gpu::DeviceLock lock(device);
    gpu::DeviceContext& ctx = *device.immediateContext();
    ctx.end(timestamps->dx11.query(0));
    ctx.begin(occlusion->dx11.query(0));
    ctx.end(occlusion->dx11.query(0));
    ctx.end(timestamps->dx11.query(1));
  }
  uint64_t times[2] = {};
  zvkGetQueryPoolResultsArgs read{zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, 0, 2, 16, times, 8};
  ASSERT_EQ(zvkGetQueryPoolResults(timestamps, &read), zvkSUCCESS);
  EXPECT_GT(times[0], 0u);
  EXPECT_GE(times[1], times[0]);
  uint64_t samples = 99;
  zvkGetQueryPoolResultsArgs readOcclusion{zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, 0, 1, 8, &samples, 8};
  ASSERT_EQ(zvkGetQueryPoolResults(occlusion, &readOcclusion), zvkSUCCESS);
  EXPECT_EQ(samples, 0u);   // nothing drawn
  struct {
    uint64_t frequency;
    int32_t disjoint;
    int32_t pad;
  } d{};
  zvkGetQueryPoolResultsArgs readDisjoint{zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, 0, 1, 16, &d, 16};
  ASSERT_EQ(zvkGetQueryPoolResults(disjoint, &readDisjoint), zvkSUCCESS);
  EXPECT_EQ(d.frequency, 1000000000u);
  EXPECT_EQ(d.disjoint, 0);
  zvkDestroyQueryPool(timestamps);
  zvkDestroyQueryPool(occlusion);
  zvkDestroyQueryPool(disjoint);
}

TEST_F(ZvkTest, SemaphoresComeAndGo) {
  zvkCreateSemaphoreArgs args{zvkCREATE_SEMAPHORE_ARGS_CODE};
  for (int i = 0; i < 3; ++i) {
    zvkSemaphoreData* s = nullptr;
    ASSERT_EQ(zvkCreateSemaphore(instance_, &args, &s), zvkSUCCESS);
    EXPECT_EQ(zvkDestroySemaphore(s), zvkSUCCESS);
  }
  CapturedLog log;
  zvkSemaphoreData* s = nullptr;
  zvkCreateSemaphoreArgs old{5699};
  EXPECT_EQ(zvkCreateSemaphore(instance_, &old, &s), zvkERROR_VERSION_MISMATCH);
  auto* filled = reinterpret_cast<zvkSemaphoreData*>(uintptr_t(0x90));
  EXPECT_EQ(zvkCreateSemaphore(instance_, &args, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateSemaphore()> 結果代入先のポインタ(*semaphore)がクリアされていません"), 1);
  EXPECT_EQ(zvkDestroySemaphore(nullptr), zvkERROR_INVALID_ARGS);
}

}  // namespace
