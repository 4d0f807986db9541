// Effects replaced from the editor link: frames arriving on the data line change the named effect's
// data at the kit's next update, and the instances playing it go on with the new emitters.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "spark/sprite_particles/src/editor_link.h"
#include "spark/sprite_particles/tests/kit_test_doubles.h"

namespace sprite_particles {
namespace {

// A peer that connects once to the data line and sends `stream`, then stays connected without a
// further byte; the other lines never get a peer. Every wait ends when the line is interrupted.
class OneShotEditorPeer final : public CommunicatorListener {
public:
  explicit OneShotEditorPeer(std::vector<uint8_t> stream) : stream_(std::move(stream)) {}

  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  bool startThread(int32_t line, ThreadProcedure procedure) override {
    threads_[line] = std::thread([this, line, procedure] { procedure(this, line); });
    return true;
  }
  void joinThread(int32_t line) override {
    if (threads_[line].joinable()) threads_[line].join();
  }
  void sleep(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
  bool open(int32_t) override { return true; }
  void resetLine(int32_t line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_[line] = false;
  }
  bool accept(int32_t line) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (line == 0 && !accepted_) {
      accepted_ = true;
      return true;
    }
    wake_.wait(lock, [&] { return interrupted_[line]; });
    return false;
  }
  void closeClient(int32_t) override {}
  bool send(int32_t, const void*, uint32_t) override { return true; }
  bool receive(int32_t line, void* buffer, uint32_t length) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (line == 0 && offset_ + length <= stream_.size()) {
      std::memcpy(buffer, stream_.data() + offset_, length);
      offset_ += length;
      return true;
    }
    wake_.wait(lock, [&] { return interrupted_[line]; });
    return false;
  }
  bool isConnected(int32_t line) override { return line == 0; }
  void interruptLine(int32_t line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_[line] = true;
    wake_.notify_all();
  }

  std::atomic<int32_t> references{1};

private:
  std::vector<uint8_t> stream_;
  size_t offset_ = 0;
  bool accepted_ = false;
  bool interrupted_[kLineCount] = {};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread threads_[kLineCount];
};

std::vector<std::string> g_editorReplacementMessages;
void recordEditorReplacementMessage(const char* message) { g_editorReplacementMessages.emplace_back(message); }

TEST(KitEditorReplacement, DataLineFramesReplaceTheNamedEffectAtTheNextUpdate) {
  EmitterDescription wide = kit_test::straightEmitter(9, 1.0f);
  wide.drawLayer = 6;
  const std::vector<uint8_t> newEffect =
      writeEffectFile(kit_test::effectOf("live", {kit_test::straightEmitter(2, 1.0f), wide}));
  const std::vector<uint8_t> garbage(24, 0x5A);
  std::vector<uint8_t> stream = writeEditorFrame("live", garbage);
  for (const auto& frame : {writeEditorFrame("nobody", newEffect), writeEditorFrame("live", newEffect)}) {
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  OneShotEditorPeer peer(stream);  // outlives the kit
  kit_test::KitSetUp kit;
  kit.parameter.messageCallback = recordEditorReplacementMessage;
  ASSERT_TRUE(kit.start());
  const KitDataHandle data = kit_test::makeData(kit_test::effectOf("live", {kit_test::straightEmitter(2, 1.0f)}));
  const KitInstanceHandle instance = createInstance(data, nullptr);
  playInstance(instance, 1.0f, 0);
  kit_test::updateFrames(2.0f);
  ASSERT_EQ(kit_test::frameSprites().size(), 2u);

  g_editorReplacementMessages.clear();
  EditorLinkRecord record;
  record.listener = &peer;
  ASSERT_TRUE(startCommunicator(record));
  // The frames arrive on the line's own thread; each update takes what has arrived by then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kit_test::frameSprites(0, 1u << 6).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kit_test::updateFrames(2.0f);
  }
  EXPECT_EQ(kit_test::frameSprites(0, 1u << 6).size(), 9u);
  EXPECT_EQ(kit_test::frameSprites(0, 1u << 0).size(), 2u);  // the old particles play on
  EXPECT_TRUE(isInstancePlaying(instance));
  ASSERT_EQ(g_editorReplacementMessages.size(), 2u);
  EXPECT_NE(g_editorReplacementMessages[0].find("\"live\" was refused"), std::string::npos);
  EXPECT_NE(g_editorReplacementMessages[1].find("\"nobody\""), std::string::npos);
  EXPECT_EQ(peer.references, 2);
  finalize();  // stops the communicator too
  EXPECT_EQ(peer.references, 1);
}

}  // namespace
}  // namespace sprite_particles
