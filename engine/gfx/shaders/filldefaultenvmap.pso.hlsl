// The default environment under every pixel: the radiance cube at the reflected direction and the
// irradiance cube at the normal, scaled by 0.001 with alpha 0.001, a weak weight beside the local
// maps drawn over it.
#include "envmap_common.hlsli"

struct FullScreenIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

EnvMapOut main(FullScreenIn input)
{
    EnvMapSurface s = zuEnvMapSurface(int2(input.position.xy), input.uv.zw);
    float scale = qualitySwitch_g.x * 0.001;
    EnvMapOut output;
    output.radiance = float4(zuEnvMapRadiance(s) * scale, 0.001);
    output.irradiance = float4(zuEnvMapIrradiance(s) * scale, 0.001);
    return output;
}
