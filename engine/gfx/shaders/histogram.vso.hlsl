// The histogram's lines, from the vertex index alone: 2W vertices a channel (W, H the screen size),
// each pair one line of a column k of the right half of the screen for bin floor(k / W * 255).
// Channel 0 is luma (counter w, black, the bottom quarter), 1 red (x, the top quarter), 2 green (y),
// 3 blue (z). The foot of a line lies on its quarter's lower edge; the top rises by the bin's count
// less W x H x m over W x H x M (m, M the range of record 17), at most half the unit, so a bin of
// every pixel fills the quarter with m = 0 and M = 1.
#include "frame_constants.hlsli"

struct zuPostEffectRecord
{
    float4 param0;
    float4 param1;
    float4 param2;
};

cbuffer zuPostEffectPS : register(b2)
{
    zuPostEffectRecord pe_g[64];
};

StructuredBuffer<uint4> histogram : register(t0);

struct VertexOut
{
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VertexOut main(uint id : SV_VertexID)
{
    const uint W = uint(screenSize_g.x);
    const float pixels = screenSize_g.x * screenSize_g.y;
    const float lowest = pe_g[17].param0.x, range = pe_g[17].param0.y;
    const uint channel = id / (2 * W);
    const uint k = (id % (2 * W)) / 2;
    const float u = saturate(float(k) / screenSize_g.x);
    const uint bin = min(uint(floor(u * 255.0)), 255u);
    const uint4 counts = histogram[bin];
    uint count = counts.w;
    float4 color = float4(0, 0, 0, 0);
    float base = 0.0;
    if (channel == 1) { count = counts.x; color = float4(1, 0, 0, 1); base = 0.75; }
    else if (channel == 2) { count = counts.y; color = float4(0, 1, 0, 1); base = 0.5; }
    else if (channel == 3) { count = counts.z; color = float4(0, 0, 1, 1); base = 0.25; }
    float height = 0.0;
    if ((id & 1) != 0)
        height = min(max(float(count) - pixels * lowest, 0.0) / (pixels * range), 0.5);
    else
        color = float4(0, 0, 0, 0);
    VertexOut output;
    output.position = float4(0.25 + 0.25 * u, base + height * 0.5 - 0.5, 0.1, 0.5);
    output.color = color;
    return output;
}
