/*
 * Tests the life of a zvk instance: refused creation, the windowless and windowed forms, device
 * caps, and the log redirection of a diagnostic instance. Tests on ZvkTest borrow the binary's
 * shared 64x64 instance and must leave it alive. The diagnostic and window tests create their own,
 * because destroying it is part of what they do. Log checks rely on a CapturedLog that is set up
 * before the calls it observes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "platform/window/window.h"
#include "zu/foundation/log.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::testing::RecordCase;
using zvk::testing::ZvkTest;

using InstanceCase = RecordCase<zvkCreateInstanceArgs>;

// Each case starts from arguments that are otherwise valid and spoils one field, so the refusal
// can come only from that field.
class ZvkCreateInstanceChecks : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(ZvkCreateInstanceChecks, RefusesWithOneLine) {
  const InstanceCase& c = GetParam();
  zvkCreateInstanceArgs args = zvk::testing::windowlessArgs();
  c.mutate(args);
  CapturedLog log;
  zvkInstanceData* instance = nullptr;
  EXPECT_EQ(zvkCreateInstance(&args, &instance), c.status);
  // A refused call must leave the result pointer null, so a caller has nothing to destroy.
  EXPECT_EQ(instance, nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, c.line), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZvkCreateInstanceChecks,
    ::testing::Values(InstanceCase{"older revision", [](zvkCreateInstanceArgs& a) { a.code = 1505; },
                                   zvkERROR_VERSION_MISMATCH, "[zvkERROR_VERSION_MISMATCH]"},
                      InstanceCase{"newer revision", [](zvkCreateInstanceArgs& a) { a.code = 1507; },
                                   zvkERROR_VERSION_MISMATCH, "[zvkERROR_VERSION_MISMATCH]"}));

// Creation needs a result pointer that is already null on entry, which stops a live instance from
// being overwritten and lost. The address 0x1234 only has to be non-null; it must come back
// unchanged.
TEST(ZvkCreateInstance, RefusesNullPointersAndAFilledResult) {
  CapturedLog log;
  zvkCreateInstanceArgs args = zvk::testing::windowlessArgs();
  EXPECT_EQ(zvkCreateInstance(&args, nullptr), zvkERROR_INVALID_ARGS);
  zvkInstanceData* instance = nullptr;
  EXPECT_EQ(zvkCreateInstance(nullptr, &instance), zvkERROR_INVALID_ARGS);
  // Counted before the next call, so that only the two null-pointer refusals are included.
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 2);
  auto* filled = reinterpret_cast<zvkInstanceData*>(uintptr_t(0x1234));
  EXPECT_EQ(zvkCreateInstance(&args, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(filled, reinterpret_cast<zvkInstanceData*>(uintptr_t(0x1234)));
  // The message says that the pointer receiving the result has not been cleared.
  EXPECT_EQ(log.count(zuLOG_ERROR,
                      "[zvkERROR_INVALID_ARGS] <zvkCreateInstance()> 結果代入先のポインタ(*instance)がクリアされていません"),
            1);
  EXPECT_EQ(zvkDestroyInstance(nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkDeviceWaitIdle(nullptr), zvkERROR_INVALID_ARGS);
}

// With no window the back buffer is an offscreen texture: it has a render target view and index 0,
// but there is no native swap chain. The surface size is therefore 0x0 while the back buffer keeps
// the requested 64x64.
TEST_F(ZvkTest, WindowlessInstanceHasAnOffscreenBackBuffer) {
  zvkTextureData* back = zvkGetSwapchainTexture(instance_);
  ASSERT_NE(back, nullptr);
  const zvkTextureDesc* desc = zvkGetTextureDesc(back);
  EXPECT_EQ(desc->format, zvkFormat::R8G8B8A8_UNORM);
  EXPECT_EQ(desc->usage, uint32_t(zvkTextureUsage::ATTACHMENT_BIT));
  EXPECT_EQ(desc->extent.width, 64u);
  EXPECT_EQ(zvkGetSwapchainIndex(back), 0);
  EXPECT_NE(zvkGetNativeRenderTargetViewDX11(back), nullptr);
  EXPECT_EQ(zvkGetNativeSwapchainDX11(instance_), nullptr);
  EXPECT_NE(zvkGetNativeDeviceDX11(instance_), nullptr);

  zvkDeviceCaps caps{};
  caps.code = zvkDEVICE_CAPS_CODE;
  ASSERT_EQ(zvkGetDeviceCaps(instance_, &caps), zvkSUCCESS);
  EXPECT_EQ(caps.surfaceWidth, 0);
  EXPECT_EQ(caps.surfaceHeight, 0);
  EXPECT_EQ(caps.backBufferWidth, 64);
  EXPECT_EQ(caps.backBufferHeight, 64);
  EXPECT_GT(caps.dedicatedMemoryBytes, 0u);
  EXPECT_GE(caps.displayMemoryBytes, caps.dedicatedMemoryBytes);
  EXPECT_EQ(caps.caps[0], 1);
  EXPECT_EQ(caps.caps[1], 0);
  EXPECT_EQ(caps.context1, 1);
  EXPECT_EQ(caps.constantBufferOffsetAlignment, 256u);
  // The software GPU renders both formats the G-buffer prefers.
  EXPECT_EQ(caps.snormColorAttachment, 1);
  EXPECT_EQ(caps.depth24Stencil8Attachment, 1);
}

// Unlike creation, a refused caps query writes no error line, so its status is the only sign of
// failure.
TEST_F(ZvkTest, CapsCheckArgumentsWithoutLines) {
  CapturedLog log;
  zvkDeviceCaps caps{};
  caps.code = 5802;
  EXPECT_EQ(zvkGetDeviceCaps(instance_, &caps), zvkERROR_VERSION_MISMATCH);
  EXPECT_EQ(zvkGetDeviceCaps(instance_, nullptr), zvkERROR_INVALID_ARGS);
  // `caps` still carries the wrong code here, so this status also shows that a null instance is
  // noticed before the revision is compared.
  EXPECT_EQ(zvkGetDeviceCaps(nullptr, &caps), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_VERSION_MISMATCH]") + log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 0);
}

TEST_F(ZvkTest, FixedAnswersOfThisBackEnd) {
  EXPECT_EQ(zvkReportLiveDeviceObjectsDX11(instance_), zvkERROR_INTERNAL);
  EXPECT_EQ(zvkRenderDocCaptureFrame(), zvkERROR_INVALID_OP);
  char name[16];
  EXPECT_EQ(zvkRenderDocCaptureFileName(name, sizeof(name)), zvkERROR_INVALID_OP);
  EXPECT_EQ(zvkCreateSwapchainAndroid(instance_, nullptr), zvkERROR_NOTSUPPORTED);
  // The null size pointers do not turn the answer into zvkERROR_INVALID_ARGS.
  EXPECT_EQ(zvkGetSurfaceSize(instance_, nullptr, nullptr), zvkERROR_NOTSUPPORTED);
  EXPECT_EQ(zvkDeviceWaitIdle(instance_), zvkSUCCESS);
  EXPECT_EQ(zvkQueueWaitIdle(instance_), zvkSUCCESS);
}

// Receives what the log callback delivers, in order of arrival. It has to outlive the instance
// that holds its address as user data.
struct CallbackLines {
  std::vector<std::pair<std::string, int>> lines;
};

// Stores the message as a std::string, so the list does not depend on the logger's buffer after
// the call returns.
void collect(const char* message, int32_t severity, void* user) {
  static_cast<CallbackLines*>(user)->lines.emplace_back(message, severity);
}

TEST(ZvkDiagnosticInstance, LogsThroughTheCallbackAndRestoresTheLogAtDestroy) {
  CapturedLog outer;   // the sink, threshold and UDP switch that must come back
  // Read before creation, since the diagnostic instance changes the log's global state and these
  // are the values to compare with after destroy.
  int threshold = zuLogLevelThreshold();
  bool udp = zuLogUdpOutput();
  CallbackLines got;
  const char* adapter = nullptr;
  zvkCreateInstanceArgs args = zvk::testing::windowlessArgs(8, 8);
  args.diagnostic = 1;
  args.logCallback = collect;
  args.logUserData = &got;
  args.adapterName = &adapter;
  zvkInstanceData* instance = nullptr;
  ASSERT_EQ(zvkCreateInstance(&args, &instance), zvkSUCCESS);
  ASSERT_NE(adapter, nullptr);
  // The whole string must match, for example "Name:VRAM8192(16384)MiB".
  EXPECT_TRUE(std::regex_match(adapter, std::regex(".*:VRAM[0-9]+\\([0-9]+\\)MiB"))) << adapter;
  EXPECT_EQ(zuLogLevelThreshold(), zuLOG_DEBUG);
  zuLogError("diagnostic %d", 1);
  zuLogWarn("diagnostic %d", 2);
  zuLogInfo("diagnostic %d", 3);
  zuLogDebug("diagnostic %d", 4);
  EXPECT_EQ(zvkDestroyInstance(instance), zvkSUCCESS);
  // Logged once the instance is gone, so it must reach `outer` and no longer the callback.
  zuLogError("after");

  std::vector<std::pair<std::string, int>> mine;
  // Other lines may arrive through the callback as well, so only this test's own are kept. "after"
  // is let through on purpose: if it had leaked to the callback, the count below would be 5
  // instead of 4.
  for (auto& [text, severity] : got.lines)
    if (text.rfind("diagnostic", 0) == 0 || text.rfind("after", 0) == 0) mine.emplace_back(text, severity);
  ASSERT_EQ(mine.size(), 4u);
  // The callback gets the text with a newline added, and its severity rises with importance: debug
  // 0, info 1, warning 2, error 3.
  EXPECT_EQ(mine[0], std::make_pair(std::string("diagnostic 1\n"), 3));
  EXPECT_EQ(mine[1].second, 2);
  EXPECT_EQ(mine[2].second, 1);
  EXPECT_EQ(mine[3].second, 0);
  EXPECT_EQ(outer.count(zuLOG_ERROR, "after"), 1);
  EXPECT_EQ(zuLogLevelThreshold(), threshold);
  EXPECT_EQ(zuLogUdpOutput(), udp);
}

// The arguments carry the same format value as in the windowless tests, yet the back buffer comes
// out as B8G8R8A8, not R8G8B8A8. That is why readBackBuffer swaps red and blue for this format.
TEST(ZvkWindowInstance, MakesASwapChainOfTheDefaultFormat) {
  ASSERT_TRUE(platform::window::acquireVideo());
  platform::window::WindowDesc wd;
  wd.title = "zvk";
  wd.width = 32;
  wd.height = 24;
  auto window = platform::window::Window::create(wd);
  ASSERT_NE(window, nullptr);
  zvkCreateInstanceArgs args = zvk::testing::windowlessArgs(32, 24);
  args.window = window.get();
  zvkInstanceData* instance = nullptr;
  zvkStatus status = zvkCreateInstance(&args, &instance);
  // Taken to mean that GL has no window surface on this machine, which skips the test; any other
  // failure still stops at the assert below.
  if (status == zvkERROR_INTERNAL) {
    platform::window::releaseVideo();
    GTEST_SKIP() << "no window surface for GL here";
  }
  ASSERT_EQ(status, zvkSUCCESS);
  EXPECT_NE(zvkGetNativeSwapchainDX11(instance), nullptr);
  zvkTextureData* back = zvkGetSwapchainTexture(instance);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(zvkGetTextureDesc(back)->format, zvkFormat::B8G8R8A8_UNORM);
  EXPECT_EQ(zvkGetSwapchainIndex(back), -1);
  zvkDeviceCaps caps{};
  caps.code = zvkDEVICE_CAPS_CODE;
  ASSERT_EQ(zvkGetDeviceCaps(instance, &caps), zvkSUCCESS);
  EXPECT_EQ(caps.surfaceWidth, 32);
  EXPECT_EQ(caps.backBufferHeight, 24);
  // Torn down in reverse order of creation: the instance presents to the window, and the window
  // depends on the video system.
  EXPECT_EQ(zvkDestroyInstance(instance), zvkSUCCESS);
  window.reset();
  platform::window::releaseVideo();
}

}  // namespace
