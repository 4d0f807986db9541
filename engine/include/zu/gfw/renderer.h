#pragma once

// The renderer interface through which the runtime instance draws each frame, its settings block,
// its initialisation record and its one implementation, zuRenderer. The TOV_RODUVA build has no
// debug-shape queue: its interface lacks drawEffectLayer, flushDrawQueue3D, flushDrawQueue2D and
// getDebugDrawer, and its frame flushes the draw queue itself. Every source that includes this header
// names TOV_RODUVA, so it is compiled once per engine build.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "zu/foundation/array.h"
#include "zu/gfw/camerasetup.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfx/debugtext.h"
#include "zu/zvk/drawqueue.h"

namespace platform::window {
class Window;
}
namespace zvk {
class DrawQueue;
}
namespace zu::sg {
class zuNode;
}
namespace zu::amf {
class zuPostEffectPiece;
class zuFrameworkLightManager;
}
namespace zu::gfx::scene {
class zuModel;
class zuMoviePlayerManager;
}
struct zvkInstanceData;
struct zvkTextureData;
struct tovDrawStatus;
class zuPBRRenderingPass;
enum tov3DDrawMode : int32_t;

namespace zu::gfw {

class zuRenderer;
class zuGraphicsManager;
class zuCameraPiece;
class zuDebugDrawer;
struct zuDebugBox;
class zuDebugRenderer;
class zuDebugRenderingPass;
class zuIBLSelector;
class zuColorProfile;
class zuToolUIPrimitive;
class zuTestPrimitiveSet;

struct zuRendererSettings {
  float sceneBoundsMin[4] = {-1, -1, -1, 1};
  float sceneBoundsMax[4] = {1, 1, 1, 1};
  uint8_t enableTestPrimitives = 0;
  uint8_t showSceneBounds = 0;
  uint8_t enableRenderAABB = 0;
  uint8_t enableRenderGrid = 0;
  uint8_t showAxisGizmo = 0;
  uint8_t showCameraTarget = 0;
  uint8_t passFlag0 = 1, passFlag1 = 1, passFlag2 = 1;
  uint8_t viewCulling = 1;
  uint8_t enableEzRenderingMode = 0;
  uint8_t objIdPick = 0;
  uint8_t passFlag5 = 0;
  float pickerU = 0, pickerV = 0;
  uint8_t showHistogram = 0;
  float histogramMin = 0, histogramMax = 1;
  uint8_t passFlag6 = 0;
  uint8_t showJointAxes = 0;
  float jointAxisLength = 0.1f;
  uint8_t showLights = 0;
  float lightGizmoScale = 0.05f;
  uint8_t enableTestFloor = 0;
  float floorHeight = 0;
  float floorParam0 = 0, floorParam1 = 0;
  float floorColor[3] = {0.5f, 0.5f, 0.5f};
  uint8_t showTestObject = 0;
  float testObjectScale[3] = {1, 1, 1};
  float testObjectParam0 = 0, testObjectParam1 = 1, testObjectParam2 = 1;
  float testObjectColor[3] = {0.5f, 0.5f, 0.5f};
  float testObjectRotation[3] = {0, 0, 0};
  float gamma = 2.2f;
  zuArray<uint32_t, 4096> colorLut;
  uint8_t colorLutDirty = 0;
  uint32_t renderKind = 0;
  uint32_t renderKindParam0 = 0, renderKindParam1 = 0;
};

// What prepareFrame sets the rendering pass up for.
struct zuRenderFrameParams {
  int32_t time = 0;                  // the frame's delta, handed to the pass unchanged
  zuCameraPiece* camera = nullptr;   // null: no camera set-up this call
  uint8_t cameraChanged = 0;         // the camera differs from the previous frame's
  uint8_t collectLights = 0;         // the scene's lights go to the pass
};

struct zuRendererInitArgs {
  platform::window::Window* window = nullptr;
  uint8_t validationLayer = 0;
  uint8_t renderDoc = 0;
  uint8_t reserved = 0;
  int32_t clientWidth = 0, clientHeight = 0;
  int32_t renderWidth = 0, renderHeight = 0;
  int32_t param0 = 0, param1 = 0;
  float param2 = 0;
  uint8_t flag40 = 0;
  uint8_t vsync = 0;
  uint8_t withResourceManagers = 0;
  uint8_t withTestPrimitives = 0;
  uint8_t debug = 0;
};

class zuIRenderer {
public:
  virtual ~zuIRenderer() = default;
  virtual zuRenderer* implementation() = 0;
  virtual zvkInstanceData* getZvkInstance() = 0;
  // Non-zero: the renderer cannot draw, and the instance gives up.
  virtual int32_t initialize(const zuRendererInitArgs& args) = 0;
  virtual void enableRenderModule() = 0;
  virtual void terminate() = 0;
  virtual void prepareFrame(const zuRenderFrameParams& params) = 0;
  virtual void beginFrame() = 0;
  virtual void endFrame() = 0;
  virtual void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  virtual void printDebugText(int32_t row, const uint32_t* color, const char* text, bool centred) = 0;
  virtual void draw3D(zuCameraPiece* camera, zu::sg::zuNode* root, const void* extraBounds) = 0;
  virtual void setDrawQueueToScreen() = 0;
#ifndef TOV_RODUVA
  virtual void drawEffectLayer(uint32_t layer) = 0;
#endif
  virtual void drawDebug2D(bool draw) = 0;
#ifndef TOV_RODUVA
  virtual void flushDrawQueue3D() = 0;
  virtual void flushDrawQueue2D(int32_t elapsed) = 0;
#endif
  virtual uint32_t createView(uint8_t flag0, uint8_t flag1) = 0;
  virtual bool releaseView(uint32_t id) = 0;
  virtual uint32_t getCurrentView() = 0;
  virtual bool selectView(uint32_t index, const uint32_t size[2]) = 0;
  virtual void copyToBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void copyToBackBuffer() = 0;
  // A rectangle of the texture (x, y, width, height); a and b go to the pass unchanged.
  virtual void copyToTexture(zvkTextureData* texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t a,
                             int32_t b) = 0;
  virtual void copyToTexture(zvkTextureData* texture, uint8_t writeMask, int32_t flag) = 0;
  virtual void flip(bool hidden) = 0;
  virtual zuGraphicsManager* getGraphicsManager() = 0;
  virtual zuRendererSettings* getSettings() = 0;
  virtual zuStaticModifier* getToneCurveModifier() = 0;
  virtual zvk::DrawQueue* getDrawQueue() = 0;
#ifndef TOV_RODUVA
  virtual zuDebugDrawer* getDebugDrawer() = 0;
#endif
  virtual zuIBLSelector* getIBLList() = 0;
  virtual zuColorProfile* getColorProfiles() = 0;
  virtual zu::amf::zuFrameworkLightManager* getLightManager() = 0;
  virtual zuToolUIPrimitive* getToolUIRenderer() = 0;
  virtual bool saveScreenShot(const char* path) = 0;
  virtual void resize(uint32_t width, uint32_t height, int32_t a, uint64_t b) = 0;
  virtual void selectIBL(int32_t index) = 0;
  virtual tov3DDrawMode get3DDrawMode() = 0;
  virtual void set3DDrawMode(tov3DDrawMode mode) = 0;
  virtual void getDrawStatus(tovDrawStatus* status) = 0;
  virtual uint32_t getMemoryStatus(int32_t* a, int32_t* b, uint32_t* c) = 0;
  virtual void drawEffectPreGui() = 0;
  virtual void drawEffectPostGui() = 0;
  virtual void resetDrawStatus() = 0;
};

// The name of an effect layer's debug marker (0 to 5); null for a layer the build does not have (the
// game's build has only 2, "drawEffect2DBack", and 3, "drawEffect2DFront").
const char* zuEffectLayerName(uint32_t layer);

// The projection handed to the draw queue for a camera's 3-D overlays: the same scale on both axes
// (no aspect ratio), depth 0 at the near and 1 at the far plane.
zu::sg::zuMatrix zuDrawQueueProjection(float fov, float znear, float zfar);

// The renderer: owns the graphics manager (and through it the device and, once the render module is
// enabled, the rendering pass), the debug text in the built-in font and the draw queue the host
// draws its overlays with. Without a rendering pass every frame is the back buffer cleared, the
// host's 2-D drawing and the debug text over it. Made and used on the render thread only.
class zuRenderer final : public zuIRenderer, public zuMemoryAllocatable<zuRenderer> {
public:
  using zuMemoryAllocatable<zuRenderer>::operator new;
  using zuMemoryAllocatable<zuRenderer>::operator delete;

