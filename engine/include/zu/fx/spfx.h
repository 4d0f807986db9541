#pragma once

// The effects kit's host: the engine's one face of the particle-effects kit. The runtime instance
// starts it once (Initialize, from enableEffectModule) and takes it down at teardown (shutdown); the
// renderer feeds it the camera and light values of each frame, asks whether a render phase has
// anything to draw, and brackets and draws a phase inside a recorded command buffer (the draw runs
// when the command buffer replays, through a pushed function); the renderer's statistics and the
// debug server's "vfx:dump" read what the kit counted. The effect instances are zu/fx/fxinstance.h.
//
// The game's build (TOV_RODUVA) hosts no kit: every operation here does nothing there, the queries
// answer false and the counts 0.

#include <cstdint>
#include <functional>

struct zvkCommandBufferData;
struct zvkInstanceData;
struct zvkRenderPassData;
class zuJsonRpcServer;
class zuPackWriter;
class zuTexture;

namespace zu::fx::spfx {

// Render phases 0-5 and the kit group and draw layers each draws: 0 and 1 the scene's effects before
// and after the depth of field, 2 and 3 the screen's (before and after the host's 2-D), 4 and 5 the
// effect draw layers 1 and 2.
struct RenderPhase {
  int32_t group;
  uint16_t layerMask;
};
inline constexpr int32_t kRenderPhaseCount = 6;
inline constexpr RenderPhase kRenderPhases[kRenderPhaseCount] = {{0, 0x00FF}, {0, 0x0F00}, {1, 0x3000},
                                                                  {1, 0xC000}, {2, 0x0001}, {2, 0x0002}};

struct InitializeArgs {
  zvkInstanceData* instance = nullptr;  // the graphics instance the kit draws for
  int32_t editorPort = 0;               // the editor link's base port; 0: no link
  const void* shaderLibrary = nullptr;  // the bytes of "ws://data/vfx/shader.vlk.vfxsb" (not used)
  uint32_t shaderLibrarySize = 0;
};

// Sets the kit up for the graphics instance; false when the kit refuses (effects then stay off).
bool Initialize(const InitializeArgs& args);
bool isInitialized();
// Lets every listed instance go, then finalises.
void shutdown();
void Finalize();

// The fog of the scene for the kit: writes the fog colour (r, g, b) and, fourth, the fog amount at
// `centre` for the distance between the two points (three floats each); the matrix is not used. The
// owner is whoever installed it: clearFogQuery removes the query only when that owner installed it.
using FogQuery = std::function<void(float output[4], const float centre[3], const float second[3],
                                    const float matrix[16])>;
void setFogQuery(FogQuery query, const void* owner);
void clearFogQuery(const void* owner);
// What the kit's sound cues call: a cue name, a value and the world position (three floats).
using PlaySoundProc = void (*)(const char* name, int32_t value, const float* position);
void setPlaySoundProc(PlaySoundProc procedure);

void setViewMatrix(const float matrix[16]);
void setProjectionMatrix(const float matrix[16]);
void setScreenProjectionMatrix(const float matrix[16]);
void setViewportScale(const float scale[4]);
void setScreenSize(int32_t width, int32_t height);
void setLightDirection(const float direction[4]);
void setLightColor(const float color[4]);
void setAmbientColor(const float color[4]);
// Advances the kit by one frame of `deltaTicks` engine ticks.
void update(int32_t deltaTicks);

// True when the kit runs and has a visible instance in render phase `phase` (0-5).
bool hasVisibleEffects(int32_t phase);
void beginRenderRecord(zvkRenderPassData* renderPass, zvkCommandBufferData* commandBuffer, uint64_t frameCounter,
                       uint64_t previousFrameCounter);
void endRenderRecord();
// Called from the pushed function while the command buffer replays.
void setColorSource(zuTexture* texture);
void setDepthSource(zuTexture* texture);
void render(int32_t phase);

// What the kit drew in the last frame, over the render phases of a mask (bit i: phase i; -1 all).
int32_t drawCallCount(int32_t phaseMask);
int32_t vertexCount(int32_t phaseMask);  // three per primitive
struct MemoryStatistics {
  int32_t primitives = 0;  // over every draw layer
  int32_t drawCalls = 0;
  int32_t vertexMemory = 0;
  int32_t indexMemory = 0;
  int32_t textureMemory = 0;
};
void memoryStatistics(MemoryStatistics* out);
// Adds "vfx:dump" to the server: the kit's complete statistics (zeros while the kit is not set up).
void registerDebugMethods(zuJsonRpcServer* server);
// The answer of "vfx:dump": {"profile": {...30 keys...}}.
void dumpStatistics(zuPackWriter& writer);

}  // namespace zu::fx::spfx
