// The kit's editor link: the data line's framing, and the communicator's line threads over a
// scripted listener (what a peer sends on each connection is given as bytes).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "spark/sprite_particles/src/editor_link.h"
#include "sprite_particles/kit.h"

namespace {

using sprite_particles::EditorFrame;

std::vector<uint8_t> editorLinkTestBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Writes each word with its lowest byte first, as the frame's lengths are stored: 256 becomes 00
// 01 00 00. The tail follows without a terminator or padding.
std::vector<uint8_t> editorLinkTestWords(std::initializer_list<uint32_t> words, const std::string& tail = "") {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(w >> (8 * b)));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Feeds the reader each possible prefix of one frame, then two frames back to back. The frame is a
// 4-byte name length, 5 name bytes, a 4-byte data length and 8 data bytes, 21 in all.
TEST(EditorLinkFrame, AFrameIsCompleteOnceItsNameAndDataHaveArrived) {
  const std::vector<uint8_t> data = editorLinkTestBytes("VFXB....");
  std::vector<uint8_t> stream = sprite_particles::writeEditorFrame("smoke", data);
  ASSERT_EQ(stream.size(), 4u + 5u + 4u + 8u);
  // Every prefix asks for more, and for no more than the whole frame.
  const size_t expectedNeeds[] = {4, 4, 4, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 21, 21, 21, 21, 21, 21, 21, 21};
  for (size_t have = 0; have < stream.size(); ++have) {
    const EditorFrame frame = sprite_particles::readEditorFrame(stream.data(), have);
    EXPECT_EQ(frame.state, EditorFrame::State::NeedMore) << have;
    EXPECT_EQ(frame.length, expectedNeeds[have]) << have;
  }
  // A second frame behind the first is left alone.
  const std::vector<uint8_t> second = sprite_particles::writeEditorFrame("x", {});
  stream.insert(stream.end(), second.begin(), second.end());
  const EditorFrame frame = sprite_particles::readEditorFrame(stream.data(), stream.size());
  ASSERT_EQ(frame.state, EditorFrame::State::Complete);
  // The length of a complete frame is also the distance to the next one, which is why the second
  // read below starts at offset 21.
  EXPECT_EQ(frame.length, 21u);
  EXPECT_EQ(frame.name, "smoke");
  EXPECT_EQ(std::vector<uint8_t>(frame.data.begin(), frame.data.end()), data);
  const EditorFrame empty = sprite_particles::readEditorFrame(stream.data() + 21, stream.size() - 21);
  ASSERT_EQ(empty.state, EditorFrame::State::Complete);
  EXPECT_EQ(empty.name, "x");
  EXPECT_TRUE(empty.data.empty());
}

// expected is a part of the error text, not all of it, so the wording around it may change.
struct EditorLinkFrameRefusal {
  std::vector<uint8_t> bytes;
  const char* expected;
};

TEST(EditorLinkFrame, BadLengthsAreRefusedAsSoonAsTheirWordArrives) {
  // The first three cases hold nothing but the name length, which shows that the refusal does not
  // wait for the name. The strings are built with explicit lengths because a plain literal would
  // end at its first zero byte. The bytes 01 00 00 01 read as 0x01000001 = 16777217, one above the
  // limit.
  const std::vector<EditorLinkFrameRefusal> cases = {
      {editorLinkTestWords({0}), "a name of 0 bytes (1-255)"},
      {editorLinkTestWords({256}), "a name of 256 bytes (1-255)"},
      {editorLinkTestWords({0xFFFFFFFFu}), "a name of 4294967295 bytes"},
      {editorLinkTestWords({3}, std::string("a\0b", 3) + std::string("\x04\0\0\0", 4)), "the name of 3 bytes holds a zero byte"},
      {editorLinkTestWords({1}, std::string("a") + std::string("\x01\0\0\x01", 4)), "data of 16777217 bytes (at most 16777216)"},
      {editorLinkTestWords({1}, std::string("a") + std::string("\xFF\xFF\xFF\xFF", 4)), "data of 4294967295 bytes"},
  };
  for (const EditorLinkFrameRefusal& c : cases) {
    SCOPED_TRACE(c.expected);
    const EditorFrame frame = sprite_particles::readEditorFrame(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(frame.state, EditorFrame::State::Refused);
    EXPECT_NE(frame.error.find(c.expected), std::string::npos) << frame.error;
  }
  // The largest data length is taken: the frame waits for its bytes.
  const std::vector<uint8_t> largest = editorLinkTestWords({1}, std::string("a") + std::string("\0\0\0\x01", 4));
  const EditorFrame waiting = sprite_particles::readEditorFrame(largest.data(), largest.size());
  EXPECT_EQ(waiting.state, EditorFrame::State::NeedMore);
  // 4 + 1 + 4 = 9 bytes of lengths and name, plus 16 << 20 = 16777216 bytes of data.
  EXPECT_EQ(waiting.length, 9u + (16u << 20));
}

// A listener whose lines each serve a list of scripted connections: accept hands out the next
// one, receive reads its bytes and fails (as a closed peer) at their end. Without a connection left,
// accept waits until the line is interrupted.
class EditorLinkScriptedListener final : public sprite_particles::CommunicatorListener {
public:
  // Fill these before the communicator starts: from then on the line threads take from them under
  // the mutex, which a test's direct access would bypass.
  std::deque<std::vector<uint8_t>> connections[kLineCount];
  // Starts at 1 for the test's own reference. release only counts down, since the listeners here
  // live on the test's stack.
  std::atomic<int32_t> count{1};
  // Atomic because the line threads raise these counters while the test thread polls them.
  std::atomic<int> opens[kLineCount] = {};
  std::atomic<int> closes[kLineCount] = {};
  std::atomic<int> resets[kLineCount] = {};
  std::atomic<bool> refuseOpen{false};
  bool refuseThreadOfLine2 = false;

  int32_t release() override { return --count; }
  int32_t addReference() override { return ++count; }
  bool startThread(int32_t line, ThreadProcedure procedure) override {
    if (line == 2 && refuseThreadOfLine2) return false;
    // The previous thread of the line must have been joined by now, as assigning over a running
    // std::thread ends the program. Destroying the listener with an unjoined thread does the same.
    threads_[line] = std::thread([this, line, procedure] { procedure(this, line); });
    return true;
  }
  void joinThread(int32_t line) override {
    // The check lets a line be joined even if its thread never started or has already been joined.
    if (threads_[line].joinable()) threads_[line].join();
  }
  void sleep(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
  bool open(int32_t line) override {
    // Counted before the outcome is known, so refused attempts are included and retries can be
    // observed.
    ++opens[line];
    return !refuseOpen && !interrupted(line);
  }
  void resetLine(int32_t line) override {
    ++resets[line];
    std::lock_guard<std::mutex> lock(mutex_);
    // Clears the interrupt so that the listener can be started again. This belongs after the join:
    // a thread still waiting in accept checks the flag again on waking and would go back to
    // waiting if it were already cleared.
    interrupted_[line] = false;
  }
  bool accept(int32_t line) override {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return interrupted_[line] || !connections[line].empty(); });
    // The interrupt wins over connections still queued, so stopping does not first serve the rest
    // of the script.
    if (interrupted_[line]) return false;
    current_[line] = std::move(connections[line].front());
    connections[line].pop_front();
    position_[line] = 0;
    connected_[line] = true;
    return true;
  }
  void closeClient(int32_t line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts a connection once, even if receive has already closed it at the end of its bytes and
    // the communicator closes it again.
    if (connected_[line]) ++closes[line];
    connected_[line] = false;
  }
  bool send(int32_t, const void*, uint32_t) override { return true; }
  bool receive(int32_t line, void* buffer, uint32_t length) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::vector<uint8_t>& bytes = current_[line];
    // All or nothing: if fewer than length bytes remain, none are delivered and the connection
    // closes, as with a peer that hangs up mid-frame. position_ never passes the size, so the
    // subtraction cannot wrap.
    if (interrupted_[line] || !connected_[line] || bytes.size() - position_[line] < length) {
      // closeClient takes the same mutex, which is not recursive, so calling it with the lock held
      // would deadlock.
      lock.unlock();
      closeClient(line);
      return false;
    }
    std::copy_n(bytes.begin() + position_[line], length, static_cast<uint8_t*>(buffer));
    position_[line] += length;
    return true;
  }
  bool isConnected(int32_t line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_[line];
  }
  void interruptLine(int32_t line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_[line] = true;
    // The lines share one condition variable, so all waiters are woken; waking just one could pick
    // another line's thread and leave this one asleep.
    wake_.notify_all();
  }
  // Waits until every scripted connection has been served and closed.
  bool servedAll(int expectedCloses[kLineCount]) {
    // Gives up after 500 waits of 10 ms, about 5 seconds, so a stuck line fails the test instead
    // of hanging it. The array must have an entry for each line.
    for (int tries = 0; tries < 500; ++tries) {
      bool done = true;
      for (int line = 0; line < kLineCount; ++line) done = done && closes[line] >= expectedCloses[line];
      if (done) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

private:
  bool interrupted(int32_t line) {
    std::lock_guard<std::mutex> lock(mutex_);
    return interrupted_[line];
  }
  std::thread threads_[kLineCount];
  // Guards the per-line state below and the connections queue. It is shared by all lines, so
  // accept gives it up while it waits.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_[kLineCount] = {};
  bool connected_[kLineCount] = {};
  std::vector<uint8_t> current_[kLineCount];
  size_t position_[kLineCount] = {};
};

std::vector<uint8_t> editorLinkTestJoin(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(EditorLinkCommunicator, DataFramesAreQueuedInOrderAndABadFrameClosesTheConnection) {
  EditorLinkScriptedListener listener;
  const std::vector<uint8_t> smoke = editorLinkTestBytes("smoke bytes");
  const std::vector<uint8_t> spark = editorLinkTestBytes("spark");
  // Connection 1: two frames, the second cut short by the peer. Connection 2: a frame, then one
  // that announces 16 MiB + 1 (refused: the frame behind it is never read). Connection 3: a frame.
  std::vector<uint8_t> cut = sprite_particles::writeEditorFrame("cut", spark);
  // Takes away the last data byte: the frame is 4 + 3 + 4 + 5 = 16 bytes and 15 arrive, so it
  // never completes and "cut" must not be among the replacements.
  cut.pop_back();
  listener.connections[0] = {
      editorLinkTestJoin({sprite_particles::writeEditorFrame("smoke", smoke), cut}),
      editorLinkTestJoin({sprite_particles::writeEditorFrame("spark", spark),
                          editorLinkTestWords({4, 0x01000001u}), editorLinkTestBytes("huge"),
                          sprite_particles::writeEditorFrame("after", spark)}),
      sprite_particles::writeEditorFrame("smoke", spark),
  };
  listener.connections[1] = {editorLinkTestBytes("shader text the kit drops")};
  // The second connection has no bytes at all, so its first receive of one or more bytes fails and
  // closes it.
  listener.connections[2] = {editorLinkTestBytes("p"), {}};
  sprite_particles::EditorLinkRecord record;
  record.listener = &listener;
  ASSERT_TRUE(sprite_particles::startCommunicator(record));
  // One reference is the test's and the other is held by the running communicator.
  EXPECT_EQ(listener.count, 2);
  EXPECT_FALSE(sprite_particles::startCommunicator(record));  // it runs already

  int expectedCloses[3] = {3, 1, 2};
  ASSERT_TRUE(listener.servedAll(expectedCloses));
  const std::vector<sprite_particles::EditorReplacement> taken = sprite_particles::takeEditorReplacements();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].name, "smoke");
  EXPECT_EQ(taken[0].bytes, smoke);
  EXPECT_EQ(taken[1].name, "spark");
  EXPECT_EQ(taken[1].bytes, spark);
  // The name "smoke" is queued a second time instead of replacing the first entry, so whoever
  // applies the list in order ends with the newer bytes.
  EXPECT_EQ(taken[2].name, "smoke");
  EXPECT_EQ(taken[2].bytes, spark);
  // Taking empties the queue, so each replacement is handed over once.
  EXPECT_TRUE(sprite_particles::takeEditorReplacements().empty());

  // Stopping ends the threads waiting in accept, resets the lines and lets the listener go.
  sprite_particles::stopCommunicator();
  EXPECT_EQ(listener.count, 1);
  for (int line = 0; line < 3; ++line) {
    EXPECT_EQ(listener.opens[line], 1) << line;
    EXPECT_EQ(listener.resets[line], 1) << line;
  }
  sprite_particles::stopCommunicator();  // nothing runs: nothing happens
  EXPECT_EQ(listener.count, 1);
}

// open keeps failing here, so no line ever reaches accept. The stop must therefore also end a
// thread that is between two attempts.
TEST(EditorLinkCommunicator, ALineThatCannotOpenTriesAgainUntilStopped) {
  EditorLinkScriptedListener listener;
  listener.refuseOpen = true;
  sprite_particles::EditorLinkRecord record;
  record.listener = &listener;
  ASSERT_TRUE(sprite_particles::startCommunicator(record));
  // Waits at most about 3 seconds, and leaves as soon as the second attempt is seen.
  for (int tries = 0; tries < 300 && listener.opens[0] < 2; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(listener.opens[0], 2);
  sprite_particles::stopCommunicator();
  EXPECT_EQ(listener.count, 1);
}

TEST(EditorLinkCommunicator, AStartWithoutAListenerOrAThreadIsRefused) {
  sprite_particles::EditorLinkRecord record;
  EXPECT_FALSE(sprite_particles::startCommunicator(record));

  EditorLinkScriptedListener listener;
  listener.refuseThreadOfLine2 = true;
  record.listener = &listener;
  EXPECT_FALSE(sprite_particles::startCommunicator(record));
  // The lines that started are stopped and reset again, and the listener's reference is dropped.
  EXPECT_EQ(listener.count, 1);
  EXPECT_EQ(listener.resets[0], 1);
  EXPECT_EQ(listener.resets[1], 1);
  EXPECT_EQ(listener.resets[2], 0);
  // A later start works.
  listener.refuseThreadOfLine2 = false;
  // Reuses the same listener, which works only if the failed start joined its threads and cleared
  // the interrupts of the lines it had stopped.
  EXPECT_TRUE(sprite_particles::startCommunicator(record));
  sprite_particles::stopCommunicator();
  EXPECT_EQ(listener.count, 1);
}

}  // namespace
