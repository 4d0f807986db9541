// Counts the picture at t0 into the histogram's 256 bins: each thread takes the texel at its
// position, saturates it and adds one to the red counter (x) of bin floor(r * 255), the green (y) of
// bin floor(g * 255), the blue (z) of bin floor(b * 255) and the luma (w) of bin
// floor(dot(rgb, (0.3, 0.59, 0.11)) * 255). 16 x 16 threads a group; the groups cover the screen
// size of the frame's block, partial groups at its edges included, and threads past it count nothing.
#include "frame_constants.hlsli"

Texture2D<float4> src : register(t0);
RWStructuredBuffer<uint4> histogramBuffer : register(u0);

uint zuBin(float value) { return min(uint(floor(value * 255.0)), 255u); }

[numthreads(16, 16, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= uint(screenSize_g.x) || id.y >= uint(screenSize_g.y))
        return;
    const float3 c = saturate(src.Load(int3(id.xy, 0)).rgb);
    const float luma = saturate(dot(c, float3(0.3, 0.59, 0.11)));
    uint ignored;
    InterlockedAdd(histogramBuffer[zuBin(c.r)].x, 1, ignored);
    InterlockedAdd(histogramBuffer[zuBin(c.g)].y, 1, ignored);
    InterlockedAdd(histogramBuffer[zuBin(c.b)].z, 1, ignored);
    InterlockedAdd(histogramBuffer[zuBin(luma)].w, 1, ignored);
}
