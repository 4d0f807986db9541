// The flipbook shader's pixel stage: the sprite's texture at the frame's rectangle times the sprite
// colour.
//
// FLIPBOOK_ALPHA_ONLY 0: the texture's colour and alpha.
//                     1: the texture gives coverage only (its alpha); the colour is the sprite's.
#ifndef FLIPBOOK_ALPHA_ONLY
#define FLIPBOOK_ALPHA_ONLY 0
#endif

Texture2D flipbookTexture : register(t0);
SamplerState flipbookSampler : register(s0);

struct FlipbookPixelIn
{
    float4 position : SV_Position;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

float4 main(FlipbookPixelIn input) : SV_Target
{
    float4 texel = flipbookTexture.Sample(flipbookSampler, input.uv);
#if FLIPBOOK_ALPHA_ONLY
    texel = float4(1.0, 1.0, 1.0, texel.a);
#endif
    return texel * input.color;
}
