// Timeline loads through the instance: a ".zutimeline" path (kind 13, or by its extension) settles
// with a timeline source made on a loader worker from the YAML text beside the pack name; the game's
// build (TOV_RODUVA) has no timeline-source loader, so the same load ends without an object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../src/tov_handle.h"
#include "tov_test_support.h"
#include "zu/tml/timelinesource.h"

namespace {

class TimelineLoads : public tovtest::RuntimeTest {};

TEST_F(TimelineLoads, TimelineFileSettlesWithASourceInTheFullBuildOnly) {
  std::ofstream(workspace_ / "door.zutimeline") << "--- !Content\n- !Timeline {duration: 45}\n"
                                                   "- !NotifyClip {frame: 2, duration: 3}\n";
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  a.enableResourceProvider = 1;   // serves the pack from the YAML text
  a.asyncLoaderWorkers = 2;
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  for (int32_t kind : {13, -2}) {
    SCOPED_TRACE(kind);
    tovResourceArgs r{1302, "ws://door.zutimeline", kind, nullptr, nullptr};
    tovHandleData* h = nullptr;
    ASSERT_EQ(tovLoadResource(in, &r, &h), tovSUCCESS);
    ASSERT_NE(h, nullptr);
#if defined(TOV_RODUVA)
    EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovERROR_NO_OBJECT);
    EXPECT_EQ(h->target, nullptr);
#else
    ASSERT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);
    auto* source = zu::sg::zuMatter::cast<zu::tml::zuTimelineSource>(h->target);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(tovIsResourceOfKind(source, 13));
    EXPECT_STREQ(source->name().str(), "ws://door.zutimeline");
    EXPECT_EQ(source->getDurationTick(), 90000);
    EXPECT_EQ(source->data()->clips.size(), 1u);
#endif
    tovHandleRelease(h);
  }
  tovDestroyInstance(in);
}

}  // namespace