  // The calling thread becomes the render thread; nothing touches the GPU until initialize.
  zuRenderer();
  ~zuRenderer() override;
  zuRenderer(const zuRenderer&) = delete;
  zuRenderer& operator=(const zuRenderer&) = delete;

  zuRenderer* implementation() override { return this; }
  zvkInstanceData* getZvkInstance() override;
  // -1 when the graphics manager could not make its device (nothing can be drawn); else 0.
  int32_t initialize(const zuRendererInitArgs& args) override;
  void enableRenderModule() override;
  void terminate() override;
  void prepareFrame(const zuRenderFrameParams& params) override;
  void beginFrame() override;
  void endFrame() override;
  void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  void printDebugText(int32_t row, const uint32_t* color, const char* text, bool centred) override;
  void draw3D(zuCameraPiece* camera, zu::sg::zuNode* root, const void* extraBounds) override;
  void setDrawQueueToScreen() override;
#ifndef TOV_RODUVA
  void drawEffectLayer(uint32_t layer) override;
#endif
  void drawDebug2D(bool draw) override;
#ifndef TOV_RODUVA
  void flushDrawQueue3D() override;
  void flushDrawQueue2D(int32_t elapsed) override;
#endif
  uint32_t createView(uint8_t flag0, uint8_t flag1) override;
  bool releaseView(uint32_t id) override;
  uint32_t getCurrentView() override;
  bool selectView(uint32_t index, const uint32_t size[2]) override;
  void copyToBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void copyToBackBuffer() override;
  void copyToTexture(zvkTextureData* texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t a,
                     int32_t b) override;
  void copyToTexture(zvkTextureData* texture, uint8_t writeMask, int32_t flag) override;
  void flip(bool hidden) override;
  zuGraphicsManager* getGraphicsManager() override { return &gfxManager_; }
  zuRendererSettings* getSettings() override { return &settings_; }
  zuStaticModifier* getToneCurveModifier() override { return toneCurve_; }
  zvk::DrawQueue* getDrawQueue() override { return drawQueue_.get(); }
#ifndef TOV_RODUVA
  zuDebugDrawer* getDebugDrawer() override { return debugDrawer_.get(); }
#endif
  zuIBLSelector* getIBLList() override { return ibl_.get(); }
  zuColorProfile* getColorProfiles() override { return colorProfiles_.get(); }
  // The scene's lights, made with the render module; null before.
  zu::amf::zuFrameworkLightManager* getLightManager() override { return lightManager_.get(); }
  zuToolUIPrimitive* getToolUIRenderer() override { return toolUIRenderer_.get(); }
  // The tool UI's part identifiers (two 32-bit channels) over the pass's current output, as the last
  // debug draw left them; null before one.
  zuTexture* toolUIIdTarget();
  // The five test boxes (made with the render module when the renderer was initialised with them).
  zuTestPrimitiveSet* testPrimitives() const { return testPrimitives_.get(); }
  bool saveScreenShot(const char* path) override;
  void resize(uint32_t width, uint32_t height, int32_t a, uint64_t b) override;
  void selectIBL(int32_t index) override;
  tov3DDrawMode get3DDrawMode() override;
  void set3DDrawMode(tov3DDrawMode mode) override;
  void getDrawStatus(tovDrawStatus* status) override;
  uint32_t getMemoryStatus(int32_t* a, int32_t* b, uint32_t* c) override;
  void drawEffectPreGui() override;
  void drawEffectPostGui() override;
  void resetDrawStatus() override;

