// Writes the texture rectangles of every frame of the flipbook grids the frame's sprites use into a
// structured buffer: grid g of `columns` x `rows` frames starts at entry `base`; frame f lies in
// column f % columns, row f / columns, counted from the image's top-left corner. One thread per grid.
//
// FLIPBOOK_UV_MODE 0: rectangles reach the cell edges.
//                  1: each rectangle is inset by half a texel (texelSize), so filtering never reads
//                     the neighbouring frame.
//                  2: as 0, with v counted from the image's bottom row (rows stored bottom-up).
//                  3: as 1, bottom-up.
#ifndef FLIPBOOK_UV_MODE
#define FLIPBOOK_UV_MODE 0
#endif

struct FlipbookGrid
{
    uint columns;
    uint rows;
    uint base;
    uint reserved;
};

cbuffer FlipbookGridTable : register(b0)
{
    uint4 gridCount;    // x: grids in the table
    float4 texelSize;   // xy: one texel in texture coordinates (modes 1 and 3)
    FlipbookGrid grids[64];
};

RWStructuredBuffer<float4> frameRects : register(u0);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= gridCount.x)
        return;
    FlipbookGrid grid = grids[id.x];
    uint columns = max(grid.columns, 1u);
    uint rows = max(grid.rows, 1u);
    float2 cell = float2(1.0 / columns, 1.0 / rows);
#if FLIPBOOK_UV_MODE == 1 || FLIPBOOK_UV_MODE == 3
    float2 inset = texelSize.xy * 0.5;
#else
    float2 inset = float2(0.0, 0.0);
#endif
    for (uint f = 0; f < columns * rows; ++f)
    {
        float2 origin = float2(f % columns, f / columns) * cell;
        float4 rect = float4(origin + inset, origin + cell - inset);
#if FLIPBOOK_UV_MODE >= 2
        rect = float4(rect.x, 1.0 - rect.w, rect.z, 1.0 - rect.y);
#endif
        frameRects[grid.base + f] = rect;
    }
}
