#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/net/http.h"
#include "brisk/fw/net/servicelibraries.h"
#include "brisk/tests/net_standin.h"
#include "platform/os/process.h"

namespace brisk::fw::client {
namespace {

alignas(16) unsigned char arena_s[64 * 1024];

TEST(CryptoPoolLayout, PayloadsStaySixteenAligned) {
  ClientPool* pool = ClientAllocator::createPool(arena_s, sizeof arena_s, true);
  std::vector<void*> blocks;
  // Most of these sizes are no multiple of 16, so a pool that placed payloads back to back would
  // misalign the next one.
  for (int64_t size : {1, 24, 25, 48, 49, 100, 7, 300, 16, 1000}) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    void* block = ClientAllocator::allocateTracked(pool, size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
    EXPECT_GE(ClientAllocator::headerOf(block)->size, size);
    blocks.push_back(block);
  }
  // Growth in place and by moving keep the alignment, and the bytes.
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    static_cast<unsigned char*>(blocks.back())[0] = 0x5a;
    void* grown = ClientAllocator::reallocate(pool, blocks.back(), 1500);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 16, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[0], 0x5a);
    blocks.back() = grown;
    void* moved = ClientAllocator::reallocate(pool, blocks[0], 500);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 16, 0u);
    blocks[0] = moved;
  }
  for (void* block : blocks) ClientAllocator::free(pool, block);
  // A single free block means the freed neighbours were merged back into one span, with nothing
  // left allocated between them.
  EXPECT_EQ(ClientAllocator::freeBlockCount(pool), 1);
}

// Run only as the child of the test below: OpenSSL's hooks can be taken only before its first
// allocation, which a test binary's other tests may have made.
TEST(CryptoPoolProcess, DISABLED_FreshProcessServesTlsFromThePool) {
  const auto folder = std::filesystem::temp_directory_path() / ("cryptopool_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "data");
  fw::testing::ScopedMainFrame frame(folder.string());
  fw::testing::NetStandin standin(net::ServiceLibraries::caFileFor((folder / "data").string()));
  ASSERT_TRUE(standin.ready());
  net::ServiceLibraries::initialize();
  ASSERT_EQ(net::ServiceLibraries::cryptoHooksInstalled(), std::optional<bool>(true));
  ClientPool* pool = ClientAllocator::cryptoPool();
  ASSERT_NE(pool, nullptr);
  // Read after start-up, so that only what happens from here on, the request, can push the mark
  // down.
  const int64_t before = pool->lowWaterMark;
  {
    net::Http http;
    http.url_ = standin.https("/bytes/1000");
    EXPECT_EQ(http.request(net::Http::RequestLogType::None), 0);
  }
  EXPECT_LT(pool->lowWaterMark, before);
  net::ServiceLibraries::finalize();
  std::filesystem::remove_all(folder);
}

TEST(CryptoPoolProcess, OpenSslTakesThePoolInAFreshProcess) {
  auto child = platform::os::Process::start(
      "/proc/self/exe",
      {"--gtest_also_run_disabled_tests", "--gtest_filter=CryptoPoolProcess.DISABLED_FreshProcessServesTlsFromThePool"},
      {platform::os::ErrorOutput::MergeWithOutput, {}});
  ASSERT_TRUE(child);
  const std::string output = child->readAllOutput();
  EXPECT_EQ(child->wait(), 0) << output;
  // gtest also exits with 0 when a filter matches nothing, so the exit code alone would not show
  // that the child test ran.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace brisk::fw::client
