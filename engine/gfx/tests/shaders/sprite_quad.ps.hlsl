// A sprite pixel stage for the quad tests: the texel of slot 0 times the quad's colour.
Texture2D gTexture : register(t0);
SamplerState gSampler : register(s0);

struct PixelIn
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target0
{
    return gTexture.Sample(gSampler, input.uv) * input.color;
}
