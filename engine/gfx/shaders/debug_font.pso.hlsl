// A debug-text texel: the coverage of the glyph's channel of the font texture as alpha over the
// vertex colour; uncovered texels are discarded.
Texture2D texAlbedo_Texture : register(t8);
SamplerState samAlbedo_Sampler : register(s0);

struct PixelIn
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 mask : TEXCOORD1;
    float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target0
{
    float coverage = dot(texAlbedo_Texture.Sample(samAlbedo_Sampler, input.uv), input.mask);
    clip(coverage - 0.001);
    return float4(input.color.rgb, coverage);
}
