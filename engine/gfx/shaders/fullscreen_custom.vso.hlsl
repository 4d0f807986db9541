// The post-effect tasks' triangle over the whole target, from the vertex index alone. The texture
// coordinate's zw is the position on the screen, 0 to 1 from the top left; its xy the same inside the
// used part of a target allocated at the reserved size (zw x screen size / reserved size).
#include "frame_constants.hlsli"

struct VertexOut
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

static const float2 kClip[3] = { float2(-1.0, -3.0), float2(-1.0, 1.0), float2(3.0, 1.0) };
static const float2 kScreen[3] = { float2(0.0, 2.0), float2(0.0, 0.0), float2(2.0, 0.0) };

VertexOut main(uint id : SV_VertexID)
{
    VertexOut output;
    output.position = float4(kClip[id], 0.0, 1.0);
    float2 used = screenSize_g.xy * screenReserveSize_g.zw;
    output.uv = float4(kScreen[id] * used, kScreen[id]);
    return output;
}
