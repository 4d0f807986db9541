// Checks what an instance created with debugLayer set reports: its native device, the list of live
// device objects, and driver messages forwarded to the engine log. The tests provoke output
// through engine or raw GL calls and read it back from CapturedLog by line prefix. The last test
// uses the plain fixture to show that the report is refused without the debug device.
// GL_GLEXT_PROTOTYPES has to be defined before the GL header, which otherwise doesn't declare the
// functions called here.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/gpu/device.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::testing::ZvkTest;

// A windowless instance made with the debug-layer flag.
class ZvkDebugDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    zvkCreateInstanceArgs args = zvk::testing::windowlessArgs();
    args.debugLayer = 1;
    ASSERT_EQ(zvkCreateInstance(&args, &instance_), zvkSUCCESS);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp fails, and then there is no instance to
    // destroy.
    if (instance_) zvkDestroyInstance(instance_);
  }
  zvkInstanceData* instance_ = nullptr;
};

TEST_F(ZvkDebugDevice, RunsOnADebugContext) {
  platform::gpu::Device* device = zvkGetNativeDeviceDX11(instance_);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->isDebug());
  EXPECT_TRUE(device->hasDebugContext());
}

TEST_F(ZvkDebugDevice, ReportsTheObjectsItStillHoldsByName) {
  zvkCreateTextureArgs args = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 16, 8);
  args.name = "held-by-the-test";
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);

  {
    CapturedLog log;
    ASSERT_EQ(zvkReportLiveDeviceObjectsDX11(instance_), zvkSUCCESS);
    auto lines = log.startingWith("[zvk]live object: ");
    std::vector<std::pair<int, std::string>> held;
    // The quotes are part of the search, so a longer name that merely contains this one doesn't
    // match.
    for (const auto& line : lines)
      if (line.second.find("\"held-by-the-test\"") != std::string::npos) held.push_back(line);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].first, zuLOG_WARN);
    // Counted by the test and by the views the texture keeps.
    EXPECT_EQ(held[0].second.rfind("[zvk]live object: Texture2D \"held-by-the-test\" refs ", 0), 0u) << held[0].second;
    // The back buffer of the instance is there too.
    std::string all;
    bool backBuffer = false;
    for (const auto& line : lines) {
      all += line.second + "\n";
      backBuffer |= line.second.rfind("[zvk]live object: Texture2D \"backbuffer\" refs ", 0) == 0;
    }
    EXPECT_TRUE(backBuffer) << all;
    auto summary = log.startingWith("[zvk]live objects: ");
    ASSERT_EQ(summary.size(), 1u);
    // The summary must give the same number of objects as there were lines. Its two textures are
    // the test's own and the back buffer.
    EXPECT_EQ(summary[0].second.rfind("[zvk]live objects: " + std::to_string(lines.size()) + " (", 0), 0u)
        << summary[0].second;
    EXPECT_NE(summary[0].second.find("Texture2D 2"), std::string::npos) << summary[0].second;
  }

  ASSERT_EQ(zvkDestroyTexture(texture), zvkSUCCESS);
  // A fresh capture starts empty, so the lines of the first report can't be mistaken for the
  // second.
  CapturedLog log;
  ASSERT_EQ(zvkReportLiveDeviceObjectsDX11(instance_), zvkSUCCESS);
  for (const auto& line : log.startingWith("[zvk]live object: "))
    EXPECT_EQ(line.second.find("held-by-the-test"), std::string::npos) << line.second;
}

struct MessageCase {
  GLenum severity;
  int level;
};

// The driver's messages reach the engine log by their severity.
TEST_F(ZvkDebugDevice, DriverMessagesGoToTheLog) {
  platform::gpu::Device* device = zvkGetNativeDeviceDX11(instance_);
  // Four severities map to three levels: low and notification both end up as debug.
  const MessageCase cases[] = {{GL_DEBUG_SEVERITY_HIGH, zuLOG_ERROR},
                               {GL_DEBUG_SEVERITY_MEDIUM, zuLOG_WARN},
                               {GL_DEBUG_SEVERITY_LOW, zuLOG_DEBUG},
                               {GL_DEBUG_SEVERITY_NOTIFICATION, zuLOG_DEBUG}};
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.severity);
    CapturedLog log;
    const std::string text = "message of severity " + std::to_string(c.severity);
    device->lock();
    // The length -1 tells GL that the text is null-terminated.
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 1, c.severity, -1, text.c_str());
    device->unlock();
    // The line is expected as soon as the insert returns, so a message delivered later would fail
    // here.
    auto lines = log.startingWith("[zvk]<GL> ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, c.level);
    EXPECT_EQ(lines[0].second, "[zvk]<GL> " + text);
  }

  // A call GL refuses is reported by the driver itself, as an error.
  CapturedLog log;
  device->lock();
  // 0x1234 is no buffer target, so GL raises GL_INVALID_ENUM. Reading the error also clears it, so
  // it doesn't linger for later calls.
  glBindBuffer(0x1234, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  device->unlock();
  auto lines = log.startingWith("[zvk]<GL> ");
  // The driver chooses the wording and may log more than one line, so only the level of the first
  // is checked.
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, zuLOG_ERROR);
}

TEST_F(ZvkTest, WithoutTheDebugDeviceThereIsNoLiveObjectReport) {
  EXPECT_FALSE(zvkGetNativeDeviceDX11(instance_)->isDebug());
  CapturedLog log;
  // A valid instance without the debug device gives an internal error, whereas a null instance is
  // an argument error; only the latter logs the line counted below.
  EXPECT_EQ(zvkReportLiveDeviceObjectsDX11(instance_), zvkERROR_INTERNAL);
  EXPECT_EQ(zvkReportLiveDeviceObjectsDX11(nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 1);
}

}  // namespace
