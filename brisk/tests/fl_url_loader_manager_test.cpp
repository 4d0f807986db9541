#include "brisk/src/flcore/fl_url_loader_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brisk/tests/fl_test_support.h"

namespace brisk::flcore {
namespace {

using Pool = fl_url_loader_manager_impl::Pool;
using StartInfo = fw::thread::JobManager::JobStartInfo;

// What the loaders of one test share: the order of polls, the bodies running, a gate bodies may
// be told to wait at.
struct Script {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> polls;
  std::vector<std::string> bodies;  // "<name>@local" or "<name>@http", in start order
  int running = 0;
  int mostRunning = 0;
  bool open = true;

  bool awaitRunning(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return running >= count; });
  }
  void setOpen(bool value) {
    std::lock_guard<std::mutex> lock(mutex);
    open = value;
    changed.notify_all();
  }
};

// A loader whose job bodies wait at the script's gate (or until asked to abort) and then end.
class ScriptedLoader : public fl::flash::net::FLURLLoader_impl {
public:
  ScriptedLoader(Script& script, std::string name) : script_(script), name_(std::move(name)) {}
  void loadLocalJob(const StartInfo&) override { run("local"); }
  void loadHttpJob(const StartInfo&) override { run("http"); }
  void pollOnFrame() override {
    std::lock_guard<std::mutex> lock(script_.mutex);
    script_.polls.push_back(name_);
  }

private:
  void run(const char* pool) {
    {
      std::unique_lock<std::mutex> lock(script_.mutex);
      script_.bodies.push_back(name_ + "@" + pool);
      ++script_.running;
      script_.mostRunning = std::max(script_.mostRunning, script_.running);
      script_.changed.notify_all();
      // An abort is only stored, not signalled: look again every few milliseconds.
      for (int i = 0; i < 4000 && !script_.open && !abortRequested.load(); ++i)
        script_.changed.wait_for(lock, std::chrono::milliseconds(5));
      --script_.running;
    }
    loadState = kLoadEnded;
  }
  Script& script_;
  std::string name_;
};

