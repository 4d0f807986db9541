#pragma once

// A box drawn through the deferred pass like a scene object: gathered into the pass's queues, culled,
// drawn into the shadow maps and the G-buffer (or forward, lit by the environment), with its own
// draw-parameter record. The box is tessellated on the GPU and rounded anywhere from a cube
// (roundness 0) to a sphere of diameter 1 (roundness 1). In sky mode the same class draws the
// environment cube on the inside of a box around the camera.
//
// The programs and the unit-box table are shared by every box on a device (`zuPrimitive::initialize`
// and `terminate`, counted per device); each box owns its 32-byte colour block, its parameter block
// and its pipelines, built against the pass's shared resource table. Render thread only.

#include <cstdint>

#include "zu/foundation/reference.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/pipeline.h"
#include "zu/sg/transformpiece.h"

class zuConstantBuffer;
class zuContext;
class zuDevice;
class zuShader;
class zuSimpleRenderingPass;
struct zuDrawContext;
struct zuDrawItem;
struct zuPBRSharedResources;

// What every box on a device shares: the box programs and the unit-box table.
class zuPrimitive {
public:
  struct Shared {
    zuShader* boxVS = nullptr;             // "Box"
    zuShader* skyVS = nullptr;             // "Box Sky"
    zuShader* boxHS = nullptr;             // "Box", with tessellation
    zuShader* boxDS = nullptr;             // "Box", with tessellation
    zuShader* singleShadowDS = nullptr;    // "Box Single Shadow", with geometry and tessellation stages
    zuShader* boxPS = nullptr;             // "Box"
    zuShader* forwardPS = nullptr;         // "Box Forward"
    zuShader* skyPS = nullptr;             // "Box Sky"
    zuShader* singleShadowPS = nullptr;    // "Box Single Shadow"
    zuConstantBuffer* vertexTable = nullptr;   // "primitive.box.vertices"
    bool tessellation = false;             // the device has the tessellation stages
    bool geometry = false;                 // ... and the geometry stage
  };

  // Loads the programs (the hull and domain ones only where the device has those stages) and makes
  // the table, the first time for the device; later calls count. True.
  static bool initialize(zuDevice* device);
  // One count less; the last releases the device's programs and table and logs "zuPrimitive::terminate".
  static void terminate(zuDevice* device);
  // The device's shared objects; null before `initialize`.
  static const Shared* shared(zuDevice* device);
};

// The box's parameter block: 128 bytes pushed to the hull and domain stages, then the draw index.
struct zuBoxParam {
  float boxParam0[4];   // 1 - min(roundness, 1), tessellation factor, 0, 0
  float boxParam1[4];
  float boxParam2[4];
  float boxParam3[4];
  float boxTransform[16];   // the transform, transposed
};
static_assert(sizeof(zuBoxParam) == 128);

// The box's colour block (pixel stage slot 5).
struct zuBoxPS {
  float boxColor[4];
  float boxPSParam[4];   // roughness, metallic, the draw index's bits, 0
};
static_assert(sizeof(zuBoxPS) == 32);

class zuPrimitiveBox : public zuPrimitive, public zuMemoryAllocatable<zuPrimitiveBox> {
public:
  enum Mode : uint32_t { kBox = 0, kSky = 1 };
  static constexpr uint32_t kShadowViews = 4;

  zuPrimitiveBox();
  ~zuPrimitiveBox();
  zuPrimitiveBox(const zuPrimitiveBox&) = delete;
  zuPrimitiveBox& operator=(const zuPrimitiveBox&) = delete;

  // The colour block, the mode and the pipelines for the table (mode 0 only on devices with geometry
  // and tessellation stages; a mode above 1 builds none). False without a device or before
  // `zuPrimitive::initialize` for it.
  bool initialize(zuDevice* device, const zuPBRSharedResources* context, uint32_t mode);
  // The colour block and every pipeline released.
  void terminate();

  // Registers the box with the pass (its stage callback as the draw function) / removes it.
  void gather(zuSimpleRenderingPass* pass);
  void remove(zuSimpleRenderingPass* pass);
  // Runs the callback at once with `context` (the pass's rebuild broadcast for the boxes of its list).
  void bindStageHolder(zuDrawContext* context);
  // The per-stage work: 21 rebuild, 0 gather and constants, 3-6 single shadows, 7 and 9 the main
  // draw, 10 the sky, 22 the draw-parameter record.
  static void stageCallback(zuDrawContext* context, const zuDrawItem* item);
  void stage(zuDrawContext* context);

  // The constants of the fields as they are (stage 0 runs it), the colour block written on `context`
  // when there is one.
  void updateConstants(zuContext* context);

  // Public fields, set by the callers.
  zu::sg::zuMatrix transform = zu::sg::zuMatrix::identity();
  float roundness = 0.0f;             // 0 cube, 1 sphere; above 1 acts as 1
  float tessellationFactor = 7.0f;
  float visibility = 1.0f;            // takes part only above 0
  bool forward = false;               // false: the G-buffer
  float cullRadius = 1000.0f;
  float roughness = 0.0f;
  float metallic = 0.0f;
  float color[4] = {1, 0, 0, 1};
  uint32_t layer = 0;                 // low 5 bits used

  uint32_t mode() const { return mode_; }
  const zuBoxParam& param() const { return param_; }
  uint32_t drawIndex() const { return drawIndex_; }
  const zuBoxPS& colorBlock() const { return colorBlock_; }
  zuPipeline* mainPipeline() const { return mainPipeline_.get(); }
  zuPipeline* skyPipeline() const { return skyPipeline_.get(); }
  zuPipeline* shadowPipeline(uint32_t view) const { return shadowPipelines_[view].get(); }
  zuConstantBuffer* colorBuffer() const { return colorBuffer_.get(); }

private:
  void buildPipelines_(const zuPBRSharedResources* context);
  void gather_(zuDrawContext* context, const zuDrawItem* item);
  void pushParam_(zuContext* context, zuPipeline* pipeline);
  void writeRecord_(zuDrawContext* context);

  uint32_t mode_ = 0;
  zuDevice* device_ = nullptr;
  zuGrab<zuConstantBuffer> colorBuffer_;
  zuDeviceObjectOwner<zuPipeline> mainPipeline_;
  zuDeviceObjectOwner<zuPipeline> skyPipeline_;
  zuDeviceObjectOwner<zuPipeline> shadowPipelines_[kShadowViews];
  zuBoxParam param_{};
  uint32_t drawIndex_ = 0;
  zuBoxPS colorBlock_{};
  // Set while the box is registered with a pass.
  zuSimpleRenderingPass* registeredWith_ = nullptr;
};
