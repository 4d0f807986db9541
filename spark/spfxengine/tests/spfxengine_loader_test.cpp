// The resource loader: its first-in-first-out queue, cancellation, copies of the caller's images and
// teardown with requests still waiting.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "spark/spfxengine/src/engine/resource_loader.h"
#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "sprite_particles/allocator.h"

namespace {

// Records what it was called with; counts its references.
class LoaderTestCompletion final : public SPFXEngine::LoadCompletion {
public:
  // The log is borrowed from the fixture, so several completions can write to one list and their
  // order can be compared.
  explicit LoaderTestCompletion(std::vector<std::string>* calls) : calls_(calls) {}
  // Counting is the whole job here: a count of zero frees nothing, because the completions are
  // locals of the test body.
  int32_t addReference() override { return ++references; }
  int32_t release() override { return --references; }
  int32_t count() const override { return references; }
  // The two addresses are kept for comparison only. Copies owned by the loader may be gone by the
  // time a test looks, so the bytes are put into the log during the call and the saved pointers
  // are not read through afterwards.
  void invoke(const void* image, uint32_t size, const void* secondImage, uint32_t secondSize) override {
    seenImage = image;
    seenSecondImage = secondImage;
    // The sizes decide how much is read, not a terminating zero: "abc" with 3 and "de" with 2 give
    // "abc|de".
    calls_->push_back(std::string(static_cast<const char*>(image), size) + "|" +
                      std::string(static_cast<const char*>(secondImage), secondSize));
  }
  // Stands for the test's own reference. A waiting request raises the count to 2, and it must be
  // back at 1 once the request is gone.
  int32_t references = 1;
  const void* seenImage = nullptr;
  const void* seenSecondImage = nullptr;

private:
  std::vector<std::string>* calls_;
};

class SpfxResourceLoader : public ::testing::Test {
protected:
  // A failed assertion here skips the test body, so no test runs with an allocator or loader that
  // did not come up.
  void SetUp() override {
    sprite_particles::MemoryRecord memory;
    memory.allocate = spfxHostAllocate;
    memory.release = spfxHostRelease;
    ASSERT_TRUE(sprite_particles::setUpAllocator(memory));
    ASSERT_TRUE(SPFXEngine::ResourceLoader::initialise());
  }
  // The loader goes first and the allocator last: the block count in between can only be read
  // while the allocator is up, and it shows whether the loader gave back all it took.
  void TearDown() override {
    SPFXEngine::ResourceLoader::teardown();
    EXPECT_EQ(sprite_particles::allocatorUsage().blocksInUse, 0u);
    sprite_particles::releaseAllocator();
  }
  // Both images get the same copy flag, and strlen leaves the terminating zero out of the sizes.
  // With copy false the bytes must stay valid until the request has run or been destroyed.
  bool request(const char* image, const char* second, bool copy, LoaderTestCompletion* completion,
               SPFXEngine::FileInfo** slot) {
    return SPFXEngine::ResourceLoader::request("main", image, static_cast<uint32_t>(std::strlen(image)), copy, "second",
                                               second, static_cast<uint32_t>(std::strlen(second)), copy, completion,
                                               slot);
  }
  std::vector<std::string> calls;
};

TEST_F(SpfxResourceLoader, ARequestRunsBeforeItReturnsAndClearsThePendingSlot) {
  LoaderTestCompletion completion(&calls);
  // Starts as a non-null address of something unrelated, so the null check below proves that the
  // loader wrote the slot. The address is not read through here.
  SPFXEngine::FileInfo* slot = reinterpret_cast<SPFXEngine::FileInfo*>(&calls);
  char image[] = "abc";
  char second[] = "de";
  ASSERT_TRUE(request(image, second, false, &completion, &slot));
  EXPECT_EQ(calls, std::vector<std::string>{"abc|de"});
  EXPECT_EQ(completion.seenImage, image);  // not copied: the caller's own bytes
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(completion.references, 1);
  EXPECT_EQ(SPFXEngine::ResourceLoader::queuedCount(), 0u);
}

TEST_F(SpfxResourceLoader, CopiedImagesOutliveTheCallersBuffers) {
  LoaderTestCompletion completion(&calls);
  SPFXEngine::FileInfo* slot = nullptr;
  // While held, requests stay in the queue, which is what lets the buffers be deleted between the
  // request and its run.
  SPFXEngine::ResourceLoader::holdForTesting(true);
  std::string* image = new std::string("effect bytes");
  std::string* second = new std::string("texture");
  ASSERT_TRUE(request(image->c_str(), second->c_str(), true, &completion, &slot));
  EXPECT_NE(slot, nullptr);
  EXPECT_EQ(completion.references, 2);
  // Taken before the delete, since only the address is needed for the comparison at the end.
  const void* callerImage = image->c_str();
  // Overwriting before freeing makes a kept pointer show up: the log would hold twelve x's or
  // garbage, not "effect bytes".
  image->assign(image->size(), 'x');
  delete image;
  delete second;
  // Lifting the hold runs what is waiting before it returns, so the results can be checked on the
  // next line.
  SPFXEngine::ResourceLoader::holdForTesting(false);
  EXPECT_EQ(calls, std::vector<std::string>{"effect bytes|texture"});
  EXPECT_NE(completion.seenImage, callerImage);
  EXPECT_EQ(completion.references, 1);
}

TEST_F(SpfxResourceLoader, QueuedRequestsRunInOrderAndACancelledOneNeverRuns) {
  LoaderTestCompletion first(&calls), second(&calls), third(&calls);
  SPFXEngine::FileInfo* slots[3] = {};
  SPFXEngine::ResourceLoader::holdForTesting(true);
  // String literals live as long as the program, so these requests can wait in the queue without
  // copies.
  ASSERT_TRUE(request("1", "a", false, &first, &slots[0]));
  ASSERT_TRUE(request("2", "b", false, &second, &slots[1]));
  ASSERT_TRUE(request("3", "c", false, &third, &slots[2]));
  EXPECT_EQ(SPFXEngine::ResourceLoader::queuedCount(), 3u);
  // The middle request is taken out, so both the one before it and the one after it have to stay
  // linked. Cancelling null is accepted and leaves the others alone.
  SPFXEngine::ResourceLoader::cancel(slots[1]);
  SPFXEngine::ResourceLoader::cancel(nullptr);
  SPFXEngine::ResourceLoader::holdForTesting(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"1|a", "3|c"}));
  // The cancelled request was destroyed all the same: its reference went back and its slot is clear.
  EXPECT_EQ(second.references, 1);
  EXPECT_EQ(slots[1], nullptr);
  EXPECT_EQ(SPFXEngine::ResourceLoader::queuedCount(), 0u);
}

TEST_F(SpfxResourceLoader, TeardownDestroysWaitingRequestsWithoutRunningThem) {
  LoaderTestCompletion completion(&calls);
  SPFXEngine::FileInfo* slot = nullptr;
  SPFXEngine::ResourceLoader::holdForTesting(true);
  ASSERT_TRUE(request("kept", "copied", true, &completion, &slot));
  // The hold is still on, so the request is certain to be waiting. Its two copied images are what
  // the block count below would reveal if they were left behind.
  SPFXEngine::ResourceLoader::teardown();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(completion.references, 1);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(sprite_particles::allocatorUsage().blocksInUse, 0u);
  EXPECT_FALSE(request("after", "teardown", false, &completion, &slot));
  // Brings the loader back so that the fixture's TearDown finds the state that SetUp left.
  ASSERT_TRUE(SPFXEngine::ResourceLoader::initialise());
}

}  // namespace