class FlUrlLoaderManagerTest : public fltest::FlRuntimeTest {
protected:
  void SetUp() override {
    FlRuntimeTest::SetUp();
    manager = fl_make_unique<fl_url_loader_manager_impl>();
  }
  void TearDown() override {
    script.setOpen(true);
    manager.reset();
    FlRuntimeTest::TearDown();
  }
  fl_shared_ptr<ScriptedLoader> add(const std::string& name, Pool pool) {
    auto loader = fl_make_shared<ScriptedLoader>(script, name);
    manager->enqueue(loader, pool);
    return loader;
  }
  // Updates until both active lists are empty (at least once).
  void updateUntilIdle() {
    for (int i = 0; i < 4000; ++i) {
      manager->update();
      if (manager->localActive().empty() && manager->httpActive().empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  Script script;
  fl_unique_ptr<fl_url_loader_manager_impl> manager;
};

TEST_F(FlUrlLoaderManagerTest, LoadersArePostedInQueueOrderAndRetiredAfterOneMorePoll) {
  manager->update();  // nothing waits: nothing is posted
  EXPECT_TRUE(manager->localActive().empty());
  script.setOpen(false);
  auto h1 = add("h1", Pool::kHttp);
  auto l1 = add("l1", Pool::kLocal);
  auto h2 = add("h2", Pool::kHttp);
  auto l2 = add("l2", Pool::kLocal);
  manager->update();
  EXPECT_EQ(script.polls, (std::vector<std::string>{"l1", "l2", "h1", "h2"}));
  for (const auto* loader : {&h1, &l1, &h2, &l2}) {
    ASSERT_TRUE((*loader)->loadingInfo);
    EXPECT_EQ((*loader)->loadingInfo->loader, *loader);
    EXPECT_EQ((*loader)->loadingInfo->reportedBytes.load(), 0u);
  }
  ASSERT_TRUE(script.awaitRunning(4));
  script.setOpen(true);
  for (int i = 0; i < 4000 && (l1->loadState != 8 || l2->loadState != 8 || h1->loadState != 8 || h2->loadState != 8); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Ended between frames: one more poll, then retired; released one update later.
  script.polls.clear();
  manager->update();
  EXPECT_EQ(script.polls, (std::vector<std::string>{"l1", "l2", "h1", "h2"}));
  EXPECT_TRUE(manager->localActive().empty());
  EXPECT_TRUE(manager->httpActive().empty());
  EXPECT_FALSE(l1->loadingInfo);
  EXPECT_GT(l1.use_count(), 1);  // the retired record still holds it
  manager->update();
  EXPECT_EQ(l1.use_count(), 1);
  EXPECT_EQ(h2.use_count(), 1);
}

TEST_F(FlUrlLoaderManagerTest, FiveHttpLoadsArePostedAtOnceAndFourRunTogether) {
  script.setOpen(false);
  std::vector<fl_shared_ptr<ScriptedLoader>> loaders;
  for (int i = 0; i < 5; ++i) loaders.push_back(add("h" + std::to_string(i), Pool::kHttp));
  manager->update();
  EXPECT_EQ(manager->httpActive().size(), 5u);
  ASSERT_TRUE(script.awaitRunning(4));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(script.running, 4);
  script.setOpen(true);
  updateUntilIdle();
  EXPECT_EQ(script.bodies.size(), 5u);
  EXPECT_EQ(script.mostRunning, 4);
}

TEST_F(FlUrlLoaderManagerTest, DisposeDropsWaitingLoadsAndAbortsActiveOnes) {
  script.setOpen(false);
  auto active = add("active", Pool::kLocal);
  manager->update();
  ASSERT_TRUE(script.awaitRunning(1));
  auto waitingLocal = add("waitingLocal", Pool::kLocal);
  auto waitingHttp = add("waitingHttp", Pool::kHttp);
  {
    fltest::CapturedFlLog log;
    manager->dispose();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"fl_url_loader_manager_impl::dispose()"});
  }
  EXPECT_EQ(active->abortRequested, 1);
  EXPECT_EQ(waitingLocal.use_count(), 1);
  EXPECT_EQ(waitingHttp.use_count(), 1);
  // The disposal's polls retire the aborted load once its body ends.
  for (int i = 0; i < 4000 && !manager->localActive().empty(); ++i) {
    manager->pollActive(manager->localActive());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(manager->localActive().empty());
  EXPECT_EQ(script.bodies, std::vector<std::string>{"active@local"});
}

TEST_F(FlUrlLoaderManagerTest, DestructionWaitsForARunningJob) {
  script.setOpen(false);
  auto loader = add("slow", Pool::kHttp);
  manager->update();
  ASSERT_TRUE(script.awaitRunning(1));
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    script.setOpen(true);
  });
  manager.reset();
  EXPECT_EQ(loader->loadState, 8);  // the body returned before the pools went
  EXPECT_EQ(loader.use_count(), 1);
  opener.join();
}

TEST_F(FlUrlLoaderManagerTest, AnEmptyLoaderIsRefusedAtIntake) {
  fltest::CapturedReports reports;
  manager->enqueue({}, Pool::kHttp);
  manager->update();
  EXPECT_TRUE(manager->httpActive().empty());
  EXPECT_NE(reports.text().find("loader"), std::string::npos);
}

TEST_F(FlUrlLoaderManagerTest, PoolsRunOnThreadsNamedAfterThem) {
  std::string name;
  class NamingLoader : public fl::flash::net::FLURLLoader_impl {
  public:
    explicit NamingLoader(std::string& name) : name_(name) {}
    void loadLocalJob(const StartInfo&) override {
      char buffer[32] = {};
      pthread_getname_np(pthread_self(), buffer, sizeof buffer);
      name_ = buffer;
      loadState = kLoadEnded;
    }
    std::string& name_;
  };
  manager->enqueue(fl_make_shared<NamingLoader>(name), Pool::kLocal);
  updateUntilIdle();
  EXPECT_EQ(name, "fl_url_loader_l");  // the system keeps 15 bytes
}

}  // namespace
}  // namespace brisk::flcore
