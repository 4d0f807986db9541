// The depth of field's sprites: one screen-aligned quad (two triangles, six vertices) per cell of the
// grid of dofSpriteCountX columns by dofSpriteCountY rows, from the vertex index alone. Cell centres
// are spaced evenly from the left to the right edge and from the bottom to the top; a sprite is as
// wide as the blur at its centre's scene point makes it (the size at full blur a fraction of the
// screen height). A centre on an object that does not take part, or a sprite of a pixel or less,
// gives the dropped vertex (outside the clip volume), so it costs no pixels.
#include "dof_common.hlsli"

Texture2D<uint> txGBuffer3_Texture : register(t3);
Texture2D txColor_Texture : register(t8);
Texture2D txGBuffer4_Texture : register(t9);
SamplerState samPoint_Sampler : register(s0);

struct SpriteOut
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;       // xy the bokeh coordinate, zw the centre's texture coordinate
    float4 colour : TEXCOORD1;   // the source at the centre, alpha 1
    float4 depth : TEXCOORD2;    // the centre's view distance and blur, the corner's texture coordinate
};

static const float2 kCornerOffset[6] = { float2(-0.5, -0.5), float2(0.5, -0.5), float2(-0.5, 0.5),
                                         float2(0.5, 0.5), float2(-0.5, 0.5), float2(0.5, -0.5) };
static const float2 kCornerBokeh[6] = { float2(0.0, 1.0), float2(1.0, 1.0), float2(0.0, 0.0),
                                        float2(1.0, 0.0), float2(0.0, 0.0), float2(1.0, 1.0) };

SpriteOut dropped()
{
    SpriteOut output = (SpriteOut)0;
    output.position = float4(-1.0, -1.0, -1.0, 0.5);
    return output;
}

SpriteOut main(uint v : SV_VertexID)
{
    uint sprite = v / 6u, corner = v % 6u;
    uint nx = uint(dofSpriteCountX), ny = uint(dofSpriteCountY);
    uint i = sprite % nx, j = sprite / nx;
    float u = float(i) / float(nx - 1u), w = float(j) / float(ny - 1u);
    float W = screenSize_g.x, H = screenSize_g.y;
    float2 centre = float2(min(u * W, W - 1.0) * screenReserveSize_g.z, min((1.0 - w) * H, H - 1.0) * screenReserveSize_g.w);
    if (!zuDofFlagAt(txGBuffer3_Texture, int2(centre * screenReserveSize_g.xy)))
        return dropped();
    float z = zuViewDistance(txGBuffer4_Texture.SampleLevel(samPoint_Sampler, centre, 0).r);
    float b = zuDofBlurAmount(z);
    float size = dofCocSize * b;
    if (!(size > screenSize_g.w))
        return dropped();
    float2 extent = float2(size * H / W, size);
    float2 p = float2(u, w) + kCornerOffset[corner] * extent;

    SpriteOut output;
    output.position = float4(p.x - 0.5, p.y - 0.5, 0.0, 0.5);
    output.uv = float4(kCornerBokeh[corner], centre);
    output.colour = float4(txColor_Texture.SampleLevel(samPoint_Sampler, centre, 0).rgb, 1.0);
    output.depth = float4(z, b, p.x * W * screenReserveSize_g.z, (1.0 - p.y) * H * screenReserveSize_g.w);
    return output;
}
