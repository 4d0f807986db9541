#pragma once

// The objects through which the kit calls back into its host: the light listener (colours the
// sprites are tinted with), a listener per data and per instance (sounds, look-ups of bind targets,
// collision queries), and the editor link's network side.

#include <cstdint>

namespace sprite_particles {

class LightListener {
public:
  virtual ~LightListener() = default;
  virtual int32_t release() = 0;
  virtual int32_t addReference() = 0;
  virtual void lightColor(float rgb[3]) = 0;
  virtual void ambientColor(float rgb[3]) = 0;
};

// A collision query the kit asks of the host: the segment from `start` to `end`, against the
// host's bodies of the groups in `mask`.
struct CollisionQuery {
  uint32_t emitterId = 0;
  int32_t mask = 0;
  float start[3] = {};
  float end[3] = {};
};
static_assert(sizeof(CollisionQuery) == 32);

// The host's answer, written when it has one (state kAnswered). The record stays where it is until
// the host's next update, so the kit may read it after the call returns.
struct CollisionResult {
  static constexpr uint16_t kAnswered = 2;
  uint16_t state = 0;
  uint16_t hit = 0;  // 1: the segment hit something at `position`
  float position[3] = {};
  float normal[3] = {};
};
static_assert(sizeof(CollisionResult) == 28);

// Listeners are reference counted (atomically: the kit may hold and drop them on its own threads).
class DataListener {
public:
  virtual ~DataListener() = default;
  virtual int32_t release() = 0;
  virtual int32_t addReference() = 0;
  virtual int32_t referenceCount() const = 0;
  virtual void* hostCallback1(void* first, void* second) = 0;
  virtual void* hostCallback2(void* first, void* second, void* third) = 0;
  // The kit data of another effect by name (0 when the host has none); the kit takes a reference
  // to the data it answers.
  virtual const uint64_t* findDataByName(const char* name) = 0;
};

class InstanceListener {
public:
  virtual ~InstanceListener() = default;
  virtual int32_t release() = 0;
  virtual int32_t addReference() = 0;
  virtual int32_t referenceCount() const = 0;
  // A sound cue of an emitter: its name, a value and the world position (three floats).
  virtual int32_t playSound(void* first, void* second, void* third, const char* soundName, int32_t value,
                            const float* position) = 0;
  virtual void* hostCallback4(void* first, void* second, void* third, void* fourth) = 0;
  virtual void instanceEvent(void* first, void* second, void* third) = 0;
  // The ids of the instance's two bind targets (the sender and the receiver).
  virtual uint32_t bindTargetA() = 0;
  virtual uint32_t bindTargetB() = 0;
  // An id with its kind bits.
  virtual uint32_t encodeTargetA(uint32_t id) = 0;
  virtual uint32_t encodeTargetB(uint32_t id) = 0;
  // The world matrix (16 floats, row-major, rows X, Y, Z, translation) of a joint of a bind target;
  // false when the host has none.
  virtual bool bindTargetMatrix(uint32_t id, const char* jointName, float matrix[16], uint8_t flags[3]) = 0;
  // Asks the host about a segment; the answer is written to *result (and *secondResult, when the
  // host has one) and the first result is also returned.
  virtual CollisionResult* collisionQuery(const CollisionQuery& query, CollisionResult** result,
                                          CollisionResult** secondResult) = 0;
  virtual void collisionNotice(void* argument) = 0;
};

// The editor link's network side: three TCP server lines the kit's communicator drives from one
// thread per line. Line 0 carries effect data, 1 shaders, 2 profiling.
class CommunicatorListener {
public:
  using ThreadProcedure = void (*)(CommunicatorListener* listener, int32_t line);
  static constexpr int32_t kLineCount = 3;

  virtual ~CommunicatorListener() = default;
  virtual int32_t release() = 0;
  virtual int32_t addReference() = 0;
  // Starts the line's thread running `procedure`; true once the thread runs.
  virtual bool startThread(int32_t line, ThreadProcedure procedure) = 0;
  virtual void joinThread(int32_t line) = 0;
  virtual void sleep(uint32_t milliseconds) = 0;
  virtual bool open(int32_t line) = 0;
  virtual void resetLine(int32_t line) = 0;
  virtual bool accept(int32_t line) = 0;
  virtual void closeClient(int32_t line) = 0;
  virtual bool send(int32_t line, const void* bytes, uint32_t length) = 0;
  virtual bool receive(int32_t line, void* buffer, uint32_t length) = 0;
  virtual bool isConnected(int32_t line) = 0;
  // Makes the line's thread give up a wait in open, accept or receive (answering false) and keeps
  // those refusing until the line is reset; the communicator calls it from its own thread before it
  // joins the line's thread.
  virtual void interruptLine(int32_t line) = 0;
};

// What the host hands the kit's communicator.
struct EditorLinkRecord {
  uint16_t version = 257;
  CommunicatorListener* listener = nullptr;
  uint64_t reserved[2] = {};
};

}  // namespace sprite_particles
