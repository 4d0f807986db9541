#include "brisk/fw/util/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace brisk::fw {
namespace {

TEST(Semaphore, EachPostReleasesOneWait) {
  Semaphore semaphore;
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      semaphore.wait();
      ++passed;
    });
  }
  for (int i = 0; i < 4; ++i) semaphore.post();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(passed.load(), 4);
  EXPECT_FALSE(semaphore.isClosed());
}

TEST(Semaphore, CloseWakesWaitersAndLaterWaitsReturnAtOnce) {
  Semaphore semaphore;
  std::thread blocked([&] { semaphore.wait(); });
  semaphore.close();
  blocked.join();
  EXPECT_TRUE(semaphore.isClosed());
  semaphore.post();  // a closed semaphore stays closed
  semaphore.wait();
  semaphore.wait();
  EXPECT_TRUE(semaphore.isClosed());
}

TEST(Semaphore, WaitForTakesAPostOrGivesUpWhenItsTimeRunsOut) {
  using namespace std::chrono_literals;
  Semaphore semaphore;
  EXPECT_FALSE(semaphore.waitFor(1ms));
  semaphore.post();
  EXPECT_TRUE(semaphore.waitFor(0ms));
  EXPECT_FALSE(semaphore.waitFor(0ms)) << "the post was taken";
  std::thread poster([&] {
    std::this_thread::sleep_for(5ms);
    semaphore.post();
  });
  EXPECT_TRUE(semaphore.waitFor(60s));
  poster.join();
  semaphore.close();
  EXPECT_TRUE(semaphore.waitFor(0ms));
}

// A post left over from an earlier state does not end the wait: the state is looked at again.
TEST(Semaphore, WaitUntilLooksAgainAfterEachPost) {
  using namespace std::chrono_literals;
  Semaphore ended;
  std::atomic<bool> done{false};
  ended.post();  // an earlier thread's end
  EXPECT_FALSE(ended.waitUntil(2ms, [&] { return done.load(); }));
  std::thread worker([&] {
    std::this_thread::sleep_for(5ms);
    done = true;
    ended.post();
  });
  EXPECT_TRUE(ended.waitUntil(60s, [&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(ended.waitUntil(0ms, [&] { return done.load(); }));
}

}  // namespace
}  // namespace brisk::fw
