// The kit's communicator: one thread per editor-link line over the host's listener. The data line's
// thread reads frames and queues them for the kit's update; the shader and profiler lines are kept
// open and drained. The threads keep listening (and accepting again after a peer leaves) until
// stopCommunicator.

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "spark/sprite_particles/src/editor_link.h"
#include "sprite_particles/kit.h"

namespace sprite_particles {
namespace {

// How long a line's thread waits before it opens its line again after the open failed (a port in
// use), and the step in which it checks for a stop meanwhile.
constexpr uint32_t kReopenMilliseconds = 1000;
constexpr uint32_t kStopCheckMilliseconds = 50;

struct Communicator {
  std::mutex stateMutex;  // start and stop
  std::mutex queueMutex;
  std::vector<EditorReplacement> queue;
  CommunicatorListener* listener = nullptr;
  bool started[CommunicatorListener::kLineCount] = {};
  std::atomic<bool> stopping{false};
};

Communicator& communicator() {
  static Communicator instance;
  return instance;
}

// Sleeps through the listener in short steps; false once a stop is asked.
bool waitUnlessStopping(CommunicatorListener* listener, uint32_t milliseconds) {
  Communicator& c = communicator();
  for (uint32_t waited = 0; waited < milliseconds; waited += kStopCheckMilliseconds) {
    if (c.stopping.load(std::memory_order_acquire)) return false;
    listener->sleep(kStopCheckMilliseconds);
  }
  return !c.stopping.load(std::memory_order_acquire);
}

// Reads frames from the connected data line until the peer leaves, a frame is refused or a stop is
// asked. A receive that fails has closed the client already.
void serveDataLine(CommunicatorListener* listener, int32_t line) {
  Communicator& c = communicator();
  std::vector<uint8_t> buffer;
  while (!c.stopping.load(std::memory_order_acquire)) {
    const EditorFrame frame = readEditorFrame(buffer.data(), buffer.size());
    if (frame.state == EditorFrame::State::Complete) {
      EditorReplacement replacement{std::string(frame.name), std::vector<uint8_t>(frame.data.begin(), frame.data.end())};
      {
        std::lock_guard<std::mutex> lock(c.queueMutex);
        c.queue.push_back(std::move(replacement));
      }
      buffer.clear();
      continue;
    }
    if (frame.state == EditorFrame::State::Refused) {
      std::fprintf(stderr, "editor link: %s; the connection is closed\n", frame.error.c_str());
      listener->closeClient(line);
      return;
    }
    const size_t have = buffer.size();
    buffer.resize(frame.length);
    if (!listener->receive(line, buffer.data() + have, uint32_t(frame.length - have))) return;
  }
}

// What arrives on the shader and profiler lines is read and dropped.
void drainLine(CommunicatorListener* listener, int32_t line) {
  Communicator& c = communicator();
  uint8_t byte;
  while (!c.stopping.load(std::memory_order_acquire) && listener->receive(line, &byte, 1)) {
  }
}

void runLine(CommunicatorListener* listener, int32_t line) {
  Communicator& c = communicator();
  while (!c.stopping.load(std::memory_order_acquire)) {
    if (!listener->open(line)) {
      waitUnlessStopping(listener, kReopenMilliseconds);
      continue;
    }
    while (!c.stopping.load(std::memory_order_acquire) && listener->accept(line)) {
      if (line == 0) {
        serveDataLine(listener, line);
      } else {
        drainLine(listener, line);
      }
      listener->closeClient(line);
    }
    if (c.stopping.load(std::memory_order_acquire)) break;
    // The accept failed: start the line over.
    listener->resetLine(line);
    waitUnlessStopping(listener, kReopenMilliseconds);
  }
}

// Stops and joins the started lines, resets them, lets the listener go and drops what is queued.
// Called with the state mutex held.
void stopLines(Communicator& c) {
  c.stopping.store(true, std::memory_order_release);
  for (int32_t line = 0; line < CommunicatorListener::kLineCount; ++line)
    if (c.started[line]) c.listener->interruptLine(line);
  for (int32_t line = 0; line < CommunicatorListener::kLineCount; ++line) {
    if (!c.started[line]) continue;
    c.listener->joinThread(line);
    c.listener->resetLine(line);
    c.started[line] = false;
  }
  c.listener->release();
  c.listener = nullptr;
  {
    std::lock_guard<std::mutex> lock(c.queueMutex);
    c.queue.clear();
  }
  c.stopping.store(false, std::memory_order_release);
}

}  // namespace

std::vector<EditorReplacement> takeEditorReplacements() {
  Communicator& c = communicator();
  std::vector<EditorReplacement> taken;
  std::lock_guard<std::mutex> lock(c.queueMutex);
  taken.swap(c.queue);
  return taken;
}

bool startCommunicator(const EditorLinkRecord& record) {
  Communicator& c = communicator();
  std::lock_guard<std::mutex> lock(c.stateMutex);
  if (c.listener != nullptr || record.listener == nullptr) return false;
  c.listener = record.listener;
  c.listener->addReference();
  for (int32_t line = 0; line < CommunicatorListener::kLineCount; ++line) {
    c.started[line] = c.listener->startThread(line, runLine);
    if (!c.started[line]) {
      std::fprintf(stderr, "editor link: the thread of line %d did not start\n", line);
      stopLines(c);
      return false;
    }
  }
  return true;
}

void stopCommunicator() {
  Communicator& c = communicator();
  std::lock_guard<std::mutex> lock(c.stateMutex);
  if (c.listener != nullptr) stopLines(c);
}

}  // namespace sprite_particles
