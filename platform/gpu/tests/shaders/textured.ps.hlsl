// Samples one texture through a sampler on different registers, so the pairing is exercised.
Texture2D<float4> image : register(t3);
SamplerState pointClamp : register(s1);

struct PixelIn
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 tint : COLOR0;
};

float4 main(PixelIn input) : SV_Target
{
    return image.Sample(pointClamp, input.uv) * input.tint;
}
