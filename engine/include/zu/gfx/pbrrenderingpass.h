#pragma once

// The deferred physically based rendering pass: everything it owns and how it comes into being and
// goes away. The graphics manager constructs one, calls `initialize` with the settings record, hands
// it the scene common resource holder, and at shutdown calls `terminate` before deleting it.
//
// Set-up creates: the GPU profiler (shared: see below), the command contexts (two single primaries,
// groups of 8 secondary, 5 + 5 secondary, 8, 4 and 12 primary), 32 semaphores, the render-state set's
// objects, the toolkit resource holder, the four per-cascade shadow blocks, the two alpha buffers over
// double buffer 0, the temporary main buffer ("Tmp Main Buffer", with a clearing and a loading render
// pass and a framebuffer), the occlusion buffer, each render path's history resources, the table of
// 43 post-effect tasks (only the deferred resolver, slot 29, and the copy task, slot 7, initialised;
// the others on first use), and it clears the shared render targets. The shared resource table the
// drawables read is filled from those objects.
//
// Render paths: path 0 (id 0) is made by `initialize`; more are added, selected and removed by id.
// Each path's depth textures follow the device's resizes through a resize listener that the pass
// removes when the path goes and at `terminate`, so no listener outlives its pass.

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "zu/gfx/buffer.h"
#include "zu/gfx/capturerenderingpass.h"
#include "zu/gfx/colorpicker.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/frameconstants.h"
#include "zu/gfx/pbrrenderpath.h"
#include "zu/gfx/pbrsharedresources.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkittask.h"
#include "zu/gfw/passsetup.h"
#include "zu/zvk/zvk.h"

namespace tov {
struct UpdateEffectArg;
}

class zuContext;
class zuDevice;
class zuDoubleBuffer;
struct zuDrawContext;
class zuGpuProfiler;
class zuJobGroup;
class zuLightManager;
class zuModifierStack;
class zuPrimitiveBox;
class zuSceneCommonResourceHolder;
class zuToolkitResourceHolder;
class zuToolkitTask;
struct zuConstantBufferShadow;
struct zuShadowBox;

// The argument of `initialize` (the graphics manager's values: 2048, 32, 0.5, 1280, 720).
struct zuPBRRenderingPassInitInfo {
  zuDevice* device = nullptr;
  int32_t shadowMapSize = 0;   // shadow map width and height
  int32_t cubeMapSize = 0;     // edge of an environment-capture cube face
  float ssrScale = 0.0f;       // reflection resolution scale
  int32_t width = 0;           // render size
  int32_t height = 0;
};

// The texture-copy cache's key: the zvk texture's address and its creation serial, so a texture
// made where a destroyed one lived (or the same texture re-created by a resize) is another key.
struct zuPBRTextureCopyKey {
  uint64_t handle = 0;
  uint64_t serial = 0;
  bool operator==(const zuPBRTextureCopyKey&) const = default;
};
// The CRC-32 (seed 0) of the two values laid end to end.
struct zuPBRTextureCopyKeyHash {
  size_t operator()(const zuPBRTextureCopyKey& key) const;
};

// One entry of the texture-copy cache: a render target around an outside texture, with its last use
// (the low 32 bits of the engine tick count; ages are unsigned differences, so they hold across the
// wrap).
struct zuPBRTextureCopyEntry {
  uint32_t lastUse = 0;
  zuGrab<zuTexture> texture;   // refers to the outside texture, does not own it
  zuDeviceObjectOwner<zuRenderTargetGroup> group;
  zuDeviceObjectOwner<zuRenderPass> renderPass;
  zuDeviceObjectOwner<zuFramebuffer> framebuffer;
};

// The eleven counters of `getStatistics`.
struct zuPBRRenderingStatistics {
  uint32_t values[11] = {};
};

class zuPBRRenderingPass : public zuCaptureRenderingPass, public zu::gfw::zuIPBRPassSetup {
public:
  static constexpr int32_t kTaskCount = 43;
  static constexpr int32_t kQueueSetCount = 5;      // entries 0-4 of the queue table
  static constexpr int32_t kSingleQueueCount = 9;   // entries 5-13
  static constexpr uint32_t kQueueCapacity = 10000;
  static constexpr int32_t kSemaphoreCount = 32;
  static constexpr int32_t kCullingViewCount = 4;
  static constexpr int32_t kCascadeCount = 4;
  static constexpr uint32_t kSingleShadowBlockSize = 96;
  static constexpr uint32_t kPostEffectParamsSize = 3072;
  static constexpr uint32_t kOcclusionCount = 1024;
  static constexpr uint32_t kToneCurveResolution = 1024;
  static constexpr uint32_t kMaxReserve = 65536;
  // Task slots named by their users.
  enum TaskSlot : int32_t {
    kCopyTask = 7, kDenoiseTask = 8, kDofTask = 10, kFinalResultTask = 15, kFogTask = 16, kLightShaftTask = 25,
    kMotionBlurTask = 26, kDeferredResolverTask = 29, kShadowColorCorrectorTask = 30, kToneCurveTask = 38, kVolumetricFogTask = 41,
    kSRAATask = 32,
    kDownsampleSSRTask = 13, kSSRTask = 35,
    kGammaTask = 18, kToneMapTask = 39,
    kEnvMapTask = 14,
    kShadowResolverTask = 31, kShadowVarianceMomentTask = 42,
    // The ambient occlusion and the depth-aware blur of it and of the screen-space shadow.
    kSSAOTask = 33, kSSAOBlurTask = 34,
  };
  // The depth pyramid's, the reflections' and the occlusion culling's slots (the reflections' two
  // are in TaskSlot): the depth reprojection, the depth reduction, the Hi-Z builder (over holder
  // render target 9), the culling, the reflections' mip blur and the subsurface blur.
  enum DepthPyramidSlot : int32_t {
    kCalcCurrentDepthTask = 4, kDownsampleDepthTask = 12, kHiZBuilderTask = 22, kHiZOcclusionCullingTask = 23,
    kSSRBlurTask = 36, kSSSTask = 37,
  };
  // The stem of each slot's task, in slot order.
  static const char* const kTaskTypes[kTaskCount];

  // The smallest power of two not below min(size, 65536).
  static uint32_t reserveSize(uint32_t size);

