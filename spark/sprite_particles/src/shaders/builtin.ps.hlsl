// The built-in pixel stages: five families, each with three switches.
//
// BUILTIN_FAMILY 0: the colour of pixel register 0.
//                1: texture 0 times the colour.
//                2: texture 0 (the host's colour image) read through an offset taken from texture 1's
//                   red and green (0.5 is no offset), scaled by register 1's x; times the colour.
//                3: the colour faded by the distance to the scene: texture 1 holds the scene's depth;
//                   the colour's alpha falls to 0 where the surface's depth reaches it, over
//                   register 1's y.
//                4: texture 0's luminance times the colour.
// BUILTIN_DITHER (b) 1: pixels whose alpha lies below the ordered-dither threshold of texture 9 are
//                discarded.
// BUILTIN_SQUARE_ALPHA (c) 1: the alpha is squared (a softer edge).
// BUILTIN_PREMULTIPLY (d) 1: the colour is multiplied by the alpha.
#ifndef BUILTIN_FAMILY
#define BUILTIN_FAMILY 0
#endif
#ifndef BUILTIN_DITHER
#define BUILTIN_DITHER 0
#endif
#ifndef BUILTIN_SQUARE_ALPHA
#define BUILTIN_SQUARE_ALPHA 0
#endif
#ifndef BUILTIN_PREMULTIPLY
#define BUILTIN_PREMULTIPLY 0
#endif

cbuffer BuiltInPixelConstants : register(b0)
{
    float4 color;
    float4 parameters;  // x distortion scale, y depth-fade distance
};

Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
Texture2D texture1 : register(t1);
SamplerState sampler1 : register(s1);
Texture2D ditherTexture : register(t9);
SamplerState ditherSampler : register(s9);

struct BuiltInVertexOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

float4 main(BuiltInVertexOut input) : SV_Target
{
    float4 result = color;
#if BUILTIN_FAMILY == 1
    result *= texture0.Sample(sampler0, input.uv);
#elif BUILTIN_FAMILY == 2
    float2 offset = (texture1.Sample(sampler1, input.uv).rg - 0.5) * parameters.x;
    result *= texture0.Sample(sampler0, input.uv + offset);
#elif BUILTIN_FAMILY == 3
    float sceneDepth = texture1.Sample(sampler1, input.uv).r;
    float gap = sceneDepth - input.position.z;
    result.a *= saturate(gap / max(parameters.y, 1e-6));
#elif BUILTIN_FAMILY == 4
    float3 texel = texture0.Sample(sampler0, input.uv).rgb;
    result.rgb *= dot(texel, float3(0.299, 0.587, 0.114));
#endif
#if BUILTIN_SQUARE_ALPHA
    result.a *= result.a;
#endif
#if BUILTIN_DITHER
    float2 cell = input.position.xy / 16.0;
    if (result.a < ditherTexture.Sample(ditherSampler, cell).r)
        discard;
#endif
#if BUILTIN_PREMULTIPLY
    result.rgb *= result.a;
#endif
    return result;
}