  // The request selectIBL left for the next camera set-up; -1 for none.
  int32_t requestedIBL() const { return requestedIBL_; }
  // The IBL entry whose textures the pass was last given; -1 before the first.
  int32_t currentIBL() const { return currentIBL_; }

  // The default camera preset becomes the first preset of "ws://presets/" (or none); run when the
  // render module is built.
  void selectDefaultPreset();
  // The host's settings load: the preset file at the path into the piece's camera parameters and
  // this renderer's settings; a file that was read becomes the default preset. False (with an
  // error line) when it could not be read.
  bool loadSettings(const char* path, zu::amf::zuPostEffectPiece* piece);
  uint32_t currentView() const { return currentView_; }
  // The debug shape renderer; null without a render module or a geometry stage.
  zuDebugRenderer* debugRenderer() const { return debugRenderer_.get(); }
  // The pass the shape renderer draws through (its drawers); null when the shape renderer is.
  zuDebugRenderingPass* debugRenderingPass() const { return debugRenderingPass_.get(); }
  // The movie-player manager, made with the resource managers; its players are the host-fed ones
  // once the render module is built. Null otherwise.
  zu::gfx::scene::zuMoviePlayerManager* moviePlayerManager() const { return movies_.get(); }

private:
  zuDevice* device() const { return gfxManager_.device(); }
  ::zuPBRRenderingPass* pass() const;
  // The camera set-up of prepareFrame.
  void setUpCamera_(::zuPBRRenderingPass* p, const zuRenderFrameParams& params);
  void switchIBL_(::zuPBRRenderingPass* p);
  void loadColorProfile_();
  void drawEffect(uint32_t layer);
  void createDebugFont();
  void releaseDebugFont();
  void layoutDebugText();
  void createDebugDrawers();
  void releaseDebugDrawers();
  void drawDebug3D(zuCameraPiece* camera, zu::sg::zuNode* root, const void* extraBounds);
  // The light gizmos of the pass's lists (before it draws) and its decal volumes (after).
  void drawLights_(zuCameraPiece* camera);
  void drawSceneBounds(zu::sg::zuNode* root, const void* extraBounds);
  // The boxes of the actors' meshes and the axes of their models' nodes, for every actor below root.
  void drawMeshBounds(zu::sg::zuNode* root);
  void drawNodeAxes(zu::sg::zuNode* root);
  void drawBoundsBox_(const zuDebugBox& box);
  void drawDecalLights_();
  // The targets the debug shapes draw into over an output texture: the output, the pass's render
  // target 0 and its depth buffer.
  struct DebugTarget {
    uint32_t width = 0, height = 0;   // the render size it draws over
    zuDeviceObjectOwner<zuRenderTargetGroup> group;
    zuDeviceObjectOwner<zuRenderPass> renderPass;
    zuDeviceObjectOwner<zuFramebuffer> framebuffer;
    zuGrab<zuTexture> toolUIIds;   // the tool UI's part identifiers (two 32-bit channels), the second attachment
  };
  DebugTarget* debugTargetFor(zuTexture* output);

