/*
 * Opens and closes debug markers on recording contexts and checks what a MarkerTrace heard of
 * them. Markers are scope objects, so the closing order comes from C++ destruction order, and the
 * braces in the tests are part of what is tested. A trace hears markers while it exists and keeps
 * a separate sequence per context, even when contexts record on several threads.
 */
#include <thread>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/marker_trace.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::MarkerTrace;
using Event = MarkerTrace::Event;

class DebugMarkerTest : public GfxDeviceTest {
protected:
  void TearDown() override {
    // Contexts come from the device, so they are released before the base fixture tears down; left
    // to the member's destructor, they would outlive that call.
    for (auto& context : contexts_) context.reset();
    GfxDeviceTest::TearDown();
  }
  // Returns a context that is already recording. The fixture keeps ownership, and the test calls
  // endCommand itself.
  zuContext* newContext() {
    int32_t level = 0;
    contexts_.emplace_back(device_->createContext(&level));
    zuContext* context = contexts_.back().get();
    context->beginCommand(nullptr, 0);
    return context;
  }
  std::vector<zuDeviceObjectOwner<zuContext>> contexts_;
};

TEST_F(DebugMarkerTest, TheTraceReadsOpensAndClosesInOrderPerContext) {
  zuContext* a = newContext();
  zuContext* b = newContext();
  MarkerTrace trace;
  {
    zuDebugMarkerScope frame(a, "frame");
    { zuDebugMarkerScope other(b, "other"); }
    {
      zuDebugMarkerScope inner(a, "G-Buffer");
      zuDebugMarkerScope none(nullptr, "no context");
    }
    // Declared after frame in the same block, so it is destroyed first: "output" closes before
    // "frame".
    zuDebugMarkerScope second(a, "output");
  }
  EXPECT_EQ(trace.events(a), (std::vector<Event>{{true, "frame"},
                                                  {true, "G-Buffer"},
                                                  {false, "G-Buffer"},
                                                  {true, "output"},
                                                  {false, "output"},
                                                  {false, "frame"}}));
  EXPECT_EQ(trace.paths(a), (std::vector<std::string>{"frame", "frame/G-Buffer", "frame/output"}));
  EXPECT_EQ(trace.opened(b), (std::vector<std::string>{"other"}));
  EXPECT_EQ(trace.contexts(), (std::vector<zuContext*>{a, b}));
  EXPECT_TRUE(trace.balanced(a));
  // The scope given a null context must leave no event behind.
  EXPECT_TRUE(trace.opened(nullptr).empty());
  for (zuContext* context : {a, b}) context->endCommand();
}

TEST_F(DebugMarkerTest, NothingIsHeardOnceTheTraceIsGone) {
  zuContext* context = newContext();
  auto trace = std::make_unique<MarkerTrace>();
  { zuDebugMarkerScope heard(context, "heard"); }
  // A copy, because the trace it comes from is destroyed on the next line.
  const std::vector<Event> before = trace->events(context);
  trace.reset();
  MarkerTrace later;
  { zuDebugMarkerScope unheard(context, "before the trace"); }
  // The trace already exists when the marker above opens, so it is this call that keeps that
  // marker out of the result.
  later.clear();
  { zuDebugMarkerScope heard(context, "after clear"); }
  EXPECT_EQ(before, (std::vector<Event>{{true, "heard"}, {false, "heard"}}));
  EXPECT_EQ(later.opened(context), (std::vector<std::string>{"after clear"}));
  context->endCommand();
}

TEST_F(DebugMarkerTest, ContextsRecordingOnTheirOwnThreadsKeepTheirOwnOrder) {
  constexpr int kThreads = 4, kMarkers = 200;
  std::vector<zuContext*> contexts;
  // Done before any thread starts, as newContext appends to the shared contexts_.
  for (int i = 0; i < kThreads; ++i) contexts.push_back(newContext());
  MarkerTrace trace;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kMarkers; ++i) {
        zuDebugMarkerScope outer(contexts[t], t % 2 ? "odd" : "even");
        zuDebugMarkerScope inner(contexts[t], "draw");
      }
    });
  }
  // The trace is read only after every thread has finished.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    const std::vector<std::string> paths = trace.paths(contexts[t]);
    // Two markers per round give 400 paths. Stopping on a mismatch keeps the indexing below in
    // range.
    ASSERT_EQ(paths.size(), size_t(2 * kMarkers)) << t;
    const std::string outer = t % 2 ? "odd" : "even";
    for (int i = 0; i < kMarkers; ++i) {
      EXPECT_EQ(paths[2 * i], outer);
      EXPECT_EQ(paths[2 * i + 1], outer + "/draw");
    }
    EXPECT_TRUE(trace.balanced(contexts[t])) << t;
    contexts[t]->endCommand();
  }
}

}  // namespace
