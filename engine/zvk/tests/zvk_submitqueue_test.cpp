// Submitted command buffers are replayed by the instance's submission thread, in order; whatever
// could see or disturb a queued replay waits for it first.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/device.h"
#include "engine/zvk/tests/zvk_commandbuffer_fixture.h"

namespace {

using namespace std::chrono_literals;
using zvk::testing::ZvkCommandBufferFixture;

// A replay that waits, inside the replay, until the test opens the gate.
struct Gate {
  std::atomic<bool> entered{false}, open{false};
  std::atomic<int> replays{0};
  static void hold(uint32_t, void* user) {
    auto* g = static_cast<Gate*>(user);
    g->entered = true;
    while (!g->open) std::this_thread::sleep_for(1ms);
    ++g->replays;
  }
};

// What each replay saw: its value and its thread.
struct Journal {
  std::mutex mutex;
  std::vector<uint32_t> values;
  std::vector<std::thread::id> threads;
  static void note(uint32_t value, void* user) {
    auto* j = static_cast<Journal*>(user);
    std::lock_guard<std::mutex> lock(j->mutex);
    j->values.push_back(value);
    j->threads.push_back(std::this_thread::get_id());
  }
};

class ZvkSubmitQueueTest : public ZvkCommandBufferFixture {
 protected:
  zvkCommandBufferData* newBuffer() {
    zvkCommandBufferData* cb = nullptr;
    zvkCreateCommandBufferArgs args{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
    EXPECT_EQ(zvkCreateCommandBuffer(instance_, &args, &cb), zvkSUCCESS);
    return cb;
  }
  static zvkStatus record(zvkCommandBufferData* cb, void (*function)(uint32_t, void*), uint32_t value, void* user) {
    zvkBeginCommandBufferArgs begin{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
    if (zvkStatus s = zvkBeginCommandBuffer(cb, &begin)) return s;
    if (zvkStatus s = zvkCmdPushFunction(cb, function, value, user)) return s;
    return zvkEndCommandBuffer(cb);
  }
  static zvkStatus submitBuffer(zvkCommandBufferData* cb) {
    zvkSubmitCommandBufferArgs args{};
    args.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
    return zvkSubmitCommandBuffer(cb, &args);
  }
};

TEST_F(ZvkSubmitQueueTest, ReplaysRunOnAnotherThreadInSubmissionOrder) {
  Journal journal;
  std::vector<zvkCommandBufferData*> buffers;
  for (uint32_t i = 0; i < 100; ++i) {
    // Ten buffers, each submitted again once its last replay is done: more submissions than the
    // queue's first ring holds.
    if (buffers.size() < 10) buffers.push_back(newBuffer());
    zvkCommandBufferData* cb = buffers[i % 10];
    ASSERT_EQ(record(cb, Journal::note, i, &journal), zvkSUCCESS);
    ASSERT_EQ(submitBuffer(cb), zvkSUCCESS);
  }
  ASSERT_EQ(zvkQueueWaitIdle(instance_), zvkSUCCESS);
  std::vector<uint32_t> expected(100);
  for (uint32_t i = 0; i < 100; ++i) expected[i] = i;
  EXPECT_EQ(journal.values, expected);
  for (const std::thread::id& id : journal.threads) EXPECT_NE(id, std::this_thread::get_id());
  for (zvkCommandBufferData* cb : buffers) zvkDestroyCommandBuffer(cb);
}

// Waiting on a buffer, beginning it again or destroying it returns only after its queued replay, and
// so does handing out the native device or swap chain, which their caller uses outside zvk.
TEST_F(ZvkSubmitQueueTest, WaitBeginDestroyAndNativeHandlesWaitForTheQueuedReplay) {
  enum class Step { Wait, Begin, Destroy, NativeDevice, NativeSwapChain };
  for (Step step : {Step::Wait, Step::Begin, Step::Destroy, Step::NativeDevice, Step::NativeSwapChain}) {
    SCOPED_TRACE(int(step));
    Gate gate;
    zvkCommandBufferData* cb = newBuffer();
    ASSERT_EQ(record(cb, Gate::hold, 0, &gate), zvkSUCCESS);
    ASSERT_EQ(submitBuffer(cb), zvkSUCCESS);
    while (!gate.entered) std::this_thread::sleep_for(1ms);

    zvkWaitCommandBuffersArgs poll{zvkWAIT_COMMAND_BUFFERS_ARGS_CODE, 1, 0};
    EXPECT_EQ(zvkWaitCommandBuffers(1, &cb, &poll), zvkTIMEOUT);
    std::atomic<bool> returned{false};
    std::thread caller([&] {
      if (step == Step::Wait) {
        zvkWaitCommandBuffersArgs forever{zvkWAIT_COMMAND_BUFFERS_ARGS_CODE, 1, ~uint64_t(0)};
        EXPECT_EQ(zvkWaitCommandBuffers(1, &cb, &forever), zvkSUCCESS);
      } else if (step == Step::Begin) {
        zvkBeginCommandBufferArgs begin{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
        EXPECT_EQ(zvkBeginCommandBuffer(cb, &begin), zvkSUCCESS);
        EXPECT_EQ(zvkEndCommandBuffer(cb), zvkSUCCESS);   // on the thread that began it
      } else if (step == Step::Destroy) {
        EXPECT_EQ(zvkDestroyCommandBuffer(cb), zvkSUCCESS);
      } else if (step == Step::NativeDevice) {
        EXPECT_NE(zvkGetNativeDeviceDX11(instance_), nullptr);
      } else {
        zvkGetNativeSwapchainDX11(instance_);   // none on a windowless instance; the wait is the point
      }
      EXPECT_EQ(gate.replays.load(), 1) << "returned before the replay ended";
      returned = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(returned.load());
    gate.open = true;
    caller.join();
    if (step != Step::Destroy) {
      EXPECT_EQ(zvkWaitCommandBuffers(1, &cb, &poll), zvkSUCCESS);
      zvkDestroyCommandBuffer(cb);
    }
  }
}

// A set bound by a queued replay is rebuilt only after that replay, and one that no queued replay
// binds is rebuilt at once even while other work is queued.
TEST_F(ZvkSubmitQueueTest, DescriptorSetUpdateWaitsOnlyForTheReplayThatBindsIt) {
  zvkBufferData* constant = nullptr;
  zvkCreateBufferArgs bufferArgs = zvk::testing::bufferArgs(64, 1, zvkBufferUsage::CONSTANT_BIT);
  ASSERT_EQ(zvkCreateBuffer(instance_, &bufferArgs, &constant), zvkSUCCESS);
  zvkDescriptorItem item;
  item.binding = 0;
  item.stages = 1u << uint32_t(zvkShaderStage::PIXEL);
  item.buffer = constant;
  zvkCreateDescriptorSetArgs setArgs{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 1, &item};
  zvkDescriptorSetData* bound = nullptr;
  zvkDescriptorSetData* spare = nullptr;
  ASSERT_EQ(zvkCreateDescriptorSet(instance_, &setArgs, &bound), zvkSUCCESS);
  ASSERT_EQ(zvkCreateDescriptorSet(instance_, &setArgs, &spare), zvkSUCCESS);

  Gate gate;
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdBindDescriptorSets(cb_, 0, 1, &bound, 0, nullptr), zvkSUCCESS);
  ASSERT_EQ(zvkCmdPushFunction(cb_, Gate::hold, 0, &gate), zvkSUCCESS);
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  ASSERT_EQ(submit(), zvkSUCCESS);
  while (!gate.entered) std::this_thread::sleep_for(1ms);

  EXPECT_EQ(zvkUpdateDescriptorSet(instance_, &setArgs, &spare), zvkSUCCESS);
  EXPECT_EQ(gate.replays.load(), 0) << "an unrelated set waited for the queue";

  std::atomic<bool> returned{false};
  std::thread updater([&] {
    EXPECT_EQ(zvkUpdateDescriptorSet(instance_, &setArgs, &bound), zvkSUCCESS);
    EXPECT_EQ(gate.replays.load(), 1);
    returned = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(returned.load());
  gate.open = true;
  updater.join();
  zvkDestroyDescriptorSet(bound);
  zvkDestroyDescriptorSet(spare);
  zvkDestroyBuffer(constant);
}

// A thread that holds the instance lock cannot wait for the submission thread, which needs that lock:
// it replays what is queued itself, in order, and nothing deadlocks.
TEST_F(ZvkSubmitQueueTest, AWaitUnderTheInstanceLockReplaysOnTheCaller) {
  Journal journal;
  platform::gpu::Device* device = instance_->dx11.device();
  device->lock();
  std::vector<zvkCommandBufferData*> buffers;
  for (uint32_t i = 0; i < 3; ++i) {
    buffers.push_back(newBuffer());
    ASSERT_EQ(record(buffers.back(), Journal::note, i, &journal), zvkSUCCESS);
    ASSERT_EQ(submitBuffer(buffers.back()), zvkSUCCESS);
  }
  zvkWaitCommandBuffersArgs forever{zvkWAIT_COMMAND_BUFFERS_ARGS_CODE, 1, ~uint64_t(0)};
  EXPECT_EQ(zvkWaitCommandBuffers(1, &buffers[1], &forever), zvkSUCCESS);
  {
    std::lock_guard<std::mutex> lock(journal.mutex);
    EXPECT_EQ(journal.values, (std::vector<uint32_t>{0, 1}));
    for (const std::thread::id& id : journal.threads) EXPECT_EQ(id, std::this_thread::get_id());
  }
  device->unlock();
  ASSERT_EQ(zvkQueueWaitIdle(instance_), zvkSUCCESS);
  EXPECT_EQ(journal.values, (std::vector<uint32_t>{0, 1, 2}));
  for (zvkCommandBufferData* cb : buffers) zvkDestroyCommandBuffer(cb);
}

// Destroying the instance replays what is still queued before it lets go of the device.
TEST(ZvkSubmitQueueInstance, DestroyingTheInstanceReplaysWhatIsQueued) {
  zvkCreateInstanceArgs args = zvk::testing::windowlessArgs();
  zvkInstanceData* instance = nullptr;
  ASSERT_EQ(zvkCreateInstance(&args, &instance), zvkSUCCESS);
  Gate gate;
  gate.open = true;
  std::vector<zvkCommandBufferData*> buffers;
  instance->dx11.device()->lock();   // nothing is replayed before the destroy
  for (int i = 0; i < 4; ++i) {
    zvkCommandBufferData* cb = nullptr;
    zvkCreateCommandBufferArgs create{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
    ASSERT_EQ(zvkCreateCommandBuffer(instance, &create, &cb), zvkSUCCESS);
    zvkBeginCommandBufferArgs begin{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
    ASSERT_EQ(zvkBeginCommandBuffer(cb, &begin), zvkSUCCESS);
    ASSERT_EQ(zvkCmdPushFunction(cb, Gate::hold, 0, &gate), zvkSUCCESS);
    ASSERT_EQ(zvkEndCommandBuffer(cb), zvkSUCCESS);
    zvkSubmitCommandBufferArgs submit{};
    submit.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
    ASSERT_EQ(zvkSubmitCommandBuffer(cb, &submit), zvkSUCCESS);
    buffers.push_back(cb);
  }
  EXPECT_EQ(gate.replays.load(), 0);
  instance->dx11.device()->unlock();
  ASSERT_EQ(zvkDestroyInstance(instance), zvkSUCCESS);
  EXPECT_EQ(gate.replays.load(), 4);
  // Their instance is gone: only their memory is left to free.
  for (zvkCommandBufferData* cb : buffers) zvk::freeObject(cb);
}

// Whether a thread of this process carries the submission thread's name.
bool submitThreadRuns() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "zvk submit") return true;
  }
  return false;
}

std::atomic<bool> gSlowReplayDone{false};

// Makes an instance, submits a replay that takes a while, and ends the process without destroying
// anything. What was registered for the exit before the instance was made reports, as the exit
// status, whether the submission thread still ran by then.
[[noreturn]] void endWithAnInstanceAlive() {
  std::atexit([] { std::_Exit(submitThreadRuns() ? 3 : gSlowReplayDone ? 0 : 4); });
  zvkCreateInstanceArgs args = zvk::testing::windowlessArgs();
  zvkInstanceData* instance = nullptr;
  if (zvkCreateInstance(&args, &instance) != zvkSUCCESS) std::_Exit(5);
  zvkCommandBufferData* cb = nullptr;
  zvkCreateCommandBufferArgs create{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
  zvkBeginCommandBufferArgs begin{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
  const auto slowReplay = [](uint32_t, void*) {
    std::this_thread::sleep_for(200ms);
    gSlowReplayDone = true;
  };
  if (zvkCreateCommandBuffer(instance, &create, &cb) != zvkSUCCESS || zvkBeginCommandBuffer(cb, &begin) != zvkSUCCESS ||
      zvkCmdPushFunction(cb, slowReplay, 0, nullptr) != zvkSUCCESS || zvkEndCommandBuffer(cb) != zvkSUCCESS)
    std::_Exit(6);
  zvkSubmitCommandBufferArgs submit{};
  submit.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
  if (zvkSubmitCommandBuffer(cb, &submit) != zvkSUCCESS) std::_Exit(7);
  std::exit(0);
}

// A process may end with an instance alive and a replay under way: the exit lets the replay finish
// and ends the submission thread before it reaches the libraries' own teardown (the GL driver's and
// the window system's), which the thread would otherwise race.
TEST(ZvkSubmitQueueInstance, AProcessEndingWithTheInstanceAliveEndsTheSubmissionThreadFirst) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(endWithAnInstanceAlive(), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
