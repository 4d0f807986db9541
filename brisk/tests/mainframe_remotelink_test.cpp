// The main frame's remote debug link: KRV replaces brisk.config and the main frame hears of it, and
// the main frame's log lines reach KRV's log port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "brisk/fw/frame/framecallbacks.h"
#include "brisk/tests/mainframe_test_support.h"
#include "brisk/tests/vadel_fixture.h"

namespace brisk::fw::testing {
namespace {

using MainFrameRemoteLink = VadelLinkTest;

TEST_F(MainFrameRemoteLink, KrvReplacesTheConfigurationAndTheMainFrameIsNotified) {
  ProgramFolderWithLabel program("dev");  // the direct link never starts in "rel"
  frame::MainFrameServices services = frame::programServices();
  auto* link = dynamic_cast<debug::VadelManager*>(services.vadel.get());
  ASSERT_NE(link, nullptr);
  MainFrameFixture fixture(std::move(services), 0, true);
  int notified = 0;
  fixture.frame().input().addCallback<frame::CallbackList::kNotify>(0, true, [&] { ++notified; });
  int r = 0;
  for (int i = 0; i < 100 && r == 0; ++i) r = fixture.frame().onInitialize(0.016f);
  ASSERT_EQ(r, 1);

  ASSERT_TRUE(startDirect(*link));
  const std::string text = "brisk {\nproject: from_krv\n}\n";
  krv_.sendDirect(link->directPort(), "STDREQ_SendCfg", 1, bytesOf(text));
  ASSERT_TRUE(pump(*link, [&] { return !krv_.directAcks().empty(); }));
  EXPECT_EQ(textOf(krv_.directAcks()[0].body), "ok");
  EXPECT_EQ(notified, 1);
  std::ifstream file(std::string(fixture.frame().getWorkDirectoryCStr()) + "/brisk.config");
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), text);

  // The log sink sends each line to KRV once the host link is up.
  ASSERT_TRUE(connectHost(*link));
  setLogSinkEnabled(true);
  logSink(kLogDebug, "a line of the main frame\n");
  ASSERT_TRUE(pump(*link, [&] { return !krv_.logLines().empty(); }));
  EXPECT_EQ(krv_.logLines()[0], "[0001] a line of the main frame");

}

}  // namespace
}  // namespace brisk::fw::testing
