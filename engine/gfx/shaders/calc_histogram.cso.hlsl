// Counts the picture at t0 into the histogram's 256 bins: each thread takes the texel at its
// position, saturates it and adds one to the red counter (x) of bin floor(r * 255), the green (y) of
// bin floor(g * 255), the blue (z) of bin floor(b * 255) and the luma (w) of bin
// floor(dot(rgb, (0.3, 0.59, 0.11)) * 255). 16 x 16 threads a group; the groups cover the screen
// size of the frame's block, partial groups at its edges included, and threads past it count nothing.
// A group counts its texels into its own 256 bins in group-shared memory first; then each thread adds
// the counters of one bin that are not zero to the buffer, so the buffer takes at most one add per
// counter and group instead of one per texel.
#include "frame_constants.hlsli"

Texture2D<float4> src : register(t0);
RWStructuredBuffer<uint4> histogramBuffer : register(u0);

// The group's bins, four counters each (red, green, blue, luma) at 4 * bin + counter.
groupshared uint zuGroupBins[256 * 4];

uint zuBin(float value) { return min(uint(floor(value * 255.0)), 255u); }

[numthreads(16, 16, 1)]
void main(uint3 id : SV_DispatchThreadID, uint index : SV_GroupIndex)
{
    const uint own = index * 4;   // one thread a bin: 256 threads
    zuGroupBins[own] = 0;
    zuGroupBins[own + 1] = 0;
    zuGroupBins[own + 2] = 0;
    zuGroupBins[own + 3] = 0;
    GroupMemoryBarrierWithGroupSync();

    if (id.x < uint(screenSize_g.x) && id.y < uint(screenSize_g.y)) {
        const float3 c = saturate(src.Load(int3(id.xy, 0)).rgb);
        const float luma = saturate(dot(c, float3(0.3, 0.59, 0.11)));
        InterlockedAdd(zuGroupBins[zuBin(c.r) * 4], 1);
        InterlockedAdd(zuGroupBins[zuBin(c.g) * 4 + 1], 1);
        InterlockedAdd(zuGroupBins[zuBin(c.b) * 4 + 2], 1);
        InterlockedAdd(zuGroupBins[zuBin(luma) * 4 + 3], 1);
    }
    GroupMemoryBarrierWithGroupSync();

    const uint4 n = uint4(zuGroupBins[own], zuGroupBins[own + 1], zuGroupBins[own + 2], zuGroupBins[own + 3]);
    uint ignored;
    if (n.x != 0) InterlockedAdd(histogramBuffer[index].x, n.x, ignored);
    if (n.y != 0) InterlockedAdd(histogramBuffer[index].y, n.y, ignored);
    if (n.z != 0) InterlockedAdd(histogramBuffer[index].z, n.z, ignored);
    if (n.w != 0) InterlockedAdd(histogramBuffer[index].w, n.w, ignored);
}
