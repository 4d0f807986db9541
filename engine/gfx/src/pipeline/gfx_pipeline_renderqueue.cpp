#include "zu/gfx/renderargument.h"
#include "zu/gfx/renderqueue.h"

uint32_t zuSelectRenderQueueIndex(bool alphaTest, bool opaque, bool geometryCache, bool staticObject, bool skinned,
                                  bool instanced) {
  if (geometryCache) return 10;
  if (opaque) return staticObject ? 3 : 9;
  if (alphaTest) return staticObject ? 2 : 8;
  if (skinned) return instanced ? 7 : 5;
  if (staticObject) return instanced ? 1 : 0;
  return instanced ? 6 : 4;
}

const char* zuRenderPhaseName(uint32_t phase) {
  static const char* const kNames[] = {
      "COLLECTING", "OCCLUSION_QUERY", "ZPREPASS", "RENDER_TO_SINGLE_SHADOWMAP_0", "RENDER_TO_SINGLE_SHADOWMAP_1",
      "RENDER_TO_SINGLE_SHADOWMAP_2", "RENDER_TO_SINGLE_SHADOWMAP_3", "RENDER_TO_GBUFFER", "RENDER_TO_FORWARD",
      "RENDER_TO_ABUFFER", "RENDER_TO_SKY", "RENDER_TO_SKY_SEPARATE", "RENDER_TO_LOCALCUBE", "RENDER_TO_HUDBUFFER",
      "RENDER_TO_REFRACTIONBUFFER", "RENDER_LIGHTWEIGHT", "RENDER_TO_DECALTEXTURE_SETUP",
      "RENDER_TO_DECALTEXTURE_ZPREPASS", "RENDER_TO_DECALTEXTURE_DRAW", "CLEAR_DECALTEXTURE",
      "CLEAR_SKYDOMEPOSITION", "SETUP", "UPDATE_BUFFER", "USERDEFINE_START"};
  return phase < sizeof(kNames) / sizeof(kNames[0]) ? kNames[phase] : "(UNDEFINED)";
}