  platform::window::Window* window_ = nullptr;
  uint8_t withResourceManagers_ = 0;
  uint8_t withTestPrimitives_ = 0;
  // Made before the graphics manager, so the pass's materials find it; stepped in prepareFrame.
  std::unique_ptr<zu::gfx::scene::zuMoviePlayerManager> movies_;
  std::vector<zu::gfx::scene::zuModel*> shownModels_;   // the drawn view's shown actors' models (storage kept)
  zuGraphicsManager gfxManager_;
  zuRendererSettings settings_;
  uint32_t currentView_ = 0;
  struct {
    std::unique_ptr<zuDebugText> renderer;
    std::unique_ptr<zuDebugFontDataAccessor> dataAccessor;
    zuDeviceObjectOwner<zuShader> vertexShader, geometryShader, pixelShader;
  } debugfont_;
  int32_t glyphSize_ = 16, columns_ = 0, rows_ = 0;
  zvk::UniqueDrawQueue drawQueue_;
#ifndef TOV_RODUVA
  std::unique_ptr<zuDebugDrawer> debugDrawer_;
#endif
  // Made with the render module when the device has a geometry stage.
  std::unique_ptr<zuDebugRenderingPass> debugRenderingPass_;
  std::unique_ptr<zuDebugRenderer> debugRenderer_;
  // The viewer's gizmos, drawn by the debug rendering pass into the output and the tool-UI identifier
  // target (the debug targets' second attachment, cleared to 0 every frame).
  std::unique_ptr<zuToolUIPrimitive> toolUIRenderer_;
  std::unique_ptr<zuTestPrimitiveSet> testPrimitives_;
  zuGrab<zuConstantBuffer> debugFrameConstants_;
  std::map<zuTexture*, DebugTarget> debugTargets_;
  int32_t requestedIBL_ = -1;
  int32_t currentIBL_ = -1;
  // The workspace's IBL sets and colour profiles, read when the render module is built.
  std::unique_ptr<zuIBLSelector> ibl_;
  std::unique_ptr<zuColorProfile> colorProfiles_;
  std::unique_ptr<zu::amf::zuFrameworkLightManager> lightManager_;
  // The pass's modifiers, taken from its modifier stack with the render module; not owned.
  zuCameraSetupModifiers modifiers_;
  zuStaticModifier* toneCurve_ = nullptr;
};

}  // namespace zu::gfw
