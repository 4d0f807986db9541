#include "brisk/fw/util/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace brisk::fw