  zuPBRRenderingPass();
  ~zuPBRRenderingPass() override;
  zuPBRRenderingPass(const zuPBRRenderingPass&) = delete;
  zuPBRRenderingPass& operator=(const zuPBRRenderingPass&) = delete;

  // ---- Life ---------------------------------------------------------------------------------------
  // Stores the device and the holder values, reads the surface size, makes render path 0 (id 0, both
  // flags set, the record's size) and runs the set-up; true.
  bool initialize(const zuPBRRenderingPassInitInfo& info);
  // Releases every GPU object and sub-object the set-up made; no path, task or toolkit holder is left.
  bool terminate() override;

  // ---- Rendering-pass interface -------------------------------------------------------------------
  // Renders the current path (the full frame, or the light-weight one in render mode 1).
  void execute(zuDevice* device, zuJobGroup* jobs) override;
  void resize(zuDevice* device, uint32_t surfaceWidth, uint32_t surfaceHeight, uint32_t width,
              uint32_t height) override;
  void setRenderSize(zuDevice* device, uint32_t width, uint32_t height) override;

  // ---- Camera and light values of the current path (the view index is accepted and not used) ----
  void setEye(const float eye[4], int32_t view) override;
  void setShadowSwitchA(uint8_t on) override;
  void setShadowSwitchB(uint8_t on) override;
  void setAim(const float aim[4], int32_t view) override;
  void setFieldOfView(float radians, int32_t view) override;
  void setUpVector(const float up[4], int32_t view) override;
  // The direction's x, y and z; the fourth value is 0, as for any direction.
  void setLightDirection(const float direction[4]) override;
  void setLightColor(const float color[4]) override;
  void setLightWord(int32_t word) override;
  void clearLights() override;
  void addPointLight(const float position[4], const float color[4], float priority, bool castsShadow,
                     float distanceLimit, uint32_t cullingMask) override;
  void setCullingMask(uint32_t mask, int32_t view) override;

  // ---- Render paths ----------------------------------------------------------------------------------
  int32_t addRenderPath(zuDevice* device, bool ssrEnabled, bool velocityEnabled);
  bool removeRenderPath(int32_t id);
  bool selectRenderPath(zuDevice* device, int32_t id);
  // The entry's path; null for an empty entry or an index outside the table.
  zuPBRRenderPath* renderPath(size_t index) const;
  size_t renderPathCount() const { return renderPaths_.size(); }
  int32_t currentRenderPath() const { return currentRenderPath_; }

  // ---- Output copies (on the device's back-buffer context) ------------------------------------------
  void copyToBackBuffer(zuDevice* device);
  void copyToBackBuffer(zuDevice* device, int32_t x, int32_t y, int32_t width, int32_t height);
  void copyToTexture(zuDevice* device, zvkTextureData* texture, bool flagA, bool flagB);
  void copyToTexture(zuDevice* device, zvkTextureData* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                     bool flagA, bool flagB);

  // ---- Image-based light ---------------------------------------------------------------------------------
  void setIBLTextures(zuTexture* radiance, zuTexture* irradiance);
  void clearLightTextures();

  // ---- Other operations ------------------------------------------------------------------------------
  void setSceneCommonResources(zuSceneCommonResourceHolder* holder);
  zuSceneCommonResourceHolder* sceneCommonResources() const { return sceneCommonResources_; }
  // The temporary main buffer's texture, else the device's back-buffer texture.
  zuTexture* getOutputTexture(zuDevice* device);
  zuRenderBuffer* getRenderTarget0();
  zuTexture* getDepthTexture();
  zuLightManager* getLightManager() const { return lightManager_.get(); }
  const float* getLightDirection() const;
  const float* getLightColor() const;
  const zu::sg::zuMatrix* getPreviousViewMatrix() const;
  void getStatistics(zuPBRRenderingStatistics* statistics) const;
  // The frame totals back to zero (the renderer's draw-status reset).
  void resetStatistics();
  // The host's effect values (the runtime's external effect update) to the effects kit.
  void updateEffect(const tov::UpdateEffectArg& arg);
  void getEffectStatistics(int32_t* a, int32_t* b, int32_t* c) const;
  uint32_t getToneCurveResolution() const { return kToneCurveResolution; }
  // The renderer's curve, getToneCurveResolution() RGBA float entries, into the tone-curve task (slot 38).
  void setToneCurve(zuDevice* device, const float* samples);
  void setDepthOfField(uint32_t quality, float focusPosition, float focusRange, float fadeWidth,
                       float cocSize) override;
  void setMotionBlurQuality(uint32_t quality);
  uint32_t motionBlurQuality() const { return motionBlurQuality_; }
  zuToolkitTask* getDenoiseTask();
  zuToolkitTask* getFogTask();
  zuToolkitTask* getLightShaftTask();
  zuToolkitTask* getShadowColorCorrectorTask();
  zuToolkitTask* getVolumetricFogTask();
  // The slot's task, initialised on first use; null outside the table or before set-up.
  zuToolkitTask* getTask(int32_t slot);
  // The slot's task as it is (no initialisation).
  zuToolkitTask* task(int32_t slot) const;

  // Light forwards to the light manager.
  void addAreaLight(const float transform[16], const float size[2], const float color[4], float priority,
                    bool castsShadow, float distanceLimit, uint32_t cullingMask);
  void addDecalLight(bool oneShot, const float transform[16], const float startSize[2], const float endSize[3],
                     const float uvOffsetScale[4], float thickness, zuTexture* const textures[4],
                     const uint32_t textureColors[4], float priority, uint32_t cullingMask, void* const* models,
                     uint32_t modelCount);
  void addGamePointLight(const float position[4], float radius, float innerRadius, const float color[4],
                         float priority, bool castsShadow, uint32_t cullingMask);
  void addProjectiveSpotLight(const float transform[16], float coneDegrees, const float color[4], zuTexture* texture,
                              float priority, bool castsShadow, float distanceLimit, uint32_t cullingMask);
  void addSpotLight(const float position[4], const float direction[4], float coneRadians, const float color[4],
                    float priority, bool castsShadow, float distanceLimit, uint32_t cullingMask);
  void addHemisphereLight(const float position[4], const float direction[4], const float color[4], float priority,
                          bool castsShadow, float distanceLimit, float radius, uint32_t cullingMask);
  void addIESLight(const float transform[16], const float color[4], zuTexture* profile, float priority,
                   bool castsShadow, float distanceLimit, uint32_t cullingMask);
  // The camera's point-light and IES shadow switches, which keep the casts-shadow flag of the forwards.
  void setLightShadowSwitches(bool pointLightShadows, bool iesShadows);

