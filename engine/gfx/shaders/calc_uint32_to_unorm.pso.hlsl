// The word image's texel under the pixel as a depth: the word x 2^-32 in R (all bits set reads 1).
// peParam0_g: the target's size and its inverse; peParam1_g.x not read.
cbuffer ConvertDepth : register(b2)
{
    float4 peParam0_g;
    float4 peParam1_g;
    float4 peParam2_g;
};

Texture2D<uint> txCurrentDepthWords_Texture : register(t8);

struct ConvertIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

float4 main(ConvertIn input) : SV_Target0
{
    const uint word = txCurrentDepthWords_Texture.Load(int3(int2(input.position.xy), 0));
    return float4(float(word) * 2.3283064365386963e-10, 0.0, 0.0, 0.0);
}
