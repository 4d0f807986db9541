#pragma once

// The rendering-pass interface and its base that keeps the drawables' registrations. A drawable (a
// mesh's material entry, a box) registers once with its draw function; the pass walks the list,
// newest first, whenever it needs the drawables (to gather them into its queues, or to let them
// rebind shared resources), and a drawable removes itself before it goes.

#include <cstdint>

#include "zu/foundation/memory.h"
#include "zu/foundation/pool.h"
#include "zu/gfx/renderqueue.h"

class zuDevice;
class zuJobGroup;

// One registration: the draw item (subject and draw function) and its links in the pass's list. The
// draw function is called with the registration itself as its item.
struct zuDrawRegistration : zuDrawItem {
  zuDrawRegistration* next = nullptr;
  zuDrawRegistration* previous = nullptr;
};

class zuRenderingPass {
public:
  virtual ~zuRenderingPass() = default;
  virtual bool terminate() = 0;
  // Registers the pair; a null subject or function is ignored.
  virtual void addDrawItem(void* subject, zuDrawCallback function) = 0;
  // Removes the newest registration of the subject; a null or unknown subject is ignored.
  virtual void removeDrawItem(void* subject) = 0;
  virtual void execute(zuDevice* device, zuJobGroup* jobs) = 0;
  virtual void resize(zuDevice* device, uint32_t surfaceWidth, uint32_t surfaceHeight, uint32_t width,
                      uint32_t height) = 0;
  virtual void setRenderSize(zuDevice* device, uint32_t width, uint32_t height) = 0;
};

// Keeps the registrations in a pool of 128 per chunk (the first chunk inside the pass), linked newest
// first from `activeList()`. Its own `execute` cannot render and asserts; derived passes replace it
// and give the sizing operations.
class zuSimpleRenderingPass : public zuRenderingPass {
public:
  static constexpr int kChunkSize = 128;

  zuSimpleRenderingPass() = default;
  // Asserts "!activeList_": every drawable must have removed itself.
  ~zuSimpleRenderingPass() override;
  zuSimpleRenderingPass(const zuSimpleRenderingPass&) = delete;
  zuSimpleRenderingPass& operator=(const zuSimpleRenderingPass&) = delete;

  // Asserts "!activeList_" and answers true.
  bool terminate() override;
  void addDrawItem(void* subject, zuDrawCallback function) override;
  void removeDrawItem(void* subject) override;
  void execute(zuDevice* device, zuJobGroup* jobs) override;

  // Calls every registration's draw function with the argument, newest first.
  void drawRegistrations(zuDrawContext* argument);

  zuDrawRegistration* activeList() const { return activeList_; }
  const zuPool<zuDrawRegistration, kChunkSize>& pool() const { return pool_; }

  uint32_t frameNumber() const { return frameNumber_; }
  uint32_t renderCounter() const { return renderCounter_; }
  bool newFrame() const { return newFrame_ != 0; }
  void setFrameNumber(uint32_t value) { frameNumber_ = value; }
  void setRenderCounter(uint32_t value) { renderCounter_ = value; }
  void setNewFrame(bool value) { newFrame_ = value ? 1 : 0; }

protected:
  zuPool<zuDrawRegistration, kChunkSize> pool_;
  zuDrawRegistration* activeList_ = nullptr;
  uint32_t frameNumber_ = 0;
  uint32_t renderCounter_ = 0;
  uint8_t newFrame_ = 0;
};
