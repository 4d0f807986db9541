#pragma once

// The colour and object-id picker (task slot 6): draws nothing. Each frame that picks, it records a
// copy of one texel at the pick position into a 1 x 1 staging texture: from the frame's final image
// for a colour pick (mode 0), from the G-buffer's id target for an object-id pick (mode 1). The
// texel is read back on the render thread one frame later, when the picker records again in a later
// frame (that frame's submission is complete by then: the read waits for it), and the result is
// stored in the picker's result under its mutex. Any thread may read the result; no reader touches
// the pass, the picker or the device.
//
// The id target holds a draw record's number; the record names its object through the frame's id
// table. The table the copy belongs to is taken when the copy is recorded, so the texel read a frame
// later is mapped through its own frame's table, not the next frame's.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/toolkittask.h"
#include "zu/zvk/zvk.h"

class zuColorPicker final : public zuToolkitTask, public zuColorPickerInputs {
public:
  // What the picker read back last; shared with whoever reads it, so it outlives the picker.
  struct Result {
    std::mutex mutex;
    std::array<float, 4> color{};   // the picked colour; (0, 0, 0, 0) for a position outside the source
    uint32_t objectId = 0;          // the picked object; 0 for nothing drawn and outside the target
    uint32_t readBacks = 0;         // how many texels were read back
  };

  zuColorPicker();
  ~zuColorPicker() override;

  // Nothing to make: true.
  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Records the pick of the current mode on `context` (`destination` is not used), after reading back
  // the previous pick of that mode when it was recorded in an earlier frame.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  // Destroys the staging textures; the result stays with its readers.
  void terminate() override;

  // The pick position of pair 0 (colour) or 1 (object id), in pixels.
  void setPickSize(int32_t pair, int32_t x, int32_t y) override;
  // The pixel under (u, v) of a width x height image: u and v clamped to [0, 1) first, NaN counting as
  // 0, so the texel always lies inside (for a non-empty image).
  static std::array<uint32_t, 2> pickPosition(float u, float v, uint32_t width, uint32_t height);

  uint32_t getPickedObjectId() const;
  std::array<float, 4> getPickedColor() const;
  const std::shared_ptr<Result>& result() const { return result_; }

  // Set by the pass before each render.
  int32_t mode = 0;                          // 0 colour, 1 object id
  uint32_t colorPickPosition[2] = {};
  uint32_t objectIdPickPosition[2] = {};
  zuTexture* finalResult_ = nullptr;         // borrowed: the colour pick's source
  zuTexture* idChannel_ = nullptr;           // borrowed: the object-id pick's source (the id target)
  const uint32_t* idData_ = nullptr;         // borrowed: the object ids by draw record
  uint32_t idCount = 0;                      // entries of idData_
  int64_t frame = 0;                         // the frame being recorded

  bool colorResultPending() const { return pending_[0].pending; }
  bool objectIdResultPending() const { return pending_[1].pending; }

private:
  // One mode's staging texture and the copy waiting in it.
  struct Pending {
    zvkTextureData* texture = nullptr;
    zvkFormat format = zvkFormat::UNDEFINED;
    bool pending = false;
    int64_t frame = 0;                 // the frame that recorded the copy
    std::vector<uint32_t> ids;         // object id mode: the frame's id table when the copy was recorded
  };
  void readBack_(int32_t pickMode);
  void record_(zuDevice* device, zuContext* context, int32_t pickMode, zuTexture* source, const uint32_t position[2]);

  std::shared_ptr<Result> result_;
  Pending pending_[2];
};
