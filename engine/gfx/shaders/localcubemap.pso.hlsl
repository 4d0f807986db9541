// One local environment map over the G-buffer pixels its box covers: only lit objects in one of its
// layers and within its radius, weighted by f (1 inside r - q, falling to 0 at r); the blend adds the
// weighted colours and the weights of every map drawn.
#include "envmap_common.hlsli"
#include "localcubemap_common.hlsli"

EnvMapOut main(float4 position : SV_Position)
{
    int2 pixel = int2(position.xy);
    uint id = zuGBufferDrawId(pixel);
    if (!zuGBufferHasDraw(id))
        discard;
    zuDrawParameter record = zuDrawRecord(id);
    if (record.param0.x == ZU_DRAW_KIND_COLOR_ONLY || ((1u << record.param0.y) & asuint(boxParam2_g.z)) == 0)
        discard;
    EnvMapSurface s = zuEnvMapSurface(pixel, position.xy * screenSize_g.zw);
    float r = boxParam2_g.y, q = boxParam2_g.x;
    float d = length(s.position - boxParam1_g.xyz);
    if (d > r)
        discard;
    float f = 1.0 - min(max(min(d - max(r - q, 0.0), q), 0.0) / q, 1.0);
    float e = qualitySwitch_g.x;
    EnvMapOut output;
    output.radiance = f * float4(zuEnvMapRadiance(s) * e, 1.0);
    output.irradiance = f * float4(zuEnvMapIrradiance(s) * e, 1.0);
    return output;
}