  // ---- Frame values: global shader values and the post-effect block ---------------------------------
  int64_t totalTicks() const { return totalTicks_; }
  int32_t frameTime() const { return frameTicks_; }
  int32_t renderCounter() const { return renderCounter_; }
  uint64_t effectUpdateCounter() const { return effectUpdateCounter_; }
  // The renderer's colour picking and the object-id view's value.
  void setColorPicking(bool on) { colorPicking_ = on; }
  void setIdViewValue(int32_t value) { idViewValue_ = value; }
  // The frame's shadow block, which the cascade set-up fills (zeros until it does).
  uint8_t* shadowBlock() { return shadowBlock_; }

  // ---- Read-back ---------------------------------------------------------------------------------------
  zuDevice* device() const { return device_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t surfaceWidth() const { return surfaceWidth_; }
  uint32_t surfaceHeight() const { return surfaceHeight_; }
  uint32_t reserveWidth() const { return reserveWidth_; }
  uint32_t reserveHeight() const { return reserveHeight_; }
  int32_t shadowMapSize() const { return shadowMapSize_; }
  uint32_t cubeFaceSize() const { return cubeFaceSize_; }
  float ssrScale() const { return ssrScale_; }
  zuToolkitResourceHolder* toolkitResources() const { return toolkitResources_.get(); }
  zuRenderStateSet& renderStates() { return renderStates_; }
  zuPBRSharedResources& sharedResources() { return sharedResources_; }
  zuGpuProfiler* gpuProfiler() const { return gpuProfiler_; }
  zuRenderQueueSet* queueSet(int32_t index) const;   // entries 0-4
  zuRenderQueue* queue(int32_t entry) const;         // entries 5-13
  zuCullingView& cullingView(int32_t index) { return cullingViews_[index]; }
  zuContext* contextA() const { return contextA_.get(); }
  zuContext* contextB() const { return contextB_.get(); }
  // The G-buffer jobs record on the 8 secondary contexts.
  zuContext* gbufferContext(int32_t index) const { return secondaryContexts8_[index].get(); }
  zuContext* mainContext(int32_t index) const { return mainContexts_[index].get(); }
  zvkSemaphoreData* semaphore(int32_t index) const { return semaphores_[index]; }
  zuTexture* tmpMainBuffer() const { return tmpMainBuffer_.get(); }
  zuFramebuffer* tmpMainFramebuffer() const { return tmpMainFramebuffer_.get(); }
  zuRenderPass* tmpMainLoadPass() const { return tmpMainLoadPass_.get(); }
  zuRenderPass* tmpMainClearPass() const { return tmpMainClearPass_.get(); }
  zuRenderTargetGroup* tmpMainGroup() const { return tmpMainGroup_.get(); }
  zuBuffer* occlusionBuffer() const { return occlusionBuffer_.get(); }
  // The occlusion culling's indirect arguments: replaces the occlusion buffer by one of at least
  // `elementCount` four-byte elements (in steps of kOcclusionCount) when it holds fewer, keeping its
  // mirror's size, and hands the culling task (slot 23) the new buffer. False when none could be made.
  bool growOcclusionBuffer(zuDevice* device, uint32_t elementCount);
  const std::vector<uint32_t>& occlusionMirror() const { return occlusionMirror_; }
  zuRenderBuffer* alphaBuffer(int32_t index) const { return alphaBuffers_ ? &alphaBuffers_[index] : nullptr; }
  zuConstantBuffer* singleShadowConstants(int32_t cascade) const { return singleShadowConstants_[cascade].get(); }
  bool ssrHistoryReset() const { return ssrHistoryReset_ != 0; }
  bool historyReset() const { return historyReset_ != 0; }
  void setSsrHistoryReset(bool on) { ssrHistoryReset_ = on ? 1 : 0; }
  void setHistoryReset(bool on) { historyReset_ = on ? 1 : 0; }
  uint8_t shadowSwitchA() const { return shadowSwitchA_; }
  uint8_t shadowSwitchB() const { return shadowSwitchB_; }
  float fieldOfView() const { return fieldOfView_; }
  uint32_t renderMode() const { return renderMode_; }
  void setRenderMode(uint32_t mode) { renderMode_ = mode; }
  uint32_t rendererWord() const { return rendererWord_; }
  void setRendererWord(uint32_t word) { rendererWord_ = word; }
  const uint8_t* postEffectParams() const { return postEffectParams_; }
  const float* ssaoSettings() const { return ssaoSettings_; }
  using TextureCopyCache =
      std::unordered_map<zuPBRTextureCopyKey, std::unique_ptr<zuPBRTextureCopyEntry>, zuPBRTextureCopyKeyHash>;
  const TextureCopyCache& textureCache() const { return textureCache_; }
  // An entry unused for more than this many ticks (ten seconds) goes at the next copy into a texture.
  static constexpr uint32_t kTextureCopyLifetime = 600000;

protected:
  // ---- Set-up steps ------------------------------------------------------------------------------------
  bool setup_(zuDevice* device, uint32_t width, uint32_t height);
  void createTasks_();
  void releaseTasks_();
  void createTmpMainBuffer_(zuDevice* device);
  void updateSharedResources_(zuDevice* device);
  void clearRenderTargets_(zuDevice* device);
  void acquireGpuProfiler_(zuDevice* device);
  void releaseGpuProfiler_();

  // ---- Render path resources ---------------------------------------------------------------------------
  void setupRenderPathResources_(zuDevice* device, size_t index);
  void resetRenderPathDefaults_(size_t index);
  void releaseRenderPathResources_(zuPBRRenderPath* path);
  // The resize listener's work for the path in entry `index`: grows its depth textures to the reserve
  // of the new size, never shrinking them; an empty entry is left alone.
  void growRenderPathDepth_(size_t index, uint32_t width, uint32_t height);
  void removeResizeListener_(zuPBRRenderPath* path);
  // The current path, or null when its entry is empty.
  zuPBRRenderPath* currentPath_() const;

  // ---- Capture hooks -------------------------------------------------------------------------------------
  zuTextureCopyTask* captureCopyTask_() override;
  void captureRenderSize_(uint32_t size[2]) const override;
  uint32_t captureCubeFaceSize_() const override { return cubeFaceSize_; }
  zuRenderBuffer* captureCubeFaceTarget_(int32_t face) override;
  zuTexture* captureOutputTexture_(zuDevice* device) override { return getOutputTexture(device); }

  // ---- The frame ---------------------------------------------------------------------------------------
  // The full sequence for the current path: queues gathered, sorted and drawn, the G-buffer lit, the
  // post-effect chain run, the image left in the temporary main buffer.
  void render(zuDevice* device, zuJobGroup* jobs);

  // ---- The frame's data buffers and hooks (frame sequence) -------------------------------------------
public:
  // The per-frame data buffers A-D (A the indirect arguments, B the draw records, C the object ids,
  // D the id colours) and their CPU arrays; they only grow.
  zuBuffer* frameDataBuffer(int32_t index) const { return frameData_[index].buffer.get(); }
  uint32_t frameDataElements(int32_t index) const { return frameData_[index].elements; }
  // The element count a need gives: need / element size rounded up, raised to a multiple of 1024.
  static uint32_t frameDataCapacity(uint32_t bytesNeeded, uint32_t elementSize);
  // The clock the histogram's missing-task line is timed by, in whole seconds (the wall clock unless a
  // test sets one; null restores it).
  void setHistogramClock(int64_t (*seconds)()) { histogramClock_ = seconds; }
  // Draws the BRDF table once per process; how many times a frame has drawn it.
  static uint32_t brdfTableDraws();
  // Makes every drawable rebind the shared resources: mode 1 always, mode 2 only when the light
  // manager's current cube maps differ from those the shared table names.
  void refreshSharedBindings_(int32_t mode);

protected:
  // The light-weight frame (render mode 1): the queues drawn straight into the temporary main buffer,
  // each item shading itself; no G-buffer, shadow maps, lighting passes or post effects.
  void renderSimple_(zuDevice* device, zuJobGroup* jobs);
  zuContext* takeMainContext_();
  void growFrameData_(zuDrawContext& drawContext);
  void uploadFrameData_(zuContext* frame);
  void renderDeferredWithoutEnv(zuContext* frame, zuDrawContext& drawContext);
  void renderEXLights(zuContext* frame);
  void renderOutput_(zuContext* frame, zuTexture* finalColor);
  void renderCapture_(zuContext* frame);
  void renderHistogram(zuContext* frame);
  void colorPick(zuContext* frame);
  void objIDPick(zuContext* frame);
  void emptyQueues_();

  struct FrameData {
    zuGrab<zuBuffer> buffer;
    uint32_t elements = 0;
    std::vector<uint32_t> words;   // A, C, D: one word an element; B: eight
  };
  FrameData frameData_[4];
  uint32_t currMainContextIndex_ = 0;
  int64_t (*histogramClock_)() = nullptr;
  int64_t histogramLogged_ = INT64_MIN;
  zuTexture* vfxSceneColor_ = nullptr;   // the scene-colour copy "vfx[pre dof]" made this frame
  // ---- end of the frame's block ------------------------------------------------------------------------

  // ---- What the full and the light-weight frame share -----------------------------------------------
  // The draw context's frame fields: device, frame number, recording context, size, view kind, render
  // mode, buffer B's reserved record, the holders, the state set, the shared table (its BRDF table set)
  // and the level-of-detail values; the queues are each frame's own.
  void beginFrameDrawContext_(zuDrawContext& drawContext, zuDevice* device, zuContext* frame);
  // The global values uploaded, then the frame's camera culling view from `view`, enabled by the
  // view-culling switch.
  void setupFrameView_(zuDrawContext& drawContext, const zuPBRPathView& view);
  // Every registration's draw function in draw mode 0, newest first; the calls counted.
  void gatherDrawItems_(zuDrawContext& drawContext);
  // The preparation queue in draw mode 22, emptied, and the constant data its items took flushed.
  void drawPreparationQueue_(zuDrawContext& drawContext, zuContext* frame);

  // ---- Rim lights (the frame adds them before the lights are uploaded) ---------------------------------
  // The enabled rim lights as spot lights on the ring in front of the camera whose world transform
  // (rows right, up, back, eye) is `inverseView`; none while the rim intensity is below 0.001.
  void addRimLights_(const zu::sg::zuMatrix& inverseView);

  // ---- Picking: the G-buffer's id target names a draw record, buffer C the record's object ---------
public:
  // The object id of a draw record (the texel of the G-buffer's id target): its entry in buffer C as
  // the last frame left it; 0 for record 0 (nothing drawn there) and for a record past the buffer.
  uint32_t objectIdOfRecord(uint32_t record) const;

protected:
  // ---- end of the picking block ------------------------------------------------------------------------

  // Global shader values: the camera of the current view, the 576-byte frame block uploaded on
  // `upload`, the draw context's matrices, the two depth tasks' hand-off.
  void setupGlobalShaderValues_(zuContext* upload, zuDrawContext& drawContext);
  // The effects kit's view of the current camera; advances the effect-update counter.
  void updateEffectFromView();

  // The 3072-byte post-effect block rebuilt and uploaded; `shadowConstants` is the 408-byte shadow
  // block the cascade set-up prepared.
  void setupPostEffectValues_(zuDrawContext& drawContext, zuDevice* device, const void* shadowConstants);
  // Screen-space reflection can run for the current path.
  bool isSSRAvailable_() const;
  // Motion blur (task 26): its switch is on and the current path keeps the previous depth and a
  // velocity map; the values step fills its records and the lighting step's filters run it.
  bool motionBlurRuns_() const;
  // The shadow block the frame uploads: unfrozen, this frame's block, which the pass keeps; frozen,
  // the one kept from the last unfrozen frame.
  const void* frameShadowBlock_(bool frozen);
  // Lighting, lens and finishing steps; each returns the colour it leaves current.
  zuTexture* renderLighting_(zuDrawContext& drawContext);
  zuTexture* renderLensEffects_(zuDrawContext& drawContext, zuTexture* current);
  zuTexture* finishImage_(zuDrawContext& drawContext, zuTexture* current);
  // The alpha-queue routine: the scene-colour copies the two flags ask for, then the queue drawn into
  // `target`; returns the target's colour.
  zuTexture* renderAlphaQueue_(zuTexture* current, bool copyRefraction, bool copyComposite,
                               zuDrawContext& drawContext, zuRenderQueue* queue, zuRenderBuffer* target);
  // The effects kit's draw of `phase` (0 or 1) into `target` over the scene colour and depth given.
  void drawEffects_(int32_t phase, zuRenderBuffer* target, zuTexture* sceneColor, zuTexture* depth);
  // The same draw pushed into the render pass open on the frame context (null textures: the defaults).
  void recordEffects_(int32_t phase, zuRenderPass* renderPass, zuTexture* sceneColor, zuTexture* depth);
  // While a recorded effects draw replays on this thread: the effects' fog for `distance` from the fog
  // as that draw was recorded (the next frame may be changing the live one meanwhile); true then.
  static bool replayingEffectsFog_(float distance, float out[4]);

  // Output copies: the cache entry of a live texture, made on first use (null when the texture can
  // be no colour target); the entries of textures destroyed since and of those unused for longer than
  // the lifetime dropped; task 7 drawn from the output into an open render pass.
  zuPBRTextureCopyEntry* textureCopyEntry_(zuDevice* device, zvkTextureData* texture, uint64_t serial);
  void evictTextureCopies_(uint32_t now);
  void drawOutputCopy_(zuDevice* device, zuContext* context, zuFramebuffer* target, int32_t mode, int32_t x, int32_t y,
                       int32_t width, int32_t height);

  // ---- Lighting, lens and finishing steps: their helpers and switches ------------------------------
  // `renderLighting_` with screen-space reflection available or not (it asks `isSSRAvailable_`).
  zuTexture* renderLighting_(zuDrawContext& drawContext, bool ssrAvailable);
  // The reflection step: the resolve's mips, the reflection task, the result index advanced.
  void renderSSReflection_(zuDrawContext& drawContext, zuPBRRenderPath* path);
  // The normal resolve into the first buffer of the post-effect ping-pong; its colour.
  zuTexture* renderDeferred_(zuDrawContext& drawContext, bool ssrAvailable, zuTexture* ssrResult);
  // The renderer's ez rendering mode is in force: set, no capture running, the final image shown.
  bool ezRenderingModeInForce_() const;
  // What a null texture input stands for: the holder's black texture.
  zuTexture* defaultTexture_() const { return blackTexture_.get(); }

public:
  // The switches of these steps (the renderer's camera set-up writes them before every frame).
  void setEzRenderingMode(bool on) override { ezRenderingMode_ = on; }
  void setDepthOfFieldEnabled(bool on) { dofEnabled_ = on; }
  void setGammaEnabled(bool on) { gammaEnabled_ = on; }
  void setSRAAEnabled(bool on) { sraaEnabled_ = on; }
  void setFogEnabled(bool on) { fogEnabled_ = on; }
  void setHSLFogEnabled(bool on) { hslFogEnabled_ = on; }
  void setSSAOColorBlendRatio(float ratio) { ssaoColorBlendRatio_ = ratio; }

protected:
  bool ezRenderingMode_ = false;
  bool dofEnabled_ = false;
  bool gammaEnabled_ = false;
  bool sraaEnabled_ = false;
  bool fogEnabled_ = false;
  bool hslFogEnabled_ = false;
  float ssaoColorBlendRatio_ = 0.0f;

  zuDevice* device_ = nullptr;

  // Command contexts (levels: 0 primary, 1 secondary).
  zuDeviceObjectOwner<zuContext> contextA_, contextB_;
  zuDeviceObjectOwner<zuContext> secondaryContexts8_[8];
  zuDeviceObjectOwner<zuContext> secondaryContexts5A_[5];
  zuDeviceObjectOwner<zuContext> secondaryContexts5B_[5];
  zuDeviceObjectOwner<zuContext> primaryContexts8_[8];
  zuDeviceObjectOwner<zuContext> primaryContexts4_[4];
  zuDeviceObjectOwner<zuContext> mainContexts_[12];
  zvkSemaphoreData* semaphores_[kSemaphoreCount] = {};

  // References taken from the toolkit holder at set-up.
  zuGrab<zuTexture> randomTexture_;     // texture 1
  zuGrab<zuTexture> randomTexture3D_;   // texture 2
  zuGrab<zuTexture> lensDirtTexture_;   // texture 8
  zuGrab<zuTexture> blackTexture_;      // texture 9
  zuGrab<zuTexture> whiteTexture_;      // texture 12
  zuGrab<zuTexture> depthTexture_;      // texture 0, the scene depth
  zuDoubleBuffer* doubleBuffers_[7] = {};
  zuGrab<zuConstantBuffer> everyFrameConstants_;   // constant buffer 0
  zuGrab<zuConstantBuffer> shadowConstants_;       // 1
  zuGrab<zuConstantBuffer> postEffectConstants_;   // 3
  zuGrab<zuConstantBuffer> dofConstants_;          // 5
  zuGrab<zuConstantBuffer> singleShadowConstants_[kCascadeCount];   // the pass's own, 96 bytes each

  // Alpha objects are drawn into the two colour textures of double buffer 0.
  std::unique_ptr<zuRenderBuffer[]> alphaBuffers_;

  // The render-queue table: entries 0-4 queue sets, 5-13 single queues.
  std::unique_ptr<zuRenderQueueSet> queueSets_[kQueueSetCount];
  std::unique_ptr<zuRenderQueue> queues_[kSingleQueueCount];

  zuRenderStateSet renderStates_;
  zuSceneCommonResourceHolder* sceneCommonResources_ = nullptr;   // not owned

  uint8_t postEffectParams_[kPostEffectParamsSize] = {};

  // ---- Boxes (gfx_pipeline_pbrrenderingpass-boxes.cpp) -------------------------------------------
  // Made at construction; set up with the shared table, the sky box registered for drawing: the sky
  // box `boxA_` (placed around the eye every frame), the second box `boxB_` and the list of four
  // forward boxes, which rebuild with every rebinding of the shared table.
public:
  static constexpr int32_t kForwardBoxCount = 4;
  zuPrimitiveBox* skyBox() const { return boxA_.get(); }
  zuPrimitiveBox* secondBox() const { return boxB_.get(); }
  zuPrimitiveBox* forwardBox(int32_t index) const;

protected:
  void createBoxes_();
  void setupBoxes_(zuDevice* device);
  void releaseBoxes_();
  // The sky box around the eye: scale 15 x near (1 below a near of 0.1), its constants again.
  void placeSkyBox_(zuDrawContext& drawContext);
  // The list's boxes rebuilt with the context of a rebinding.
  void rebindBoxes_(zuDrawContext& drawContext);
  std::unique_ptr<zuPrimitiveBox> boxA_;
  std::unique_ptr<zuPrimitiveBox> boxB_;
  std::vector<std::unique_ptr<zuPrimitiveBox>> boxes_;
  zuDevice* boxDevice_ = nullptr;   // the device the box programs were counted on
  // ---- end of the boxes' block --------------------------------------------------------------------

  // Sizes.
  uint32_t width_ = 0, height_ = 0;
  uint32_t surfaceWidth_ = 0, surfaceHeight_ = 0;
  uint32_t reserveWidth_ = 0, reserveHeight_ = 0;

  // Pass parameters (the renderer overwrites most of them before every frame).
  float fieldOfView_ = 0.7853982f;
  float zNear_ = 0.01f;
  float zFar_ = 1000.0f;
  int32_t frameTicks_ = 2000;
  int32_t viewKind_ = 0;
  float iblExposure_ = 0.5f;
  float iblReflectionIntensity_ = 1.0f;
  float iblAmbientIntensity_ = 1.0f;
  float displayGamma_ = 2.2f;
  float bloomBrightMax_ = 4000.0f;
  float sssWidth_ = 0.00125f;
  float sssBlurLimit_ = 0.01f;
  float motionBlurShutterAngle_ = 180.0f;
  int32_t motionBlurSampleCount_ = 15;
  float shadowBlurLimit_ = 0.01f;
  float shadowBlurWidth_ = 0.005f;
  float shadowBiasScale_ = 0.001f;
  uint8_t shadowsEnabled_ = 1;
  uint8_t singleShadowMap_ = 0;
  int32_t shadowFilterType_ = 0;
  float softShadowMipBase_ = 0.0f;
  float softShadowExponentScale_ = 10.0f;
  float momentParameter_ = 0.25f;
  float momentEpsilon_ = 1e-8f;
  uint8_t rimLightSwitches_[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  int32_t shadowMapSize_ = 512;
  uint32_t cubeFaceSize_ = 2048;
  float ssrScale_ = 0.5f;
  float ssaoSettings_[8] = {1.0f, 1.0f, 1.0f, 15.0f, 0.3f, 0.1f, 1.0f, 1.0f};
  uint8_t shadowSwitchA_ = 0, shadowSwitchB_ = 0;
  uint32_t motionBlurQuality_ = 0;
  bool pointLightShadows_ = false, iesShadows_ = false;
  uint8_t ssrHistoryReset_ = 0;
  uint8_t historyReset_ = 0;
  // The frame totals, accumulated across frames: items drawn and their second counters for the
  // G-buffer, alpha, forward and shadow draws, then the draw registrations called.
  static constexpr int kFrameStatisticCount = 9;
  uint32_t frameStatistics_[kFrameStatisticCount] = {};

  // Made at construction, initialised by the set-up, released and deleted by terminate.
  std::unique_ptr<zuModifierStack> modifierStack_;
  std::unique_ptr<zuLightManager> lightManager_;
  zuPBRSharedResources sharedResources_{};
  zuCullingView cullingViews_[kCullingViewCount];

  // The temporary main buffer.
  zuGrab<zuTexture> tmpMainBuffer_;
  zuDeviceObjectOwner<zuRenderTargetGroup> tmpMainGroup_;
  zuDeviceObjectOwner<zuRenderPass> tmpMainLoadPass_;    // keeps the contents (the first render pass)
  zuDeviceObjectOwner<zuRenderPass> tmpMainClearPass_;   // clears them (the second)
  zuDeviceObjectOwner<zuFramebuffer> tmpMainFramebuffer_;

  zuGrab<zuBuffer> occlusionBuffer_;
  std::vector<uint32_t> occlusionMirror_;
  // Objects the frame steps make; released by terminate.
  zuGrab<zuDeviceResource> frameObjects_[3];

  zuDeviceObjectOwner<zuToolkitTask> tasks_[kTaskCount];   // each goes to the releaser

  std::vector<std::unique_ptr<zuPBRRenderPath>> renderPaths_;
  int32_t currentRenderPath_ = 0;
  std::atomic<int32_t> renderPathIdCounter_{0};
  int32_t currentView_ = 0;

  TextureCopyCache textureCache_;

  zuGpuProfiler* gpuProfiler_ = nullptr;
  bool ownsProfilerShare_ = false;   // counted among the passes that share the profiler
  std::unique_ptr<zuToolkitResourceHolder> toolkitResources_;

  uint32_t renderMode_ = 0;
  uint32_t rendererWord_ = 0;

  // ---- The camera set-up (zuIPBRPassSetup) -------------------------------------------------------------
  // The renderer's camera set-up writes the pass through the interface: the camera, the main light
  // and the view values into the current render path's view 0 as the path setters do, the rest into
  // the members below or the pass's own; a task's values initialise its slot first.
public:
  bool frameSetUp() const override { return newFrame_; }
  void beginFrameSetUp() override;
  void setCameraChanged() override;
  void setFieldOfView(float vfov) override { setFieldOfView(vfov, 0); }
  void setClipDistances(float znear, float zfar) override;
  void setEye(const zuVector& eye) override;
  void setAim(const zuVector& aim) override;
  void setUpVector(const zuVector& up) override;
  void setCullingMask(uint32_t mask) override { setCullingMask(mask, 0); }
  // setLightDirection is the one of the path setters: both interfaces hand a direction in xyz.
  void setLightColor(const float color[3], float intensity) override;
  void setLightWord(uint32_t word) override { setLightWord(int32_t(word)); }
  void setRimLight(const float colorStrength[4], float ringRadius, float ringDistance, float lookAtOffset,
                   float ringAngle) override;
  void setRimLightSwitches(const bool switches[8]) override;
  void setImageBasedLighting(bool enabled, bool specular, float ambientIntensity, float reflectionIntensity) override;
  void setLightIntensityScales(float global, float directional, float point, float spot, float area, float ies,
                               float projectiveSpot) override;
  void setGamma(float gamma) override { displayGamma_ = gamma; }
  void setExposure(float exposure) override { iblExposure_ = exposure; }
  void setShadowFilterMode(int32_t mode) override { shadowFilterType_ = mode; }
  void setShadowBlurEnabled(bool enabled) override { shadowBlurEnabled_ = enabled; }
  void setShadows(bool enabled, bool singleCascade) override;
  void setShadowBlur(float limit, float width, float biasScale, const float softShadow[3]) override;
  void setSwitch(zu::gfw::zuPassSwitch which, bool on) override;
  void setPassFlag(int32_t index, bool on) override;
  void setViewCulling(bool on) override { viewCulling_ = on; }
  void setObjectIdPick(bool on) override { objectIdPick_ = on; }
  void setSkyEnabled(bool on) override { skyEnabled_ = on; }
  void setHistogram(bool show, float min, float max) override;
  void setRenderKind(uint32_t kind, uint32_t param0, uint32_t param1) override;
  void setPickerUV(float u, float v) override;
  void setSceneBounds(const float min[4], const float max[4]) override;
  void setShadowColorCorrect(float hue, float saturation, float brightness) override;
  void setDenoise(bool enabled, float limit) override;
  void setLightShaft(bool enabled, float start, const float endDensityIntensityDistance[4], float alpha,
                     float spare) override;
  void setFogLayer(int32_t layer, const zu::gfw::zuFogLayerValues& values) override;
  void setVolumetricFog(const zu::gfw::zuVolumetricFogValues& values) override;
  void getSSAOSettings(float out[zu::gfw::zuSSAOSettingsCount]) const override;
  void setSSAOSettings(const float values[zu::gfw::zuSSAOSettingsCount]) override;
  void setBloomValues(const float values[7]) override;
  void setLensFlareColors(const float colors[8][3]) override;
  void setBloomQuality(uint32_t quality) override { bloomQuality_ = quality; }
  void setGlareType(int32_t type) override;
  void setGlareScale(float scale) override;
  void setGlareBrightScale(float scale) override;
  void setBrightMax(float value) override { bloomBrightMax_ = value; }
  void setSSS(float blurLimit, float width) override;
  void setAOColorBlendRatio(float ratio) override { setSSAOColorBlendRatio(ratio); }
  void setFrameTime(int32_t time) override { frameTicks_ = time; }
  void setMotionBlur(uint32_t shutterAngle, uint32_t sampleCount, uint32_t quality, bool frontBlur) override;
  void setSRAA(float scale, float depthScale, bool enabled) override;
  void setLevelOfDetail(int32_t select, float offset, float shadowOffset) override;
  void setLensDirt(bool enabled, float scale, int32_t index) override;
  void setColorProfile(zuDevice* device, const uint32_t* lut, uint32_t count) override;
  zuStaticModifier* addModifier(int32_t type) override;

  // What the set-up left for the frame's steps.
  int32_t frameNumber() const { return frameNumber_; }
  float zNear() const { return zNear_; }
  float zFar() const { return zFar_; }
  bool switchOn(zu::gfw::zuPassSwitch which) const;
  bool passFlag(int32_t index) const { return index >= 0 && index < 7 && passFlags_[index]; }
  int32_t viewKind() const { return viewKind_; }
  const float* pickScales() const { return pickScales_; }
  const float* histogramRange() const { return histogramRange_; }
  bool histogramShown() const { return histogramShown_; }
  const float* rimLightColor() const { return rimLightColor_; }
  const uint8_t* rimLightSwitches() const { return rimLightSwitches_; }
  // The rim light's ring: radius, distance, look-at offset and angle in degrees.
  void getRimLightRing(float ring[4]) const {
    ring[0] = rimLightRingRadius_, ring[1] = rimLightRingDistance_, ring[2] = rimLightLookAtOffset_,
    ring[3] = rimLightRingAngle_;
  }
  int32_t lodSelect() const { return lodSelect_; }
  uint8_t shadowsOn() const { return shadowsEnabled_; }
  uint8_t singleShadowMapOn() const { return singleShadowMap_; }
  int32_t shadowFilterType() const { return shadowFilterType_; }
  float shadowBlurLimit() const { return shadowBlurLimit_; }
  float shadowBlurWidth() const { return shadowBlurWidth_; }
  float shadowBiasScale() const { return shadowBiasScale_; }
  float displayGamma() const { return displayGamma_; }
  float exposure() const { return iblExposure_; }
  uint32_t bloomQuality() const { return bloomQuality_; }
  bool skyOn() const { return skyEnabled_; }

protected:
  // Set by the first camera set-up of a frame, which also advances the frame number; cleared when the
  // frame's global shader values are uploaded. Each path keeps the frame number it was last rendered
  // in, so every path rendered in a frame advances its previous matrices once.
  bool newFrame_ = false;
  int32_t frameNumber_ = 0;
  bool iblEnabled_ = true, specularEnabled_ = true;
  float rimLightColor_[4] = {};   // r, g, b, intensity
  float rimLightRingRadius_ = 0.0f, rimLightRingDistance_ = 0.0f, rimLightLookAtOffset_ = 0.0f;
  float rimLightRingAngle_ = 0.0f;   // degrees
  bool shadowBlurEnabled_ = false;
  // The camera's switches but depth of field and SRAA, which the finishing steps keep.
  bool switches_[zu::gfw::zuPassSwitchCount] = {};
  bool passFlags_[7] = {};
  bool viewCulling_ = false, objectIdPick_ = false, skyEnabled_ = false;
  bool histogramShown_ = false;
  float histogramRange_[2] = {};
  // The two values of the renderer's settings the output step passes through unchanged.
  uint32_t renderKindParams_[2] = {};
  float pickScales_[2] = {};
  float bloomValues_[7] = {};   // bloom threshold and scale; lens-flare halo, offset, threshold, scale, intensity
  float lensFlareColors_[8][3] = {};
  uint32_t bloomQuality_ = 0;
  bool motionBlurFront_ = false;
  float sraaValues_[2] = {};    // scale, depth scale
  int32_t lodSelect_ = 0;       // the camera's mode less one
  float lodOffset_ = 0.0f, shadowLodOffset_ = 0.0f;
  bool lensDirtEnabled_ = false;
  float lensDirtScale_ = 0.0f;
  int32_t lensDirtIndex_ = 0;

  // Global shader values and the post-effect block.
  uint64_t effectUpdateCounter_ = 128;
  int64_t tickedFrame_ = -1;   // the frame whose ticks totalTicks_ holds
  int64_t totalTicks_ = 0;
  int32_t renderCounter_ = 0;
  bool colorPicking_ = false;
  int32_t idViewValue_ = 0;
  uint8_t shadowBlock_[kShadowBlockSize] = {};
  uint8_t keptShadowBlock_[kShadowBlockSize] = {};

  // ---- The bloom chain (the lens step's first part) ---------------------------------------------------
public:
  // The chain's task slots.
  enum BloomSlot : int32_t {
    kBloomBlurTask = 0, kBloomCompositeTask = 1, kBloomOverlayTask = 2, kBlur16Task = 3, kDetectBrightPixelsTask = 9,
    kDownsampleBloomTask = 11, kGlareTask = 19, kLensFlareTask = 24,
  };
  // The bloom blur's step on levels 4, 8, 16 and 32.
  static constexpr float kBloomBlurSteps[4] = {0.42f, 0.25f, 0.15f, 0.10f};

protected:
  // Extracts the bright parts of `source`'s colour, builds the smaller levels, blurs four of them,
  // adds the glare and, when it is on, the lens flare, and overlays the result (with the lens dirt
  // when that is on) onto `source`, which it returns; `work` is the other full-size buffer. With the
  // bloom off or a cube capture running it returns `source` at once.
  zuRenderBuffer* bloom(zuContext* context, zuDevice* device, zuRenderBuffer* source, zuRenderBuffer* work,
                        zuBuffer* drawParameters);

  // ---- The lens flare's size guard (gfx_pipeline_pbrrenderingpass-bloom.cpp) ------------------------
  // The lens flare runs (its steps in the bloom chain, its blur's records in the post-effect block)
  // when its switch is on and the render is at least 2 x 2: its blur works at half the render size,
  // which is nothing below that.
  bool lensFlareRuns_() const;
  // ---- end of the lens flare's size guard ------------------------------------------------------------

  // ---- Shadow cascades (gfx_pipeline_pbrrenderingpass-shadows.cpp) ------------------------------------
  // Up to four orthographic views of the current path's light fitted to slices of the camera frustum,
  // their culling views (cullingView 0-3), the shadow block, and each cascade's queue set drawn into its
  // layer of holder target 28.
public:
  // The cascades kept for the renderer's debug display: set by each unfrozen set-up while shadow switch
  // B is on (0 otherwise). Kept cascade `index` (untransposed view-projection); null, with the line
  // "<DEBUG_ASSERT> index < shadowSplitCount_", at or beyond the count.
  uint32_t shadowSplitCount() const { return shadowSplitCount_; }
  const float* shadowCascade(uint32_t index) const;
  // The renderer's cascade-debug switch (its pass flag 6): the resolve shows the cascade index in place
  // of the shadow.
  static constexpr int32_t kCascadeDebugFlag = 6;
  void setCascadeDebug(bool on) { cascadeDebug_ = on; }
  // The camera's own culling view of the frame (the cascades have theirs in cullingView 0-3).
  zuCullingView& frameCullingView() { return frameCullingView_; }

protected:
  // Shadows are made this frame: on, the ez rendering mode not in force, not the static-shadow view.
  bool shadowsProduced_() const;
  // The per-frame set-up: culling views and the draw context's cascade views, then (unless frozen)
  // the shadow block and the kept copy.
  void setupShadowCascades_(zuDrawContext& drawContext, zuConstantBufferShadow* block, bool freeze);
  // Each cascade's queue set drawn into its layer on `context`; frozen or without shadows the queue
  // sets are only emptied.
  void renderShadowMaps_(zuDevice* device, zuContext*& context, zuDrawContext drawContext, bool freeze,
                         const zuConstantBufferShadow& block);
  // The light view and position, `count` (1 or 4) cascade view-projections, count + 1 splits, the
  // slices' diagonals and each cascade's near and far distance along the light; (1, 1, 1, 1) and
  // (0, 0, 0, 1).
  void computeShadowMatrices_(uint32_t count, zu::sg::zuMatrix* lightView, zu::sg::zuMatrix* cascades, float* splits,
                              float* diagonals, float* nearDistances, float* farDistances, float lightPosition[4],
                              float ones[4], float origin[4]) const;
  // The camera frustum slice from nearDistance to farDistance transformed by `matrix`: its bounds in
  // `box`, its diagonal over x and y returned.
  float computeSliceBounds_(float nearDistance, float farDistance, const zu::sg::zuMatrix& matrix,
                            zuShadowBox* box) const;

  uint32_t shadowSplitCount_ = 0;
  float keptCascades_[kCascadeCount][16] = {};
  bool cascadeDebug_ = false;
  bool cascadeSkipped_[kCascadeCount] = {};   // this frame's cascades without room (nothing drawn)
  zuCullingView frameCullingView_;
  // ---- end of the shadow cascades' block ------------------------------------------------------------------

  // ---- The colour and object-id picker (task slot 6) ------------------------------------------------
public:
  enum PickerSlot : int32_t { kColorPickerTask = 6 };
  // What the picker read back last (the picked colour and object id), shared with its readers on any
  // thread; null before the pass is set up.
  std::shared_ptr<zuColorPicker::Result> pickResult() const;
  // ---- end of the picker's block ----------------------------------------------------------------------

  // ---- The histogram overlay (task slot 21) -----------------------------------------------------------
public:
  enum HistogramSlot : int32_t { kHistogramTask = 21 };
  // ---- end of the histogram's block -------------------------------------------------------------------

  // ---- The picture modifiers' slots (the modifier stack's kinds, each its own task here) -------------
public:
  enum ModifierSlot : int32_t {
    kColorCorrectorTask = 5, kFXAATask = 17, kGradeTask = 20, kNoiseTask = 27, kRadialBlurTask = 28,
    kVignetteTask = 40
  };
  // ---- end of the picture modifiers' block ------------------------------------------------------------
};
