// Copies the source texture.
Texture2D source : register(t0);
SamplerState pointSampler : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return source.Sample(pointSampler, uv);
}
